/*
 * Tests EventLoop, mostly with its virtual clock, where the results show time landing exactly on
 * timer deadlines and wait timeouts, so checks can compare exact milliseconds. Timers, FdWatch
 * descriptors and posted tasks are all served from WaitUntil, which may be called again from
 * inside a handler. The tests fix the firing order, re-arming, restarting a timer's count with
 * SetInterval, what Pause and DoEvents do and do not serve, and show that a throwing handler is
 * reported through OnHandlerError while the loop goes on. Two tests use the real clock.
 */
#include "platform/loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

class VirtualLoopTest : public ::testing::Test {
 protected:
  // Each test gets its own virtual loop, whose clock starts at 0.
  std::unique_ptr<EventLoop> loop = EventLoop::CreateVirtual();
};

TEST_F(VirtualLoopTest, TimersFireInDeadlineOrder) {
  std::vector<std::string> order;
  // Declared and enabled in the order slow, fast, mid, so the result can only come from the
  // deadlines. Each handler disables its timer, so each fires once.
  Timer slow(*loop, 300), fast(*loop, 100), mid(*loop, 200);
  slow.OnTick = [&] {
    order.push_back("slow@" + std::to_string(loop->Now()));
    slow.SetEnabled(false);
  };
  fast.OnTick = [&] {
    order.push_back("fast@" + std::to_string(loop->Now()));
    fast.SetEnabled(false);
  };
  mid.OnTick = [&] {
    order.push_back("mid@" + std::to_string(loop->Now()));
    mid.SetEnabled(false);
  };
  slow.SetEnabled(true);
  fast.SetEnabled(true);
  mid.SetEnabled(true);
  loop->WaitUntil([&] { return order.size() == 3; });
  EXPECT_EQ(order, (std::vector<std::string>{"fast@100", "mid@200", "slow@300"}));
}

TEST_F(VirtualLoopTest, TimerRepeatsAndReArmsFromItsOwnTick) {
  std::vector<Millis> ticks;
  Timer t(*loop, 1000);
  t.OnTick = [&] {
    ticks.push_back(loop->Now());
    // Ticks come at 1000 and 2000; the new 5000 interval counts from 2000, giving 7000 and 12000,
    // and the fourth tick stops the timer.
    if (ticks.size() == 2) t.SetInterval(5000);  // restarts the count from this tick
    if (ticks.size() == 4) t.SetEnabled(false);
  };
  t.SetEnabled(true);
  loop->WaitUntil([&] { return !t.Enabled(); });
  EXPECT_EQ(ticks, (std::vector<Millis>{1000, 2000, 7000, 12000}));
}

TEST_F(VirtualLoopTest, SettingIntervalRestartsTheCount) {
  Timer t(*loop, 1000);
  Millis fired = -1;
  t.OnTick = [&] {
    fired = loop->Now();
    t.SetEnabled(false);
  };
  t.SetEnabled(true);
  Timer poke(*loop, 700);
  poke.OnTick = [&] {
    // At 700 this restarts t's 1000 ms count, so t fires at 1700 instead of 1000.
    t.SetInterval(1000);
    poke.SetEnabled(false);
  };
  poke.SetEnabled(true);
  loop->WaitUntil([&] { return fired >= 0; });
  EXPECT_EQ(fired, 1700);
}

TEST_F(VirtualLoopTest, ZeroIntervalNeverTicks) {
  Timer t(*loop, 0);
  bool ticked = false;
  t.OnTick = [&] { ticked = true; };
  t.SetEnabled(true);
  // A zero interval never fires, so the wait returns false at its timeout and the clock stands
  // exactly at 60000.
  EXPECT_FALSE(loop->WaitUntil([&] { return ticked; }, 60'000));
  EXPECT_EQ(loop->Now(), 60'000);
}

TEST_F(VirtualLoopTest, WaitEndsOnDataBeforeItsTimeout) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string got;
  FdWatch watch(*loop, sv[0]);
  watch.OnReady = [&](short) {
    char buf[64];
    ssize_t n = read(sv[0], buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  };
  Timer sender(*loop, 2500);
  sender.OnTick = [&] {
    ASSERT_EQ(write(sv[1], "OK", 2), 2);
    sender.SetEnabled(false);
  };
  sender.SetEnabled(true);
  EXPECT_TRUE(loop->WaitUntil([&] { return got == "OK"; }, 5000));
  // The data written at 2500 ends the wait, and the clock has not jumped on to the 5000 timeout.
  EXPECT_EQ(loop->Now(), 2500);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(VirtualLoopTest, WaitEndsOnItsTimeoutWhenNoDataComes) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  bool data = false;
  FdWatch watch(*loop, sv[0]);
  watch.OnReady = [&](short) { data = true; };
  // A watched descriptor that stays silent does not stop time from reaching the timeout.
  EXPECT_FALSE(loop->WaitUntil([&] { return data; }, 5000));
  EXPECT_EQ(loop->Now(), 5000);
  close(sv[0]);
  close(sv[1]);
}

// The grace lets a peer outside the loop answer before time jumps; with nothing
// watched no peer can, and ten thousand jumps must not cost real time.
TEST_F(VirtualLoopTest, JumpsCostNoRealTimeWhenNothingIsWatched) {
  int ticks = 0;
  Timer t(*loop, 1);
  t.OnTick = [&] { ++ticks; };
  t.SetEnabled(true);
  const auto start = std::chrono::steady_clock::now();
  loop->WaitUntil([&] { return ticks == 10'000; });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(VirtualLoopTest, NestedWaitInsideATimerTickKeepsOtherTimersRunning) {
  Timer outer(*loop, 100), inner(*loop, 50);
  int inner_ticks = 0;
  bool nested_done = false;
  int depth_seen = 0;
  inner.OnTick = [&] { ++inner_ticks; };
  outer.OnTick = [&] {
    outer.SetEnabled(false);
    inner.SetEnabled(true);
    depth_seen = loop->Depth();
    // outer fires at 100 and inner, counting 50 from then, ticks at 150, 200 and 250, so the
    // nested wait returns true at 250 and the outer wait ends then too.
    nested_done = loop->WaitUntil([&] { return inner_ticks == 3; }, 10'000);
    inner.SetEnabled(false);
  };
  outer.SetEnabled(true);
  loop->WaitUntil([&] { return nested_done; }, 60'000);
  EXPECT_TRUE(nested_done);
  EXPECT_EQ(loop->Now(), 250);
  EXPECT_GE(depth_seen, 1);
}

TEST_F(VirtualLoopTest, TimerIsNotReenteredWhileItsTickWaits) {
  Timer t(*loop, 100);
  int entries = 0, max_inside = 0, inside = 0;
  t.OnTick = [&] {
    ++entries;
    ++inside;
    max_inside = std::max(max_inside, inside);
    // The first tick waits 1000 ms, and several of t's deadlines pass during that wait; a
    // max_inside of 1 shows t is skipped while its own tick runs.
    if (entries == 1) loop->WaitUntil([] { return false; }, 1000);
    --inside;
    if (entries == 3) t.SetEnabled(false);
  };
  t.SetEnabled(true);
  loop->WaitUntil([&] { return entries == 3; }, 10'000);
  EXPECT_EQ(max_inside, 1);
}

TEST_F(VirtualLoopTest, PauseAdvancesTimeWithoutServingEvents) {
  Timer t(*loop, 100);
  int ticks = 0;
  t.OnTick = [&] { ++ticks; };
  t.SetEnabled(true);
  bool posted_ran = false;
  loop->Post([&] { posted_ran = true; });
  loop->Pause(15'000);
  EXPECT_EQ(loop->Now(), 15'000);
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(posted_ran);
  loop->DoEvents();
  // 150 intervals passed during the pause, yet the overdue timer fires only once.
  EXPECT_EQ(ticks, 1);  // late timers fire once, with no catch-up burst
  EXPECT_TRUE(posted_ran);
}

TEST_F(VirtualLoopTest, DoEventsNeverBlocksNorAdvancesTime) {
  Timer t(*loop, 1000);
  t.SetEnabled(true);
  // The timer is not due until 1000, so DoEvents serves nothing, returns false and leaves the
  // clock at 0.
  EXPECT_FALSE(loop->DoEvents());
  EXPECT_EQ(loop->Now(), 0);
}

TEST_F(VirtualLoopTest, PostedTasksRunInOrder) {
  std::string s;
  loop->Post([&] {
    s += "a";
    // Posted from inside "a", so it queues behind "b", which was posted earlier.
    loop->Post([&] { s += "c"; });
  });
  loop->Post([&] { s += "b"; });
  loop->WaitUntil([&] { return s.size() == 3; });
  EXPECT_EQ(s, "abc");
}

TEST_F(VirtualLoopTest, ANestedWaitInAPostedTaskServesTheTasksBehindIt) {
  bool second_ran = false, first_saw_second = false;
  // The first task's nested wait runs the task queued behind it; nothing needs time, so the clock
  // stays at 0.
  loop->Post([&] { first_saw_second = loop->WaitUntil([&] { return second_ran; }, 1000); });
  loop->Post([&] { second_ran = true; });
  loop->WaitUntil([&] { return second_ran; }, 5000);
  EXPECT_TRUE(first_saw_second);
  EXPECT_EQ(loop->Now(), 0);
}

TEST_F(VirtualLoopTest, TimerMayDestroyItselfInItsTick) {
  auto t = std::make_unique<Timer>(*loop, 10);
  bool gone = false;
  t->OnTick = [&] {
    t.reset();
    gone = true;
  };
  t->SetEnabled(true);
  loop->WaitUntil([&] { return gone; });
  EXPECT_TRUE(gone);
  // One more turn of the loop after the Timer was destroyed from inside its own tick.
  loop->DoEvents();
}

TEST_F(VirtualLoopTest, NothingToWaitForIsAnErrorNotAHang) {
  // With no timer, watch or task registered, WaitEvents throws rather than blocking forever.
  EXPECT_THROW(loop->WaitEvents(), std::logic_error);
}

TEST_F(VirtualLoopTest, AHandlerThatThrowsIsReportedAndEverythingGoesOn) {
  std::vector<std::string> reports;
  loop->OnHandlerError = [&](const std::string& what) { reports.push_back(what); };
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);

  int ticks = 0, reads = 0, tasks = 0;
  Timer throwing(*loop, 500);
  throwing.OnTick = [&] {
    if (++ticks == 1) throw std::runtime_error("tick");
  };
  throwing.SetEnabled(true);
  FdWatch watch(*loop, sv[0]);
  watch.OnReady = [&](short) {
    char buf[8];
    ASSERT_GT(read(sv[0], buf, sizeof buf), 0);
    if (++reads == 1) throw std::runtime_error("ready");
  };
  loop->Post([&] {
    ++tasks;
    throw std::runtime_error("task");
  });
  loop->Post([&] { ++tasks; });
  Timer writer(*loop, 700);
  writer.OnTick = [&] { ASSERT_EQ(write(sv[1], "x", 1), 1); };
  writer.SetEnabled(true);

  // An outer wait that happens to serve the throwing handlers runs to its end.
  bool done = false;
  Timer end(*loop, 2000);
  end.OnTick = [&] { done = true; };
  end.SetEnabled(true);
  // The posted task throws "task" at 0; the throwing timer throws "tick" at 500; writer's byte at
  // 700 makes the watch throw "ready". The throwing timer then ticks at 1000, 1500 and 2000, for
  // four ticks, and writer's second byte at 1400 gives a second read.
  EXPECT_TRUE(loop->WaitUntil([&] { return done; }, 3000));
  EXPECT_EQ(loop->Now(), 2000);
  EXPECT_EQ(tasks, 2);
  EXPECT_EQ(ticks, 4);  // the timer ticks on after its first tick threw
  EXPECT_TRUE(throwing.Enabled());
  EXPECT_GE(reads, 2);  // the watch is served again after its handler threw
  EXPECT_EQ(reports, (std::vector<std::string>{"task", "tick", "ready"}));
  close(sv[0]);
  close(sv[1]);
}

TEST(RealLoopTest, TimerFiresOnTheRealClock) {
  auto loop = EventLoop::CreateReal();
  Timer t(*loop, 5);
  bool fired = false;
  t.OnTick = [&] { fired = true; };
  t.SetEnabled(true);
  Millis start = loop->Now();
  EXPECT_TRUE(loop->WaitUntil([&] { return fired; }, 2000));
  // 4 is accepted as the lower bound for a 5 ms timer measured on the real clock.
  EXPECT_GE(loop->Now() - start, 4);
}

TEST(RealLoopTest, SecondsSinceMidnightIsWithinADay) {
  auto loop = EventLoop::CreateReal();
  double s = loop->SecondsSinceMidnight();
  EXPECT_GE(s, 0.0);
  // The value must fall in [0, 86400), the seconds of one day.
  EXPECT_LT(s, 86'400.0);
}

}  // namespace
}  // namespace platform
