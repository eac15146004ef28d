// The network as an ICMP socket sees it, in-process: each socket the
// program opens is one end of a socket pair whose other end, watched on the
// program's own loop, answers every echo request at once (or with an
// unreachable error, or not at all). The program's echo wait serves that
// loop while it waits, as it does against the real network.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/icmp.h"
#include "platform/loop.h"

namespace testsupport {

class EchoNet {
 public:
  enum class Answer { kReply, kUnreachable, kNothing };

  explicit EchoNet(platform::EventLoop& loop, Answer answer = Answer::kReply,
                   std::function<void()> on_request = {})
      : loop_(loop), answer_(answer), on_request_(std::move(on_request)) {}
  ~EchoNet() {
    for (Peer& p : peers_) {
      p.watch.reset();
      close(p.fd);
    }
  }
  EchoNet(const EchoNet&) = delete;
  EchoNet& operator=(const EchoNet&) = delete;

  platform::IcmpSocketOpener Opener() {
    return [this](const sockaddr_in& to, int ttl) {
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &to.sin_addr, text, sizeof text);
      opened_to.push_back(text);
      ttls.push_back(ttl);
      int sv[2];
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv), 0);
      // Every socket the program opens has its own peer: a ping served
      // inside another's wait is answered too.
      const int peer = sv[1];
      peers_.push_back({peer, std::make_unique<platform::FdWatch>(loop_, peer)});
      peers_.back().watch->OnReady = [this, peer](short) { Answer_One(peer); };
      // Raw: the replies carry an IP header.
      return platform::IcmpSocket{sv[0], true, ""};
    };
  }

  std::vector<std::string> requests;
  std::vector<std::string> opened_to;
  std::vector<int> ttls;

 private:
  static std::string IpHeader() {
    std::string h(20, '\0');
    h[0] = 0x45;
    h[9] = 1;  // ICMP
    return h;
  }

  void Answer_One(int peer) {
    char buf[2048];
    const ssize_t n = recv(peer, buf, sizeof buf, 0);
    if (n < 8) return;
    const std::string req(buf, static_cast<std::size_t>(n));
    requests.push_back(req);
    if (on_request_) on_request_();
    std::string reply;
    if (answer_ == Answer::kReply) {
      reply = IpHeader() + req;
      reply[20] = 0;  // echo reply
    } else if (answer_ == Answer::kUnreachable) {
      std::string icmp(8, '\0');
      icmp[0] = 3;
      reply = IpHeader() + icmp + IpHeader() + req.substr(0, 8);
    } else {
      return;
    }
    send(peer, reply.data(), reply.size(), 0);
  }

  struct Peer {
    int fd;
    std::unique_ptr<platform::FdWatch> watch;
  };

  platform::EventLoop& loop_;
  Answer answer_;
  std::function<void()> on_request_;
  std::vector<Peer> peers_;
};

}  // namespace testsupport
