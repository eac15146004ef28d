// Image building and the device display: images from the received lines,
// the version gates in their three readings, the mode and rate lists, the
// closing handshake.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

// Collects a combo box's entries in list order, so that a whole list can be compared with one
// EXPECT_EQ.
std::vector<std::string> Items(const platform::ComboBox& box) {
  std::vector<std::string> out;
  for (int i = 0; i < box.ListCount(); ++i) out.push_back(box.List(i));
  return out;
}

const std::vector<std::string> kBufInit = {"KEEP", "CLEAR"};
// The full sum-mode list. In the gate cases, module version 0200 gets only the first two entries,
// while 0300, 0369 and 0370 get all three.
const std::vector<std::string> kSumAll = {" 8/ 8bit", "16/16bit", " 8/16bit"};
const std::vector<std::string> kVerifyAll = {"FULL READ", "SUM READ"};

// Each test starts from a block 1 with head 80 and name V1.02, module version 0370 and battery
// 0000, storage model 1 with valid module information, and SI_Flag "1". Each test changes only
// what its cases need and then calls Run.
class ParaSetTest : public ::testing::Test {
 protected:
  ParaSetTest() {
    t.blk1.Set(blk1::Prm_Head, "80");
    t.Name(blk1::Prm_Ver, "V1.02");
    t.blk1.Set(blk1::Def_Load_Code, "00010000");
    t.blk1.Set(blk1::Def_Save_Code, "00100000");
    t.blk1.Set(blk1::CSI_Baud, "0000");
    t.blk1.Set(blk1::UART_Baud, "0002");
    // Shown as " 13.00" in Label59 whenever the module versions are shown.
    t.info.Set(info::Pramble_Ver, "1300");
    t.info.Set(info::Module_Ver, "0370");
    t.info.Set(info::Battery_State, "0000");
    t.info.Set(info::Dev_Kind, "50");  // "P"
    bench.images.Dev_Gen = 1;
    bench.images.ModInfo_Valid = true;
    // With "1" the closing handshake is skipped: the closing cases expect no Reset_ESC call and
    // one tree setup.
    bench.state.SI_Flag = "1";
    // The hooks only count calls. handshake_status decides what the handshake reports: 1 and 2 let
    // the tree root be set up, and 0 stops it.
    form.hooks().Reset_ESC = [this] {
      ++handshakes;
      return handshake_status;
    };
    form.hooks().Tree_Root = [this] { ++tree_setups; };
    form.hooks().Clear_Conn_Start = [this] { ++conn_cleared; };
  }
  // Copies the current table text into the images first, so every Para_Set reads what the test has
  // just set.
  void Run() {
    t.Into(bench.images);
    form.Para_Set();
  }

  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
  paramtest::Tables t;
  int handshakes = 0, handshake_status = 1, tree_setups = 0, conn_cleared = 0;
};

// The same four digits are read three ways. The label shows them digit for digit (01A0 gives "
// 1.A0"). The display starts at 0100, and 00FF still counts as no module. The mode lists open at
// 0200, and ld_chk and Command10 open at 0370 (0369 keeps them off).
TEST_F(ParaSetTest, ModuleVersionGatesUseTheirOwnReadings) {
  // Storage model 0 leaves the gated buttons as the gates set them.
  bench.images.Dev_Gen = 0;
  struct Case {
    const char* ver;
    // For label58, a non-empty case means the versions are shown.
    const char* label58;  // "" when the versions are not shown
    std::vector<std::string> sum, verify;
    bool lists_enabled, sum_enabled, ld_chk;
  } cases[] = {
      {"0000", "", {}, {}, false, false, false},
      {"00FF", "", {}, {}, false, false, false},
      {"0100", " 1.00", {}, {}, false, false, false},
      {"01A0", " 1.A0", {}, {}, false, false, false},  // decimal 1, hex 0x1A0
      {"0199", " 1.99", {}, {}, false, false, false},
      {"0200", " 2.00", {" 8/ 8bit", "16/16bit"}, kVerifyAll, true, true, false},
      {"0300", " 3.00", kSumAll, kVerifyAll, true, true, false},
      {"0369", " 3.69", kSumAll, kVerifyAll, true, true, false},
      {"0370", " 3.70", kSumAll, kVerifyAll, true, true, true},
  };
  // Cases run in order on the same fixture, so each Run must overwrite whatever the case before it
  // set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ver);
    t.info.Set(info::Module_Ver, c.ver);
    Run();
    EXPECT_EQ(form.Label58.Caption(), c.label58);
    // Label59 and Label29 follow the same show-or-hide rule as the module version label.
    EXPECT_EQ(form.Label59.Caption(), *c.label58 ? " 13.00" : "");
    EXPECT_EQ(form.Label29.Caption(), *c.label58 ? "V1.02" : "");
    EXPECT_TRUE(form.Label58.Enabled());
    // Only the first character is tested, so any non-empty expected label counts as shown.
    EXPECT_EQ(form.FUNC_93.Enabled(), *c.label58 != 0);
    EXPECT_EQ(form.Command6.Enabled(), *c.label58 != 0);
    // List contents are checked only when the lists are enabled. A disabled list's contents are
    // not part of the expectation.
    if (c.lists_enabled) {
      EXPECT_EQ(Items(form.BufferRAM_Init), kBufInit);
      EXPECT_EQ(Items(form.SUM_MODE), c.sum);
      EXPECT_EQ(Items(form.Verify_MODE), c.verify);
    }
    // BufferRAM_Init and Verify_MODE share one gate and one colour rule: window colour when
    // enabled, button face when disabled. SUM_MODE's enabled state is checked on its own.
    for (platform::ComboBox* box : {&form.BufferRAM_Init, &form.Verify_MODE}) {
      EXPECT_EQ(box->Enabled(), c.lists_enabled) << box->Name();
      EXPECT_EQ(box->BackColor(), c.lists_enabled ? colour::kWindow : colour::kButtonFace);
    }
    EXPECT_EQ(form.SUM_MODE.Enabled(), c.sum_enabled);
    EXPECT_EQ(form.All_Delete.Enabled(), c.lists_enabled);
    // Within these cases, ld_chk and Command10 are enabled only for 0370.
    EXPECT_EQ(form.ld_chk.Enabled(), c.ld_chk);
    EXPECT_EQ(form.Command10.Enabled(), c.ld_chk);
  }
}

// Load code 00020000 and save code 00200000 take the place of the fixture's 00010000 and 00100000.
// Command6 and Command10 stay off even though module version 0370 still enables ld_chk.
TEST_F(ParaSetTest, DefinitionMarksKeepTheirButtonsOff) {
  bench.images.Dev_Gen = 0;
  t.blk1.Set(blk1::Def_Load_Code, "00020000");
  t.blk1.Set(blk1::Def_Save_Code, "00200000");
  Run();
  EXPECT_FALSE(form.Command6.Enabled());
  EXPECT_FALSE(form.Command10.Enabled());
  EXPECT_TRUE(form.ld_chk.Enabled());
}

// Battery state 0000 and 0003 both give green, 0001 gives yellow, and 0002 gives red. Module
// version 0000 gives green even with battery 0002.
TEST_F(ParaSetTest, BatteryColourOnlyWithAModule) {
  // Storage model 1 has no battery display.
  bench.images.Dev_Gen = 0;
  struct Case {
    const char* module;
    const char* battery;
    std::uint32_t colour;
  } cases[] = {{"0100", "0000", colour::kGreen},
               {"0100", "0001", colour::kYellow},
               {"0100", "0002", colour::kRed},
               {"0100", "0003", colour::kGreen},
               {"0000", "0002", colour::kGreen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.battery);
    t.info.Set(info::Module_Ver, c.module);
    t.info.Set(info::Battery_State, c.battery);
    Run();
    EXPECT_EQ(form.Label62.BackColor(), c.colour);
  }
}

// The first run copies block 1, block 2 and the module information into the images. For the module
// information only the leading 2 * info::kLineBytes characters are compared with the table text.
TEST_F(ParaSetTest, ImagesComeFromTheLinesTheDeviceHasThem) {
  t.blk2.Set(blk2::Ram_disk_size, "00001000");
  Run();
  EXPECT_EQ(bench.images.Prm_Blk1.text(), t.blk1.text());
  EXPECT_EQ(bench.images.Prm_Blk2.text(), t.blk2.text());
  EXPECT_EQ(bench.images.Mod_Info.Slice(0, 2 * info::kLineBytes), t.info.text());

  // A device without block 2 and module information keeps the old ones.
  t.blk1.Set(blk1::Rom_First, "00100000");
  t.blk2.Set(blk2::Ram_disk_size, "00002000");
  t.info.Set(info::Module_Ver, "0200");
  // Storage model 0 together with invalid module information makes the second run read block 1
  // only.
  bench.images.Dev_Gen = 0;
  bench.images.ModInfo_Valid = false;
  form.Command13(1).SetEnabled(true);
  Run();
  // Block 1 takes the new Rom_First, while block 2 keeps 00001000 and the module information keeps
  // 0370 from the first run.
  EXPECT_EQ(bench.images.Prm_Blk1.Get(blk1::Rom_First), "00100000");
  EXPECT_EQ(bench.images.Prm_Blk2.Get(blk2::Ram_disk_size), "00001000");
  EXPECT_EQ(bench.images.Mod_Info.Get(info::Module_Ver), "0370");
  // Without valid module information, the version label is emptied and disabled and the battery
  // falls back to green. Command13(1) is switched off even though it was on before the run.
  EXPECT_EQ(form.Label58.Caption(), "");
  EXPECT_FALSE(form.Label58.Enabled());
  EXPECT_EQ(form.Label62.BackColor(), colour::kGreen);
  EXPECT_FALSE(form.Command13(1).Enabled());
}

// In long-name mode, Mod_Path comes from the Ln_Block hook; the test expects that hook's string
// unchanged in the image.
TEST_F(ParaSetTest, LongNameModeTakesTheHandshakesPath) {
  bench.state.Ln_Mode = true;
  const std::string path = common::MojiToByte("\\CM\\LONG_MODULE_NAME", 512);
  form.hooks().Ln_Block = [&] { return path; };
  Run();
  EXPECT_EQ(bench.images.Mod_Info.Get(info::Mod_Path), path);
}

// Storage model 1 becomes 2 only when not in edit mode and with device kind "43". Edit mode,
// storage model 0 or kind "44" leave the value as it was.
TEST_F(ParaSetTest, StorageModelTwoIsRecognisedOnlyOnline) {
  struct Case {
    std::int16_t gen, edit;
    const char* kind;
    std::int16_t after;
  } cases[] = {{1, 0, "43", 2}, {1, 1, "43", 1}, {0, 0, "43", 0}, {1, 0, "44", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gen) + c.kind);
    bench.images.Dev_Gen = c.gen;
    bench.state.Edit_Mode = c.edit;
    t.info.Set(info::Dev_Kind, c.kind);
    Run();
    EXPECT_EQ(bench.images.Dev_Gen, c.after);
  }
}

// SI_Flag "1" and edit mode skip the handshake. Statuses 1 and 2 go on to the tree root. Status 0
// stops before it: a critical "Movra ERROR" box shows Err_Msg when Exec_Code is 0, and with
// Exec_Code 7 the text goes to Com_Err_Msg instead, with no box.
TEST_F(ParaSetTest, ClosingHandshakeAndItsFailure) {
  struct Case {
    const char* si_flag;
    std::int16_t edit, exec_code;
    int status;
    int handshakes, tree_setups;
    bool box;
    const char* com_err;
  } cases[] = {
      {"1", 0, 0, 0, 0, 1, false, ""},
      {"0", 0, 0, 1, 1, 1, false, ""},
      {"0", 0, 0, 2, 1, 1, false, ""},
      {"x", 0, 0, 0, 1, 0, true, ""},
      {"0", 0, 7, 0, 1, 0, false, "111:Movra Time Out 00"},
      {"0", 1, 0, 0, 0, 1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.si_flag) + " edit " + std::to_string(c.edit));
    // A fresh bench per case keeps one case's boxes and state out of the next. The fixture's
    // counters are not used here, but its tables t are.
    paramtest::Bench b;
    int handshakes = 0, tree_setups = 0;
    b.state.SI_Flag = c.si_flag;
    b.state.Edit_Mode = c.edit;
    b.state.Exec_Code = c.exec_code;
    b.state.Err_Msg = "111:Movra Time Out 00";
    b.images.Dev_Gen = 1;
    // Captures the case by reference so that each case's status is the one returned.
    b.form.hooks().Reset_ESC = [&] {
      ++handshakes;
      return c.status;
    };
    b.form.hooks().Tree_Root = [&] { ++tree_setups; };
    t.Into(b.images);
    b.form.Para_Set();
    EXPECT_EQ(handshakes, c.handshakes);
    EXPECT_EQ(tree_setups, c.tree_setups);
    ASSERT_EQ(b.forms.UnattendedBoxes().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(b.forms.UnattendedBoxes()[0].text, "111:Movra Time Out 00");
      EXPECT_EQ(b.forms.UnattendedBoxes()[0].title, "Movra ERROR");
      EXPECT_EQ(b.forms.UnattendedBoxes()[0].style, platform::kMbCritical);
    }
    EXPECT_EQ(b.state.Com_Err_Msg, c.com_err);
  }
}

// The connection start is cleared once even though the failed handshake skips the tree root.
TEST_F(ParaSetTest, ConnectionSequenceEndsEvenWhenTheHandshakeFails) {
  bench.state.SI_Flag = "0";
  handshake_status = 0;
  Run();
  EXPECT_EQ(conn_cleared, 1);
  EXPECT_EQ(tree_setups, 0);
}

// Edit mode fills all three lists whatever the module version, and leaves the version label empty
// while Label29 still shows V1.02. Without module information each list selects entry 0. With it,
// the stored 01, 01 and 02 select entries 1, 1 and 2.
TEST_F(ParaSetTest, EditModeOffersEveryModeEntry) {
  bench.state.Edit_Mode = 1;
  t.blk1.Set(blk1::Verify_MODE, "01");
  t.blk1.Set(blk1::BufferRAM_Init, "01");
  t.blk1.Set(blk1::SUM_MODE, "02");
  struct Case {
    const char* what;
    bool info;
    int verify, bufinit, sum;
  } cases[] = {{"no module read: first entries", false, 0, 0, 0},
               {"module 0370 read: stored modes", true, 1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bench.images.ModInfo_Valid = c.info;
    Run();
    EXPECT_EQ(Items(form.BufferRAM_Init), kBufInit);
    EXPECT_EQ(Items(form.SUM_MODE), kSumAll);
    EXPECT_EQ(Items(form.Verify_MODE), kVerifyAll);
    EXPECT_EQ(form.Verify_MODE.ListIndex(), c.verify);
    EXPECT_EQ(form.BufferRAM_Init.ListIndex(), c.bufinit);
    EXPECT_EQ(form.SUM_MODE.ListIndex(), c.sum);
    for (platform::ComboBox* box : {&form.BufferRAM_Init, &form.SUM_MODE, &form.Verify_MODE}) {
      EXPECT_TRUE(box->Enabled());
      EXPECT_EQ(box->BackColor(), colour::kWindow);
    }
    EXPECT_EQ(form.Label58.Caption(), "");
    EXPECT_EQ(form.Label29.Caption(), "V1.02");
    // With the fixture's Prm_Head 80 the rate lists hold 21 UART and 14 CSI entries.
    EXPECT_EQ(form.UART_Baud.ListCount(), 21);
    EXPECT_EQ(form.CSI_Baud.ListCount(), 14);
  }
}

// SUM_MODE 09 and Verify_MODE 07 lie past their lists, so those boxes keep index -1.
// BufferRAM_Init 01 still selects entry 1, the UART list is still filled, and the tree root is
// still set up once.
TEST_F(ParaSetTest, StoredModeOutsideItsListIsSkippedAndTheBuildGoesOn) {
  bench.state.Edit_Mode = 1;
  t.blk1.Set(blk1::SUM_MODE, "09");
  t.blk1.Set(blk1::Verify_MODE, "07");
  t.blk1.Set(blk1::BufferRAM_Init, "01");
  Run();
  EXPECT_EQ(form.SUM_MODE.ListIndex(), -1);
  EXPECT_EQ(form.Verify_MODE.ListIndex(), -1);
  EXPECT_EQ(form.BufferRAM_Init.ListIndex(), 1);
  EXPECT_EQ(form.UART_Baud.ListCount(), 21);
  EXPECT_EQ(tree_setups, 1);
}

// Only entry 20 of each rate table is checked. The UART entry is 2000000 with code 0014 whatever
// the file says. The CSI entry depends on the file's counts: 20/20 gives 1.25M and 25/19 gives
// 850K, while 0/0 and -3/40 leave it empty.
TEST_F(ParaSetTest, EditModeExtraRatesSurviveOnlyWhereTheFillsWriteNothing) {
  const auto ini = std::filesystem::path(::testing::TempDir()) / "tabs_build_rates.ini";
  struct Case {
    int uart, csi;
    const char* csi20;
  } cases[] = {{0, 0, ""}, {20, 20, "1.25M"}, {25, 19, "850K"}, {-3, 40, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.uart) + "/" + std::to_string(c.csi));
    paramtest::Bench b;
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before Para_Set reads it.
    std::ofstream(ini) << "[TGT_UART_BAUD]\nTGT_UART_BAUD_NUM=" << c.uart
                       << "\n[TGT_CSI_BAUD]\nTGT_CSI_BAUD_NUM=" << c.csi << "\n";
    b.form.Ini_Path = ini;
    b.state.Edit_Mode = 1;
    // Head 00 in place of the fixture's 80 goes with a CSI list of 6 entries instead of 14.
    t.blk1.Set(blk1::Prm_Head, "00");
    t.Into(b.images);
    b.form.Para_Set();
    EXPECT_EQ(b.form.Rates.CSI_Baud_Name[20], c.csi20);
    // The CSI code is checked only when the entry has a name.
    if (*c.csi20) {
      EXPECT_EQ(b.form.Rates.CSI_Baud_Code[20], "0014");
    }
    EXPECT_EQ(b.form.Rates.UART_Baud_Name[20], "2000000");
    EXPECT_EQ(b.form.Rates.UART_Baud_Code[20], "0014");
    EXPECT_EQ(b.form.UART_Baud.ListCount(), 21);
    EXPECT_EQ(b.form.CSI_Baud.ListCount(), 6);
  }
  std::filesystem::remove(ini);
}

// CSI 000A selects 1M and UART 0014 selects 2000000, both enabled. CSI 0010 shows 500K but is
// disabled. CSI 0015 and UART FFFF match no entry and leave the boxes empty but enabled.
TEST_F(ParaSetTest, StoredRatesAreSelected) {
  struct Case {
    const char* csi;
    const char* uart;
    const char* csi_text;
    bool csi_enabled;
    const char* uart_text;
    bool uart_enabled;
  } cases[] = {
      {"000A", "0014", "1M", true, "2000000", true},
      {"0010", "0002", "500K", false, "9600", true},  // entry 16 never written
      {"0015", "FFFF", "", true, "", true},           // no such entry: the emptied box stays empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.csi) + " " + c.uart);
    t.blk1.Set(blk1::CSI_Baud, c.csi);
    t.blk1.Set(blk1::UART_Baud, c.uart);
    Run();
    EXPECT_EQ(form.CSI_Baud.Text(), c.csi_text);
    EXPECT_EQ(form.CSI_Baud.Enabled(), c.csi_enabled);
    EXPECT_EQ(form.UART_Baud.Text(), c.uart_text);
    EXPECT_EQ(form.UART_Baud.Enabled(), c.uart_enabled);
  }
}

TEST_F(ParaSetTest, WindowResetClearsWhatTheBuildFillsAgain) {
  // A storage model the program does not know ends the build after the
  // tree root, so the reset is all that shows.
  bench.images.Dev_Gen = 3;
  // Old entries, a caption and an enabled Command6 are planted so that the reset has something to
  // clear.
  form.M_list.AddItem("OLD");
  form.R_list.AddItem("OLD");
  form.C_module.SetCaption("OLD");
  form.Command6.SetEnabled(true);
  t.info.Set(info::Module_Ver, "0000");
  Run();
  EXPECT_EQ(form.M_list.ListCount(), 0);
  EXPECT_EQ(form.R_list.ListCount(), 0);
  EXPECT_EQ(form.C_module.Caption(), "");
  EXPECT_EQ(form.C_module.BackColor(), colour::kButtonFace);
  EXPECT_FALSE(form.Command6.Enabled());
  // Each of these controls must be off after the reset; the streamed name identifies any that
  // stays on.
  for (platform::Control* c : std::initializer_list<platform::Control*>{
           &form.Frame27, &form.Frame28, &form.Frame29, &form.exec_si(1), &form.M_exchange,
           &form.R_all_del, &form.cm_format(0), &form.cm_format(1)})
    EXPECT_FALSE(c->Enabled()) << c->Name();

  // A parameter-file download decides the definition button itself.
  bench.state.Func_Name = "FUNC 61";
  // Command6 is switched on again, and this time the FUNC 61 download leaves it on.
  form.Command6.SetEnabled(true);
  Run();
  EXPECT_TRUE(form.Command6.Enabled());
}

}  // namespace
}  // namespace params
