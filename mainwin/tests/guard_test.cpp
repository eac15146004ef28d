// The operation guard (busy and unsent-parameter refusals, failure report)
// and the window locks around an operation and a lost link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/state.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "mainwin/tests/app_bench.h"
#include "params/fields.h"

namespace {

using appbench::AppBench;
using appbench::DeviceOf;

// A main window loaded in EDIT mode, so that its load opens no link.
class Guard : public AppBench {
 public:
  // The tree hooks write into optionals, so nullopt means the hook was never called. The boxes
  // from Load are cleared so that tests see only their own.
  mainwin::Remote& Window() {
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    app->state().Edit_Mode = 1;
    mainwin::Remote& r = app->remote();
    r.hooks().TreeButtons_Enable = [this](bool on) { tree_buttons = on; };
    r.hooks().TreeView_Enable = [this](bool on) { tree_view = on; };
    r.Load();
    boxes.shown.clear();
    return r;
  }
  // Sets the generation, the module version and the kind as two hex digits; Key_onoff decides
  // which buttons come back from these values.
  void Device(std::int16_t gen, const char* module_ver, const char* kind_hex) {
    params::ParamImages& images = app->images();
    images.Dev_Gen = gen;
    images.Mod_Info.Set(params::info::Module_Ver, module_ver);
    images.Mod_Info.Set(params::info::Dev_Kind, kind_hex);
  }

  std::optional<bool> tree_buttons, tree_view;
};

// Busy is tested first, and Para_Refused is asked only when not busy. So "edits pending" during a
// window operation shows only the busy box, and a pending edit under a client code is refused
// without a box.
TEST_F(Guard, RefusalsLeaveTheStateAsItWasAndNeverHoldUpAClient) {
  struct Case {
    const char* what;
    std::int16_t exec;
    std::int16_t para;
    bool admits_clear;  // the handler admits the buffer-clear codes
    bool busy, unsent;
    const char* box_title;  // "" when no box
  } cases[] = {
      {"idle", 0, 0, false, false, false, ""},
      {"window operation runs", -1, 0, false, true, false, "Movra ERROR"},
      {"window operation runs, edits pending", -1, 1, false, true, false, "Movra ERROR"},
      {"client runs", common::op::START_program, 0, false, true, false, ""},
      {"client runs another code", common::op::file_all_purge, 0, true, true, false, ""},
      {"client drives this handler", common::op::buffer_clear, 0, true, false, false, ""},
      {"edited tab", 0, 1, false, false, true, "Parameter set"},
      {"window loading", 0, 2, false, false, true, "Parameter set"},
      {"client drives this handler, edits pending", common::op::START_buffer_clear, 1, true, false,
       true, ""},
  };
  mainwin::Remote& r = Window();
  common::ProgramState& s = app->state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    s.Exec_Code = c.exec;
    s.Para_Edit = c.para;
    // "kept" is used to show that no refusal writes Com_Err_Msg.
    s.Com_Err_Msg = "kept";
    // The listed codes are admitted: buffer_clear passes, while file_all_purge is still refused.
    const bool busy =
        c.admits_clear ? r.Busy_Refused({common::op::buffer_clear, common::op::START_buffer_clear})
                       : r.Busy_Refused();
    EXPECT_EQ(busy, c.busy);
    if (!busy) {
      EXPECT_EQ(r.Para_Refused(), c.unsent);
    }
    EXPECT_EQ(s.Exec_Code, c.exec);
    EXPECT_EQ(s.Para_Edit, c.para);
    EXPECT_EQ(s.Com_Err_Msg, "kept");
    // An empty title means no box may be shown.
    if (*c.box_title == '\0') {
      EXPECT_TRUE(boxes.shown.empty());
      continue;
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, c.box_title);
    if (c.busy) {
      EXPECT_EQ(boxes.shown[0].text, "Other command executing.\r\nMovra is busy.");
      EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
    } else {
      EXPECT_EQ(boxes.shown[0].text,
                "Parameters are not set into Movra.\r\nPush the \"OK\"Button or \"Cancel\"Button.");
      EXPECT_EQ(boxes.shown[0].style, platform::kMbQuestion);
    }
  }
}

TEST_F(Guard, EditingAParameterFieldArmsTheUnsentRefusal) {
  mainwin::Remote& r = Window();
  r.SSTab1.SetTabEnabled(params::kTabTarget1, true);
  r.SSTab1.SetTab(params::kTabTarget1);
  EXPECT_FALSE(r.Para_Refused());
  // Typing into a field on the Target1 tab records that tab in Para_Edit_Tab and arms the unsent
  // refusal.
  r.MCU_Type.SetText("R5F1");
  EXPECT_EQ(app->state().Para_Edit_Tab, params::kTabTarget1);
  EXPECT_TRUE(r.Para_Refused());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Parameter set");
}

TEST_F(Guard, FailureGoesToTheOperatorOrToTheClient) {
  struct Case {
    std::int16_t exec;
    const char* err;
    const char* reported;
    bool box;
  } cases[] = {
      {-1, "", "111:Movra Time Out 01", true},
      {-1, "110:Can not Connected to Movra. 01", "110:Can not Connected to Movra. 01", true},
      {common::op::program, "", "111:Movra Time Out 01", false},
  };
  mainwin::Remote& r = Window();
  common::ProgramState& s = app->state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    boxes.shown.clear();
    s.Exec_Code = c.exec;
    s.Err_Msg = c.err;
    s.Com_Err_Msg.clear();
    r.Report_Failure();
    EXPECT_EQ(s.Err_Msg, c.reported);
    if (c.box) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.reported);
      EXPECT_EQ(boxes.shown[0].style, platform::kMbExclamation);
      EXPECT_EQ(boxes.shown[0].title, "Movra ERROR");
      EXPECT_EQ(s.Com_Err_Msg, "");
    } else {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(s.Com_Err_Msg, c.reported);
    }
  }
}

TEST_F(Guard, UnlockRestoresByLinkDeviceAndLinkType) {
  struct Case {
    const char* what;
    std::int16_t comm_err, gen;
    const char* module_ver;
    const char* kind;  // two hex digits of the kind letter
    std::int16_t comm_type;
    bool params, script, tree_buttons, address;
  } cases[] = {
      {"link down", 1, 0, "0123", "50", 1, false, false, false, true},
      {"flat device", 0, 0, "0123", "50", 1, true, false, false, true},
      {"tree device on RS-232C", 0, 2, "0123", "43", 2, true, false, false, false},
      {"one-level device without module", 0, 1, "0000", "44", 1, false, true, true, true},
      {"model-1 flat device", 0, 1, "0100", "50", 1, true, false, false, true},
      {"one-level device on USB", 0, 1, "0100", "44", 3, true, true, true, false},
  };
  mainwin::Remote& r = Window();
  common::ProgramState& s = app->state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device(c.gen, c.module_ver, c.kind);
    s.Comm_Err = c.comm_err;
    s.Comm_Type = c.comm_type;
    // Key_onoff(0) turns every listed control and both tree hooks off, whatever the device or
    // link.
    r.Key_onoff(0);
    for (platform::Control* off : std::initializer_list<platform::Control*>{
             &r.SSTab1, &r.Option1(0), &r.Option1(1), &r.Command8, &r.Command1, &r.HD_To_Save,
             &r.ALL_SEND, &r.CANCEL, &r.Menu_Go, &r.exec_si(1), &r.cmbAddress, &r.Port})
      EXPECT_FALSE(off->Enabled()) << off->Name();
    EXPECT_EQ(tree_view, false);
    EXPECT_EQ(tree_buttons, false);

    r.Key_onoff(1);
    for (platform::Control* on : std::initializer_list<platform::Control*>{
             &r.SSTab1, &r.Option1(0), &r.Option1(1), &r.Command8, &r.Menu_Go})
      EXPECT_TRUE(on->Enabled()) << on->Name();
    for (platform::Control* p : std::initializer_list<platform::Control*>{
             &r.Command1, &r.HD_To_Save, &r.ALL_SEND, &r.CANCEL})
      EXPECT_EQ(p->Enabled(), c.params) << p->Name();
    EXPECT_EQ(r.exec_si(1).Enabled(), c.script);
    EXPECT_EQ(tree_buttons, c.tree_buttons);
    // The tree view always comes back on, while the tree buttons follow the device.
    EXPECT_EQ(tree_view, true);
    EXPECT_EQ(r.cmbAddress.Enabled(), c.address);
    EXPECT_EQ(r.Port.Enabled(), c.address);
  }
}

TEST_F(Guard, LinkLockComesBackOnlyForTheParameterAndKeyPadButtons) {
  mainwin::Remote& r = Window();
  platform::Control* const four[] = {&r.HD_To_Save, &r.ALL_SEND, &r.CANCEL, &r.Command1};
  platform::Control* const seven[] = {&r.FUNC91,        &r.FUNC95,         &r.cmdTime,
                                      &r.cmdLogSetting, &r.cmdProbeSelect, &r.cmdDIOFilter,
                                      &r.exec_si(1)};
  for (platform::Control* c : four) c->SetEnabled(true);
  for (platform::Control* c : seven) c->SetEnabled(true);
  // Ope_Lock turns all eleven buttons off. Ope_Unlock gives back only the four parameter buttons,
  // and the seven that need the link stay off.
  r.hooks().Ope_Lock();
  for (platform::Control* c : four) EXPECT_FALSE(c->Enabled()) << c->Name();
  for (platform::Control* c : seven) EXPECT_FALSE(c->Enabled()) << c->Name();
  r.hooks().Ope_Unlock();
  for (platform::Control* c : four) EXPECT_TRUE(c->Enabled()) << c->Name();
  for (platform::Control* c : seven) EXPECT_FALSE(c->Enabled()) << c->Name();
}

TEST_F(Guard, OnlyTheVisibleTabsFramesTakeInput) {
  mainwin::Remote& r = Window();
  for (int t = 0; t < mainwin::kTabCount; ++t) r.SSTab1.SetTabEnabled(t, true);
  app->state().Tab3_Open = 1;  // the second table's lock was given in this run
  platform::Frame* const frames[] = {&r.Frame16, &r.Frame24, &r.Frame5,  &r.Frame7,  &r.Frame8,
                                     &r.Frame23, &r.Frame9,  &r.Frame10, &r.Frame11, &r.Frame14,
                                     &r.Frame27, &r.Frame2,  &r.Frame20, &r.Frame22, &r.Frame26,
                                     &r.Frm_CM,  &r.Frame15, &r.Frame30, &r.frmLog};
  struct Case {
    int tab;
    const char* link;  // the link option selected
    std::vector<std::string> enabled;
  } cases[] = {
      {1, "Ethernet", {"Frame5", "Frame7", "Frame8", "Frame23"}},
      {0, "RS232C", {"Frame24"}},
      {2, "RS232C", {"Frame9", "Frame10", "Frame11"}},
      {0, "Ethernet", {"Frame16"}},
      {3, "USB", {"Frame14"}},
      {0, "USB", {"Frame16"}},
      {4, "Ethernet", {"Frame27"}},
      {5,
       "Ethernet",
       {"Frame2", "Frame20", "Frame22", "Frame26", "Frm_CM", "Frame15", "Frame30", "frmLog"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tab) + " " + c.link);
    const std::string link = c.link;
    (link == "RS232C" ? r.CommIF : link == "USB" ? r.CommIF3 : r.CommIF2).SetValue(true);
    // The tab change alone brings the frames in line.
    r.SSTab1.SetTab(c.tab);
    ASSERT_EQ(r.SSTab1.Tab(), c.tab);
    // Every listed frame not named for the case must be off.
    for (platform::Frame* f : frames) {
      const bool expected =
          std::find(c.enabled.begin(), c.enabled.end(), f->Name()) != c.enabled.end();
      EXPECT_EQ(f->Enabled(), expected) << f->Name();
    }
  }
  // A frame left behind holds its buttons off with it; the settings buttons
  // of the first tab sit on the tab and are no frame's.
  r.SSTab1.SetTab(mainwin::kTabHost);
  struct Held {
    platform::Frame& frame;
    platform::Control& control;
  } const held[] = {
      {r.Frame23, r.All_Delete},   {r.Frame23, r.file_purge}, {r.Frame7, r.F_F5_F},
      {r.Frame9, r.F_D6_S},        {r.Frame11, r.CSI_Baud},   {r.Frame14, r.FUNC8_1(5)},
      {r.Frame27, r.R_all_del},    {r.Frame27, r.M_list},     {r.Frame27, r.cm_format(1)},
      {r.Frm_CM, r.Command6},      {r.Frame15, r.Command3},   {r.Frame15, r.BA_F5_L},
      {r.frmLog, r.cmdPurgeAllLog}};
  for (const Held& h : held) {
    EXPECT_FALSE(h.frame.Enabled()) << h.frame.Name();
    EXPECT_TRUE(h.control.Enabled()) << h.control.Name();
    // The control's own flag stays on, but EffectiveEnabled is false because its frame is off.
    EXPECT_FALSE(h.control.EffectiveEnabled()) << h.control.Name();
  }
  // cmdTime sits directly on the host tab of SSTab1, not inside a frame.
  EXPECT_EQ(r.cmdTime.Container(), &r.SSTab1);
  EXPECT_EQ(r.cmdTime.ContainerTab(), mainwin::kTabHost);
}

// ---- Against the simulated programmer ----

TEST_F(AppBench, SecondOperationIsRefusedWhileACheckRunsAndTheWindowStaysLocked) {
  // Starts the simulator, here built by DeviceOf('P', 0), then starts an application connected to
  // it.
  Serve(DeviceOf('P', 0));
  mainwin::Application& a = Start();
  ASSERT_EQ(a.state().Comm_Err, 0);
  mainwin::Remote& r = a.remote();
  boxes.shown.clear();

  struct Seen {
    bool ran = false, refused = false, tabs = true, exit = true;
    std::int16_t exec = 0;
  } seen;
  // Runs inside the check's first wait on the device.
  loop->Post([&] {
    seen.ran = true;
    seen.exec = a.state().Exec_Code;
    seen.refused = r.Busy_Refused();
    seen.tabs = r.SSTab1.Enabled();
    seen.exit = r.Menu_Go.Enabled();
  });
  // The click waits on the device by running the loop, so the posted task sees the state in the
  // middle of the operation.
  r.Comm_Test_Click();

  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.exec, common::op::Window);
  EXPECT_TRUE(seen.refused);
  EXPECT_FALSE(seen.tabs);
  EXPECT_FALSE(seen.exit);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[0].text, "Other command executing.\r\nMovra is busy.");

  // After the check, the busy code is cleared and the locks are lifted, so a new operation is
  // admitted.
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_TRUE(r.SSTab1.Enabled());
  EXPECT_TRUE(r.Menu_Go.Enabled());
  EXPECT_FALSE(r.Busy_Refused());
}

// A step that throws inside a window operation gives back the busy code it
// took, and leaves a client's code that drives the handler as it was: later
// operations are not refused for good.
TEST_F(Guard, AThrowingStepGivesBackWhatTheOperationTook) {
  const auto fail = [] { throw std::runtime_error("step failed"); };
  struct Case {
    const char* what;
    std::int16_t exec;  // the code before the press
    std::function<void(mainwin::Remote&)> arm, press;
  } cases[] = {
      {"Block Store", 0,
       [&](mainwin::Remote& r) {
         // The arm step makes a window the operation opens throw, so the throw comes from inside
         // the operation.
         r.hooks().Block_Show = [&](const std::string&, const std::string&) { fail(); };
       },
       [](mainwin::Remote& r) { r.FUNC_1_Click(); }},
      {"SUM Display", 0, [&](mainwin::Remote& r) { r.hooks().Check_Sum_Show = fail; },
       [](mainwin::Remote& r) { r.FUNC_93_Click(); }},
      {"PROGRAM", 0, [&](mainwin::Remote& r) { r.hooks().DEV_FUNC_Show = fail; },
       [](mainwin::Remote& r) { r.program_Click(); }},
      {"purge all, operator", 0,
       [&](mainwin::Remote& r) {
         // The return only satisfies the bool signature; fail always throws first.
         r.purge_hooks().Selected_Folder = [&](std::string&, int&) -> bool {
           fail();
           return false;
         };
       },
       [](mainwin::Remote& r) { r.All_Delete_Click(); }},
      {"purge all, driven by a client", common::op::file_all_purge,
       [&](mainwin::Remote& r) {
         r.purge_hooks().Selected_Folder = [&](std::string&, int&) -> bool {
           fail();
           return false;
         };
       },
       [](mainwin::Remote& r) { r.All_Delete_Click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mainwin::Remote& r = Window();
    // Generation 2 with kind "50" is set for every case before the hooks are armed.
    Device(2, "0100", "50");
    common::ProgramState& s = app->state();
    c.arm(r);
    // The code is set after Window, which replaced the application and its state.
    s.Exec_Code = c.exec;
    EXPECT_THROW(c.press(r), std::runtime_error);
    // After the throw, the code is back to the value it had before the press: 0 for the operator
    // cases, file_all_purge for the client case.
    EXPECT_EQ(s.Exec_Code, c.exec);
  }
}

TEST_F(AppBench, FailedStartLocksTheButtonsThatNeedTheLink) {
  // The start is pointed at no device, so it fails with Comm_Err 1.
  PointAtNothing();
  mainwin::Application& a = Start();
  ASSERT_EQ(a.state().Comm_Err, 1);
  mainwin::Remote& r = a.remote();
  for (platform::Control* c : std::initializer_list<platform::Control*>{
           &r.FUNC91, &r.FUNC95, &r.cmdTime, &r.HD_To_Save, &r.ALL_SEND, &r.CANCEL, &r.Command1,
           &r.exec_si(1)})
    EXPECT_FALSE(c->Enabled()) << c->Name();
}

}  // namespace
