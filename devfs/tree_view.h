// The Folder / File List window: the device's folder tree beside the main
// window, and the tree builders and node-click handler that keep it and the
// main window's transfer buttons in line with the device's storage.
#pragma once

#include <string>

#include "common/tree_nodes.h"
#include "platform/forms.h"

namespace mainwin {
class Application;
class Remote;
}  // namespace mainwin

namespace devfs {

inline constexpr const char* kRootKey = "R";
inline constexpr const char* kRootText = "Control Module";

class frmTreeView : public platform::Form {
 public:
  frmTreeView(platform::FormRegistry& forms, mainwin::Application& app);

  // The operator cannot close it: it lives as long as the main window.
  void Form_QueryUnload(int& cancel, int unload_mode) override;

  // Removes every node and adds the root.
  void Tree_Root();
  // The tree of storage model 2 from the node tables, with the current
  // module's node selected again.
  void Tree_Disp();
  // The tree of storage models 0 and 1 from the main window's lists.
  void Flat_Tree_Disp();
  // Sets the main window's transfer button groups for the node by its kind
  // and the storage model. Also run from code after selecting a node.
  void TreeView1_NodeClick(platform::TreeNode node);

  // Set while an operation on the tree runs; node clicks are then ignored.
  bool Tree_Busy = false;

  platform::TreeView TreeView1{*this, "TreeView1"};
  platform::CommandButton cmdFind{*this, "cmdFind"};
  platform::CommandButton cmdAllView{*this, "cmdAllView"};

 private:
  // Adds a node, skipping one the tree refuses (a key seen twice).
  void Add_Node(const std::string& parent, const std::string& key, const std::string& text,
                const std::string& image);
  int Current_Module() const;

  mainwin::Application& app_;
  mainwin::Remote& remote_;
};

}  // namespace devfs
