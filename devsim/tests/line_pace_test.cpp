// The device behind a line of a set pace, on the virtual clock: what it sends
// reaches the host at the line's rate, its pauses are silences on the line,
// and the attention key drops what has not left but what is on the line,
// which its answer follows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/device.h"
#include "devsim/filesys.h"
#include "devsim/trace.h"
#include "devsim/transport.h"
#include "platform/loop.h"

namespace devsim::line_pace_tests {

constexpr long long kRate = 10000;  // bytes a second
constexpr std::size_t kInFlight = 2000;
constexpr platform::Millis kTick = 50;
// What a tick carries.
constexpr std::size_t kTickBytes = kRate * kTick / 1000;

// A device file of this many bytes at D\BIG.BIN, on a paced line.
Config Paced(std::size_t in_flight = kInFlight) {
  Config c;
  c.file_system = "D\\BIG.BIN\n";
  c.line_pace = {kRate, in_flight, kTick};
  return c;
}

class PacedLine : public ::testing::Test {
 protected:
  void Make(Config config, std::size_t file_size) {
    Unplug();
    got.clear();
    device = std::make_unique<Device>(*loop, std::move(config));
    std::string bytes(file_size, 'Z');
    FileSystem::Child(*device->state().files.Folder({"D"}), "BIG.BIN")
        ->bytes.assign(bytes.begin(), bytes.end());
    device->SetTrace(&trace);
    transport = std::make_unique<SocketPairTransport>(*loop, *device, LinkKind::kEthernet);
    host = transport->TakeHostFd();
    fcntl(host, F_SETFL, fcntl(host, F_GETFL) | O_NONBLOCK);
    watch = std::make_unique<platform::FdWatch>(*loop, host);
    watch->OnReady = [this](short) {
      char buf[65536];
      for (ssize_t n; (n = read(host, buf, sizeof buf)) > 0;) {
        got.append(buf, static_cast<std::size_t>(n));
        reads.push_back({loop->Now(), got.size()});
      }
    };
    // The attention and the "@" mode, as a host starts.
    Send("\x1b\x7f");
    ASSERT_TRUE(Wait_For("\x1b\r\n2\x7f"));
    got.clear();
    reads.clear();
  }
  ~PacedLine() override { Unplug(); }
  void Unplug() {
    watch.reset();
    transport.reset();
    if (host >= 0) close(host);
    host = -1;
  }

  void Send(std::string_view bytes) {
    ASSERT_EQ(write(host, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool Wait_For(std::string_view text, platform::Millis ms = 60000) {
    return loop->WaitUntil([&] { return got.find(text) != std::string::npos; }, ms);
  }
  void Run_For(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }

  struct Read {
    platform::Millis at;
    std::size_t total;  // what the host had after it
  };
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual(0, 0);
  std::ostringstream trace_text;
  Trace trace{*loop, trace_text};
  std::unique_ptr<Device> device;
  std::unique_ptr<SocketPairTransport> transport;
  int host = -1;
  std::unique_ptr<platform::FdWatch> watch;
  std::string got;
  std::vector<Read> reads;
};

// A long file goes at the line's rate; the attention key stops it, but the
// bytes on the line still come, then its answer, and the device listens.
TEST_F(PacedLine, TheAttentionStopsAllButWhatIsOnTheLine) {
  Make(Paced(), 200000);
  Send("UC21:\\D\\BIG.BIN\rU\r");
  Run_For(5000);
  const std::size_t before = got.size();
  EXPECT_GE(before, static_cast<std::size_t>(kRate * 5) - 2 * kTickBytes);
  EXPECT_LE(before, static_cast<std::size_t>(kRate * 5) + 2 * kTickBytes);
  for (std::size_t i = 1; i < reads.size(); ++i)
    EXPECT_LE(reads[i].total - reads[i - 1].total, kTickBytes) << i;

  const platform::Millis esc = loop->Now();
  Send("\x1b");
  ASSERT_TRUE(Wait_For("\x1b\r\n2"));
  const platform::Millis answered = loop->Now();
  const std::size_t after = got.size() - before - 4;
  EXPECT_GE(after, kInFlight);
  EXPECT_LE(after, kInFlight + kTickBytes);
  EXPECT_TRUE(got.ends_with(std::string(40, 'Z') + "\x1b\r\n2"));
  EXPECT_GE(answered - esc, static_cast<platform::Millis>(kInFlight * 1000 / kRate) - kTick);
  EXPECT_LE(answered - esc, static_cast<platform::Millis>(kInFlight * 1000 / kRate) + 2 * kTick);
  Run_For(5000);
  EXPECT_EQ(got.size(), before + after + 4) << "the file went on after the answer";
  EXPECT_EQ(got.find("[C]"), std::string::npos);

  got.clear();
  Send("\x7f");
  ASSERT_TRUE(Wait_For("\x7f", 1000));
  EXPECT_TRUE(device->protocol_errors().empty())
      << ::testing::PrintToString(device->protocol_errors());
  EXPECT_NE(trace_text.str().find("ESC while an answer was being sent"), std::string::npos);
}

// A short file whose end mark is still on the line when the attention key
// comes: the host could not have seen it, and it is owed nothing. One that
// reached the host before the key is still owed its "@".
TEST_F(PacedLine, OnlyAnEndMarkThatReachedTheHostIsOwedItsAcknowledgement) {
  struct Case {
    const char* name;
    bool mark_arrived;
  };
  for (const Case c : {Case{"on the line", false}, Case{"arrived", true}}) {
    SCOPED_TRACE(c.name);
    Make(Paced(4000), 3000);
    Send("UC21:\\D\\BIG.BIN\rU\r");
    if (c.mark_arrived)
      ASSERT_TRUE(Wait_For("[C]"));
    else
      Run_For(100);
    ASSERT_EQ(got.find("[C]") != std::string::npos, c.mark_arrived);
    Send("\x1b");
    ASSERT_TRUE(Wait_For("[C]\x1b\r\n2"));
    Send("\x7f");
    ASSERT_TRUE(Wait_For("\x7f", 1000));
    const std::vector<std::string> expected =
        c.mark_arrived ? std::vector<std::string>{"no \"@\" after an end mark, got \\x1b"}
                       : std::vector<std::string>{};
    EXPECT_EQ(device->protocol_errors(), expected);
  }
}

// The device's pause inside a file is a silence on the line of the pause's
// length, after the blocks before it went.
TEST_F(PacedLine, APauseInsideAFileIsASilenceOnTheLine) {
  Config config = Paced();
  config.read_pause.ms = 2500;
  config.read_pause.after_block = 4;
  Make(config, 10 * 1024);
  Send("UC21:\\D\\BIG.BIN\rU\r");
  ASSERT_TRUE(Wait_For("[C]"));
  platform::Millis longest = 0;
  std::size_t before_it = 0;
  for (std::size_t i = 1; i < reads.size(); ++i) {
    if (reads[i].at - reads[i - 1].at <= longest) continue;
    longest = reads[i].at - reads[i - 1].at;
    before_it = reads[i - 1].total;
  }
  EXPECT_GE(longest, 2500);
  EXPECT_LE(longest, 2500 + 2 * kTick);
  const std::size_t header = got.find(std::string(4, 'Z'));
  EXPECT_EQ(before_it, header + 4 * 1024);
}

// The host's loop pauses (serving nothing) while the device sends: a device
// goes on meanwhile, so when the loop serves again, what the line carried
// in that time has arrived at once, and only the rest is still to come.
TEST_F(PacedLine, TheLineCarriesWhileTheHostsLoopPauses) {
  struct Case {
    const char* name;
    bool paced;
  };
  for (const Case c : {Case{"at a pace", true}, Case{"in pieces", false}}) {
    SCOPED_TRACE(c.name);
    Config config = Paced();
    if (!c.paced) {
      config.line_pace = {};
      config.pieces = 3;
    }
    Make(config, 20000);
    // The device answers 2 s after the command, as one busy with it.
    device->Inject(ReplyFault{"UC21", 0, ReplyFault::Action::kSplit, 2000});
    Send("UC21:\\D\\BIG.BIN\rU\r");
    Run_For(100);
    const std::size_t before = got.size();
    loop->Pause(4000);
    for (int i = 0; i < 5; ++i) loop->DoEvents();
    if (c.paced) {
      // 2 s of the line's rate, and not a tick's worth more.
      EXPECT_GE(got.size() - before, static_cast<std::size_t>(kRate * 2) - kTickBytes);
      EXPECT_LE(got.size() - before, static_cast<std::size_t>(kRate * 2) + kTickBytes);
    } else {
      EXPECT_NE(got.find("[C]"), std::string::npos) << got.size();
    }
  }
}

}  // namespace devsim::line_pace_tests
