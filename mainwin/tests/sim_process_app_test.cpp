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
#include "tests/support/sim_process.h"

extern char** environ;

namespace {

TEST(SimProcessApp, HeadlessStartHoldsTheSimulatorsTables) {
  // The simulator process and the expected tables are both built from these arguments, so both use
  // one configuration.
  const std::vector<std::string> args = {"--tcp", "0", "--kind", "D", "--gen", "1"};
  devsim::Options options;
  ASSERT_EQ(devsim::ParseOptions(args, options), "");
  testsupport::SimProcess sim(MOVRA_SIM_PATH, args);
  const int port = sim.Port();
  // The simulator's first output line is printed to show why no port was learned.
  ASSERT_NE(port, 0) << sim.first_line;

  testsupport::LinkTempDir dir;
  const std::filesystem::path user = dir.path() / "user";
  std::filesystem::copy(appbench::kResources / "Remote.ini", dir.path() / "Remote.ini");
  std::filesystem::copy(appbench::kResources / "remote2.ini", dir.path() / "remote2.ini");
  std::filesystem::create_directories(user);
  std::filesystem::copy(dir.path() / "Remote.ini", user / "Remote.ini");
  // The user copy of Remote.ini points the application at the simulator's port, written with
  // HexPort.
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
  // The loaded images must match the simulator's default table for the parsed configuration and
  // generation.
  appbench::ExpectImagesHold(app.images(), devsim::DefaultTable(options.config),
                             options.config.generation, "movra-sim");
  // "--gen 1" has to reach the application as device generation 1.
  EXPECT_EQ(app.images().Dev_Gen, 1);
}

}  // namespace
