// The door to the device for the roads that start an exchange without a
// sender of their own (a break, a key pad's key, a window's first step): the
// send path's refusal, and a command the device only accepted ends first.
#include "common/messages.h"
#include "link/link.h"

namespace devlink {

bool Link::Send_Ready(std::string& refusal) {
  refusal.clear();
  if (!May_Send()) {
    refusal = state_.Ending ? common::msg::kNotConnected01 : common::msg::kTimeOut01;
    return false;
  }
  return true;
}

bool Link::Door(std::string& refusal) {
  if (!Send_Ready(refusal)) return false;
  if (!state_.D_Pending) return true;
  std::string m;
  if (Prev_Cmd_Wait(m)) return true;
  refusal = Before_Percent(m);
  if (refusal.empty()) refusal = common::msg::kTimeOut01;
  return false;
}

}  // namespace devlink
