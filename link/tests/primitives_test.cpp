// Link primitives, the minute timer and the TCP connection's events, against
// the simulated programmer on the virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/link_bench.h"
#include "tests/support/pty.h"

namespace devlink {
namespace {

using namespace std::string_literals;
using testsupport::LinkBench;

// With a minimum of zero, Comm_Receive succeeds without advancing the virtual clock, and replaces
// the passed "old" with empty text. After an ESC, the device's four-byte reply is taken whole,
// which leaves the socket's count at zero.
TEST(CommReceive, MinimumZeroTakesWhatIsWaitingAtOnce) {
  LinkBench b;
  b.OpenEthernet();
  std::string buffer = "old";
  const auto t0 = b.loop->Now();
  EXPECT_TRUE(b.link.Comm_Receive(kEthernet, 0, buffer));
  EXPECT_EQ(buffer, "");
  EXPECT_EQ(b.loop->Now(), t0);

  b.link.Comm_Send(kEthernet, "\x1b");
  b.loop->WaitUntil([&] { return b.winsock1.BytesReceived() == 4; });
  EXPECT_TRUE(b.link.Comm_Receive(kEthernet, 0, buffer));
  EXPECT_EQ(buffer, "\x1b\r\n2");
  EXPECT_EQ(b.winsock1.BytesReceived(), 0u);
}

// Asking for 10 characters when only 4 have arrived fails after 5000 virtual ms. The buffer keeps
// the last peek, the 4 bytes stay queued on the socket, and Timer2 ends disabled.
TEST(CommReceive, TooFewCharactersOnEthernetLeavesThemWaiting) {
  LinkBench b;
  b.OpenEthernet();
  b.link.Comm_Send(kEthernet, "\x1b");
  std::string buffer;
  const auto t0 = b.loop->Now();
  EXPECT_FALSE(b.link.Comm_Receive(kEthernet, 10, buffer));
  EXPECT_EQ(b.loop->Now() - t0, 5000);
  EXPECT_EQ(buffer, "\x1b\r\n2");  // the last peek
  EXPECT_EQ(b.winsock1.BytesReceived(), 4u);
  EXPECT_FALSE(b.link.Timer2.Enabled());
}

// Unlike Ethernet, the serial path leaves the caller's buffer as passed when it fails, and the 4
// bytes stay in the port's input buffer.
TEST(CommReceive, TooFewCharactersOnSerialLeavesTheBufferAsPassed) {
  LinkBench b;
  b.OpenSerial();
  b.link.Comm_Send(kRs232c, "\x1b");
  std::string buffer = "kept";
  const auto t0 = b.loop->Now();
  EXPECT_FALSE(b.link.Comm_Receive(kRs232c, 10, buffer));
  EXPECT_EQ(b.loop->Now() - t0, 5000);
  EXPECT_EQ(buffer, "kept");
  EXPECT_EQ(b.pdqcomm1.InBufferCount(), 4);
}

// A send on the USB type returns true at once and puts nothing on the wire. A receive on it fails
// even with a minimum of zero, after the same 5000 ms.
TEST(CommReceive, UsbCarriesNothing) {
  LinkBench b;
  b.OpenEthernet();
  const auto t0 = b.loop->Now();
  EXPECT_TRUE(b.link.Comm_Send(kUsb, "\x1b"));
  EXPECT_EQ(b.loop->Now(), t0);
  std::string buffer = "kept";
  EXPECT_FALSE(b.link.Comm_Receive(kUsb, 0, buffer));
  EXPECT_EQ(b.loop->Now() - t0, 5000);
  EXPECT_EQ(buffer, "kept");
  EXPECT_EQ(b.HostBytes(), "");
}

// With neither link opened, both link types fail a receive after the 5000 ms interval, and both
// refuse a send.
TEST(CommReceive, ClosedLinkFailsAfterTheReceiveIntervalWithoutSpinning) {
  LinkBench b;  // nothing opened: the TCP element is closed, the port shut
  for (int type : {kEthernet, kRs232c}) {
    SCOPED_TRACE(type);
    std::string buffer;
    const auto t0 = b.loop->Now();
    EXPECT_FALSE(b.link.Comm_Receive(type, 1, buffer));
    EXPECT_EQ(b.loop->Now() - t0, 5000);
    EXPECT_FALSE(b.link.Comm_Send(type, "x"));
  }
}

TEST(CommClear, DiscardsWhatIsWaiting) {
  LinkBench b;
  b.OpenSerial();
  b.link.Comm_Send(kRs232c, "\x1b");
  b.loop->WaitUntil([&] { return b.pdqcomm1.InBufferCount() == 4; });
  b.link.Comm_Clear(kRs232c);
  EXPECT_EQ(b.pdqcomm1.InBufferCount(), 0);
}

// ---- The minute timer ----

struct MinuteCase {
  const char* name;
  int minutes;
  platform::Millis rearm_at;  // -1: never re-armed
  platform::Millis ends_at;
};

// A minutes value of 0 is expected to end at 60 s, like 1. Re-arming a 5-minute timer at 150 s
// moves its end to 150 + 300 = 450 s.
TEST(MinuteTimer, EndsMMinutesAfterTheLastArming) {
  const MinuteCase cases[] = {
      {"one minute ends at the first tick", 1, -1, 60'000},
      {"below one behaves as one", 0, -1, 60'000},
      {"five minutes", 5, -1, 300'000},
      {"re-armed at 150 s", 5, 150'000, 450'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkBench b;
    // The re-arming timer fires once at rearm_at, re-arms Timer1 with the same minutes, then
    // disables itself.
    platform::Timer rearm(*b.loop, c.rearm_at);
    rearm.OnTick = [&] {
      b.link.Timer1_Arm(c.minutes);
      rearm.SetEnabled(false);
    };
    rearm.SetEnabled(c.rearm_at > 0);
    const auto t0 = b.loop->Now();
    b.link.Timer1_Arm(c.minutes);
    b.loop->WaitUntil([&] { return b.state.Op_TimeUp; });
    EXPECT_EQ(b.loop->Now() - t0, c.ends_at);
    // Op_TimeUp is raised while Timer1 stays enabled, so the test checks only the flag, not the
    // timer's state.
    EXPECT_TRUE(b.link.Timer1.Enabled());  // the tick never disables it
  }
}

TEST(MinuteTimer, ReArmedOnEachChunkItTimesOutOnlyAfterSilence) {
  LinkBench b;
  b.OpenEthernet();
  // A command that reports progress every four minutes, three times, and
  // then falls silent without an end mark.
  b.device.Register('U', "3A", [](devsim::Device& d, const devsim::Command&) {
    // Chunks arrive at 240, 480 and 720 s, each less than five minutes after the last arming. Only
    // the silence after 720 s ends the wait, at 720 + 300 = 1020 s.
    for (int i = 1; i <= 3; ++i) d.After(i * 240'000, [&d] { d.Answer("."); });
  });
  const auto t0 = b.loop->Now();
  EXPECT_EQ(b.link.Command_Send("U3A\rU\r"), "");
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
  // The last chunk came at 12 minutes; five silent minutes end the wait.
  EXPECT_EQ((b.loop->Now() - t0) / 1000, (720'000 + 300'000) / 1000);
  EXPECT_FALSE(b.link.Timer1.Enabled());
}

// ---- Events of the TCP connection ----

TEST(Winsock1, DeviceClosingDuringACommandEndsItAsTimedOut) {
  LinkBench b;
  b.OpenEthernet();
  b.device.Register('U', "3B", [](devsim::Device& d, const devsim::Command&) {
    d.After(2000, [&d] { d.Answer("[C]\r\n"); });
  });
  // The connection is closed once "U3B" is received, before its "[C]" scheduled 2000 ms later can
  // be sent.
  b.device.Inject(devsim::ReplyFault{"U3B", 1, devsim::ReplyFault::Action::kClose, 0});
  b.state.Comm_Err = 0;
  b.link.link_state().Listen_On = true;
  b.link.link_state().Listen_Port = 4100;
  const auto t0 = b.loop->Now();
  EXPECT_EQ(b.link.Command_Send("U3B\rU\r"), "");
  EXPECT_LT(b.loop->Now() - t0, 60'000);
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
  EXPECT_EQ(b.state.Comm_Err, 1);
  EXPECT_EQ(b.state.Err_Suffix, ":12");
  // Closing the connection is expected to clear Listen_On and to listen again on the stored port
  // 4100, once.
  EXPECT_FALSE(b.link.link_state().Listen_On);
  EXPECT_EQ(b.listens, (std::vector<std::int32_t>{4100}));
  EXPECT_TRUE(b.state.Op_TimeUp);
}

// Winsock1_Error only raises the three time-out flags. The suffix, Comm_Err, listeners and message
// boxes stay as they were.
TEST(Winsock1, ErrorRaisesEveryTimeOutFlagAndNothingElse) {
  LinkBench b;
  b.state.Err_Suffix = ":00";
  b.link.Winsock1_Error();
  EXPECT_TRUE(b.state.Op_TimeUp);
  EXPECT_TRUE(b.state.Rcv_TimeUp);
  EXPECT_TRUE(b.state.Snd_TimeUp);
  EXPECT_EQ(b.state.Err_Suffix, ":00");
  EXPECT_EQ(b.state.Comm_Err, 0);
  EXPECT_TRUE(b.listens.empty());
  EXPECT_TRUE(b.boxes.shown.empty());
}

TEST(Winsock1, ConnectClosesTheAnnouncementListenerAfterHalfASecond) {
  LinkBench b;
  const auto t0 = b.loop->Now();
  b.OpenEthernet();
  // Opening Ethernet closes the announcement listener exactly once, and takes at least 500 virtual
  // ms.
  EXPECT_EQ(b.listener_closes, 1);
  EXPECT_GE(b.loop->Now() - t0, 500);
}

}  // namespace
}  // namespace devlink
