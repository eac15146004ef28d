// The module operations on the flat device kinds against the simulated
// programmer: select (synchronous, asynchronous with its completion and
// time-out, two-phase), create, delete, copy and the control-file purge,
// accepted and refused, with the window's lists and tree afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devfiledlg/tests/dlg_bench.h"
#include "params/fields.h"

namespace devfiledlg {
namespace {

using appbench::DeviceOf;

class Modules : public dlgtest::DlgBench {
 protected:
  devsim::Config Flat() {
    devsim::Config c = DeviceOf('D', 1);
    c.module_folders = {"MOD1.QIM", "MOD2.QIM"};
    c.module_name = "MOD1.QIM";
    c.module_path = "MOD1.QIM";
    c.control_files = {"C1.CMD", "C2.CMD"};
    return c;
  }
  // The dialog driven hidden, as the tree's menus and the clients do.
  FUNC123& Drive(const std::string& name, const std::string& mode, std::int16_t code) {
    state().Exec_Code = code;
    state().Ctrl_Area = true;
    FUNC123& f = f123();
    f.Load();
    f.filename.SetText(name);
    f.MODE.SetCaption(mode);
    f.FL_OK_Click();
    return f;
  }
};

TEST_F(Modules, SelectOnEveryRoad) {
  struct Case {
    const char* what;
    bool serial;
    std::int16_t code;  // -1 the window
    bool waits;         // the select ends in its completion
    std::int16_t async_after;
    std::int16_t code_after;
  } cases[] = {
      {"window, serial port", true, -1, false, 0, -1},
      {"window, Ethernet", false, -1, true, 0, 0},
      {"select_module, Ethernet", false, common::op::select_module, false, 0,
       common::op::select_module},
      {"START_select_module", false, common::op::START_select_module, true, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config cfg = Flat();
    cfg.keypad_files.select_ms = 3000;
    StartDlg(cfg, c.serial);
    FUNC123& f = Drive("MOD2", "Select", c.code);
    if (c.waits) {
      EXPECT_TRUE(f.IsLoaded());
      EXPECT_FALSE(f.FL_OK.Enabled());
      EXPECT_EQ(state().Async_Id, 31);
      EXPECT_EQ(device->config().module_name, "MOD2.QIM");  // taken, not yet answered
      RunFor(3500);
    }
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(state().Async_Id, c.async_after);
    EXPECT_EQ(state().Exec_Code, c.code_after);
    EXPECT_FALSE(state().Quiet_Check);
    EXPECT_EQ(remote().C_module.Caption(), "MOD2.QIM");
    EXPECT_EQ(remote().SSTab1.Tab(), mainwin::kTabFileTransfer);
    if (c.code == common::op::START_select_module) {
      EXPECT_FALSE(state().Ctrl_Area);
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(state().Com_Err_Msg, "");
  }
}

TEST_F(Modules, SelectTimesOutAndClaimsStayTheirOwners) {
  devsim::Config cfg = Flat();
  cfg.keypad_files.select_ms = 20 * 60 * 1000;
  StartDlg(cfg);
  state().Func_TimeOut = 2;
  FUNC123& f = Drive("MOD2", "Select", common::op::START_select_module);
  // The operator's click meanwhile is refused and leaves the client's claim.
  remote().M_exchange_Click();
  EXPECT_FALSE(f123().FL_OK.Enabled());
  EXPECT_EQ(state().Exec_Code, common::op::START_select_module);
  RunFor(2 * 60 * 1000 + 1000);
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_EQ(state().Com_Err_Msg, "111:Movra Time Out 01");
  EXPECT_EQ(state().Async_Id, 255);
  EXPECT_EQ(state().Exec_Code, 0);

  // The window's select times out into a box.
  boxes.shown.clear();
  state().Com_Err_Msg.clear();
  Drive("MOD1", "Select", -1);
  RunFor(2 * 60 * 1000 + 1000);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"111:Movra Time Out 01"});
  EXPECT_EQ(state().Async_Id, 0);
  EXPECT_EQ(state().Exec_Code, 0);
}

// Every failed way out of a select: a synchronous one leaves the caller's
// claim to its caller; an asynchronous one, refused at its start or timed
// out, has ended and gives the code back, for the window as for a client.
TEST_F(Modules, FailedSelectsEndTheirClaimByTheirRoad) {
  struct Case {
    const char* what;
    bool serial;
    std::int16_t code;  // -1 the window
    bool refused;       // the command's echo is refused; else it is never answered
    std::int16_t async_after;
    std::int16_t code_after;
  } cases[] = {
      {"window, serial port, no answer", true, -1, false, 0, -1},
      {"select_module, Ethernet, no answer", false, common::op::select_module, false, 0,
       common::op::select_module},
      {"window, Ethernet, start refused", false, -1, true, 0, 0},
      {"START_select_module, start refused", false, common::op::START_select_module, true, 255, 0},
      {"window, Ethernet, no answer", false, -1, false, 0, 0},
      {"START_select_module, no answer", false, common::op::START_select_module, false, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDlg(Flat(), c.serial);
    state().Func_TimeOut = 1;
    if (c.refused)
      device->Inject(devsim::Refusal{"UB0", "300:Module not found", 3, 1});
    else
      device->Inject(devsim::ReplyFault{"UB0", 0, devsim::ReplyFault::Action::kStop});
    FUNC123& f = Drive("MOD2", "Select", c.code);
    RunFor(60 * 1000 + 1000);
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(state().Async_Id, c.async_after);
    EXPECT_EQ(state().Exec_Code, c.code_after);
    EXPECT_FALSE(state().Quiet_Check);
    EXPECT_EQ(remote().C_module.Caption(), "MOD1.QIM");
    if (c.code < 1)
      EXPECT_EQ(boxes.shown.size(), 1u);
    else
      EXPECT_NE(state().Com_Err_Msg, "");
  }
}

TEST_F(Modules, TwoPhaseSelect) {
  StartDlg(Flat(), true);
  state().Sel_Phase = 1;
  FUNC123& f = Drive("MOD2", "Select", common::op::select_module2);
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_NE(state().Sel_Reply.find("[C]"), std::string::npos);
  EXPECT_EQ(device->config().module_name, "MOD2.QIM");
  EXPECT_EQ(remote().C_module.Caption(), "MOD1.QIM");  // not refreshed yet
  state().Sel_Phase = 2;
  f.filename.SetText("");  // the second phase does not read the name
  f.FL_OK_Click();
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_EQ(remote().C_module.Caption(), "MOD2.QIM");
  EXPECT_EQ(state().Com_Err_Msg, "");
}

TEST_F(Modules, CreateDeleteCopyAndControlFilePurge) {
  struct Case {
    const char* what;
    const char* mode;
    const char* name;
    int answer;  // to the confirmation, when asked
    std::vector<std::string> device_modules, m_list, device_ctrl, r_list;
    std::vector<std::string> boxes;
  } cases[] = {
      {"create",
       "Create",
       "NEW",
       platform::kIdOk,
       {"MOD1.QIM", "MOD2.QIM", "NEW.QIM"},
       {"MOD1.QIM", "MOD2.QIM", "NEW.QIM"},
       {"C1.CMD", "C2.CMD"},
       {"C1.CMD", "C2.CMD"},
       {}},
      {"create refused",
       "Create",
       "MOD2",
       platform::kIdOk,
       {"MOD1.QIM", "MOD2.QIM"},
       {"MOD1.QIM", "MOD2.QIM"},
       {"C1.CMD", "C2.CMD"},
       {"C1.CMD", "C2.CMD"},
       {"302:Already exists"}},
      {"copy",
       "Copy",
       "CPY.QIM",
       platform::kIdOk,
       {"MOD1.QIM", "MOD2.QIM", "CPY.QIM"},
       {"MOD1.QIM", "MOD2.QIM", "CPY.QIM"},
       {"C1.CMD", "C2.CMD"},
       {"C1.CMD", "C2.CMD"},
       {}},
      {"delete",
       "Delete",
       "MOD2.QIM",
       platform::kIdOk,
       {"MOD1.QIM"},
       {"MOD1.QIM"},
       {"C1.CMD", "C2.CMD"},
       {"C1.CMD", "C2.CMD"},
       {"MOD2.QIM\r\nDelete OK?"}},
      {"delete cancelled",
       "Delete",
       "MOD2.QIM",
       platform::kIdCancel,
       {"MOD1.QIM", "MOD2.QIM"},
       {"MOD1.QIM", "MOD2.QIM"},
       {"C1.CMD", "C2.CMD"},
       {"C1.CMD", "C2.CMD"},
       {"MOD2.QIM\r\nDelete OK?"}},
      {"control file purge",
       "Purge",
       "C1.CMD",
       platform::kIdOk,
       {"MOD1.QIM", "MOD2.QIM"},
       {"MOD1.QIM", "MOD2.QIM"},
       {"C2.CMD"},
       {"C2.CMD"},
       {"C1.CMD\r\nPurge OK?"}},
      {"control file purge refused",
       "Purge",
       "C9.CMD",
       platform::kIdOk,
       {"MOD1.QIM", "MOD2.QIM"},
       {"MOD1.QIM", "MOD2.QIM"},
       {"C1.CMD", "C2.CMD"},
       {"C1.CMD", "C2.CMD"},
       {"C9.CMD\r\nPurge OK?", "305:File not found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDlg(Flat(), true);
    std::vector<std::string> added;
    dialogs->services().Tree_File_Add = [&](int node, int kind, const std::string& name) {
      added.push_back(std::to_string(node) + "," + std::to_string(kind) + "," + name);
    };
    boxes.answers = {c.answer};
    Drive(c.name, c.mode, -1);
    EXPECT_EQ(device->config().module_folders, c.device_modules);
    EXPECT_EQ(List(remote().M_list), c.m_list);
    EXPECT_EQ(device->config().control_files, c.device_ctrl);
    EXPECT_EQ(List(remote().R_list), c.r_list);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_FALSE(f123().IsLoaded());
    EXPECT_FALSE(state().Quiet_Check);
    const std::string mode = c.mode;
    if (mode == "Purge" && c.device_ctrl.size() == 1) {
      // The later slots move down one place.
      EXPECT_EQ(app->lists().Ctrl_File_List[0], "C2.CMD");
      EXPECT_EQ(app->lists().Ctrl_File_List[1], "");
    }
    if (mode != "Purge" && mode != "Delete" && c.boxes.empty()) {
      // Below the root, in name order.
      EXPECT_EQ(added, std::vector<std::string>{"1,1," + c.m_list.back()});
    } else {
      EXPECT_TRUE(added.empty());
    }
  }
}

}  // namespace
}  // namespace devfiledlg
