// The main window's script buttons: universal commands, and the QMN or QSV
// scripts of the programmer. Their dialogs live in the scripts subsystem,
// which sets the hooks; until it does, a press says the function is not there.
#include <string>
#include <vector>

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "mainwin/remote.h"

namespace mainwin {

namespace {

void Not_There(platform::MessageBoxService& boxes) {
  boxes.Show(common::msg::kNotSupport, platform::kMbCritical, "Movra ERROR");
}

}  // namespace

void Remote::Wire_Script_Buttons() {
  Command11.OnClick = [this] { Command11_Click(); };
  exec_si(1).OnClick = [this] { exec_si_Click(); };
}

void Remote::Command11_Click() {
  if (hooks_.univ_cmd_Show)
    hooks_.univ_cmd_Show();
  else
    Not_There(boxes_);
}

void Remote::exec_si_Click() {
  if (images_.Dev_Gen == 2) {
    if (Busy_Refused()) return;
    common::OpClaim claim(state_);
    if (hooks_.QSV_frm_Show)
      hooks_.QSV_frm_Show();
    else
      Not_There(boxes_);
    return;
  }
  if (Busy_Refused() || Para_Refused()) return;
  common::OpClaim claim(state_);
  std::vector<std::string> names;
  platform::ListBox& from = Dev_Kind_Letter() == 'D' ? R_list : PC_file;
  for (int i = 0; i < from.ListCount(); ++i) {
    const std::string name = from.List(i);
    if (common::Upper(common::Right(name, 3)) == "QMN") names.push_back(name);
  }
  if (names.empty()) {
    boxes_.Show("No Item", platform::kMbExclamation, "No Item");
    return;
  }
  if (hooks_.SI_exec_Show)
    hooks_.SI_exec_Show(names);
  else
    Not_There(boxes_);
}

}  // namespace mainwin
