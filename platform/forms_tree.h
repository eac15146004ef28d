// The tree view of the forms model. Nodes live in the tree's node collection
// (1-based, in the order they were added); a TreeNode is a handle to one of
// them that throws ControlError once its node is gone, as a stale node
// reference does on the original platform.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/forms_controls.h"
#include "platform/forms_core.h"

namespace platform {

class TreeView;

// Where Add puts the new node, relative to the node named.
enum class Relation { kNext = 2, kPrevious = 3, kChild = 4 };

class TreeNode {
 public:
  TreeNode() = default;

  // Still in its tree.
  bool Valid() const;
  explicit operator bool() const { return Valid(); }
  bool operator==(const TreeNode& o) const { return tree_ == o.tree_ && id_ == o.id_; }
  bool operator!=(const TreeNode& o) const { return !(*this == o); }

  std::string Key() const;
  std::string Text() const;
  void SetText(const std::string& text);
  std::string Image() const;
  void SetImage(const std::string& key);
  std::string SelectedImage() const;
  void SetSelectedImage(const std::string& key);
  // 1-based position in the node collection.
  int Index() const;
  // The handles below are not Valid() when there is no such node.
  TreeNode Parent() const;
  TreeNode Child() const;  // the first child
  TreeNode Next() const;   // the next sibling
  int Children() const;
  // Texts from the top-level ancestor down, joined by the tree's separator.
  std::string FullPath() const;
  bool Selected() const;
  // Selecting opens the collapsed ancestors; no NodeClick.
  void SetSelected(bool on);
  bool Expanded() const;
  void SetExpanded(bool on);
  // Opens the ancestors and asks the view to scroll the node into sight.
  void EnsureVisible();

 private:
  friend class TreeView;
  TreeNode(TreeView* tree, std::uint64_t id) : tree_(tree), id_(id) {}
  TreeView& Tree() const;
  TreeView* tree_ = nullptr;
  std::uint64_t id_ = 0;
};

class TreeView : public Control {
 public:
  TreeView(Form& form, std::string name, int index = -1);

  // Image keys given to nodes must be keys of this list, when one is set.
  void SetImageList(ImageList* images);
  ImageList* ImageListOf() const;
  std::string PathSeparator() const;
  void SetPathSeparator(const std::string& separator);

  void Clear();
  // A top-level node when relative is "", else placed by relation to the node
  // with that key. A non-empty key must be unique. Throws ControlError for
  // an unknown relative or image key or a duplicate key.
  TreeNode Add(const std::string& relative, Relation relation, const std::string& key,
               const std::string& text, const std::string& image = "",
               const std::string& selected_image = "");
  int Count() const;
  // By key, or by 1-based index; throws ControlError when there is none.
  TreeNode Nodes(const std::string& key) const;
  TreeNode Nodes(int index) const;
  // Removes the node and everything below it. Removing the selected node
  // leaves nothing selected.
  void Remove(const std::string& key);
  void Remove(int index);
  void Remove(const TreeNode& node);
  // Not Valid() when nothing is selected.
  TreeNode SelectedItem() const;

  std::function<void(TreeNode node)> OnNodeClick;
  std::function<void()> OnDblClick;
  std::function<void(int key_code, int shift)> OnKeyUp;
  std::function<void(int button, int shift, int x, int y)> OnMouseUp;

  // --- View seam: these never load the form. ---
  // Every node's handle, in collection order.
  std::vector<TreeNode> AllNodes() const;
  // The node EnsureVisible() named last.
  TreeNode LastEnsured() const;
  // The operator clicked node: it is selected, then NodeClick.
  void UserClickNode(const TreeNode& node);
  void UserDblClick();
  void UserKeyUp(int key_code, int shift);
  void UserMouseUp(int button, int shift, int x, int y);
  void UserSetExpanded(const TreeNode& node, bool on);

 private:
  friend class TreeNode;
  struct NodeData {
    std::uint64_t id = 0;
    std::string key, text, image, selected_image;
    std::uint64_t parent = 0;
    std::vector<std::uint64_t> children;
    bool expanded = false;
  };
  struct State {
    std::vector<NodeData> nodes;       // collection order
    std::vector<std::uint64_t> roots;  // top-level nodes in sibling order
    std::uint64_t selected = 0;
    std::uint64_t ensured = 0;
    ImageList* images = nullptr;
    std::string separator = "\\";
  };

  void SaveDesign() override;
  void RestoreDesign() override;
  void Reindex();
  NodeData& Data(std::uint64_t id);
  // Loads the form when needed; throws when the node is gone.
  NodeData& Checked(std::uint64_t id);
  const NodeData& Data(std::uint64_t id) const;
  bool Has(std::uint64_t id) const { return pos_.count(id) != 0; }
  void CheckImage(const std::string& key) const;
  void Select(std::uint64_t id);
  void OpenAncestors(std::uint64_t id);

  State s_, design_s_;
  std::unordered_map<std::uint64_t, std::size_t> pos_;
  std::unordered_map<std::string, std::uint64_t> by_key_;
  std::uint64_t next_id_ = 1;  // never reused, so stale handles stay stale
};

}  // namespace platform
