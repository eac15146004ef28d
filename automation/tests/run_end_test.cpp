// The end of a handed-off run (a START_ method collected by END_status)
// against a break from another connection: the run's completion or time-out
// procedure runs under the run's claim, a break in one of its waits cuts it
// as any operation, the device is reset once, and the end is collected only
// once the run has given its claim back. On the cut bench: the program's own
// break, the virtual clock and the simulated programmer's trace.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/tests/cut_bench.h"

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

// How often the whole reset went out in what the device took: an attention
// key with every mode switch after it, the "@" owed for end marks aside.
std::size_t Whole_Resets(const std::string& sent, const std::string& reset) {
  std::string plain;
  for (char ch : testsupport::Unescape(sent))
    if (ch != '@') plain += ch;
  const std::string whole = testsupport::Unescape(reset);
  std::size_t n = 0;
  for (std::size_t at = plain.find(whole); at != std::string::npos;
       at = plain.find(whole, at + whole.size()))
    ++n;
  return n;
}

class RunEnd : public CutBench {
 protected:
  // Client a's END_status as it polls, and whether the claim was held then.
  struct Poll {
    bool result = false;
    std::string text;
    bool held = false;
  };

  // Client a polls END_status every 20 ms from now on; once it answers True,
  // a calls blank at once.
  void Poll_Until_Done() {
    poll = std::make_unique<platform::Timer>(*loop);
    poll->SetInterval(20);
    poll->OnTick = [this] {
      std::vector<Value> end = {S("")};
      const bool held = st().Op_Held;
      const bool result = Call(a, "END_status", end);
      polls.push_back({result, end[0].s, held});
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
  // tells the cut, with the claim given back, and the blank after it ran.
  void Expect_Collected_After_The_Claim() {
    ASSERT_TRUE(loop->WaitUntil([&] { return next_done; }, 120000)) << "never collected";
    bool in_claim = false;
    for (std::size_t i = 0; i + 1 < polls.size(); ++i) {
      SCOPED_TRACE(i);
      in_claim = in_claim || polls[i].held;
      EXPECT_FALSE(polls[i].result);
      EXPECT_EQ(polls[i].text, "");
    }
    EXPECT_TRUE(in_claim) << "no END_status was served while the claim was held";
    EXPECT_FALSE(polls.back().held) << "collected while the claim was held";
    EXPECT_EQ(polls.back().text, kTimeOut);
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
  EXPECT_FALSE(answers[0].result);
  EXPECT_EQ(answers[0].text, "Busy");
  EXPECT_EQ(answers[0].sent, "");
  ASSERT_EQ(in_reset.size(), 1u) << "no reset after the cut";
  EXPECT_FALSE(in_reset[0].result);
  EXPECT_EQ(in_reset[0].text, "Busy");
  EXPECT_EQ(in_reset[0].sent, "");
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

}  // namespace
