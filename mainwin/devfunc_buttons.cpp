// The six device-function buttons of "Device Function": each guards, asks,
// names its function in Dev_mode and shows the device-function dialog.
#include "common/claim.h"
#include "mainwin/remote.h"

namespace mainwin {

void Remote::Wire_Dev_Func_Buttons() {
  epr.OnClick = [this] { epr_Click(); };
  copy.OnClick = [this] { copy_Click(); };
  erase.OnClick = [this] { erase_Click(); };
  read.OnClick = [this] { read_Click(); };
  blank.OnClick = [this] { blank_Click(); };
  program.OnClick = [this] { program_Click(); };
}

void Remote::epr_Click() { Dev_Func_Click(1, "E.P.R ?"); }
void Remote::copy_Click() { Dev_Func_Click(2, "COPY ?"); }
void Remote::erase_Click() { Dev_Func_Click(3, "ERASE ?"); }
void Remote::read_Click() { Dev_Func_Click(4, "READ ?"); }
void Remote::blank_Click() { Dev_Func_Click(5, "BLANK ?"); }
void Remote::program_Click() { Dev_Func_Click(6, "PROGRAM ?"); }

void Remote::Dev_Func_Click(std::int16_t dev_mode, const char* confirmation) {
  if (common::Busy(state_)) {
    // The operator pressed it: told even while a client's method runs.
    boxes_.Show(kBusyText, platform::kMbCritical, "Movra ERROR");
  } else if (!Para_Refused()) {
    common::OpClaim busy(state_);
    if (boxes_.Show(confirmation, platform::kMbOkCancel | platform::kMbQuestion,
                    "Device FUNCTION") == platform::kIdOk) {
      SetMousePointer(platform::kPointerHourglass);
      state_.Dev_mode = dev_mode;
      hooks_.DEV_FUNC_Show();
      SetMousePointer(platform::kPointerDefault);
    }
  }
  hooks_.PC_Card(0);
}

}  // namespace mainwin
