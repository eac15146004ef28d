/*
 * Tests the PRM parameter file: Para_Save_HD writes the upload lines of one or two blocks,
 * Prm_Read_Records reads them back as fixed-place records for the offline load, and Prm_Read_Lines
 * reads them as plain lines for the download. Images builds parameter images whose lines all
 * differ and cuts them into SendBuf1 and SendBuf2 with CutLines, so the file bytes can be compared
 * straight against those buffers. Each fixture test runs in its own new temporary directory and
 * keeps one program state and one set of scripted message boxes, where failed saves report. The
 * tests cover saves, file modes and read faults.
 */
#include "params/prm_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/state.h"
#include "platform/msgbox.h"
#include "tests/support/file_bytes.h"

namespace params {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Images whose every line differs, with upload lines built from them.
ParamImages Images(std::int16_t gen) {
  ParamImages im;
  std::string b1, b2;
  // Each pass appends two hex characters, so each block image is 2048 characters long.
  for (int i = 0; i < 1024; ++i) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The pair is the low byte of i*7 in hex. For i = 3 that is 21, written as "15".
    b1 += {kHex[(i * 7 >> 4) & 15], kHex[i * 7 & 15]};
    // The high digit follows i*13 and the low digit follows i*3+1, so block 2 differs from block
    // 1. For i = 1 this gives "04", where block 1 has "07".
    b2 += {kHex[(i * 13 >> 4) & 15], kHex[(i * 3 + 1) & 15]};
  }
  im.Prm_Blk1.AssignAll(b1);
  im.Prm_Blk2.AssignAll(b2);
  // The save writes these cut lines, not the raw images, so the tests compare file bytes against
  // SendBuf1 and SendBuf2.
  im.SendBuf1 = CutLines<kBlockLines>(im.Prm_Blk1);
  im.SendBuf2 = CutLines<kBlockLines>(im.Prm_Blk2);
  // Dev_Gen decides whether block 2 goes into the file: 32 records for generation 0 and 64 for the
  // others tested.
  im.Dev_Gen = gen;
  return im;
}

class PrmFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's of the template in place, which the writable data() of a
    // std::string allows.
    std::string tmpl = (fs::temp_directory_path() / "prm-XXXXXX").string();
    // A failed ASSERT in SetUp ends the test before it can touch a directory that does not exist.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the bytes unchanged in binary mode. Every call with the default name replaces the
  // previous T.PRM, so a loop of cases can reuse one file.
  fs::path Put(const std::string& bytes, const char* name = "T.PRM") {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  // Counts the directory's entries. A count of one after a save shows that no temporary file was
  // left next to the target.
  std::size_t FilesInDir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
  // Para_Save_HD reads Exec_Code from this state and writes Com_Err_Msg into it when an automation
  // run fails.
  common::ProgramState state_;
  // Records every message box the code under test shows, so tests can check the text, title and
  // style.
  platform::ScriptedMessageBoxes boxes_;
};

// A saved PRM file is the user's, as a plain create makes it; a file it
// replaces keeps its permission bits, never a set-id or sticky bit.
TEST_F(PrmFile, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
  using testsupport::ModeOf;
  for (const testsupport::UmaskCase& c : testsupport::kUmaskCases) {
    SCOPED_TRACE(c.mask);
    testsupport::ScopedUmask mask(c.mask);
    // Each mask gets its own file name, so the first save in the loop always creates a file and
    // never replaces one.
    const fs::path p = dir_ / ("NEW" + std::to_string(c.mask) + ".PRM");
    ASSERT_EQ(Para_Save_HD(p, Images(1), state_, boxes_), 1);
    EXPECT_EQ(ModeOf(p), c.new_mode);
    for (const testsupport::ReplacedModeCase& m : testsupport::kReplacedModeCases) {
      SCOPED_TRACE(::testing::Message() << std::oct << m.before);
      // The mode is set before each replacement, and the following save must leave the mode given
      // in the case's after value.
      ASSERT_EQ(::chmod(p.c_str(), m.before), 0);
      // Generation 0 writes a shorter file than the generation 1 file it replaces.
      ASSERT_EQ(Para_Save_HD(p, Images(0), state_, boxes_), 1);
      EXPECT_EQ(ModeOf(p), m.after);
    }
  }
}

TEST_F(PrmFile, SaveAndReadBackEveryGeneration) {
  struct {
    std::int16_t gen;
    std::size_t records;
    std::int16_t loaded_gen;
  } const cases[] = {{0, 32, 0}, {1, 64, 1}, {2, 64, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gen);
    const ParamImages im = Images(c.gen);
    const fs::path p = dir_ / "SAVE.PRM";
    ASSERT_EQ(Para_Save_HD(p, im, state_, boxes_), 1);

    std::string want;
    for (const auto& l : im.SendBuf1) want += l;
    // The file holds block 1's lines and then, only for 64 records, block 2's lines.
    if (c.records == 64)
      for (const auto& l : im.SendBuf2) want += l;
    const std::string bytes = Slurp(p);
    // Every record is 68 bytes: 64 data digits, a two-digit check and CR LF.
    EXPECT_EQ(bytes.size(), c.records * 68);
    EXPECT_EQ(bytes, want);
    // Record 2 is line 1 of block 1, byte for byte.
    EXPECT_EQ(bytes.substr(68, 68), im.SendBuf1[1]);

    const PrmRecords rec = Prm_Read_Records(p);
    ASSERT_EQ(rec.fault, PrmFault::kNone);
    EXPECT_EQ(rec.Dev_Gen, c.loaded_gen);
    ASSERT_EQ(rec.records.size(), c.records);
    for (std::size_t i = 0; i < c.records; ++i)
      EXPECT_EQ(rec.records[i], i < 32 ? im.SendBuf1[i] : im.SendBuf2[i - 32]) << i;

    const PrmLines lines = Prm_Read_Lines(p);
    ASSERT_EQ(lines.fault, PrmFault::kNone);
    ASSERT_EQ(lines.lines.size(), c.records);
    EXPECT_EQ(lines.lines[31], im.SendBuf1[31]);
    EXPECT_TRUE(boxes_.shown.empty());
  }
}

TEST_F(PrmFile, OverwritingTheLongerFileLeavesNoStaleRecords) {
  const fs::path p = dir_ / "SAVE.PRM";
  ASSERT_EQ(Para_Save_HD(p, Images(1), state_, boxes_), 1);
  ASSERT_EQ(Para_Save_HD(p, Images(0), state_, boxes_), 1);
  // A 64-record file replaced by a 32-record save must shrink to exactly 32 * 68 bytes.
  EXPECT_EQ(fs::file_size(p), 32u * 68);
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST(PrmContent, RecordsFitTheirFixedWidth) {
  ParamImages im;  // upload lines never built: empty strings
  im.SendBuf1[0] = std::string(70, 'A');
  // Prm_Content builds the file's bytes without writing them, so the record width can be checked
  // directly.
  const std::string bytes = Prm_Content(im);
  ASSERT_EQ(bytes.size(), 32u * 68);
  EXPECT_EQ(bytes.substr(0, 68), std::string(68, 'A'));
  // An empty upload line still takes a full 68-byte record filled with blanks, so records keep
  // their fixed places.
  EXPECT_EQ(bytes.substr(68, 68), std::string(68, ' '));
}

TEST_F(PrmFile, FailedSaveKeepsTheOldFileAndReports) {
  const fs::path p = Put("OLD CONTENT");
  platform::AtomicWriteOptions fail_write;
  // A before_commit hook that returns false stops the atomic write before the target is replaced.
  fail_write.before_commit = [](const fs::path&) { return false; };

  // Para_Save_HD returns 0 on failure and 1 on success.
  EXPECT_EQ(Para_Save_HD(p, Images(1), state_, boxes_, fail_write), 0);
  EXPECT_EQ(Slurp(p), "OLD CONTENT");
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left behind
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, p.string() + "\r\n is not accessible.");
  EXPECT_EQ(boxes_.shown[0].title, "Save");
  EXPECT_EQ(boxes_.shown[0].style, 4112);
  // In a window run the failure goes to a message box only, and Com_Err_Msg stays empty.
  EXPECT_EQ(state_.Com_Err_Msg, "");

  // An automation client hears of it instead.
  state_.Exec_Code = common::op::parameter_upload;
  // A missing parent folder makes the save fail. In this run kind the message box count stays at
  // one.
  EXPECT_EQ(Para_Save_HD(dir_ / "missing" / "X.PRM", Images(0), state_, boxes_), 0);
  EXPECT_EQ(state_.Com_Err_Msg, "101:File access error.");
  EXPECT_EQ(boxes_.shown.size(), 1u);

  // A folder in the file's place stays as it was.
  fs::create_directory(dir_ / "D.PRM");
  // Back in a window run, the save refuses to replace a directory and returns 0.
  state_.Exec_Code = common::op::Window;
  EXPECT_EQ(Para_Save_HD(dir_ / "D.PRM", Images(0), state_, boxes_), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "D.PRM"));
}

std::string Lines(const ParamImages& im, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i < 32 ? im.SendBuf1[i] : im.SendBuf2[i % 32];
  return out;
}

TEST_F(PrmFile, MalformedFilesNameTheFaultyLine) {
  const ParamImages im = Images(1);
  const std::string good = Lines(im, 32);
  std::string wrong_sum = good;
  wrong_sum[5 * 68 + 65] = wrong_sum[5 * 68 + 65] == '0' ? '1' : '0';
  std::string lower = good;
  for (std::size_t i = 0; i < 66; ++i)
    lower[3 * 68 + i] = static_cast<char>(std::tolower(lower[3 * 68 + i]));
  std::string not_hex = good;
  not_hex[7 * 68 + 10] = 'G';
  std::string blank_pair = good;
  // Offset 64 is the first check character, so a blank there is a non-hex check rather than a
  // length fault.
  blank_pair[9 * 68 + 64] = ' ';
  std::string trailing_blank = good;
  trailing_blank.insert(4 * 68 + 66, " ");
  std::string with_empty = good;
  with_empty.insert(2 * 68, "\r\n");
  const std::string no_final_crlf = good.substr(0, good.size() - 2);

  struct {
    const char* name;
    std::string bytes;
    PrmFault lines_fault;    // the download's reading
    PrmFault records_fault;  // the offline load's reading
    std::size_t at;
    std::int16_t gen;
  } const cases[] = {
      {"33 lines", Lines(im, 33), PrmFault::kNone, PrmFault::kNone, 0, 1},
      {"1 line", Lines(im, 1), PrmFault::kNone, PrmFault::kNone, 0, 1},
      {"lower-case digits", lower, PrmFault::kNone, PrmFault::kNone, 0, 0},
      {"last line without CR LF", no_final_crlf, PrmFault::kNone, PrmFault::kNone, 0, 0},
      {"wrong check at line 5", wrong_sum, PrmFault::kNone, PrmFault::kWrongSum, 5, 0},
      {"non-hex digit at line 7", not_hex, PrmFault::kNone, PrmFault::kNotHex, 7, 0},
      {"non-hex check at line 9", blank_pair, PrmFault::kNone, PrmFault::kNotHex, 9, 0},
      {"trailing blank on line 4", trailing_blank, PrmFault::kLineLength, PrmFault::kLineLength, 4,
       0},
      {"cut inside line 20", good.substr(0, 20 * 68 + 30), PrmFault::kLineLength,
       PrmFault::kLineLength, 20, 0},
      // Records sit at fixed places: the empty line's CR LF starts record 3.
      {"empty line before line 2", with_empty, PrmFault::kNone, PrmFault::kNotHex, 2, 0},
      {"65 lines", Lines(im, 65), PrmFault::kTooManyLines, PrmFault::kTooManyLines, 64, 1},
      {"empty file", "", PrmFault::kNone, PrmFault::kNoData, 0, 0},
      {"only empty lines", "\r\n\r\n", PrmFault::kNone, PrmFault::kNoData, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = Put(c.bytes);
    const PrmLines l = Prm_Read_Lines(p);
    EXPECT_EQ(l.fault, c.lines_fault);
    // On a fault the reading names the line and returns no lines at all.
    if (c.lines_fault != PrmFault::kNone) {
      EXPECT_EQ(l.line, c.at);
      EXPECT_TRUE(l.lines.empty());
    }
    const PrmRecords r = Prm_Read_Records(p);
    EXPECT_EQ(r.fault, c.records_fault);
    if (c.records_fault != PrmFault::kNone) {
      EXPECT_EQ(r.line, c.at);
      EXPECT_TRUE(r.records.empty());  // nothing to commit from a refused file
    } else {
      EXPECT_EQ(r.Dev_Gen, c.gen);
    }
  }
}

TEST_F(PrmFile, DownloadViewKeepsEmptyLinesInPlace) {
  const ParamImages im = Images(0);
  std::string bytes = Lines(im, 3);
  bytes.insert(68, "\r\n");
  const PrmLines l = Prm_Read_Lines(Put(bytes));
  ASSERT_EQ(l.fault, PrmFault::kNone);
  // The empty line counts as one of the four lines and keeps its position, so later lines shift by
  // one.
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_EQ(l.lines[0], im.SendBuf1[0]);
  EXPECT_EQ(l.lines[1], "");
  EXPECT_EQ(l.lines[2], im.SendBuf1[1]);
}

TEST_F(PrmFile, MissingFileIsUnreadable) {
  const PrmLines l = Prm_Read_Lines(dir_ / "NONE.PRM");
  EXPECT_EQ(l.fault, PrmFault::kUnreadable);
  // ec carries the operating system's error for the failed open.
  EXPECT_EQ(l.ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(Prm_Read_Records(dir_ / "NONE.PRM").fault, PrmFault::kUnreadable);
}

TEST(TextLines, SplitsAtEveryLineEnd) {
  // CR LF, a lone CR and a lone LF each end a line.
  EXPECT_EQ(TextLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // A final line end adds no empty last line, but an empty line between two line ends is kept.
  EXPECT_EQ(TextLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(TextLines("").empty());
}

}  // namespace
}  // namespace params
