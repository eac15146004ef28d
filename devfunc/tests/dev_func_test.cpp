// The device-function dialog and the main window's six buttons against the
// simulated programmer in this process, on the virtual clock, over Ethernet
// (handed to the asynchronous receiver) and RS-232C (polled).
#include "devfunc/dev_func.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devsim/devfunc_cmd.h"
#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/end_shapes.h"
#include "tests/support/trace_bytes.h"

namespace {

using platform::kIdCancel;

enum class Road { kEthernet, kSerial };

const char* RoadName(Road r) { return r == Road::kEthernet ? "Ethernet" : "RS-232C"; }

struct Function {
  std::int16_t dev_mode;
  const char* name;
  const char* command;
  bool sum;       // the device reports a sum
  bool verifies;  // a weak cell stops it with "CONT"
};

const Function kFunctions[] = {
    {1, "E.P.R", "VF\rV\r", true, true},   {2, "COPY", "V8\rV\r", false, true},
    {3, "ERASE", "VC\rV\r", false, false}, {4, "READ", "VE\rV\r", true, false},
    {5, "BLANK", "V9\rV\r", false, false}, {6, "PROGRAM", "VD\rV\r", true, true},
};

std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

class DevFuncTest : public appbench::AppBench {
 protected:
  // The application started against a simulated programmer on the given
  // road, with the dialog wired in and the main window on the screen.
  mainwin::Application& Ready(Road road, devsim::Config config = {}) {
    // A transport of an earlier case must not outlive its device.
    app.reset();
    pty.reset();
    server.reset();
    if (road == Road::kEthernet)
      Serve(std::move(config));
    else
      ServeSerial(std::move(config));
    mainwin::Application& a = Start();
    devfunc::Wire_Dev_Func(a);
    a.remote().hooks().PC_Card = [this](int mode) { pc_card.push_back(mode); };
    a.remote().Show();
    EXPECT_EQ(a.state().Comm_Err, 0) << RoadName(road);
    boxes.shown.clear();
    device->SetTrace(&trace);
    // A buffer that differs from the erased flash everywhere.
    auto& buffer = device->state().memory.buffer_image();
    for (std::size_t i = 0; i < buffer.size(); ++i)
      buffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return a;
  }

  ~DevFuncTest() override {
    if (device) device->SetTrace(nullptr);
  }

  devfunc::DEV_FUNC& Dialog() { return app->forms().Get<devfunc::DEV_FUNC>(); }

  platform::CommandButton& Button(int dev_mode) {
    mainwin::Remote& r = app->remote();
    platform::CommandButton* buttons[] = {nullptr, &r.epr,   &r.copy,   &r.erase,
                                          &r.read, &r.blank, &r.program};
    return *buttons[dev_mode];
  }

  // Presses the dialog's button once the verify stop offers it.
  void AnswerStops(std::function<platform::CommandButton&()> button, int times = 1) {
    stops_left = times;
    stop_timer = std::make_unique<platform::Timer>(*loop, 100);
    stop_timer->OnTick = [this, button] {
      devfunc::DEV_FUNC* d = app->forms().Find<devfunc::DEV_FUNC>();
      if (!d || !d->IsLoaded() || !d->DEV_NEXT.Enabled() || stops_left == 0) return;
      --stops_left;
      stop_address.push_back(d->Dev_adr.Caption());
      stop_bytes.push_back(d->Dev_AF.Caption() + d->Dev_ROM.Caption());
      button().UserClick();
    };
    stop_timer->SetEnabled(true);
  }

  std::string HostBytes() const {
    return testsupport::HostToDevice(trace_text.str(), testsupport::Escapes::kUndone);
  }

  std::uint32_t Sum() const { return devsim::SumOfFunctionArea(*device).sum; }
  std::uint32_t WSum() const { return devsim::SumOfFunctionArea(*device).wsum; }
  const devsim::Memory& Memory() const { return device->state().memory; }

  // Lets the asynchronous end of a run come.
  void Settle(mainwin::Application& a) {
    loop->WaitUntil([&] { return a.state().Exec_Code == 0; }, 60 * 60 * 1000);
  }

  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
  std::vector<int> pc_card;
  std::unique_ptr<platform::Timer> stop_timer;
  int stops_left = 0;
  std::vector<std::string> stop_address;
  std::vector<std::string> stop_bytes;
};

class DevFuncRoads : public DevFuncTest, public ::testing::WithParamInterface<Road> {};

// Each function from its button: the command on the wire, the device model
// changed as the function does, the sum from the device model and the
// outcome told as the road tells it.
TEST_P(DevFuncRoads, EveryFunctionFromItsButton) {
  for (const Function& f : kFunctions) {
    SCOPED_TRACE(f.name);
    devsim::Config config;
    if (f.dev_mode == 5) config.functions.run_ms = 2000;
    mainwin::Application& a = Ready(GetParam(), config);
    if (f.dev_mode == 5) {
      // BLANK needs an erased device.
      for (auto& b : device->state().memory.flash_image()) b = 0xFF;
    }
    a.remote().C_file.SetCaption("DATA.HEX");
    const int beeps = a.forms().BeepCount();

    Button(f.dev_mode).UserClick();

    EXPECT_NE(HostBytes().find(f.command), std::string::npos);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown[0].text, std::string(f.name) + " ?");
    EXPECT_EQ(boxes.shown[0].style, 33);
    EXPECT_EQ(boxes.shown[0].title, "Device FUNCTION");
    std::uint32_t first = 0, last = 0;
    ASSERT_TRUE(devsim::FunctionArea(*device, first, last));
    switch (f.dev_mode) {
      case 1:
      case 6:
        EXPECT_EQ(Memory().flash(first), Memory().buffer(first));
        EXPECT_EQ(Memory().flash(last), Memory().buffer(last));
        break;
      case 2:
      case 4:
        EXPECT_EQ(Memory().buffer(last), 0xFF);  // the erased device read back
        break;
      case 3:
        EXPECT_EQ(Memory().flash(last), 0xFF);
        break;
      default:
        break;
    }
    EXPECT_EQ(a.state().Dev_Sum, f.sum ? static_cast<std::int32_t>(Sum()) : 0);
    if (GetParam() == Road::kEthernet) {
      ASSERT_EQ(boxes.shown.size(), 2u);
      std::string told = std::string(f.name) + " is finished.";
      if (f.sum) told += "\r\nSUM = 0000" + Hex(Sum(), 4);
      EXPECT_EQ(boxes.shown[1].text, told);
      EXPECT_EQ(boxes.shown[1].style, 64);
      EXPECT_EQ(boxes.shown[1].title, "Device Function");
    } else {
      EXPECT_EQ(boxes.shown.size(), 1u);
    }
    EXPECT_EQ(a.forms().BeepCount(), beeps + 1);
    EXPECT_EQ(a.remote().C_file.Caption(), f.dev_mode == 2 ? "" : "DATA.HEX");
    EXPECT_FALSE(Dialog().IsLoaded());
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_EQ(a.state().Dev_mode, 0);
    EXPECT_EQ(a.state().Async_Id, 0);
    EXPECT_EQ(a.remote().MousePointer(), platform::kPointerDefault);
    EXPECT_EQ(pc_card, std::vector<int>{0});
    EXPECT_TRUE(device->protocol_errors().empty());
    pc_card.clear();
    device->SetTrace(nullptr);
    trace_text.str("");
  }
}

// A sum line and the end mark in two pieces, and the wide sum that wins.
TEST_P(DevFuncRoads, SumInAnEarlierPieceAndTheWideSum) {
  devsim::Config config;
  config.functions.wide_sum = true;
  mainwin::Application& a = Ready(GetParam(), config);
  device->Inject(devsim::ReplyFault{"VD", 11, devsim::ReplyFault::Action::kSplit, 3000});
  a.remote().program.UserClick();
  EXPECT_EQ(static_cast<std::uint32_t>(a.state().Dev_Sum), WSum());
  if (GetParam() == Road::kEthernet) {
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "PROGRAM is finished.\r\nSUM = " + Hex(WSum(), 8));
  }
  EXPECT_EQ(a.state().Exec_Code, 0);
}

// A device that answers at once: the answer shares a read with the last
// echo and still ends the run.
TEST_P(DevFuncRoads, AnswerThatCameWithTheEcho) {
  devsim::Config config;
  config.functions.run_ms = 0;
  mainwin::Application& a = Ready(GetParam(), config);
  a.state().Dev_TimeOut = 1;
  const platform::Millis start = loop->Now();
  a.remote().program.UserClick();
  EXPECT_LT(loop->Now() - start, 30'000);
  EXPECT_EQ(a.state().Dev_Sum, static_cast<std::int32_t>(Sum()));
  ASSERT_EQ(boxes.shown.size(), GetParam() == Road::kEthernet ? 2u : 1u);
  EXPECT_EQ(a.state().Exec_Code, 0);
}

// "[D]": accepted, the result comes later. The run ends at once without
// its closing RESET; the next command first waits for the result.
TEST_P(DevFuncRoads, AcceptedRunEndsAndTheNextCommandWaits) {
  devsim::Config config;
  config.functions.accept_first = true;
  config.functions.run_ms = 5000;
  mainwin::Application& a = Ready(GetParam(), config);
  a.remote().read.UserClick();
  EXPECT_TRUE(a.state().D_Pending);
  EXPECT_EQ(a.state().Dev_Sum, 0);
  const std::string sent = HostBytes();
  EXPECT_EQ(sent.find('\x1b', sent.find("VE\rV\r")), std::string::npos) << "no closing RESET";
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_FALSE(Dialog().IsLoaded());

  boxes.shown.clear();
  device->config().functions.accept_first = false;
  a.remote().erase.UserClick();
  EXPECT_FALSE(a.state().D_Pending);
  EXPECT_EQ(Memory().buffer(0), 0xFF);  // READ had finished first
  EXPECT_EQ(Memory().flash(0), 0xFF);
  EXPECT_EQ(a.state().Exec_Code, 0);
  if (GetParam() == Road::kEthernet) {
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "ERASE is finished.");
  }
}

// The device fails the function (BLANK on a programmed device): its text
// without the "%", in a critical box after two beeps.
TEST_P(DevFuncRoads, DeviceErrorIsShownWithoutItsMark) {
  mainwin::Application& a = Ready(GetParam());
  device->state().memory.flash(0x40) = 0x12;
  const int beeps = a.forms().BeepCount();
  a.remote().blank.UserClick();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "131:Blank Check Error");
  EXPECT_EQ(boxes.shown[1].style, 16);
  EXPECT_EQ(boxes.shown[1].title, "Movra ERR");
  EXPECT_EQ(a.forms().BeepCount(), beeps + 2);
  EXPECT_EQ(a.state().Dev_mode, 0);
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_EQ(a.state().Async_Id, 0);
  EXPECT_FALSE(Dialog().IsLoaded());
  EXPECT_TRUE(device->protocol_errors().empty());
}

// Refused while the line is keyed: the sender's failure, after a second
// handshake.
TEST_P(DevFuncRoads, RefusalOfTheCommandLine) {
  mainwin::Application& a = Ready(GetParam());
  device->Inject(devsim::Refusal{"VD", "151:Function Locked", 2});
  a.remote().program.UserClick();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "151:Function Locked");
  EXPECT_EQ(boxes.shown[1].title, "Movra ERR");
  EXPECT_EQ(a.state().Dev_mode, 6);  // kept on a failure
  EXPECT_EQ(a.state().Exec_Code, 0);
}

// A verify stop shows the address with both bytes; Next goes on to the
// end and the sum, Cancel abandons.
TEST_P(DevFuncRoads, VerifyStopAnsweredWithNextAndWithCancel) {
  for (const Function& f : kFunctions) {
    if (!f.verifies) continue;
    for (bool next : {true, false}) {
      SCOPED_TRACE(std::string(f.name) + (next ? " Next" : " Cancel"));
      devsim::Config config;
      config.functions.weak_cells = {0x10, 0x20};
      mainwin::Application& a = Ready(GetParam(), config);
      a.remote().C_file.SetCaption("DATA.HEX");
      AnswerStops(
          [this, next]() -> platform::CommandButton& {
            return next ? Dialog().DEV_NEXT : Dialog().DEV_OK;
          },
          2);
      Button(f.dev_mode).UserClick();

      ASSERT_GE(stop_address.size(), 1u);
      EXPECT_EQ(stop_address[0], "000010");
      const std::uint8_t buffer = Memory().buffer(0x10);
      EXPECT_EQ(stop_bytes[0], Hex(buffer, 2) + Hex(buffer ^ 1, 2));
      EXPECT_EQ(stop_address.size(), next ? 2u : 1u);
      EXPECT_EQ(a.state().Dev_Sum, next && f.sum ? static_cast<std::int32_t>(Sum()) : 0);
      // A cancelled run ends as a completed one.
      if (GetParam() == Road::kEthernet) {
        ASSERT_EQ(boxes.shown.size(), 2u);
        std::string told = std::string(f.name) + " is finished.";
        if (next && f.sum) told += "\r\nSUM = 0000" + Hex(Sum(), 4);
        EXPECT_EQ(boxes.shown[1].text, told);
      } else {
        EXPECT_EQ(boxes.shown.size(), 1u);
      }
      EXPECT_EQ(a.remote().C_file.Caption(), f.dev_mode == 2 ? "" : "DATA.HEX");
      EXPECT_EQ(a.state().Exec_Code, 0);
      EXPECT_FALSE(Dialog().IsLoaded());
      EXPECT_FALSE(device->Running());  // Cancel's RESET ended it too
      stop_timer.reset();
      stop_address.clear();
      stop_bytes.clear();
      device->SetTrace(nullptr);
    }
  }
}

// A silent device, and one that goes silent after a piece of its answer:
// the run times out after Dev_TimeOut minutes and gives the window back.
TEST_P(DevFuncRoads, SilentDeviceTimesOut) {
  for (std::size_t at : {std::size_t{0}, std::size_t{11}}) {
    SCOPED_TRACE(at);
    mainwin::Application& a = Ready(GetParam());
    a.state().Dev_TimeOut = 3;
    a.state().Err_Msg = "999:Unspported Command.";  // left by an earlier operation
    device->Inject(devsim::ReplyFault{"VD", at, devsim::ReplyFault::Action::kStop});
    const platform::Millis start = loop->Now();
    a.remote().program.UserClick();
    const platform::Millis took = loop->Now() - start;
    EXPECT_GE(took, 3 * 60'000 - 1000);
    EXPECT_LT(took, 4 * 60'000);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "111:Movra Time Out 01");
    EXPECT_EQ(boxes.shown[1].style, 16);
    EXPECT_EQ(boxes.shown[1].title, "Movra ERR");
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_EQ(a.state().Async_Id, 0);
    EXPECT_EQ(a.state().Dev_mode, 6);
    EXPECT_FALSE(Dialog().IsLoaded());
  }
}

// Without the "@" mode, COPY over Ethernet still acknowledges its "[C]" for
// the one control module that wants it.
TEST_F(DevFuncTest, CopyAcknowledgedOnlyForItsModule) {
  struct Case {
    const char* module;
    const char* version;
    bool ack;
  };
  const Case cases[] = {
      {"FH219S1", "0430", true}, {"FH219S2", "0430", false}, {"FH219S1", "0440", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.version);
    devsim::Config config;
    config.at_mode = false;
    config.module_name = c.module;
    config.module_ver = c.version;
    mainwin::Application& a = Ready(Road::kEthernet, config);
    ASSERT_FALSE(a.state().At_Mode);
    a.remote().copy.UserClick();
    const std::string sent = HostBytes();
    const std::size_t command = sent.find("V8\rV\r");
    ASSERT_NE(command, std::string::npos);
    EXPECT_EQ(sent.find('@', command) != std::string::npos, c.ack) << sent;
    EXPECT_EQ(a.state().Exec_Code, 0);
    device->SetTrace(nullptr);
    trace_text.str("");
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, DevFuncRoads, ::testing::Values(Road::kEthernet, Road::kSerial),
                         [](const auto& info) {
                           return info.param == Road::kEthernet ? "Ethernet" : "Serial";
                         });

// ---- The automation road ----

struct AutoCase {
  std::int16_t code;
  std::int16_t dev_mode;
  Road road;
  bool asynchronous;
};

// The method of an operation code, as a client calls it.
std::string MethodName(const AutoCase& c) {
  static const char* const kNames[] = {"device_erase", "program", "read", "epr", "copy", "blank"};
  const std::string name = kNames[c.code % 100 - 30];
  return c.asynchronous ? "START_" + name : name;
}

constexpr std::int32_t kPassedSum = 0x5A5A;

class DevFuncAutomation : public DevFuncTest {
 protected:
  // A new application gets a new client: the old one's methods served the
  // application replaced, which may leave the new one at the same address.
  mainwin::Application& Ready(Road road, devsim::Config config = {}) {
    client.reset();
    client_app = nullptr;
    return DevFuncTest::Ready(road, std::move(config));
  }
  // A client's call on the application started last; `sum` gets the sum
  // argument back (the value passed when the method has none).
  bool Call(mainwin::Application& a, const AutoCase& c, std::int32_t* sum = nullptr) {
    std::vector<automation::Value> args;
    const bool has_sum = !c.asynchronous && (c.dev_mode == 1 || c.dev_mode == 4 || c.dev_mode == 6);
    if (has_sum) args.push_back(automation::testing::L(kPassedSum));
    const bool ok = Of(a).Call(MethodName(c), args);
    if (sum) *sum = has_sum ? args[0].i : kPassedSum;
    return ok;
  }
  automation::testing::Client& Of(mainwin::Application& a) {
    if (client_app != &a) {
      client = std::make_unique<automation::testing::Client>(a);
      client_app = &a;
    }
    return *client;
  }
  std::unique_ptr<automation::testing::Client> client;
  mainwin::Application* client_app = nullptr;
};

TEST_F(DevFuncAutomation, SynchronousAndStartedRunsGiveTheSum) {
  const AutoCase cases[] = {
      {31, 6, Road::kEthernet, false}, {31, 6, Road::kSerial, false},
      {32, 4, Road::kEthernet, false}, {33, 1, Road::kSerial, false},
      {131, 6, Road::kEthernet, true}, {133, 1, Road::kEthernet, true},
      {30, 3, Road::kSerial, false},   {135, 5, Road::kEthernet, true},
  };
  for (const AutoCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + RoadName(c.road));
    mainwin::Application& a = Ready(c.road);
    if (c.dev_mode == 5)
      for (auto& b : device->state().memory.flash_image()) b = 0xFF;
    std::int32_t returned = 0;
    EXPECT_TRUE(Call(a, c, &returned));
    const bool sum = c.dev_mode == 1 || c.dev_mode == 4 || c.dev_mode == 6;
    if (c.asynchronous) {
      // Handed off: the code stays until the completion.
      EXPECT_EQ(a.state().Exec_Code, c.code);
      EXPECT_EQ(a.state().Async_Id, 11);
      EXPECT_EQ(client->End(), std::make_pair(false, std::string()));
      Settle(a);
      EXPECT_EQ(a.state().Async_Id, 12);
      EXPECT_EQ(a.state().Dev_Func_Run, c.dev_mode);
      EXPECT_EQ(client->End(),
                std::make_pair(true, sum ? "SUM = " + Hex(Sum(), 8) : std::string()));
      EXPECT_EQ(client->End(), std::make_pair(false, std::string()));
    }
    const std::int32_t expected = sum ? static_cast<std::int32_t>(Sum()) : 0;
    if (!c.asynchronous) {
      EXPECT_EQ(a.state().Async_Id, 0);
      EXPECT_EQ(returned, sum ? expected : kPassedSum);
    }
    EXPECT_EQ(a.state().Dev_Sum, expected);
    EXPECT_EQ(a.state().Com_Err_Msg, "");
    EXPECT_EQ(client->Status(), "");
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(Dialog().IsLoaded());
  }
}

// A function whose "[D]" and "[C]" come in one read has ended: nothing is
// left pending, and the next operation runs at once instead of waiting out
// the device's time-out for a "[C]" that came already. "[D]" alone is
// waited for; "[C]" alone ends the run. In "@" mode each mark has its own
// "@", on the polled road and in the completion of a started run alike.
TEST_F(DevFuncAutomation, EndMarksOfOneReadLetTheNextOperationRun) {
  const AutoCase runs[] = {
      {35, 5, Road::kEthernet, false}, {32, 4, Road::kEthernet, false},
      {35, 5, Road::kSerial, false},   {32, 4, Road::kSerial, false},
      {135, 5, Road::kEthernet, true}, {132, 4, Road::kEthernet, true},
  };
  using testsupport::EndShape;
  for (const AutoCase& c : runs) {
    for (const testsupport::EndCase& shape : testsupport::kEndCases) {
      SCOPED_TRACE(MethodName(c) + " " + RoadName(c.road) + ", " + shape.name);
      const bool together = shape.shape == EndShape::kTogether;
      devsim::Config config = testsupport::WithShape({}, shape.shape);
      config.functions.accept_first = shape.shape != EndShape::kAlone;
      config.functions.run_ms = together ? 0 : 2000;
      mainwin::Application& a = Ready(c.road, config);
      for (auto& b : device->state().memory.flash_image()) b = 0xFF;
      const std::size_t mark = HostBytes().size();
      EXPECT_TRUE(Call(a, c)) << client->Status();
      if (c.asynchronous) Settle(a);
      EXPECT_EQ(a.state().D_Pending, shape.shape == EndShape::kLater);

      const platform::Millis t0 = loop->Now();
      EXPECT_TRUE(Call(a, AutoCase{30, 3, c.road, false})) << client->Status();
      EXPECT_LT(loop->Now() - t0, 60'000);
      EXPECT_EQ(client->Status(), "");
      EXPECT_EQ(Memory().flash(0), 0xFF);
      EXPECT_EQ(a.state().Exec_Code, 0);
      loop->WaitUntil([] { return false; }, 10);
      const std::string sent = HostBytes().substr(mark);
      const auto acks = std::count(sent.begin(), sent.end(), '@');
      // The erase after it ends in the same shape's one read, or with "[C]".
      EXPECT_EQ(acks, c.road == Road::kEthernet ? shape.marks + (together ? 2 : 1) : 0);
      EXPECT_TRUE(device->protocol_errors().empty())
          << ::testing::PrintToString(device->protocol_errors());
    }
  }
}

TEST_F(DevFuncAutomation, FailuresGoToTheResultText) {
  struct Case {
    const char* what;
    AutoCase call;
    std::function<void(devsim::Device&)> fault;
    std::string result;
  };
  const Case cases[] = {
      {"device error",
       {35, 5, Road::kEthernet, false},
       [](devsim::Device& d) { d.state().memory.flash(0x40) = 0x12; },
       "131:Blank Check Error"},
      {"device error started",
       {135, 5, Road::kEthernet, true},
       [](devsim::Device& d) { d.state().memory.flash(0x40) = 0x12; },
       "131:Blank Check Error"},
      {"line refused started",
       {131, 6, Road::kEthernet, true},
       [](devsim::Device& d) {
         d.Inject(devsim::Refusal{"VD", "151:Function Locked", 2});
       },
       "151:Function Locked"},
      {"verify stop",
       {31, 6, Road::kSerial, false},
       [](devsim::Device& d) { d.config().functions.weak_cells = {0x30}; },
       "120:Device function error."},
      {"verify stop started",
       {131, 6, Road::kEthernet, true},
       [](devsim::Device& d) { d.config().functions.weak_cells = {0x30}; },
       "120:Device function error."},
      {"silent",
       {32, 4, Road::kSerial, false},
       [](devsim::Device& d) {
         d.Inject(devsim::ReplyFault{"VE", 0, devsim::ReplyFault::Action::kStop});
       },
       "111:Movra Time Out 01"},
      {"silent started",
       {132, 4, Road::kEthernet, true},
       [](devsim::Device& d) {
         d.Inject(devsim::ReplyFault{"VE", 11, devsim::ReplyFault::Action::kStop});
       },
       "111:Movra Time Out 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mainwin::Application& a = Ready(c.call.road);
    a.state().Dev_TimeOut = 2;
    c.fault(*device);
    const bool ok = Call(a, c.call);
    if (c.call.asynchronous) {
      // Handed off, the START_ method itself succeeded; refused before the
      // hand-off it failed at once. Either way END_status finds the end.
      EXPECT_EQ(ok, a.state().Exec_Code != 0);
      Settle(a);
      EXPECT_EQ(a.state().Async_Id, 12);
      EXPECT_EQ(client->End(), std::make_pair(true, c.result));
    } else {
      EXPECT_FALSE(ok);
    }
    EXPECT_EQ(a.state().Com_Err_Msg, c.result);
    EXPECT_EQ(client->Status(), c.result);
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(Dialog().IsLoaded());
  }
}

// Shown windows: the dialog opens modally and the run ends the same.
TEST_F(DevFuncAutomation, WindowsShownRunTheDialogModally) {
  mainwin::Application& a = Ready(Road::kEthernet);
  EXPECT_TRUE(Of(a).Call("display_type", {automation::testing::S("ON")}));
  boxes.shown.clear();  // the connection test that showing the windows runs
  int shown = 0;
  struct Watch : platform::FormObserver {
    int* shown;
    void FormChanged(platform::Form& f, platform::FormChange what) override {
      if (f.Name() == "DEV_FUNC" && what == platform::FormChange::kModalBegin) ++*shown;
    }
  } watch;
  watch.shown = &shown;
  a.forms().AddObserver(watch);
  std::int32_t sum = 0;
  EXPECT_TRUE(Call(a, {31, 6, Road::kEthernet, false}, &sum));
  a.forms().RemoveObserver(watch);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(sum, static_cast<std::int32_t>(Sum()));
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_TRUE(boxes.shown.empty());
}

// ---- Guards ----

TEST_F(DevFuncTest, ButtonsRefuseWhileBusyOrWithUnsentEditsAndLeaveBufferEdit) {
  mainwin::Application& a = Ready(Road::kEthernet);
  struct Case {
    std::int16_t exec_code;
    std::int16_t para_edit;
    const char* text;
  };
  const Case cases[] = {
      {-1, 0, mainwin::kBusyText},
      {147, 0, mainwin::kBusyText},  // a client's method runs
      {0, 1, mainwin::kParaText},
  };
  for (const Case& c : cases) {
    for (const Function& f : kFunctions) {
      SCOPED_TRACE(std::string(f.name) + " " + c.text);
      a.state().Exec_Code = c.exec_code;
      a.state().Para_Edit = c.para_edit;
      a.state().Dev_mode = 0;
      boxes.shown.clear();
      pc_card.clear();
      Button(f.dev_mode).UserClick();
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.text);
      EXPECT_EQ(a.state().Exec_Code, c.exec_code);
      EXPECT_EQ(a.state().Dev_mode, 0);
      EXPECT_EQ(pc_card, std::vector<int>{0});
      EXPECT_FALSE(Dialog().IsLoaded());
    }
  }
  a.state().Exec_Code = 0;
  a.state().Para_Edit = 0;
  EXPECT_EQ(HostBytes().find('V'), std::string::npos);
}

TEST_F(DevFuncTest, CancelledConfirmationRunsNothing) {
  mainwin::Application& a = Ready(Road::kSerial);
  a.state().Dev_mode = 4;
  boxes.answers.push_back(kIdCancel);
  a.remote().erase.UserClick();
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(a.state().Dev_mode, 4);
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_EQ(pc_card, std::vector<int>{0});
  EXPECT_EQ(HostBytes().find('V'), std::string::npos);
}

TEST_F(DevFuncAutomation, AutomationIgnoresUnsentEditsButNotABusyProgram) {
  mainwin::Application& a = Ready(Road::kSerial);
  a.state().Para_Edit = 1;
  std::int32_t sum = 0;
  EXPECT_TRUE(Call(a, {31, 6, Road::kSerial, false}, &sum));
  EXPECT_EQ(sum, static_cast<std::int32_t>(Sum()));
  EXPECT_EQ(a.state().Dev_Sum, sum);
  a.state().Exec_Code = -1;
  EXPECT_FALSE(Call(a, {31, 6, Road::kSerial, false}, &sum));
  EXPECT_EQ(sum, kPassedSum);
  EXPECT_EQ(a.state().Com_Err_Msg, "Busy");
  EXPECT_EQ(client->Status(), "Busy");
  EXPECT_EQ(a.state().Exec_Code, -1);
  a.state().Exec_Code = 0;
}

// ---- The pieces of a reply ----

TEST(DevFuncReply, SumsAndErrorTexts) {
  EXPECT_EQ(devfunc::Leading_Hex("1A2B", 4), 0x1A2Bu);
  EXPECT_EQ(devfunc::Leading_Hex("FFFF", 4), 65535u);
  EXPECT_EQ(devfunc::Leading_Hex("FFFFFFFF", 8), 0xFFFFFFFFu);
  EXPECT_EQ(devfunc::Leading_Hex("12]\r", 4), 0x12u);
  EXPECT_EQ(devfunc::Leading_Hex("]", 4), 0u);
  struct Case {
    const char* reply;
    const char* reported;
  };
  const Case cases[] = {
      {"150:Target Not Connected%", "150:Target Not Connected"},
      {"[PASS]\r\n131:Blank Check Error%", "131:Blank Check Error"},
      {"[SUM1A2B]\r\n[PASS]\r\n140:Write Error%", "140:Write Error"},
      {"[SUM1A2B]\r\n[WSUM00001A2B]\r\n[PASS]\r\n140:Write Error%", "140:Write Error"},
  };
  for (const Case& c : cases) EXPECT_EQ(devfunc::Error_Stop_Text(c.reply), c.reported) << c.reply;
}

TEST_F(DevFuncTest, VerifyStopFields) {
  Ready(Road::kSerial);
  devfunc::DEV_FUNC& d = Dialog();
  d.Load();
  struct Case {
    const char* text;
    const char* address;
    const char* buffer;
    const char* rom;
  };
  const Case cases[] = {
      {"[012345 ABCD]\r\n132:Verify Error CONT%", "012345", "AB", "CD"},
      {"[012345]\r\nCONT%", "012345", "", ""},
  };
  for (const Case& c : cases) {
    d.Data_Disp(c.text);
    EXPECT_EQ(d.Dev_adr.Caption(), c.address);
    EXPECT_EQ(d.Dev_AF.Caption(), c.buffer);
    EXPECT_EQ(d.Dev_ROM.Caption(), c.rom);
  }
  d.Unload();
}

}  // namespace
