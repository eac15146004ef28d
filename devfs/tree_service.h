// Wires the Folder / File List window into the application: the main
// window's tree-window hooks and the parameter tabs' view of the tree.
#pragma once

#include "devfs/tree_view.h"

namespace mainwin {
class Application;
}

namespace devfs {

class TreeService {
 public:
  explicit TreeService(mainwin::Application& app);
  ~TreeService();
  TreeService(const TreeService&) = delete;
  TreeService& operator=(const TreeService&) = delete;

  frmTreeView& window() { return window_; }

 private:
  mainwin::Application& app_;
  frmTreeView& window_;
};

}  // namespace devfs
