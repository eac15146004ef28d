// One ICMP echo request and the wait for its reply. The wait runs on the
// event loop, so it serves events meanwhile and follows the virtual clock.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/loop.h"

namespace platform {

enum class EchoStatus {
  kSuccess,                 // an echo reply came back
  kTimedOut,                // nothing came back in time
  kDestinationUnreachable,  // an error reply came back instead
  kTimeExceeded,
  kOtherError,  // another error reply
  kBadAddress,  // not a dotted IPv4 address; nothing was sent
  kNoSocket,    // no ICMP socket could be had; nothing was sent
  kSendFailed,
};

struct EchoRequest {
  std::string data = "Echo data";
  int ttl = 5;
  Millis timeout_ms = 200;
};

struct EchoResult {
  bool replied = false;  // a reply of any kind came back
  EchoStatus status = EchoStatus::kTimedOut;
  std::string message;  // why it failed; empty on success
  bool Succeeded() const { return replied && status == EchoStatus::kSuccess; }
};

// A socket connected to the destination, ready to send one echo request.
// A raw socket sees IP headers and every ICMP packet of the host; a datagram
// (ping) socket sees only its own replies, without IP headers.
struct IcmpSocket {
  int fd = -1;
  bool raw = false;
  std::string error;  // set when fd < 0
};

using IcmpSocketOpener = std::function<IcmpSocket(const sockaddr_in& to, int ttl)>;

// The system's own: an unprivileged datagram socket, else a raw one.
IcmpSocket OpenIcmpSocket(const sockaddr_in& to, int ttl);

class IcmpEcho {
 public:
  explicit IcmpEcho(EventLoop& loop, IcmpSocketOpener opener = OpenIcmpSocket);

  // Sends one echo request to address (dotted IPv4 form, as inet_addr takes
  // it) and waits for the reply. The socket is closed before it returns.
  EchoResult Send(const std::string& address, const EchoRequest& request = {});

 private:
  EventLoop& loop_;
  IcmpSocketOpener opener_;
  std::uint16_t identifier_;
  std::uint16_t sequence_ = 0;
};

}  // namespace platform
