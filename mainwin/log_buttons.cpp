// The log and device settings buttons: each guards as its dialog needs,
// locks the window where the dialog's work runs under it, and opens the
// dialog or calls the routine.
#include <string>

#include "common/claim.h"
#include "mainwin/remote.h"

namespace mainwin {

// Shared frame of the four log buttons: refused while busy or while parameters are being edited;
// otherwise the window's keys are locked before the operation is claimed, and unlocked only after
// the claim's block has ended.
void Remote::Log_Button(const std::function<void()>& work) {
  if (Busy_Refused() || Para_Refused()) return;
  SetMousePointer(platform::kPointerHourglass);
  Key_onoff(0);
  {
    // The claim lives only for this block, so the operation code is released before the pointer is
    // reset and Key_onoff(1) gives the controls back.
    common::OpClaim claim(state_);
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

// Opens the time dialog with true and no guard, lock or hourglass; cmdTime_Click opens the same
// dialog with false inside a Key_onoff lock.
void Remote::cmdSystemTime_Click() { dialog_hooks_.frmTime_Show(true); }

// These settings buttons take no busy or parameter guard and claim no operation; they only keep
// the window's keys off while their dialog is shown.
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

}  // namespace mainwin
