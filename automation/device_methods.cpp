// Device functions for a client, run to their end or started and collected
// later with END_status.
#include <cstdio>
#include <string>

#include "automation/methods.h"
#include "common/messages.h"
#include "devfunc/dev_func.h"
#include "link/link.h"

namespace automation {

namespace {

// The Async_Id value a finished device-function run leaves behind. END_status uses it to tell a
// device-function end from others, so it can report a checksum.
constexpr std::int16_t kDoneDeviceFunction = 12;

}  // namespace

// Runs the device function to its end. Busy_Gate refuses while the link is held, and Claim records
// the operation code. The sum is copied from Dev_Sum only when both gates pass. The answer comes
// from Finish.
bool Methods::Device_Function(std::int16_t code, std::int16_t dev_mode, Value* sum) {
  if (!Busy_Gate()) return false;
  Claim(code);
  if (Link_Gate() && Module_Gate()) {
    devfunc::Device_Function_Method(app_, dev_mode);
    if (sum) sum->i = st_.Dev_Sum;
  }
  return Finish();
}

// Starts the run and answers at once. The run is refused on RS-232C links. On success the claimed
// Exec_Code stays set, and the run's own completion gives the code back.
bool Methods::Start_Device_Function(std::int16_t code, std::int16_t dev_mode) {
  if (!Busy_Gate()) return false;
  Claim(code);
  if (st_.Comm_Type == devlink::kRs232c)
    st_.Com_Err_Msg = common::msg::kNotSupport;
  else if (Link_Gate() && Module_Gate())
    devfunc::Device_Function_Method(app_, dev_mode);
  // The run goes on; its completion gives the code back.
  if (st_.Com_Err_Msg.empty()) return true;
  // On failure the claim is dropped here, and the done mark is set. END_status then collects this
  // failure's text like any finished run.
  st_.Exec_Code = 0;
  st_.Async_Id = kDoneDeviceFunction;
  return false;
}

bool Methods::device_erase(std::vector<Value>&) {
  return Device_Function(common::op::device_erase, 3, nullptr);
}
bool Methods::program(std::vector<Value>& a) {
  return Device_Function(common::op::program, 6, &a[0]);
}
bool Methods::read(std::vector<Value>& a) { return Device_Function(common::op::read, 4, &a[0]); }
bool Methods::epr(std::vector<Value>& a) { return Device_Function(common::op::epr, 1, &a[0]); }
bool Methods::copy(std::vector<Value>&) { return Device_Function(common::op::copy, 2, nullptr); }
bool Methods::blank(std::vector<Value>&) { return Device_Function(common::op::blank, 5, nullptr); }
bool Methods::START_device_erase(std::vector<Value>&) {
  return Start_Device_Function(common::op::START_device_erase, 3);
}
bool Methods::START_program(std::vector<Value>&) {
  return Start_Device_Function(common::op::START_program, 6);
}
bool Methods::START_read(std::vector<Value>&) {
  return Start_Device_Function(common::op::START_read, 4);
}
bool Methods::START_epr(std::vector<Value>&) {
  return Start_Device_Function(common::op::START_epr, 1);
}
bool Methods::START_copy(std::vector<Value>&) {
  return Start_Device_Function(common::op::START_copy, 2);
}
bool Methods::START_blank(std::vector<Value>&) {
  return Start_Device_Function(common::op::START_blank, 5);
}

// Take_End with done 0 means nothing has ended, so the answer is False with empty data. For a
// device-function end whose run mode is 1, 4 or 6 (epr, read, program), the sum is formatted as
// eight upper-case hex digits. For example, a sum of 0x1A2B gives "SUM = 00001A2B".
bool Methods::END_status(std::vector<Value>& args) {
  std::string& data = args[0].s;
  data.clear();
  const RunEnd end = Take_End(false);
  if (end.done == 0) return false;
  if (end.done == kDoneDeviceFunction && (end.run == 1 || end.run == 4 || end.run == 6)) {
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X", static_cast<std::uint32_t>(end.sum));
    data = std::string("SUM = ") + sum;
  }
  // Any end text replaces the sum, so a failed run reports its reason instead.
  if (!end.text.empty()) data = end.text;
  return true;
}

}  // namespace automation
