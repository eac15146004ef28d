/*
 * Builds and sends the simulated programmer's address announcement. AnnouncementText formats the
 * bracketed text, and ParseAnnounceTarget checks a HOST:PORT target. Announcer sends the text from
 * its connect handler and records in sent_ and ended_ how far the connection got.
 */
#include "devsim/announce.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>

namespace devsim {

std::string AnnouncementText(const std::string& address, std::uint16_t device_port,
                             const Config& config) {
  in_addr a{};
  // An address that inet_pton cannot parse stays zero and prints as 00000000.
  inet_pton(AF_INET, address.c_str(), &a);
  char text[32];
  std::snprintf(text, sizeof text, "[%08X%04X%c%.4s]", static_cast<unsigned>(ntohl(a.s_addr)),
                static_cast<unsigned>(device_port), config.kind, config.firmware_ver.c_str());
  return text;
}

std::string ParseAnnounceTarget(const std::string& text, std::string& host, std::uint16_t& port) {
  // The target is split at the last colon.
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return "--announce needs HOST:PORT";
  std::string h = text.substr(0, colon), p = text.substr(colon + 1);
  in_addr a{};
  // The top byte of the address in host order must be 127.
  if (inet_pton(AF_INET, h.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127)
    return "--announce: the host must be a loopback address (127.x.x.x)";
  char* end = nullptr;
  long n = p.empty() ? -1 : std::strtol(p.c_str(), &end, 10);
  // The whole port text must be decimal digits in 1..65535, so "80x", "0" and "70000" are all
  // refused.
  if (p.empty() || *end != '\0' || n < 1 || n > 65535) return "--announce: bad port";
  host = h;
  port = static_cast<std::uint16_t>(n);
  return "";
}

Announcer::Announcer(platform::EventLoop& loop, const Config& config, std::uint16_t device_port)
    : config_(config), device_port_(device_port), connection_(loop) {
  connection_.OnConnect = [this] {
    connection_.SendData(AnnouncementText(kDeviceAddress, device_port_, config_));
  };
  connection_.OnSendComplete = [this] { sent_ = true; };
  connection_.OnClose = [this] {
    connection_.Close();
    ended_ = true;
  };
  connection_.OnError = [this](int, const std::string&) {
    connection_.Close();
    ended_ = true;
  };
  // Any data the host sends is read and dropped.
  connection_.OnDataArrival = [this](std::size_t) {
    std::string ignored;
    connection_.GetData(ignored);
  };
}

bool Announcer::Announce(const std::string& host, std::uint16_t port) {
  std::string h;
  std::uint16_t p = 0;
  // The target is checked again through ParseAnnounceTarget, so Announce keeps the same loopback
  // and port rules.
  if (!ParseAnnounceTarget(host + ":" + std::to_string(port), h, p).empty()) return false;
  // A previous announcement connection is closed before the flags are reset for the new one.
  connection_.Close();
  sent_ = ended_ = false;
  return connection_.Connect(h, p);
}

}  // namespace devsim
