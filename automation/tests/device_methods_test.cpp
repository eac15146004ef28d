// The device-function and buffer methods against the simulated programmer in
// this process, on the virtual clock: synchronous runs with their sums, the
// START_ runs collected with END_status, a refused call beside a started run,
// filling and clearing the buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devfunc/buffer_dialogs.h"
#include "devfunc/dev_func.h"
#include "devsim/buffer_cmd.h"
#include "devsim/devfunc_cmd.h"
#include "params/fields.h"

namespace {

using automation::Value;
using automation::testing::L;
using automation::testing::S;

std::string SumText(std::uint32_t sum) {
  char text[32];
  std::snprintf(text, sizeof text, "SUM = %08X", sum);
  return text;
}

class DeviceMethods : public automation::testing::Automation {
 public:
  // Connected over TCP by the client's com_check, windows hidden.
  std::uint64_t Connected(int version = 11) {
    wire = [](mainwin::Application& a) {
      devfunc::Wire_Dev_Func(a);
      devfunc::Wire_Buffer_Dialogs(a);
    };
    Begin();
    // A buffer that differs from the erased flash everywhere.
    auto& buffer = device->state().memory.buffer_image();
    for (std::size_t i = 0; i < buffer.size(); ++i)
      buffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::uint64_t id = Make(version);
    EXPECT_TRUE(Call(id, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
    return id;
  }
  // Lets a started run end.
  void RunEnds() {
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
  }
  std::pair<bool, std::string> End(std::uint64_t id) {
    std::vector<Value> a = {S("left by the client")};
    const bool done = Call(id, "END_status", a);
    return {done, a[0].s};
  }
};

TEST_F(DeviceMethods, SynchronousRunsReturnTheirSumThroughEveryVersion) {
  for (int version : {11, 1}) {
    SCOPED_TRACE(version);
    const std::uint64_t id = Connected(version);
    std::vector<Value> sum = {L(-5)};
    EXPECT_TRUE(Call(id, "program", sum));
    EXPECT_EQ(Status(id), "");
    EXPECT_EQ(st().Exec_Code, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(sum[0].i), devsim::SumOfFunctionArea(*device).sum);
    EXPECT_TRUE(Call(id, "blank", {}) == false);  // programmed flash is not blank
    EXPECT_NE(Status(id), "");
    EXPECT_TRUE(Call(id, "device_erase", {}));
    EXPECT_TRUE(Call(id, "blank", {}));
  }
}

TEST_F(DeviceMethods, AModuleDefinitionFailureLeavesTheSumAsPassed) {
  const std::uint64_t id = Connected();
  app->images().Dev_Gen = 1;
  app->images().Mod_Info.Set(params::info::Module_Ver, "0000");
  std::vector<Value> sum = {L(1234)};
  EXPECT_FALSE(Call(id, "read", sum));
  EXPECT_EQ(sum[0].i, 1234);
  EXPECT_EQ(Status(id), "200:Control Module Undefined.");
  EXPECT_EQ(st().Exec_Code, 0);
}

TEST_F(DeviceMethods, AStartedRunIsCollectedOnceWithEndStatus) {
  const std::uint64_t id = Connected();
  EXPECT_EQ(End(id), std::make_pair(false, std::string()));  // nothing started

  EXPECT_TRUE(Call(id, "START_program", {}));
  EXPECT_EQ(st().Exec_Code, common::op::START_program);
  EXPECT_EQ(End(id), std::make_pair(false, std::string()));
  RunEnds();
  EXPECT_EQ(End(id), std::make_pair(true, SumText(devsim::SumOfFunctionArea(*device).sum)));
  EXPECT_EQ(End(id), std::make_pair(false, std::string()));

  // Functions without a sum end with an empty text.
  for (const char* start : {"START_copy", "START_device_erase", "START_blank"}) {
    SCOPED_TRACE(start);
    EXPECT_TRUE(Call(id, start, {}));
    RunEnds();
    EXPECT_EQ(End(id), std::make_pair(true, std::string()));
  }
}

TEST_F(DeviceMethods, StartedRunsAreRefusedOverRs232cAndTheRefusalIsCollected) {
  const std::uint64_t id = Connected();
  st().Comm_Type = 2;
  for (const char* start : {"START_read", "START_buffer_clear"}) {
    SCOPED_TRACE(start);
    EXPECT_FALSE(Call(id, start, {}));
    EXPECT_EQ(st().Exec_Code, 0);
    EXPECT_EQ(Status(id), "900:This function is not support.");
    EXPECT_EQ(End(id), std::make_pair(true, std::string("900:This function is not support.")));
    EXPECT_EQ(End(id), std::make_pair(false, std::string()));
  }
}

// A call refused while a started run goes on reads "Busy", but the run's end
// keeps its own outcome: END_status gives the sum, and status then reads the
// run's text.
TEST_F(DeviceMethods, ARefusedCallNeverReplacesTheStartedRunsOutcome) {
  const std::uint64_t id = Connected();
  const std::uint64_t other = Make(9);
  ASSERT_TRUE(Call(id, "START_epr", {}));
  std::vector<Value> sum = {L(7)};
  EXPECT_FALSE(Call(other, "program", sum));
  EXPECT_EQ(sum[0].i, 7);
  EXPECT_EQ(Status(other), "Busy");
  EXPECT_EQ(End(other), std::make_pair(false, std::string()));
  RunEnds();
  EXPECT_EQ(End(id), std::make_pair(true, SumText(devsim::SumOfFunctionArea(*device).sum)));
  EXPECT_EQ(Status(other), "");
}

TEST_F(DeviceMethods, BlockStoreFillsTheRangeWithTheByte) {
  const std::uint64_t id = Connected();
  EXPECT_TRUE(Call(id, "block_store", {L(0x1000), L(0x1FFF), L(0xA5)}));
  EXPECT_EQ(Status(id), "");
  const devsim::Memory& m = device->state().memory;
  EXPECT_EQ(m.buffer(0x0FFF), static_cast<std::uint8_t>(0xFFF * 7 + 1));
  for (std::uint32_t a : {0x1000u, 0x1800u, 0x1FFFu}) EXPECT_EQ(m.buffer(a), 0xA5) << a;
  EXPECT_EQ(m.buffer(0x2000), static_cast<std::uint8_t>(0x2000 * 7 + 1));

  // Addresses the wrong way round, or a value that is no byte, fill nothing.
  EXPECT_FALSE(Call(id, "block_store", {L(0x2000), L(0x1000), L(0)}));
  EXPECT_EQ(Status(id), "112:Invalid data.");
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_FALSE(Call(id, "block_store", {L(0x1000), L(0x1FFF), L(0x1B6)}));
  EXPECT_EQ(Status(id), "112:Invalid data.");
  EXPECT_EQ(m.buffer(0x1000), 0xA5);
  EXPECT_EQ(m.buffer(0x1FFF), 0xA5);
}

TEST_F(DeviceMethods, RequestSumAndQsmCheckAnswerOnAThreeLevelDevice) {
  const std::uint64_t id = Connected();
  std::vector<Value> sum = {L(0)};
  EXPECT_TRUE(Call(id, "request_sum", sum));
  EXPECT_EQ(Status(id), "");
  EXPECT_EQ(sum[0].i, st().Dev_Sum);
  // Both sums side by side, the device-function sum in the high half.
  const devsim::BufferSums sums = devsim::ComputeBufferSums(*device);
  EXPECT_EQ(static_cast<std::uint32_t>(sum[0].i),
            (sums.function_area << (4 * sums.digits)) | sums.buffer_area);
  EXPECT_NE(sum[0].i, 0);
  EXPECT_TRUE(Call(id, "check_qsm", {}));

  app->images().ModInfo_Valid = false;
  EXPECT_FALSE(Call(id, "check_qsm", {}));
  EXPECT_EQ(Status(id), "900:This function is not support.");
}

TEST_F(DeviceMethods, BufferClearToItsEndOrStarted) {
  const std::uint64_t id = Connected();
  EXPECT_TRUE(Call(id, "buffer_clear", {}));
  EXPECT_EQ(Status(id), "");
  const devsim::Memory& m = device->state().memory;
  EXPECT_EQ(m.buffer(0x100), devsim::Memory::kErased);

  device->state().memory.buffer(0x100) = 0x12;
  EXPECT_TRUE(Call(id, "START_buffer_clear", {}));
  EXPECT_EQ(st().Exec_Code, common::op::START_buffer_clear);
  EXPECT_EQ(End(id), std::make_pair(false, std::string()));
  RunEnds();
  EXPECT_EQ(End(id), std::make_pair(true, std::string()));
  EXPECT_EQ(m.buffer(0x100), devsim::Memory::kErased);
}

}  // namespace
