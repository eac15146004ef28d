// Drives a handler the way an automation method enters it, for the methods
// the automation server does not have yet (the host-file and device-file
// transfers and purges); tests of the built methods call them on an
// automation object instead (automation/tests/object_bench.h). A method whose
// operation may not start answers "Busy"; otherwise it takes its operation
// code, clears the result text, hands its string arguments over, runs the
// handler and succeeds exactly when the result text stayed empty. A
// synchronous method gives the code back when it returns; an asynchronous
// START_ method leaves that to its completion.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/state.h"

namespace testsupport {

struct AutomationCall {
  std::int16_t code = 0;
  std::string com_path;
  std::string com_path2;
  bool disp_mode = false;     // the client asked for the windows
  bool asynchronous = false;  // a START_ method
};

inline bool RunAsAutomation(common::ProgramState& state, const AutomationCall& call,
                            const std::function<void()>& handler) {
  if (state.Exec_Code != 0) {
    state.Com_Err_Msg = "Busy";
    return false;
  }
  state.Exec_Code = call.code;
  state.Com_Err_Msg.clear();
  state.Com_Path = call.com_path;
  state.Com_Path2 = call.com_path2;
  state.Disp_Mode = call.disp_mode;
  handler();
  bool ok = state.Com_Err_Msg.empty();
  if (!call.asynchronous) state.Exec_Code = 0;
  return ok;
}

}  // namespace testsupport
