// The main window's buttons that open the host-file dialog in its modes:
// object data, definition program and parameter file, loaded and saved.
#include <exception>

#include "mainwin/remote.h"

namespace mainwin {

void Remote::Wire_Host_File_Buttons() {
  FUNC_41.OnClick = [this] { FUNC_41_Click(); };
  FUNC_42.OnClick = [this] { FUNC_42_Click(); };
  Command6.OnClick = [this] { Command6_Click(); };
  Command10.OnClick = [this] { Command10_Click(); };
  FUNC_61.OnClick = [this] { FUNC_61_Click(); };
  FUNC_62.OnClick = [this] { FUNC_62_Click(); };
  HD_To_Save.OnClick = [this] { HD_To_Save_Click(); };
}

void Remote::Host_File_Dialog(const char* func) {
  state_.Func_Name = func;
  // A failing dialog must not leave the program busy for good.
  try {
    hooks_.File_Dialog();
  } catch (const std::exception&) {
  }
}

void Remote::FUNC_41_Click() {
  if (Busy_Refused() || Para_Refused()) return;
  state_.Exec_Code = common::op::Window;
  Host_File_Dialog("FUNC 41");
  state_.Exec_Code = 0;
}

void Remote::FUNC_42_Click() {
  if (Busy_Refused() || Para_Refused()) return;
  state_.Exec_Code = common::op::Window;
  Host_File_Dialog("FUNC 42");
  state_.Exec_Code = 0;
}

void Remote::Command6_Click() {
  if (Busy_Refused() || Para_Refused()) return;
  state_.Exec_Code = common::op::Window;
  Host_File_Dialog("FUNC 45");
  SSTab1.SetTab(kTabFileTransfer);
  state_.Exec_Code = 0;
}

void Remote::Command10_Click() {
  if (Busy_Refused() || Para_Refused()) return;
  state_.Exec_Code = common::op::Window;
  Host_File_Dialog("FUNC 4B");
  state_.Exec_Code = 0;
}

void Remote::FUNC_61_Click() {
  if (Busy_Refused() || Para_Refused()) return;
  state_.Exec_Code = common::op::Window;
  Host_File_Dialog("FUNC 61");
  state_.Exec_Code = 0;
}

void Remote::FUNC_62_Click() {
  if (Busy_Refused() || Para_Refused()) return;
  state_.Exec_Code = common::op::Window;
  // Every check runs, so each shows its own fault.
  int faults = 0;
  faults |= CHK_Apl() != 0;
  faults |= CHK_Basic() != 0;
  faults |= CHK_Tgt1() != 0;
  faults |= CHK_Trsf() != 0;
  if (faults == 0) Host_File_Dialog("FUNC 62");
  state_.Exec_Code = 0;
}

void Remote::HD_To_Save_Click() {
  // It saves the edits as they stand, sent or not.
  if (Busy_Refused()) return;
  SetMousePointer(platform::kPointerHourglass);
  state_.Exec_Code = common::op::Window;
  int faults = 0;
  faults |= CHK_Apl() != 0;
  faults |= CHK_Basic() != 0;
  faults |= CHK_Tgt1() != 0;
  faults |= CHK_Trsf() != 0;
  if (faults == 0) Host_File_Dialog("HD to Save");
  hooks_.PC_Card(0);
  state_.Exec_Code = 0;
  SetMousePointer(platform::kPointerDefault);
}

}  // namespace mainwin
