// A private session bus for process tests of the automation server: the bus
// starts "remote --automation" from the build tree's activation file, with a
// settings folder of the test's own; clients are processes whose output the
// test reads line by line. Every wait has a time-out.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/support/link_bench.h"
#include "tests/support/sim_process.h"
#include "tests/support/spawn.h"

namespace automation::testing {

inline constexpr int kWaitMs = 20'000;
inline const std::string kPython = "/usr/bin/python3";

// Waits up to ms for the process (not necessarily our child) to end.
inline bool WaitGone(pid_t pid, int ms) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const int r = poll(&p, 1, ms);
  close(fd);
  return r == 1;
}

// The pid out of a client's line ["created", PATH, PID]; -1 when it has none.
inline pid_t PidOf(const std::string& created) {
  const std::size_t comma = created.rfind(',');
  return comma == std::string::npos ? -1 : std::atoi(created.c_str() + comma + 1);
}

// A client process whose stdout the test reads line by line.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    const testsupport::PipedChild child = testsupport::SpawnPiped(std::move(argv));
    if (child.out < 0) return;
    pid_ = child.pid;
    fd_ = child.out;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line, "" at the end or after ms.
  std::string Line(int ms = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const std::size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return "";
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return "";
      char chunk[512];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  std::vector<std::string> Lines(int ms = kWaitMs) {
    std::vector<std::string> out;
    for (std::string l = Line(ms); !l.empty(); l = Line(ms)) out.push_back(l);
    return out;
  }
  // Ends it and returns its wait status; -1 when it did not end in ms.
  int Wait(int ms = kWaitMs) {
    if (!WaitGone(pid_, ms)) return -1;
    int status = -1;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buf_;
};

// A private session bus in folder, which this process's session bus
// address names from then on.
inline std::unique_ptr<testsupport::SimProcess> Private_Bus(const std::filesystem::path& folder) {
  unsetenv("DBUS_STARTER_ADDRESS");
  unsetenv("DBUS_STARTER_BUS_TYPE");
  const std::filesystem::path conf = folder / "bus.conf";
  std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                         "Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n  <type>session</type>\n"
                         "  <listen>unix:dir="
                      << folder.string() << "</listen>\n  <servicedir>" << DBUS_SERVICES_DIR
                      << "</servicedir>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                         "  </policy>\n</busconfig>\n";
  auto daemon = std::make_unique<testsupport::SimProcess>(
      "/usr/bin/dbus-daemon",
      std::vector<std::string>{"--config-file=" + conf.string(), "--nofork", "--print-address=1"});
  setenv("DBUS_SESSION_BUS_ADDRESS", daemon->first_line.c_str(), 1);
  return daemon;
}

class BusBench : public ::testing::Test {
 public:
  BusBench() {
    const std::filesystem::path user = dir.path() / "user";
    std::filesystem::create_directories(user);
    // The announcement listener of every program started here takes any
    // free port: one chosen here could be taken before the program binds it,
    // and tests side by side never share one.
    platform::SettingsStore(user).SaveSetting("WINSOCK2", "No", "0");
    setenv("MOVRA_REMOTE_HOME", user.c_str(), 1);
    daemon = Private_Bus(dir.path());
  }
  void SetUp() override { ASSERT_FALSE(daemon->first_line.empty()) << "no private bus"; }

  testsupport::LinkTempDir dir;
  std::unique_ptr<testsupport::SimProcess> daemon;
};

}  // namespace automation::testing
