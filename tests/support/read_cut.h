// A break that cuts a device-file read over TCP at a chosen moment: as the
// read's command has just gone out (the last event of its send wait), or
// as the rest of the answer, which the device sends after a pause, reaches
// the host, before the reader has looked at it. The cut is what the
// program's break leaves on the running operation: every wait of it ends at
// its next look, its claim is marked cut, and the device is reset after it.
// The read's waits run on the minute timer; the reset before its command
// does not.
#pragma once

#include <cstddef>
#include <functional>

#include "common/state.h"
#include "link/link.h"
#include "platform/loop.h"
#include "platform/tcp.h"

namespace testsupport {

enum class ReadCutAt {
  kCommandSent,
  kRestArrived,
};

// One moment a table of cut reads cuts at, and the file the device sends.
struct ReadCutRow {
  const char* when;
  ReadCutAt at;
  std::size_t size;
  // The device sends the answer from this byte on after a pause (0: whole).
  std::size_t rest_from;
};

class ReadCut {
 public:
  // A pause of the device at least this long comes before the rest.
  static constexpr platform::Millis kRestAfter = 1000;

  ReadCut(platform::EventLoop& loop, devlink::Link& link, common::ProgramState& state, ReadCutAt at)
      : loop_(loop), link_(link), state_(state), ws_(*link.Winsock1()) {
    sent_ = ws_.OnSendComplete;
    arrived_ = ws_.OnDataArrival;
    if (at == ReadCutAt::kCommandSent) {
      ws_.OnSendComplete = [this] {
        if (!done_ && link_.Timer1.Enabled()) Cut();
        sent_();
      };
      return;
    }
    ws_.OnDataArrival = [this](std::size_t n) {
      arrived_(n);
      if (done_ || !link_.Timer1.Enabled()) return;
      const platform::Millis now = loop_.Now();
      if (last_ >= 0 && now - last_ >= kRestAfter && ws_.BytesReceived() > 0) Cut();
      last_ = now;
    };
  }
  ~ReadCut() {
    ws_.OnSendComplete = sent_;
    ws_.OnDataArrival = arrived_;
  }
  ReadCut(const ReadCut&) = delete;
  ReadCut& operator=(const ReadCut&) = delete;

  bool done() const { return done_; }

 private:
  void Cut() {
    done_ = true;
    state_.Op_TimeUp = state_.Rcv_TimeUp = state_.Snd_TimeUp = true;
    state_.Op_Cut = true;
    link_.Resync();
  }

  platform::EventLoop& loop_;
  devlink::Link& link_;
  common::ProgramState& state_;
  platform::TcpConnection& ws_;
  std::function<void()> sent_;
  std::function<void(std::size_t)> arrived_;
  platform::Millis last_ = -1;
  bool done_ = false;
};

}  // namespace testsupport
