// The communication break check: one ICMP echo to the programmer and, when
// it answers, a 15-second hold of the whole program.
#pragma once

#include <string>

#include "platform/icmp.h"
#include "platform/loop.h"

namespace devlink {

class CommBreak {
 public:
  explicit CommBreak(platform::EventLoop& loop,
                     platform::IcmpSocketOpener opener = platform::OpenIcmpSocket);

  // True when the address (dotted IPv4 only) answered the echo.
  bool Ping_Check(const std::string& address);
  // Ping_Check, then, when it answered, a 15000 ms pause that serves no event.
  bool comm_break_exec(const std::string& address);

 private:
  platform::EventLoop& loop_;
  platform::IcmpEcho echo_;
};

}  // namespace devlink
