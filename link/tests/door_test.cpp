// The door to the device and the waits behind it: nothing goes out once the
// program is ending, and a wait keeps its end when a wait nested in it (an
// event handler's exchange) stops the receive interval.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/link_bench.h"

namespace devlink {
namespace {

using testsupport::LinkBench;

TEST(Door, NothingGoesOutOnceTheProgramIsEnding) {
  for (bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    LinkBench b;
    b.OpenEthernet();
    const std::string before = b.HostBytes();
    b.state.D_Pending = pending;
    b.state.Ending = true;
    std::string refusal = "left";
    const auto t0 = b.loop->Now();
    EXPECT_FALSE(b.link.Door(refusal));
    EXPECT_FALSE(b.link.Comm_Send(kEthernet, "\x1b"));
    EXPECT_EQ(b.link.Command_Send2("VC\rV\r"), 1);
    EXPECT_EQ(b.link.Command_Send("VC\rV\r"), "");
    EXPECT_EQ(b.link.Reset_ESC(), 0);
    EXPECT_EQ(b.loop->Now(), t0);
    b.RunFor(1000);
    EXPECT_EQ(b.HostBytes(), before);
  }
}

TEST(Door, OpenWithNoCommandPending) {
  LinkBench b;
  b.OpenEthernet();
  std::string refusal = "left";
  const auto t0 = b.loop->Now();
  EXPECT_TRUE(b.link.Door(refusal));
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(b.loop->Now(), t0);
}

TEST(CommReceive, ANestedWaitThatStopsTheIntervalLeavesThisWaitItsEnd) {
  for (int type : {kEthernet, kRs232c}) {
    SCOPED_TRACE(type);
    LinkBench b;
    type == kEthernet ? b.OpenEthernet() : b.OpenSerial();
    // Another exchange served during the wait takes what was there at once.
    platform::Timer nested(*b.loop);
    nested.SetInterval(1000);
    nested.OnTick = [&] {
      nested.SetEnabled(false);
      std::string taken;
      b.link.Comm_Receive(type, 0, taken);
    };
    nested.SetEnabled(true);
    // Without an end of its own the wait would last until this.
    platform::Timer watchdog(*b.loop);
    watchdog.SetInterval(600000);
    watchdog.OnTick = [&] {
      watchdog.SetEnabled(false);
      b.state.Rcv_TimeUp = true;
    };
    watchdog.SetEnabled(true);
    std::string buffer;
    const auto t0 = b.loop->Now();
    EXPECT_FALSE(b.link.Comm_Receive(type, 10, buffer));
    EXPECT_LE(b.loop->Now() - t0, 1000 + 5000);
    EXPECT_FALSE(b.link.Timer2.Enabled());
  }
}

}  // namespace
}  // namespace devlink
