// The simulator's address announcement: its text, the loopback-only target
// and the --announce option.
#include "devsim/announce.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devsim/options.h"

namespace devsim {
namespace {

// Each address octet becomes two hex digits and the port four, followed by the kind and the
// firmware version; port 0x1F90 gives 1F90 and port 80 gives 0050.
TEST(DevsimAnnounce, TextCarriesTheDevicesOwnValues) {
  Config config;
  config.kind = 'P';
  config.firmware_ver = "12AB";
  EXPECT_EQ(AnnouncementText("192.168.1.100", 0x1F90, config), "[C0A801641F90P12AB]");
  EXPECT_EQ(AnnouncementText(kDeviceAddress, 80, Config{}), "[7F0000010050C0300]");
}

// Only a numeric 127.x address with a port from 1 to 65535 passes. Host names, a missing port, 0,
// 65536, non-digits and an empty host are all refused.
TEST(DevsimAnnounce, TargetMustBeLoopbackWithAPort) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"127.0.0.1:4096", true},   {"127.9.8.7:1", true},    {"10.0.0.1:4096", false},
      {"localhost:4096", false},  {"127.0.0.1", false},     {"127.0.0.1:0", false},
      {"127.0.0.1:65536", false}, {"127.0.0.1:40x", false}, {":4096", false},
  };
  for (const auto& c : cases) {
    std::string host;
    std::uint16_t port = 0;
    EXPECT_EQ(ParseAnnounceTarget(c.text, host, port).empty(), c.ok) << c.text;
  }
  // --announce is checked at option parse: it needs --tcp, and a non-loopback target is refused
  // there.
  Options options;
  EXPECT_EQ(ParseOptions({"--tcp", "0", "--announce", "127.0.0.1:4096"}, options), "");
  EXPECT_EQ(options.announce_host, "127.0.0.1");
  EXPECT_EQ(options.announce_port, 4096);
  EXPECT_EQ(ParseOptions({"--pty", "--announce", "127.0.0.1:4096"}, options),
            "--announce goes with --tcp");
  EXPECT_NE(ParseOptions({"--tcp", "0", "--announce", "192.0.2.1:4096"}, options), "");
}

// Binding port 0 lets the kernel pick a free loopback port, which getsockname then reads back.
TEST(DevsimAnnounce, SendsTheAnnouncementAndKeepsTheConnectionUntilTheHostCloses) {
  auto loop = platform::EventLoop::CreateVirtual();
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  Config config;
  Announcer device(*loop, config, 0x2345);
  // A non-loopback target is refused at once, with false.
  EXPECT_FALSE(device.Announce("192.0.2.1", ntohs(addr.sin_port)));
  ASSERT_TRUE(device.Announce("127.0.0.1", ntohs(addr.sin_port)));
  ASSERT_TRUE(loop->WaitUntil([&] { return device.Sent(); }, 5000));

  int host = accept(listener, nullptr, nullptr);
  ASSERT_GE(host, 0);
  char buf[64];
  ssize_t n = recv(host, buf, sizeof buf, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "[7F0000012345C0300]");
  // A full second passes on purpose, showing the announcer keeps the connection open while the
  // host says nothing.
  loop->WaitUntil([] { return false; }, 1000);
  EXPECT_FALSE(device.Ended());
  // Only the host closing its end lets Ended turn true.
  close(host);
  EXPECT_TRUE(loop->WaitUntil([&] { return device.Ended(); }, 5000));
  close(listener);
}

}  // namespace
}  // namespace devsim
