// A programmer on a real serial line (a pty) that refuses the table upload at
// the very moment the upload's pause behind the command's echo ends, its
// "no" reaching the host's end of the line just after the upload looked
// there: the line the upload then hands to the port is the only one that
// goes, and it has left before the port reads the refusal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "params/tests/tab_form.h"
#include "tests/support/link_bench.h"
#include "tests/support/pty.h"

namespace params {
namespace upload_refusal_landing {
namespace {

constexpr char kRefusal[] = "77:PEER REFUSES TABLE%";
constexpr char kCommand[] = "U61\rU\r";
constexpr platform::Millis kPause = 75;  // the upload's pause behind the echo
constexpr int kLimitMs = 5000;           // only reached when a test fails

// The device end of the pty, played on the program's loop: it echoes the
// upload command, then sends its refusal kPause after the command's end, in
// the same turn of the loop as the upload's look behind the pause but after
// it, and waits until the refusal is on the host's end of the line.
class LandingDevice {
 public:
  LandingDevice(platform::EventLoop& loop, testsupport::PtyPair& pty, int landing)
      : loop_(loop), pty_(pty), landing_(landing), watch_(loop, pty.master()), refuse_(loop) {
    watch_.OnReady = [this](short) { Take(pty_.ReadAvailable()); };
    refuse_.OnTick = [this] {
      refuse_.SetEnabled(false);
      // Posted from the timers' step, it runs at the end of the turn.
      loop_.Post([this] { Refuse(); });
    };
  }

  // What the host sent behind the command, up to its first ESC.
  std::string After_Command() const {
    const std::string rest = host_.substr(std::min(host_.size(), echoed_));
    return rest.substr(0, rest.find('\x1b'));
  }
  bool Refused() const { return refused_; }

 private:
  void Take(const std::string& bytes) {
    for (char c : bytes) {
      host_ += c;
      if (echoed_ >= sizeof kCommand - 1) continue;
      if (c != kCommand[echoed_]) {
        echoed_ = sizeof kCommand;  // not the upload: the test fails on its lines
        continue;
      }
      pty_.Write(c == '\r' ? "\r\n" : std::string(1, c));
      if (++echoed_ == sizeof kCommand - 1) {
        refuse_.SetInterval(kPause);
        refuse_.SetEnabled(true);
      }
    }
  }

  void Refuse() {
    pty_.Write(kRefusal);
    pollfd p{landing_, POLLIN, 0};
    refused_ = ::poll(&p, 1, kLimitMs) == 1;
  }

  platform::EventLoop& loop_;
  testsupport::PtyPair& pty_;
  int landing_;
  platform::FdWatch watch_;
  platform::Timer refuse_;
  std::string host_;
  std::size_t echoed_ = 0;
  bool refused_ = false;
};

struct Landing {
  Landing() {
    // Opened before the port, which then keeps further openers off the line:
    // it only tells when the device's bytes are on the host's end.
    landing = ::open(pty.slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    b.OpenSerialTo(pty.slave_path());
    device = std::make_unique<LandingDevice>(*b.loop, pty, landing);
    up = std::make_unique<paramtest::UploadWiring>(*b.loop, b.link, b.state, b.boxes);
    SendBuf_Make(up->images);
  }
  ~Landing() {
    if (landing >= 0) ::close(landing);
  }

  testsupport::PtyPair pty;
  int landing = -1;
  testsupport::LinkBench b;
  std::unique_ptr<LandingDevice> device;
  std::unique_ptr<paramtest::UploadWiring> up;
};

std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
    ++n;
  return n;
}

TEST(UploadRefusalLanding, RefusalAtThePausesEndStopsTheLinesFromTheMomentItIsRead) {
  Landing t;
  ASSERT_GE(t.landing, 0);
  // What the port still held to send when it handed the refusal's start on.
  int unsent_at_refusal = -1;
  t.b.pdqcomm1.OnReceive = [&] {
    if (t.device->Refused() && unsent_at_refusal < 0)
      unsent_at_refusal = t.b.pdqcomm1.OutBufferCount();
  };

  EXPECT_FALSE(t.up->upload->Para_Send());
  ASSERT_TRUE(t.device->Refused());
  ASSERT_FALSE(t.b.boxes.shown.empty());
  EXPECT_EQ(t.b.boxes.shown[0].text, "77:PEER REFUSES TABLE");
  EXPECT_EQ(unsent_at_refusal, 0) << "a table line went out after the refusal was read";
  t.b.RunFor(10);
  // The first line was handed to the port before the refusal was there to
  // see; nothing followed it.
  EXPECT_EQ(t.device->After_Command(), t.up->images.SendBuf1[0]);
  EXPECT_EQ(Lines(t.device->After_Command()), 1u);
}

}  // namespace
}  // namespace upload_refusal_landing
}  // namespace params
