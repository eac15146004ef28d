// The main window's switch into EDIT mode through the host-file dialog, on a
// whole application against the in-process simulated programmer: a PRM file
// chosen in the dialog, or the dialog cancelled.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hostfile/host_file.h"
#include "mainwin/tests/app_bench.h"
#include "params/records.h"

namespace {

namespace fs = std::filesystem;

class ModeSwitchTest : public appbench::AppBench {
 public:
  ModeSwitchTest() : ModeSwitchTest([](devsim::ParamTable&) {}) {}

 protected:
  // The device's table as the test wants it before the start reads it.
  explicit ModeSwitchTest(const std::function<void(devsim::ParamTable&)>& table) {
    Serve();
    table(device->state().table);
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

 public:
  ~ModeSwitchTest() override { host.reset(); }

  // What the operator does in the dialog once it stands modal.
  // EDIT mode chosen, the question answered, BENCH.PRM picked in the dialog.
  void Switch_To_Edit_With_Bench_Prm() {
    InTheDialog([](hostfile::File& dlg) {
      dlg.File1.Refresh();
      for (int i = 0; i < dlg.File1.ListCount(); ++i)
        if (dlg.File1.List(i) == "BENCH.PRM") dlg.File1.UserSelect(i);
      dlg.File_RW.UserClick();
    });
    boxes.answers = {platform::kIdYes, platform::kIdYes};  // change mode; load a file
    app->remote().Option1(1).SetValue(true);
  }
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
  Switch_To_Edit_With_Bench_Prm();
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

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Choice fields of block 1 holding values that no entry of their lists (the
// shipped Remote.ini's host lists, the interface and channel options, the
// rate and mode lists) gives back.
void Unlisted(devsim::ParamTable& t) {
  const std::pair<std::size_t, std::vector<std::uint8_t>> fields[] = {
      {0x180, {0x00, 0x06}},  // host baud
      {0x182, {0x00, 0x80}},  // object data format
      {0x186, {0x00, 0x06}},  // data bits
      {0x18A, {0x00, 0x03}},  // stop bits
      {0x18C, {0x00, 0x05}},  // parity
      {0x085, {0x0A}},        // verify mode
      {0x086, {0xFF}},        // buffer RAM initialisation
      {0x087, {0x1F}},        // sum mode
      {0x200, {0x00, 0x02}},  // interface
      {0x202, {0x00, 0x15}},  // UART rate
      {0x204, {0x00, 0x16}},  // CSI rate
      {0x20A, {0x00, 0x07}},  // channel
  };
  for (const auto& [at, bytes] : fields)
    for (std::size_t i = 0; i < bytes.size(); ++i) t.block1[at + i] = bytes[i];
}

class UnlistedValues : public ModeSwitchTest {
 public:
  UnlistedValues() : ModeSwitchTest(Unlisted) {}
};

// Saved in REMOTE mode, loaded into EDIT mode, one field edited and saved
// again: the new file differs from the first in that field alone.
TEST_F(UnlistedValues, EditSaveChangesOnlyTheEditedField) {
  mainwin::Remote& r = app->remote();
  Switch_To_Edit_With_Bench_Prm();
  ASSERT_EQ(app->state().Edit_Mode, 1);

  r.WDT.SetText("200");
  app->state().Func_Name = "HD to Save";
  hostfile::File& save = host->file();
  save.Show();
  save.Text1.SetText("EDITED");
  save.File_RW.UserClick();
  ASSERT_TRUE(fs::exists(folder / "EDITED.PRM"));

  // The watchdog period, device bytes 0x294-0x295, lies in record 21.
  std::string expected = ReadFile(folder / "BENCH.PRM");
  ASSERT_EQ(expected.size(), 64u * 68u);
  const std::size_t record = 0x294 / 32, column = 2 * (0x294 % 32);
  std::string data = expected.substr(record * 68, 64);
  data.replace(column, 4, "00C8");
  expected.replace(record * 68, 66, params::Param_Line_Make(data).substr(0, 66));
  EXPECT_EQ(ReadFile(folder / "EDITED.PRM"), expected);
  EXPECT_EQ(expected.substr(0x180 / 32 * 68, 4), "0006");  // the host baud as the device held it
}

}  // namespace
