// Decoding the tabs back into the images: a shown table decodes to itself,
// and an edited control lands in its field in the field's encoding.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

using paramtest::Hex;

// Fixture for the decode cases. It starts from the sample table and fills the host link tables.
// Baud, bit, stop and format get two entries each, and parity gets three. Each combo box is filled
// from its name list, so a decode can map a list index back to a code.
struct Decoded {
  Decoded() {
    t.Sample();
    // F_F0_F2 starts at 00000200, so the case that shows the function area at the flash start has
    // to overwrite it with 00000000 to pass.
    t.blk1.Set(blk1::F_F0_F, "00000200");
    t.blk1.Set(blk1::F_F0_F2, "00000200");
    // ld_chk starts at FF, a value the display shows unchecked, so both download-check cases
    // compare against a stored value that is not 00.
    t.blk1.Set(blk1::ld_chk, "FF");
    // The block-2 current path is stored hex-encoded to the field's length; the flash-area test
    // checks whether this exact value survives.
    t.blk2.Set(blk2::Cur_Path, Hex("/DIR/FILE.HEX", blk2::Cur_Path));

    devlink::HostTables& host = form.Host_Tables;
    const char* baud[] = {"9600", "19200"};
    const char* bit[] = {"7", "8"};
    const char* stop[] = {"1", "2"};
    const char* parity[] = {"NONE", "ODD", "EVEN"};
    const char* format[] = {"HEX", "MOT"};
    for (int i = 0; i < 2; ++i) {
      host.Baud_Name[i] = baud[i];
      // Codes are built from the index: baud 0000 and 0001, bit 0007 and 0008, stop 0000 and 0001,
      // format 0050 and 0060 ("00" plus 50 or 60).
      host.Baud_Code[i] = "000" + std::to_string(i);
      host.Bit_Name[i] = bit[i];
      host.Bit_Code[i] = "000" + std::to_string(i + 7);
      host.Stop_Name[i] = stop[i];
      host.Stop_Code[i] = "000" + std::to_string(i);
      host.Format_Name[i] = format[i];
      host.Format_Code[i] = "00" + std::to_string(50 + 10 * i);
    }
    for (int i = 0; i < 3; ++i) {
      host.Parity_Name[i] = parity[i];
      host.Parity_Code[i] = "000" + std::to_string(i);
    }
    // Each box takes names until the third entry or the first empty name, so Parity gets three
    // entries and the other four boxes get two.
    for (auto [box, names] :
         {std::pair{&form.Baud, &host.Baud_Name[0]}, std::pair{&form.Bit, &host.Bit_Name[0]},
          std::pair{&form.StopB, &host.Stop_Name[0]}, std::pair{&form.Parity, &host.Parity_Name[0]},
          std::pair{&form.oFormat, &host.Format_Name[0]}})
      for (int i = 0; i < 3 && !names[i].empty(); ++i) box->AddItem(names[i]);
    bench.state.SI_Flag = "1";
    // A shown window: its message boxes reach the operator.
    form.Show();
  }

  // Connects in the order the tests rely on: the version fields and storage model go into the
  // table, the table goes into the images, then Para_Set builds the tabs and CRT_Set displays
  // them.
  void Show(std::int16_t gen, const char* firmware = "1300") {
    t.info.Set(info::Module_Ver, "0370");
    t.info.Set(info::Pramble_Ver, firmware);
    t.info.Set(info::Dev_Kind, "50");
    bench.images.Dev_Gen = gen;
    bench.images.ModInfo_Valid = true;
    t.Into(bench.images);
    // A single name entry "[C]" is placed right after block 1's lines, at offset kBlockLines *
    // kLineChars.
    bench.images.Rcv_Lines1.Assign(kBlockLines * kLineChars, kU97NameChars, "[C]");
    form.Para_Set();
    form.CRT_Set();
  }

  // Runs every tab's decode in one fixed order, ITF through Trsf, the same sequence the round-trip
  // tests compare against.
  void All() {
    form.D_Set_ITF();
    form.D_Set_Basic();
    form.D_Set_Tgt1();
    form.D_Set_Tgt2();
    form.D_Set_Apl();
    form.D_Set_Trsf();
  }

  // Read one field back from the received images, as hex text, after a decode.
  std::string B1(Field f) const { return bench.images.Prm_Blk1.Get(f); }
  std::string B2(Field f) const { return bench.images.Prm_Blk2.Get(f); }

  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
  paramtest::Tables t;
};

// Round trip: for three storage models at firmware 1300 and for model 1 at 1228, the blocks after
// display are snapshotted, every tab is decoded, and both blocks must come back unchanged.
TEST(TabDecode, ShownTableDecodesToTheSameImages) {
  struct Case {
    std::int16_t gen;
    const char* firmware;
  } cases[] = {{0, "1300"}, {1, "1300"}, {2, "1300"}, {1, "1228"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gen);
    Decoded d;
    d.Show(c.gen, c.firmware);
    const std::string blk1 = d.bench.images.Prm_Blk1.text();
    const std::string blk2 = d.bench.images.Prm_Blk2.text();
    d.All();
    EXPECT_EQ(d.bench.images.Prm_Blk1.text(), blk1);
    EXPECT_EQ(d.bench.images.Prm_Blk2.text(), blk2);
    // No message box may appear, so the flash-area warning must not fire when nothing was edited.
    EXPECT_TRUE(d.bench.boxes.shown.empty());
  }
}

// Each case edits one control, calls one decode method through a member pointer and reads one
// field. Worked values: TVcc 4.5 is 45 tenths, 002D. 20.0 MHz is 200, 00C8. OPMD 1010 read as
// binary is 10, 000A. A non-binary 1020 keeps the shown 0101, stored as 0005. Group 1's start
// 00120000 is stored relative to 00100000 as 00020000. Buffer 000FFF00 minus the flash start
// 00100000 wraps to FFFFFF00.
TEST(TabDecode, EditedFieldLandsInItsEncoding) {
  using Edit = std::function<void(Decoded&)>;
  struct Case {
    const char* name;
    Edit edit;
    void (params::ParamTabs::*decode)();
    bool block2;
    Field field;
    const char* expected;
  } cases[] = {
      {"tvcc", [](Decoded& d) { d.form.TVcc.SetText("4.5"); }, &ParamTabs::D_Set_Tgt1, false,
       blk1::TVcc, "002D"},
      {"clock", [](Decoded& d) { d.form.MCU_Freq.SetText("20.0"); }, &ParamTabs::D_Set_Tgt1, false,
       blk1::MCU_Freq, "00C8"},
      {"wdt", [](Decoded& d) { d.form.WDT.SetText("200"); }, &ParamTabs::D_Set_Tgt1, false,
       blk1::WDT, "00C8"},
      {"opmd", [](Decoded& d) { d.form.MCU_OPMD.SetText("1010"); }, &ParamTabs::D_Set_Tgt1, false,
       blk1::MCU_OPMD, "000A"},
      {"opmd not binary", [](Decoded& d) { d.form.MCU_OPMD.SetText("1020"); },
       &ParamTabs::D_Set_Tgt1, false, blk1::MCU_OPMD, "0005"},
      {"channel", [](Decoded& d) { d.form.FUNC_D7(3).SetValue(true); }, &ParamTabs::D_Set_Tgt1,
       false, blk1::FUNC_D7, "0003"},
      {"mcu name", [](Decoded& d) { d.form.MCU_Type.SetText("AB"); }, &ParamTabs::D_Set_Tgt1, false,
       blk1::MCU_Type, "4142000000000000000000000000000000000000"},
      {"group start relative to group 1", [](Decoded& d) { d.form.G_STS(1).SetText("00120000"); },
       &ParamTabs::D_Set_Tgt1, false, blk1::G_STS(1), "00020000"},
      {"empty group 1 makes starts absolute", [](Decoded& d) { d.form.G_STS(0).SetText(""); },
       &ParamTabs::D_Set_Tgt1, false, blk1::G_STS(1), "00110000"},
      {"func8 box in block 2", [](Decoded& d) { d.form.FUNC8_1(81).SetText("7E"); },
       &ParamTabs::D_Set_Tgt2, true, blk2::FUNC8_1_80, nullptr},
      {"function area at flash start", [](Decoded& d) { d.form.F_F0_F.SetText("00100000"); },
       &ParamTabs::D_Set_Basic, false, blk1::F_F0_F2, "00000000"},
      {"buffer below flash start", [](Decoded& d) { d.form.F_F5_F.SetText("000FFF00"); },
       &ParamTabs::D_Set_Basic, false, blk1::F_F5_F, "FFFFFF00"},
      {"transfer buffer", [](Decoded& d) { d.form.BA_F5_L.SetText("00102000"); },
       &ParamTabs::D_Set_Trsf, false, blk1::F_F5_L, "00002000"},
      {"ram disk", [](Decoded& d) { d.form.Ram_disk_faddr.SetText("00150000"); },
       &ParamTabs::D_Set_Trsf, true, blk2::Ram_disk_faddr, "00050000"},
      {"download check off", [](Decoded& d) { d.form.ld_chk.SetValue(platform::kUnchecked); },
       &ParamTabs::D_Set_Trsf, false, blk1::ld_chk, "FF"},
      {"download check on", [](Decoded& d) { d.form.ld_chk.SetValue(platform::kChecked); },
       &ParamTabs::D_Set_Trsf, false, blk1::ld_chk, "00"},
  };
  // A fresh fixture is made for each case so that one case's edit cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    d.Show(1);
    c.edit(d);
    (d.form.*c.decode)();
    // A null expected value marks the byte-box case. Box 81 is the second byte of block 2's
    // FUNC8_1_80, so the first three bytes read 48, 7E, 4C.
    if (c.expected == nullptr) {
      EXPECT_EQ(d.B2(c.field).substr(0, 6), "487E4C");
    } else {
      EXPECT_EQ(c.block2 ? d.B2(c.field) : d.B1(c.field), c.expected);
    }
  }
}

// Codes come from Host_Tables at the selected index, not from a fixed mapping. After baud index
// 1's code is overwritten with 0013, selecting index 1 stores 0013.
TEST(TabDecode, HostCodesComeFromTheLinkPanelTables) {
  Decoded d;
  d.Show(1);
  d.form.Host_Tables.Baud_Code[1] = "0013";
  d.form.Host_Tables.Parity_Code[2] = "00A2";
  d.form.Host_Tables.Format_Code[0] = "0077";
  d.form.Baud.SetListIndex(1);
  d.form.Parity.SetListIndex(2);
  d.form.oFormat.SetListIndex(0);
  d.form.D_Set_ITF();
  d.form.D_Set_Trsf();
  EXPECT_EQ(d.B1(blk1::Baud), "0013");
  EXPECT_EQ(d.B1(blk1::Parity), "00A2");
  EXPECT_EQ(d.B1(blk1::oFormat), "0077");
  // No selection, or a code missing from the settings: the field stays.
  d.form.Bit.SetListIndex(-1);
  d.form.Host_Tables.Stop_Code[1] = "";
  d.form.D_Set_ITF();
  EXPECT_EQ(d.B1(blk1::Bit), "0008");
  EXPECT_EQ(d.B1(blk1::StopB), "0001");
}

// A table whose choice fields hold values no list entry gives back, shown
// after a table of ordinary values: decoding every tab changes only what the
// operator changed, in the upload's and the file save's images alike.
TEST(TabDecode, ValuesWithoutAListEntryStayUnlessTheirControlChanges) {
  struct Case {
    Field field;
    const char* stored;
  } cases[] = {
      {blk1::Baud, "0006"},    {blk1::Bit, "0006"},          {blk1::StopB, "0003"},
      {blk1::Parity, "0005"},  {blk1::oFormat, "0080"},      {blk1::Verify_MODE, "0A"},
      {blk1::SUM_MODE, "1F"},  {blk1::BufferRAM_Init, "FF"}, {blk1::FUNC_D1, "0002"},
      {blk1::FUNC_D7, "0007"}, {blk1::UART_Baud, "0015"},    {blk1::CSI_Baud, "0016"},
  };
  // The first Show fills and selects the lists with ordinary values. The second shows codes with
  // no list entry, which leaves those selections as they were. Then only WDT is edited, so only
  // WDT (200, 00C8) may differ after every tab is decoded.
  for (const std::int16_t gen : {0, 1}) {
    SCOPED_TRACE(gen);
    Decoded d;
    d.Show(gen);
    for (const Case& c : cases) d.t.blk1.Set(c.field, c.stored);
    d.Show(gen);
    const std::string blk1 = d.bench.images.Prm_Blk1.text();
    const std::string blk2 = d.bench.images.Prm_Blk2.text();
    d.form.WDT.SetText("200");
    d.All();
    // The expected image is the snapshot of block 1 with just WDT replaced, built as a hex record
    // of block 1's size.
    FixedText expected = HexRecord(blk1::kBytes);
    expected.AssignAll(blk1);
    expected.Set(blk1::WDT, "00C8");
    EXPECT_EQ(d.bench.images.Prm_Blk1.text(), expected.text());
    EXPECT_EQ(d.bench.images.Prm_Blk2.text(), blk2);
    for (const Case& c : cases) EXPECT_EQ(d.B1(c.field), c.stored) << c.field.offset;

    // A choice the operator makes is stored, even of the entry shown; the
    // untouched fields stay.
    d.form.SSTab1.SetTab(0);
    d.form.Baud.UserSelect(d.form.Baud.ListIndex());
    d.form.FUNC_D7(1).SetValue(true);
    d.form.BufferRAM_Init.SetText("KEEP");
    d.All();
    expected.Set(blk1::Baud, d.form.Host_Tables.Baud_Code[d.form.Baud.ListIndex()]);
    expected.Set(blk1::FUNC_D7, "0001");
    expected.Set(blk1::BufferRAM_Init, "00");
    EXPECT_EQ(d.bench.images.Prm_Blk1.text(), expected.text());
  }
}

// With the buffer-init list cleared there is no entry to decode, so both stored modes, 00 and 01,
// must survive a target-1 decode.
TEST(TabDecode, EmptyBufferInitListKeepsTheStoredMode) {
  for (const char* stored : {"00", "01"}) {
    SCOPED_TRACE(stored);
    Decoded d;
    d.t.blk1.Set(blk1::BufferRAM_Init, stored);
    d.Show(1);
    d.form.BufferRAM_Init.Clear();
    d.form.D_Set_Tgt1();
    EXPECT_EQ(d.B1(blk1::BufferRAM_Init), stored);
  }
}

// The UART rate code is looked up by the shown name in Rates. Changing the code at index 2 to 0042
// stores 0042. Renaming that entry leaves no match, so the stored 0002 stays.
TEST(TabDecode, RateFoundByNameInItsTable) {
  struct Case {
    const char* name;
    std::function<void(RateTables&)> change;
    const char* uart;
  } cases[] = {
      {"code of the named entry", [](RateTables& r) { r.UART_Baud_Code[2] = "0042"; }, "0042"},
      {"no entry of that name", [](RateTables& r) { r.UART_Baud_Name[2] = "renamed"; }, "0002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    d.Show(1);
    // Both cases assume the display left the UART rate box enabled.
    ASSERT_TRUE(d.form.UART_Baud.Enabled());
    c.change(d.form.Rates);
    d.form.D_Set_Tgt1();
    EXPECT_EQ(d.B1(blk1::UART_Baud), c.uart);
  }
}

// The window's lock, or its absence, survives the decode.
TEST(TabDecode, TabControlLeftAsFound) {
  // Runs for both lock states, so a decode that forces either state fails one of the cases.
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    Decoded d;
    d.Show(1);
    d.form.SSTab1.SetEnabled(enabled);
    d.form.D_Set_Tgt1();
    EXPECT_EQ(d.form.SSTab1.Enabled(), enabled);
  }
}

TEST(TabDecode, ModeOutsideTheListKeepsTheReceivedValue) {
  Decoded d;
  d.Show(1);
  // Fewer than six entries means code 05 has no list entry, so both mode fields must keep the
  // received 05.
  ASSERT_LT(d.form.Verify_MODE.ListCount(), 6);
  d.bench.images.Prm_Blk1.Set(blk1::Verify_MODE, "05");
  d.bench.images.Prm_Blk1.Set(blk1::SUM_MODE, "05");
  d.form.D_Set_Basic();
  d.form.D_Set_Tgt1();
  EXPECT_EQ(d.B1(blk1::Verify_MODE), "05");
  EXPECT_EQ(d.B1(blk1::SUM_MODE), "05");
  // Inside the list the selected entry is stored.
  ASSERT_GE(d.form.Verify_MODE.ListCount(), 2);
  d.bench.images.Prm_Blk1.Set(blk1::Verify_MODE, "00");
  // Index 1 is stored as the two-digit code 01, over a stored 00.
  d.form.Verify_MODE.SetListIndex(1);
  d.form.D_Set_Basic();
  EXPECT_EQ(d.B1(blk1::Verify_MODE), "01");
}

TEST(TabDecode, Gen0CurrentFileIn83Form) {
  Decoded d;
  d.Show(0);
  // For model 0 the name keeps its first eight characters, ABCDEFGH, followed by the extension C,
  // hex-encoded to Cur_File's length.
  d.form.C_file.SetCaption("ABCDEFGHIJ.C");
  d.form.D_Set_Basic();
  EXPECT_EQ(d.B1(blk1::Cur_File), Hex("ABCDEFGHC", blk1::Cur_File));
}

// Both new flash areas differ from the shown 00100000 to 0017FFFF. Each must raise exactly one
// exclamation warning, take the new first address and reset the dependent areas. The case table
// records whether block 2's current path survives.
TEST(TabDecode, FlashAreaChangeWarnsAndResetsAreas) {
  struct Case {
    const char* first;
    const char* last;
    bool file_kept;
  } cases[] = {{"00200000", "0027FFFF", true}, {"00100000", "001FFFFF", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Decoded d;
    d.Show(1);
    d.form.F_D6_F.SetText(c.first);
    d.form.F_D6_S.SetText(c.last);
    d.form.D_Set_Tgt1();
    ASSERT_EQ(d.bench.boxes.shown.size(), 1u);
    EXPECT_EQ(d.bench.boxes.shown[0].title, "Warning");
    EXPECT_EQ(d.bench.boxes.shown[0].text, "Warning !!\rMay be changing parameter");
    EXPECT_EQ(d.bench.boxes.shown[0].style, platform::kMbExclamation);
    EXPECT_EQ(d.B1(blk1::Rom_First), c.first);
    EXPECT_EQ(d.B1(blk1::F_F0_F), "00000000");
    EXPECT_EQ(d.B1(blk1::F_F5_L), d.B1(blk1::F_F0_L));
    EXPECT_EQ(d.B2(blk2::Ram_disk_faddr), "00000000");
    EXPECT_EQ(d.B2(blk2::Cur_Path) == Hex("/DIR/FILE.HEX", blk2::Cur_Path), c.file_kept);
  }
}

// At firmware 1300 in edit mode, and at firmware 1228, the edited RAM disk size 00020000 must not
// replace the stored 00010000.
TEST(TabDecode, RamDiskKeptInEditModeOrOldFirmware) {
  for (const char* firmware : {"1300", "1228"}) {
    Decoded d;
    d.Show(1, firmware);
    if (std::string(firmware) == "1300") d.bench.state.Edit_Mode = 1;
    d.form.Ram_disk_size.SetText("00020000");
    d.form.D_Set_Trsf();
    EXPECT_EQ(d.B2(blk2::Ram_disk_size), "00010000");
  }
}

}  // namespace
}  // namespace params
