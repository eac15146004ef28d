// A client's status poll between a command the device only accepted and the
// next command. "U98" answers "[D]" CR LF and its end "[C]" CR LF together,
// cut at each place of the end, the rest 3 s later: the QSM check keeps what
// it read of the end on the link. A poll that reads nothing leaves it there,
// and the next command's wait for the end takes it whole the moment its rest
// arrives; a poll that reads the rest completes it, as it would have read the
// end whole. Either way the end is acknowledged once.
#include <gtest/gtest.h>

#include <string>

#include "devfs/tests/folder_bench.h"

namespace devfs {
namespace qsv_empty_poll {
namespace {

constexpr platform::Millis kRestAfter = 3000;

class QsvEmptyPoll : public foldertest::QsvBench {
 protected:
  // A device that sends an answer's marks together, on the link chosen.
  void Start_Marks_Together(bool serial) {
    devsim::Config c;
    c.marks_together = true;
    StartTree(foldertest::kTree, c, serial);
  }
  // check_qsm, its answer cut at `at`, the rest kRestAfter later; where
  // what the host sent from then on starts.
  std::size_t Check_Qsm_Cut_At(std::size_t at) {
    const std::size_t mark = Mark();
    device->Inject(devsim::ReplyFault{"U98", at, devsim::ReplyFault::Action::kSplit, kRestAfter});
    Check_Qsm();
    return mark;
  }
};

TEST_F(QsvEmptyPoll, NextCommandTakesTheEndThePollLeftOnTheLink) {
  // The answer's bytes: "[D]" CR LF "[C]" CR LF; the rest from byte `at`.
  const std::size_t kCuts[] = {5, 6, 7, 8};
  for (const bool serial : {false, true}) {
    for (const std::size_t at : kCuts) {
      SCOPED_TRACE(std::string(serial ? "RS-232C" : "Ethernet") + ", the rest from byte " +
                   std::to_string(at));
      Start_Marks_Together(serial);
      ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
      const std::size_t mark = Check_Qsm_Cut_At(at);
      // The end's rest has not come yet.
      EXPECT_EQ(Qsv_Status(), "");
      Next_Command_Within(kRestAfter + 1000);
      EXPECT_FALSE(state().D_Pending);
      Expect_Clean_Since(mark, 0, serial);
    }
  }
}

TEST_F(QsvEmptyPoll, PollThatReadsTheRestCompletesTheEndTheCheckBegan) {
  struct Row {
    std::size_t at;      // the rest of "[D]" CR LF "[C]" CR LF from this byte
    const char* status;  // the poll's answer
  } rows[] = {
      // The whole end for the poll: what the cut rows must match.
      {5, "[C]"},
      // "[" and "[C" kept on the link: the poll reads the rest of the mark.
      {6, "[C]"},
      {7, "[C]"},
      // The check took "[C]" itself: only its line ending is left to read.
      {8, ""},
      {9, ""},
  };
  for (const bool serial : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(serial ? "RS-232C" : "Ethernet") + ", the rest from byte " +
                   std::to_string(row.at));
      Start_Marks_Together(serial);
      ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
      const std::size_t mark = Check_Qsm_Cut_At(row.at);
      RunFor(kRestAfter);
      EXPECT_EQ(Qsv_Status(), row.status);
      EXPECT_FALSE(state().D_Pending);
      // Nothing of the end is left for a second poll.
      RunFor(100);
      EXPECT_EQ(Qsv_Status(), "");
      // The next command goes at once.
      Next_Command_Within(1000);
      Expect_Clean_Since(mark, 0, serial);
    }
  }
}

}  // namespace
}  // namespace qsv_empty_poll
}  // namespace devfs
