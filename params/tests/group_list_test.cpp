/*
 * Tests the group list reader and its helpers. Load_GrLst reads a file of two header lines, then
 * records of 16 hex digits whose last two mark a group head (3A), a member (3B) or the end (2A);
 * the end record's first two digits must equal GrLst_Check of the records before it. Each case
 * writes the file into a fresh temporary directory, seeds a "stale" cell that the load must
 * replace, and compares every cell with the expected table, in which a group's head is its member
 * 1. A rejected file empties the list and shows one critical format-error box, except while
 * state.Exec_Code is nonzero: then the list keeps its size, its cells are empty and no box
 * appears. Further tests bound the memory used by one very wide group and the file size allowed by
 * kGrLstMaxBytes, and pin down the check arithmetic and InGroup.
 */
#include "params/group_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/state.h"
#include "platform/msgbox.h"

namespace params {
namespace {

namespace fs = std::filesystem;

class GroupListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "grlst-XXXXXX").string();
    // mkdtemp replaces the XXXXXX suffix in place, which is why the template is a writable
    // std::string.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& bytes) {
    const fs::path p = dir_ / "remote2.ini";
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  fs::path dir_;
};

const char* const kHead = "HEADER LINE 1\r\nHEADER LINE 2\r\n";

// One table row: cells lists each expected group from group 1, and a group's missing members are
// expected to read as empty.
struct LoadCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no file at all
  std::int16_t exec_code;
  int groups, members;
  std::vector<std::vector<std::string>> cells;  // rows from group 1, members from 1
  bool box;
};

TEST_F(GroupListFile, LoadsOrRefusesByTheCheck) {
  // The check of these two records: 0x41+0x42+0x43+0x3A = 256 and 0x41+0x42+0x44+0x3B = 258,
  // giving 514 = 0x202, whose last two digits "02" start the end record.
  const std::string example = "414243000000003A\r\n414244000000003B\r\n";
  const std::vector<std::vector<std::string>> kExample = {{"41424300000000", "41424400000000"}};
  const LoadCase cases[] = {
      {"worked example", kHead + example + "020000000000002A\r\n", 0, 1, 2, kExample, false},
      {"bare LF line ends", "h1\nh2\n414243000000003A\n414244000000003B\n020000000000002A\n", 0, 1,
       2, kExample, false},
      {"unmarked lines skipped without counting",
       kHead + std::string("; remark\r\n\r\n414243000000003A\r\n41424300000000\r\n") +
           "414244000000003B\r\nFFFFFFFFFFFFFF3C\r\n020000000000002A\r\n",
       0, 1, 2, kExample, false},
      // 1020 + 0x3A = 1078, then 0x3F + 0x3B = 122: 1200 brought down to 200.
      {"sum above 1000",
       kHead + std::string("FFFFFFFF0000003A\r\n3F0000000000003B\r\n") + "C80000000000002A\r\n",
       0,
       1,
       2,
       {{"FFFFFFFF000000", "3F000000000000"}},
       false},
      {"reading stops at the end record",
       kHead + example + "020000000000002A\r\n414245000000003B\r\n", 0, 1, 2, kExample, false},
      {"groups of different sizes, head-only group",
       kHead + std::string("410000000000003A\r\n420000000000003A\r\n430000000000003B\r\n") +
           "440000000000003B\r\n450000000000003A\r\n" +
           // 0x41+0x42+0x43+0x44+0x45 = 335, three heads 174, two members 118: 627
           "730000000000002A\r\n",
       0,
       3,
       3,
       {{"41000000000000"},
        {"42000000000000", "43000000000000", "44000000000000"},
        {"45000000000000"}},
       false},
      // 0x41 + 0x3A + 0x42 + 0x3A = 247: a head is its group's first cell.
      {"heads only",
       kHead + std::string("410000000000003A\r\n420000000000003A\r\nF70000000000002A\r\n"),
       0,
       2,
       1,
       {{"41000000000000"}, {"42000000000000"}},
       false},
      // The check itself matches (0x3B + 0x41 + 0x3A + 0x42 + 0x3B = 307), but
      // a member with no head before it has no group to join.
      {"member before the first head",
       kHead + std::string("000000000000003B\r\n410000000000003A\r\n420000000000003B\r\n") +
           "330000000000002A\r\n",
       0,
       0,
       0,
       {},
       true},
      {"empty list with a valid end record",
       kHead + std::string("000000000000002A\r\n"),
       0,
       0,
       0,
       {},
       false},
      {"missing file", std::nullopt, 0, 0, 0, {}, false},
      {"check mismatch", kHead + example + "030000000000002A\r\n", 0, 0, 0, {}, true},
      {"check mismatch while an operation runs: sized, empty",
       kHead + example + "030000000000002A\r\n",
       97,
       1,
       2,
       {{"", ""}},
       false},
      {"check mismatch during a window operation",
       kHead + example + "030000000000002A\r\n",
       -1,
       1,
       2,
       {{"", ""}},
       false},
      {"missing end record", kHead + example, 0, 0, 0, {}, true},
      {"fewer than two lines", std::string("414243000000003A"), 0, 0, 0, {}, true},
      {"empty file", std::string(), 0, 0, 0, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed first so the missing-file case finds nothing left by an earlier case.
    fs::remove_all(dir_ / "remote2.ini");
    const fs::path p = c.file ? Write(*c.file) : dir_ / "remote2.ini";
    common::ProgramState state;
    state.Exec_Code = c.exec_code;
    platform::ScriptedMessageBoxes boxes;
    GrLst list(5, 5);
    list.Set(1, 1, "stale");
    Load_GrLst(p, &list, state, boxes);

    EXPECT_EQ(list.Groups(), c.groups);
    EXPECT_EQ(list.Members(), c.members);
    // Row and column 0 lie outside the 1-based table and always read empty.
    EXPECT_EQ(list(0, 0), "");
    for (int g = 1; g <= list.Groups(); ++g) {
      for (int m = 1; m <= list.Members(); ++m) {
        const auto& row = c.cells[static_cast<std::size_t>(g - 1)];
        // Cells beyond a group's expected row must read empty, since Members() is the size of the
        // widest group.
        const std::string want = m <= static_cast<int>(row.size()) ? row[m - 1] : "";
        EXPECT_EQ(list(g, m), want) << g << "," << m;
      }
    }
    if (c.box) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, "140:Remote2.ini File Format Error ");
      EXPECT_EQ(boxes.shown[0].title, "ERROR");
      EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
    } else {
      EXPECT_TRUE(boxes.shown.empty());
    }
  }
}

// heads groups of one, then one group of `members` + 1 records, with the
// right check.
std::string WideLastGroup(int heads, int members) {
  std::vector<std::string> records;
  std::string body;
  char rec[17];
  for (int i = 0; i < heads; ++i) {
    std::snprintf(rec, sizeof rec, "%012X003A", i);
    records.emplace_back(rec);
  }
  for (int i = 0; i < members; ++i) {
    std::snprintf(rec, sizeof rec, "%012X003B", i);
    records.emplace_back(rec);
  }
  for (const std::string& r : records) body += r + "\r\n";
  // The end record is the two-digit check, twelve zeros and the 2A mark.
  return kHead + body + GrLst_Check(records) + "000000000000" + "2A\r\n";
}

// Peak resident size of the process; ru_maxrss only grows, so a difference of two readings is the
// rise in the peak between them.
long PeakKib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(GroupListFile, OneWideGroupTakesMemoryByTheFileNotGroupsTimesWidth) {
  // 3000 x 3001 cells of a dense table took 290 MB; the records themselves
  // are a few hundred KB.
  const fs::path p = Write(WideLastGroup(3000, 3000));
  common::ProgramState state;
  platform::ScriptedMessageBoxes boxes;
  GrLst list;
  const long before = PeakKib();
  Load_GrLst(p, &list, state, boxes);
  // 64 * 1024 KiB bounds the rise in the peak to 64 MiB.
  EXPECT_LT(PeakKib() - before, 64 * 1024);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(list.Groups(), 3000);
  EXPECT_EQ(list.Members(), 3001);
  // Head 2999 is 0xBB7, so both its own cell and its last member, also numbered 2999, read
  // "000000000BB7" plus "00".
  EXPECT_EQ(list(3000, 1), "000000000BB700");
  EXPECT_EQ(list(3000, 3001), "000000000BB700");
  EXPECT_EQ(list(1, 2), "");
  // Member 5 of the last group is named "00000000000500"; head 5 of group 6 has the same name but
  // no members, so the reverse test fails.
  EXPECT_TRUE(list.InGroup("000000000BB700", "00000000000500"));
  EXPECT_FALSE(list.InGroup("00000000000500", "000000000BB700"));

  // The same file with a wrong check while an operation runs: sized, empty.
  state.Exec_Code = 97;
  std::string bad = WideLastGroup(3000, 3000);
  // The end record is 16 digits plus CRLF, so size - 18 is the first digit of the check.
  bad[bad.size() - 18] = bad[bad.size() - 18] == '0' ? '1' : '0';  // the check's first digit
  Load_GrLst(Write(bad), &list, state, boxes);
  EXPECT_LT(PeakKib() - before, 64 * 1024);
  EXPECT_EQ(list.Groups(), 3000);
  EXPECT_EQ(list.Members(), 3001);
  EXPECT_EQ(list(3000, 1), "");
}

TEST_F(GroupListFile, AFileBeyondAnyGroupListIsAFormatError) {
  std::string big = WideLastGroup(1, 1);
  // The inserted line of semicolons has no mark and would otherwise be skipped, so the refusal
  // comes from the file's size alone.
  big.insert(std::string(kHead).size(), std::string(kGrLstMaxBytes, ';') + "\r\n");
  common::ProgramState state;
  platform::ScriptedMessageBoxes boxes;
  GrLst list;
  Load_GrLst(Write(big), &list, state, boxes);
  EXPECT_TRUE(list.Empty());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "140:Remote2.ini File Format Error ");
  // Just below the bound the same list is read.
  std::string fits = WideLastGroup(1, 1);
  // The fill makes the file exactly kGrLstMaxBytes long: fits.size() plus the semicolons plus the
  // two line-end bytes.
  fits.insert(std::string(kHead).size(),
              std::string(kGrLstMaxBytes - fits.size() - 2, ';') + "\r\n");
  Load_GrLst(Write(fits), &list, state, boxes);
  EXPECT_EQ(list.Groups(), 1);
  // WideLastGroup(1, 1) names both the head and its member 0, so member 2 reads as fourteen zeros.
  EXPECT_EQ(list(1, 2), "00000000000000");
}

TEST(GrLstCheck, BringsTheRunningSumDownPastOneThousand) {
  struct {
    std::vector<std::string> records;
    const char* check;
  } const cases[] = {
      {{}, "00"},
      {{"0000000000000001"}, "01"},
      // 0xFF * 3 + 0xEB = 1000 stays; one more byte passes 1000.
      {{"FFFFFFEB00000000"}, "E8"},
      {{"FFFFFFEB00000001"}, "01"},
      {{"FFFFFFFF0000003A", "3F0000000000003B"}, "C8"},
      // Eight bytes of 0xFF, five times: 10200 -> 200.
      {std::vector<std::string>(5, "FFFFFFFFFFFFFFFF"), "C8"},
  };
  for (const auto& c : cases) EXPECT_EQ(GrLst_Check(c.records), c.check);
}

// InGroup is true only when the device name heads a group and the file name is another cell of
// that group, comparing the first 14 characters.
TEST(GrLst, InGroupNeedsTheDeviceModuleAsHead) {
  GrLst list(2, 3);
  list.Set(1, 1, "41424300000000");  // module B heads group 1
  list.Set(1, 2, "41424400000000");
  list.Set(2, 1, "51000000000000");
  list.Set(2, 2, "52000000000000");
  list.Set(2, 3, "53000000000000");
  // Whole 40-character names: only the first 14 characters count.
  const std::string B = "4142430000000099887766554433221100FFEE00";
  const std::string A = "41424400000000AABBCCDDEEFF00112233445566";
  struct {
    const char* name;
    std::string device, file;
    bool in;
  } const cases[] = {
      {"member file into head device", B, A, true},
      {"head file into member device", A, B, false},
      {"head against itself is no member", B, B, false},
      {"third member of a later group", "51000000000000", "53000000000000", true},
      {"members of different groups", "51000000000000", A, false},
      {"empty names never match empty cells", "", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(list.InGroup(c.device, c.file), c.in) << c.name;
  EXPECT_FALSE(GrLst().InGroup(B, A));
  EXPECT_TRUE(GrLst().Empty());
  EXPECT_EQ(list(3, 1), "");
  // Indices outside the table read as empty rather than failing.
  EXPECT_EQ(list(-1, 1), "");
}

}  // namespace
}  // namespace params
