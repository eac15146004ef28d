// movra-sim as its own process over loopback TCP and a pty, killed with
// SIGKILL or dying by its --die fault while a device function or a dump
// waits for the answer: the operation ends at once with its time-out report.
// The program's time-outs are set to one minute, so a drop that went
// unnoticed would show as a wait of a minute, not as a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devfunc/dev_func.h"
#include "devfunc/dump.h"
#include "mainwin/tests/app_bench.h"
#include "platform/ini.h"
#include "tests/support/free_port.h"
#include "tests/support/sim_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTimeOut = "111:Movra Time Out 01";
// Well inside the one-minute time-outs: the drop was noticed, not waited out.
constexpr auto kNoticed = std::chrono::seconds(20);

class SimProcessDrop : public ::testing::Test {
 protected:
  // Starts movra-sim with the arguments on any free loopback TCP port or a
  // pty, and the application against it.
  void Start(bool pty, std::vector<std::string> args) {
    app.reset();
    args.insert(args.end(), {"--kind", "D", "--gen", "1"});
    if (pty) {
      args.push_back("--pty");
    } else {
      args.insert(args.end(), {"--tcp", "0"});
    }
    sim = std::make_unique<testsupport::SimProcess>(MOVRA_SIM_PATH, args);
    const fs::path user = dir.path() / "user";
    fs::create_directories(user);
    for (const char* ini : {"Remote.ini", "remote2.ini"})
      fs::copy(appbench::kResources / ini, dir.path() / ini, fs::copy_options::overwrite_existing);
    fs::copy(dir.path() / "Remote.ini", user / "Remote.ini", fs::copy_options::overwrite_existing);
    char path[256] = {};
    if (pty) {
      ASSERT_EQ(std::sscanf(sim->first_line.c_str(), "pty %255s", path), 1) << sim->first_line;
      platform::WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", "2", user / "Remote.ini");
      platform::WriteIniString("HOST_PORT", "HOST_PORT_DEF", "0", user / "Remote.ini");
    } else {
      sim_port = sim->Port();
      ASSERT_NE(sim_port, 0) << sim->first_line;
      platform::WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_PORT",
                               testsupport::HexPort(static_cast<unsigned>(sim_port)),
                               user / "Remote.ini");
    }
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{dir.path(), user},
                                                 std::string(), "127.0.0.1");
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(appbench::FreePort()));
    if (pty) app->settings().SaveSetting("Ports", "1", path);
    app->remote().Load();
    ASSERT_EQ(app->state().Comm_Err, 0) << app->state().Err_Suffix;
    app->state().Dev_TimeOut = 1;
    app->state().Func_TimeOut = 1;
    devfunc::Wire_Dev_Func(*app);
  }

  void Kill() {
    if (sim) sim->Stop(SIGKILL);
  }

  // A dump of the whole buffer into a folder that held only an earlier file;
  // kill_at_first_piece kills the simulator once records were written.
  void DumpAndExpectTheEarlierFileAlone(bool kill_at_first_piece) {
    const fs::path folder = dir.path() / "out";
    fs::create_directories(folder);
    const fs::path target = folder / "BUFFER.HEX";
    std::ofstream(target, std::ios::binary) << "earlier\r\n";
    app->state().Func_Name = "FUNC 42";
    app->state().Exec_Code = common::op::dosfile_upload;
    if (kill_at_first_piece)
      app->link().services().ProgressBar1 = [this](int percent) {
        if (percent > 0) Kill();
      };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(devfunc::Command_Send5(*app, "U42\rU\r", target), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, kNoticed);
    EXPECT_EQ(app->state().Err_Msg, kTimeOut);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"BUFFER.HEX"});
    std::ifstream in(target, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "earlier\r\n");
    app->state().Exec_Code = 0;
  }

  testsupport::LinkTempDir dir;
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateReal();
  platform::ScriptedMessageBoxes boxes;
  std::unique_ptr<testsupport::SimProcess> sim;
  std::unique_ptr<mainwin::Application> app;
  int sim_port = 0;
};

class KilledDuringALongAnswer : public SimProcessDrop,
                                public ::testing::WithParamInterface<bool> {};

// The answer pauses for a minute after its first records, as a slow device
// would; the simulator is killed once records were written.
TEST_P(KilledDuringALongAnswer, TheDumpEndsAtOnce) {
  Start(GetParam(), {"--split", "U42:100000:60000"});
  DumpAndExpectTheEarlierFileAlone(true);
}

INSTANTIATE_TEST_SUITE_P(Roads, KilledDuringALongAnswer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "pty" : "tcp"; });

// A simulator that dies mid-dump, and the next handshake on its return
// reconnects at once. Another process took its port meanwhile, as one may
// under load: it comes back on the port it is given and says which.
TEST_F(SimProcessDrop, DyingMidAnswerEndsTheDumpAndTheReturnIsFoundAtOnce) {
  Start(false, {"--die", "U42:30000"});
  DumpAndExpectTheEarlierFileAlone(false);
  const int port = sim_port;
  Kill();
  const testsupport::TakenPort taken(static_cast<std::uint16_t>(port));
  ASSERT_EQ(taken.port(), port);
  sim = std::make_unique<testsupport::SimProcess>(
      MOVRA_SIM_PATH, std::vector<std::string>{"--kind", "D", "--gen", "1", "--tcp", "0"});
  ASSERT_GT(sim->Port(), 0) << sim->first_line;
  app->remote().Port.SetText(testsupport::HexPort(static_cast<unsigned>(sim->Port())));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(app->link().Reset_ESC(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

class KilledDuringADeviceFunction : public SimProcessDrop,
                                    public ::testing::WithParamInterface<bool> {};

// PROGRAM started by a client: handed to the asynchronous receiver over TCP,
// polled over the pty.
TEST_P(KilledDuringADeviceFunction, TheFunctionTimesOutAtOnce) {
  const bool pty = GetParam();
  Start(pty, {"--func-time", "600000"});
  common::ProgramState& s = app->state();
  s.Exec_Code = common::op::START_program;
  s.Com_Err_Msg.clear();
  // The run waits for its answer once its minute timer is armed.
  platform::Timer watch(*loop, 10);
  watch.OnTick = [&] {
    if (s.Dev_mode == 6 && app->link().Timer1.Enabled()) {
      watch.SetEnabled(false);
      Kill();
    }
  };
  watch.SetEnabled(true);
  const auto start = std::chrono::steady_clock::now();
  devfunc::Device_Function_Method(*app, 6);
  ASSERT_TRUE(loop->WaitUntil([&] { return s.Exec_Code == 0; }, 5 * 60 * 1000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kNoticed);
  EXPECT_EQ(s.Com_Err_Msg, kTimeOut);
  EXPECT_EQ(s.Async_Id, devfunc::kDevFuncDoneId);
  EXPECT_FALSE(app->forms().Get<devfunc::DEV_FUNC>().IsLoaded());
  EXPECT_TRUE(boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Roads, KilledDuringADeviceFunction, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "pty" : "tcp"; });

}  // namespace
