// What the tests of a wait's own deadline share: the exchanges served inside
// a wait that touch the link's shared timers, the moment inside the wait
// they are served at, and a last resort that ends a wait which lost its end.
#pragma once

#include <functional>
#include <memory>

#include "common/state.h"
#include "link/link.h"
#include "platform/loop.h"

namespace testsupport {

// An exchange served inside a wait (a bus call, a timer, a window event)
// arms the link's shared timers for itself, then
enum class Nested {
  kStops,       // stops them at its end,
  kRearmsLong,  // leaves them running for its own long time,
  kTimedOut,    // or ran out itself and left the time-out flags raised.
};

inline const char* NestedName(Nested n) {
  switch (n) {
    case Nested::kStops:
      return "a nested exchange stops the timers";
    case Nested::kRearmsLong:
      return "a nested exchange re-arms them for long";
    case Nested::kTimedOut:
      return "a nested exchange timed out";
  }
  return "";
}

inline constexpr Nested kNestedExchanges[] = {Nested::kStops, Nested::kRearmsLong,
                                              Nested::kTimedOut};

// Leaves on the link what such an exchange leaves, its receive and send
// intervals put back to the link's usual ones as every exchange does.
inline void Serve_Nested(devlink::Link& link, common::ProgramState& st, Nested kind) {
  link.Timer1_Arm(600);
  st.Op_TimeUp = false;
  link.Timer2.SetInterval(st.Comm_TimeOut / 2);
  link.Timer3.SetInterval(st.Comm_TimeOut);
  for (platform::Timer* t : {&link.Timer2, &link.Timer3}) {
    t->SetEnabled(false);
    t->SetEnabled(true);
  }
  st.Rcv_TimeUp = false;
  st.Snd_TimeUp = false;
  if (kind == Nested::kRearmsLong) return;
  for (platform::Timer* t : {&link.Timer1, &link.Timer2, &link.Timer3}) t->SetEnabled(false);
  if (kind == Nested::kTimedOut) st.Op_TimeUp = st.Rcv_TimeUp = st.Snd_TimeUp = true;
}

// Runs act once, `after` ms past the first look (every 100 ms) at which
// began() holds: inside the wait under test, served from its loop.
class InsideTheWait {
 public:
  InsideTheWait(platform::EventLoop& loop, std::function<bool()> began, std::function<void()> act,
                platform::Millis after = 1000)
      : loop_(loop),
        began_(std::move(began)),
        act_(std::move(act)),
        look_(loop, 100),
        fire_(loop, after) {
    look_.OnTick = [this] {
      if (!began_()) return;
      look_.SetEnabled(false);
      fire_.SetEnabled(true);
    };
    fire_.OnTick = [this] {
      fire_.SetEnabled(false);
      at_ = loop_.Now();
      act_();
    };
    look_.SetEnabled(true);
  }
  InsideTheWait(const InsideTheWait&) = delete;
  InsideTheWait& operator=(const InsideTheWait&) = delete;

  bool done() const { return at_ >= 0; }
  // When act ran (-1: not yet).
  platform::Millis at() const { return at_; }

 private:
  platform::EventLoop& loop_;
  std::function<bool()> began_;
  std::function<void()> act_;
  platform::Timer look_;
  platform::Timer fire_;
  platform::Millis at_ = -1;
};

// A wait that kept no end of its own has none left once a nested exchange
// stopped its timer: from `after` on (well past the wait's own end) this
// raises the time-out flags every minute, so that such a wait ends far too
// late instead of never.
class LastResort {
 public:
  LastResort(platform::EventLoop& loop, common::ProgramState& st, platform::Millis after)
      : timer_(loop, after) {
    timer_.OnTick = [this, &st] {
      timer_.SetInterval(60'000);
      st.Op_TimeUp = st.Rcv_TimeUp = st.Snd_TimeUp = true;
    };
    timer_.SetEnabled(true);
  }

 private:
  platform::Timer timer_;
};

}  // namespace testsupport
