// What the device sends around a break's cut: a file read cut before its data
// arrives or while the device still sends it, and a table upload whose end
// comes during the break's pause. The reset after the cut passes over the
// file's bytes, whatever they read as, and acknowledges the answer's own end
// before its attention key. In this process on the virtual clock against the
// simulated programmer, with the program's own break.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "automation/tests/cut_bench.h"

namespace cut_upload_tests {

namespace cb = cutbench;
using automation::testing::S;

std::size_t At_Signs(const std::string& sent) {
  return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), '@'));
}

// The cut read ended as a cut, and after the break the device got the "@"
// for the answer's end before the attention key, then only resets (and,
// where only, no other "@").
void Cut_With_The_Answers_Ack(const cb::Outcome& o, const std::string& reset, bool only) {
  ASSERT_TRUE(o.running);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.text, cb::kTimeOut);
  EXPECT_LE(o.unwound, cb::kUnwound);
  EXPECT_TRUE(cb::Only_Resets(o.after, reset));
  if (only) {
    EXPECT_EQ(At_Signs(o.after), At_Signs(reset) + 1) << o.after.substr(0, 200);
  }
  EXPECT_EQ(o.after.rfind("@\\x1b", 0), 0u) << o.after.substr(0, 200);
}

// The start of Marks_Bulk(), short enough for a device that cuts what it
// sends into pieces a few milliseconds apart.
const std::string& Short_Marks() {
  static const std::string s = cb::Marks_Bulk().substr(0, 64 << 10);
  return s;
}

// A read of a device file that reads as the device's marks.
struct MarksFileRead {
  const char* name;
  cb::Exchange x;
  const char* command;  // the read's command as the device takes it
  // The device's refusal: the read alone ends False telling it.
  const char* refusal = nullptr;
};

void PrintTo(const MarksFileRead& r, std::ostream* os) { *os << r.name; }

// The exchange with the device changed as given.
cb::Exchange With_Device(cb::Exchange x, std::function<void(devsim::Config&)> change) {
  x.device = [make = x.device, change] {
    devsim::Config c = make();
    change(c);
    return c;
  };
  return x;
}

cb::Exchange Read_Of_No_File() {
  cb::Exchange x = cb::Full_Path_Read(cb::Marks_Bulk, false);
  x.run = [](cb::CutBench& t) {
    return t.Call(t.a, "file_fullpath_upload",
                  {S(cb::Host(t, "None.bin").string()), S(":\\D\\NONE.BIN")});
  };
  return x;
}

const MarksFileRead kBeforeData[] = {
    {"FullPathRead", cb::Full_Path_Read(cb::Marks_Bulk, false), "UC21"},
    {"FileAreaRead", cb::File_Area_Read(cb::Marks_Bulk, false), "U4A"},
    // The header and the file's bytes come in pieces cut anywhere.
    {"FullPathReadInPieces",
     With_Device(cb::Full_Path_Read(Short_Marks, false), [](devsim::Config& c) { c.pieces = 7; }),
     "UC21"},
    // The device stops part way through the file with its refusal, which is
    // owed its "@" as any end mark is.
    {"FullPathReadRefusedPartWay",
     With_Device(cb::Full_Path_Read(cb::Marks_Bulk, false),
                 [](devsim::Config& c) { c.sends.refuse_after = 100000; }),
     "UC21", "337:File Read Error"},
    // The refusal comes in place of the file's header.
    {"FullPathReadOfNoFile", Read_Of_No_File(), "UC21", "330:File not found"},
};

class UploadCutBeforeItsFirstDataByte : public cb::CutBench,
                                        public ::testing::WithParamInterface<MarksFileRead> {};

// The break comes as the device takes the read's command, which it answers
// only 3 s later: nothing of the answer has arrived when the read is cut.
// All of it is the file's until the file's header says where it ends.
TEST_P(UploadCutBeforeItsFirstDataByte, OnlyTheAnswersEndIsAcknowledged) {
  const MarksFileRead& r = GetParam();
  Open(r.x);
  const cb::Outcome alone = Go(r.x, {});
  ASSERT_EQ(alone.result, !r.refusal) << alone.text;
  if (r.refusal) {
    ASSERT_EQ(alone.text, r.refusal);
  }
  No_Protocol_Errors();
  const std::string reset = Reset();

  Open(r.x);
  cb::Slow_Answer(*this, r.command);
  cb::Plan p;
  p.cut = true;
  p.burst = -1;
  p.upon = r.command;
  p.alone_ms = alone.took;
  const cb::Outcome o = Go(r.x, p);
  Cut_With_The_Answers_Ack(o, reset, true);
  No_Protocol_Errors();
  Next_Runs(r.x);
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Reads, UploadCutBeforeItsFirstDataByte, ::testing::ValuesIn(kBeforeData),
                         [](const ::testing::TestParamInfo<MarksFileRead>& i) {
                           return std::string(i.param.name);
                         });

// A 6 MiB read whose device pauses after this many KiB of the file: the
// break comes in that pause, and the device sends the rest and its end mark
// during the break's own.
struct ResumedRead {
  const char* name;
  cb::Exchange (*read)(cb::Contents, bool);
  long long kib_before;
};

void PrintTo(const ResumedRead& r, std::ostream* os) { *os << r.name; }

const ResumedRead kResumed[] = {
    {"FullPathRead45KiB", cb::Full_Path_Read, 45},
    {"FullPathRead700KiB", cb::Full_Path_Read, 700},
    {"FullPathRead1379KiB", cb::Full_Path_Read, 1379},
    {"FileAreaRead300KiB", cb::File_Area_Read, 300},
};

class UploadCutInAPause : public cb::CutBench, public ::testing::WithParamInterface<ResumedRead> {};

// The rest of the file is passed over as it comes, and its end mark gets its
// "@" before the attention key stops the device.
TEST_P(UploadCutInAPause, TheEndMarkSentDuringTheBreakGetsItsAcknowledgement) {
  const ResumedRead& r = GetParam();
  const cb::Exchange x = With_Device(r.read(cb::Marks_Bulk, true), [&r](devsim::Config& c) {
    c.read_pause.after_block = r.kib_before;
  });
  Open(x);
  const cb::Outcome alone = Go(x, {});
  ASSERT_TRUE(alone.result) << alone.text;
  ASSERT_GE(alone.took, 2000) << "the device did not pause";
  No_Protocol_Errors();
  const std::string reset = Reset();

  Open(x);
  cb::Plan p;
  p.cut = true;
  p.burst = 0;
  p.at = alone.took / 2;  // inside the device's 2-s pause
  p.alone_ms = alone.took;
  const cb::Outcome o = Go(x, p);
  Cut_With_The_Answers_Ack(o, reset, true);
  No_Protocol_Errors();
  Next_Runs(x);
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Reads, UploadCutInAPause, ::testing::ValuesIn(kResumed),
                         [](const ::testing::TestParamInfo<ResumedRead>& i) {
                           return std::string(i.param.name);
                         });

using UploadCut = cb::CutBench;

// The client's table file goes to the device ("U61" and the table's lines),
// which ends the upload with "]" 5 s after the last line; the break comes
// while the program waits for it, and the "]" arrives during its pause.
TEST_F(UploadCut, ATableUploadEndedDuringThePauseGetsItsAcknowledgement) {
  constexpr platform::Millis kEndDelay = 5000;
  const cb::Exchange x{
      .name = "TableUpload",
      .road = cb::Road::kTcp,
      .device =
          [] {
            devsim::Config c = cb::Tree_Device();
            c.upload.end_delay_ms = kEndDelay;
            return c;
          },
      .prepare =
          [](cb::CutBench& t) {
            EXPECT_TRUE(t.Call(t.a, "parameter_upload", {S(cb::Host(t, "T.PRM").string())}))
                << t.Status(t.a);
          },
      .run =
          [](cb::CutBench& t) {
            return t.Call(t.a, "parameter_download", {S(cb::Host(t, "T.PRM").string())});
          }};
  Open(x);
  const cb::Outcome alone = Go(x, {});
  ASSERT_TRUE(alone.result) << alone.text;
  ASSERT_GE(alone.took, kEndDelay);
  // Without a break the "]" gets its "@" too.
  No_Protocol_Errors();
  const std::string reset = Reset();

  Open(x);
  cb::Plan p;
  p.cut = true;
  p.burst = 0;
  p.at = alone.took - kEndDelay / 2;
  p.alone_ms = alone.took;
  const cb::Outcome o = Go(x, p);
  Cut_With_The_Answers_Ack(o, reset, false);
  No_Protocol_Errors();
  Next_Runs(x);
  No_Protocol_Errors();
}

}  // namespace cut_upload_tests
