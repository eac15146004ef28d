// A break cuts a file read from a device behind a slow line: the reset after
// the cut stops the device at once, whatever is left of the file, passes
// over what the line still brings after its attention key (bytes that read
// as end marks and as the attention's answer among them) until the device
// answers it, and the next call reaches a device that listens. In this
// process on the virtual clock against the simulated programmer at a serial
// line's pace, with the program's own break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>

#include "automation/tests/cut_bench.h"

namespace cut_pace_tests {

namespace cb = cutbench;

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

std::size_t At_Signs(const std::string& sent) {
  return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), '@'));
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

// The device behind a serial line, pausing 2.5 s after this many KiB of a
// file it sends (-1: never).
cb::Exchange Paced(cb::Exchange x, long long pause_after_kib = -1) {
  x.device = [make = x.device, pause_after_kib] {
    devsim::Config c = make();
    c.line_pace = {kSerialRate, kInFlight, kTick};
    if (pause_after_kib >= 0) {
      c.read_pause.ms = 2500;
      c.read_pause.after_block = pause_after_kib;
    }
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
  EXPECT_EQ(o.after.rfind("\\x1b", 0), 0u) << o.after.substr(0, 200);
  EXPECT_EQ(At_Signs(o.after), At_Signs(reset)) << o.after.substr(0, 200);
  EXPECT_TRUE(cb::Only_Resets(o.after, reset));
  No_Protocol_Errors();
  Next_Runs(r.x);
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Reads, UploadCutOnASlowLine, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<PacedCut>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace cut_pace_tests
