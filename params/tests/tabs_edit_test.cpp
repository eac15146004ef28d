// Editing the parameter tabs: the edit mark, the key filters each box uses,
// the leaving rules and the RAM-disk area rules.
#include <gtest/gtest.h>

#include <string>

#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

class EditTest : public ::testing::Test {
 protected:
  // Fixes the flash area at 00000000 to 0007FFFF and block 0 at start 0, size 1000, and clears the
  // edit mark. Each test then begins unmarked, with the bounds that the function-area and RAM-disk
  // expectations are worked against.
  EditTest() {
    form.F_D6_F.SetText("00000000");
    form.F_D6_S.SetText("0007FFFF");
    form.G_STS(0).SetText("00000000");
    form.G_BSZ(0).SetText("00001000");
    bench.state.Para_Edit = 0;
  }
  // Types the text and then fires the box's lost-focus handler, so the checks read the text only
  // after that handler has run. That handler is where the normalising is checked.
  static void Leave(platform::TextBox& box, const std::string& text) {
    box.SetText(text);
    box.OnLostFocus();
  }

  paramtest::Bench bench;
  // A reference into bench, so it must stay declared after bench: members are built in declaration
  // order.
  paramtest::TabForm& form = bench.form;
};

TEST_F(EditTest, LeavingABoxNormalisesItsText) {
  // Each case holds the typed text and the text after leaving. A function-area first of 1234
  // becomes 00001000 and a last of 1234 becomes 00001FFF, the start and end of that 1000 block.
  // Hex boxes pad to eight digits and byte boxes to two. Decimal boxes keep one point, so 4 gives
  // 4.0, 04.50 gives 4.5 and empty gives 0.0. The watchdog drops the leading zero of 012, and an
  // empty block start stays empty.
  struct Case {
    platform::TextBox* box;
    const char* typed;
    const char* left;
  } cases[] = {
      // The function area is placed while the flash area is 0 to 7FFFF.
      {&form.F_F0_F, "1234", "00001000"},
      {&form.F_F0_L, "1234", "00001FFF"},
      {&form.F_D6_S, "10000", "00010000"},
      {&form.F_D6_S, "", "00000000"},
      {&form.F_F5_F, "1A", "0000001A"},
      {&form.BA_F5_L, "1A", "0000001A"},
      {&form.G_STS(3), "", ""},
      {&form.G_BSZ(3), "800", "00000800"},

      {&form.FUNC8_1(37), "7", "07"},
      {&form.MCU_Freq, "4", "4.0"},
      {&form.MCU_Freq, "04.50", "4.5"},
      {&form.MCU_Freq, "", "0.0"},
      {&form.TVcc, "08", "8.0"},
      {&form.TVcc, ".5", "0.5"},
      {&form.MCU_OPMD, "10", "0010"},
      {&form.WDT, "", "0"},
      {&form.WDT, "012", "12"},
  };
  for (const Case& c : cases) {
    // Several rows share a box, so the trace names box, index and typed text to tell a failing row
    // apart.
    SCOPED_TRACE(c.box->Name() + "(" + std::to_string(c.box->Index()) + ") " + c.typed);
    Leave(*c.box, c.typed);
    EXPECT_EQ(c.box->Text(), c.left);
  }
  // Character row 2 shows bytes 32 to 47, so byte 33 is its second character. Before the edit all
  // sixteen places are dots; leaving 41 there puts the ASCII letter A in that place.
  EXPECT_EQ(form.FUNC8_1_CHR(2).Caption(), "................");
  Leave(form.FUNC8_1(33), "41");
  EXPECT_EQ(form.FUNC8_1_CHR(2).Caption(), ".A..............");
}

// Typing a lone point gives 0., with the caret at 2, after the point; a second point is then
// refused.
TEST_F(EditTest, DecimalEntryTakesOnePoint) {
  form.MCU_Freq.SetText(".");
  EXPECT_EQ(form.MCU_Freq.Text(), "0.");
  EXPECT_EQ(form.MCU_Freq.SelStart(), 2);
  int key = '.';
  // OnKeyPress takes the key by reference; a key set to 0 is the refusal the check looks for.
  form.MCU_Freq.OnKeyPress(key);
  EXPECT_EQ(key, 0);
}

TEST_F(EditTest, EachBoxUsesItsFilter) {
  std::string used;
  // Each hook appends its own digit, so used names the filters that ran. name is captured by value
  // because the factory's parameter ends with the call, while used outlives every hook.
  auto filter = [&](char name) { return [&used, name](int&) { used += name; }; };
  form.hooks().data1_chk = filter('1');
  form.hooks().data2_chk = filter('2');
  form.hooks().data3_chk = filter('3');
  form.hooks().data4_chk = filter('4');
  struct Case {
    platform::TextBox* box;
    char filter;
  } cases[] = {{&form.F_D6_F, '1'},    {&form.F_F0_L, '1'},       {&form.BA_F5_L, '1'},
               {&form.G_BSZ(13), '1'}, {&form.FUNC8_1(143), '1'}, {&form.Ram_disk_size, '1'},
               {&form.MCU_Type, '2'},  {&form.MCU_Freq, '3'},     {&form.TVcc, '3'},
               {&form.WDT, '3'},       {&form.MCU_OPMD, '4'}};
  for (const Case& c : cases) {
    used.clear();
    // Any key will do: only which filter the box calls is checked, not what it does to the key.
    int key = 'a';
    c.box->OnKeyPress(key);
    EXPECT_EQ(used, std::string(1, c.filter)) << c.box->Name();
  }
  // The recording hook never changes the key, so this 0 shows the watchdog box refusing a point by
  // itself, apart from its filter.
  int key = '.';
  form.WDT.OnKeyPress(key);
  EXPECT_EQ(key, 0);
}

TEST_F(EditTest, EveryChangeMarksTheTablesWithTheTabShown) {
  // Lists need items before SetListIndex can pick one; the indexes used below stay inside these
  // counts.
  form.BufferRAM_Init.AddItem("KEEP");
  form.BufferRAM_Init.AddItem("CLEAR");
  form.Parity.AddItem("NONE");
  form.Parity.AddItem("ODD");
  form.UART_Baud.AddItem("9600");
  form.oFormat.AddItem("HEX");
  struct Case {
    const char* what;
    int tab;
    std::function<void()> change;
  } cases[] = {
      {"option button", kTabTarget1, [&] { form.FUNC_D7(3).SetValue(true); }},
      {"mode list", kTabTarget1, [&] { form.BufferRAM_Init.SetListIndex(1); }},
      {"rate list", kTabTarget1, [&] { form.UART_Baud.SetListIndex(0); }},
      {"host line list", 0, [&] { form.Parity.SetListIndex(1); }},
      {"format list", kTabTransfer, [&] { form.oFormat.SetListIndex(0); }},
      {"check box", kTabTransfer, [&] { form.ld_chk.SetValue(platform::kChecked); }},
      {"byte box", kTabTarget2, [&] { form.FUNC8_1(5).SetText("AA"); }},
      {"block box", kTabTarget1, [&] { form.G_STS(7).SetText("1"); }},
      {"decimal box", kTabTarget1, [&] { form.TVcc.SetText("5"); }},
  };
  bench.state.Tab3_Open = 1;  // the second table's lock was given in this run
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared before each change so that a mark left by the previous row cannot pass. -1 differs
    // from every tab, including 0, which the host line list uses.
    bench.state.Para_Edit = 0;
    bench.state.Para_Edit_Tab = -1;
    form.SSTab1.SetTab(c.tab);
    c.change();
    EXPECT_EQ(bench.state.Para_Edit, 1);
    EXPECT_EQ(bench.state.Para_Edit_Tab, c.tab);
  }
}

TEST_F(EditTest, RamDiskAreaStaysInsideTheFlashArea) {
  // With flash 0 to 7FFFF, a first of 12345 becomes 00012200 and keeps its size, while a first of
  // 90000 lies outside and empties both boxes. A size of 12345 becomes 00010000 and 1FF becomes 0.
  // From 7F000, a size of 2000 runs past 7FFFF and is cleared whichever box is left; 1000 ends
  // exactly at 7FFFF and stays. With flash 1100 to 1FFFF, firsts of 100 and 1150 both become
  // 00001200 and the size is cleared. With flash 7FF00 to 7FFFF, a first of 0 is kept but its size
  // is cleared.
  struct Case {
    const char* flash_first;
    const char* flash_last;
    const char* first;
    const char* size;
    bool leave_first;  // else the size box is left
    const char* first_after;
    const char* size_after;
  } cases[] = {
      {"00000000", "0007FFFF", "12345", "00001000", true, "00012200", "00001000"},
      {"00000000", "0007FFFF", "90000", "00001000", true, "00000000", "00000000"},
      {"00000000", "0007FFFF", "00000000", "12345", false, "00000000", "00010000"},
      {"00000000", "0007FFFF", "00000000", "1FF", false, "00000000", "00000000"},
      {"00000000", "0007FFFF", "00000000", "10000", false, "00000000", "00010000"},
      {"00000000", "0007FFFF", "0007F000", "00002000", true, "0007F000", "00000000"},
      {"00000000", "0007FFFF", "0007F000", "00002000", false, "0007F000", "00000000"},
      {"00000000", "0007FFFF", "0007F000", "00001000", true, "0007F000", "00001000"},
      {"00000000", "0007FFFF", "0007F000", "00001000", false, "0007F000", "00001000"},
      {"00001100", "0001FFFF", "100", "00000200", true, "00001200", "00000000"},
      {"00001100", "0001FFFF", "00001150", "00000200", true, "00001200", "00000000"},
      {"0007FF00", "0007FFFF", "00000000", "00000200", true, "00000000", "00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flash_first) + " " + c.first + " " + c.size);
    // All four boxes are set before the handler runs. Rows with other flash bounds give other
    // results, so the bounds are part of each case.
    form.F_D6_F.SetText(c.flash_first);
    form.F_D6_S.SetText(c.flash_last);
    form.Ram_disk_faddr.SetText(c.first);
    form.Ram_disk_size.SetText(c.size);
    // The two leave handlers are called directly, and either one checks the whole area, as the
    // paired 7F000 rows show.
    if (c.leave_first)
      form.Ram_disk_faddr_LostFocus();
    else
      form.Ram_disk_size_LostFocus();
    EXPECT_EQ(form.Ram_disk_faddr.Text(), c.first_after);
    EXPECT_EQ(form.Ram_disk_size.Text(), c.size_after);
  }
}

}  // namespace
}  // namespace params
