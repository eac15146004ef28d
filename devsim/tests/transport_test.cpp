// The simulator served in-process: over a socket pair on the virtual clock,
// and over loopback TCP from the same loop.
#include "devsim/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "devsim/filesys.h"
#include "devsim/pieces.h"
#include "devsim/trace.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using namespace std::string_literals;

// The host's end of a connection, read by the same loop the device runs on.
class HostEnd {
 public:
  HostEnd(platform::EventLoop& loop, int fd) : loop_(loop), fd_(fd), watch_(loop, fd) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    watch_.OnReady = [this](short) {
      char buf[1024];
      for (;;) {
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) {
          received.append(buf, static_cast<std::size_t>(n));
          reads.push_back({loop_.Now(), std::string(buf, static_cast<std::size_t>(n))});
          continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          eof = true;
          watch_.SetInterest(false, false);
        }
        return;
      }
    };
  }
  ~HostEnd() { Close(); }

  void Send(std::string_view bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Close() {
    if (fd_ < 0) return;
    watch_.SetInterest(false, false);
    close(fd_);
    fd_ = -1;
  }
  std::string Take() { return std::exchange(received, ""); }

  struct Read {
    platform::Millis at;
    std::string bytes;
  };
  std::string received;
  std::vector<Read> reads;
  bool eof = false;

 private:
  platform::EventLoop& loop_;
  int fd_;
  platform::FdWatch watch_;
};

class SocketPairTest : public ::testing::Test {
 protected:
  bool WaitFor(const std::string& text, platform::Millis ms = 1000) {
    return loop->WaitUntil([&] { return host.received.find(text) != std::string::npos; }, ms);
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual(0, 0);
  std::ostringstream trace_text;
  Trace trace{*loop, trace_text};
  Device device{*loop};
  SocketPairTransport transport{*loop, device, LinkKind::kEthernet};
  HostEnd host{*loop, transport.TakeHostFd()};
};

TEST_F(SocketPairTest, HandshakeAndDelayedAnswerOnTheVirtualClock) {
  device.SetTrace(&trace);
  device.Inject(ReplyFault{"UCA6", 2, ReplyFault::Action::kSplit, 30000});

  host.Send("\x1b");
  ASSERT_TRUE(WaitFor("\x1b\r\n2"));
  host.Send("\x7f");
  ASSERT_TRUE(WaitFor("\x7f"));
  host.Take();

  host.Send("UCA6\rU\r\r");
  ASSERT_TRUE(WaitFor("[C"));
  const platform::Millis first = loop->Now();
  ASSERT_TRUE(WaitFor("[C]\r\n", 60000));
  EXPECT_EQ(loop->Now() - first, 30000);
  EXPECT_EQ(host.Take(), "UCA6\r\nU\r\n\r\n[C]\r\n");
  host.Send("@");
  loop->WaitUntil([] { return false; }, 10);

  EXPECT_TRUE(device.protocol_errors().empty());
  EXPECT_TRUE(device.state().log_files.empty());
  const std::string t = trace_text.str();
  EXPECT_NE(t.find("0.000 H>D \"\\x1b\"\n0.000 D>H \"\\x1b\\r\\n2\"\n"), std::string::npos) << t;
  EXPECT_NE(t.find("30.000 D>H \"]\\r\\n\""), std::string::npos) << t;
  EXPECT_NE(t.find("H>D \"@\""), std::string::npos) << t;
}

// The piece mode hands every write over in order, each piece in a read of
// its own 1 to 3 ms after the one before, and still takes the "@" of a mark
// that went out in pieces.
TEST_F(SocketPairTest, PieceModeHandsAnswersOverApartAndInOrder) {
  device.config().pieces = 5;
  device.config().marks_together = true;
  device.Register('U', "50", [](Device& d, const Command&) {
    d.Answer("[0102]\r\n");
    d.Accept();
    d.Complete();
  });
  host.Send("\x1b");
  ASSERT_TRUE(WaitFor("\x1b\r\n2"));
  host.Send("\x7f");
  ASSERT_TRUE(WaitFor("\x7f"));
  host.Take();
  host.reads.clear();
  host.Send("U50\rU\r");
  ASSERT_TRUE(WaitFor("[C]\r\n"));
  host.Send("@@");
  loop->WaitUntil([] { return false; }, 50);
  EXPECT_EQ(host.Take(), "U50\r\nU\r\n[0102]\r\n[D]\r\n[C]\r\n");
  ASSERT_GT(host.reads.size(), 4u);
  for (std::size_t i = 1; i < host.reads.size(); ++i) {
    const platform::Millis gap = host.reads[i].at - host.reads[i - 1].at;
    EXPECT_GE(gap, PieceCutter::kShortestGap);
    EXPECT_LE(gap, PieceCutter::kLongestGap);
  }
  EXPECT_TRUE(device.protocol_errors().empty())
      << ::testing::PrintToString(device.protocol_errors());
}

// Around each place a reader decides on, the pieces are small enough that
// over a few seeds every split of it comes; a long write is cut small at a
// bounded number of places, its end among them. A seed repeats its pieces.
TEST(PieceCutter, CutsEverySplitOfTheMarksAndLineEndings) {
  const std::string tail = "[D]\r\n[C]\r\n";
  const std::string answer = "+SUB1\r\n FILE.HEX\r\nE1:Busy%" + tail;
  std::set<std::size_t> cuts_in_tail;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<std::string> pieces = PieceCutter(seed).Cut(answer);
    EXPECT_EQ(pieces, PieceCutter(seed).Cut(answer));
    std::string joined;
    for (const std::string& p : pieces) {
      EXPECT_LE(p.size(), PieceCutter::kLargestSmall);
      joined += p;
      const std::size_t at = joined.size();
      if (at > answer.size() - tail.size() && at < answer.size())
        cuts_in_tail.insert(at - (answer.size() - tail.size()));
    }
    EXPECT_EQ(joined, answer);
  }
  EXPECT_EQ(cuts_in_tail.size(), tail.size() - 1);

  std::string file;
  for (int i = 0; i < 2000; ++i) file += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
  const std::vector<std::string> pieces = PieceCutter(3).Cut(file + tail);
  EXPECT_LT(pieces.size(), PieceCutter::kPlacesPerWrite * 8);
  EXPECT_LE(pieces.back().size(), PieceCutter::kLargestSmall);
}

TEST_F(SocketPairTest, DeviceClosesMidReply) {
  device.Inject(ReplyFault{"\x1b", 3, ReplyFault::Action::kClose, 0});
  host.Send("\x1b");
  ASSERT_TRUE(loop->WaitUntil([&] { return host.eof; }, 1000));
  EXPECT_EQ(host.received, "\x1b\r\n");
  EXPECT_FALSE(transport.Connected());
  EXPECT_FALSE(device.Connected());
}

TEST_F(SocketPairTest, HostClosingDisconnectsTheDevice) {
  host.Close();
  ASSERT_TRUE(loop->WaitUntil([&] { return !device.Connected(); }, 1000));
  EXPECT_FALSE(transport.Connected());
}

// The attention key stops an answer the device is still sending: what the
// link had not sent yet is dropped, and the end mark that never left is owed
// no "@".
TEST(SocketPairStop, TheAttentionKeyStopsWhatTheDeviceIsStillSending) {
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual(0, 0);
  Config config;
  config.file_system = "D\\BIG.BIN\n";
  Device device{*loop, config};
  FileSystem::Child(*device.state().files.Folder({"D"}), "BIG.BIN")
      ->bytes.assign(std::size_t{8} << 20, 0x5A);
  std::ostringstream trace_text;
  Trace trace{*loop, trace_text};
  device.SetTrace(&trace);
  SocketPairTransport transport{*loop, device, LinkKind::kEthernet};
  const int host = transport.TakeHostFd();
  fcntl(host, F_SETFL, fcntl(host, F_GETFL) | O_NONBLOCK);
  std::string got;
  // Reads what came; the host reads nothing while it is not asked to.
  const auto read_all = [&] {
    for (int quiet = 0; quiet < 3;) {
      loop->DoEvents();
      char buf[65536];
      const ssize_t n = read(host, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        quiet = 0;
      } else {
        ++quiet;
      }
    }
  };
  const auto send = [&](std::string_view bytes) {
    ASSERT_EQ(write(host, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    for (int i = 0; i < 3; ++i) loop->DoEvents();
  };
  send("\x1b\x7f");
  read_all();
  ASSERT_TRUE(device.state().at_mode) << got;
  got.clear();
  send("UC21:\\D\\BIG.BIN\rU\r");
  send("\x1b");
  read_all();
  EXPECT_LT(got.size(), std::size_t{8} << 20);
  EXPECT_TRUE(got.ends_with("\x1b\r\n2")) << got.substr(got.size() > 20 ? got.size() - 20 : 0);
  EXPECT_EQ(got.find("[C]"), std::string::npos);
  EXPECT_TRUE(device.protocol_errors().empty());
  EXPECT_NE(trace_text.str().find("ESC while an answer was being sent"), std::string::npos);
  close(host);
}

int ConnectLoopback(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(TcpServerTest, ServesOneConnectionAtATime) {
  auto loop = platform::EventLoop::CreateVirtual();
  Device device(*loop);
  TcpServer server(*loop, device, 0);
  ASSERT_NE(server.port(), 0);

  HostEnd first(*loop, ConnectLoopback(server.port()));
  first.Send("\x1b");
  ASSERT_TRUE(loop->WaitUntil([&] { return first.received.size() == 4; }, 1000));
  EXPECT_EQ(first.received, "\x1b\r\n2");
  EXPECT_EQ(device.link_kind(), LinkKind::kEthernet);

  // A second host waits in the backlog while the first is served.
  HostEnd second(*loop, ConnectLoopback(server.port()));
  second.Send("\x19");
  loop->WaitUntil([] { return false; }, 50);
  EXPECT_EQ(second.received, "");

  first.Close();
  ASSERT_TRUE(loop->WaitUntil([&] { return second.received == "\x19"; }, 1000));
  EXPECT_TRUE(server.HasClient());
}

}  // namespace
}  // namespace devsim
