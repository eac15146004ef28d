// The main window's buttons that open the host-file dialog in its modes:
// object data, definition program and parameter file, loaded and saved.
#include <exception>
#include <functional>

#include "common/claim.h"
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

// The frame every one of these buttons shares: the guards, the window
// operation's code around the dialog, and a last step of its own.
void Remote::Host_File_Button(const char* func, bool check_params,
                              const std::function<void()>& after) {
  if (Busy_Refused() || Para_Refused()) return;
  common::OpClaim busy(state_);
  if (!check_params || Host_File_Params_Ok()) Host_File_Dialog(func);
  if (after) after();
}

bool Remote::Host_File_Params_Ok() {
  // Every check runs, so each shows its own fault.
  int faults = 0;
  faults |= CHK_Apl() != 0;
  faults |= CHK_Basic() != 0;
  faults |= CHK_Tgt1() != 0;
  faults |= CHK_Trsf() != 0;
  return faults == 0;
}

void Remote::FUNC_41_Click() { Host_File_Button("FUNC 41"); }

void Remote::FUNC_42_Click() { Host_File_Button("FUNC 42"); }

void Remote::Command6_Click() {
  Host_File_Button("FUNC 45", false, [this] { SSTab1.SetTab(kTabFileTransfer); });
}

void Remote::Command10_Click() { Host_File_Button("FUNC 4B"); }

void Remote::FUNC_61_Click() { Host_File_Button("FUNC 61"); }

void Remote::FUNC_62_Click() { Host_File_Button("FUNC 62", true); }

void Remote::HD_To_Save_Click() {
  // It saves the edits as they stand, sent or not.
  if (Busy_Refused()) return;
  SetMousePointer(platform::kPointerHourglass);
  {
    common::OpClaim busy(state_);
    if (Host_File_Params_Ok()) Host_File_Dialog("HD to Save");
    hooks_.PC_Card(0);
  }
  SetMousePointer(platform::kPointerDefault);
}

}  // namespace mainwin
