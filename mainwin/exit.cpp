// The three ways out: the Exit button, the window's close box, and the
// release of the automation object (which presses Exit).
#include "mainwin/registry.h"
#include "mainwin/remote.h"

namespace mainwin {

namespace {
constexpr int kExitPauseMs = 500;
}

void Remote::Save_Registry() {
  std::vector<std::string> addresses;
  for (int i = 0; i < cmbAddress.ListCount(); ++i) addresses.push_back(cmbAddress.List(i));
  Reg_SAVE(settings_, state_, Program_Dir.string(), Option1(0).Value(), addresses);
}

void Remote::Leave() {
  // The events served below must not start anything on the device.
  state_.Ending = true;
  loop().Pause(kExitPauseMs);
  hooks_.Winsock1_Unload();
  loop().DoEvents();
}

void Remote::Menu_Go_Click() {
  if (state_.Auto_Start) {
    Leave();
    hooks_.End_Process();
    return;
  }
  if (!state_.No_Exit_Confirm &&
      boxes_.Show("Terminate the 'Remote Controller' ?",
                  platform::kMbOkCancel | platform::kMbQuestion, "confirmation") != platform::kIdOk)
    return;
  Leave();
  Save_Registry();
  hooks_.End_Process();
}

void Remote::Form_QueryUnload(int& cancel, int unload_mode) {
  if (!state_.Auto_Start) {
    if (unload_mode == platform::kUnloadControlMenu) {
      Save_Registry();
      hooks_.End_Process();
      return;
    }
  } else {
    // While a client's operation runs nobody must wait on a box: the window
    // stays.
    const int answer = state_.Exec_Code < 1
                           ? boxes_.Show("This form is called from COM.",
                                         platform::kMbOkCancel | platform::kMbExclamation, "Unload")
                           : platform::kIdCancel;
    if (answer == platform::kIdOk) {
      if (unload_mode == platform::kUnloadControlMenu) {
        Save_Registry();
        hooks_.End_Process();
        return;
      }
    } else {
      cancel = 1;
    }
  }
  loop().Pause(kExitPauseMs);
}

}  // namespace mainwin
