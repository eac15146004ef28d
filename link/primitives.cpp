// Link primitives, the three link timers and the TCP connection's events.
#include <utility>

#include "common/claim.h"
#include "link/link.h"

namespace devlink {

std::string Before_Percent(std::string_view text) {
  std::size_t pct = text.find('%');
  return std::string(text.substr(0, pct));
}

Link::Link(platform::EventLoop& loop, common::ProgramState& state,
           platform::MessageBoxService& boxes, platform::SettingsStore& settings)
    : Timer1(loop),
      Timer2(loop),
      Timer3(loop),
      loop_(loop),
      state_(state),
      boxes_(boxes),
      settings_(settings),
      async_due_(loop) {
  Timer1.OnTick = [this] { Timer1_Timer(); };
  async_due_.OnTick = [this] { Async_Due(); };
  Timer2.OnTick = [this] { Timer2_Timer(); };
  Timer3.OnTick = [this] { Timer3_Timer(); };
  state_.Unwind_Cut = [this] { Reset_After_Cut(); };
}

Link::~Link() {
  SetWinsock1(nullptr);
  state_.Unwind_Cut = nullptr;
}

void Link::SetWinsock1(platform::TcpConnection* connection) {
  if (winsock1_) {
    winsock1_->OnConnect = nullptr;
    winsock1_->OnClose = nullptr;
    winsock1_->OnError = nullptr;
    winsock1_->OnDataArrival = nullptr;
    winsock1_->OnSendComplete = nullptr;
  }
  winsock1_ = connection;
  ++connection_serial_;
  if (!winsock1_) return;
  winsock1_->OnConnect = [this] { Winsock1_Connect(); };
  winsock1_->OnClose = [this] { Winsock1_Close(); };
  winsock1_->OnError = [this](int, const std::string&) { Winsock1_Error(); };
  winsock1_->OnDataArrival = [this](std::size_t) { Winsock1_DataArrival(); };
  winsock1_->OnSendComplete = [this] { Winsock1_SendComplete(); };
}

void Link::Report(const std::string& text, int style, const std::string& title) {
  if (state_.Exec_Code < 1)
    boxes_.Show(text, style, title);
  else
    state_.Com_Err_Msg = text;
}

bool Link::Comm_Receive(int type, int min_count, std::string& buffer) {
  state_.Rcv_TimeUp = false;
  Timer2.SetEnabled(true);
  // The interval is this wait's own: a nested exchange that re-arms or stops
  // the receive timer cannot move or remove it.
  const LinkWait wait(*this, Timer2.Interval());
  auto over = [&] { return state_.Rcv_TimeUp = wait.Over(); };
  bool fault = false;
  // A line that hangs up during the wait ends it as the interval's end would;
  // one already lost waits the interval, so that no caller's loop spins.
  const bool lost_before = type == kRs232c && pdqcomm1_ && pdqcomm1_->IsLineLost();
  // The wait's first yield: what is ready now counts for a minimum of 0.
  loop_.DoEvents();
  for (;;) {
    if (Cut()) {
      over();
      break;
    }
    if (type == kEthernet) {
      if (!winsock1_ || !winsock1_->PeekData(buffer)) {
        fault = true;
        break;
      }
      if (buffer.size() >= static_cast<std::size_t>(min_count < 0 ? 0 : min_count)) {
        winsock1_->GetData(buffer);
        break;
      }
    } else if (type == kRs232c) {
      if (!pdqcomm1_ || !pdqcomm1_->IsOpen()) {
        fault = true;
        break;
      }
      if (pdqcomm1_->InBufferCount() >= min_count) {
        buffer = pdqcomm1_->Input();
        break;
      }
      if (!lost_before && pdqcomm1_->IsLineLost()) {
        Timer2.SetEnabled(false);
        return false;
      }
    }
    if (over()) break;
    loop_.WaitEvents();
  }
  if (fault) {
    // A link that is not open fails like a silent one, after the receive
    // interval, so that the callers' receive loops never spin.
    while (!over()) loop_.WaitEvents();
  }
  Timer2.SetEnabled(false);
  return !fault && !state_.Rcv_TimeUp;
}

void Link::Comm_Clear(int type) {
  mark_start_.clear();
  if (type == kEthernet) {
    std::string scratch;
    if (winsock1_) winsock1_->GetData(scratch);
  } else if (type == kRs232c) {
    if (pdqcomm1_ && pdqcomm1_->IsOpen()) {
      pdqcomm1_->ClearInput();
      pdqcomm1_->ClearOutput();
    }
  }
}

bool Link::Comm_Send(int type, std::string_view text) {
  // Nothing goes out once the program is ending, nor for an operation a
  // break cut (but its failure exit's reset).
  if (!May_Send()) return false;
  state_.Snd_TimeUp = false;
  Timer3.SetEnabled(true);
  const LinkWait wait(*this, Timer3.Interval());
  auto over = [&] { return state_.Snd_TimeUp = wait.Over(); };
  bool ok = true;
  if (type == kEthernet) {
    if (!Write(type, text)) {
      ok = false;
    } else {
      while (!state_.Snd_Done && !over()) loop_.WaitEvents();
    }
  } else if (type == kRs232c) {
    if (!pdqcomm1_ || !Write(type, text)) {
      ok = false;
    } else {
      while (pdqcomm1_->IsOpen() && !pdqcomm1_->IsLineLost() && pdqcomm1_->OutBufferCount() > 0 &&
             !over())
        loop_.WaitEvents();
      // What a lost line holds never goes out.
      ok = !pdqcomm1_->IsLineLost();
    }
  }
  Timer3.SetEnabled(false);
  return ok && !state_.Snd_TimeUp;
}

bool Link::Write(int type, std::string_view bytes) {
  if (!May_Send()) return false;
  if (type == kEthernet) {
    state_.Snd_Done = false;
    return winsock1_ && winsock1_->SendData(bytes);
  }
  if (type == kRs232c) return pdqcomm1_ && pdqcomm1_->Output(bytes);
  return false;
}

bool Link::Link_Lost() const {
  if (state_.Comm_Type == kEthernet) {
    if (!winsock1_) return false;
    const int s = winsock1_->State();
    return s == platform::kTcpClosing || s == platform::kTcpError;
  }
  if (state_.Comm_Type == kRs232c) return pdqcomm1_ && pdqcomm1_->IsLineLost();
  return false;
}

void Link::Timer1_Arm(int minutes) {
  state_.Op_Minutes = static_cast<std::int16_t>(minutes - 1);
  Timer1.SetInterval(60000);
  // A wait that re-arms after taking the last piece would otherwise wipe
  // out the close that came with it and wait out its minutes.
  state_.Op_TimeUp = Link_Lost() || Cut();
  Timer1.SetEnabled(true);
}

void Link::Timer1_Timer() {
  if (state_.Op_Minutes >= 1) {
    --state_.Op_Minutes;
    Timer1.SetInterval(60000);
    return;
  }
  // An armed collection's time-out is its own (Async_Due): this timer may
  // have been re-armed by another wait since.
  state_.Op_TimeUp = true;
}

void Link::Post_Timeout(int id) {
  // Dispatched from the loop rather than inside the tick or event, so that
  // waits in the time-out procedure still see the link's timers and events.
  // Until it runs the run is still under way, and a break may take it over.
  timeout_due_ = id;
  loop_.Post([this, alive = std::weak_ptr<char>(alive_)] {
    if (alive.expired() || !timeout_due_) return;
    Dispatch_Timeout(*std::exchange(timeout_due_, std::nullopt));
  });
}

void Link::Timer2_Timer() { state_.Rcv_TimeUp = true; }

void Link::Timer3_Timer() { state_.Snd_TimeUp = true; }

void Link::Fault() {
  ++faults_;
  state_.Op_TimeUp = true;
  state_.Rcv_TimeUp = true;
  state_.Snd_TimeUp = true;
}

bool Link::Cut() const { return common::Cut(state_) && cut_exempt_ == 0; }

LinkWait::LinkWait(Link& link, platform::Millis ms)
    : link_(link), own_(link.loop_), faults_(link.faults_) {
  ++link_.waits_;
  if (ms > 0) own_.Arm(ms);
}

LinkWait::~LinkWait() { --link_.waits_; }

bool LinkWait::Over() const { return own_.Passed() || link_.faults_ != faults_ || link_.Cut(); }

MinuteWait::MinuteWait(Link& link, int minutes, bool running)
    : link_(link), minutes_(minutes), time_(link) {
  if (running) Rearm();
}

void MinuteWait::Rearm() {
  link_.Timer1_Arm(minutes_);
  time_.Arm(static_cast<platform::Millis>(minutes_ < 1 ? 1 : minutes_) * 60000);
}

void MinuteWait::Stop() {
  link_.Timer1.SetEnabled(false);
  time_.Stop();
}

bool MinuteWait::Over() {
  const bool over = time_.Over() || link_.Link_Lost();
  link_.state().Op_TimeUp = over;
  return over;
}

void Link::Winsock1_Close() {
  Fault();
  ls_.Listen_On = false;
  state_.Err_Suffix = ":12";
  state_.Comm_Err = 1;
  services_.Winsock2_Listen(ls_.Listen_Port);
  Async_Dropped();
}

void Link::Winsock1_Error() {
  Fault();
  Async_Dropped();
}

void Link::Winsock1_SendComplete() { state_.Snd_Done = true; }

}  // namespace devlink
