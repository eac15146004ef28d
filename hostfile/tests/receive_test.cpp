// The pieces every device-to-host receive shares: the binary answer framed
// by its content, the names a device may give, the receive file and the
// replacement of a host file.
#include "hostfile/receive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devsim/file_xfer_cmd.h"
#include "hostfile/receive_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/link_bench.h"

namespace hostfile {
namespace {

namespace fs = std::filesystem;

using testsupport::ReadAll;

// Header of A.BIN, 3 bytes: "A.BIN 2024/01/02 03:04:05 00000003".
const std::string kHeader =
    "2401412E42494E20323032342F30312F30322030333A30343A30352030303030303030334A\r\n";
const std::string kEcho = "U4AA.BIN\r\nU\r\n";

struct Fed {
  BinaryReply::Step step;
  std::string written;
  std::string refusal;
};

// Feeds the pieces in order into one reply writing to an anonymous temporary file and stops at the
// first step other than kMore, so pieces after a settled step are never fed. It then flushes and
// rewinds so the read-back starts at the first byte the reply wrote. Empty pieces are fed like any
// other.
Fed Feed(const std::vector<std::string>& pieces,
         BinaryReply::Names names = BinaryReply::Names::kBareName) {
  std::FILE* f = std::tmpfile();
  BinaryReply reply(f, names);
  BinaryReply::Step step = BinaryReply::Step::kMore;
  for (const std::string& p : pieces) {
    step = reply.Feed(p);
    if (step != BinaryReply::Step::kMore) break;
  }
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) out += static_cast<char>(c);
  std::fclose(f);
  return {step, out, reply.refusal()};
}

// The written file holds the data together with its closing mark; Take_Receive_File below keeps
// only the promised byte count, which drops the mark.
TEST(BinaryReply, AnyCutOfTheAnswerGivesTheSameFile) {
  const std::string answer = kEcho + kHeader + "xyz" + "[D]";
  // Each first cut point from 0 to the full length, paired with every seventh second cut after it,
  // yields three pieces. Any of them may be empty, so the echo, the header, the data or the mark
  // may be split anywhere.
  for (std::size_t a = 0; a <= answer.size(); ++a) {
    for (std::size_t b = a; b <= answer.size(); b += 7) {
      SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
      const Fed r = Feed({answer.substr(0, a), answer.substr(a, b - a), answer.substr(b)});
      ASSERT_EQ(r.step, BinaryReply::Step::kComplete);
      ASSERT_EQ(r.written, "xyz[D]");
    }
  }
}

TEST(BinaryReply, Outcomes) {
  // "../x 2024/01/02 03:04:05 00000000"
  const std::string path_name =
      kEcho +
      "23012E2E2F7820323032342F30312F30322030333A30343A3035203030303030303030"
      "92\r\n[C]";
  // ":\GRP3\LINE1\BLOB.BIN 2024/01/02 03:04:05 00000003"
  const std::string full_path =
      kEcho +
      "34013A5C475250335C4C494E45315C424C4F422E42494E20323032342F30312F30322030333A30343A3035"
      "203030303030303033A9\r\nxyz[C]";
  using Names = BinaryReply::Names;
  // names defaults to kBareName, so only the rows that test the any-name mode set it.
  struct Case {
    const char* what;
    std::string answer;
    BinaryReply::Step step;
    Names names = Names::kBareName;
  } cases[] = {
      {"complete", kEcho + kHeader + "xyz[C]", BinaryReply::Step::kComplete},
      {"still waiting for the mark", kEcho + kHeader + "xyz[C", BinaryReply::Step::kMore},
      {"a byte too many", kEcho + kHeader + "xyz[C]!", BinaryReply::Step::kFormatError},
      {"wrong check byte", kEcho + kHeader.substr(0, 72) + "4B\r\nxyz[C]",
       BinaryReply::Step::kFormatError},
      {"refused", kEcho + "330:File not found%", BinaryReply::Step::kRefused},
      {"length not hex", kEcho + "Z1", BinaryReply::Step::kFormatError},
      {"a path for a name", path_name, BinaryReply::Step::kBadName},
      {"a full device path for a name", full_path, BinaryReply::Step::kBadName},
      // Where the caller names the host file, any name of a sound record.
      {"any name: a path", path_name, BinaryReply::Step::kComplete, Names::kAnyName},
      {"any name: a full device path", full_path, BinaryReply::Step::kComplete, Names::kAnyName},
      {"any name: still the check byte", kEcho + kHeader.substr(0, 72) + "4B\r\nxyz[C]",
       BinaryReply::Step::kFormatError, Names::kAnyName},
  };
  // Each answer arrives as a single piece, so these rows test the verdict alone and not the
  // splitting.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Feed({c.answer}, c.names).step, c.step);
  }
  // The refusal text is everything before the final "%", which is not part of it.
  EXPECT_EQ(Feed({kEcho + "330:File not found%"}).refusal, "330:File not found");
}

// The device's refusal is read from the end of what arrived, wherever its
// blocks ended: a number of up to four digits, ":", text, "%" last.
TEST(RefusalAtEnd, ReadsTheDevicesTextAtTheEnd) {
  const std::string block(1024, 'd');
  using Cut = CutShort;
  // cut defaults to kBytes; the kRecordPairs rows hold a refusal that follows hex record digits.
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::optional<std::string> refusal;
    Cut cut = Cut::kBytes;
  } cases[] = {
      {"in place of the data", {"330:File not found%"}, "330:File not found"},
      {"after a block", {block, "337:File Read Error%"}, "337:File Read Error"},
      {"the text cut over reads",
       {block, block.substr(0, 1000), block.substr(1000) + "33", "7:File Read", " Error%"},
       "337:File Read Error"},
      {"inside a block", {block.substr(0, 500) + "337:File Read Error%"}, "337:File Read Error"},
      {"after bytes that are no text",
       {std::string("\x01\xB2") + "337:File Read Error%"},
       "337:File Read Error"},
      {"a colon in the text", {block + "150:Busy: try later%"}, "150:Busy: try later"},
      {"four digits",
       {block + "1202:The number of files is over!%"},
       "1202:The number of files is over!"},
      {"an empty text", {block + "338:%"}, "338:"},
      {"zeros before the number are the data's",
       {"x00337:File Read Error%"},
       "337:File Read Error"},
      {"digits before it: four at most", {"123456337:File Read Error%"}, "6337:File Read Error"},
      // A record cut short is whole hex pairs from its line's start.
      {"after a record's odd digits",
       {"0102\r\n2202303035337:File Read Error%"},
       "337:File Read Error",
       Cut::kRecordPairs},
      {"after a record's even digits", {"0102\r\n22023030351202:x%"}, "1202:x", Cut::kRecordPairs},
      {"after a record's pairs, two digits",
       {"0102\r\n22023A3D64:x%"},
       "64:x",
       Cut::kRecordPairs},
      {"after whole lines",
       {"0102\r\n337:File Read Error%"},
       "337:File Read Error",
       Cut::kRecordPairs},
      {"data after it", {block + "337:File Read Error%x"}, std::nullopt},
      {"no digits", {block + ":File Read Error%"}, std::nullopt},
      {"no colon", {block + "337 File Read Error%"}, std::nullopt},
      {"a line end in it", {block + "337:File\r\nRead%"}, std::nullopt},
      {"a second percent", {block + "337:50% done%"}, std::nullopt},
      {"a look-alike followed by more",
       {std::string("337:x%") + std::string(1018, 'd')},
       std::nullopt},
      {"nothing", {block}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case feeds the same pieces to the incremental tail and gathers them into one string, so
    // both readers see identical bytes.
    ReceivedTail tail;
    std::string all;
    for (const std::string& p : c.pieces) {
      tail.Add(p);
      all += p;
    }
    // The number is at most four decimal digits and does not start with zero. In "123456337:" it
    // is 6337, and in "x00337:" the zeros are left to the data and the number is 337. With
    // kRecordPairs the digits in front of the number on its line must be whole pairs. In
    // 2202303035337 there are 13 digits, which leaves 10 before 337, an even count.
    EXPECT_EQ(tail.Refusal(c.cut), c.refusal);
    // The whole-string reader must agree with the incremental tail, however the pieces were cut.
    EXPECT_EQ(Refusal_At_End(all, c.cut), c.refusal);
    // Ends_In_Percent depends only on the last byte received, whether or not the text before it
    // forms a refusal.
    EXPECT_EQ(tail.Ends_In_Percent(), all.back() == '%');
    // After Clear the tail holds nothing, so an earlier refusal cannot be reported again.
    tail.Clear();
    EXPECT_EQ(tail.Refusal(), std::nullopt);
  }
  // A long reception keeps its end.
  ReceivedTail tail;
  // 100 blocks are 102400 bytes. The tail must still find the refusal after them while holding
  // fewer than 8 blocks, which is 8192 bytes.
  for (int i = 0; i < 100; ++i) tail.Add(block);
  tail.Add("337:File Read Error%");
  EXPECT_EQ(tail.Refusal(), "337:File Read Error");
  EXPECT_LT(tail.view().size(), 8 * block.size());
}

// Once the data runs, data that ends as a refusal settles into one with its
// text; anything else leaves the reply waiting.
TEST(BinaryReply, DataThatEndsAsARefusalSettles) {
  // The header promises 2000 bytes, but each case below sends at most one 1024-byte block. The
  // data is therefore still running whenever a refusal shows up.
  const std::string header = devsim::FileHeaderRecord("B.BIN", "2024/01/02 03:04:05", 2000, false);
  const std::string data(1024, 'd');
  struct Case {
    const char* what;
    std::string answer;
    BinaryReply::Step step;
    std::string refusal;
  } cases[] = {
      {"in the echo", "U4AB.BIN\r\n", BinaryReply::Step::kMore, ""},
      {"in the header", kEcho + header.substr(0, 10), BinaryReply::Step::kMore, ""},
      {"right after the header", kEcho + header + "337:File Read Error%",
       BinaryReply::Step::kRefused, "337:File Read Error"},
      {"after a block", kEcho + header + data + "337:File Read Error%", BinaryReply::Step::kRefused,
       "337:File Read Error"},
      {"inside a block", kEcho + header + data.substr(0, 9) + "337:File Read Error%",
       BinaryReply::Step::kRefused, "337:File Read Error"},
      {"a block", kEcho + header + data, BinaryReply::Step::kMore, ""},
      {"a percent of the data", kEcho + header + data + "%", BinaryReply::Step::kMore, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* f = std::tmpfile();
    BinaryReply reply(f, BinaryReply::Names::kBareName);
    // Feed alone never settles any of these answers. Only Settled turns a refusal-shaped end into
    // kRefused; everything else stays kMore.
    ASSERT_EQ(reply.Feed(c.answer), BinaryReply::Step::kMore);
    // Ends_As_Refusal is true only for the rows that settle as refused. A bare "%" after data does
    // not count.
    EXPECT_EQ(reply.Ends_As_Refusal(), c.step == BinaryReply::Step::kRefused);
    // A trailing percent is reported only once the header has been read, so the echo and header
    // rows always give false.
    EXPECT_EQ(reply.Ends_In_Percent(), reply.header_seen() && c.answer.back() == '%');
    EXPECT_EQ(reply.Settled(), c.step);
    // refusal stays empty unless Settled found a refusal.
    EXPECT_EQ(reply.refusal(), c.refusal);
    std::fclose(f);
  }
}

TEST(FileHeader, Fields) {
  // kHeader is the well-formed header from above, so both the hex and the check byte must pass.
  const FileHeader h = Parse_File_Header(kHeader);
  EXPECT_TRUE(h.hex_ok);
  EXPECT_TRUE(h.sum_ok);
  EXPECT_EQ(h.name, "A.BIN");
  EXPECT_EQ(h.size_digits, "00000003");
  // "A 1 2 7 9": only the text between the third and the fourth blank.
  const FileHeader four = Parse_File_Header("0B014120312032203720396A\r\n");
  EXPECT_TRUE(four.sum_ok);
  EXPECT_EQ(four.name, "A");
  // The size digits are kept as text, not parsed, so "7" and "00000003" both pass through
  // unchanged.
  EXPECT_EQ(four.size_digits, "7");
}

// A bare name rejects the empty name, ".", "..", slashes, backslashes, colons, control bytes, DEL
// and non-ASCII bytes. The entry form adds one backslash level, so it allows two parts but not
// three, and neither part may be a dot name or empty.
TEST(DeviceNames, BareAndEntryNames) {
  struct Case {
    const char* name;
    bool bare;
    bool entry;  // with a leading "\"
  } cases[] = {
      {"A.BIN", true, true},
      {"lower.txt", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"a/b", false, false},
      {"a\\b", false, true},
      {"C:x", false, false},
      {"a\rb", false, false},
      {"a\x7f", false, false},
      {"\xe3\x81\x82", false, false},
      {"a\\b\\c", false, false},
      {"SYSTEM\\CM.SYS", false, true},
      {"..\\x", false, false},
      {"a\\", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bare_Name_Ok(c.name), c.bare);
    std::vector<std::string> parts;
    // parts is reused across cases and only the return value is checked.
    EXPECT_EQ(Entry_Name_Split(std::string("\\") + c.name, parts), c.entry);
    // A name without the leading backslash is never an entry name, even when it is a valid bare
    // name.
    EXPECT_FALSE(Entry_Name_Split(c.name, parts));
  }
}

TEST(ReceiveFiles, CreatedExclusivelyFromTheBase) {
  testsupport::LinkTempDir dir;
  // Names are remote<N>.tmp, starting at the given base and moving to the next number when a name
  // exists. The first call takes 500 and the second, finding it, takes 501.
  const std::string first = Tmp_File_Create(dir.path(), 500);
  EXPECT_EQ(first, (dir.path() / "remote500.tmp").string());
  EXPECT_EQ(Tmp_File_Create(dir.path(), 500), (dir.path() / "remote501.tmp").string());
  // Together with the two files already created, this makes every name from remote500.tmp to
  // remote628.tmp exist before the next call from base 500.
  for (int i = 502; i <= 628; ++i)
    std::ofstream(dir.path() / ("remote" + std::to_string(i) + ".tmp"));
  // Every candidate taken: none, rather than one that may hold old data.
  EXPECT_EQ(Tmp_File_Create(dir.path(), 500), "");
  // A directory that does not exist gives the same empty result as one where every name is taken.
  EXPECT_EQ(Tmp_File_Create(dir.path() / "gone", 1), "");
}

TEST(ReceiveFiles, HostFileReplacedWhole) {
  testsupport::LinkTempDir dir;
  const fs::path source = dir.path() / "in", target = dir.path() / "out";
  // The source holds 12 bytes: 9 of data and the 3-byte mark.
  std::ofstream(source, std::ios::binary) << "new bytes[C]";
  std::ofstream(target, std::ios::binary) << "an older, longer file";
  ::chmod(target.c_str(), 0640);
  // The count 9 keeps "new bytes" and drops "[C]". The longer old target is replaced whole, not
  // overwritten from its start, so none of its tail remains.
  ASSERT_TRUE(Take_Receive_File(source.string(), 9, target.string()));
  EXPECT_EQ(ReadAll(target), "new bytes");
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The replaced file keeps the 0640 permission bits the old target had.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The receive file itself took the name.
  EXPECT_FALSE(fs::exists(source));
  // A source shorter than promised, or no folder: the old file stays.
  std::ofstream(source, std::ios::binary) << "short";
  // The source holds 5 bytes but 100 are promised, so the call fails and the target keeps its
  // earlier content.
  EXPECT_FALSE(Take_Receive_File(source.string(), 100, target.string()));
  EXPECT_EQ(ReadAll(target), "new bytes");
  // The bytes form fails when the target's folder is missing.
  EXPECT_FALSE(Install_Host_Bytes("x", (dir.path() / "gone" / "out").string()));
  // The copying form leaves its source where it is, for a receiver that
  // writes the next file into it.
  ASSERT_TRUE(Install_Host_File(source.string(), 5, target.string()));
  EXPECT_EQ(ReadAll(target), "short");
  EXPECT_TRUE(fs::exists(source));
  // Only "in" and "out" remain, so no receive or temporary file is left behind by any of the
  // calls.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Every way a received file becomes a host file: a new one gets what a
// plain create gives under the umask, a replaced one keeps its permission
// bits, never a set-id or sticky bit.
TEST(ReceiveFiles, NewHostFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
  using testsupport::ModeOf;
  testsupport::LinkTempDir dir;
  const fs::path source = dir.path() / "in";
  // Each writer takes the target path and reports success, so the same checks run against all
  // three ways of installing.
  const struct {
    const char* name;
    std::function<bool(const std::string&)> install;
  } writers[] = {{"Take_Receive_File",
                  [&](const std::string& target) {
                    // The source is rewritten before each call because Take_Receive_File moves it
                    // onto the target.
                    std::ofstream(source, std::ios::binary) << "bytes";
                    return Take_Receive_File(source.string(), 5, target);
                  }},
                 {"Install_Host_File",
                  [&](const std::string& target) {
                    std::ofstream(source, std::ios::binary) << "bytes";
                    return Install_Host_File(source.string(), 5, target);
                  }},
                 {"Install_Host_Bytes",
                  [](const std::string& target) { return Install_Host_Bytes("bytes", target); }}};
  // For each writer and umask, the first install creates a fresh file whose mode must match the
  // umask case. Each replaced-mode case then sets the mode beforehand, installs over it and checks
  // both the resulting mode and the content.
  for (const auto& w : writers) {
    for (const testsupport::UmaskCase& c : testsupport::kUmaskCases) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(c.mask));
      testsupport::ScopedUmask mask(c.mask);
      // The name includes the writer and the mask, so the first install in each pair always
      // creates a new file instead of replacing one.
      const fs::path target = dir.path() / (std::string(w.name) + std::to_string(c.mask));
      ASSERT_TRUE(w.install(target.string()));
      EXPECT_EQ(ModeOf(target), c.new_mode);
      for (const testsupport::ReplacedModeCase& m : testsupport::kReplacedModeCases) {
        SCOPED_TRACE(::testing::Message() << std::oct << m.before);
        ASSERT_EQ(::chmod(target.c_str(), m.before), 0);
        ASSERT_TRUE(w.install(target.string()));
        EXPECT_EQ(ModeOf(target), m.after);
        EXPECT_EQ(ReadAll(target), "bytes");
      }
    }
  }
}
}  // namespace
}  // namespace hostfile
