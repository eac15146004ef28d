// The named device file dialog against the simulated programmer: the step
// search, loads and purges from the window and from clients, synchronous
// and asynchronous with completion and time-out, and the lists afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devfiledlg/tests/dlg_bench.h"
#include "devsim/devfile_cmd.h"

namespace devfiledlg {
namespace {

using appbench::DeviceOf;

class DFile : public dlgtest::DlgBench {
 protected:
  devsim::Config Device(std::vector<std::string> files) {
    devsim::Config c = DeviceOf('D', 1);
    c.module_files = std::move(files);
    return c;
  }
  void Start(devsim::Config c, bool serial) {
    StartDlg(std::move(c), serial);
    refreshes = 0;
    dialogs->services().func_97 = [this] {
      ++refreshes;
      return true;
    };
  }
  D_File& Run(bool load, const std::string& name, std::int16_t code) {
    common::ProgramState& s = state();
    s.Exec_Code = code;
    s.Com_Path = name;
    s.Com_Err_Msg.clear();
    D_File& d = dfile();
    d.Load();
    d.F_Label.SetCaption(name);
    load ? d.D_Load_Click() : d.D_Purge_Click();
    return d;
  }
  int refreshes = 0;
};

TEST_F(DFile, StepSearch) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* wanted;
    std::int16_t code;
    const char* com_err;
    const char* current;  // the device's current file afterwards
  } cases[] = {
      {"third name", {"DATA.HEX", "B.HEX", "A.HEX"}, "A.HEX", common::op::file_load, "", "A.HEX"},
      {"part of another name", {"DATA.HEX", "A.HEX"}, "A.HEX", -1, "", "A.HEX"},
      {"not listed, client",
       {"DATA.HEX", "B.HEX"},
       "C.HEX",
       common::op::file_load,
       "100:File not found.",
       ""},
      {"not listed, window", {"DATA.HEX", "B.HEX"}, "C.HEX", -1, "", ""},
      {"no files, window too", {}, "C.HEX", -1, "100:File not found.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(Device(c.files), false);
    D_File& d = Run(true, c.wanted, c.code);
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_EQ(state().Com_Err_Msg, c.com_err);
    EXPECT_EQ(device->state().area.current_file, c.current);
    EXPECT_EQ(remote().C_file.Caption(), c.current);
    EXPECT_TRUE(boxes.shown.empty());
  }
  // A listing that never opens is a failure to report, not "nothing found".
  Start(Device({"A.HEX"}), true);
  device->Inject(devsim::EchoFault{'1', 0, -1});
  Run(true, "A.HEX", -1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"111:Movra Time Out 00"});
}

TEST_F(DFile, PurgeOnEveryRoad) {
  struct Case {
    const char* what;
    bool serial;
    std::int16_t code;
    bool waits;
    bool refuse;
    std::int16_t async_after;
    std::vector<std::string> files_after;
    std::vector<std::string> boxes;
  } cases[] = {
      {"window, serial", true, -1, false, false, 0, {"B.HEX"}, {"A.HEX\r\nPurge OK?"}},
      {"window, Ethernet", false, -1, true, false, 0, {"B.HEX"}, {"A.HEX\r\nPurge OK?"}},
      {"file_purge waits on Ethernet",
       false,
       common::op::file_purge,
       false,
       false,
       0,
       {"B.HEX"},
       {}},
      {"START_file_purge", false, common::op::START_file_purge, true, false, 255, {"B.HEX"}, {}},
      {"refused, window",
       false,
       -1,
       true,
       true,
       0,
       {"A.HEX", "B.HEX"},
       {"A.HEX\r\nPurge OK?", "308:File Access Error"}},
      {"refused, client",
       false,
       common::op::START_file_purge,
       true,
       true,
       255,
       {"A.HEX", "B.HEX"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config cfg = Device({"A.HEX", "B.HEX"});
    cfg.keypad_files.purge_ms = 2000;
    if (c.refuse) cfg.keypad_files.refuse_file = "A.HEX";
    Start(cfg, c.serial);
    D_File& d = Run(false, "A.HEX", c.code);
    if (c.waits) {
      EXPECT_TRUE(d.IsLoaded());
      EXPECT_FALSE(d.D_Cancel.Enabled());
      EXPECT_EQ(state().Async_Id, 51);
      RunFor(2500);
    }
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_EQ(state().Async_Id, c.async_after);
    EXPECT_EQ(devsim::CurrentModuleFiles(*device), c.files_after);
    EXPECT_EQ(BoxTexts(), c.boxes);
    // The window refreshes its lists from the device; a client's run takes
    // the name out of the list.
    EXPECT_EQ(refreshes, c.code < 1 && !c.refuse ? 1 : 0);
    if (c.code > 0) {
      EXPECT_EQ(List(remote().PC_file), c.files_after);
    }
    if (c.waits) {
      EXPECT_EQ(state().Exec_Code, 0);
    }
    if (c.code > 0 && c.refuse) {
      EXPECT_EQ(state().Com_Err_Msg, "308:File Access Error");
    }
  }
}

// A client's purge with the windows shown takes the file out of the tree:
// below the current module's node, or below the node selected now when no
// node carries the module's name.
TEST_F(DFile, AClientsPurgeWithTheWindowsShownLeavesTheTreeAsTheDevice) {
  for (const bool module_node : {true, false}) {
    SCOPED_TRACE(module_node ? "module node" : "selected node");
    Start(Device({"A.HEX", "B.HEX"}), false);
    platform::TreeView& tv = window().TreeView1;
    platform::TreeNode file;
    for (platform::TreeNode n : tv.AllNodes())
      if (n.Text() == "A.HEX") file = n;
    ASSERT_TRUE(file);
    platform::TreeNode folder = file.Parent();
    ASSERT_TRUE(folder);
    remote().C_module.SetCaption(module_node ? folder.Text() : std::string("NO SUCH MODULE"));
    if (!module_node) folder.SetSelected(true);
    state().Disp_Mode = true;
    Run(false, "A.HEX", common::op::file_purge);
    EXPECT_EQ(state().Com_Err_Msg, "");
    EXPECT_EQ(devsim::CurrentModuleFiles(*device), std::vector<std::string>{"B.HEX"});
    std::vector<std::string> shown;
    for (platform::TreeNode n : tv.AllNodes()) shown.push_back(n.Text());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "A.HEX"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "B.HEX"), 1);
  }
}

TEST_F(DFile, AsynchronousPurgeTimesOut) {
  devsim::Config cfg = Device({"A.HEX"});
  cfg.keypad_files.purge_ms = 30 * 60 * 1000;
  Start(cfg, false);
  state().Func_TimeOut = 1;
  D_File& d = Run(false, "A.HEX", common::op::START_file_purge);
  RunFor(61 * 1000);
  EXPECT_FALSE(d.IsLoaded());
  EXPECT_EQ(state().Com_Err_Msg, "111:Movra Time Out 01");
  EXPECT_EQ(state().Async_Id, 255);
  EXPECT_EQ(state().Exec_Code, 0);
}

// Every failed way out of a purge: a synchronous one leaves the caller's
// claim to its caller; an asynchronous one, refused at its start, never
// answered or its lists not refreshed, has ended and gives the code back,
// for the window as for a client.
TEST_F(DFile, FailedPurgesEndTheirClaimByTheirRoad) {
  enum class Fault { kStartRefused, kNoAnswer, kNoRefresh };
  struct Case {
    const char* what;
    bool serial;
    std::int16_t code;  // -1 the window
    Fault fault;
    std::int16_t async_after;
    std::int16_t code_after;
  } cases[] = {
      {"window, serial port, no answer", true, -1, Fault::kNoAnswer, 0, -1},
      {"file_purge, Ethernet, no answer", false, common::op::file_purge, Fault::kNoAnswer, 0,
       common::op::file_purge},
      {"window, Ethernet, start refused", false, -1, Fault::kStartRefused, 0, 0},
      {"START_file_purge, start refused", false, common::op::START_file_purge, Fault::kStartRefused,
       255, 0},
      {"window, Ethernet, no answer", false, -1, Fault::kNoAnswer, 0, 0},
      {"START_file_purge, no answer", false, common::op::START_file_purge, Fault::kNoAnswer, 255,
       0},
      {"window, Ethernet, lists not refreshed", false, -1, Fault::kNoRefresh, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config cfg = Device({"A.HEX", "B.HEX"});
    cfg.keypad_files.purge_ms = c.fault == Fault::kNoAnswer ? 30 * 60 * 1000 : 0;
    Start(cfg, c.serial);
    state().Func_TimeOut = 1;
    // The confirmation's return is the first one the purge sends.
    if (c.fault == Fault::kStartRefused) device->Inject(devsim::EchoFault{'\r', 0, -1});
    if (c.fault == Fault::kNoRefresh) dialogs->services().func_97 = [] { return false; };
    D_File& d = Run(false, "A.HEX", c.code);
    RunFor(61 * 1000);
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_EQ(state().Async_Id, c.async_after);
    EXPECT_EQ(state().Exec_Code, c.code_after);
    if (c.code < 1) {
      ASSERT_FALSE(boxes.shown.empty());
      EXPECT_EQ(BoxTexts().back(), "111:Movra Time Out 01");
    } else {
      EXPECT_EQ(state().Com_Err_Msg, "111:Movra Time Out 01");
      EXPECT_TRUE(boxes.shown.empty());
    }
  }
}

TEST_F(DFile, SaveAndCancelLeaveTheClaimToTheCaller) {
  Start(Device({"A.HEX"}), true);
  state().Exec_Code = -1;
  D_File& d = dfile();
  d.Load();
  d.D_Save_Click();
  EXPECT_EQ(state().File_Mode, "Save");
  EXPECT_EQ(state().Exec_Code, -1);
  EXPECT_FALSE(d.IsLoaded());
  d.Load();
  d.D_Cancel_Click();
  EXPECT_EQ(state().File_Mode, "");
  EXPECT_FALSE(d.IsLoaded());
}

}  // namespace
}  // namespace devfiledlg
