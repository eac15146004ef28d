// A client's status poll between a command the device only accepted and the
// next command. "U98" answers "[D]" CR LF and its end "[C]" CR LF together,
// cut at each place of the end, the rest 3 s later: the QSM check keeps what
// it read of the end on the link. A poll that reads nothing leaves it there,
// and the next command's wait for the end takes it whole the moment its rest
// arrives; a poll that reads the rest completes it, as it would have read the
// end whole. Either way the end is acknowledged once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/state.h"
#include "devfs/qsv.h"
#include "devfs/tests/folder_bench.h"
#include "devfunc/buffer_dialogs.h"

namespace devfs {
namespace qsv_empty_poll {
namespace {

constexpr platform::Millis kRestAfter = 3000;

class QsvEmptyPoll : public foldertest::FolderBench {
 protected:
  QsvCommands& qsv() { return service->qsv(); }
  // check_qsm's work under its code, as a client's call runs it.
  void Check_Qsm() {
    state().Exec_Code = common::op::check_qsm;
    devfunc::Check_QSM_main(*app);
    state().Exec_Code = 0;
  }
  // qsv_status's poll under its code; its status text.
  std::string Qsv_Status() {
    state().Exec_Code = common::op::qsv_status;
    const bool ok = qsv().QSV_Status_Get();
    state().Exec_Code = 0;
    return ok ? qsv().QSV_Msg : "false:" + state().Com_Err_Msg;
  }
};

TEST_F(QsvEmptyPoll, NextCommandTakesTheEndThePollLeftOnTheLink) {
  // The answer's bytes: "[D]" CR LF "[C]" CR LF; the rest from byte `at`.
  const std::size_t kCuts[] = {5, 6, 7, 8};
  for (const bool serial : {false, true}) {
    for (const std::size_t at : kCuts) {
      SCOPED_TRACE(std::string(serial ? "RS-232C" : "Ethernet") + ", the rest from byte " +
                   std::to_string(at));
      devsim::Config c;
      c.marks_together = true;
      StartTree(foldertest::kTree, c, serial);
      ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
      RunFor(10);
      const std::size_t mark = HostBytes().size();
      boxes.shown.clear();
      device->Inject(devsim::ReplyFault{"U98", at, devsim::ReplyFault::Action::kSplit, kRestAfter});
      Check_Qsm();
      // The end's rest has not come yet.
      EXPECT_EQ(Qsv_Status(), "");
      const platform::Millis t0 = loop->Now();
      EXPECT_EQ(app->link().Reset_ESC(), 1) << state().Err_Msg;
      EXPECT_LT(loop->Now() - t0, kRestAfter + 1000);
      EXPECT_FALSE(state().D_Pending);
      RunFor(10);
      const std::string sent = HostBytes().substr(mark);
      // Over TCP the "[D]" and the "[C]" each get their "@".
      EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'), serial ? 0 : 2) << sent;
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_TRUE(device->protocol_errors().empty())
          << ::testing::PrintToString(device->protocol_errors());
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
      devsim::Config c;
      c.marks_together = true;
      StartTree(foldertest::kTree, c, serial);
      ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
      RunFor(10);
      const std::size_t mark = HostBytes().size();
      boxes.shown.clear();
      device->Inject(
          devsim::ReplyFault{"U98", row.at, devsim::ReplyFault::Action::kSplit, kRestAfter});
      Check_Qsm();
      RunFor(kRestAfter);
      EXPECT_EQ(Qsv_Status(), row.status);
      EXPECT_FALSE(state().D_Pending);
      // Nothing of the end is left for a second poll.
      RunFor(100);
      EXPECT_EQ(Qsv_Status(), "");
      // The next command goes at once.
      const platform::Millis t0 = loop->Now();
      EXPECT_EQ(app->link().Reset_ESC(), 1) << state().Err_Msg;
      EXPECT_LT(loop->Now() - t0, 1000);
      RunFor(10);
      const std::string sent = HostBytes().substr(mark);
      EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'), serial ? 0 : 2) << sent;
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_TRUE(device->protocol_errors().empty())
          << ::testing::PrintToString(device->protocol_errors());
    }
  }
}

}  // namespace
}  // namespace qsv_empty_poll
}  // namespace devfs
