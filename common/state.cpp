/*
 * Applies the program-wide rules for reporting a failure and for letting an operation start.
 */
#include "common/state.h"

namespace common {

int Report_Error(ProgramState& state, platform::MessageBoxService& boxes, const std::string& title,
                 int style, bool cut_percent) {
  if (state.Exec_Code >= 1) {
    state.Com_Err_Msg = state.Err_Msg;
    if (cut_percent && !state.Com_Err_Msg.empty() && state.Com_Err_Msg.back() == '%')
      state.Com_Err_Msg.pop_back();
    return 0;
  }
  return boxes.Show(state.Err_Msg, style, title);
}

bool Foreign(const ProgramState& state) {
  // An empty Loop_Depth counts as no loop, so without it nothing is foreign.
  return state.Op_Held && state.Loop_Depth && state.Loop_Depth() > state.Op_Depth;
}

bool May_Start(const ProgramState& state, std::initializer_list<std::int16_t> admitted) {
  if (Foreign(state)) return false;
  if (state.Exec_Code == op::Idle) return true;
  for (std::int16_t code : admitted)
    if (code == state.Exec_Code) return true;
  return false;
}

}  // namespace common
