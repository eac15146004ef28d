// Wires the device file and module dialogs into the application: their
// forms, the asynchronous completions of the select (31) and the purge
// (51), and the main window's and folder tree's ways to open them.
#pragma once

#include "devfiledlg/d_file.h"
#include "devfiledlg/func123.h"

namespace mainwin {
class Application;
}
namespace devfs {
class TreeService;
}

namespace devfiledlg {

class DevFileDialogs {
 public:
  DevFileDialogs(mainwin::Application& app, devfs::TreeService& tree);
  ~DevFileDialogs();
  DevFileDialogs(const DevFileDialogs&) = delete;
  DevFileDialogs& operator=(const DevFileDialogs&) = delete;

  // What the dialogs use of the folder tree, wired to it when built.
  DevFileServices& services() { return services_; }
  FUNC123& func123();
  D_File& d_file();

 private:
  void Wire_Tree_Services();

  mainwin::Application& app_;
  devfs::TreeService& tree_;
  DevFileServices services_;
};

}  // namespace devfiledlg
