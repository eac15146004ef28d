// Wires the Folder / File List window into the application: the main
// window's tree-window hooks and the parameter tabs' view of the tree.
#pragma once

#include <string>

#include "devfs/folders.h"
#include "devfs/format.h"
#include "devfs/refresh.h"
#include "devfs/qsv.h"
#include "devfs/tree_view.h"

namespace mainwin {
class Application;
}
namespace hostfile {
class HostFile;
}
namespace devfunc {
class Transfers;
}

namespace devfs {

class TreeService {
 public:
  explicit TreeService(mainwin::Application& app);
  ~TreeService();
  TreeService(const TreeService&) = delete;
  TreeService& operator=(const TreeService&) = delete;

  frmTreeView& window() { return window_; }
  // The device folder work the window, the main window's purges and the
  // automation methods share.
  Folders& folders() { return folders_; }
  // The commands of QSV script runs, for the QSV dialog and the clients.
  QsvCommands& qsv() { return qsv_; }
  // The host dialogs' copies to and from device paths go through the tree:
  // its selection, the store and read commands, the redraw.
  void Use_Host_File(hostfile::HostFile& host);
  FileListRefresh& refresh() { return refresh_; }
  ModuleFormat& format() { return format_; }

  // The download engines refresh the device lists and add the new file's
  // node through the tree; until then their stand-ins refuse.
  void Use_Transfers(devfunc::Transfers& transfers);

 private:
  void Use_Host_File_End();
  // The purge-all buttons' folder: the selected node's, or a selected
  // file's folder.
  bool Selected_Folder(frmTreeView& w, std::string& path, int& index);

  mainwin::Application& app_;
  Folders folders_;
  QsvCommands qsv_;
  frmTreeView& window_;
  hostfile::HostFile* host_ = nullptr;
  FileListRefresh refresh_;
  ModuleFormat format_;
  devfunc::Transfers* transfers_ = nullptr;
};

}  // namespace devfs
