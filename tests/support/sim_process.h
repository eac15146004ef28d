// A movra-sim (or any) process started for a test, with the first line it
// prints on stdout (movra-sim names where it serves there). Header-only so a
// test executable takes it without a link dependency.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/spawn.h"

namespace testsupport {

class SimProcess {
 public:
  SimProcess(const std::string& exe, std::vector<std::string> args, int start_timeout_ms = 10'000) {
    args.insert(args.begin(), exe);
    const PipedChild child = SpawnPiped(std::move(args));
    if (child.out < 0) return;
    pid_ = child.pid;
    std::string got;
    while (pid_ > 0 && got.find('\n') == std::string::npos) {
      pollfd p{child.out, POLLIN, 0};
      if (poll(&p, 1, start_timeout_ms) <= 0) break;
      char buf[256];
      const ssize_t n = read(child.out, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    close(child.out);
    first_line = got.substr(0, got.find('\n'));
  }
  ~SimProcess() { Stop(SIGKILL); }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The loopback port of "tcp 127.0.0.1 PORT", 0 when the line is another.
  int Port() const {
    int port = 0;
    return std::sscanf(first_line.c_str(), "tcp 127.0.0.1 %d", &port) == 1 ? port : 0;
  }

  // Signals the process (0: only waits) and returns its wait status.
  int Stop(int sig) {
    if (pid_ <= 0) return -1;
    if (sig != 0) kill(pid_, sig);
    int status = -1;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  std::string first_line;

 private:
  pid_t pid_ = -1;
};

}  // namespace testsupport
