// The file loop: opening and creating the files, the outputs, the choice of
// format by name, long files read in pieces, and calls side by side.
#include <limits.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "checker/tests/checker_fixture.h"

namespace checker_test {
namespace {

namespace fs = std::filesystem;

const std::string kS1 = SRec('1', "0000", DataHex(16));  // 42 characters
const std::string kS9 = "S9030000FC";
const std::string kI0 = IRec(0x00, 0x0000, DataHex(16));
const std::string kIEnd = ":00000001FF";
const std::string kSFile = kS1 + "\r\n" + kS9 + "\r\n";
const std::string kIFile = kI0 + "\r\n" + kIEnd + "\r\n";

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The last S-record of s without its line end.
std::string LastRecord(const std::string& s) {
  std::string last = s.substr(s.rfind('S'));
  return last.substr(0, last.find_first_of("\r\n"));
}

using FileLoop = CheckerTest;

TEST_F(FileLoop, EmptyInputPassesAndCreatesEmptyOutputs) {
  EXPECT_EQ(CheckFile(Write("empty.dat", "")), (Outcome{0, 0, 0, kUnwritten}));
  EXPECT_EQ(Out1(), "");
  EXPECT_EQ(Out2(), "");
}

TEST_F(FileLoop, NoFileNameCreatesNothing) {
  const std::string in = Write("t.s", kSFile + "\x1A" + "tail");
  EXPECT_EQ(Check(in, QUENBY_S2_NO_FILE, QUENBY_S2_NO_FILE), (Outcome{0, 0, 0, 0xFC}));
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"t.s"});
}

TEST_F(FileLoop, NoFileNameMustMatchExactly) {
  const std::string in = Write("t.s", kSFile);
  EXPECT_EQ(Check(in, Path("NULL___"), QUENBY_S2_NO_FILE).result, 0);
  EXPECT_EQ(Read(Path("NULL___")), kSFile);
}

TEST_F(FileLoop, ExistingOutputsAreEmptied) {
  Write("out1.tmp", std::string(100000, 'x'));
  Write("out2.tmp", "old tail");
  EXPECT_EQ(CheckFile(Write("t.s", kSFile)).result, 0);
  EXPECT_EQ(Out1(), kSFile);
  EXPECT_EQ(Out2(), "");
}

TEST_F(FileLoop, MissingInputCreatesNoOutput) {
  EXPECT_EQ(CheckFile(Path("missing.s")), (Outcome{1, 0, 0, kUnwritten}));
  EXPECT_TRUE(Listing(dir_).empty());
}

TEST_F(FileLoop, UncreatableOutputs) {
  const std::string in = Write("t.s", kSFile);
  EXPECT_EQ(Check(in, Path("no/out1.tmp"), Path("out2.tmp")), (Outcome{2, 0, 0, kUnwritten}));
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"t.s"});

  EXPECT_EQ(Check(in, Path("out1.tmp"), Path("no/out2.tmp")), (Outcome{3, 0, 0, kUnwritten}));
  EXPECT_EQ(Out1(), "");  // created before the second failed, and left for the caller
}

TEST_F(FileLoop, InputThatCannotBeReadIsResult7) {
  fs::create_directory(Path("folder.s"));
  EXPECT_EQ(CheckFile(Path("folder.s")), (Outcome{7, 0, 0, kUnwritten}));
}

TEST_F(FileLoop, FailedWritesAreReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string in = Write("t.s", kS1 + "\n" + kS1 + "\n" + kS9 + "\n" + "\x1A" + "tail");
  EXPECT_EQ(Check(in, "/dev/full", QUENBY_S2_NO_FILE), (Outcome{8, 4, 0, 0xFC}));
  EXPECT_EQ(Check(in, QUENBY_S2_NO_FILE, "/dev/full"), (Outcome{9, 4, 0, 0xFC}));
  // Nothing to write into the second output: nothing fails.
  EXPECT_EQ(Check(Write("u.s", kSFile), QUENBY_S2_NO_FILE, "/dev/full").result, 0);
}

TEST_F(FileLoop, LongPathsWorkAndOverlongOnesAreRefusedByArgument) {
  // Deeper than 255 bytes, as the copies of old were limited to.
  fs::path deep = dir_;
  for (int i = 0; i < 3; ++i) deep /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const std::string in = (deep / "data.hex").string();
  const std::string out1 = (deep / "copy_0.tmp").string();
  const std::string out2 = (deep / "copy_1.tmp").string();
  ASSERT_GT(in.size(), 300u);
  { std::ofstream(in, std::ios::binary) << kIFile << '\x1A'; }
  EXPECT_EQ(Check(in, out1, out2), (Outcome{0, 0, 0, -1}));
  EXPECT_EQ(Read(out1), kIFile);
  EXPECT_EQ(Read(out2), "\x1A");

  std::string overlong = dir_.string();
  while (overlong.size() <= PATH_MAX) overlong += "/" + std::string(200, 'x');
  overlong += ".hex";
  EXPECT_EQ(Check(overlong, out1, out2), (Outcome{1, 0, 0, kUnwritten}));
  EXPECT_EQ(Check(in, overlong, out2), (Outcome{2, 0, 0, kUnwritten}));
  EXPECT_EQ(Check(in, out1, overlong), (Outcome{3, 0, 0, kUnwritten}));
}

TEST_F(FileLoop, CallAfterAFailedCallStartsClean) {
  // Leaves the format at S-record, the counter at 3 and the end record seen.
  const std::string bad = Write("bad.dat", kS1 + "\n" + kS1 + "\n" + kS1 + "\n" + kS9 + "\nS");
  EXPECT_EQ(CheckFile(bad), (Outcome{63, 5, 1, 0xFC}));
  EXPECT_EQ(CheckFile(Write("intel.dat", kIFile)), (Outcome{0, 0, 0, -1}));
  EXPECT_EQ(CheckFile(Write("s5.dat", kS1 + "\nS5030001FB\n")), (Outcome{0, 0, 0, 0xFB}));
}

// The name decides the format where it ends in .hex or .s; otherwise the first
// record does, and then holds for the whole file.
struct ExtCase {
  std::string file;
  std::string content;
  Outcome expect;
};

class ExtensionRule : public CheckerTest, public ::testing::WithParamInterface<ExtCase> {};

TEST_P(ExtensionRule, ChoosesTheFormat) {
  const ExtCase& c = GetParam();
  EXPECT_EQ(CheckFile(Write(c.file, c.content)), c.expect) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionRule,
    ::testing::Values(
        ExtCase{"a.hex", kIFile, {0, 0, 0, -1}}, ExtCase{"a.HEX", kIFile, {0, 0, 0, -1}},
        ExtCase{"a.Hex", kSFile, {41, 1, 1, kUnwritten}}, ExtCase{"a.s", kSFile, {0, 0, 0, 0xFC}},
        ExtCase{"a.S", kIFile, {21, 1, 1, kUnwritten}}, ExtCase{".s", kSFile, {0, 0, 0, 0xFC}},
        ExtCase{"a.mot", kSFile, {0, 0, 0, 0xFC}}, ExtCase{"a.s19", kSFile, {0, 0, 0, 0xFC}},
        ExtCase{"a.srec", kIFile, {0, 0, 0, -1}}, ExtCase{"a.ihx", kIFile, {0, 0, 0, -1}},
        ExtCase{"a.hexs", kIFile, {0, 0, 0, -1}}, ExtCase{"a.ss", kIFile, {0, 0, 0, -1}},
        ExtCase{"a.hex.bak", kSFile, {0, 0, 0, 0xFC}}, ExtCase{"noext", kIFile, {0, 0, 0, -1}},
        ExtCase{"a.txt", "hello\n", {64, 1, 1, kUnwritten}},
        ExtCase{"a.dat", "s" + kS1.substr(1) + "\n", {64, 1, 1, kUnwritten}},
        ExtCase{"a.hex", "hello\n", {41, 1, 1, kUnwritten}},
        ExtCase{"a.s", "hello\n", {21, 1, 1, kUnwritten}},
        ExtCase{"mixed.dat", kS1 + "\n" + kIFile, {21, 2, 1, SAux(kS1)}},
        ExtCase{"mixed2.dat", kI0 + "\n" + kSFile, {41, 2, 1, IAux(kI0)}}));

// Files far longer than one read, built so that a chosen record lies across
// a chosen file offset; every multiple of 4096 up to 128 KiB is a place where
// a reader of pieces refills.
class LongFile : public CheckerTest {
 protected:
  // Appends valid S1 records of exactly `bytes` bytes; returns their number.
  static int Filler(std::string& s, std::size_t bytes) {
    int n = 0;
    while (bytes > 516) {  // the longest S1 with CR LF is 516 bytes
      s += SRec('1', HexByte(n) + "00", DataHex(16, n)) + "\r\n";
      bytes -= 44;
      ++n;
    }
    if (bytes == 0) return n;
    EXPECT_GE(bytes, 13u);
    const bool lf = bytes % 2 == 1;
    s += SRec('1', "FF00", DataHex(static_cast<unsigned>((bytes - (lf ? 11 : 12)) / 2), n)) +
         (lf ? "\n" : "\r\n");
    return n + 1;
  }
};

TEST_F(LongFile, RecordsAcrossRefillsAreCheckedLikeAnyOther) {
  const std::string rec = SRec('1', "1234", DataHex(16, 5));  // 42 characters and CR LF
  const std::string bad_digit = [&] {
    std::string r = rec;
    r[20] = 'G';
    return r;
  }();
  const std::string bad_sum = rec.substr(0, 40) + (rec.substr(40) == "00" ? "01" : "00");
  for (std::size_t boundary : {4096u, 65536u, 131072u}) {
    // k characters of the record lie before the boundary: the type, the
    // digit in question, the last of the checksum, the CR of CR LF.
    for (std::size_t k : {1u, 2u, 20u, 21u, 41u, 42u, 43u}) {
      SCOPED_TRACE("boundary " + std::to_string(boundary) + ", k " + std::to_string(k));
      struct Variant {
        const std::string& record;
        std::int32_t result, pos;
      };
      for (const Variant& v :
           {Variant{rec, 0, 0}, Variant{bad_digit, 61, 21}, Variant{bad_sum, 26, 41}}) {
        std::string content;
        const int before = Filler(content, boundary - k);
        // A digit fault leaves the aux of the record checked before.
        const std::int32_t aux = v.result == 0    ? 0xFC
                                 : v.result == 26 ? SAux(rec)
                                                  : SAux(LastRecord(content));
        content += v.record + "\r\n";
        Filler(content, 3000);
        content += kS9 + "\r\n";
        const Outcome expect =
            v.result == 0 ? Outcome{0, 0, 0, aux} : Outcome{v.result, before + 1, v.pos, aux};
        EXPECT_EQ(CheckFile(Write("long.s", content)), expect);
        EXPECT_EQ(Out1(), v.result == 0 ? content : content.substr(0, boundary - k));
      }
    }
  }
}

TEST_F(LongFile, EndRecordAcrossARefillThenALongTail) {
  for (std::size_t k : {1u, 9u, 10u, 11u}) {
    SCOPED_TRACE("k " + std::to_string(k));
    std::string content;
    Filler(content, 65536 - k);
    std::string records = content + kS9;
    std::string tail = "\x1A";
    for (int i = 0; tail.size() < 300000; ++i) tail += static_cast<char>(i * 31);
    EXPECT_EQ(CheckFile(Write("tail.s", records + tail)), (Outcome{0, 0, 0, 0xFC}));
    EXPECT_EQ(Out1(), records);
    EXPECT_EQ(Out2(), tail);
  }
}

TEST_F(LongFile, FaultOnTheLastOfManyLines) {
  std::string content;
  const int n = Filler(content, 1000000);
  content += kS9 + "\r\n\r\n";
  EXPECT_EQ(CheckFile(Write("many.s", content)).line, n + 2);
}

// No state is shared between calls: calls on other threads at the same time
// give what each gives alone.
TEST_F(LongFile, CallsSideBySideDoNotMeet) {
  struct Job {
    std::string in, out1, out2;
    Outcome alone;
  };
  std::vector<Job> jobs;
  for (int j = 0; j < 4; ++j) {
    std::string content;
    Filler(content, 200000 + 4096 * j);
    if (j % 2 == 0) content += "S1130000\r\n";  // a short record, different line each
    content += kS9 + "\r\n";
    Job job{Write("job" + std::to_string(j) + ".dat", content),
            Path("job" + std::to_string(j) + "_0.tmp"),
            Path("job" + std::to_string(j) + "_1.tmp"),
            {}};
    job.alone = Check(job.in, job.out1, job.out2);
    jobs.push_back(job);
  }
  ASSERT_EQ(jobs[0].alone.result, 61);
  ASSERT_EQ(jobs[1].alone.result, 0);

  std::vector<std::vector<Outcome>> seen(jobs.size());
  std::vector<std::thread> threads;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    threads.emplace_back([&, j] {
      for (int i = 0; i < 20; ++i) seen[j].push_back(Check(jobs[j].in, jobs[j].out1, jobs[j].out2));
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    for (const Outcome& o : seen[j]) EXPECT_EQ(o, jobs[j].alone) << "job " << j;
  }
}

}  // namespace
}  // namespace checker_test
