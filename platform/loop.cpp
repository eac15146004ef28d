/*
 * Implements the single-threaded loop. Time comes from either the real clocks or a virtual clock
 * that only moves forward. Timer and FdWatch objects add themselves to the loop's lists when built
 * and remove themselves when destroyed. ServeReady runs posted tasks, fires due timers, blocks on
 * watched descriptors through the backend, then runs posted tasks again; WaitEvents builds on it.
 * Every handler runs through RunHandler, and the in_tick_ and in_handler_ flags keep a timer or
 * watch out of nested waits while its own handler runs.
 */
#include "platform/loop.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace platform {
namespace {

Millis ReadClock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  // Nanoseconds are truncated, so 5 s plus 999,999,999 ns gives 5999 ms.
  return static_cast<Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

class RealClock final : public Clock {
 public:
  Millis Now() const override { return ReadClock(CLOCK_MONOTONIC); }
  Millis WallNow() const override { return ReadClock(CLOCK_REALTIME); }
  bool IsVirtual() const override { return false; }
};

class PollBackend final : public LoopBackend {
 public:
  void Block(std::vector<pollfd>& fds, int timeout_ms) override {
    for (;;) {
      int rc = ::poll(fds.data(), fds.size(), timeout_ms);
      // Only a signal interruption retries, with the full timeout again; a timeout or any other
      // error returns.
      if (rc >= 0 || errno != EINTR) return;
    }
  }
};

template <typename T>
bool Contains(const std::vector<T*>& v, const T* p) {
  for (const T* q : v)
    if (q == p) return true;
  return false;
}

template <typename T>
void Remove(std::vector<T*>& v, const T* p) {
  for (auto it = v.begin(); it != v.end(); ++it)
    if (*it == p) {
      // Only the first match goes; each object registers once.
      v.erase(it);
      return;
    }
}

// Counts a nesting level for as long as it lives.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

class EventLoop::VirtualClock final : public Clock {
 public:
  explicit VirtualClock(Millis wall_start) : wall_start_(wall_start) {}
  Millis Now() const override { return now_; }
  Millis WallNow() const override { return wall_start_ + now_; }
  bool IsVirtual() const override { return true; }
  void AdvanceTo(Millis t) {
    // Never moves back, so Now stays monotonic.
    if (t > now_) now_ = t;
  }

 private:
  Millis wall_start_;
  Millis now_ = 0;
};

std::unique_ptr<EventLoop> EventLoop::CreateReal() {
  return std::make_unique<EventLoop>(std::make_unique<RealClock>(), 0);
}

std::unique_ptr<EventLoop> EventLoop::CreateVirtual(Millis wall_start_ms, int grace_ms) {
  auto clock = std::make_unique<VirtualClock>(wall_start_ms);
  VirtualClock* raw = clock.get();
  auto loop = std::make_unique<EventLoop>(std::move(clock), grace_ms);
  // The loop owns the clock through clock_; this typed pointer lets WaitEvents and Pause advance
  // it.
  loop->virtual_ = raw;
  return loop;
}

EventLoop::EventLoop(std::unique_ptr<Clock> clock, int grace_ms)
    : clock_(std::move(clock)), backend_(std::make_unique<PollBackend>()), grace_ms_(grace_ms) {}

EventLoop::~EventLoop() {
  // Timers and watches may outlive the loop in odd teardown orders; detach them.
  for (Timer* t : timers_) t->loop_ = nullptr;
  for (FdWatch* w : watches_) w->loop_ = nullptr;
}

void EventLoop::SetBackend(std::unique_ptr<LoopBackend> backend) {
  // A null backend falls back to poll, so backend_ is never null.
  backend_ = backend ? std::move(backend) : std::make_unique<PollBackend>();
}

double EventLoop::SecondsSinceMidnight() const {
  Millis wall = WallNow();
  time_t secs = static_cast<time_t>(wall / 1000);
  tm local{};
  localtime_r(&secs, &local);
  // The fraction comes from the milliseconds: a wall time ending in 345 ms adds 0.345.
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + (wall % 1000) / 1000.0;
}

void EventLoop::Post(std::function<void()> task) {
  posted_.push_back({next_seq_++, std::move(task)});
}

// Tasks stay queued until they run, so a nested wait inside one task still
// serves the tasks behind it; tasks posted meanwhile wait for the next pass.
bool EventLoop::RunPosted() {
  // Tasks posted during this pass get a seq of limit or more and wait for the next pass.
  const std::uint64_t limit = next_seq_;
  bool ran = false;
  while (!posted_.empty() && posted_.front().seq < limit) {
    // Taken off the queue before it runs, so a nested RunPosted inside it cannot run it twice.
    std::function<void()> task = std::move(posted_.front().task);
    posted_.pop_front();
    ran = true;
    RunHandler(task);
  }
  return ran;
}

void EventLoop::RunHandler(const std::function<void()>& handler) {
  std::string what;
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown error";
  }
  if (OnHandlerError)
    OnHandlerError(what);
  else
    std::fprintf(stderr, "remote: error in an event handler: %s\n", what.c_str());
}

Millis EventLoop::NextDeadline() const {
  Millis next = -1;
  for (const Timer* t : timers_) {
    // Disabled, zero-interval and currently ticking timers set no deadline; -1 stays when none is
    // left.
    if (!t->enabled_ || t->interval_ <= 0 || t->in_tick_) continue;
    if (next < 0 || t->deadline_ < next) next = t->deadline_;
  }
  return next;
}

bool EventLoop::FireDueTimers() {
  bool fired = false;
  // Each timer fires at most once per call, even when its new deadline is already due again, so a
  // pass always ends.
  std::vector<Timer*> done;
  for (;;) {
    Millis now = Now();
    Timer* due = nullptr;
    // Rescanned after every tick, since a handler may add, remove or reschedule timers; the
    // earliest due deadline wins.
    for (Timer* t : timers_) {
      if (!t->enabled_ || t->interval_ <= 0 || t->in_tick_ || t->deadline_ > now) continue;
      if (Contains(done, t)) continue;
      if (!due || t->deadline_ < due->deadline_) due = t;
    }
    if (!due) return fired;
    done.push_back(due);
    fired = true;
    // The next deadline counts from now: a 100 ms timer served 30 ms late is next due at now +
    // 100.
    due->deadline_ = now + due->interval_;
    due->in_tick_ = true;
    std::function<void()> tick = due->OnTick;  // the timer may die in its own tick
    if (tick) RunHandler(tick);
    // A timer destroyed by its own tick is no longer listed and must not be touched.
    if (Contains(timers_, due)) due->in_tick_ = false;
  }
}

bool EventLoop::ServeReady(int poll_timeout_ms) {
  bool served = RunPosted();
  served |= FireDueTimers();

  std::vector<pollfd> fds;
  std::vector<FdWatch*> owners;
  for (FdWatch* w : watches_) {
    if (w->in_handler_ || (!w->want_read_ && !w->want_write_)) continue;
    short events = 0;
    if (w->want_read_) events |= POLLIN;
    if (w->want_write_) events |= POLLOUT;
    fds.push_back(pollfd{w->fd_, events, 0});
    owners.push_back(w);
  }
  // With a zero timeout and nothing to watch, the backend is not called at all.
  if (poll_timeout_ms != 0 || !fds.empty()) backend_->Block(fds, poll_timeout_ms);
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    FdWatch* w = owners[i];
    // An earlier handler may have destroyed this watch, so membership is checked before the
    // pointer is used.
    if (!Contains(watches_, w) || w->in_handler_) continue;
    served = true;
    w->in_handler_ = true;
    std::function<void(short)> handler = w->OnReady;
    const short revents = fds[i].revents;
    // Runs a copy of the handler, so a watch that destroys itself does not destroy the function
    // that is running.
    if (handler) RunHandler([&handler, revents] { handler(revents); });
    if (Contains(watches_, w)) w->in_handler_ = false;
  }
  served |= backend_->DispatchReady();
  served |= RunPosted();
  return served;
}

bool EventLoop::DoEvents() {
  DepthGuard guard(depth_);
  return ServeReady(0);
}

void EventLoop::WaitEvents() {
  DepthGuard guard(depth_);
  if (ServeReady(0)) return;
  Millis next = NextDeadline();
  if (!virtual_) {
    int timeout = -1;
    if (next >= 0) {
      Millis left = next - Now();
      // Capped at 1,000,000,000 ms so the timeout fits an int.
      timeout = left <= 0 ? 0 : static_cast<int>(left > 1'000'000'000 ? 1'000'000'000 : left);
    }
    // The deadline is already reached, so timers fire without blocking.
    if (timeout == 0) {
      FireDueTimers();
      return;
    }
    ServeReady(timeout);
    return;
  }
  // Virtual time: let outside peers answer within the grace, then jump. With no
  // descriptor watched and no backend events of its own, nothing outside the
  // loop can answer, so the grace would only cost real time.
  bool any_fd = false;
  for (const FdWatch* w : watches_)
    if (!w->in_handler_ && (w->want_read_ || w->want_write_)) any_fd = true;
  // Any backend other than poll counts as having events of its own.
  const bool own_events = dynamic_cast<PollBackend*>(backend_.get()) == nullptr;
  if ((any_fd || own_events) && grace_ms_ > 0 && ServeReady(grace_ms_)) return;
  if (next >= 0) {
    virtual_->AdvanceTo(next);
    FireDueTimers();
    return;
  }
  // No timer and no descriptor leave nothing that could ever wake the loop.
  if (!any_fd) throw std::logic_error("virtual event loop would wait forever");
  ServeReady(-1);
}

bool EventLoop::WaitUntil(const std::function<bool()>& pred, Millis timeout_ms) {
  bool expired = false;
  // Lives on this frame; its destructor unregisters it on every return, exceptions included.
  Timer limit(*this);
  if (timeout_ms >= 0) {
    limit.OnTick = [&] {
      expired = true;
      limit.SetEnabled(false);
    };
    // An interval of 0 would never tick, so a zero timeout uses 1 ms.
    limit.SetInterval(timeout_ms > 0 ? timeout_ms : 1);
    limit.SetEnabled(true);
    if (timeout_ms == 0) return pred();
  }
  while (!pred()) {
    // Checked after pred, so a predicate that holds when time runs out still counts as met.
    if (expired) return false;
    WaitEvents();
  }
  return true;
}

void EventLoop::Pause(Millis ms) {
  if (ms <= 0) return;
  if (virtual_) {
    virtual_->AdvanceTo(virtual_->Now() + ms);
    return;
  }
  Millis end = Now() + ms;
  // nanosleep may return early on a signal; the rest is recomputed from the clock each turn.
  for (Millis left = ms; left > 0; left = end - Now()) {
    timespec ts{static_cast<time_t>(left / 1000), static_cast<long>((left % 1000) * 1'000'000)};
    nanosleep(&ts, nullptr);
  }
}

void EventLoop::Run() {
  // A Quit requested before Run is forgotten.
  quit_ = false;
  while (!quit_) WaitEvents();
}

Timer::Timer(EventLoop& loop, Millis interval_ms) : loop_(&loop), interval_(interval_ms) {
  // deadline_ is only read once SetEnabled(true) has restarted the count.
  loop_->timers_.push_back(this);
}

Timer::~Timer() {
  if (loop_) Remove(loop_->timers_, this);
}

void Timer::Restart() {
  if (loop_) deadline_ = loop_->Now() + interval_;
}

void Timer::SetInterval(Millis ms) {
  // A negative interval becomes 0, which never ticks.
  interval_ = ms < 0 ? 0 : ms;
  Restart();
}

void Timer::SetEnabled(bool on) {
  // Enabling a timer that is already enabled keeps its deadline.
  if (on && !enabled_) Restart();
  enabled_ = on;
}

Deadline::Deadline(EventLoop& loop) : loop_(loop), wake_(loop) {
  // Fires once, then disables itself; Passed reads the clock, not this timer.
  wake_.OnTick = [this] { wake_.SetEnabled(false); };
}

void Deadline::Arm(Millis ms) {
  if (ms < 0) ms = 0;
  armed_ = true;
  at_ = loop_.Now() + ms;
  wake_.SetEnabled(false);
  wake_.SetInterval(ms);
  // At 0 ms the timer stays off and Passed is already true.
  wake_.SetEnabled(ms > 0);
}

void Deadline::Stop() {
  armed_ = false;
  wake_.SetEnabled(false);
}

bool Deadline::Passed() const { return armed_ && loop_.Now() >= at_; }

FdWatch::FdWatch(EventLoop& loop, int fd, bool want_read, bool want_write)
    : loop_(&loop), fd_(fd), want_read_(want_read), want_write_(want_write) {
  // SetInterest only changes flags, which the next ServeReady reads.
  loop_->watches_.push_back(this);
}

FdWatch::~FdWatch() {
  if (loop_) Remove(loop_->watches_, this);
}

void FdWatch::SetInterest(bool want_read, bool want_write) {
  want_read_ = want_read;
  want_write_ = want_write;
}

}  // namespace platform
