// An exchange served inside a wait, at its worst for the minute timer: every
// 20 seconds it arms the timer for an hour, stops it and clears its flag. A
// watchdog ends that after three hours and raises the flag, so that a wait
// without a deadline of its own still ends (there, not at its own time).
#pragma once

#include "common/state.h"
#include "link/link.h"
#include "platform/loop.h"

namespace testsupport {

class TimerMeddler {
 public:
  TimerMeddler(platform::EventLoop& loop, devlink::Link& link, common::ProgramState& state)
      : meddle_(loop), watchdog_(loop) {
    meddle_.SetInterval(20000);
    meddle_.OnTick = [&link, &state] {
      link.Timer1_Arm(60);
      link.Timer1.SetEnabled(false);
      state.Op_TimeUp = false;
    };
    meddle_.SetEnabled(true);
    watchdog_.SetInterval(3 * 3600 * 1000);
    watchdog_.OnTick = [this, &state] {
      watchdog_.SetEnabled(false);
      meddle_.SetEnabled(false);
      state.Op_TimeUp = true;
    };
    watchdog_.SetEnabled(true);
  }

 private:
  platform::Timer meddle_;
  platform::Timer watchdog_;
};

}  // namespace testsupport
