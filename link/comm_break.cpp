#include "link/comm_break.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <utility>

namespace devlink {

CommBreak::CommBreak(platform::EventLoop& loop, platform::IcmpSocketOpener opener)
    : loop_(loop), echo_(loop, std::move(opener)) {}

bool CommBreak::Ping_Check(const std::string& address) {
  // Only a strictly parsed address goes on, rewritten in its canonical form;
  // the all-ones address stays refused as the no-address value.
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1 || parsed.s_addr == INADDR_NONE)
    return false;
  char canonical[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, &parsed, canonical, sizeof canonical)) return false;
  platform::EchoRequest request;
  request.data = "Echo data";
  request.ttl = 5;
  request.timeout_ms = 200;
  return echo_.Send(canonical, request).Succeeded();
}

bool CommBreak::comm_break_exec(const std::string& address) {
  bool r = Ping_Check(address);
  if (r) loop_.Pause(15000);
  return r;
}

}  // namespace devlink
