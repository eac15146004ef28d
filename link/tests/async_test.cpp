// Asynchronous completion of Ethernet operations against the simulated
// programmer on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/link_bench.h"

namespace devlink {
namespace {

using devsim::Command;
using devsim::Device;
using testsupport::LinkBench;

// True when part occurs anywhere in text; the tests use it where a reply or a box text holds more
// than the part they check.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// "U2" completes two seconds after its echo, "U20" together with it, "U21"
// never answers, "U22" is refused a second after its echo.
void RegisterTestCommands(Device& device) {
  // The completion is scheduled 2000 ms after the command is handled, on the virtual clock. The
  // inner lambda holds d by reference, so the device must still exist when it runs; the bench owns
  // it for the whole test.
  device.Register('U', "2",
                  [](Device& d, const Command&) { d.After(2000, [&d] { d.Complete(); }); });
  device.Register('U', "20", [](Device& d, const Command&) { d.Complete(); });
  // Answers nothing, so no end mark ever comes and only the link's own time-out, or a closed
  // connection, can end an operation sent with "U21".
  device.Register('U', "21", [](Device&, const Command&) {});
  device.Register('U', "22", [](Device& d, const Command&) {
    // The refusal text reaches the end procedure as "E70:No buffer%", with a trailing '%', as the
    // refusal tests below check.
    d.After(1000, [&d] { d.Fail("E70:No buffer"); });
  });
}

// What one end or time-out procedure saw when it was called.
struct Call {
  std::string what;
  std::string reply;  // Async_Reply, or Async_Buf for an own-sender operation
  // Whether Timer1 was still running when the procedure was called; a completed or timed-out
  // operation is expected to have stopped it.
  bool timer1_enabled;
  bool async_wait;
  // Virtual-clock time of the call; tests subtract a start time taken before the command, so "U2"
  // gives exactly 2000.
  platform::Millis at;
};

// Each test gets a fresh bench: the test commands are registered, Ethernet is opened and the
// handshake has succeeded before the test body runs.
class AsyncLink : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestCommands(b.device);
    b.OpenEthernet();
    ASSERT_EQ(b.link.Reset_ESC(), 1);
    // With an Exec_Code below 1, a refusal is shown in a critical message box rather than kept in
    // Com_Err_Msg. The refusal test below checks both branches.
    b.state.Exec_Code = -1;
  }
  // Every test must leave the simulated device with no protocol errors recorded, including the
  // tests that end in a time-out.
  void TearDown() override { EXPECT_TRUE(b.device.protocol_errors().empty()); }

  // Returns a procedure that snapshots the reply text, Timer1, Async_Wait and the clock at the
  // moment it is called. from_buf picks Async_Buf over Async_Reply. It captures this, so it must
  // not outlive the fixture.
  std::function<void()> Recorder(const std::string& what, bool from_buf = false) {
    return [this, what, from_buf] {
      calls.push_back({what, from_buf ? b.state.Async_Buf : b.state.Async_Reply,
                       b.link.Timer1.Enabled(), b.state.Async_Wait, b.loop->Now()});
    };
  }
  // Registers id as an operation sent with Command_Send3_start.
  void RegisterSend3(int id) { b.link.Register_Send3_Async(id, Recorder("end")); }
  // Runs the virtual loop until at least n calls are recorded. It gives up after 30 virtual
  // minutes and returns false then, which is well past the 5-minute time-out the tests expect.
  bool WaitForCalls(std::size_t n) {
    return b.loop->WaitUntil([&] { return calls.size() >= n; }, 30 * 60'000);
  }

  LinkBench b;
  std::vector<Call> calls;
};

TEST_F(AsyncLink, CompletionByIdOnTheEndMark) {
  RegisterSend3(41);
  RegisterSend3(51);
  // Async_Id selects which registered entry the end mark is dispatched to; 51 is registered too
  // but must not be called.
  b.state.Async_Id = 41;
  const auto t0 = b.loop->Now();
  // The starter returns as soon as the command is echoed, with the wait armed. The end procedure
  // runs later from the loop, never from inside this call.
  ASSERT_TRUE(b.link.Command_Send3_start("U2\rU\r"));
  EXPECT_TRUE(b.state.Async_Wait);
  EXPECT_TRUE(b.link.Timer1.Enabled());
  EXPECT_TRUE(calls.empty());

  ASSERT_TRUE(WaitForCalls(1));
  // Ten more minutes, twice the time-out, would reveal a time-out firing after the completion had
  // already been dispatched.
  b.RunFor(10 * 60'000);  // no time-out follows
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "end");
  EXPECT_EQ(calls[0].reply, "[C]\r\n");
  EXPECT_FALSE(calls[0].timer1_enabled);
  EXPECT_FALSE(calls[0].async_wait);
  // Exactly 2000 ms: the start's own exchange took no virtual time, so only the device's scheduled
  // delay counts.
  EXPECT_EQ(calls[0].at - t0, 2000);
  EXPECT_EQ(b.state.Async_Buf, "");
  EXPECT_TRUE(b.boxes.shown.empty());
}

TEST_F(AsyncLink, AnswerInPiecesDispatchesOnTheSecond) {
  RegisterSend3(41);
  // The reply to "U2" is cut so that its first piece, as the wait below shows, is only "[C".
  b.device.Inject(devsim::ReplyFault{"U2", 2, devsim::ReplyFault::Action::kSplit, 3000});
  b.state.Async_Id = 41;
  ASSERT_TRUE(b.link.Command_Send3_start("U2\rU\r"));
  b.loop->WaitUntil([&] { return b.state.Async_Buf == "[C"; });
  // A further second with only "[C" collected must not dispatch; the end procedure needs the whole
  // "[C]\r\n".
  b.RunFor(1000);
  EXPECT_TRUE(calls.empty());
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(calls[0].reply, "[C]\r\n");
}

TEST_F(AsyncLink, AnswerThatCameWithTheEchoIsDispatchedOnceTheStarterReturned) {
  RegisterSend3(41);
  b.state.Async_Id = 41;
  const auto t0 = b.loop->Now();
  ASSERT_TRUE(b.link.Command_Send3_start("U20\rU\r"));
  EXPECT_TRUE(calls.empty());  // not from inside the starter
  // The end mark read along with the echo is moved into Async_Buf, and nothing is left over in
  // Echo_Rest.
  EXPECT_EQ(b.state.Async_Buf, "[C]\r\n");
  EXPECT_EQ(b.link.link_state().Echo_Rest, "");
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(calls[0].what, "end");
  EXPECT_EQ(calls[0].reply, "[C]\r\n");
  EXPECT_LT(calls[0].at - t0, 5000);  // the answer starts 2 s after the command
  b.RunFor(10 * 60'000);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(AsyncLink, TimeOutCallsTheEndProcedureWithAnEmptyReply) {
  RegisterSend3(51);
  b.state.Async_Id = 51;
  const auto t0 = b.loop->Now();
  ASSERT_TRUE(b.link.Command_Send3_start("U21\rU\r"));
  ASSERT_TRUE(WaitForCalls(1));
  // The time-out is five virtual minutes after the start. It calls the same end procedure with an
  // empty reply, sets Err_Msg and raises Op_TimeUp.
  EXPECT_EQ(calls[0].at - t0, 5 * 60'000);
  EXPECT_EQ(calls[0].reply, "");
  EXPECT_FALSE(calls[0].timer1_enabled);
  EXPECT_FALSE(calls[0].async_wait);
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
  EXPECT_TRUE(b.state.Op_TimeUp);
  b.RunFor(10 * 60'000);
  EXPECT_EQ(calls.size(), 1u);
  // After a time-out the link still completes a handshake, so the operation left nothing
  // half-sent.
  ASSERT_EQ(b.link.Reset_ESC(), 1);
}

TEST_F(AsyncLink, RefusalIsReportedAndFollowedByTheHandshake) {
  RegisterSend3(31);
  // Exec_Code -1 sends the refusal to a message box; 176, being 1 or more, sends it to Com_Err_Msg
  // instead.
  for (std::int16_t exec_code : {std::int16_t{-1}, std::int16_t{176}}) {
    SCOPED_TRACE(exec_code);
    calls.clear();
    b.boxes.shown.clear();
    b.state.Com_Err_Msg.clear();
    b.state.Exec_Code = exec_code;
    b.state.Async_Id = 31;
    ASSERT_TRUE(b.link.Command_Send3_start("U22\rU\r"));
    // Bytes sent after the starter returned; the first two must be "@" and ESC, the handshake that
    // follows a refusal.
    const std::size_t mark = b.HostBytes().size();
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls[0].reply, "E70:No buffer%");
    if (exec_code < 1) {
      ASSERT_EQ(b.boxes.shown.size(), 1u);
      EXPECT_EQ(b.boxes.shown[0].text, "E70:No buffer");
      EXPECT_EQ(b.boxes.shown[0].style, platform::kMbCritical);
      EXPECT_EQ(b.boxes.shown[0].title, "Movra ERROR");
    } else {
      EXPECT_TRUE(b.boxes.shown.empty());
      EXPECT_EQ(b.state.Com_Err_Msg, "E70:No buffer");
    }
    EXPECT_EQ(b.HostBytes().substr(mark, 2), "@\x1b");
    EXPECT_TRUE(b.state.At_Mode);  // the handshake ran before the end procedure
  }
}

// A device that sends the end of an accepted command with its "[D]", a
// moment after it: the end is read with the "[D]", so a refusal is reported
// (and the device reset) as one that came alone, and no command stays
// pending.
TEST_F(AsyncLink, TheEndSentWithTheAcceptanceIsReadWithIt) {
  // The device writes each end mark in the same read as its "[D]", so the link must take both from
  // one read.
  b.device.config().marks_together = true;
  b.device.Register('U', "23", [](Device& d, const Command&) {
    d.Accept();
    d.After(20, [&d] { d.Complete(); });
  });
  b.device.Register('U', "24", [](Device& d, const Command&) {
    d.Accept();
    d.After(20, [&d] { d.Fail("E70:No buffer"); });
  });
  // Each row gives the reply the end procedure must see, and the text a message box must contain,
  // or nullptr when no box may appear.
  const struct {
    const char* name;
    const char* command;
    const char* reply;
    const char* box;
  } rows[] = {
      {"an end", "U23\rU\r", "[D]\r\n[C]\r\n", nullptr},
      {"a refusal", "U24\rU\r", "[D]\r\nE70:No buffer%", "E70:No buffer"},
  };
  RegisterSend3(41);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    calls.clear();
    b.boxes.shown.clear();
    b.state.Async_Id = 41;
    ASSERT_TRUE(b.link.Command_Send3_start(row.command));
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls[0].reply, row.reply);
    // Once the end arrived with the "[D]", no command may remain pending for a later call to
    // settle.
    EXPECT_FALSE(b.state.D_Pending);
    if (row.box) {
      ASSERT_EQ(b.boxes.shown.size(), 1u);
      EXPECT_TRUE(Contains(b.boxes.shown[0].text, row.box)) << b.boxes.shown[0].text;
    } else {
      EXPECT_TRUE(b.boxes.shown.empty());
    }
  }
}

TEST_F(AsyncLink, OwnSenderOperationGetsItsAnswerInAsyncBuf) {
  // Own-sender operations read their answer from Async_Buf. This completion clears Async_Buf and
  // sends "@" itself, as an end procedure of this kind would have to.
  b.link.Register_Async(
      11,
      [this] {
        Recorder("completion", true)();
        b.state.Async_Buf.clear();
        b.link.Comm_Send(kEthernet, "@");
      },
      Recorder("timeout", true));
  b.state.Async_Id = 11;
  // Command_Send2 only sends and checks the echo (0 means accepted); Async_Arm then starts
  // collecting and the time-out for id 11.
  ASSERT_EQ(b.link.Command_Send2("U2\rU\r"), 0);
  b.link.Async_Arm(b.state.Dev_TimeOut, true);
  ASSERT_TRUE(WaitForCalls(1));
  // Twenty more minutes confirm that the completion disarmed the time-out for good.
  b.RunFor(20 * 60'000);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "completion");
  EXPECT_EQ(calls[0].reply, "[C]\r\n");
  EXPECT_FALSE(calls[0].timer1_enabled);
}

TEST_F(AsyncLink, TimeOutRunsOnceEvenWhenItsProcedureLeavesTheTimerRunning) {
  b.link.Register_Async(11, Recorder("completion", true), Recorder("timeout", true));
  b.state.Async_Id = 11;
  ASSERT_EQ(b.link.Command_Send2("U21\rU\r"), 0);
  // The time-out procedure here leaves Timer1 running, yet only one call may follow: dispatch must
  // not repeat on later ticks.
  b.link.Async_Arm(1, true);
  ASSERT_TRUE(WaitForCalls(1));
  b.RunFor(5 * 60'000);
  EXPECT_TRUE(b.link.Timer1.Enabled());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "timeout");
  ASSERT_EQ(b.link.Reset_ESC(), 1);
}

TEST_F(AsyncLink, CompletionWaitingLongIsNeverFollowedByTheTimeOut) {
  // The completion sends a follow-up command the device never answers: its
  // wait lets the minute timer run out while the operation's id is set.
  std::string follow_up = "not run";
  b.link.Register_Async(
      11,
      [&] {
        Recorder("completion", true)();
        b.state.Async_Buf.clear();
        b.link.Comm_Send(kEthernet, "@");
        // The follow-up goes to "U21", which never answers, so it returns "" only after its own
        // wait has run out.
        follow_up = b.link.Command_Send("U21\rU\r");
      },
      Recorder("timeout", true));
  b.state.Async_Id = 11;
  ASSERT_EQ(b.link.Command_Send2("U2\rU\r"), 0);
  b.link.Async_Arm(b.state.Dev_TimeOut, true);
  // Up to an hour of virtual time, enough for the nested wait to expire while Async_Id is still
  // 11.
  ASSERT_TRUE(b.loop->WaitUntil([&] { return follow_up != "not run"; }, 60 * 60'000));
  b.RunFor(30 * 60'000);
  EXPECT_EQ(follow_up, "");
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
  // Only the completion is recorded, even though the minute timer ran out during the nested wait
  // with the operation's id still set.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "completion");
  ASSERT_EQ(b.link.Reset_ESC(), 1);
}

TEST_F(AsyncLink, WithoutATableEntryATimeOutOnlyRaisesTheFlag) {
  RegisterSend3(41);
  // Id 255 has no registered entry: the time-out can only raise Op_TimeUp and clear Async_Wait.
  b.state.Async_Id = 255;
  ASSERT_TRUE(b.link.Command_Send3_start("U21\rU\r"));
  b.loop->WaitUntil([&] { return b.state.Op_TimeUp; });
  b.RunFor(60'000);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(b.state.Async_Wait);
  ASSERT_EQ(b.link.Reset_ESC(), 1);
}

TEST_F(AsyncLink, DataWhileNotCollectingStaysQueued) {
  RegisterSend3(41);
  b.state.Async_Id = 41;
  // Command_Send2 does not start collecting, so the end mark that comes 2 s later stays unread in
  // the socket.
  ASSERT_EQ(b.link.Command_Send2("U2\rU\r"), 0);
  b.RunFor(3000);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(b.state.Async_Buf, "");
  std::string waiting;
  b.winsock1.PeekData(waiting);
  EXPECT_EQ(waiting, "[C]\r\n");
  // Sends "@", as the completion procedures above do after an end.
  b.link.Comm_Send(kEthernet, "@");
}

TEST_F(AsyncLink, FailedEarlierCommandStopsTheStart) {
  // "U41" is accepted with "[D]" but fails ten seconds later, so its outcome is still outstanding
  // when the next start is attempted.
  b.device.Register('U', "41", [](Device& d, const Command&) {
    d.Accept();
    d.After(10'000, [&d] { d.Fail("E55:Late failure"); });
  });
  RegisterSend3(41);
  ASSERT_TRUE(Contains(b.link.Command_Send("U41\rU\r"), "[D]"));
  b.state.Async_Id = 41;
  const std::size_t mark = b.HostBytes().size();
  // The starter first settles the earlier pending command. Its late failure is reported with the
  // "(Previous Command)" prefix, the start returns false, and "U2" is never sent.
  EXPECT_FALSE(b.link.Command_Send3_start("U2\rU\r"));
  EXPECT_FALSE(b.state.Async_Wait);
  EXPECT_EQ(b.state.Async_Reply, "(Previous Command)E55:Late failure%");
  EXPECT_EQ(b.state.Err_Msg, "(Previous Command)E55:Late failure");
  ASSERT_EQ(b.boxes.shown.size(), 1u);
  EXPECT_EQ(b.boxes.shown[0].text, "(Previous Command)E55:Late failure");
  EXPECT_FALSE(Contains(b.HostBytes().substr(mark), "U2"));
  b.RunFor(10 * 60'000);
  EXPECT_TRUE(calls.empty());
}

// No end mark can come on a connection that went: the time-out procedure
// runs at once instead of when the minute countdown runs out.
TEST_F(AsyncLink, ConnectionClosedWhileWaitingTimesOutAtOnce) {
  RegisterSend3(41);
  // The connection closes while the device answers "U2", so no end mark can arrive.
  b.device.Inject(devsim::ReplyFault{"U2", 1, devsim::ReplyFault::Action::kClose, 0});
  b.state.Async_Id = 41;
  const auto t0 = b.loop->Now();
  ASSERT_TRUE(b.link.Command_Send3_start("U2\rU\r"));
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_LT(calls[0].at - t0, 5000);  // the answer starts 2 s after the command
  EXPECT_EQ(calls[0].reply, "");
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
  EXPECT_FALSE(b.state.Async_Wait);
  EXPECT_FALSE(b.link.Timer1.Enabled());
  // The closed connection is recorded as a communication error, with ":12" kept as the error
  // suffix.
  EXPECT_EQ(b.state.Comm_Err, 1);
  EXPECT_EQ(b.state.Err_Suffix, ":12");
  EXPECT_EQ(b.listens.size(), 1u);
  // The minute timer that would have run out later dispatches nothing more.
  b.RunFor(10 * 60'000);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace devlink
