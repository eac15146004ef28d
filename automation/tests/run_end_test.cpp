// The end of an operation a break from another connection cut, above all of
// a handed-off run (a START_ method collected by END_status): the run's
// completion or time-out procedure runs under the run's claim, a break in
// one of its waits cuts it as any operation, and so does a break that comes
// after its time-out but before the time-out procedure ran; the device is
// reset once, and the end is collected only once the claim is given back.
// On the cut bench: the program's own break, the virtual clock and the
// simulated programmer's trace.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/tests/cut_bench.h"
#include "common/messages.h"
#include "devfunc/dev_func.h"

namespace {

using namespace cutbench;

// A started device function on an erased device.
Exchange Started(const char* method, std::function<void(devsim::Config&)> tweak = {},
                 std::function<void(CutBench&)> prepare = {}) {
  return {.name = method,
          .road = Road::kTcp,
          .device =
              [tweak] {
                devsim::Config c = Tree_Device();
                if (tweak) tweak(c);
                return c;
              },
          .prepare =
              [prepare](CutBench& t) {
                for (auto& b : t.device->state().memory.flash_image()) b = 0xFF;
                if (prepare) prepare(t);
              },
          .run = [method](CutBench& t) { return t.Call(t.a, method, {}); }};
}

class RunEnd : public CutBench {
 protected:
  // Client a's END_status as it polls, and whether the claim was held then.
  struct Poll {
    bool result = false;
    std::string text;
    bool held = false;
    bool cut = false;
  };

  // Client a polls END_status every 20 ms from now on; once it answers True,
  // a calls blank at once.
  void Poll_Until_Done() {
    poll = std::make_unique<platform::Timer>(*loop);
    poll->SetInterval(20);
    poll->OnTick = [this] {
      std::vector<Value> end = {S("")};
      const bool held = st().Op_Held;
      const bool cut = st().Op_Cut;
      const bool result = Call(a, "END_status", end);
      polls.push_back({result, end[0].s, held, cut});
      if (!result) return;
      poll->SetEnabled(false);
      const std::size_t from = bytes.sent.size();
      next_result = Call(a, "blank", {});
      next_sent = bytes.sent.substr(from);
      next_done = true;
    };
    poll->SetEnabled(true);
  }

  // Every END_status but the last answered as for a run under way; the last
  // tells the cut, with the claim given back, and the blank after it ran (on
  // a link the device dropped: told so, nothing sent).
  void Expect_Collected_After_The_Claim(bool link_dropped = false) {
    ASSERT_TRUE(loop->WaitUntil([&] { return next_done; }, 120000)) << "never collected";
    bool in_claim = false;
    for (std::size_t i = 0; i + 1 < polls.size(); ++i) {
      SCOPED_TRACE(i);
      in_claim = in_claim || (polls[i].held && polls[i].cut);
      EXPECT_FALSE(polls[i].result);
      EXPECT_EQ(polls[i].text, "");
    }
    EXPECT_TRUE(in_claim) << "no END_status was served while the cut run held the claim";
    EXPECT_FALSE(polls.back().held) << "collected while the claim was held";
    EXPECT_EQ(polls.back().text, kTimeOut);
    if (link_dropped) {
      EXPECT_FALSE(next_result);
      EXPECT_EQ(Status(a), common::msg::kNotConnected01);
      EXPECT_EQ(next_sent, "");
      return;
    }
    EXPECT_TRUE(next_result) << Status(a);
    EXPECT_NE(next_sent, "") << "the owner's next call reached nothing";
  }

  std::unique_ptr<platform::Timer> poll;
  std::vector<Poll> polls;
  bool next_done = false;
  bool next_result = false;
  std::string next_sent;
};

// A break half a second into a started blank check: the run's time-out
// procedure and the reset after the cut run under its claim; END_status
// answers as for a run under way until the claim is back, and then the
// owner's next call reaches the device.
TEST_F(RunEnd, AStartedRunCutByABreakIsCollectedOnlyOnceItGaveItsClaimBack) {
  const Exchange x = Started("START_blank");
  Open(x);
  const std::string reset = Reset();
  ASSERT_TRUE(x.run(*this));
  loop->WaitUntil([] { return false; }, 500);
  const std::size_t from = bytes.sent.size();
  Poll_Until_Done();
  EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
  Expect_Collected_After_The_Claim();
  const std::string after = bytes.sent.substr(from, bytes.sent.size() - from - next_sent.size());
  EXPECT_EQ(Whole_Resets(after, reset), 1u) << after;
  No_Protocol_Errors();
}

// A started run a break cuts before its hand-off: the call's own release
// resets the device, and only then is the refused run's end collected.
TEST_F(RunEnd, AStartedRunCutBeforeItsHandOffIsCollectedOnlyOnceItsCallGaveTheClaimBack) {
  const Exchange x = Started("START_blank");
  Open(x);
  bool broke = false;
  bytes.on_host = [&] {
    if (std::exchange(broke, true)) return;
    loop->Post([&] { EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")})); });
  };
  Poll_Until_Done();
  EXPECT_FALSE(x.run(*this));
  bytes.on_host = nullptr;
  EXPECT_EQ(Status(a), kTimeOut);
  Expect_Collected_After_The_Claim();
  No_Protocol_Errors();
}

// The owner's own call served inside the reset after its operation's cut is
// Busy and sends nothing, and the operation still ends with the text it had
// when the break came.
TEST_F(RunEnd, TheOwnersCallInsideTheResetAfterTheCutLeavesTheCutText) {
  const Exchange x = {
      .name = "DeviceErase", .road = Road::kTcp, .device = Tree_Device, .run = [](CutBench& t) {
        return t.Call(t.a, "device_erase", {});
      }};
  Open(x);
  std::size_t broke_at = std::string::npos;
  std::vector<Answer> own;
  bytes.on_host = [&] {
    if (broke_at == std::string::npos) {
      broke_at = 0;
      loop->Post([&] {
        EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
        broke_at = bytes.sent.size();
      });
      return;
    }
    if (broke_at == 0 || !own.empty() || bytes.sent.find("\\x1b", broke_at) == std::string::npos)
      return;
    own.push_back({});
    loop->Post([&] {
      const std::size_t from = bytes.sent.size();
      own.back().result = Call(a, "led_disp1", {S("RACE LINE 123456")});
      own.back().sent = bytes.sent.substr(from);
    });
  };
  EXPECT_FALSE(x.run(*this));
  bytes.on_host = nullptr;
  ASSERT_EQ(own.size(), 1u) << "no reset after the cut";
  EXPECT_FALSE(own[0].result);
  EXPECT_EQ(own[0].sent, "");
  EXPECT_EQ(Status(a), kTimeOut);
  No_Protocol_Errors();
}

// A break served inside a wait of the run's completion (the answer had come
// and the completion reads the rest): the completion is cut as any
// operation. Another client's call is Busy and sends nothing until it has
// unwound, the device is reset once, and the run ends as cut.
struct InCompletion {
  const char* name;
  Exchange x;
};

void PrintTo(const InCompletion& r, std::ostream* os) { *os << r.name; }

const InCompletion kInCompletion[] = {
    // The sum line, then the end mark three seconds later: the completion
    // reads on.
    {"ReadingTheRestOfTheAnswer",
     Started(
         "START_read", {},
         [](CutBench& t) {
           t.device->Inject(devsim::ReplyFault{"VE", 11, devsim::ReplyFault::Action::kSplit, 3000});
         })},
    // "[D]", and the end the device sent with it 30 ms later: the completion
    // collects the end under way.
    {"CollectingTheEndUnderWay",
     Started(
         "START_blank", [](devsim::Config& c) { c.marks_together = true; },
         [](CutBench& t) {
           t.device->Inject(devsim::ReplyFault{"V9", 5, devsim::ReplyFault::Action::kSplit, 30});
         })},
};

class RunEndInCompletion : public RunEnd, public ::testing::WithParamInterface<InCompletion> {};

TEST_P(RunEndInCompletion, ABreakInACompletionsWaitCutsItAsAnyOperation) {
  const Exchange& x = GetParam().x;
  Open(x);
  const std::string reset = Reset();
  bool armed = true, broke = false, in_completion = false, reset_seen = false;
  std::size_t before = 0;
  std::vector<Answer> answers;
  std::vector<Answer> in_reset;
  const auto the_break = [&] {
    // The collection is over and the run keeps its code: its completion runs.
    in_completion = !st().Async_Wait && st().Exec_Code != 0;
    EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
    before = bytes.sent.size();
    // Served inside the completion's wait, right after the break.
    Calls({{"led_disp1", {S("RACE LINE 123456")}}}, answers);
    broke = true;
  };
  // The break is posted as the completion starts: the completion's first
  // wait serves it.
  const auto completion = app->link().services().Async_End;
  app->link().services().Async_End = [&, completion](const std::function<void()>& end) {
    if (std::exchange(armed, false)) loop->Post(the_break);
    completion(end);
  };
  bytes.on_host = [&] {
    if (!broke || reset_seen || bytes.sent.find("\\x1b", before) == std::string::npos) return;
    reset_seen = true;
    loop->Post([&] { Calls({{"led_disp1", {S("RACE LINE 123456")}}}, in_reset); });
  };
  boxes.shown.clear();
  ASSERT_TRUE(x.run(*this));
  ASSERT_TRUE(
      loop->WaitUntil([&] { return broke && st().Exec_Code == 0 && !st().Op_Held; }, 120000));
  bytes.on_host = nullptr;
  loop->WaitUntil([] { return false; }, 10);
  EXPECT_TRUE(in_completion) << "the break came outside the completion";
  ASSERT_EQ(answers.size(), 1u);
  Expect_Busy_Beside(answers[0]);
  ASSERT_EQ(in_reset.size(), 1u) << "no reset after the cut";
  Expect_Busy_Beside(in_reset[0]);
  const std::string after = bytes.sent.substr(before);
  EXPECT_TRUE(Only_Resets(after, reset));
  EXPECT_EQ(Whole_Resets(after, reset), 1u) << after;
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  std::vector<Value> end = {S("")};
  EXPECT_TRUE(Call(a, "END_status", end));
  EXPECT_EQ(end[0].s, kTimeOut);
  No_Protocol_Errors();
  Next_Runs(x);
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Waits, RunEndInCompletion, ::testing::ValuesIn(kInCompletion),
                         [](const ::testing::TestParamInfo<InCompletion>& i) {
                           return std::string(i.param.name);
                         });

// A run whose time-out came (its minutes ran out, its answer outgrew the
// collector, or the device dropped the link) while the time-out procedure it
// posted to the loop has not run yet: the run is still under way. A break
// landing there cuts it, and its end runs after the break under the run's
// claim as a cut operation.
struct TimedOut {
  const char* name;
  Exchange x;
  // Calls land once the run's time-out came, before the loop runs what it
  // posted; what it returns is kept alive until the run is collected.
  std::function<std::shared_ptr<void>(CutBench&, std::function<void()> land)> arm;
  bool link_dropped = false;
};

void PrintTo(const TimedOut& r, std::ostream* os) { *os << r.name; }

const TimedOut kTimedOut[] = {
    // The device never answers; a timer armed with the run's own minutes,
    // after it, ticks right behind its time-out in the same pass.
    {"MinutesRanOut",
     Started("START_blank", {},
             [](CutBench& t) {
               t.st().Dev_TimeOut = 1;
               t.device->Inject(devsim::ReplyFault{"V9", 0, devsim::ReplyFault::Action::kStop});
             }),
     [](CutBench& t, std::function<void()> land) -> std::shared_ptr<void> {
       auto due = std::make_shared<platform::Timer>(*t.loop, t.st().Dev_TimeOut * 60000);
       due->OnTick = [timer = due.get(), land] {
         timer->SetEnabled(false);
         land();
       };
       due->SetEnabled(true);
       return due;
     }},
    // The device streams an answer with no end mark past the collector's
    // bound; the break is served by the arrival that overflowed it.
    {"AnswerPastItsBound",
     Started("START_read", {},
             [](CutBench& t) {
               t.device->Register('V', "E", [](devsim::Device& d, const devsim::Command&) {
                 d.Answer(std::string(devlink::kAnswerBound + 1, 'A'));
               });
             }),
     [](CutBench& t, std::function<void()> land) -> std::shared_ptr<void> {
       platform::TcpConnection* ws = t.app->link().Winsock1();
       auto landed = std::make_shared<bool>(false);
       ws->OnDataArrival = [&t, arrival = ws->OnDataArrival, land, landed](std::size_t n) {
         arrival(n);
         if (*landed || t.st().Async_Wait) return;
         *landed = true;
         land();
       };
       return landed;
     }},
    // The device closes the connection two seconds into the run; the break
    // is served by the close. The reset after the cut goes out on a fresh
    // connection, but the link stays down for the client's calls.
    {"LinkDropped",
     Started(
         "START_blank", {},
         [](CutBench& t) {
           t.device->Inject(devsim::ReplyFault{"V9", 0, devsim::ReplyFault::Action::kClose, 2000});
         }),
     [](CutBench& t, std::function<void()> land) -> std::shared_ptr<void> {
       platform::TcpConnection* ws = t.app->link().Winsock1();
       auto landed = std::make_shared<bool>(false);
       ws->OnClose = [&t, close = ws->OnClose, land, landed] {
         close();
         if (*landed || t.st().Async_Wait) return;
         *landed = true;
         land();
       };
       return landed;
     },
     true},
};

class RunEndTimedOut : public RunEnd, public ::testing::WithParamInterface<TimedOut> {};

// Another client's call is Busy and sends nothing until the run's end has
// unwound, the device is reset once, END_status answers as for a run under
// way until the claim is back and then tells the time-out, and the owner's
// next call reaches the device.
TEST_P(RunEndTimedOut, ABreakBeforeItsTimeOutProcedureRanCutsTheRun) {
  const TimedOut& row = GetParam();
  Open(row.x);
  const std::string reset = Reset();
  ASSERT_TRUE(row.x.run(*this));
  bool in_gap = false, broke = false, reset_seen = false;
  std::size_t from = 0;
  std::vector<Answer> beside, in_reset;
  const std::shared_ptr<void> armed = row.arm(*this, [&] {
    in_gap = !st().Async_Wait && st().Exec_Code != 0 && !st().Op_Held;
    from = bytes.sent.size();
    Poll_Until_Done();
    EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
    Calls({{"led_disp1", {S("RACE LINE 123456")}}}, beside);
    broke = true;
  });
  bytes.on_host = [&] {
    if (!broke || reset_seen || bytes.sent.find("\\x1b", from) == std::string::npos) return;
    reset_seen = true;
    loop->Post([&] { Calls({{"led_disp1", {S("RACE LINE 123456")}}}, in_reset); });
  };
  Expect_Collected_After_The_Claim(row.link_dropped);
  bytes.on_host = nullptr;
  EXPECT_TRUE(in_gap) << "the break came outside the time-out's gap";
  ASSERT_EQ(beside.size(), 1u);
  Expect_Busy_Beside(beside[0]);
  ASSERT_EQ(in_reset.size(), 1u) << "no reset after the cut";
  Expect_Busy_Beside(in_reset[0]);
  const std::string after = bytes.sent.substr(from, bytes.sent.size() - from - next_sent.size());
  EXPECT_TRUE(Only_Resets(after, reset));
  EXPECT_EQ(Whole_Resets(after, reset), 1u) << after;
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Gaps, RunEndTimedOut, ::testing::ValuesIn(kTimedOut),
                         [](const ::testing::TestParamInfo<TimedOut>& i) {
                           return std::string(i.param.name);
                         });

// A started run whose call waits for its end (the device function's window,
// in display mode), served inside one break's ping and cut there by a second
// break: the first break cannot end before that call, so the run's end runs
// inside the call's wait, under the claim the call holds. The call ends
// with the cut, the device is reset once, and the first break answers.
TEST_F(RunEnd, ARunWhoseCallWaitsInsideABreakEndsWhenASecondBreakCutsIt) {
  const Exchange x = Started("START_blank");
  Open(x);
  const std::string reset = Reset();
  ASSERT_TRUE(Call(a, "display_type", {S("ON")}));
  bool handed_off = false, second = false, started = true;
  std::string told;
  std::size_t from = 0;
  std::vector<Answer> beside;
  platform::Timer cut_it(*loop, 500);
  cut_it.OnTick = [&] {
    cut_it.SetEnabled(false);
    handed_off = st().Async_Wait && st().Op_Held;
    from = bytes.sent.size();
    second = Call(d, "comm_break", {S("127.0.0.1")});
    Calls({{"led_disp1", {S("RACE LINE 123456")}}}, beside);
  };
  // A run that never ends holds its call, and the first break under it, for
  // ever: the window is closed from here so that the test fails, not hangs.
  platform::Timer watchdog(*loop, 600000);
  watchdog.OnTick = [&] {
    watchdog.SetEnabled(false);
    ADD_FAILURE() << "the cut run never ended";
    app->forms().Get<devfunc::DEV_FUNC>().Unload();
  };
  watchdog.SetEnabled(true);
  bool in_ping = false;
  net = std::make_unique<testsupport::EchoNet>(*loop, testsupport::EchoNet::Answer::kReply, [&] {
    if (std::exchange(in_ping, true)) return;
    cut_it.SetEnabled(true);
    started = Call(a, "START_blank", {});
    told = Status(a);
  });
  app->Use_Icmp_Opener(net->Opener());
  // Its echo waited behind the whole run: what its own ping tells is not
  // looked at here, only that it answered.
  Call(b, "comm_break", {S("127.0.0.1")});
  watchdog.SetEnabled(false);
  EXPECT_TRUE(handed_off) << "the second break came outside the run's call";
  EXPECT_TRUE(second);
  EXPECT_FALSE(started);
  EXPECT_EQ(told, kTimeOut);
  ASSERT_EQ(beside.size(), 1u);
  Expect_Busy_Beside(beside[0]);
  loop->WaitUntil([] { return false; }, 10);
  const std::string after = bytes.sent.substr(from);
  EXPECT_TRUE(Only_Resets(after, reset));
  EXPECT_EQ(Whole_Resets(after, reset), 1u) << after;
  std::vector<Value> end = {S("")};
  EXPECT_TRUE(Call(a, "END_status", end));
  EXPECT_EQ(end[0].s, kTimeOut);
  No_Protocol_Errors();
  Next_Runs(x);
  No_Protocol_Errors();
}

// A handed-off run a break cut, started by a client or by the operator's
// window: how it starts, and what it told at its end.
struct CutRun {
  const char* name;
  Exchange x;
  std::function<void(CutBench&)> start;
  std::function<std::string(CutBench&)> told;
};

void PrintTo(const CutRun& r, std::ostream* os) { *os << r.name; }

std::string Collected(CutBench& t) {
  std::vector<Value> end = {S("")};
  EXPECT_TRUE(t.Call(t.a, "END_status", end));
  return end[0].s;
}

const CutRun kCutRuns[] = {
    {"StartedBlankCheck", Started("START_blank"),
     [](CutBench& t) { ASSERT_TRUE(t.Call(t.a, "START_blank", {})); }, Collected},
    // The operator's Clear Buffer: over TCP the clear is handed off, and its
    // end tells the time-out in a box.
    {"WindowClearBuffer", Window_Clear(Road::kTcp),
     [](CutBench& t) {
       t.boxes.shown.clear();
       t.app->remote().FUNC_2.UserClick();
       ASSERT_NE(t.st().Exec_Code, 0) << "not handed off";
     },
     Last_Box},
};

class SecondBreak : public CutBench, public ::testing::WithParamInterface<CutRun> {
 protected:
  // The run half a second in, cut by b's break; then, where the plan puts
  // it, d's break and c's call.
  void Cut_It() {
    const CutRun& r = GetParam();
    Open(r.x);
    reset = Reset();
    r.start(*this);
    loop->WaitUntil([] { return false; }, 500);
    from = bytes.sent.size();
    const std::size_t boxes_before = boxes.shown.size();
    EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
    EXPECT_EQ(boxes.shown.size(), boxes_before) << "a box inside the break's call";
  }
  // The run unwound once: the device reset once, the cut told, and the next
  // calls run.
  void Expect_Unwound_Once() {
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0 && !st().Op_Held; }, 60000));
    loop->WaitUntil([] { return false; }, 10);
    const std::string after = bytes.sent.substr(from);
    EXPECT_TRUE(Only_Resets(after, reset));
    EXPECT_EQ(Whole_Resets(after, reset), 1u) << after;
    EXPECT_EQ(GetParam().told(*this), kTimeOut);
    No_Protocol_Errors();
    Next_Runs(GetParam().x);
    No_Protocol_Errors();
  }

  std::string reset;
  std::size_t from = 0;
};

// A second break delivered right after the first has answered, before the
// cut run's end had its turn: it finds the run cut, nothing of the run's end
// is served inside it (no box, nothing sent), and a call after it is Busy.
TEST_P(SecondBreak, RightAfterTheFirstItFindsTheRunCutAndServesNothingOfIt) {
  Cut_It();
  std::vector<Answer> answers;
  const std::size_t sent_before = bytes.sent.size();
  const std::size_t boxes_before = boxes.shown.size();
  Calls({{"comm_break", {S("127.0.0.1")}}}, answers);
  EXPECT_EQ(bytes.sent.size(), sent_before) << "sent inside the second break";
  EXPECT_EQ(boxes.shown.size(), boxes_before) << "a box inside the second break's call";
  Calls({{"led_disp1", {S("RACE LINE 123456")}}}, answers);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].result) << "the second break";
  Expect_Busy_Beside(answers[1]);
  Expect_Unwound_Once();
}

// A second break served inside the reset after the cut, and a call after
// it: the run's end holds the claim, so the run is cut already, the call is
// Busy, and the reset goes out once.
TEST_P(SecondBreak, InsideTheResetAfterTheCutItChangesNothing) {
  Cut_It();
  std::vector<Answer> answers;
  bool reset_seen = false;
  bytes.on_host = [&] {
    if (reset_seen || bytes.sent.find("\\x1b", from) == std::string::npos) return;
    reset_seen = true;
    loop->Post([&] {
      Calls({{"comm_break", {S("127.0.0.1")}}, {"led_disp1", {S("RACE LINE 123456")}}}, answers);
    });
  };
  ASSERT_TRUE(loop->WaitUntil([&] { return answers.size() == 2; }, 60000)) << "no reset";
  bytes.on_host = nullptr;
  EXPECT_TRUE(answers[0].result) << "the second break";
  Expect_Busy_Beside(answers[1]);
  Expect_Unwound_Once();
}

INSTANTIATE_TEST_SUITE_P(Runs, SecondBreak, ::testing::ValuesIn(kCutRuns),
                         [](const ::testing::TestParamInfo<CutRun>& i) {
                           return std::string(i.param.name);
                         });

// ---- The end under way, held by the device until its "[D]" had its "@" ----

// A device function answers "[D]" at once, and its "[C]" comes only after
// the "@" for it (the device's default pace). The cut completion's "@" brings
// the end during the reset after the cut, which takes it and gives it its own
// "@" before the attention goes out.
const InCompletion kEndHeld[] = {
    {"CollectingTheEndUnderWay",
     Started("START_blank", [](devsim::Config& c) { c.functions.accept_first = true; })},
};

INSTANTIATE_TEST_SUITE_P(WaitsEndHeld, RunEndInCompletion, ::testing::ValuesIn(kEndHeld),
                         [](const ::testing::TestParamInfo<InCompletion>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
