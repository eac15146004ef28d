// A child process whose output comes back on a pipe, for the process tests'
// own process classes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct SpawnOptions {
  bool stderr_too = false;   // stderr on the same pipe as stdout
  bool search_path = false;  // argv[0] looked up on PATH
  char* const* envp = environ;
};

struct PipedChild {
  pid_t pid = -1;  // -1 when it did not start
  int out = -1;    // the pipe's reading end
};

// Starts argv[0] with argv.
inline PipedChild SpawnPiped(std::vector<std::string> argv, const SpawnOptions& options = {}) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  PipedChild child;
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  if (options.stderr_too) posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  const int started =
      options.search_path
          ? posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), options.envp)
          : posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), options.envp);
  if (started != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  child.out = pipe_ends[0];
  return child;
}

}  // namespace testsupport
