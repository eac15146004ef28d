// A whole application with the folder tree and the file and module dialogs
// wired in, started against the in-process simulated programmer on the
// virtual clock, over TCP or over a pty.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devfiledlg/dialogs.h"
#include "devfs/tree_service.h"
#include "mainwin/tests/app_bench.h"

namespace dlgtest {

class DlgBench : public appbench::AppBench {
 public:
  mainwin::Application& StartDlg(devsim::Config config = {}, bool serial = false) {
    Stop();
    // The transports serve the device they were made with: both go first.
    pty.reset();
    server.reset();
    serial_path.clear();
    if (serial)
      ServeSerial(std::move(config));
    else
      Serve(std::move(config));
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    service = std::make_unique<devfs::TreeService>(*app);
    dialogs = std::make_unique<devfiledlg::DevFileDialogs>(*app, *service);
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(listen_port));
    if (!serial_path.empty()) app->settings().SaveSetting("Ports", "1", serial_path);
    app->state().Auto_Start = false;
    app->state().Full_Refresh = true;
    app->remote().Load();
    boxes.shown.clear();
    return *app;
  }
  void Stop() {
    dialogs.reset();
    service.reset();
    app.reset();
  }
  ~DlgBench() override { Stop(); }

  mainwin::Remote& remote() { return app->remote(); }
  common::ProgramState& state() { return app->state(); }
  devfiledlg::FUNC123& f123() { return dialogs->func123(); }
  devfiledlg::D_File& dfile() { return dialogs->d_file(); }
  devfs::frmTreeView& window() { return service->window(); }
  void RunFor(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }

  // Opens the file and module dialog as a window handler does, but not
  // modally, so the test presses its buttons itself.
  devfiledlg::FUNC123& Open(const std::string& mode, bool ctrl_area, const std::string& caption,
                            std::int16_t purge_from_list = 0) {
    common::ProgramState& s = state();
    s.Exec_Code = common::op::Window;
    s.Ctrl_Area = ctrl_area;
    s.File_Mode = mode;
    s.Purge_From_List = purge_from_list;
    devfiledlg::FUNC123& f = f123();
    f.SetCaption(caption);
    f.Show();
    return f;
  }
  // The tree's node with this text, selected.
  void SelectNode(const std::string& text) {
    for (platform::TreeNode n : window().TreeView1.AllNodes())
      if (n.Text() == text) {
        n.SetSelected(true);
        return;
      }
    ADD_FAILURE() << "no node " << text;
  }
  std::vector<std::string> List(const platform::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
    return out;
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& b : boxes.shown) out.push_back(b.text);
    return out;
  }

  std::unique_ptr<devfs::TreeService> service;
  std::unique_ptr<devfiledlg::DevFileDialogs> dialogs;
};

}  // namespace dlgtest
