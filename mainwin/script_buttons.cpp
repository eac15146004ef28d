// The log, settings and script buttons: each guards as its dialog
// needs, locks the window where the dialog's work runs under it, and opens
// the dialog or calls the routine.
#include <string>
#include <vector>

#include "common/claim.h"
#include "common/text.h"
#include "mainwin/remote.h"

namespace mainwin {

void Remote::Log_Button(const std::function<void()>& work) {
  if (Busy_Refused() || Para_Refused()) return;
  SetMousePointer(platform::kPointerHourglass);
  Key_onoff(0);
  {
    common::ExecClaim claim(state_);
    work();
  }
  SetMousePointer(platform::kPointerDefault);
  Key_onoff(1);
}

void Remote::cmdSaveLog_Click() {
  Log_Button([this] {
    state_.Func_Name = "FUNC CA4";
    dialog_hooks_.MovraFile_Show();
  });
}

void Remote::cmdSaveAllLog_Click() {
  Log_Button([this] {
    state_.Func_Name = "SAVE ALL LOG";
    dialog_hooks_.MovraFile_Show();
  });
}

void Remote::cmdPurgeLog_Click() {
  Log_Button([this] { dialog_hooks_.frmPurgeLogFile_Show(); });
}

void Remote::cmdPurgeAllLog_Click() {
  Log_Button([this] { link_.FCA6_Exec(); });
}

void Remote::cmdSystemTime_Click() { dialog_hooks_.frmTime_Show(true); }

void Remote::cmdTime_Click() {
  SetMousePointer(platform::kPointerHourglass);
  Key_onoff(0);
  dialog_hooks_.frmTime_Show(false);
  Key_onoff(1);
  SetMousePointer(platform::kPointerDefault);
}

void Remote::cmdLogSetting_Click() {
  SetMousePointer(platform::kPointerHourglass);
  Key_onoff(0);
  dialog_hooks_.frmLogSetting_Show();
  Key_onoff(1);
  SetMousePointer(platform::kPointerDefault);
}

void Remote::cmdProbeSelect_Click() {
  SetMousePointer(platform::kPointerHourglass);
  Key_onoff(0);
  dialog_hooks_.frmProbeSelect_Show();
  Key_onoff(1);
  SetMousePointer(platform::kPointerDefault);
}

void Remote::cmdDIOFilter_Click() {
  SetMousePointer(platform::kPointerHourglass);
  Key_onoff(0);
  dialog_hooks_.frmDIOFilter_Show();
  Key_onoff(1);
  SetMousePointer(platform::kPointerDefault);
}

void Remote::Command11_Click() { dialog_hooks_.univ_cmd_Show(); }

void Remote::exec_si_Click(int index) {
  if (images_.Dev_Gen == 2) {
    if (Busy_Refused()) return;
    // The script dialog gives the code back when it closes; whatever it left,
    // nothing of this click stays claimed.
    common::ExecClaim claim(state_);
    dialog_hooks_.QSV_frm_Show();
    return;
  }
  if (Busy_Refused() || Para_Refused()) return;
  common::ExecClaim claim(state_);
  if (index == 0) return;
  platform::ListBox& source = Dev_Kind_Letter() == 'D' ? R_list : PC_file;
  std::vector<std::string> names;
  for (int i = 0; i < source.ListCount(); ++i)
    if (common::Upper(common::Right(source.List(i), 3)) == "QMN") names.push_back(source.List(i));
  if (names.empty())
    boxes_.Show("No Item", platform::kMbExclamation, "No Item");
  else
    dialog_hooks_.SI_exec_Show(names);
}

}  // namespace mainwin
