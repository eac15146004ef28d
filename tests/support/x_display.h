// A private X display (Xvfb) for process tests and benchmarks that drive the
// program's windows as an operator does, with xdotool. Header-only; every
// wait is a poll on a child's output with a limit, never a sleep.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/spawn.h"

extern char** environ;

namespace testsupport {

// A child process whose stdout and stderr come back on one pipe.
class Process {
 public:
  Process(const std::string& path, std::vector<std::string> args,
          const std::vector<std::string>& extra_env = {}) {
    args.insert(args.begin(), path);
    auto name_of = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      bool replaced = false;
      for (const std::string& x : extra_env) replaced = replaced || name_of(x) == name_of(*e);
      if (!replaced) env.emplace_back(*e);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const PipedChild child =
        SpawnPiped(std::move(args), {.stderr_too = true, .search_path = true, .envp = envp.data()});
    if (child.out < 0) return;
    pid_ = child.pid;
    fd_ = child.out;
  }
  ~Process() {
    Signal(SIGKILL);
    Wait();
    if (fd_ >= 0) close(fd_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }

  // Reads until text has come, the output ends or limit_ms passes.
  bool Read(const std::string& text, int limit_ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (output.find(text) == std::string::npos) {
      if (!ReadSome(end)) return false;
    }
    return true;
  }
  // Reads to the end of the output and reaps the process; -1 when it did
  // not end within limit_ms.
  int Finish(int limit_ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (ReadSome(end)) {
    }
    if (std::chrono::steady_clock::now() >= end) return -1;
    return Wait();
  }
  int Wait() {
    if (pid_ <= 0) return status_;
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }

  // Waits for more output until end; false once the output ended or the
  // time is up.
  bool ReadMore(std::chrono::steady_clock::time_point end) { return ReadSome(end); }

  std::string output;

 private:
  bool ReadSome(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    output.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
};

// True when the program can be found on PATH.
inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  std::size_t from = 0;
  while (from <= dirs.size()) {
    std::size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const std::filesystem::path p = std::filesystem::path(dirs.substr(from, to - from)) / program;
    if (access(p.c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// Runs xdotool with the arguments on the display that display_env
// ("DISPLAY=...") names; its output, or "" after limit_ms.
inline std::string Xdo(const std::string& display_env, const std::vector<std::string>& args,
                       int limit_ms = 20000) {
  Process xdo("xdotool", args, {display_env});
  if (xdo.Finish(limit_ms) < 0) return "";
  return xdo.output;
}

// The first visible window on that display whose name matches the pattern,
// waiting for it.
inline std::string FindWindow(const std::string& display_env, const std::string& pattern,
                              int limit_ms = 30000) {
  const std::string out =
      Xdo(display_env, {"search", "--sync", "--onlyvisible", "--name", pattern}, limit_ms);
  return out.substr(0, out.find('\n'));
}

// Raises the window whose name matches window and clicks at x, y in it
// until a visible window whose name matches title is there: a click the
// program could not take yet (its start still holds the buttons) is tried
// again, within limit_ms in all. The window is looked up for each click, as
// the program may have made its native window anew since it was first seen.
// The window found, or "" when none came.
inline std::string ClickFor(const std::string& display_env, const std::string& window, int x, int y,
                            const std::string& title, int limit_ms = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  std::string found;
  do {
    Xdo(display_env, {"search", "--onlyvisible", "--name", window, "windowraise", "%1", "mousemove",
                      "--window", "%1", std::to_string(x), std::to_string(y), "click", "1"});
    found = FindWindow(display_env, title, 3000);
  } while (found.empty() && std::chrono::steady_clock::now() < end);
  return found;
}

// Xvfb on a free display number, without a window manager.
class XDisplay {
 public:
  XDisplay()
      : server_("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                         "-noreset"}) {
    // The display number comes alone on a line; warnings share the pipe.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t scanned = 0;
    while (name_.empty()) {
      for (std::size_t nl;
           name_.empty() && (nl = server_.output.find('\n', scanned)) != std::string::npos;
           scanned = nl + 1) {
        const std::string line = server_.output.substr(scanned, nl - scanned);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
          name_ = ":" + line;
      }
      if (name_.empty() && !server_.ReadMore(end)) break;
    }
  }
  // Empty when the server did not come up.
  const std::string& name() const { return name_; }
  std::string Env() const { return "DISPLAY=" + name_; }

  // Runs xdotool with the arguments; its output, or "" after limit_ms.
  std::string Xdo(const std::vector<std::string>& args, int limit_ms = 20000) const {
    return testsupport::Xdo(Env(), args, limit_ms);
  }
  // The first visible window whose name matches the pattern, waiting for it.
  std::string Window(const std::string& pattern, int limit_ms = 30000) const {
    return testsupport::FindWindow(Env(), pattern, limit_ms);
  }
  std::string ClickFor(const std::string& window, int x, int y, const std::string& title,
                       int limit_ms = 60000) const {
    return testsupport::ClickFor(Env(), window, x, y, title, limit_ms);
  }

 private:
  Process server_;
  std::string name_;
};

}  // namespace testsupport
