// The one wiring of the program: every window, dialog and engine above the
// main window, connected to the application and to each other. The program
// and the test benches build through it, so no test assembles the program
// differently from `remote`.
#pragma once

#include <functional>

#include "devfiledlg/dialogs.h"
#include "devfs/areas.h"
#include "devfs/tree_service.h"
#include "devfunc/buffer_editor.h"
#include "hostfile/host_file.h"
#include "mainwin/application.h"
#include "scripts/univ_cmd.h"

namespace automation {
class Methods;
}

namespace wiring {

// Makes end the program's end, which the main window's ways out run. What
// the process holds on disk goes first: end does not return, so a save
// under way never gets back to remove what it made.
void Set_Program_End(mainwin::Application& app, std::function<void()> end);

class Program {
 public:
  explicit Program(mainwin::Application& app);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // What the automation methods drive beyond the application object.
  void Wire(automation::Methods& methods);

  hostfile::HostFile& host_file() { return host_file_; }
  devfs::TreeService& tree() { return tree_service_; }
  devfs::TransferAreas& areas() { return transfer_areas_; }
  devfiledlg::DevFileDialogs& devfile_dialogs() { return devfile_dialogs_; }
  devfunc::BufferEditor& buffer_editor() { return buffer_editor_; }
  scripts::UnivCmd& univ_cmd() { return univ_cmd_; }

 private:
  hostfile::HostFile host_file_;
  devfs::TreeService tree_service_;
  devfs::TransferAreas transfer_areas_;
  devfiledlg::DevFileDialogs devfile_dialogs_;
  devfunc::BufferEditor buffer_editor_;
  scripts::UnivCmd univ_cmd_;
};

}  // namespace wiring
