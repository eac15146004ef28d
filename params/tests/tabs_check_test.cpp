// The checks of the edited tabs: every "Data Error" with its boundaries, one
// box per failed check, and no box for an automation run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

// Each name is followed by "\rData Error" in the report. The check's return value tells which test
// failed.
const char kBuffer[] = "Buffer Area(FUNC F5) Data";
const char kFunction[] = "Device Function Area(FUNC 0) Data";
const char kTvcc[] = "TVcc Thereshold";
const char kLast[] = "Flash ROM Last Address";
const char kAddress[] = "ROM Block Address";
const char kSize[] = "ROM Block Size";
const char kFreq[] = "MCU Clock Frequency";
const char kWdt[] = "WDT Clock Period";

// A shown window whose image holds the flash ROM area 00010000 to 0001FFFF.
struct Checked {
  // Every check below is against this 00010000 to 0001FFFF image area.
  Checked() {
    bench.images.Addr_Min = "00010000";
    bench.images.Addr_Max = "0001FFFF";
    bench.form.Show();
  }
  // Exactly one box with the data name, or none for status 0.
  void ExpectReport(std::int16_t status, const std::string& name) {
    const auto& shown = bench.boxes.shown;
    if (status == 0) {
      EXPECT_TRUE(shown.empty());
      return;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, name + "\rData Error");
    EXPECT_EQ(shown[0].title, "Irregal parameter");
    EXPECT_EQ(shown[0].style, platform::kMbOk | platform::kMbCritical);
  }
  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
};

// For the buffer area: first address outside the image area gives 1, last address outside gives 2,
// last before first gives 3. The function area gives 4, 5 and 7 for the same faults. First and
// last equal count as valid.
TEST(TabCheck, BasicAreasInsideTheFlashArea) {
  struct Case {
    const char *f5_first, *f5_last, *f0_first, *f0_last;
    std::int16_t status;
    const char* name;
  } cases[] = {
      {"00010000", "0001FFFF", "00010000", "0001FFFF", 0, ""},
      {"00012000", "00012000", "00013000", "00013000", 0, ""},  // one byte each
      {"0000FFFF", "0001FFFF", "00010000", "0001FFFF", 1, kBuffer},
      {"00020000", "0001FFFF", "00010000", "0001FFFF", 1, kBuffer},
      {"00010000", "00020000", "00010000", "0001FFFF", 2, kBuffer},
      {"00010000", "0000FFFF", "00010000", "0001FFFF", 2, kBuffer},
      {"00011001", "00011000", "00010000", "0001FFFF", 3, kBuffer},
      {"00010000", "0001FFFF", "0000FFFF", "0001FFFF", 4, kFunction},
      {"00010000", "0001FFFF", "00010000", "00020000", 5, kFunction},
      {"00010000", "0001FFFF", "00011001", "00011000", 7, kFunction},
      // The buffer area fails first even when both are wrong.
      {"00011001", "00011000", "00011001", "00011000", 3, kBuffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.f5_first) + " " + c.f5_last + " " + c.f0_first + " " + c.f0_last);
    Checked k;
    k.form.F_F5_F.SetText(c.f5_first);
    k.form.F_F5_L.SetText(c.f5_last);
    k.form.F_F0_F.SetText(c.f0_first);
    k.form.F_F0_L.SetText(c.f0_last);
    EXPECT_EQ(k.form.CHK_Basic(), c.status);
    k.ExpectReport(c.status, c.name);
  }
}

// The same 1 to 3 statuses apply to the transfer buffer. Short texts read as their hex value
// ("10000" is 00010000), and an empty first address fails as outside the area.
TEST(TabCheck, TransferBufferInsideTheFlashArea) {
  struct Case {
    const char *first, *last;
    std::int16_t status;
  } cases[] = {
      {"00010000", "0001FFFF", 0},
      {"00015000", "00015000", 0},
      {"0000FFFF", "00010000", 1},
      {"00020000", "00020000", 1},
      {"00010000", "00020000", 2},
      {"00015001", "00015000", 3},
      // Short texts are read as the addresses they show.
      {"10000", "1FFFF", 0},
      {"00010000", "20000", 2},
      {"", "0001FFFF", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.last);
    Checked k;
    k.form.BA_F5_F.SetText(c.first);
    k.form.BA_F5_L.SetText(c.last);
    EXPECT_EQ(k.form.CHK_Trsf(), c.status);
    k.ExpectReport(c.status, kBuffer);
  }
}

// The tabs 1 and 5 use the area the image holds, not the one being edited.
TEST(TabCheck, AreasCheckedAgainstTheImageNotTheEditedFlashArea) {
  // The edited area 00000000 to 0003FFFF would hold 00030000, but the image area ends at 0001FFFF,
  // so the last address fails with status 2.
  Checked k;
  k.form.F_D6_F.SetText("00000000");
  k.form.F_D6_S.SetText("0003FFFF");
  k.form.BA_F5_F.SetText("00010000");
  k.form.BA_F5_L.SetText("00030000");
  EXPECT_EQ(k.form.CHK_Trsf(), 2);
}

// The defaults form a table that passes: one group of 1000 from 0 inside an area of 00000000 to
// 0001FFFF. Statuses are 2 for TVcc, 4 for the last address, 5 for the blocks, 6 for the frequency
// and 8 for the WDT.
struct Table1 {
  const char* label;
  const char* tvcc = "3.3";
  const char* first = "00000000";
  const char* last = "0001FFFF";
  std::vector<std::pair<const char*, const char*>> groups = {{"00000000", "00001000"}};
  const char* freq = "20";
  const char* wdt = "10";
  const char* stored0 = "00000000";  // Group 1's start as the image holds it
  std::int16_t status = 0;
  const char* name = "";
};

// Accepted ranges are TVcc 0.1 to 4.5 with a leading number enough ("3V"), frequency above 0 and
// below 100, and WDT 1 to 200. When several checks fail, the later failure decides both the status
// and the single box.
TEST(TabCheck, ParameterTable1RangesAndBlockLayout) {
  const Table1 cases[] = {
      {.label = "valid one group"},
      {.label = "empty table", .groups = {}},
      {.label = "tvcc low edge", .tvcc = "0.1"},
      {.label = "tvcc high edge", .tvcc = "4.5"},
      {.label = "tvcc low", .tvcc = "0.05", .status = 2, .name = kTvcc},
      {.label = "tvcc high", .tvcc = "4.6", .status = 2, .name = kTvcc},
      {.label = "tvcc empty", .tvcc = "", .status = 2, .name = kTvcc},
      {.label = "tvcc leading number", .tvcc = "3V"},
      {.label = "freq edges", .freq = "0.1"},
      {.label = "freq high edge", .freq = "99.9"},
      {.label = "freq high", .freq = "100", .status = 6, .name = kFreq},
      {.label = "freq zero", .freq = "0", .status = 6, .name = kFreq},
      {.label = "wdt edge", .wdt = "1"},
      {.label = "wdt high edge", .wdt = "200"},
      {.label = "wdt zero", .wdt = "0", .status = 8, .name = kWdt},
      {.label = "wdt high", .wdt = "201", .status = 8, .name = kWdt},
      {.label = "last below first",
       .first = "00020000",
       .last = "0001FFFF",
       .groups = {},
       .status = 4,
       .name = kLast},
      {.label = "later failure replaces last address",
       .first = "00020000",
       .last = "0001FFFF",
       .groups = {},
       .wdt = "0",
       .status = 8,
       .name = kWdt},
      {.label = "block failure replaces last address",
       .first = "00020000",
       .last = "0001FFFF",
       .groups = {{"00020000", "00001000"}},
       .status = 5,
       .name = kSize},
      {.label = "size not dividing the area",
       .groups = {{"00000000", "00003000"}},
       .status = 5,
       .name = kSize},
      {.label = "two groups", .groups = {{"00000000", "00001000"}, {"00008000", "00008000"}}},
      {.label = "second group off the grid",
       .groups = {{"00000000", "00001000"}, {"00008800", "00008000"}},
       .status = 5,
       .name = kSize},
      {.label = "first group overlapping the next",
       .groups = {{"00000000", "00010000"}, {"00008000", "00008000"}},
       .status = 5,
       .name = kSize},
      {.label = "gap in the groups",
       .groups = {{"00000000", "00001000"}, {"", ""}, {"00010000", "00001000"}},
       .status = 5,
       .name = kAddress},
      {.label = "size without start",
       .groups = {{"00000000", "00001000"}, {"", "00001000"}},
       .status = 5,
       .name = kAddress},
      {.label = "start without size", .groups = {{"00000000", ""}}, .status = 5, .name = kAddress},
      {.label = "size all zero",
       .groups = {{"00000000", "00000000"}},
       .status = 5,
       .name = kAddress},
      {.label = "size reading zero", .groups = {{"00000000", "0"}}, .status = 5, .name = kSize},
      {.label = "group 1 away from the first address",
       .groups = {{"00001000", "00001000"}},
       .status = 5,
       .name = kAddress},
      {.label = "group 1 at first plus the stored start",
       .first = "00010000",
       .last = "0002FFFF",
       .groups = {{"00011000", "00001000"}},
       .stored0 = "00001000"},
      {.label = "group 2 at group 1's start",
       .groups = {{"00000000", "00001000"}, {"00000000", "00001000"}},
       .status = 5,
       .name = kSize},
      {.label = "group 2 past the last address",
       .groups = {{"00000000", "00020000"}, {"00020000", "00001000"}},
       .status = 5,
       .name = kAddress},
      {.label = "last group ending past the area",
       .groups = {{"00000000", "00010000"}, {"00010000", "00020000"}},
       .status = 5,
       .name = kSize},
  };
  for (const Table1& c : cases) {
    SCOPED_TRACE(c.label);
    Checked k;
    k.form.TVcc.SetText(c.tvcc);
    k.form.F_D6_F.SetText(c.first);
    k.form.F_D6_S.SetText(c.last);
    // Groups past the case's list are blanked, so that no earlier case's groups remain.
    for (int g = 0; g < blk1::kGroups; ++g) {
      const bool used = g < static_cast<int>(c.groups.size());
      k.form.G_STS(g).SetText(used ? c.groups[g].first : "");
      k.form.G_BSZ(g).SetText(used ? c.groups[g].second : "");
    }
    k.form.MCU_Freq.SetText(c.freq);
    k.form.WDT.SetText(c.wdt);
    // Group 1 must start at the first address plus this stored start. For example, 00010000 plus
    // 00001000 gives 00011000, which passes.
    k.bench.images.Prm_Blk1.Set(blk1::G_STS(0), c.stored0);
    EXPECT_EQ(k.form.CHK_Tgt1(), c.status);
    k.ExpectReport(c.status, c.name);
  }
}

// Group 14 in use must end the area with whole blocks.
TEST(TabCheck, FourteenGroupsEndWithWholeBlocks) {
  // Fourteen groups of 1000 from 0 end at 0000E000. 0000DFFF ends the area on a whole block;
  // 0000E7FF ends half way through one, and the check fails with 5.
  for (const char* last : {"0000DFFF", "0000E7FF"}) {
    SCOPED_TRACE(last);
    Checked k;
    k.form.TVcc.SetText("3");
    k.form.MCU_Freq.SetText("8");
    k.form.WDT.SetText("5");
    k.form.F_D6_F.SetText("00000000");
    k.form.F_D6_S.SetText(last);
    for (int g = 0; g < blk1::kGroups; ++g) {
      char start[9];
      // Starts are written as eight upper-case hex digits, like the other address fields.
      std::snprintf(start, sizeof start, "%08X", static_cast<unsigned>(g * 0x1000));
      k.form.G_STS(g).SetText(start);
      k.form.G_BSZ(g).SetText("00001000");
    }
    const bool whole = std::string(last) == "0000DFFF";
    EXPECT_EQ(k.form.CHK_Tgt1(), whole ? 0 : 5);
  }
}

// During an automation run the failing check still returns its status. The report text goes to
// Com_Err_Msg instead of a box.
TEST(TabCheck, AutomationRunGetsTheTextInsteadOfABox) {
  Checked k;
  k.bench.state.Exec_Code = common::op::parameter_download;
  k.form.BA_F5_F.SetText("00000000");
  k.form.BA_F5_L.SetText("00010000");
  EXPECT_EQ(k.form.CHK_Trsf(), 1);
  EXPECT_TRUE(k.bench.boxes.shown.empty());
  EXPECT_EQ(k.bench.state.Com_Err_Msg, std::string(kBuffer) + "\rData Error");
}

}  // namespace
}  // namespace params
