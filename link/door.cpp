// The door to the device for the roads that type to it without a sender of
// their own (a break, a key pad poll): the program's end refuses them, and a
// command the device only accepted ends first.
#include "common/messages.h"
#include "link/link.h"

namespace devlink {

bool Link::Door(std::string& refusal) {
  refusal.clear();
  if (state_.Ending) {
    refusal = common::msg::kNotConnected01;
    return false;
  }
  if (Cut()) {
    refusal = common::msg::kTimeOut01;
    return false;
  }
  if (resync_ && Reset_ESC() != 1) {
    refusal = state_.Err_Msg.empty() ? common::msg::kNotConnected01 : state_.Err_Msg;
    return false;
  }
  if (!state_.D_Pending) return true;
  std::string m;
  if (Prev_Cmd_Wait(m)) return true;
  refusal = Before_Percent(m);
  if (refusal.empty()) refusal = common::msg::kTimeOut01;
  return false;
}

}  // namespace devlink
