// The communication break check with the network faked in-process (the
// ICMP socket is one end of a socket pair), plus one real loopback echo.
#include "link/comm_break.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/echo_net.h"

namespace devlink {
namespace {

using FakeNetwork = testsupport::EchoNet;

// Every test runs on a virtual loop, so the fifteen-second pause and the short time-outs are
// measured on a fake clock without real waiting.
class CommBreakTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
};

// An answered ping makes comm_break_exec return true after holding the loop about fifteen seconds
// without dispatching events: a 1000 ms timer started before the call never ticks.
TEST_F(CommBreakTest, AnsweredPingHoldsTheProgramFifteenSecondsWithoutServingEvents) {
  FakeNetwork net(*loop, FakeNetwork::Answer::kReply);
  CommBreak cb(*loop, net.Opener());
  int ticks = 0;
  platform::Timer other(*loop, 1000);
  other.OnTick = [&] { ++ticks; };
  other.SetEnabled(true);

  const auto t0 = loop->Now();
  EXPECT_TRUE(cb.comm_break_exec("127.0.0.1"));
  EXPECT_GE(loop->Now() - t0, 15000);
  EXPECT_LT(loop->Now() - t0, 15000 + 200);
  EXPECT_EQ(ticks, 0);  // the pause served nothing
  ASSERT_EQ(net.requests.size(), 1u);
  // The first 8 bytes of the request, the ICMP echo header, are skipped; the payload that follows
  // must be "Echo data".
  EXPECT_EQ(net.requests[0].substr(8), "Echo data");
  EXPECT_EQ(net.opened_to, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(net.ttls, std::vector<int>{5});
}

// No reply, or an unreachable reply, returns false within 200 ms and without the fifteen-second
// pause; exactly one request is still sent.
TEST_F(CommBreakTest, NoAnswerOrAnErrorReplyIsFalseWithoutThePause) {
  for (auto answer : {FakeNetwork::Answer::kNothing, FakeNetwork::Answer::kUnreachable}) {
    SCOPED_TRACE(answer == FakeNetwork::Answer::kNothing ? "nothing" : "unreachable");
    FakeNetwork net(*loop, answer);
    CommBreak cb(*loop, net.Opener());
    const auto t0 = loop->Now();
    EXPECT_FALSE(cb.comm_break_exec("127.0.0.2"));
    EXPECT_LE(loop->Now() - t0, 200);
    EXPECT_EQ(net.requests.size(), 1u);
  }
}

// Only a plain dotted quad of four octets 0–255 is accepted. Names, short or hex forms,
// surrounding spaces, shell text, an out-of-range octet and the broadcast address are rejected
// before any socket is opened or any time passes.
TEST_F(CommBreakTest, AnythingButADottedAddressSendsNothing) {
  const char* cases[] = {
      "",           "localhost",         "127.1",     "0x7f.0.0.1", "127.0.0.1 ",
      " 127.0.0.1", "127.0.0.1; reboot", "$(reboot)", "256.0.0.1",  "255.255.255.255"};
  for (const char* address : cases) {
    SCOPED_TRACE(address);
    FakeNetwork net(*loop, FakeNetwork::Answer::kReply);
    CommBreak cb(*loop, net.Opener());
    const auto t0 = loop->Now();
    EXPECT_FALSE(cb.comm_break_exec(address));
    EXPECT_EQ(loop->Now(), t0);
    EXPECT_TRUE(net.opened_to.empty());
  }
}

TEST(CommBreakReal, LoopbackAnswersTheEcho) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  platform::IcmpSocket probe = platform::OpenIcmpSocket(to, 5);
  // The check is skipped when the machine refuses to open an ICMP socket. The probe socket is
  // closed at once because it only tested whether one can be opened.
  if (probe.fd < 0) GTEST_SKIP() << "no ICMP socket on this machine: " << probe.error;
  close(probe.fd);
  auto loop = platform::EventLoop::CreateReal();
  CommBreak cb(*loop);
  EXPECT_TRUE(cb.Ping_Check("127.0.0.1"));
}

}  // namespace
}  // namespace devlink
