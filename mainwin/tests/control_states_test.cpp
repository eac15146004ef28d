// The REMOTE and EDIT looks of the main window.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/state.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "mainwin/tests/app_bench.h"
#include "params/fields.h"
#include "params/tabs.h"

namespace {

using appbench::AppBench;

constexpr int kRemote = 0;
constexpr int kEdit = 1;

class ModeLook : public AppBench {
 public:
  // Setting Edit_Mode to 1 before Load starts the window in EDIT. After Load, every tab is
  // switched on, so any tab that Mode_Set disables shows up as a change. The returned window
  // belongs to app, and calling Window again replaces app.
  mainwin::Remote& Window() {
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    app->state().Edit_Mode = 1;
    mainwin::Remote& r = app->remote();
    // Each mode handed to the PC_Card hook is appended to pc_card. Across a REMOTE switch followed
    // by an EDIT switch, the EDIT test expects exactly one call, made with 0.
    r.hooks().PC_Card = [this](int mode) { pc_card.push_back(mode); };
    r.Load();
    for (int t = 0; t < mainwin::kTabCount; ++t) r.SSTab1.SetTabEnabled(t, true);
    return r;
  }
  // The kind is written as two hex digits, such as "44", "50" or "43", and is stored as the
  // Dev_Kind field of Mod_Info next to the generation.
  void Device(std::int16_t gen, const char* kind_hex) {
    app->images().Dev_Gen = gen;
    app->images().Mod_Info.Set(params::info::Dev_Kind, kind_hex);
  }
  std::vector<int> pc_card;
};

TEST_F(ModeLook, EachModeSetsItsControls) {
  mainwin::Remote& r = Window();
  // A Row is a group of controls with the enabled state each must have after Mode_Set in REMOTE
  // and in EDIT. The second group is off in both modes.
  struct Row {
    std::initializer_list<platform::Control*> controls;
    bool remote, edit;
  };
  const Row rows[] = {
      {{&r.Command8, &r.Comm_Test, &r.Command7, &r.CommIF, &r.CommIF2, &r.Label61}, true, false},
      {{&r.Command1, &r.ALL_SEND, &r.FUNC91, &r.FUNC95, &r.cmdTime, &r.cmdLogSetting,
        &r.cmdProbeSelect, &r.cmdDIOFilter, &r.exec_si(1)},
       false,
       false},
      {{&r.HD_To_Save, &r.CANCEL}, false, true},
      {{&r.file_load, &r.file_save, &r.file_purge, &r.PC_file, &r.All_Delete, &r.erase, &r.blank,
        &r.program, &r.read, &r.epr, &r.copy, &r.FUNC_1, &r.FUNC_2, &r.FUNC_3, &r.FUNC_93,
        &r.EDIT_ON},
       true,
       false},
  };
  // Going REMOTE, then EDIT, then REMOTE again checks that leaving EDIT undoes what EDIT turned
  // off, not just that the first setting is right.
  for (int mode : {kRemote, kEdit, kRemote}) {
    SCOPED_TRACE(mode);
    // Every control starts from the opposite of what the mode must leave.
    for (const Row& row : rows)
      for (platform::Control* c : row.controls)
        c->SetEnabled(!(mode == kRemote ? row.remote : row.edit));
    r.Mode_Set(mode);
    for (const Row& row : rows)
      for (platform::Control* c : row.controls)
        EXPECT_EQ(c->Enabled(), mode == kRemote ? row.remote : row.edit) << c->Name();
    // Mode_Set writes Edit_Mode itself: 0 after kRemote and 1 after kEdit.
    EXPECT_EQ(app->state().Edit_Mode, mode == kRemote ? 0 : 1);
    EXPECT_EQ(r.MODE.Caption(), mode == kRemote ? "REMOTE" : "EDIT");
    EXPECT_EQ(r.MODE.BackColor(), mode == kRemote ? 0xFFFF00u : params::colour::kRed);
    // Tab 0 is not checked. In REMOTE, every tab from 1 up must be on; in EDIT, only tabs 1 to 3
    // stay on, so tab 4 is expected off.
    for (int t = 1; t < mainwin::kTabCount; ++t)
      EXPECT_EQ(r.SSTab1.TabEnabled(t), mode == kRemote || t <= 3) << "tab " << t;
  }
  // The last switch is to REMOTE, and it leaves the host tab shown.
  EXPECT_EQ(r.SSTab1.Tab(), mainwin::kTabHost);
}

TEST_F(ModeLook, EditEmptiesTheVersionsAndTheBatteryLamp) {
  mainwin::Remote& r = Window();
  // The version labels are filled first, so that EDIT's emptying of them can be seen.
  r.Label58.SetCaption("1300");
  r.Label59.SetCaption("0100");
  r.Mode_Set(kRemote);
  // REMOTE paints the battery lamp red, and EDIT turns it back to the button face colour.
  EXPECT_EQ(r.Label62.BackColor(), params::colour::kRed);
  r.Mode_Set(kEdit);
  EXPECT_EQ(r.Label58.Caption(), "");
  EXPECT_EQ(r.Label59.Caption(), "");
  EXPECT_EQ(r.Label62.BackColor(), params::colour::kButtonFace);
  EXPECT_FALSE(r.Frame16.Enabled());
  EXPECT_EQ(pc_card, std::vector<int>{0});
}

TEST_F(ModeLook, RemoteEnablesTheSettingsFrameOfTheChosenLink) {
  mainwin::Remote& r = Window();
  // ethernet selects CommIF2, and the serial case selects CommIF. Each frame starts in the
  // opposite state, so that the Ethernet link ends with Frame16 on and the serial link ends with
  // Frame24 on.
  for (bool ethernet : {true, false}) {
    SCOPED_TRACE(ethernet);
    (ethernet ? r.CommIF2 : r.CommIF).SetValue(true);
    r.Frame16.SetEnabled(!ethernet);
    r.Frame24.SetEnabled(ethernet);
    r.Mode_Set(kRemote);
    EXPECT_EQ(r.Frame16.Enabled(), ethernet);
    EXPECT_EQ(r.Frame24.Enabled(), !ethernet);
  }
}

// Cases in the form gen, kind, before, after. Generation 0 or kind "50" forces the button off.
// Generation 1 with kind "44" turns it on. Generation 2 with "43" leaves whatever state it had: on
// stays on and off stays off.
TEST_F(ModeLook, RemoteSetsTheScriptButtonByDevice) {
  struct Case {
    std::int16_t gen;
    const char* kind;
    bool before, after;
  } cases[] = {
      {0, "44", true, false}, {1, "44", false, true},  {1, "50", true, false},
      {2, "43", true, true},  {2, "43", false, false},
  };
  mainwin::Remote& r = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gen) + c.kind + (c.before ? " on" : " off"));
    Device(c.gen, c.kind);
    r.exec_si(1).SetEnabled(c.before);
    r.Mode_Set(kRemote);
    EXPECT_EQ(r.exec_si(1).Enabled(), c.after);
  }
}

// An EDIT switch from the file-transfer tab or the card tab moves the view to the basic tab. The
// Target1 tab and the host tab stay where they were.
TEST_F(ModeLook, EditLeavesTheDeviceOnlyTabs) {
  struct Case {
    int shown, after;
  } cases[] = {{mainwin::kTabFileTransfer, params::kTabBasic},
               {params::kTabCard, params::kTabBasic},
               {params::kTabTarget1, params::kTabTarget1},
               {mainwin::kTabHost, mainwin::kTabHost}};
  mainwin::Remote& r = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // Every tab is turned on again in each case, because the previous EDIT switch disabled some of
    // them and SetTab could otherwise land on a disabled tab.
    for (int t = 0; t < mainwin::kTabCount; ++t) r.SSTab1.SetTabEnabled(t, true);
    r.SSTab1.SetTab(c.shown);
    r.Mode_Set(kEdit);
    EXPECT_EQ(r.SSTab1.Tab(), c.after);
  }
}

}  // namespace
