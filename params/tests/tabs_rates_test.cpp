// The target rate lists and the three readings of the version fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "params/rates.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

// Reads the combo's entries in display order.
std::vector<std::string> Items(const platform::ComboBox& box) {
  std::vector<std::string> out;
  for (int i = 0; i < box.ListCount(); ++i) out.push_back(box.List(i));
  return out;
}

// 01A0 reads as hex 1A0, but as decimal only its leading digits 01 count, giving 1, and its major
// is 1. 0A12 gives 0 for both decimal and major, as reading stops at A. 12G0 stops at G, giving
// hex 12, decimal 12 and major 12. 1300 has major 13, and an empty string gives 0 in all three.
TEST(VersionReadings, EachReadingAsItsGatesNeedIt) {
  struct Case {
    const char* ver;
    int hex, decimal, major;
  } cases[] = {
      {"0105", 0x105, 105, 1},    {"0370", 0x370, 370, 3}, {"01A0", 0x1A0, 1, 1},
      {"1300", 0x1300, 1300, 13}, {"0A12", 0xA12, 0, 0},   {"FFFF", -1, 0, 0},
      {"12G0", 0x12, 12, 12},     {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ver);
    EXPECT_EQ(Ver_Hex(c.ver), c.hex);
    EXPECT_EQ(Ver_Decimal(c.ver), c.decimal);
    EXPECT_EQ(Ver_Major(c.ver), c.major);
  }
}

// Each test gets fresh tables. uart and csi refer into bench's form, so they stay declared after
// bench.
class RateFillTest : public ::testing::Test {
 protected:
  paramtest::Bench bench;
  platform::ComboBox& uart = bench.form.UART_Baud;
  platform::ComboBox& csi = bench.form.CSI_Baud;
  RateTables tables;
};

// The 21 rates of the full table, lowest first, as edit mode lists them.
const std::vector<std::string> kUartFull = {
    "2400",   "4800",   "9600",   "10400",  "19200",  "31250",   "38400",
    "57600",  "62500",  "76800",  "115200", "125000", "153600",  "230400",
    "250000", "307200", "460800", "500000", "614400", "1000000", "2000000"};

TEST_F(RateFillTest, UartListsFollowModeAndVersions) {
  // RateInputs is given by position: the edit flag, then the module version, the firmware version
  // and the table head, as the case names read them. Module 0100 with firmware 1200 lists ten
  // rates and no 115200. With firmware 1300 it lists all 21, with 115200 at code 000A. Module 0050
  // drops 10400, so 115200 moves down to code 0009. 00A0 reads as decimal 0 and lists nine.
  struct Case {
    const char* what;
    RateInputs in;
    std::size_t items;
    bool has_10400;
    const char* code_115200;  // "" when not offered
  } cases[] = {
      {"old firmware, module 0100", {false, "0100", "1200", "80"}, 10, true, ""},
      {"new firmware, module 0100", {false, "0100", "1300", "00"}, 21, true, "000A"},
      {"new firmware, no module", {false, "0050", "1300", "00"}, 20, false, "0009"},
      {"module read as decimal", {false, "00A0", "1200", "00"}, 9, false, ""},
      {"edit mode, any versions", {true, "0000", "0000", "00"}, 21, true, "000A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh table for each row, since a fill keeps the entries it does not write and an earlier
    // row's names would otherwise stay.
    RateTables t;
    UART_Baud_Fill(t, uart, c.in);
    const auto items = Items(uart);
    EXPECT_EQ(items.size(), c.items);
    EXPECT_EQ(std::find(items.begin(), items.end(), "10400") != items.end(), c.has_10400);
    if (c.has_10400) {
      // 10400 is fourth in the list but at index 9 in the table: list order and index order
      // differ.
      EXPECT_EQ(items[3], "10400");
      EXPECT_EQ(t.UART_Baud_Name[9], "10400");
      EXPECT_EQ(t.UART_Baud_Code[9], "0009");
    }
    std::string code;
    for (std::size_t i = 0; i < kRateEntries; ++i)
      if (t.UART_Baud_Name[i] == "115200") code = t.UART_Baud_Code[i];
    EXPECT_EQ(code, c.code_115200);
    // The display finds a name by its code's value: code and index agree.
    for (std::size_t i = 0; i < kRateEntries; ++i) {
      if (!t.UART_Baud_Name[i].empty()) {
        // Code4 gives four hex digits, so index 9 is 0009, 10 is 000A and 20 is 0014.
        EXPECT_EQ(t.UART_Baud_Code[i], Code4(static_cast<int>(i)));
      }
    }
  }
}

TEST_F(RateFillTest, FullUartTableFillsEveryEntry) {
  // Edit mode with empty versions fills all 21 entries.
  UART_Baud_Fill(tables, uart, {true, "", "", ""});
  EXPECT_EQ(Items(uart), kUartFull);
  EXPECT_EQ(tables.UART_Baud_Name[20], "2000000");
  EXPECT_EQ(tables.UART_Baud_Code[20], "0014");
  EXPECT_EQ(tables.UART_Baud_Name[10], "115200");
}

// Each row gives the displayed order and some index-to-name entries. The list runs fastest first
// while the indexes do not: with head 80 on old firmware, 5M heads the list but sits at index 8.
// Without head 80, only the six rates up to 1.25M appear. Edit mode with head 80 adds 1M, 2M, 4M
// and 8M at indexes 10 to 13 and 10M at index 9.
TEST_F(RateFillTest, CsiListsFollowHeadModeAndVersions) {
  struct Case {
    const char* what;
    RateInputs in;
    std::vector<std::string> list;
    std::vector<std::pair<int, const char*>> entries;
  } cases[] = {
      {"old firmware, table head 80",
       {false, "0100", "1200", "80"},
       {"5M", "3.3M", "2.5M", "1.25M", "850K", "500K", "250K", "125K", "62.5K"},
       {{4, "1.25M"}, {5, "850K"}, {6, "2.5M"}, {7, "3.3M"}, {8, "5M"}}},
      {"old firmware, no module, head 80",
       {false, "0050", "1200", "80"},
       {"5M", "3.3M", "2.5M", "500K", "250K", "125K", "62.5K"},
       {{4, "2.5M"}, {5, "3.3M"}, {6, "5M"}}},
      {"table head not 80",
       {true, "0370", "1300", "00"},
       {"1.25M", "850K", "500K", "250K", "125K", "62.5K"},
       {{0, "500K"}, {3, "62.5K"}, {4, "1.25M"}, {5, "850K"}}},
      {"edit mode, head 80",
       {true, "0000", "0000", "80"},
       {"10M", "8M", "5M", "4M", "3.3M", "2.5M", "2M", "1.25M", "1M", "850K", "500K", "250K",
        "125K", "62.5K"},
       {{6, "2.5M"},
        {7, "3.3M"},
        {8, "5M"},
        {9, "10M"},
        {10, "1M"},
        {11, "2M"},
        {12, "4M"},
        {13, "8M"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RateTables t;
    CSI_Baud_Fill(t, csi, c.in);
    EXPECT_EQ(Items(csi), c.list);
    for (auto [index, name] : c.entries) {
      EXPECT_EQ(t.CSI_Baud_Name[index], name) << index;
      EXPECT_EQ(t.CSI_Baud_Code[index], Code4(index));
    }
  }
}

// Index 20 is outside every list these versions give, so its leftover names survive. The combo is
// still emptied, so stale is gone and only the four rates of version 0000 remain.
TEST_F(RateFillTest, FillKeepsEntriesItDoesNotWriteButEmptiesTheList) {
  tables.CSI_Baud_Name[20] = "left over";
  tables.UART_Baud_Name[20] = "left over";
  csi.AddItem("stale");
  CSI_Baud_Fill(tables, csi, {false, "0000", "1200", "00"});
  UART_Baud_Fill(tables, uart, {false, "0000", "1200", "00"});
  EXPECT_EQ(tables.CSI_Baud_Name[20], "left over");
  EXPECT_EQ(tables.UART_Baud_Name[20], "left over");
  EXPECT_EQ(Items(csi), (std::vector<std::string>{"500K", "250K", "125K", "62.5K"}));
}

}  // namespace
}  // namespace params
