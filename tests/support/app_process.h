// `remote` and `movra-sim` as processes, for tests that drive the program's
// windows as an operator does: the simulator on a loopback port with its
// trace read through a FIFO while it is written, `remote` on a private X
// display pressed through xdotool, and where controls lie, read from the
// window's own model. Header-only; every wait is a poll with a limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "tests/support/remote_home.h"
#include "tests/support/x_display.h"

namespace testsupport {

// The simulator's trace, read from a FIFO as it is written.
class TraceFifo {
 public:
  explicit TraceFifo(const std::filesystem::path& path) {
    mkfifo(path.c_str(), 0600);
    // Open before the writer, or the writer's open would wait for ever.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~TraceFifo() {
    if (fd_ >= 0) close(fd_);
  }
  TraceFifo(const TraceFifo&) = delete;
  TraceFifo& operator=(const TraceFifo&) = delete;

  // The bytes one way ("H>D" or "D>H") from position `from` on, joined and
  // still escaped: the link sends and echoes some lines a character at a
  // time.
  std::string Joined(const std::string& way, std::size_t from = 0) const {
    std::string out;
    std::istringstream lines(text.substr(std::min(from, text.size())));
    const std::string tag = " " + way + " \"";
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find(tag);
      if (at == std::string::npos || line.size() < at + tag.size() + 1) continue;
      out += line.substr(at + tag.size(), line.size() - at - tag.size() - 1);
    }
    return out;
  }
  // Reads until done() holds, or limit_ms.
  bool Wait_Until(const std::function<bool()>& done, int limit_ms = 60000) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 200))) <= 0) continue;
      Drain();
    }
  }
  // Reads what is there now.
  void Drain() {
    char buf[65536];
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<std::size_t>(n));
  }

  std::string text;

 private:
  int fd_ = -1;
};

// A point in pixels of a window.
struct Spot {
  int x = 0, y = 0;
};

// Where a control lies in its window, read from the window's own model: its
// middle, or the pixel dx, dy of it.
inline Spot At(platform::Control& c, int dx = -1, int dy = -1) {
  int left = dx < 0 ? c.Width() / 2 : dx * platform::kTwipsPerPixel;
  int top = dy < 0 ? c.Height() / 2 : dy * platform::kTwipsPerPixel;
  for (platform::Control* at = &c; at; at = at->Container()) {
    left += at->Left();
    top += at->Top();
  }
  return {left / platform::kTwipsPerPixel, top / platform::kTwipsPerPixel};
}

// The main window's tab headers as Qt draws them on this display, from the
// tab control's top edge: their width follows their captions' text.
inline constexpr int kBasicTab[] = {261, 13};
inline constexpr int kCardTab[] = {641, 13};
inline constexpr int kFileTransferTab[] = {775, 13};

// `movra-sim` serving a free loopback port, its trace in trace_path, with
// the device options given.
class SimOnTcp {
 public:
  SimOnTcp(const std::string& exe, const std::filesystem::path& trace_path,
           std::vector<std::string> options)
      : trace(trace_path), process(exe, WithLink(std::move(options), trace_path)) {
    if (process.Read("\n", 10000)) std::sscanf(process.output.c_str(), "tcp 127.0.0.1 %d", &port);
  }

  TraceFifo trace;  // before the process, which opens it for writing
  Process process;
  int port = 0;  // 0 when the simulator did not start

 private:
  static std::vector<std::string> WithLink(std::vector<std::string> options,
                                           const std::filesystem::path& trace_path) {
    for (const char* o : {"--tcp", "0", "--trace"}) options.emplace_back(o);
    options.push_back(trace_path.string());
    return options;
  }
};

// `remote` on the display with its per-user folder home, and its main
// window ("" when it did not come).
class RemoteOnDisplay {
 public:
  RemoteOnDisplay(const XDisplay& x, const std::string& exe, const std::filesystem::path& home)
      : x_(x),
        process(exe, {}, {x.Env(), "QT_QPA_PLATFORM=xcb", "MOVRA_REMOTE_HOME=" + home.string()}),
        main(x.Window("^Remote Control Mode")) {}

  // A click of a mouse button (1 left, 3 right) at s in the window.
  void Click(const std::string& window, Spot s, int button = 1) const {
    x_.Xdo({"mousemove", "--window", window, std::to_string(s.x), std::to_string(s.y), "click",
            std::to_string(button)});
  }
  // A tab header of the main window whose tab control's top edge is at tabs_top.
  void ClickTab(const int* tab, int tabs_top) const { Click(main, {tab[0], tabs_top + tab[1]}); }
  // No visible window has a title matching the pattern.
  bool Gone(const std::string& title) const {
    return x_.Xdo({"search", "--onlyvisible", "--name", title}).empty();
  }
  // The window a button on a tab of the main window opens; "" when none
  // came. The buttons take clicks once the start has shown the device, so
  // the clicks are tried again until then.
  std::string Open(const int* tab, int tabs_top, Spot button, const std::string& title,
                   TraceFifo& trace) const {
    std::string w;
    for (int attempt = 0; attempt < 6 && w.empty(); ++attempt) {
      ClickTab(tab, tabs_top);
      Click(main, button);
      trace.Drain();
      w = x_.Window(title, 5000);
    }
    return w;
  }

 private:
  const XDisplay& x_;

 public:
  Process process;
  std::string main;
};

// Qt of the test's own process on the display, for pictures, the clipboard
// or widgets: a QGuiApplication or a QApplication.
template <class App = QGuiApplication>
class QtOnDisplay {
 public:
  explicit QtOnDisplay(const XDisplay& x) {
    setenv("DISPLAY", x.name().c_str(), 1);
    app_.emplace(argc_, argv_);
  }

 private:
  int argc_ = 3;
  char name_[16] = "process_test", platform_[16] = "-platform", xcb_[8] = "xcb";
  char* argv_[4] = {name_, platform_, xcb_, nullptr};
  std::optional<App> app_;
};

}  // namespace testsupport
