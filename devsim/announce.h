// The programmer's address announcement: it connects to a host and tells it
// where to reach the device, as "[" IP PORT MODE VERSION "]".
#pragma once

#include <cstdint>
#include <string>

#include "devsim/device.h"
#include "platform/loop.h"
#include "platform/tcp.h"

namespace devsim {

// The simulator serves on 127.0.0.1 only, so that is the address it names.
inline constexpr char kDeviceAddress[] = "127.0.0.1";

// The announcement text: the address and the port as 8 and 4 upper-case
// hex digits, the device kind as the mode, the firmware version.
std::string AnnouncementText(const std::string& address, std::uint16_t device_port,
                             const Config& config);

// Splits "HOST:PORT"; the host must be a loopback address (127.0.0.0/8).
// Returns "" on success, else what is wrong.
std::string ParseAnnounceTarget(const std::string& text, std::string& host, std::uint16_t& port);

// Sends announcements from the device. The connection stays open until the
// host closes it or the next announcement replaces it.
class Announcer {
 public:
  Announcer(platform::EventLoop& loop, const Config& config, std::uint16_t device_port);
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  // Starts one announcement to host:port (loopback only). False when the host
  // is refused or the connection cannot be started.
  bool Announce(const std::string& host, std::uint16_t port);
  // The text went out in full.
  bool Sent() const { return sent_; }
  // The host closed the announcement connection, or refused or broke it.
  bool Ended() const { return ended_; }

 private:
  const Config& config_;
  std::uint16_t device_port_;
  platform::TcpConnection connection_;
  bool sent_ = false;
  bool ended_ = false;
};

}  // namespace devsim
