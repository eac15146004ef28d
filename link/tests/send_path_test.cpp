// The blocks a file is written in wait for each block's going with a
// deadline of their own: a peer that stops reading ends the transfer at
// the minute time-out, whatever an exchange served meanwhile does to the
// minute timer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/messages.h"
#include "link/blocks.h"
#include "tests/support/link_bench.h"
#include "tests/support/timer_meddler.h"

namespace devlink {
namespace {

using testsupport::LinkBench;

// Takes the connection and never reads it: once the small buffers on both
// sides are full, a send never completes.
class SilentPeer {
 public:
  SilentPeer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(fd_, 1) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentPeer() { close(fd_); }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The host's sockets towards port get a small send buffer.
void Small_Send_Buffer_Towards(std::uint16_t port) {
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) continue;
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  }
}

TEST(SendBlocks, ABlocksWaitEndsAtItsOwnTimeWhateverANestedExchangeDoesToTheTimer) {
  LinkBench b;
  SilentPeer peer;
  ASSERT_NE(peer.port(), 0);
  b.OpenEthernetTo(peer.port());
  Small_Send_Buffer_Towards(peer.port());
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(file);
  const std::string bytes(4 << 20, 'B');
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
  std::rewind(file.get());

  // The peer's stack may still take a little now and then: the wait that
  // counts is the one after the last block went.
  platform::Millis last_went = 0;
  b.link.services().ProgressBar1 = [&](int) { last_went = b.loop->Now(); };
  testsupport::TimerMeddler meddler(*b.loop, b.link, b.state);
  std::string reply;
  EXPECT_EQ(Send_Blocks(b.link, *b.loop, file.get(), bytes.size(), reply), BlocksEnd::kNotSent);
  const platform::Millis waited = b.loop->Now() - last_went;
  EXPECT_GE(waited, static_cast<platform::Millis>(b.state.Func_TimeOut) * 60000);
  EXPECT_LE(waited, static_cast<platform::Millis>(b.state.Func_TimeOut + 1) * 60000);
  EXPECT_EQ(b.state.Err_Msg, common::msg::kTimeOut01);
  EXPECT_FALSE(b.link.Timer1.Enabled());
}

}  // namespace
}  // namespace devlink
