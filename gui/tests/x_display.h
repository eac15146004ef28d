// A private X server with a window manager on it, for tests of what an
// operator sees on a real display. Start() says why not when it cannot run.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace guitest {

namespace fs = std::filesystem;

inline std::string Find_Program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    std::size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(from, to - from)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = to + 1;
  }
  return {};
}

// Reads one line from fd, waiting at most ms.
inline std::string Read_Line(int fd, int ms) {
  std::string line;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    char c;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

// An X server of its own and a window manager on it, for the life of the
// test program.
class XDisplay {
 public:
  ~XDisplay() {
    for (pid_t pid : {wm_, server_})
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // Empty when it runs, else why not.
  std::string Start() {
    const std::string xvfb = Find_Program("Xvfb");
    const std::string openbox = Find_Program("openbox");
    if (xvfb.empty()) return "Xvfb is not installed";
    if (openbox.empty()) return "openbox is not installed";

    int number[2];
    if (pipe(number) != 0) return "no pipe";
    const std::string fd = std::to_string(number[1]);
    std::vector<std::string> args = {xvfb, "-displayfd",  fd,          "-screen",
                                     "0",  "1024x768x24", "-nolisten", "tcp"};
    server_ = Spawn(args, {number[0]});
    close(number[1]);
    const std::string display = Read_Line(number[0], 20000);
    close(number[0]);
    if (server_ <= 0 || display.empty()) return "Xvfb did not start";
    setenv("DISPLAY", (":" + display).c_str(), 1);

    // openbox runs its start-up command once it manages the screen; it
    // keeps no descriptor of ours, so the word comes through a named pipe.
    std::string tmpl = (fs::temp_directory_path() / "movra-wm-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return "no temporary folder";
    folder_ = tmpl;
    const fs::path fifo = folder_ / "up";
    if (mkfifo(fifo.c_str(), 0600) != 0) return "no named pipe";
    // Read and write, so that no writer yet is no end of file.
    const int ready = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (ready < 0) return "no named pipe";
    args = {openbox, "--startup", "sh -c 'echo up >" + fifo.string() + "'"};
    wm_ = Spawn(args, {ready});
    const std::string up = Read_Line(ready, 20000);
    close(ready);
    if (wm_ <= 0 || up != "up") return "openbox did not start";
    return {};
  }

 private:
  static pid_t Spawn(const std::vector<std::string>& args, std::vector<int> close_in_child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : close_in_child) posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  fs::path folder_;
  pid_t server_ = 0;
  pid_t wm_ = 0;
};

}  // namespace guitest
