// A device trace that also acts: once the device has taken given bytes from
// the host, an action runs there, inside whatever wait of the host served
// the device's input (as a break from another client, or the program's end,
// is served in a wait). What the host sent before and after it is kept.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "devsim/trace.h"
#include "platform/loop.h"
#include "tests/support/trace_bytes.h"

namespace testsupport {

class TraceTrigger {
 public:
  explicit TraceTrigger(platform::EventLoop& loop) : out_(&lines_), trace_(loop, out_) {
    lines_.owner = this;
  }
  TraceTrigger(const TraceTrigger&) = delete;
  TraceTrigger& operator=(const TraceTrigger&) = delete;

  devsim::Trace& trace() { return trace_; }

  // Once the host has sent bytes (from now on), act runs once.
  void When_Sent(std::string bytes, std::function<void()> act) {
    pattern_ = std::move(bytes);
    act_ = std::move(act);
    armed_at_ = host_.size();
    fired_at_ = std::string::npos;
  }
  bool Fired() const { return fired_at_ != std::string::npos; }
  // Every byte the host sent while this trace was on.
  const std::string& Host() const { return host_; }
  // What the host sent after the burst that ran the action.
  std::string After() const { return Fired() ? host_.substr(fired_at_) : std::string(); }
  // The whole trace, for a failure's message.
  const std::string& Text() const { return lines_.text; }

 private:
  struct Lines : std::streambuf {
    TraceTrigger* owner = nullptr;
    std::string text;
    std::size_t done = 0;
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) text += static_cast<char>(c);
      return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      text.append(s, static_cast<std::size_t>(n));
      return n;
    }
    int sync() override {
      for (std::size_t end = text.find('\n', done); end != std::string::npos;
           end = text.find('\n', done)) {
        const std::string line = text.substr(done, end - done + 1);
        done = end + 1;
        owner->Line(line);
      }
      return 0;
    }
  };

  void Line(const std::string& line) {
    const std::string bytes = HostToDevice(line, Escapes::kUndone);
    if (bytes.empty()) return;
    host_ += bytes;
    if (!act_ || Fired() || host_.find(pattern_, armed_at_) == std::string::npos) return;
    fired_at_ = host_.size();
    std::function<void()> act = std::move(act_);
    act_ = nullptr;
    act();
  }

  Lines lines_;
  std::ostream out_;
  devsim::Trace trace_;
  std::string host_;
  std::string pattern_;
  std::function<void()> act_;
  std::size_t armed_at_ = 0;
  std::size_t fired_at_ = std::string::npos;
};

}  // namespace testsupport
