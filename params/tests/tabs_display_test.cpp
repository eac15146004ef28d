// The display of the parameter tabs: a table in, every shown field out, for
// each storage model and a few module and firmware versions; then the
// conversions' edge cases and the transfer tab's button groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

using paramtest::Hex;

// A window with a table that has every shown field set.
struct Shown {
  // The stored values are chosen to exercise edge cases. F_F0_F at 0 shows as the flash start, and
  // Verify and SUM modes 01 and 02 pick list indexes. ld_chk 00 shows checked, and the backslash
  // path is what C_file shows for models 1 and 2.
  Shown() {
    t.Sample();
    t.Name(blk1::MP_NM, "PACK01");
    t.blk1.Set(blk1::F_F0_F, "00000000");
    t.blk1.Set(blk1::Verify_MODE, "01");
    t.blk1.Set(blk1::SUM_MODE, "02");
    t.blk1.Set(blk1::ld_chk, "00");
    t.blk1.Set(blk1::G_STS(0), "00000000");
    t.blk1.Set(blk1::G_STS(2), "00040000");  // no size: not shown
    t.blk2.Set(blk2::Cur_Path, Hex("\\DIR\\FILE.HEX", blk2::Cur_Path));
    t.info.Set(info::Battery_State, "0000");

    devlink::HostTables& host = form.Host_Tables;
    host.Baud_Name[0] = "9600";
    host.Baud_Name[1] = "19200";
    host.Bit_Name[0] = "7";
    host.Bit_Name[1] = "8";
    host.Stop_Name[0] = "1";
    host.Stop_Name[1] = "2";
    host.Parity_Name[0] = "NONE";
    host.Parity_Name[1] = "ODD";
    host.Parity_Name[2] = "EVEN";
    host.Format_Name[0] = "HEX";
    host.Format_Name[1] = "MOT";
    for (auto [box, names] :
         {std::pair{&form.Baud, &host.Baud_Name[0]}, std::pair{&form.Bit, &host.Bit_Name[0]},
          std::pair{&form.StopB, &host.Stop_Name[0]}, std::pair{&form.Parity, &host.Parity_Name[0]},
          std::pair{&form.oFormat, &host.Format_Name[0]}})
      for (int i = 0; i < 3 && !names[i].empty(); ++i) box->AddItem(names[i]);

    // The module's file list for storage model 1. Filling every slot with a name lists all
    // kListNames entries, as FullFileListsAreListedWhole shows.
    bench.lists.Mod_File_List[0] = "A.HEX";
    bench.lists.Mod_File_List[1] = "B.MOT";
    bench.state.SI_Flag = "1";
    // Storage model 2 lists the current module's files from the folder tree.
    t.info.Set(info::Mod_Path, Hex("V1\\E1\\MOD", info::Mod_Path));
    paramtest::AddModule(nodes, "V1", "E1", "MOD", {"A.HEX", "B.MOT"});
    form.Use_Tree_Nodes(&nodes);
  }

  // The connection's sequence: the build, then the display.
  void Show(std::int16_t gen, const char* module, const char* firmware, const char* kind) {
    t.info.Set(info::Module_Ver, module);
    t.info.Set(info::Pramble_Ver, firmware);
    t.info.Set(info::Dev_Kind, kind);
    bench.images.Dev_Gen = gen;
    bench.images.ModInfo_Valid = true;
    t.Into(bench.images);
    // The storage-model-0 names behind block 1's lines.
    const std::size_t names = kBlockLines * kLineChars;
    // Each entry is an eight-character name and a three-character extension, padded to
    // kU97NameChars. The display lists PROG1.HEX and DATA.MOT; the "[C]" entry after them is not
    // listed.
    bench.images.Rcv_Lines1.Assign(names, kU97NameChars, "PROG1   HEX  ");
    bench.images.Rcv_Lines1.Assign(names + kU97NameChars, kU97NameChars, "DATA    MOT  ");
    bench.images.Rcv_Lines1.Assign(names + 2 * kU97NameChars, kU97NameChars, "[C]");
    form.Para_Set();
    form.CRT_Set();
  }

  common::TreeNodes nodes;
  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
  paramtest::Tables t;
};

// Joins the gtest fixture with Shown so that TEST_F subclasses reach the window and images
// directly.
class DisplayTest : public ::testing::Test, public Shown {};

TEST(TabDisplay, EveryFieldShownForEachDeviceKind) {
  struct Case {
    std::int16_t gen;
    const char* module;
    const char* firmware;
    const char* kind;
    // What the case changes in the window.
    const char* c_file;
    std::vector<std::string> pc_file;
    int r_list;
    const char* ram_first;
    const char* ram_size;
    bool mode_lists;
    int sum_index;
  } cases[] = {
      // Storage model 0 has no block 2: the fresh one shows.
      {0,
       "0370",
       "1300",
       "50",
       "TEST.HEX",
       {"PROG1.HEX", "DATA.MOT"},
       0,
       "00100000",
       "00000000",
       true,
       2},
      {1,
       "0370",
       "1300",
       "50",
       "\\DIR\\FILE.HEX",
       {"A.HEX", "B.MOT"},
       2,
       "00140000",
       "00010000",
       true,
       2},
      {1,
       "0150",
       "1228",
       "44",
       "\\DIR\\FILE.HEX",
       {"A.HEX", "B.MOT"},
       0,
       "00000000",
       "00000000",
       false,
       -1},
      // Two sum modes only: the stored third one disables the box.
      {2,
       "0200",
       "1229",
       "43",
       "\\DIR\\FILE.HEX",
       {"A.HEX", "B.MOT"},
       0,
       "00140000",
       "00010000",
       true,
       -1},
      {2,
       "0000",
       "1300",
       "43",
       "\\DIR\\FILE.HEX",
       {"A.HEX", "B.MOT"},
       0,
       "00140000",
       "00010000",
       false,
       -1},
  };
  // A fresh Shown per case, because a plain TEST has no fixture and each storage model needs a
  // window that has not been displayed yet.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gen) + " module " + c.module + " firmware " + c.firmware);
    Shown fresh;
    paramtest::Bench& bench = fresh.bench;
    paramtest::TabForm& form = fresh.form;
    fresh.Show(c.gen, c.module, c.firmware, c.kind);
    const std::string blk1 = bench.images.Prm_Blk1.text();
    const std::string blk2 = bench.images.Prm_Blk2.text();
    const std::string modinfo = bench.images.Mod_Info.text();

    EXPECT_EQ(form.CNT_CD.Caption(), "MODEL-A");
    EXPECT_EQ(form.MP_NM.Caption(), "PACK01");
    // The bounds follow the area: the first address is 00100000 and the last is first plus size
    // minus one, 0017FFFF.
    EXPECT_EQ(bench.images.Addr_Min, "00100000");
    EXPECT_EQ(bench.images.Addr_Max, "0017FFFF");

    EXPECT_EQ(form.Baud.Text(), "19200");
    EXPECT_EQ(form.Bit.Text(), "8");
    EXPECT_EQ(form.StopB.Text(), "2");
    EXPECT_EQ(form.Parity.Text(), "EVEN");

    EXPECT_EQ(form.C_file.Caption(), c.c_file);
    EXPECT_EQ(form.C_file.ToolTipText(), c.c_file);
    std::vector<std::string> listed;
    for (int i = 0; i < form.PC_file.ListCount(); ++i) listed.push_back(form.PC_file.List(i));
    EXPECT_EQ(listed, c.pc_file);
    EXPECT_EQ(form.R_list.ListCount(), c.r_list);
    // Block-1 buffer addresses are offsets added to the flash start for display, so F_F5 and BA_F5
    // show the same absolute values.
    EXPECT_EQ(form.F_F5_F.Text(), "00101000");
    EXPECT_EQ(form.F_F5_L.Text(), "00101FFF");
    EXPECT_EQ(form.BA_F5_F.Text(), "00101000");
    EXPECT_EQ(form.BA_F5_L.Text(), "00101FFF");
    EXPECT_EQ(form.F_F0_F.Text(), "00100000");
    EXPECT_EQ(form.F_F0_L.Text(), "0017FFFF");
    EXPECT_EQ(form.Ram_disk_faddr.Text(), c.ram_first);
    EXPECT_EQ(form.Ram_disk_size.Text(), c.ram_size);
    // Stored mode 01 selects index 1 only where the mode lists exist; otherwise the box has no
    // selection and is disabled.
    EXPECT_EQ(form.Verify_MODE.ListIndex(), c.mode_lists ? 1 : -1);
    EXPECT_EQ(form.Verify_MODE.Enabled(), c.mode_lists);

    EXPECT_EQ(form.MCU_NM.Caption(), "UPD78F0547");
    EXPECT_EQ(form.MCU_Type.Text(), "UPD78F0547");
    EXPECT_EQ(form.TVcc.Text(), "3.3");
    EXPECT_EQ(form.F_D6_F.Text(), "00100000");
    EXPECT_EQ(form.F_D6_S.Text(), "0017FFFF");
    EXPECT_EQ(form.G_STS(0).Text(), "00100000");
    EXPECT_EQ(form.G_BSZ(0).Text(), "00001000");
    EXPECT_EQ(form.G_STS(1).Text(), "00110000");
    EXPECT_EQ(form.G_BSZ(1).Text(), "00008000");
    // Only groups 0 and 1 have both a start and a size, so every later group must show blank
    // boxes.
    for (int g = 2; g < blk1::kGroups; ++g) {
      EXPECT_EQ(form.G_STS(g).Text(), "") << g;
      EXPECT_EQ(form.G_BSZ(g).Text(), "") << g;
    }
    EXPECT_EQ(form.MCU_Freq.Text(), "20.0");
    EXPECT_EQ(form.MCU_OPMD.Text(), "0101");
    EXPECT_TRUE(form.MCU_OPMD.Enabled());
    EXPECT_EQ(form.WDT.Text(), "100");
    EXPECT_TRUE(form.FUNC_D1(1).Value());
    EXPECT_FALSE(form.FUNC_D1(0).Value());
    EXPECT_TRUE(form.FUNC_D7(2).Value());
    EXPECT_EQ(form.UART_Baud.Text(), "9600");
    EXPECT_TRUE(form.UART_Baud.Enabled());
    EXPECT_EQ(form.CSI_Baud.Text(), "250K");
    EXPECT_EQ(form.BufferRAM_Init.Text(), c.mode_lists ? "CLEAR" : "");
    EXPECT_EQ(form.SUM_MODE.ListIndex(), c.sum_index);
    EXPECT_EQ(form.SUM_MODE.Enabled(), c.sum_index >= 0);

    // Bytes show as two hex digits, 16 to a row, with non-printables as dots. Box 0 (41) starts
    // row 0 "ABC." and box 64 (52) starts row 4. Box 80 begins row 5, which comes from block 2 and
    // stays blank or dotted for model 0.
    EXPECT_EQ(form.FUNC8_1(0).Text(), "41");
    EXPECT_EQ(form.FUNC8_1(3).Text(), "00");
    EXPECT_EQ(form.FUNC8_1(63).Text(), "00");
    EXPECT_EQ(form.FUNC8_1(64).Text(), "52");
    EXPECT_EQ(form.FUNC8_1_CHR(0).Caption(), "ABC.............");
    EXPECT_EQ(form.FUNC8_1_CHR(4).Caption(), "ROW5............");
    EXPECT_EQ(form.FUNC8_1(80).Text(), c.gen ? "48" : "");
    EXPECT_EQ(form.FUNC8_1_CHR(5).Caption(), c.gen ? "HELLO..........." : "................");
    EXPECT_EQ(form.FUNC8_1(143).Text(), c.gen ? "00" : "");

    EXPECT_EQ(form.oFormat.Text(), "MOT");
    EXPECT_EQ(form.ld_chk.Value(), platform::kChecked);

    // Showing never edits the tables; the boxes it fills raise the edit
    // mark, which the callers clear.
    EXPECT_EQ(bench.images.Prm_Blk1.text(), blk1);
    EXPECT_EQ(bench.images.Prm_Blk2.text(), blk2);
    EXPECT_EQ(bench.images.Mod_Info.text(), modinfo);
  }
}

// The images as they are, shown without a build.
class FieldTest : public DisplayTest {
 protected:
  // Copies the table straight into the received images, with no build, and fills both rate lists
  // so the rate codes have entries to select.
  FieldTest() {
    bench.images.Prm_Blk1 = t.blk1;
    bench.images.Prm_Blk2 = t.blk2;
    bench.images.Dev_Gen = 1;
    UART_Baud_Fill(form.Rates, form.UART_Baud, {true, "", "", ""});
    CSI_Baud_Fill(form.Rates, form.CSI_Baud, {true, "", "", "80"});
  }
  // Writes one field of block 1; GroupTest brings this overload back after hiding it.
  void Set(Field f, const char* value) { bench.images.Prm_Blk1.Set(f, value); }
};

// The cases run in order on one window, so each one starts from the previous state. The code 0015
// leaves UART's text at 2000000, and 0003 re-enables OPMD after 0010 disabled it. Worked values:
// 0069 is 105 tenths. 000F is 1111 in four binary digits, while 0010 is 16 and does not fit. FFFF
// reads as -1, and 03E8 (1000) shows as 100.
TEST_F(FieldTest, TargetFieldsAndTheirSpecialCases) {
  struct Case {
    Field field;
    const char* value;
    platform::Control* control;
    const char* shown;
    bool enabled;
  } cases[] = {
      {blk1::TVcc, "0069", &form.TVcc, "10.", true},  // 10.5 cut to three characters
      {blk1::MCU_Freq, "0005", &form.MCU_Freq, "0.5", true},
      {blk1::MCU_OPMD, "000F", &form.MCU_OPMD, "1111", true},
      {blk1::MCU_OPMD, "0010", &form.MCU_OPMD, "", false},
      {blk1::MCU_OPMD, "0003", &form.MCU_OPMD, "0011", true},  // enabled again
      {blk1::WDT, "FFFF", &form.WDT, "-1", true},
      {blk1::WDT, "03E8", &form.WDT, "100", true},
      {blk1::UART_Baud, "0014", &form.UART_Baud, "2000000", true},
      {blk1::UART_Baud, "0015", &form.UART_Baud, "2000000", false},  // keeps its text
      {blk1::UART_Baud, "8000", &form.UART_Baud, "2000000", false},
      {blk1::CSI_Baud, "0009", &form.CSI_Baud, "10M", true},
      {blk1::CSI_Baud, "0015", &form.CSI_Baud, "10M", true},
      {blk1::BufferRAM_Init, "FF", &form.BufferRAM_Init, "CLEAR", true},
      {blk1::BufferRAM_Init, "00", &form.BufferRAM_Init, "KEEP", true},
  };
  form.BufferRAM_Init.AddItem("KEEP");
  form.BufferRAM_Init.AddItem("CLEAR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->Name() + " " + c.value);
    Set(c.field, c.value);
    form.CRTset_Target1();
    std::string shown;
    if (auto* box = dynamic_cast<platform::TextBox*>(c.control)) shown = box->Text();
    if (auto* box = dynamic_cast<platform::ComboBox*>(c.control)) shown = box->Text();
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(c.control->Enabled(), c.enabled);
  }
  // The OPMD box is painted window colour while enabled and button face once an unshowable code
  // disables it.
  EXPECT_EQ(form.MCU_OPMD.BackColor(), colour::kWindow);
  Set(blk1::MCU_OPMD, "0010");
  form.CRTset_Target1();
  EXPECT_EQ(form.MCU_OPMD.BackColor(), colour::kButtonFace);
}

// Codes 0000 and 0003 select buttons. The later 0002 and 0004 select none, so the earlier buttons
// stay set.
TEST_F(FieldTest, OptionCodesOutsideTheirButtonsChangeNothing) {
  Set(blk1::FUNC_D1, "0000");
  Set(blk1::FUNC_D7, "0003");
  form.CRTset_Target1();
  EXPECT_TRUE(form.FUNC_D1(0).Value());
  EXPECT_TRUE(form.FUNC_D7(3).Value());
  Set(blk1::FUNC_D1, "0002");
  Set(blk1::FUNC_D7, "0004");
  form.CRTset_Target1();
  EXPECT_TRUE(form.FUNC_D1(0).Value());
  EXPECT_TRUE(form.FUNC_D7(3).Value());
}

// Traces: 0000FFFF plus 00100000 gives 0010FFFF. FFFF0000 plus 00020000 wraps to 00010000, and the
// last address wraps to 0000FFFF. Size 0 makes the last address 0 minus 1, FFFFFFFF. A non-hex
// first address is copied to Addr_Min as text but counts as 0 in the arithmetic, giving 00001000
// and 0007FFFF.
TEST_F(FieldTest, AddressesWrapAndBoundsFollowTheArea) {
  struct Case {
    const char* rom_first;
    const char* size;
    const char* buffer;
    const char* f_f5_f;
    const char* addr_min;
    const char* addr_max;
  } cases[] = {
      {"00100000", "00080000", "0000FFFF", "0010FFFF", "00100000", "0017FFFF"},
      {"FFFF0000", "00020000", "00020000", "00010000", "FFFF0000", "0000FFFF"},
      {"00000000", "00000000", "00000000", "00000000", "00000000", "FFFFFFFF"},
      {"0010XYZ0", "00080000", "00001000", "00001000", "0010XYZ0", "0007FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom_first);
    Set(blk1::Rom_First, c.rom_first);
    Set(blk1::Flash_Size, c.size);
    Set(blk1::F_F5_F, c.buffer);
    form.CRT_Set();
    EXPECT_EQ(form.F_F5_F.Text(), c.f_f5_f);
    EXPECT_EQ(form.BA_F5_F.Text(), c.f_f5_f);
    EXPECT_EQ(bench.images.Addr_Min, c.addr_min);
    EXPECT_EQ(bench.images.Addr_Max, c.addr_max);
  }
}

// A code picks the list entry at its position: baud code 0000 gives index 0, and bit codes 0007
// and 0008 give indexes 0 and 1. Codes with no position, such as 000A, 0021, 0006 for Bit or 0006
// for Parity, leave the earlier entry shown, as the case order shows.
TEST_F(FieldTest, HostLineCodesPickByPosition) {
  struct Case {
    Field field;
    const char* code;
    platform::ComboBox* box;
    const char* shown;
  } cases[] = {
      {blk1::Baud, "0000", &form.Baud, "9600"},    {blk1::Baud, "000A", &form.Baud, "9600"},
      {blk1::Baud, "0021", &form.Baud, "9600"},    {blk1::Bit, "0007", &form.Bit, "7"},
      {blk1::Bit, "0006", &form.Bit, "7"},         {blk1::Bit, "0008", &form.Bit, "8"},
      {blk1::Parity, "0001", &form.Parity, "ODD"}, {blk1::Parity, "0006", &form.Parity, "ODD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box->Name() + " " + c.code);
    Set(c.field, c.code);
    form.CRTset_ITF();
    EXPECT_EQ(c.box->Text(), c.shown);
  }
}

TEST_F(FieldTest, CurrentFileAndModeOfTheBasicTab) {
  // Model 0 stores the current file as an eight-character name plus a three-character extension.
  // The display trims the padding and adds a dot only when an extension is present.
  bench.images.Dev_Gen = 0;
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {{"TEST    HEX", "TEST.HEX"}, {"PROGRAM    ", "PROGRAM"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(blk1::Cur_File, Hex(c.name, blk1::Cur_File).c_str());
    form.CRTset_Basic();
    EXPECT_EQ(form.C_file.Caption(), c.shown);
  }

  form.Verify_MODE.AddItem("FULL READ");
  form.Verify_MODE.AddItem("SUM READ");
  form.Verify_MODE.SetEnabled(true);  // as the build leaves it
  Set(blk1::Verify_MODE, "01");
  form.CRTset_Basic();
  EXPECT_EQ(form.Verify_MODE.ListIndex(), 1);
  EXPECT_TRUE(form.Verify_MODE.Enabled());
  // Code 05 has no entry in the two-item list, so the index stays at 1 and the box is disabled.
  Set(blk1::Verify_MODE, "05");
  form.CRTset_Basic();
  EXPECT_EQ(form.Verify_MODE.ListIndex(), 1);
  EXPECT_FALSE(form.Verify_MODE.Enabled());
  Set(blk1::Verify_MODE, "00");
  form.CRTset_Basic();
  EXPECT_FALSE(form.Verify_MODE.Enabled());  // only the build enables it
}

// With Cancel_Redisplay set, the current-file caption and list keep their contents. The buffer
// address is still redrawn: 00000010 plus 00100000 gives 00100010.
TEST_F(FieldTest, CancelRedisplayKeepsTheFileState) {
  form.C_file.SetCaption("KEPT");
  form.PC_file.AddItem("KEPT");
  form.Cancel_Redisplay = 1;
  Set(blk1::F_F5_F, "00000010");
  form.CRTset_Basic();
  EXPECT_EQ(form.C_file.Caption(), "KEPT");
  EXPECT_EQ(form.PC_file.ListCount(), 1);
  EXPECT_EQ(form.F_F5_F.Text(), "00100010");
}

TEST_F(FieldTest, FullFileListsAreListedWhole) {
  for (std::string& name : bench.lists.Mod_File_List) name = "F.BIN";
  form.CRTset_Basic();
  EXPECT_EQ(form.PC_file.ListCount(), static_cast<int>(kListNames));

  // For model 0, a full set of name entries lists every one, joined with a dot, and calls the
  // flat-tree hook once.
  bench.images.Dev_Gen = 0;
  for (std::size_t i = 0; i < kU97Names; ++i)
    bench.images.Rcv_Lines1.Assign(kBlockLines * kLineChars + i * kU97NameChars, kU97NameChars,
                                   "NAME    EXT  ");
  int flat_trees = 0;
  form.hooks().Flat_Tree_Disp = [&] { ++flat_trees; };
  form.CRTset_Basic();
  EXPECT_EQ(form.PC_file.ListCount(), static_cast<int>(kU97Names));
  EXPECT_EQ(form.PC_file.List(0), "NAME.EXT");
  EXPECT_EQ(flat_trees, 1);
}

TEST_F(FieldTest, TransferFieldsFormatAndDownloadCheck) {
  struct Case {
    const char* format;
    const char* shown;
  } cases[] = {{"0050", "HEX"}, {"0060", "MOT"}, {"0110", "MOT"},
               {"0040", "MOT"}, {"0055", "HEX"}, {"0065", "HEX"}};
  // The cases share one window, so a code's shown format may be the one left by the previous case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Set(blk1::oFormat, c.format);
    form.CRTset_Transfer();
    EXPECT_EQ(form.oFormat.Text(), c.shown);
  }
  // Only 00 shows the download check as checked; both 01 and FF show it unchecked.
  for (auto [field, value] :
       {std::pair{"00", platform::kChecked}, std::pair{"01", platform::kUnchecked},
        std::pair{"FF", platform::kUnchecked}}) {
    Set(blk1::ld_chk, field);
    form.CRTset_Transfer();
    EXPECT_EQ(form.ld_chk.Value(), value) << field;
  }
}

// The transfer tab's button groups against a small tree.
class GroupTest : public FieldTest {
 protected:
  struct Node {
    std::string text, key, image;
  };
  // Points the form's tree access at the nodes vector. Indexes are 1-based, and an out-of-range
  // index gives empty text. The selected and visible fields record where the form moved the
  // selection and which node it scrolled to.
  GroupTest() {
    TreeAccess& tree = form.tree();
    tree.Count = [this] { return static_cast<int>(nodes.size()); };
    tree.Text = [this](int i) { return Has(i) ? nodes[i - 1].text : ""; };
    tree.Key = [this](int i) { return Has(i) ? nodes[i - 1].key : ""; };
    tree.Image = [this](int i) { return Has(i) ? nodes[i - 1].image : ""; };
    tree.Selected = [this] { return selected; };
    tree.Select = [this](int i) { selected = i; };
    tree.EnsureVisible = [this](int i) { visible = i; };
    Set(info::Pramble_Ver, "1300");
  }
  bool Has(int i) const { return i >= 1 && i <= static_cast<int>(nodes.size()); }
  // Writes a Mod_Info field. The using-declaration below is needed because declaring Set here
  // hides FieldTest's block-1 overload.
  void Set(Field f, const char* value) { bench.images.Mod_Info.Set(f, value); }
  using FieldTest::Set;

  // Enabled states of the groups, in the order folder 0-5, object, load
  // parameter, bundle (copy load, copy save, purge, purge all), definition.
  std::string Groups() {
    std::string s;
    for (int i = 0; i < 6; ++i) s += form.Command14(i).Enabled() ? '1' : '0';
    s += ' ';
    s += form.FUNC_41.Enabled() ? '1' : '0';
    s += form.FUNC_61.Enabled() ? '1' : '0';
    s += ' ';
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             &form.Command4, &form.Command5, &form.Command13(0), &form.Command13(1)})
      s += c->Enabled() ? '1' : '0';
    s += ' ';
    s += form.Command6.Enabled() ? '1' : '0';
    s += form.Command10.Enabled() ? '1' : '0';
    return s;
  }

  // A root node, two folders whose names differ only in case, and one file. The selection starts
  // at the root (1).
  std::vector<Node> nodes = {{"Control Module", "R", "pramble"},
                             {"SAMPLE", "M1_V", "folder"},
                             {"Sample", "M2", "folder"},
                             {"FILE.HEX", "F1", "text"}};
  int selected = 1;
  int visible = 0;
};

TEST_F(GroupTest, GroupsFollowTheStorageModelAndTheSelection) {
  struct Case {
    const char* what;
    std::int16_t gen;
    const char* kind;
    const char* module;
    const char* mcu;
    int selected;
    const char* groups;
    int selected_after;
  } cases[] = {
      {"three-level, root", 2, "43", "SAMPLE", "MCU", 1, "010000 00 1111 00", 1},
      {"three-level, first-level folder, no module", 2, "43", "", "MCU", 2, "011100 00 0011 00", 2},
      {"three-level, module folder", 2, "43", "SAMPLE", "MCU", 3, "101100 11 1111 11", 3},
      {"three-level, file", 2, "43", "SAMPLE", "MCU", 4, "000100 00 0100 00", 4},
      {"marker lists, kind P, no module type", 1, "50", "", "CM UNDEFINED", 3, "000000 00 1111 10",
       3},
      {"marker lists, kind P", 1, "50", "", "MCU", 3, "000000 11 1111 11", 3},
      // The module's node is no "pramble" node: its folder cannot be copied.
      {"marker lists, kind D, module found", 1, "44", "sample", "MCU", 4, "101011 11 1111 11", 2},
      {"marker lists, kind D, no module type", 1, "44", "Sample", "CM UNDEFINED", 4,
       "101011 00 0000 10", 2},
      {"marker lists, kind D, no module", 1, "44", "", "MCU", 4, "010011 00 1111 00", 1},
  };
  // The fixture is reused across cases, so every input the groups depend on is reset each time.
  // Storage model 2 is the three-level tree and model 1 the marker lists. Every case scrolls node
  // 2 into view. For kind 44 the selection moves to node 2 when a module caption is set and to
  // node 1 when it is empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bench.images.Dev_Gen = c.gen;
    Set(info::Dev_Kind, c.kind);
    form.C_module.SetCaption(c.module);
    form.MCU_NM.SetCaption(c.mcu);
    // MCU_Type gets the caption's text as 40 bytes, so block 1 and the shown name agree.
    bench.images.Prm_Blk1.Set(blk1::MCU_Type, common::MojiToByte(c.mcu, 40));
    selected = c.selected;
    visible = 0;
    form.CRTset_Transfer();
    EXPECT_EQ(Groups(), c.groups);
    EXPECT_EQ(selected, c.selected_after);
    EXPECT_EQ(visible, 2);
  }
}

TEST_F(GroupTest, EditModeAndStorageModelZeroLeaveTheGroups) {
  // obj_disp(1) sets the starting group state that the later calls must leave unchanged.
  form.obj_disp(1);
  const std::string before = Groups();
  bench.state.Edit_Mode = 1;
  selected = 3;
  form.CRTset_Transfer();
  EXPECT_EQ(Groups(), before);
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(visible, 0);

  bench.state.Edit_Mode = 0;
  // Storage model 0 leaves the groups as they were but still selects the root, node 1.
  bench.images.Dev_Gen = 0;
  form.CRTset_Transfer();
  EXPECT_EQ(Groups(), before);
  EXPECT_EQ(selected, 1);

  // With only the root left, nothing is scrolled into view, so visible stays 0.
  nodes.resize(1);
  visible = 0;
  form.CRTset_Transfer();
  EXPECT_EQ(visible, 0);  // a lone root is not scrolled
}

}  // namespace
}  // namespace params
