// The order in which a serial port serves its line when, in one turn of the
// loop, output the program queued earlier can go and input has arrived since:
// the program decided on that output without the input, so the output leaves
// first and the input is delivered after it. A device's answer read in that
// turn can stop what the program sends next, never what it had already sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "platform/serial.h"
#include "tests/support/pty.h"

namespace platform {
namespace {

constexpr int kLimitMs = 5000;  // only reached when a test fails

// A port on a pty, with a second descriptor on the host's end that tells
// when the device's bytes have reached it, without reading them.
class SerialOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opened before the port, which then keeps further openers off the line.
    landing_ = ::open(pty.slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(landing_, 0);
    port.SetCommPort(pty.slave_path());
    port.SetSettings("9600,N,8,1");
    ASSERT_TRUE(port.Open()) << port.ErrorText();
  }
  void TearDown() override {
    if (landing_ >= 0) ::close(landing_);
  }

  // The device sends bytes, and they wait on the host's end unread.
  void Land(const std::string& bytes) {
    ASSERT_EQ(pty.Write(bytes), bytes.size());
    pollfd p{landing_, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, kLimitMs), 1);
  }

  // What the device has received, waiting for at least n bytes.
  std::string DeviceGot(std::size_t n) {
    std::string got;
    while (got.size() < n) {
      pollfd p{pty.master(), POLLIN, 0};
      if (::poll(&p, 1, kLimitMs) != 1) break;
      got += pty.ReadAvailable();
    }
    return got;
  }

  std::unique_ptr<EventLoop> loop = EventLoop::CreateReal();
  testsupport::PtyPair pty;
  SerialPort port{*loop};
  int landing_ = -1;
};

TEST_F(SerialOrderTest, OutputQueuedBeforeInputLandedLeavesBeforeTheInputIsDelivered) {
  const std::string line = "0011223344556677\r\n";
  int unsent_at_delivery = -1;
  port.OnReceive = [&] {
    if (unsent_at_delivery < 0) unsent_at_delivery = port.OutBufferCount();
  };
  ASSERT_TRUE(port.Output(line));
  Land("77:REFUSED%");
  // One turn finds the line writable and the answer waiting.
  loop->DoEvents();
  EXPECT_EQ(unsent_at_delivery, 0) << "the line was still held when the answer was delivered";
  EXPECT_EQ(port.Input(), "77:REFUSED%");
  EXPECT_EQ(DeviceGot(line.size()), line);
}

}  // namespace
}  // namespace platform
