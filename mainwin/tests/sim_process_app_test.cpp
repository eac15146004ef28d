// The application, headless on the real clock, against movra-sim running as
// its own process on loopback TCP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devsim/options.h"
#include "devsim/tables.h"
#include "mainwin/tests/app_bench.h"

extern char** environ;

namespace {

// One movra-sim process; its first stdout line names where it serves.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    args.insert(args.begin(), MOVRA_SIM_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, MOVRA_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string got;
    while (got.find('\n') == std::string::npos) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char buf[256];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    first_line = got.substr(0, got.find('\n'));
  }
  ~SimProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  std::string first_line;

 private:
  pid_t pid_ = -1;
};

TEST(SimProcessApp, HeadlessStartHoldsTheSimulatorsTables) {
  const std::vector<std::string> args = {"--tcp", "0", "--kind", "D", "--gen", "1"};
  devsim::Options options;
  ASSERT_EQ(devsim::ParseOptions(args, options), "");
  SimProcess sim(args);
  int port = 0;
  ASSERT_EQ(std::sscanf(sim.first_line.c_str(), "tcp 127.0.0.1 %d", &port), 1) << sim.first_line;

  testsupport::LinkTempDir dir;
  const std::filesystem::path user = dir.path() / "user";
  std::filesystem::copy(appbench::kResources / "Remote.ini", dir.path() / "Remote.ini");
  std::filesystem::copy(appbench::kResources / "remote2.ini", dir.path() / "remote2.ini");
  std::filesystem::create_directories(user);
  std::filesystem::copy(dir.path() / "Remote.ini", user / "Remote.ini");
  platform::WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_PORT",
                           testsupport::HexPort(static_cast<unsigned>(port)), user / "Remote.ini");

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateReal();
  platform::ScriptedMessageBoxes boxes;
  mainwin::Application app(*loop, boxes, mainwin::AppPaths{dir.path(), user}, std::string(),
                           "127.0.0.1");
  app.settings().SaveSetting("WINSOCK2", "No", std::to_string(appbench::FreePort()));
  app.state().Full_Refresh = true;
  app.remote().Load();

  ASSERT_EQ(app.state().Comm_Err, 0) << app.state().Err_Suffix;
  EXPECT_TRUE(boxes.shown.empty());
  appbench::ExpectImagesHold(app.images(), devsim::DefaultTable(options.config),
                             options.config.generation, "movra-sim");
  EXPECT_EQ(app.images().Dev_Gen, 1);
}

}  // namespace
