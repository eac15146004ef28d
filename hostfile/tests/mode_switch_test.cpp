// The main window's switch into EDIT mode through the host-file dialog, on a
// whole application against the in-process simulated programmer: a PRM file
// chosen in the dialog, or the dialog cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "hostfile/host_file.h"
#include "mainwin/tests/app_bench.h"

namespace {

namespace fs = std::filesystem;

class ModeSwitchTest : public appbench::AppBench {
 public:
  ModeSwitchTest() {
    Serve();
    Start();
    host = std::make_unique<hostfile::HostFile>(*app);
    fs::create_directories(folder);
    common::ProgramState& s = app->state();
    s.Dir_Func62 = s.Dir_Prm_Load = folder.string();
    // A file of the table just read, saved as the operator does.
    s.Func_Name = "FUNC 62";
    hostfile::File& save = host->file();
    save.Show();
    save.Text1.SetText("BENCH");
    save.File_RW.UserClick();
    boxes.shown.clear();
  }
  ~ModeSwitchTest() override { host.reset(); }

  // What the operator does in the dialog once it stands modal.
  void InTheDialog(std::function<void(hostfile::File&)> act) {
    loop->Post([this, act] {
      hostfile::File& dlg = host->file();
      ASSERT_TRUE(dlg.IsModal());
      act(dlg);
    });
  }

  fs::path folder = dir.path() / "prm";
  std::unique_ptr<hostfile::HostFile> host;
};

TEST_F(ModeSwitchTest, ChosenFileGivesEditMode) {
  ASSERT_TRUE(fs::exists(folder / "BENCH.PRM"));
  mainwin::Remote& r = app->remote();
  InTheDialog([](hostfile::File& dlg) {
    dlg.File1.Refresh();
    for (int i = 0; i < dlg.File1.ListCount(); ++i)
      if (dlg.File1.List(i) == "BENCH.PRM") dlg.File1.UserSelect(i);
    dlg.File_RW.UserClick();
  });
  boxes.answers = {platform::kIdYes, platform::kIdYes};  // change mode; load a file
  r.Option1(1).SetValue(true);
  EXPECT_EQ(app->state().Edit_Mode, 1);
  EXPECT_EQ(r.MODE.Caption(), "EDIT");
  EXPECT_EQ(r.Caption(), "Edit Mode / " + (folder / "BENCH.PRM").string());
  EXPECT_FALSE(host->file().IsLoaded());
  EXPECT_EQ(app->state().Exec_Code, 0);
}

TEST_F(ModeSwitchTest, CancelledDialogStaysRemote) {
  mainwin::Remote& r = app->remote();
  InTheDialog([](hostfile::File& dlg) { dlg.CANCEL.UserClick(); });
  boxes.answers = {platform::kIdYes, platform::kIdYes};
  r.Option1(1).SetValue(true);
  EXPECT_EQ(app->state().Edit_Mode, 0);
  EXPECT_TRUE(r.Option1(0).Value());
  EXPECT_EQ(r.MODE.Caption(), "REMOTE");
  EXPECT_EQ(app->state().Exec_Code, 0);
}

}  // namespace
