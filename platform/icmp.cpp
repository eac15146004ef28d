/*
 * Sends one ICMP echo request over a socket connected to the destination and waits on the event
 * loop for the matching answer. OpenIcmpSocket tries a datagram ICMP socket first and falls back
 * to a raw one. Send builds the packet with BuildRequest and sends it, then a descriptor watch
 * drains the socket each time it becomes ready. ReplyMatcher decides which received bytes belong
 * to this request: on a raw socket it strips IP headers and checks identifier and sequence, and on
 * a datagram socket it checks the sequence and takes error replies from the error queue. The wait
 * ends when the watch callback sets done or the timeout passes.
 */
#include "platform/icmp.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// ICMP type codes, read from byte 0 of a message. The 8-byte echo header is type, code, checksum
// at 2, identifier at 4 and sequence at 6.
constexpr unsigned char kEchoReply = 0;
constexpr unsigned char kDestinationUnreachable = 3;
constexpr unsigned char kEchoRequest = 8;
constexpr unsigned char kTimeExceeded = 11;
constexpr std::size_t kIcmpHeader = 8;

// Relies on the GNU form of strerror_r, which returns a pointer to the message (in buf or a static
// string); the text is copied into the result before buf goes away.
std::string ErrorText(int err) {
  char buf[256];
  return strerror_r(err, buf, sizeof buf);
}

// Closes the descriptor when it leaves scope, so every return path of Send closes the socket;
// copying is deleted so one descriptor cannot be closed twice.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

// Reads a 16-bit word in network order at byte offset at; the caller keeps at + 1 in range. E.g.
// bytes 0x12 0x34 give 0x1234.
std::uint16_t Word(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) |
                                    static_cast<unsigned char>(b[at + 1]));
}

// Writes v high byte first; b must already hold index at + 1.
void PutWord(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v >> 8);
  b[at + 1] = static_cast<char>(v & 0xff);
}

// One's-complement sum of 16-bit words, with an odd last byte padded by a zero low byte. Carries
// are folded back in, e.g. 0x1FFFE becomes 0xFFFF, whose complement is 0.
std::uint16_t InternetChecksum(std::string_view b) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < b.size(); i += 2) sum += Word(b, i);
  if (i < b.size()) sum += static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::string BuildRequest(std::uint16_t identifier, std::uint16_t sequence,
                         const std::string& data) {
  // The header starts all zero, so the code and checksum bytes are zero while the checksum is
  // summed over header plus data; the checksum is written last, at offset 2.
  std::string pkt(kIcmpHeader, '\0');
  pkt[0] = static_cast<char>(kEchoRequest);
  PutWord(pkt, 4, identifier);
  PutWord(pkt, 6, sequence);
  pkt += data;
  PutWord(pkt, 2, InternetChecksum(pkt));
  return pkt;
}

// Skips an IPv4 header; empty when the bytes do not start with one.
std::string_view AfterIpHeader(std::string_view b) {
  if (b.size() < 20) return {};
  unsigned char first = static_cast<unsigned char>(b[0]);
  // The low nibble of the first byte is the header length in 4-byte words and the high nibble is
  // the version; e.g. 0x45 gives version 4 and 20 bytes, so the ICMP message starts at byte 20.
  std::size_t length = (first & 0x0f) * 4u;
  if ((first >> 4) != 4 || length < 20 || b.size() < length) return {};
  return b.substr(length);
}

// Any error type other than these two becomes kOtherError.
EchoStatus ErrorStatus(unsigned char type) {
  switch (type) {
    case kDestinationUnreachable:
      return EchoStatus::kDestinationUnreachable;
    case kTimeExceeded:
      return EchoStatus::kTimeExceeded;
    default:
      return EchoStatus::kOtherError;
  }
}

std::string StatusText(EchoStatus status) {
  switch (status) {
    case EchoStatus::kDestinationUnreachable:
      return "destination unreachable";
    case EchoStatus::kTimeExceeded:
      return "time to live exceeded in transit";
    default:
      return "ICMP error reply";
  }
}

// Holds the identifier and sequence of one sent request and decides, for each received datagram or
// queued error, whether it answers that request, filling result when it does.
class ReplyMatcher {
 public:
  ReplyMatcher(bool raw, std::uint16_t identifier, std::uint16_t sequence)
      : raw_(raw), identifier_(identifier), sequence_(sequence) {}

  // Judges one received datagram; false when it is not about our request.
  bool Judge(std::string_view bytes, EchoResult& result) const {
    // A truncated or non-IPv4 packet gives an empty view, which the size check then rejects.
    std::string_view icmp = raw_ ? AfterIpHeader(bytes) : bytes;
    if (icmp.size() < kIcmpHeader) return false;
    unsigned char type = static_cast<unsigned char>(icmp[0]);
    if (type == kEchoReply) {
      if (!Ours(icmp)) return false;
      result = {true, EchoStatus::kSuccess, ""};
      return true;
    }
    // A raw socket also sees our own request on loopback, and other echoes.
    if (type == kEchoRequest || !raw_) return false;
    // Error replies quote the IP header and first 8 bytes of our request.
    std::string_view quoted = AfterIpHeader(icmp.substr(kIcmpHeader));
    if (quoted.size() < kIcmpHeader || static_cast<unsigned char>(quoted[0]) != kEchoRequest ||
        !Ours(quoted))
      return false;
    EchoStatus status = ErrorStatus(type);
    result = {true, status, StatusText(status)};
    return true;
  }

  // Datagram sockets report error replies on the error queue, quoting the
  // request they are about.
  bool JudgeQueuedError(std::string_view quoted, const sock_extended_err& ee,
                        EchoResult& result) const {
    if (ee.ee_origin != SO_EE_ORIGIN_ICMP) return false;
    // The sequence is compared only when at least a full header is quoted; a shorter quote is
    // accepted on its ICMP origin alone.
    if (quoted.size() >= kIcmpHeader && Word(quoted, 6) != sequence_) return false;
    EchoStatus status = ErrorStatus(ee.ee_type);
    result = {true, status, StatusText(status)};
    return true;
  }

 private:
  // The kernel sets the identifier of a datagram socket and filters by it.
  bool Ours(std::string_view icmp) const {
    return Word(icmp, 6) == sequence_ && (!raw_ || Word(icmp, 4) == identifier_);
  }

  bool raw_;
  std::uint16_t identifier_;
  std::uint16_t sequence_;
};

// Drains the error queue without blocking. Each entry carries the quoted request as data and an
// IP_RECVERR control message holding the ICMP type. Returns true at the first match, and false
// once recvmsg fails, which includes the queue running empty.
bool ReadErrorQueue(int fd, const ReplyMatcher& matcher, EchoResult& result) {
  for (;;) {
    char data[576];
    char control[512];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err ee;
      std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
      if (matcher.JudgeQueuedError(std::string_view(data, static_cast<std::size_t>(n)), ee, result))
        return true;
    }
  }
}

bool ReadReplies(int fd, const ReplyMatcher& matcher, EchoResult& result) {
  // 64 KiB holds the largest IPv4 datagram, so a raw packet is never cut before its headers are
  // parsed.
  std::vector<char> buf(65536);
  for (;;) {
    // Reads until the socket is empty so that packets that do not match are consumed and the next
    // readiness comes from a new packet.
    ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // Other errors were reported through the error queue, or will time out.
    if (n < 0) return false;
    if (matcher.Judge(std::string_view(buf.data(), static_cast<std::size_t>(n)), result))
      return true;
  }
}

}  // namespace

// A datagram socket needs no privilege. The raw fallback is flagged so that replies are parsed
// with their IP headers, and when both fail, both errors go into the message.
IcmpSocket OpenIcmpSocket(const sockaddr_in& to, int ttl) {
  IcmpSocket s;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    int datagram_err = errno;
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
      int raw_err = errno;
      s.error = "ICMP echo is not permitted on this machine: datagram ICMP sockets are refused (" +
                ErrorText(datagram_err) +
                "; allowed groups are set by net.ipv4.ping_group_range) and raw sockets are "
                "refused (" +
                ErrorText(raw_err) + "; they need CAP_NET_RAW)";
      return s;
    }
    s.raw = true;
  }
  int on = 1;
  // A small ttl can draw a time-exceeded reply. IP_RECVERR is set only on datagram sockets, which
  // report error replies on the error queue. connect fixes the destination, so send needs no
  // address.
  if (setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0 ||
      (!s.raw && setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    s.error = "ICMP socket set-up failed: " + ErrorText(errno);
    ::close(fd);
    return s;
  }
  s.fd = fd;
  return s;
}

IcmpEcho::IcmpEcho(EventLoop& loop, IcmpSocketOpener opener)
    : loop_(loop), opener_(std::move(opener)) {
  std::random_device seed;
  // A random identifier per instance lets a raw socket, which sees every ICMP packet of the host,
  // tell replies to other requests from ours.
  identifier_ = static_cast<std::uint16_t>(seed());
}

EchoResult IcmpEcho::Send(const std::string& address, const EchoRequest& request) {
  in_addr dest{};
  // inet_aton reads what inet_addr reads; inet_addr cannot tell
  // 255.255.255.255 from a failure, and nobody pings the broadcast address.
  if (inet_aton(address.c_str(), &dest) == 0 || dest.s_addr == INADDR_NONE)
    return {false, EchoStatus::kBadAddress, "not a dotted IPv4 address: \"" + address + "\""};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = dest;

  IcmpSocket sock = opener_(to, request.ttl);
  if (sock.fd < 0) return {false, EchoStatus::kNoSocket, sock.error};
  FdCloser closer(sock.fd);

  // The first sequence is 1; after 65535 the uint16 wraps to 0.
  const std::uint16_t sequence = ++sequence_;
  const std::string packet = BuildRequest(identifier_, sequence, request.data);
  ssize_t sent;
  // Retried only when a signal interrupts the send.
  do {
    sent = ::send(sock.fd, packet.data(), packet.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0)
    return {false, EchoStatus::kSendFailed, "echo request not sent: " + ErrorText(errno)};

  ReplyMatcher matcher(sock.raw, identifier_, sequence);
  EchoResult result;
  bool done = false;
  // The callbacks capture locals by reference; this holds because the watch is a local and
  // WaitUntil returns before Send does.
  FdWatch watch(loop_, sock.fd);
  watch.OnReady = [&](short revents) {
    // After a result is taken, later readiness must not overwrite it.
    if (done) return;
    // POLLERR marks a queued error; when the queue holds no match, ordinary data is still read.
    if ((revents & POLLERR) && ReadErrorQueue(sock.fd, matcher, result)) {
      done = true;
      return;
    }
    done = ReadReplies(sock.fd, matcher, result);
  };
  // A negative timeout is waited as 0, though the message shows the value as given.
  if (!loop_.WaitUntil([&] { return done; }, request.timeout_ms < 0 ? 0 : request.timeout_ms))
    return {false, EchoStatus::kTimedOut,
            "no echo reply within " + std::to_string(request.timeout_ms) + " ms"};
  return result;
}

}  // namespace platform
