/*
 * Implements a tree of nodes stored in a flat vector in insertion order, with parent and child
 * links held as numeric ids. Two derived maps, pos_ from id to vector position and by_key_ from
 * key to id, are rebuilt by Reindex after every change to the vector and after a design restore.
 * TreeNode is a light handle of tree pointer and id, and each of its accessors goes through
 * Checked, so a handle to a removed node throws ControlError. Changes report the affected property
 * through Changed. The User* methods model operator input and raise events only when the control
 * accepts input.
 */
#include "platform/forms_tree.h"

#include <algorithm>
#include <utility>

namespace platform {

// ---------------------------------------------------------------- TreeNode

bool TreeNode::Valid() const { return tree_ && tree_->Has(id_); }

TreeView& TreeNode::Tree() const {
  // A default-constructed handle has no tree, so any use of it throws here.
  if (!tree_) throw ControlError("Object variable not set: no node");
  return *tree_;
}

std::string TreeNode::Key() const {
  auto& d = Tree().Checked(id_);
  return d.key;
}

std::string TreeNode::Text() const {
  auto& d = Tree().Checked(id_);
  return d.text;
}

void TreeNode::SetText(const std::string& text) {
  auto& d = Tree().Checked(id_);
  if (d.text == text) return;
  d.text = text;
  tree_->Changed(Prop::kNodes);
}

std::string TreeNode::Image() const {
  auto& d = Tree().Checked(id_);
  return d.image;
}

void TreeNode::SetImage(const std::string& key) {
  auto& d = Tree().Checked(id_);
  tree_->CheckImage(key);
  if (d.image == key) return;
  d.image = key;
  tree_->Changed(Prop::kNodes);
}

std::string TreeNode::SelectedImage() const {
  auto& d = Tree().Checked(id_);
  return d.selected_image;
}

void TreeNode::SetSelectedImage(const std::string& key) {
  auto& d = Tree().Checked(id_);
  tree_->CheckImage(key);
  if (d.selected_image == key) return;
  d.selected_image = key;
  tree_->Changed(Prop::kNodes);
}

int TreeNode::Index() const {
  Tree().Checked(id_);
  // The position counts from 1 in insertion order across the whole tree, not among siblings.
  return static_cast<int>(tree_->pos_.at(id_)) + 1;
}

TreeNode TreeNode::Parent() const {
  auto& d = Tree().Checked(id_);
  return d.parent ? TreeNode(tree_, d.parent) : TreeNode();
}

TreeNode TreeNode::Child() const {
  auto& d = Tree().Checked(id_);
  return d.children.empty() ? TreeNode() : TreeNode(tree_, d.children.front());
}

TreeNode TreeNode::Next() const {
  auto& d = Tree().Checked(id_);
  // Nodes with parent 0 are top level, so their siblings are the roots list.
  const auto& siblings = d.parent ? tree_->Data(d.parent).children : tree_->s_.roots;
  auto it = std::find(siblings.begin(), siblings.end(), id_);
  if (it == siblings.end() || ++it == siblings.end()) return TreeNode();
  return TreeNode(tree_, *it);
}

int TreeNode::Children() const {
  auto& d = Tree().Checked(id_);
  return static_cast<int>(d.children.size());
}

std::string TreeNode::FullPath() const {
  auto& d = Tree().Checked(id_);
  std::string path = d.text;
  // Prepends each ancestor's text, so node B under root A with separator "/" gives "A/B".
  for (std::uint64_t p = d.parent; p; p = tree_->Data(p).parent)
    path = tree_->Data(p).text + tree_->s_.separator + path;
  return path;
}

bool TreeNode::Selected() const {
  Tree().Checked(id_);
  return tree_->s_.selected == id_;
}

void TreeNode::SetSelected(bool on) {
  Tree().Checked(id_);
  // Clearing applies only when this node is the selected one; it never deselects another node.
  if (on)
    tree_->Select(id_);
  else if (tree_->s_.selected == id_)
    tree_->Select(0);
}

bool TreeNode::Expanded() const {
  auto& d = Tree().Checked(id_);
  return d.expanded;
}

void TreeNode::SetExpanded(bool on) {
  auto& d = Tree().Checked(id_);
  if (d.expanded == on) return;
  d.expanded = on;
  tree_->Changed(Prop::kExpanded);
}

void TreeNode::EnsureVisible() {
  Tree().Checked(id_);
  tree_->OpenAncestors(id_);
  // Recorded even when it is unchanged, and kEnsureVisible is always reported.
  tree_->s_.ensured = id_;
  tree_->Changed(Prop::kEnsureVisible);
}

// ---------------------------------------------------------------- TreeView

TreeView::TreeView(Form& form, std::string name, int index)
    : Control(form, ControlKind::kTreeView, std::move(name), index) {}

// pos_.at throws std::out_of_range for an unknown id, so callers outside Checked must already know
// the id exists.
TreeView::NodeData& TreeView::Data(std::uint64_t id) { return s_.nodes[pos_.at(id)]; }

TreeView::NodeData& TreeView::Checked(std::uint64_t id) {
  Touch();
  // Checks existence first so a stale handle gets a ControlError instead of out_of_range.
  if (!Has(id)) throw ControlError("Object variable not set: the node is gone");
  return Data(id);
}

const TreeView::NodeData& TreeView::Data(std::uint64_t id) const { return s_.nodes[pos_.at(id)]; }

void TreeView::Reindex() {
  pos_.clear();
  by_key_.clear();
  // Erasing shifts vector positions, so both maps are rebuilt from scratch. Keyless nodes are not
  // indexed, so any number of them can exist.
  for (std::size_t i = 0; i < s_.nodes.size(); ++i) {
    pos_[s_.nodes[i].id] = i;
    if (!s_.nodes[i].key.empty()) by_key_[s_.nodes[i].key] = s_.nodes[i].id;
  }
}

void TreeView::SetImageList(ImageList* images) {
  Touch();
  // Keys already on nodes are not rechecked against the new list.
  if (s_.images == images) return;
  s_.images = images;
  Changed(Prop::kImageList);
}

ImageList* TreeView::ImageListOf() const {
  Touch();
  return s_.images;
}

std::string TreeView::PathSeparator() const {
  Touch();
  return s_.separator;
}

void TreeView::SetPathSeparator(const std::string& separator) {
  Touch();
  if (s_.separator == separator) return;
  s_.separator = separator;
  Changed(Prop::kNodes);
}

void TreeView::CheckImage(const std::string& key) const {
  // An empty key, or no image list, always passes.
  if (!key.empty() && s_.images && !s_.images->HasKey(key))
    throw ControlError("Element not found in the image list: " + key);
}

void TreeView::Clear() {
  Touch();
  if (s_.nodes.empty()) return;
  const bool had_selection = s_.selected != 0;
  s_.nodes.clear();
  s_.roots.clear();
  s_.selected = 0;
  s_.ensured = 0;
  Reindex();
  Changed(Prop::kNodes);
  // kSelectedNode is reported only when a selection was actually lost.
  if (had_selection) Changed(Prop::kSelectedNode);
}

TreeNode TreeView::Add(const std::string& relative, Relation relation, const std::string& key,
                       const std::string& text, const std::string& image,
                       const std::string& selected_image) {
  Touch();
  // Every throwing check runs before anything is inserted, so a failed Add leaves the tree
  // unchanged.
  if (!key.empty() && by_key_.count(key)) throw ControlError("Key is not unique: " + key);
  CheckImage(image);
  CheckImage(selected_image);
  NodeData n;
  // Ids come from an increasing counter, so a removed node's id is not handed to a later Add.
  n.id = next_id_++;
  n.key = key;
  n.text = text;
  n.image = image;
  n.selected_image = selected_image;
  if (relative.empty()) {
    s_.roots.push_back(n.id);
  } else {
    auto it = by_key_.find(relative);
    if (it == by_key_.end()) throw ControlError("Element not found: " + relative);
    NodeData& rel = Data(it->second);
    if (relation == Relation::kChild) {
      n.parent = rel.id;
      rel.children.push_back(n.id);
    } else if (relation == Relation::kNext || relation == Relation::kPrevious) {
      n.parent = rel.parent;
      auto& siblings = rel.parent ? Data(rel.parent).children : s_.roots;
      auto at = std::find(siblings.begin(), siblings.end(), rel.id);
      // kNext inserts after the relative and kPrevious before it. With roots [1,2], adding next to
      // 1 gives [1,3,2].
      if (relation == Relation::kNext) ++at;
      siblings.insert(at, n.id);
    } else {
      throw ControlError("Invalid relationship");
    }
  }
  const std::uint64_t id = n.id;
  s_.nodes.push_back(std::move(n));
  Reindex();
  Changed(Prop::kNodes);
  return TreeNode(this, id);
}

int TreeView::Count() const {
  Touch();
  return static_cast<int>(s_.nodes.size());
}

TreeNode TreeView::Nodes(const std::string& key) const {
  Touch();
  auto it = by_key_.find(key);
  if (it == by_key_.end()) throw ControlError("Element not found: " + key);
  return TreeNode(const_cast<TreeView*>(this), it->second);
}

TreeNode TreeView::Nodes(int index) const {
  Touch();
  if (index < 1 || index > static_cast<int>(s_.nodes.size()))
    throw ControlError("Index out of bounds: " + std::to_string(index));
  // Positions count from 1, the same order Index reports.
  return TreeNode(const_cast<TreeView*>(this), s_.nodes[index - 1].id);
}

void TreeView::Remove(const std::string& key) { Remove(Nodes(key)); }

void TreeView::Remove(int index) { Remove(Nodes(index)); }

void TreeView::Remove(const TreeNode& node) {
  Touch();
  if (node.tree_ != this || !Has(node.id_)) throw ControlError("Element not found");
  std::vector<std::uint64_t> doomed{node.id_};
  // Gathers the subtree breadth-first. The loop uses indices because doomed grows while it runs.
  for (std::size_t i = 0; i < doomed.size(); ++i)
    for (std::uint64_t c : Data(doomed[i]).children) doomed.push_back(c);
  const std::uint64_t parent = Data(node.id_).parent;
  auto& siblings = parent ? Data(parent).children : s_.roots;
  // The removed node is unlinked from its siblings before the nodes are erased. Its descendants'
  // links vanish with their data.
  siblings.erase(std::find(siblings.begin(), siblings.end(), node.id_));
  // Removing any ancestor of the selected or ensured node also clears that reference.
  const bool lost_selection = std::count(doomed.begin(), doomed.end(), s_.selected) > 0;
  if (lost_selection) s_.selected = 0;
  if (std::count(doomed.begin(), doomed.end(), s_.ensured) > 0) s_.ensured = 0;
  std::erase_if(s_.nodes, [&](const NodeData& n) {
    return std::find(doomed.begin(), doomed.end(), n.id) != doomed.end();
  });
  Reindex();
  Changed(Prop::kNodes);
  if (lost_selection) Changed(Prop::kSelectedNode);
}

TreeNode TreeView::SelectedItem() const {
  Touch();
  return s_.selected ? TreeNode(const_cast<TreeView*>(this), s_.selected) : TreeNode();
}

void TreeView::OpenAncestors(std::uint64_t id) {
  bool opened = false;
  for (std::uint64_t p = Data(id).parent; p; p = Data(p).parent) {
    NodeData& d = Data(p);
    // Several ancestors opened at once still produce a single kExpanded report.
    if (!d.expanded) opened = d.expanded = true;
  }
  if (opened) Changed(Prop::kExpanded);
}

void TreeView::Select(std::uint64_t id) {
  // Id 0 clears the selection. Reselecting the same node still opens its ancestors.
  if (id) OpenAncestors(id);
  if (s_.selected == id) return;
  s_.selected = id;
  Changed(Prop::kSelectedNode);
}

std::vector<TreeNode> TreeView::AllNodes() const {
  std::vector<TreeNode> all;
  for (const NodeData& n : s_.nodes) all.push_back(TreeNode(const_cast<TreeView*>(this), n.id));
  return all;
}

TreeNode TreeView::LastEnsured() const {
  return s_.ensured ? TreeNode(const_cast<TreeView*>(this), s_.ensured) : TreeNode();
}

void TreeView::UserClickNode(const TreeNode& node) {
  // Handles from another tree or to removed nodes are ignored. NodeClick fires even when the node
  // was already selected.
  if (!AcceptsInput() || node.tree_ != this || !Has(node.id_)) return;
  FocusForInput();
  Select(node.id_);
  Raise(OnNodeClick, node);
}

void TreeView::UserDblClick() {
  if (AcceptsInput()) Raise(OnDblClick);
}

void TreeView::UserKeyUp(int key_code, int shift) {
  if (AcceptsInput()) Raise(OnKeyUp, key_code, shift);
}

void TreeView::UserMouseUp(int button, int shift, int x, int y) {
  if (AcceptsInput()) Raise(OnMouseUp, button, shift, x, y);
}

void TreeView::UserSetExpanded(const TreeNode& node, bool on) {
  if (!AcceptsInput() || node.tree_ != this || !Has(node.id_)) return;
  NodeData& d = Data(node.id_);
  // Reports kExpanded but raises no event.
  if (d.expanded == on) return;
  d.expanded = on;
  Changed(Prop::kExpanded);
}

void TreeView::SaveDesign() {
  Control::SaveDesign();
  design_s_ = s_;
}

void TreeView::RestoreDesign() {
  Control::RestoreDesign();
  // Only s_ is saved, so the derived maps must be rebuilt after restoring it.
  s_ = design_s_;
  Reindex();
}

}  // namespace platform
