// The module-dependent enables and the button-group services of the tabs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

class EnablesTest : public ::testing::Test {
 protected:
  // Writes the firmware version and the device kind into the module information. The kind is
  // stored as the two hex digits of the letter's character code, so D gives 44 and P gives 50.
  // info_valid sets whether that information counts as read.
  void Device(const char* firmware, char kind, bool info_valid = true) {
    bench.images.Mod_Info.Set(info::Pramble_Ver, firmware);
    // Looks up the high nibble, then the low nibble, in the digit string; the trailing 0 ends the
    // C string.
    const char hex[] = {"0123456789ABCDEF"[kind >> 4], "0123456789ABCDEF"[kind & 15], 0};
    bench.images.Mod_Info.Set(info::Dev_Kind, hex);
    bench.images.ModInfo_Valid = info_valid;
  }
  // Every control's enabled state, by name and index.
  std::map<std::string, bool> Snapshot() {
    std::map<std::string, bool> out;
    for (platform::Control* c : form.Controls())
      out[c->Name() + "/" + std::to_string(c->Index())] = c->Enabled();
    for (int t = 0; t < form.SSTab1.Tabs(); ++t)
      out["tab" + std::to_string(t)] = form.SSTab1.TabEnabled(t);
    return out;
  }

  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
};

// With firmware 1300, si_disp(1) turns off the module functions, the Basic tab and both table tabs
// for either kind, while File Transfer stays on. Only Command4 and Command5 differ by kind: they
// stay on for P and off for D.
TEST_F(EnablesTest, NoModuleDisablesTheModuleFunctions) {
  for (char kind : {'D', 'P'}) {
    SCOPED_TRACE(kind);
    Device("1300", kind);
    form.si_disp(1);
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             &form.Command1,      &form.HD_To_Save, &form.ALL_SEND,       &form.CANCEL,
             &form.FUNC91,        &form.FUNC95,     &form.FUNC_41,        &form.FUNC_42,
             &form.FUNC_61,       &form.FUNC_62,    &form.BA_F5_F,        &form.BA_F5_L,
             &form.Label31(0),    &form.Label31(1), &form.Ram_disk_faddr, &form.Ram_disk_size,
             &form.Label32(0),    &form.Label32(1), &form.Command2,       &form.Command3,
             &form.Label_oFormat, &form.oFormat})
      EXPECT_FALSE(c->Enabled()) << c->Name();
    for (int t : {kTabBasic, kTabTarget1, kTabTarget2}) EXPECT_FALSE(form.SSTab1.TabEnabled(t));
    EXPECT_TRUE(form.SSTab1.TabEnabled(kTabTransfer));
    EXPECT_EQ(form.Command4.Enabled(), kind != 'D');
    EXPECT_EQ(form.Command5.Enabled(), kind != 'D');
  }
}

// The rows sit on the version edges. The beep boxes FUNC91 and FUNC95 come on for 12FF and below
// and stay off for 1300. The RAM-disk boxes are off for 1228 and on for 1229 and later.
TEST_F(EnablesTest, ModuleEnablesFollowTheFirmware) {
  struct Case {
    const char* firmware;
    bool beep_enabled;  // from a disabled start
    bool ram_disk;
  } cases[] = {
      {"12FF", true, true}, {"1300", false, true}, {"1228", true, false}, {"1229", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    Device(c.firmware, 'P');
    // si_disp(1) runs first to give the disabled start that the beep column assumes; si_disp(2)
    // then enables by firmware.
    form.si_disp(1);
    form.si_disp(2);
    EXPECT_EQ(form.FUNC91.Enabled(), c.beep_enabled);
    EXPECT_EQ(form.FUNC95.Enabled(), c.beep_enabled);
    EXPECT_EQ(form.Ram_disk_faddr.Enabled(), c.ram_disk);
    EXPECT_EQ(form.Label32(1).Enabled(), c.ram_disk);
    for (platform::Control* c2 : std::initializer_list<platform::Control*>{
             &form.FUNC_41, &form.FUNC_42, &form.Command4, &form.Command5, &form.FUNC_61,
             &form.FUNC_62, &form.BA_F5_F, &form.Label31(0), &form.Command2, &form.Command3,
             &form.Label_oFormat, &form.oFormat})
      EXPECT_TRUE(c2->Enabled()) << c2->Name();
    // What only the lock procedures give back stays off.
    for (platform::Control* c2 : std::initializer_list<platform::Control*>{
             &form.Command1, &form.ALL_SEND, &form.CANCEL, &form.HD_To_Save})
      EXPECT_FALSE(c2->Enabled()) << c2->Name();
    EXPECT_FALSE(form.SSTab1.TabEnabled(kTabTarget1));
  }
}

// With the module information marked invalid, si_disp(2) still enables the transfer groups but
// leaves both copy buttons off.
TEST_F(EnablesTest, ModuleWithoutInformationKeepsTheCopyButtonsOff) {
  Device("1300", 'P', false);
  form.si_disp(2);
  EXPECT_FALSE(form.Command4.Enabled());
  EXPECT_FALSE(form.Command5.Enabled());
  EXPECT_TRUE(form.FUNC_41.Enabled());
}

// Modes 3 and 0 are compared against a full snapshot taken after mode 1, so any enable they
// touched would show.
TEST_F(EnablesTest, OtherModesChangeNothing) {
  Device("1200", 'D');
  form.si_disp(1);
  const auto before = Snapshot();
  form.si_disp(3);
  form.si_disp(0);
  EXPECT_EQ(Snapshot(), before);
}

// Each group service is first called with 0 to get a known off state; 2 and -1 must then change
// nothing, so only 0 and 1 act. obj_disp(1) and bdl_disp(1) reach ld_chk and Command13(1) but
// leave FUNC_61 off.
TEST_F(EnablesTest, GroupServicesTakeOnlyZeroOrOne) {
  form.obj_disp(0);
  form.bdl_disp(0);
  form.prm_disp(0);
  form.def_disp(0);
  const auto off = Snapshot();
  for (int other : {2, -1}) {
    form.obj_disp(other);
    form.bdl_disp(other);
    form.prm_disp(other);
    form.def_disp(other);
  }
  EXPECT_EQ(Snapshot(), off);
  EXPECT_FALSE(form.ld_chk.Enabled());
  EXPECT_FALSE(form.Command13(1).Enabled());
  form.obj_disp(1);
  form.bdl_disp(1);
  EXPECT_TRUE(form.ld_chk.Enabled());
  EXPECT_TRUE(form.Command13(1).Enabled());
  EXPECT_FALSE(form.FUNC_61.Enabled());
}

TEST_F(EnablesTest, FolderButtonsApplyTheirOwnGates) {
  std::string image = "pramble";
  // Node 1 is always selected, and its image is whatever image holds, which each row changes.
  form.tree().Selected = [] { return 1; };
  form.tree().Image = [&](int) { return image; };
  struct Case {
    const char* firmware;
    const char* module;
    std::string image;
    std::int16_t gen;
    bool copy, load_save;
  } cases[] = {
      {"1270", "MOD", "pramble", 1, true, true}, {"126F", "MOD", "pramble", 1, true, false},
      {"1300", "", "pramble", 1, false, true},   {"1300", "MOD", "folder", 1, false, true},
      {"1300", "MOD", "folder", 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.firmware) + " " + c.module + " " + c.image);
    Device(c.firmware, 'C');
    form.C_module.SetCaption(c.module);
    image = c.image;
    bench.images.Dev_Gen = c.gen;
    // Button 1 gets flag 0, so it must stay off whatever the gates say. Button 3, copy, needs a
    // module caption and either a pramble node or generation 2. Firmware 126F turns buttons 4 and
    // 5 off, while 1270 keeps them on.
    form.folder_disp(1, 0, 1, 1, 1, 1);
    EXPECT_TRUE(form.Command14(0).Enabled());
    EXPECT_FALSE(form.Command14(1).Enabled());
    EXPECT_EQ(form.Command14(3).Enabled(), c.copy);
    EXPECT_EQ(form.Command14(4).Enabled(), c.load_save);
    EXPECT_EQ(form.Command14(5).Enabled(), c.load_save);
  }
}

TEST_F(EnablesTest, EditMarkRecordsTheTabShown) {
  form.SSTab1.SetTab(kTabTarget1);
  // iEdit_set records the mark together with the tab showing at the call.
  form.iEdit_set();
  EXPECT_EQ(bench.state.Para_Edit, 1);
  EXPECT_EQ(bench.state.Para_Edit_Tab, kTabTarget1);
}

}  // namespace
}  // namespace params
