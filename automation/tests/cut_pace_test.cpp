// A break cuts a file read from a device behind a slow line: the reset after
// the cut stops the device at once, whatever is left of the file, passes
// over what the line still brings after its attention key (bytes that read
// as end marks and as the attention's answer among them) until the device
// answers it, and the next call reaches a device that listens. In this
// process on the virtual clock against the simulated programmer at a serial
// line's pace, with the program's own break.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "automation/tests/cut_bench.h"
#include "tests/support/sim_process.h"
#include "tests/support/trace_bytes.h"

namespace cut_pace_tests {

namespace cb = cutbench;
namespace fs = std::filesystem;
using automation::testing::L;
using automation::testing::S;

// 115,200 baud, and what the device's line holds beyond its reach.
constexpr long long kSerialRate = 11500;
constexpr std::size_t kInFlight = 16 << 10;
// Coarse, so that a long file costs few steps of the clock; shorter than any
// silence the link reads as the line's.
constexpr platform::Millis kTick = 250;

// The time the line takes for this many bytes.
constexpr platform::Millis Line_Ms(std::size_t bytes) {
  return static_cast<platform::Millis>(static_cast<long long>(bytes) * 1000 / kSerialRate);
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Marks_Bulk() with the attention's answer among its bytes too.
const std::string& Line_Bulk() {
  static const std::string bulk = [] {
    std::string s = cb::Marks_Bulk();
    for (std::size_t at = 50; at + 4 < s.size(); at += 1009) s.replace(at, 4, "\x1b\r\n2");
    return s;
  }();
  return bulk;
}
const std::string& Bulk_6MiB() { return Line_Bulk(); }
const std::string& Bulk_1MiB() {
  static const std::string s = Line_Bulk().substr(0, 1 << 20);
  return s;
}
const std::string& Bulk_64KiB() {
  static const std::string s = Line_Bulk().substr(0, 64 << 10);
  return s;
}

// A file of nothing but the attention's answer, at a level that asks for
// fewer switches than the device's own: a step of the line's carrying that
// ends with one must not pass for the device's answer.
const std::string& Answers_1MiB() {
  static const std::string s = [] {
    std::string a;
    while (a.size() < (1 << 20)) a += "\x1b\r\n0";
    return a;
  }();
  return s;
}

// The device behind a serial line, pausing 2.5 s after this many KiB of a
// file it sends (-1: never), or refusing it after this many of its bytes.
cb::Exchange Paced(cb::Exchange x, long long pause_after_kib = -1, long long refuse_after = -1) {
  x.device = [make = x.device, pause_after_kib, refuse_after] {
    devsim::Config c = make();
    c.line_pace = {kSerialRate, kInFlight, kTick};
    if (pause_after_kib >= 0) {
      c.read_pause.ms = 2500;
      c.read_pause.after_block = pause_after_kib;
    }
    c.sends.refuse_after = refuse_after;
    return c;
  };
  return x;
}

// A read of a file of this size, cut this long after the device took its
// command.
struct PacedCut {
  const char* name;
  cb::Exchange x;
  const char* command;
  std::size_t size;
  platform::Millis cut_after;
  // The answer's end came whole before the reset: its "@" goes first.
  bool ended = false;
};

void PrintTo(const PacedCut& r, std::ostream* os) { *os << r.name; }

// Where a pause after 512 KiB begins, from the read's command.
constexpr platform::Millis kSilence = Line_Ms(512 << 10);

const PacedCut kCuts[] = {
    // At a tenth of the data.
    {"FullPathRead1MiB", Paced(cb::Full_Path_Read(Bulk_1MiB, false)), "UC21", 1 << 20,
     Line_Ms((1 << 20) / 10)},
    {"FullPathRead6MiB", Paced(cb::Full_Path_Read(Bulk_6MiB, false)), "UC21", 6 << 20,
     Line_Ms((6 << 20) / 10)},
    {"FileAreaRead1MiB", Paced(cb::File_Area_Read(Bulk_1MiB, false)), "U4A", 1 << 20,
     Line_Ms((1 << 20) / 10)},
    {"FileAreaRead6MiB", Paced(cb::File_Area_Read(Bulk_6MiB, false)), "U4A", 6 << 20,
     Line_Ms((6 << 20) / 10)},
    // What the line carries after the attention key may end, again and
    // again, with what reads as its answer.
    {"FullPathReadOfAttentionAnswers", Paced(cb::Full_Path_Read(Answers_1MiB, false)), "UC21",
     1 << 20, Line_Ms((1 << 20) / 10)},
    // A save that cannot tell where a file's bytes end.
    {"QimFolderSave1MiB", Paced(cb::Qim_Folder_Save(Bulk_1MiB, false)), "UB8", 1 << 20,
     Line_Ms((1 << 20) / 10)},
    // Around a silence of 2.5 s inside the file: the reset after the cut
    // comes while the file streams towards it, inside it, or after it.
    {"FullPathReadCutBeforeASilence", Paced(cb::Full_Path_Read(Bulk_1MiB, false), 512), "UC21",
     1 << 20, Line_Ms((1 << 20) / 10)},
    {"FullPathReadResetInASilence", Paced(cb::Full_Path_Read(Bulk_1MiB, false), 512), "UC21",
     1 << 20, kSilence + 1250 - cb::kPingPause},
    {"FullPathReadCutInASilence", Paced(cb::Full_Path_Read(Bulk_1MiB, false), 512), "UC21", 1 << 20,
     kSilence + 1000},
    // The line brought the rest of the file and its end mark during the
    // break's pause, or the device's refusal part way.
    {"FullPathReadEndedDuringThePause", Paced(cb::Full_Path_Read(Bulk_64KiB, false)), "UC21",
     64 << 10, 1000, true},
    {"FullPathReadRefusedDuringThePause", Paced(cb::Full_Path_Read(Bulk_1MiB, false), -1, 100000),
     "UC21", 100000, 4000, true},
};

class UploadCutOnASlowLine : public cb::CutBench, public ::testing::WithParamInterface<PacedCut> {};

// The cut call answers within seconds of the break, the attention key goes
// out before any "@" (none is owed for the file's bytes), the device took
// nothing but the reset after the break, and the next calls run.
TEST_P(UploadCutOnASlowLine, TheResetStopsTheDeviceAtOnce) {
  const PacedCut& r = GetParam();
  Open(r.x);
  const std::string reset = Reset();
  cb::Plan p;
  p.cut = true;
  p.burst = -1;
  p.upon = r.command;
  p.upon_after = r.cut_after;
  p.alone_ms = Line_Ms(r.size);
  const cb::Outcome o = Go(r.x, p);
  ASSERT_TRUE(o.running);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.text, cb::kTimeOut);
  EXPECT_LE(o.unwound, cb::kUnwound) << "the cut call answered that long after the break";
  // One attention key, right away (no "@" for the file's bytes, but for an
  // end that came), and the switches it is answered with: bytes on the line
  // were never taken for its answer.
  EXPECT_EQ(o.after, (r.ended ? "@" : "") + reset);
  No_Protocol_Errors();
  Next_Runs(r.x);
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Reads, UploadCutOnASlowLine, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<PacedCut>& i) {
                           return std::string(i.param.name);
                         });

// The same over real loopback TCP on the real clock: the programmer is a
// movra-sim process behind a faster line, and the break pauses a second.
class UploadCutOnARealLine : public cb::CutBench {
 public:
  UploadCutOnARealLine() { loop = platform::EventLoop::CreateReal(); }
};

TEST_F(UploadCutOnARealLine, TheResetStopsTheDeviceAtOnce) {
  constexpr long long kRate = 200000;
  constexpr std::size_t kSize = 2 << 20;
  constexpr platform::Millis kBreakPause = 1000;
  const fs::path file = dir.path() / "BIG.BIN";
  std::ofstream(file, std::ios::binary) << Line_Bulk().substr(0, kSize);
  const fs::path trace = dir.path() / "sim.trace";
  testsupport::SimProcess sim(
      MOVRA_SIM_PATH, {"--tcp", "0", "--kind", "D", "--gen", "1", "--firmware", "1300",
                       "--line-pace", std::to_string(kRate) + "," + std::to_string(kInFlight),
                       "--module-file", "BIG.BIN=" + file.string(), "--trace", trace.string()});
  ASSERT_GT(sim.Port(), 0) << sim.first_line;

  Begin_Wired(cb::Area_Device());
  a = Make(11);
  b = objects->Create("remote_class11", ":1.11");
  c = objects->Create("remote_class11", ":1.12");
  ASSERT_TRUE(Call(a, "com_check", {S("E"), L(sim.Port()), S("127.0.0.1")})) << Status(a);
  // The program's break, its ping answered: a pause that serves nothing.
  app->remote().hooks().comm_break_exec = [this](const std::string&) {
    loop->Pause(kBreakPause);
    return true;
  };

  // Only the exchange's call: the file is the simulator's.
  const cb::Exchange x = cb::File_Area_Read(Bulk_1MiB, false);
  cb::Plan p;
  p.cut = true;
  p.burst = 0;
  p.at = static_cast<platform::Millis>(kSize / 10 * 1000 / kRate);
  p.alone_ms = static_cast<platform::Millis>(kSize * 1000 / kRate);
  const cb::Outcome o = Go(x, p);
  ASSERT_TRUE(o.running);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.text, cb::kTimeOut);
  EXPECT_LE(o.unwound, cb::kUnwound) << "the cut call answered that long after the break";
  // Another client's list and table reads run as before.
  EXPECT_TRUE(Call(c, "file_select", {S("*")})) << Status(c);
  const fs::path table = dir.path() / "T.PRM";
  EXPECT_TRUE(Call(c, "parameter_upload", {S(table.string())})) << Status(c);
  EXPECT_GT(fs::exists(table) ? fs::file_size(table) : 0, 0u);
  EXPECT_EQ(st().Exec_Code, 0);

  sim.Stop(SIGTERM);
  const std::string trace_text = FileText(trace);
  EXPECT_EQ(testsupport::BrokenExchanges(trace_text), std::vector<std::string>{});
  // Right after the read's command the attention key, with no "@" for the
  // file's bytes, then the reset's switches once, and the next calls.
  const std::string sent = testsupport::TraceBytes(trace_text, "H>D");
  const std::string command = "U4ABIG.BIN\\rU\\r";
  const std::string reset = "\\x1b\\x7f~\\x00|}";
  const std::size_t read = sent.find(command);
  ASSERT_NE(read, std::string::npos) << sent;
  EXPECT_EQ(sent.substr(read + command.size(), reset.size()), reset) << sent.substr(read, 200);
}

}  // namespace cut_pace_tests
