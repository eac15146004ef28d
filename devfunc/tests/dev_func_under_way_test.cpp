// A device function run from the main window whose "[D]" the device sends
// together with the rest of its answer and its "[C]", reaching the host in
// pieces: the run ends as it does on one whole read, its "[C]" taken and
// acknowledged at once, not at the operator's next click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "devfunc/dev_func.h"
#include "devsim/devfunc_cmd.h"
#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/trace_bytes.h"

namespace dev_func_under_way {
namespace {

class DevFuncUnderWay : public appbench::AppBench {
 protected:
  ~DevFuncUnderWay() override {
    if (device) device->SetTrace(nullptr);
  }
  // The main window against a device that ends a function with "[D]", the
  // answer and "[C]" in one write, cut into the pieces of seed (0 whole).
  mainwin::Application& Ready(bool serial, std::uint32_t seed) {
    if (device) device->SetTrace(nullptr);
    Unplug();
    trace_text.str("");
    devsim::Config config;
    config.marks_together = true;
    if (serial)
      ServeSerial(config);
    else
      Serve(config);
    mainwin::Application& a = Start();
    devfunc::Wire_Dev_Func(a);
    a.remote().Show();
    boxes.shown.clear();
    device->SetTrace(&trace);
    device->config().pieces = seed;
    return a;
  }
  std::string HostBytes() const {
    return testsupport::HostToDevice(trace_text.str(), testsupport::Escapes::kUndone);
  }

  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
};

TEST_F(DevFuncUnderWay, DoneMarkWithItsEndInPiecesEndsTheRunAsOneRead) {
  for (const bool serial : {false, true}) {
    for (std::uint32_t seed = 0; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(serial ? "RS-232C" : "Ethernet") + ", pieces of seed " +
                   std::to_string(seed));
      mainwin::Application& a = Ready(serial, seed);
      const std::size_t mark = HostBytes().size();
      a.remote().read.UserClick();
      loop->WaitUntil([&] { return a.state().Exec_Code == 0; }, 60'000);
      loop->WaitUntil([] { return false; }, 10);

      EXPECT_FALSE(a.state().D_Pending);
      const std::uint32_t sum = devsim::SumOfFunctionArea(*device).sum;
      EXPECT_EQ(a.state().Dev_Sum, static_cast<std::int32_t>(sum));
      if (!serial) {
        char told[64];
        std::snprintf(told, sizeof told, "READ is finished.\r\nSUM = %08X", sum);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text, told);
      }
      // Both marks acknowledged, and the run closed with its RESET.
      const std::string sent = HostBytes().substr(mark);
      const std::size_t command = sent.find("VE\rV\r");
      ASSERT_NE(command, std::string::npos);
      EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'), serial ? 0 : 2)
          << ::testing::PrintToString(sent);
      EXPECT_NE(sent.find('\x1b', command), std::string::npos) << ::testing::PrintToString(sent);
      EXPECT_TRUE(device->protocol_errors().empty())
          << ::testing::PrintToString(device->protocol_errors());
    }
  }
}

}  // namespace
}  // namespace dev_func_under_way
