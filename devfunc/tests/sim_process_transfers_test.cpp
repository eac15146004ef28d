// The download engines on the real clock against movra-sim running as its
// own process on loopback TCP, its download faults set on its command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devfunc/tests/transfer_bench.h"
#include "devfunc/transfers.h"
#include "mainwin/tests/app_bench.h"
#include "platform/ini.h"
#include "tests/support/sim_process.h"
#include "tests/support/trace_bytes.h"

namespace {

// Each test runs the simulator as a child process and an Application on the real clock against it.
// Start may be called again within one test, and then replaces both.
class SimProcessTransfers : public ::testing::Test {
 protected:
  // Starts movra-sim with the arguments and the application against it.
  void Start(std::vector<std::string> args) {
    // The engines are built on the application, so they are dropped before it.
    engines.reset();
    app.reset();
    trace_path = (dir.path() / "sim.trace").string();
    // With port 0 on --tcp the simulator picks its own port; Port() gives the one in use, and 0
    // stops the test, showing the simulator's first output line.
    args.insert(args.end(), {"--tcp", "0", "--kind", "D", "--gen", "1", "--trace", trace_path});
    sim = std::make_unique<testsupport::SimProcess>(MOVRA_SIM_PATH, args);
    const int port = sim->Port();
    ASSERT_NE(port, 0) << sim->first_line;
    const std::filesystem::path user = dir.path() / "user";
    std::filesystem::create_directories(user);
    // The application reads its settings from these copies in the temporary folder, and the user's
    // Remote.ini carries the simulator's port as hex text.
    for (const char* ini : {"Remote.ini", "remote2.ini"})
      std::filesystem::copy(appbench::kResources / ini, dir.path() / ini,
                            std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy(dir.path() / "Remote.ini", user / "Remote.ini",
                          std::filesystem::copy_options::overwrite_existing);
    platform::WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_PORT",
                             testsupport::HexPort(static_cast<unsigned>(port)),
                             user / "Remote.ini");
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{dir.path(), user},
                                                 std::string(), "127.0.0.1");
    // WINSOCK2 gets a port that is free at this moment.
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(appbench::FreePort()));
    app->remote().Load();
    ASSERT_EQ(app->state().Comm_Err, 0) << app->state().Err_Suffix;
    engines = std::make_unique<devfunc::Transfers>(*app);
  }
  // Marks the run as an automation method's and clears the text the engines report failures in, so
  // an empty text afterwards means the engine reported nothing.
  void Client(std::int16_t code) {
    app->state().Exec_Code = code;
    app->state().Com_Err_Msg.clear();
  }
  // Reads the simulator's trace file whole, as it stands when called.
  std::string Trace() const {
    std::ifstream in(trace_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testsupport::LinkTempDir dir;
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateReal();
  platform::ScriptedMessageBoxes boxes;
  std::unique_ptr<testsupport::SimProcess> sim;
  std::unique_ptr<mainwin::Application> app;
  std::unique_ptr<devfunc::Transfers> engines;
  std::string trace_path;
};

// objcopy, run through the shell, turns 6000 random bytes from seed 12 into an Intel HEX file at
// address 0x2000. A failing command fails the test, but the path is still returned.
std::string HexFile(const std::filesystem::path& dir) {
  const std::string raw = (dir / "obj.bin").string();
  const std::string hex = (dir / "obj.hex").string();
  transferbench::WriteFile(raw, transferbench::RandomBytes(6000, 12));
  const std::string cmd =
      "objcopy -I binary -O ihex --change-addresses 0x2000 '" + raw + "' '" + hex + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return hex;
}

// The four engines run in turn; each must report no failure and show no box. Each sends its own
// command, U48, U41, U49 and U43 in the order called, and the commands are found in the host's
// bytes with escapes undone.
TEST_F(SimProcessTransfers, EveryKindOfDownloadIsTaken) {
  Start({});
  const std::string hex = HexFile(dir.path());
  Client(common::op::file_download);
  engines->Pro_bin_Send(hex, 1);
  EXPECT_EQ(app->state().Com_Err_Msg, "");
  Client(common::op::file_download);
  engines->Pro_Send(hex);
  EXPECT_EQ(app->state().Com_Err_Msg, "");
  Client(common::op::dosfile_download);
  engines->File_bin_Send(hex);
  EXPECT_EQ(app->state().Com_Err_Msg, "");
  Client(common::op::dosfile_download);
  engines->File_Send(hex);
  EXPECT_EQ(app->state().Com_Err_Msg, "");
  EXPECT_TRUE(boxes.shown.empty());
  const std::string trace = Trace();
  const std::string sent = testsupport::HostToDevice(trace, testsupport::Escapes::kUndone);
  for (const char* command : {"U48\rU\r", "U41\rU\r", "U49\rU\r", "U43\rU\r"})
    EXPECT_NE(sent.find(command), std::string::npos) << command;
  // The records of the file copy, and no end mark left unacknowledged.
  EXPECT_NE(sent.find("\r\nFF02"), std::string::npos);
  // The simulator's trace must hold no note of a missing "@".
  EXPECT_EQ(trace.find("no \"@\""), std::string::npos);
}

// A refusal text from the simulator reaches Com_Err_Msg unchanged.
TEST_F(SimProcessTransfers, TheSimulatorsFaultsReachTheClient) {
  Start({"--download-refuse", "2:402:Buffer Write Error"});
  const std::string hex = HexFile(dir.path());
  Client(common::op::file_download);
  engines->Pro_bin_Send(hex, 1);
  EXPECT_EQ(app->state().Com_Err_Msg, "402:Buffer Write Error");
  // After the handshake the programmer answers again.
  ASSERT_EQ(app->link().Reset_ESC(), 1);
  // A second Start replaces the simulator and the application. The HEX file made earlier is still
  // in the folder and is sent again; this time the link is closed mid-download, which shows as the
  // time-out text.
  Start({"--download-close", "3000"});
  Client(common::op::file_download);
  engines->Pro_bin_Send(hex, 1);
  EXPECT_EQ(app->state().Com_Err_Msg, "111:Movra Time Out 01");
}

}  // namespace
