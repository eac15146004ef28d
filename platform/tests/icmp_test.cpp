/*
 * Tests IcmpEcho against a fake peer in place of the network. A datagram socket pair stands in for
 * the ICMP socket. The opener hands the echo one end, and an FdWatch on the other end records each
 * request and sends back replies scripted with the Icmp and Ip builders. The cases check the
 * request's bytes and checksum, and which reply counts as the answer on raw and on datagram
 * sockets. They also cover error replies that quote the original echo, malformed packets,
 * time-outs on the virtual clock, address parsing and the opener's failure. A last test sends a
 * real echo to loopback and skips when no socket can be opened.
 */
#include "platform/icmp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {
namespace {

// Reads a big-endian 16-bit value at byte offset at; for example bytes 0x12 0x34 give 0x1234. The
// caller must keep at + 1 inside the string.
std::uint16_t Word(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) |
                                    static_cast<unsigned char>(b[at + 1]));
}

// Builds an 8-byte ICMP header followed by rest. Type is at byte 0, and code and checksum stay
// zero. The identifier is at bytes 4–5 and the sequence at bytes 6–7, each high byte first.
std::string Icmp(unsigned char type, std::uint16_t id, std::uint16_t seq,
                 const std::string& rest = "Echo data") {
  std::string p(8, '\0');
  p[0] = static_cast<char>(type);
  p[4] = static_cast<char>(id >> 8);
  p[5] = static_cast<char>(id & 0xff);
  p[6] = static_cast<char>(seq >> 8);
  p[7] = static_cast<char>(seq & 0xff);
  return p + rest;
}

// Prepends a minimal 20-byte IPv4 header: 0x45 is version 4 with a header length of five 32-bit
// words, and byte 9 is the protocol. A raw socket delivers replies with such a header in front.
std::string Ip(const std::string& payload) {
  std::string h(20, '\0');
  h[0] = 0x45;
  h[9] = 1;  // ICMP
  return h + payload;
}

// What a raw socket shows of an error reply about the echo (id, seq).
std::string ErrorAbout(unsigned char type, std::uint16_t id, std::uint16_t seq) {
  // The error's body quotes an IP header plus the original echo request, so the inner id and seq
  // sit at offsets 4 and 6 of the inner ICMP header. This quoted request is what ties an error to
  // its echo.
  return Ip(Icmp(type, 0, 0, Ip(Icmp(8, id, seq, ""))));
}

using Replies = std::vector<std::string>;

// Adds the bytes as big-endian 16-bit words, padding an odd last byte with a zero low byte, then
// folds carries back into 16 bits. A correct Internet checksum makes the folded total 0xffff.
bool ChecksumValid(const std::string& b) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) sum += Word(b, i);
  if (b.size() % 2) sum += static_cast<std::uint32_t>(static_cast<unsigned char>(b.back())) << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return sum == 0xffff;
}

// Stands in for the network: the echo socket is one end of a datagram
// socket pair, and the other end answers each request with scripted replies.
class FakeIcmpPeer {
 public:
  using Script = std::function<std::vector<std::string>(std::uint16_t id, std::uint16_t seq)>;

  FakeIcmpPeer(EventLoop& loop, bool raw, Script script) : raw_(raw), script_(std::move(script)) {
    int sv[2];
    // Datagram sockets keep message boundaries, so each send arrives as one whole packet.
    // Nonblocking means a recv with nothing waiting returns at once instead of stalling the loop.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv), 0);
    mine_ = sv[0];
    peer_ = sv[1];
    watch_ = std::make_unique<FdWatch>(loop, peer_);
    // Each ready event reads one datagram and records it. A request shorter than an ICMP header
    // gets no reply; any other is answered with the script's replies for its own id and seq.
    watch_->OnReady = [this](short) {
      char buf[2048];
      ssize_t n = recv(peer_, buf, sizeof buf, 0);
      if (n <= 0) return;
      requests.emplace_back(buf, static_cast<std::size_t>(n));
      const std::string& req = requests.back();
      if (req.size() < 8) return;
      for (const std::string& reply : script_(Word(req, 4), Word(req, 6)))
        EXPECT_EQ(send(peer_, reply.data(), reply.size(), 0), static_cast<ssize_t>(reply.size()));
    };
  }
  // Only peer_ is closed here, since mine_ belongs to the echo. The watch is dropped first so the
  // loop no longer watches a closed descriptor.
  ~FakeIcmpPeer() {
    watch_.reset();
    close(peer_);
  }

  IcmpSocketOpener Opener() {
    // Records the destination in dotted form and the TTL asked for, then hands over mine_. raw_
    // tells the echo whether replies carry an IP header in front; the empty string means no error.
    return [this](const sockaddr_in& to, int ttl) {
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &to.sin_addr, text, sizeof text);
      opened_to.push_back(text);
      opened_ttl.push_back(ttl);
      return IcmpSocket{mine_, raw_, ""};
    };
  }

  std::vector<std::string> requests;
  std::vector<std::string> opened_to;
  std::vector<int> opened_ttl;

 private:
  bool raw_;
  Script script_;
  int mine_ = -1;  // closed by the echo when it is done
  int peer_ = -1;
  std::unique_ptr<FdWatch> watch_;
};

class IcmpEchoTest : public ::testing::Test {
 protected:
  std::unique_ptr<EventLoop> loop = EventLoop::CreateVirtual();
};

TEST_F(IcmpEchoTest, RequestCarriesEchoDataWithTtl5ToTheGivenAddress) {
  FakeIcmpPeer peer(*loop, true, [](std::uint16_t id, std::uint16_t seq) {
    return Replies{Ip(Icmp(0, id, seq))};
  });
  IcmpEcho echo(*loop, peer.Opener());
  EXPECT_TRUE(echo.Send("127.0.0.1").Succeeded());
  ASSERT_EQ(peer.requests.size(), 1u);
  const std::string& req = peer.requests[0];
  // 17 bytes are the 8-byte header plus the 9 bytes of "Echo data".
  ASSERT_EQ(req.size(), 17u);
  EXPECT_EQ(static_cast<unsigned char>(req[0]), 8);  // echo request
  EXPECT_EQ(req[1], 0);
  EXPECT_EQ(req.substr(8), "Echo data");
  EXPECT_TRUE(ChecksumValid(req));
  EXPECT_EQ(peer.opened_to, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(peer.opened_ttl, std::vector<int>{5});
}

struct ReplyCase {
  const char* name;
  bool raw;
  std::function<std::vector<std::string>(std::uint16_t id, std::uint16_t seq)> replies;
  bool replied;
  EchoStatus status;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class IcmpReplyTest : public IcmpEchoTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(IcmpReplyTest, JudgesTheReplyToItsOwnRequest) {
  const ReplyCase& c = GetParam();
  FakeIcmpPeer peer(*loop, c.raw, c.replies);
  IcmpEcho echo(*loop, peer.Opener());
  EchoResult r = echo.Send("127.0.0.1");
  EXPECT_EQ(r.replied, c.replied);
  EXPECT_EQ(r.status, c.status) << r.message;
  EXPECT_EQ(r.Succeeded(), c.status == EchoStatus::kSuccess);
  EXPECT_EQ(r.message.empty(), c.status == EchoStatus::kSuccess);
  // Replies are answered at once; only a time-out lets the clock run.
  EXPECT_EQ(loop->Now(), c.status == EchoStatus::kTimedOut ? 200 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IcmpReplyTest,
    ::testing::Values(
        ReplyCase{"RawSkipsOwnRequestAndOtherEchoes", true,
                  [](std::uint16_t id, std::uint16_t seq) {
                    // A raw socket sees every ICMP packet, including its own request (type 8) and
                    // echoes with another id or seq. Only the last reply matches on both id and
                    // seq.
                    return Replies{Ip(Icmp(8, id, seq)), Ip(Icmp(0, id ^ 1, seq)),
                                   Ip(Icmp(0, id, seq + 1)), Ip(Icmp(0, id, seq))};
                  },
                  true, EchoStatus::kSuccess},
        ReplyCase{
            "RawEchoOfAnotherIdentifierIsNotOurs", true,
            [](std::uint16_t id, std::uint16_t seq) { return Replies{Ip(Icmp(0, id ^ 1, seq))}; },
            false, EchoStatus::kTimedOut},
        ReplyCase{
            "RawUnreachableAboutOurRequest", true,
            [](std::uint16_t id, std::uint16_t seq) { return Replies{ErrorAbout(3, id, seq)}; },
            true, EchoStatus::kDestinationUnreachable},
        ReplyCase{
            "RawTimeExceededAboutOurRequest", true,
            [](std::uint16_t id, std::uint16_t seq) { return Replies{ErrorAbout(11, id, seq)}; },
            true, EchoStatus::kTimeExceeded},
        ReplyCase{"RawErrorAboutAnotherEchoIsIgnored", true,
                  [](std::uint16_t id, std::uint16_t seq) {
                    // id ^ 0x100 changes the identifier's high byte, and seq + 7 changes the
                    // sequence, so neither error quotes this request.
                    return Replies{ErrorAbout(3, id ^ 0x100, seq), ErrorAbout(3, id, seq + 7)};
                  },
                  false, EchoStatus::kTimedOut},
        ReplyCase{"RawMalformedPacketsAreIgnored", true,
                  [](std::uint16_t id, std::uint16_t seq) {
                    std::string v6 = Ip(Icmp(0, id, seq));
                    // Setting the first nibble to 6 makes the packet claim a version other than 4.
                    v6[0] = 0x65;
                    std::string long_header = Ip(Icmp(0, id, seq));
                    // 0x4f claims a 60-byte header, but the whole packet is only 37 bytes.
                    long_header[0] = 0x4f;  // header longer than the packet
                    // The list holds an empty packet, one byte, an IP header with no ICMP, and an
                    // ICMP part of only two bytes. The cut error keeps 40 bytes, which ends inside
                    // the quoted IP header, before the inner id and seq.
                    return Replies{"",
                                   "x",
                                   Ip(""),
                                   Ip("\x00\x00"),
                                   v6,
                                   long_header,
                                   ErrorAbout(3, id, seq).substr(0, 40)};
                  },
                  false, EchoStatus::kTimedOut},
        ReplyCase{"DatagramMatchesBySequenceAlone", false,
                  [](std::uint16_t id, std::uint16_t seq) {
                    // The kernel rewrites the identifier of a datagram socket.
                    return Replies{Icmp(0, id ^ 0x5555, seq + 1), Icmp(0, id ^ 0x5555, seq)};
                  },
                  true, EchoStatus::kSuccess},
        ReplyCase{"DatagramWithoutReplyTimesOut", false,
                  [](std::uint16_t, std::uint16_t) { return Replies{}; }, false,
                  EchoStatus::kTimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IcmpEchoTest, ServesOtherEventsWhileWaiting) {
  FakeIcmpPeer peer(*loop, true, [](std::uint16_t, std::uint16_t) { return Replies{}; });
  // The echo's 200 ms wait runs the loop, so a 50 ms timer can tick about four times; the test
  // asks for at least three.
  Timer t(*loop, 50);
  int ticks = 0;
  t.OnTick = [&] { ++ticks; };
  t.SetEnabled(true);
  IcmpEcho echo(*loop, peer.Opener());
  EXPECT_EQ(echo.Send("127.0.0.1").status, EchoStatus::kTimedOut);
  EXPECT_GE(ticks, 3);
}

TEST_F(IcmpEchoTest, RejectsWhatIsNotADottedAddressWithoutOpeningASocket) {
  int opened = 0;
  IcmpEcho echo(*loop, [&](const sockaddr_in&, int) {
    ++opened;
    return IcmpSocket{-1, false, "unused"};
  });
  // These are refused before any socket opens: an empty string, a name, five parts and a part
  // above 255. The last is the broadcast address, which inet_addr returns as its error value.
  for (const char* address : {"", "localhost", "1.2.3.4.5", "300.1.1.1", "255.255.255.255"}) {
    EchoResult r = echo.Send(address);
    EXPECT_FALSE(r.replied) << address;
    EXPECT_EQ(r.status, EchoStatus::kBadAddress) << address;
  }
  EXPECT_EQ(opened, 0);
}

TEST_F(IcmpEchoTest, ShortFormsAreReadAsInetAddrReadsThem) {
  FakeIcmpPeer peer(*loop, true, [](std::uint16_t id, std::uint16_t seq) {
    return Replies{Ip(Icmp(0, id, seq))};
  });
  IcmpEcho echo(*loop, peer.Opener());
  // inet_addr-style parsing lets the last part fill the remaining low bytes, so "127.1" is
  // 127.0.0.1.
  EXPECT_TRUE(echo.Send("127.1").Succeeded());
  EXPECT_EQ(peer.opened_to, std::vector<std::string>{"127.0.0.1"});
}

TEST_F(IcmpEchoTest, NoSocketFailsWithTheOpenersReason) {
  IcmpEcho echo(*loop, [](const sockaddr_in&, int) {
    // A negative descriptor means the opener failed, and its text becomes the result's message.
    return IcmpSocket{-1, false, "ICMP echo is not permitted on this machine"};
  });
  EchoResult r = echo.Send("127.0.0.1");
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.status, EchoStatus::kNoSocket);
  EXPECT_EQ(r.message, "ICMP echo is not permitted on this machine");
}

TEST(IcmpEchoLoopbackTest, EchoToLoopbackIsAnswered) {
  auto loop = EventLoop::CreateReal();
  // This test runs on the real loop, so the outcome depends on the host. kNoSocket skips the test
  // instead of failing it.
  IcmpEcho echo(*loop);
  EchoRequest request;
  request.timeout_ms = 2000;  // a loaded test machine may be slow
  EchoResult r = echo.Send("127.0.0.1", request);
  if (r.status == EchoStatus::kNoSocket) GTEST_SKIP() << r.message;
  EXPECT_TRUE(r.Succeeded()) << r.message;
}

}  // namespace
}  // namespace platform
