// A programmer that closes the connection, is killed or hangs up its line
// while a device function or a dump waits for its answer, on the virtual
// clock: the operation ends at once with its time-out report and clean-up,
// and the first operation after the programmer came back reconnects at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devfunc/buffer_dialogs.h"
#include "devfunc/dev_func.h"
#include "devfunc/dump.h"
#include "devfunc/tests/buffer_bench.h"

namespace {

namespace fs = std::filesystem;

using devsim::ReplyFault;

constexpr const char* kTimeOut = "111:Movra Time Out 01";
// Far below every time-out the program has: a drop noticed at once.
constexpr platform::Millis kAtOnce = 2000;

// How the programmer goes away while the operation waits.
enum class Drop {
  kKilled,          // its end of the link goes, nothing more is sent
  kClosedMidAnswer  // it dies mid-answer: the last piece it sent comes with the close
};

class DroppedLink : public bufferbench::BufferBench {
 protected:
  mainwin::Application& Ready(bool serial, devsim::Config config = {}) {
    serial ? ServeSerial(std::move(config)) : Serve(std::move(config));
    port = server ? server->port() : 0;
    mainwin::Application& a = Started();
    devfunc::Wire_Dev_Func(a);
    a.remote().Show();
    return a;
  }

  // Kills the programmer's end of the link after ms.
  void KillAfter(platform::Millis ms) {
    killer = std::make_unique<platform::Timer>(*loop, ms);
    killer->OnTick = [this] {
      killer->SetEnabled(false);
      server.reset();
      pty.reset();
    };
    killer->SetEnabled(true);
  }

  // The programmer back on its port.
  void ComesBack() { server = std::make_unique<devsim::TcpServer>(*loop, *device, port); }

  // When the programmer last saw a connection come, on the loop's clock.
  platform::Millis LastConnected() const {
    std::istringstream lines(text.str());
    double seconds = -1;
    for (std::string line; std::getline(lines, line);)
      if (line.find("-- connected") != std::string::npos)
        seconds = std::strtod(line.c_str(), nullptr);
    return seconds < 0 ? -1 : trace_zero + static_cast<platform::Millis>(seconds * 1000 + 0.5);
  }

  const platform::ShownBox& LastBox() const { return boxes.shown.back(); }

  platform::Millis trace_zero = loop->Now();
  std::uint16_t port = 0;
  std::unique_ptr<platform::Timer> killer;
};

struct FunctionCase {
  const char* name;
  bool serial;
  Drop drop;
  bool client;  // started by an automation client (START_program)
};

class DeviceFunctionDrop : public DroppedLink,
                           public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(DeviceFunctionDrop, TimesOutAtOnceAndTheNextOperationReconnectsAtOnce) {
  const FunctionCase& c = GetParam();
  devsim::Config config;
  // A PROGRAM that runs far longer than the test lets it when it is killed.
  config.functions.run_ms = c.drop == Drop::kKilled ? 600'000 : 50;
  mainwin::Application& a = Ready(c.serial, config);
  common::ProgramState& s = a.state();
  if (c.drop == Drop::kKilled)
    KillAfter(3000);
  else
    device->Inject(ReplyFault{"VD", 3, ReplyFault::Action::kDie, 100});

  const platform::Millis start = loop->Now();
  if (c.client) {
    s.Exec_Code = common::op::START_program;
    devfunc::Device_Function_Method(a, 6);
    ASSERT_TRUE(loop->WaitUntil([&] { return s.Exec_Code == 0; }, 60 * 60 * 1000));
    EXPECT_EQ(s.Async_Id, devfunc::kDevFuncDoneId);
    EXPECT_EQ(s.Com_Err_Msg, kTimeOut);
    EXPECT_TRUE(boxes.shown.empty());
  } else {
    a.remote().program.UserClick();
    ASSERT_EQ(boxes.shown.size(), 2u);  // the question, then the report
    EXPECT_EQ(LastBox().text, kTimeOut);
    EXPECT_EQ(LastBox().title, "Movra ERR");
    EXPECT_EQ(s.Async_Id, 0);
  }
  EXPECT_LT(loop->Now() - start, 3000 + kAtOnce);
  EXPECT_FALSE(a.forms().Get<devfunc::DEV_FUNC>().IsLoaded());
  EXPECT_EQ(s.Exec_Code, 0);
  EXPECT_EQ(a.remote().MousePointer(), platform::kPointerDefault);
  if (c.serial) return;  // a pty that went does not come back under its name

  // The programmer is back: the buffer sums read at once over a new
  // connection, with the window's OK offered.
  if (!server) ComesBack();
  boxes.shown.clear();
  s.Com_Err_Msg.clear();
  std::string shown;
  bool ok_offered = false;
  script.When(
      [&] {
        return script.Modal("Check_Sum") && !Dialog<devfunc::Check_Sum>().Label3.Caption().empty();
      },
      [&] {
        devfunc::Check_Sum& sum = Dialog<devfunc::Check_Sum>();
        shown = sum.Label3.Caption() + sum.Label4.Caption();
        ok_offered = sum.Command1.Enabled();
        sum.Command1.UserClick();
      });
  const platform::Millis click = loop->Now();
  a.remote().FUNC_93_Click();
  EXPECT_LT(LastConnected() - click, kAtOnce);
  EXPECT_FALSE(shown.empty());
  EXPECT_TRUE(ok_offered);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  EXPECT_EQ(s.Exec_Code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, DeviceFunctionDrop,
    ::testing::Values(FunctionCase{"killed_tcp", false, Drop::kKilled, false},
                      FunctionCase{"closed_mid_answer_tcp", false, Drop::kClosedMidAnswer, false},
                      FunctionCase{"closed_mid_answer_tcp_client", false, Drop::kClosedMidAnswer,
                                   true},
                      FunctionCase{"killed_tcp_client", false, Drop::kKilled, true},
                      FunctionCase{"killed_pty", true, Drop::kKilled, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct DumpCase {
  const char* name;
  bool serial;
  Drop drop;
};

class DumpDrop : public DroppedLink, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(DumpDrop, EndsAtOnceAndLeavesOnlyTheEarlierFile) {
  const DumpCase& c = GetParam();
  devsim::Config config;
  config.buffer_first = 0;
  config.buffer_last = 0x3FFF;
  mainwin::Application& a = Ready(c.serial, config);
  const fs::path folder = dir.path() / "out";
  fs::create_directories(folder);
  const fs::path target = folder / "BUFFER.HEX";
  std::ofstream(target, std::ios::binary) << "earlier\r\n";
  if (c.drop == Drop::kKilled) {
    // Records come, then nothing: the programmer is killed mid-answer.
    device->Inject(ReplyFault{"U42", 20000, ReplyFault::Action::kStop, 0});
    KillAfter(3000);
  } else {
    device->Inject(ReplyFault{"U42", 20000, ReplyFault::Action::kDie, 100});
  }

  const platform::Millis start = loop->Now();
  EXPECT_EQ(devfunc::Command_Send5(a, "U42\rU\r", target), "");
  EXPECT_EQ(a.state().Err_Msg, kTimeOut);
  EXPECT_LT(loop->Now() - start, 3000 + kAtOnce);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"BUFFER.HEX"});
  {
    std::ifstream in(target, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "earlier\r\n");
  }
  if (c.serial) return;

  // The programmer is back: after the handshake the dump goes through.
  if (!server) ComesBack();
  ASSERT_EQ(a.link().Reset_ESC(), 1);
  EXPECT_EQ(devfunc::Command_Send5(a, "U42\rU\r", target), "\r\n[C]\r\n");
  EXPECT_GT(fs::file_size(target), 0x4000u * 2);
  EXPECT_TRUE(device->protocol_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Roads, DumpDrop,
                         ::testing::Values(DumpCase{"closed_with_its_last_piece_tcp", false,
                                                    Drop::kClosedMidAnswer},
                                           DumpCase{"killed_tcp", false, Drop::kKilled},
                                           DumpCase{"killed_pty", true, Drop::kKilled}),
                         [](const auto& info) { return std::string(info.param.name); });

// The handshake on a connection the programmer closed reconnects before its
// first ESC, with the wait pointer over the main window while it does, and
// fails at once when nobody answers at the address.
TEST_F(DroppedLink, HandshakeOnAClosedConnectionReconnectsFirst) {
  mainwin::Application& a = Ready(false);
  device->Hangup();
  ASSERT_TRUE(loop->WaitUntil([&] { return a.state().Comm_Err == 1; }, 1000));
  int pointer_when_connected = -1;
  a.link().services().Winsock2_Close = [&] { pointer_when_connected = a.remote().MousePointer(); };
  const platform::Millis start = loop->Now();
  EXPECT_EQ(a.link().Reset_ESC(), 1);
  EXPECT_LT(LastConnected() - start, kAtOnce);
  EXPECT_EQ(pointer_when_connected, platform::kPointerHourglass);
  EXPECT_EQ(a.remote().MousePointer(), platform::kPointerDefault);

  // Closed again, and nobody listens at the address any more.
  device->Hangup();
  ASSERT_TRUE(loop->WaitUntil(
      [&] { return a.link().Winsock1()->State() != platform::kTcpConnected; }, 1000));
  server.reset();
  const platform::Millis again = loop->Now();
  EXPECT_EQ(a.link().Reset_ESC(), 0);
  EXPECT_EQ(a.state().Err_Msg, "110:Can not Connected to Movra. 01");
  EXPECT_LT(loop->Now() - again, kAtOnce);
  EXPECT_EQ(a.remote().MousePointer(), platform::kPointerDefault);
}

}  // namespace
