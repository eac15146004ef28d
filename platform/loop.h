// The single-threaded event loop every part of the program runs on.
//
// All time comes from the loop's clock. A wait loop calls WaitEvents(), which
// serves what is ready and otherwise blocks until the next event or timer
// deadline, so a wait never spins a core. Handlers may wait again (nested
// waits); a timer or watch is never re-entered while its own handler runs.
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using Millis = std::int64_t;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary origin.
  virtual Millis Now() const = 0;
  // Wall-clock milliseconds since the Unix epoch (time stamps, seeds).
  virtual Millis WallNow() const = 0;
  virtual bool IsVirtual() const = 0;
};

class Timer;
class FdWatch;

// How the loop blocks. The poll backend blocks in poll(2); a GUI backend
// blocks in its own dispatcher and reports which of our descriptors woke it.
class LoopBackend {
 public:
  virtual ~LoopBackend() = default;
  // Dispatches events of the backend's own that are ready now; never blocks.
  // Returns true when anything was dispatched.
  virtual bool DispatchReady() { return false; }
  // Blocks until one of fds is ready, timeout_ms passes (-1: no limit) or the
  // backend dispatched an event of its own. Fills revents of fds.
  virtual void Block(std::vector<pollfd>& fds, int timeout_ms) = 0;
};

class EventLoop {
 public:
  // A loop on the real monotonic clock with the poll backend.
  static std::unique_ptr<EventLoop> CreateReal();
  // A loop on a virtual clock: time stands still while anything is ready or
  // arrives within the grace period, then jumps to the next timer deadline.
  static std::unique_ptr<EventLoop> CreateVirtual(Millis wall_start_ms = 1'700'000'000'000,
                                                  int grace_ms = 10);

  EventLoop(std::unique_ptr<Clock> clock, int grace_ms);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void SetBackend(std::unique_ptr<LoopBackend> backend);

  const Clock& clock() const { return *clock_; }
  Millis Now() const { return clock_->Now(); }
  Millis WallNow() const { return clock_->WallNow(); }
  bool IsVirtual() const { return clock_->IsVirtual(); }
  // Seconds since local midnight, with milliseconds as the fraction.
  double SecondsSinceMidnight() const;

  // Runs task from the loop soon; tasks run in posting order.
  void Post(std::function<void()> task);

  // Serves everything that is ready now; never blocks. Returns true when
  // anything was served.
  bool DoEvents();
  // Serves what is ready; when nothing was, blocks until the next event or
  // timer deadline and serves that. The building block of every wait loop.
  void WaitEvents();
  // Waits until pred() holds, serving events. Returns false when timeout_ms
  // (>= 0) ran out first.
  bool WaitUntil(const std::function<bool()>& pred, Millis timeout_ms = -1);
  // A fixed pause: blocks for ms without serving any event. On the virtual
  // clock it only advances time.
  void Pause(Millis ms);

  // Runs until Quit().
  void Run();
  void Quit() { quit_ = true; }
  bool QuitRequested() const { return quit_; }

  // Number of nested waits currently inside WaitEvents/DoEvents.
  int Depth() const { return depth_; }

  // Where an exception escaping a timer tick, descriptor handler or posted
  // task is reported. That event ends there; the wait that served it goes
  // on, since the wait belongs to whatever was running underneath. Unset:
  // a line on standard error.
  std::function<void(const std::string& what)> OnHandlerError;

 private:
  friend class Timer;
  friend class FdWatch;
  class VirtualClock;

  bool ServeReady(int poll_timeout_ms);
  void RunHandler(const std::function<void()>& handler);
  bool FireDueTimers();
  bool RunPosted();
  Millis NextDeadline() const;  // -1: none
  void AdvanceVirtual(Millis to);

  std::unique_ptr<Clock> clock_;
  VirtualClock* virtual_ = nullptr;
  std::unique_ptr<LoopBackend> backend_;
  int grace_ms_;
  std::vector<Timer*> timers_;
  std::vector<FdWatch*> watches_;
  struct Posted {
    std::uint64_t seq;
    std::function<void()> task;
  };
  std::deque<Posted> posted_;
  std::uint64_t next_seq_ = 0;
  bool quit_ = false;
  int depth_ = 0;
};

// A repeating timer. Changing the interval or enabling restarts the count.
// An interval of 0 never ticks, as with the original timer control.
class Timer {
 public:
  explicit Timer(EventLoop& loop, Millis interval_ms = 0);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetInterval(Millis ms);
  Millis Interval() const { return interval_; }
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }

  std::function<void()> OnTick;

 private:
  friend class EventLoop;
  void Restart();

  EventLoop* loop_;
  Millis interval_;
  bool enabled_ = false;
  Millis deadline_ = 0;
  bool in_tick_ = false;
};

// A wait's own deadline. Only its owner arms or stops it, so nothing served
// inside the wait (another exchange re-arming or stopping a shared timer)
// can move or remove it. Its timer only wakes the loop; the verdict is the
// clock's.
class Deadline {
 public:
  explicit Deadline(EventLoop& loop);
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  // Due ms from now (0 or less: due now).
  void Arm(Millis ms);
  void Stop();
  bool Armed() const { return armed_; }
  // Armed and due.
  bool Passed() const;

 private:
  EventLoop& loop_;
  Timer wake_;
  bool armed_ = false;
  Millis at_ = 0;
};

// Watches one descriptor for readiness. OnReady gets poll's revents.
class FdWatch {
 public:
  FdWatch(EventLoop& loop, int fd, bool want_read = true, bool want_write = false);
  ~FdWatch();
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;

  int fd() const { return fd_; }
  void SetInterest(bool want_read, bool want_write);
  bool WantsRead() const { return want_read_; }
  bool WantsWrite() const { return want_write_; }

  std::function<void(short revents)> OnReady;

 private:
  friend class EventLoop;
  EventLoop* loop_;
  int fd_;
  bool want_read_;
  bool want_write_;
  bool in_handler_ = false;
};

}  // namespace platform
