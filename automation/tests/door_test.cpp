// The one door to the device: another client's call in the middle of an
// exchange answers "Busy" or serves what it holds, nothing is typed while a
// command the device only accepted still runs, and nothing starts once the
// program is ending. On the virtual clock against the simulated programmer,
// whose trace shows what reached it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "automation/tests/host_bytes.h"
#include "automation/tests/wired_bench.h"
#include "devsim/trace.h"
#include "platform/loop.h"

namespace {

using automation::Value;
using automation::testing::HostBytes;
using automation::testing::L;
using automation::testing::S;

class Door : public automation::testing::WiredBench {
 public:
  ~Door() override {
    if (device) device->SetTrace(nullptr);
  }
  // Client a (returned) and client b on a folder-tree device whose lists
  // are due for a refresh; what reaches the device is recorded from now on.
  std::uint64_t Two_Clients() {
    const std::uint64_t a = Connected('C', 2);
    b = objects->Create("remote_class11", ":1.11");
    st().Read_State = 1;
    Watch();
    return a;
  }
  void Watch() {
    bytes.sent.clear();
    bytes.on_host = nullptr;
    out = std::make_unique<std::ostream>(&bytes);
    trace = std::make_unique<devsim::Trace>(*loop, *out);
    device->SetTrace(trace.get());
  }
  std::vector<Value> Args(const std::string& method, std::vector<Value> given) {
    if (!given.empty()) return given;
    std::vector<Value> args;
    for (const automation::Param& p : automation::Find_Method(method)->params)
      args.push_back(Value{p.type, {}, 0});
    return args;
  }

  std::uint64_t b = 0;
  HostBytes bytes;
  std::unique_ptr<std::ostream> out;
  std::unique_ptr<devsim::Trace> trace;
};

struct Beside {
  const char* method;
  std::vector<Value> args;  // empty: blank arguments of the method's types
  bool busy;                // else it serves what it holds, with this result
  bool result = false;
};

// Client a's file_select refreshes stale lists; client b calls as soon as
// the device has taken a's first bytes.
TEST_F(Door, AnotherClientsCallDuringAnExchangeIsBusyOrServesWhatItHolds) {
  const std::vector<Beside> cases = {
      {"led_disp1", {S("RACE LINE 123456")}, true},
      {"led_disp2", {S("RACE LINE 123456")}, true},
      {"qsv_status", {}, true},
      {"qsv_break", {}, true},
      {"qsv_exec", {S(":\\MVR_SAMPLE\\RUN.QSV"), S("1")}, true},
      {"qsv_start_chk", {}, true},
      {"file_select", {S("*")}, true},
      {"display_type", {S("ON")}, true},
      {"com_check", {S("E"), L(1), S("127.0.0.1")}, true},
      {"get_ver", {}, true},
      {"ether_close", {}, true},
      {"com_check2", {}, true},
      {"device_erase", {}, true},
      {"folder_info", {}, true},
      {"get_currentqim_info", {}, true},
      {"status", {S("")}, false, true},
      {"END_status", {S("")}, false, false},
      {"select_status", {S("")}, false, false},
      {"power_check", {}, false, false},
  };
  // What a's refresh alone sends.
  std::string alone;
  {
    const std::uint64_t a = Two_Clients();
    ASSERT_TRUE(Call(a, "file_select", {S("*")}));
    alone = bytes.sent;
    ASSERT_FALSE(alone.empty());
  }
  for (const Beside& c : cases) {
    SCOPED_TRACE(c.method);
    const std::uint64_t a = Two_Clients();
    bool called = false, result = false;
    std::string text;
    bytes.on_host = [&] {
      if (called) return;
      called = true;
      loop->Post([&] {
        std::vector<Value> args = Args(c.method, c.args);
        result = Call(b, c.method, args);
        text = Status(b);
      });
    };
    // A link left waiting for what another call took would wait for ever.
    platform::Timer watchdog(*loop);
    watchdog.SetInterval(300000);
    watchdog.OnTick = [&] {
      watchdog.SetEnabled(false);
      device->Hangup();
    };
    watchdog.SetEnabled(true);
    const platform::Millis start = loop->Now();
    EXPECT_TRUE(Call(a, "file_select", {S("*")}));
    EXPECT_LT(loop->Now() - start, 60000);
    watchdog.SetEnabled(false);
    ASSERT_TRUE(called);
    EXPECT_EQ(methods->Com_File_List().size(), DeviceFiles().size() + 1);
    if (c.busy) {
      EXPECT_FALSE(result);
      EXPECT_EQ(text, "Busy");
    } else {
      EXPECT_EQ(result, c.result);
      EXPECT_NE(text, "Busy");
    }
    EXPECT_EQ(bytes.sent, alone);
    EXPECT_EQ(st().Exec_Code, 0);
    for (const std::string& e : device->protocol_errors()) ADD_FAILURE() << e;
    device->SetTrace(nullptr);
  }
}

// Once a release ends the program, another client's call is refused at once
// and nothing reaches the device, whether it comes while the end is under
// way or after.
TEST_F(Door, NoCallRunsOnceTheProgramIsEnding) {
  const std::vector<Beside> cases = {
      {"device_erase", {}, false},
      {"comm_break", {S("127.0.0.1")}, false},
      {"led_disp1", {S("RACE LINE 123456")}, false},
      {"file_select", {S("*")}, false},
      {"status", {S("")}, false},
  };
  for (const Beside& c : cases) {
    SCOPED_TRACE(c.method);
    const std::uint64_t a = Two_Clients();
    bool called = false, result = true;
    platform::Millis took = -1;
    platform::Timer meanwhile(*loop);
    meanwhile.SetInterval(100);
    meanwhile.OnTick = [&] {
      meanwhile.SetEnabled(false);
      called = true;
      std::vector<Value> args = Args(c.method, c.args);
      const platform::Millis start = loop->Now();
      result = Call(b, c.method, args);
      took = loop->Now() - start;
    };
    meanwhile.SetEnabled(true);
    const int ended_before = ended;
    objects->Release(a);
    ASSERT_EQ(ended, ended_before + 1);
    ASSERT_TRUE(called);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(took, 0);
    // After the end has run its course, the same.
    std::vector<Value> args = Args(c.method, c.args);
    const platform::Millis start = loop->Now();
    EXPECT_FALSE(Call(b, c.method, args));
    EXPECT_EQ(loop->Now() - start, 0);
    loop->DoEvents();
    EXPECT_EQ(bytes.sent, "");
    device->SetTrace(nullptr);
  }
}

// A display line the device only accepted ("[D]", its "[C]" 0.3 s later):
// the break that follows is typed only after that "[C]".
TEST_F(Door, ABreakWaitsForACommandTheDeviceOnlyAccepted) {
  devsim::Config c = appbench::DeviceOf('C', 2);
  c.qsv.display_accept_ms = 300;
  const std::uint64_t id = Connected(c);
  EXPECT_TRUE(Call(id, "led_disp1", {S("RACE LINE 123456")}));
  const platform::Millis shown = loop->Now();
  // When the break reached the device, not how long the call took: the call
  // waits for the break's confirmation either way.
  Watch();
  platform::Millis typed = -1;
  bytes.on_host = [&] {
    if (typed < 0 && bytes.sent.find("[BREAK]") != std::string::npos) typed = loop->Now();
  };
  Call(id, "qsv_break", {});
  ASSERT_GE(typed, 0) << bytes.sent;
  EXPECT_GE(typed - shown, 300) << bytes.sent;
  EXPECT_EQ(device->state().display[0], "RACE LINE 123456");
  EXPECT_EQ(st().Exec_Code, 0);
  for (const std::string& e : device->protocol_errors())
    EXPECT_EQ(e.find("while a command runs"), std::string::npos) << e;
}

}  // namespace
