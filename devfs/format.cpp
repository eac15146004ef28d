#include "devfs/format.h"

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "devfs/tree_view.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "params/fields.h"
#include "params/rates.h"

namespace devfs {

namespace {

constexpr int kTransferTab = 5;
constexpr int kNewFormFirmware = 1239;  // the firmware version read as a decimal number
constexpr platform::Millis kSettle = 500;

}  // namespace

ModuleFormat::ModuleFormat(mainwin::Application& app, frmTreeView& window)
    : app_(app), window_(window) {}

bool ModuleFormat::CM_Format_Exec(int& mode, int& old_form) {
  common::ProgramState& st = app_.state();
  mainwin::Remote& r = app_.remote();
  const std::int16_t entry = st.Exec_Code;
  const bool client = entry > 0;
  bool result = false;
  bool report = false;
  r.SetMousePointer(platform::kPointerHourglass);
  r.Key_onoff(0);

  if (app_.link().Reset_ESC() == 0) {
    report = true;
  } else {
    if (mode != 0) mode = 1;
    const char* line = old_form != 0 ? "UFA\rU\r\r" : mode != 0 ? "UFC 1\rU\r\r" : "UFC 0\rU\r\r";
    const std::string reply = app_.link().Command_Send3(line);
    if (reply.empty()) {
      report = true;
    } else if (!common::Has(reply, "%")) {
      // The check claims the window operation itself; a client's code stays,
      // so its check reports to the client instead of showing boxes.
      if (!client) st.Exec_Code = 0;
      st.Quiet_Check = true;
      app_.loop().Pause(kSettle);
      bool checked = true;
      if (client) {
        r.Comm_Test_For_Client();
        checked = st.Comm_Err == 0 && st.Com_Err_Msg.empty();
      } else {
        r.Comm_Test_Click();
      }
      st.Quiet_Check = false;
      r.SSTab1.SetTab(kTransferTab);
      window_.Tree_Root();
      platform::TreeNode root = window_.TreeView1.Nodes(kRootKey);
      root.SetSelected(true);
      window_.TreeView1_NodeClick(root);
      result = checked;
    }
  }

  if (report) {
    if (st.Err_Msg.empty()) st.Err_Msg = common::msg::kTimeOut01;
    common::Report_Error(st, app_.boxes(), "Movra ERROR", platform::kMbExclamation);
  }
  r.Key_onoff(1);
  if (!client) st.Exec_Code = entry;
  r.SetMousePointer(platform::kPointerDefault);
  return result;
}

void ModuleFormat::cm_format_Click(int index) {
  mainwin::Remote& r = app_.remote();
  if (r.Busy_Refused()) return;
  if (app_.boxes().Show("Control Module Format ?", platform::kMbOkCancel | platform::kMbExclamation,
                        "Function") != platform::kIdOk)
    return;
  common::ExecClaim claim(app_.state());
  if (!claim) return;
  const std::string ver = app_.images().Mod_Info.Get(params::info::Pramble_Ver);
  int mode = index;
  int old_form = params::Ver_Decimal(ver) >= kNewFormFirmware ? 0 : 1;
  CM_Format_Exec(mode, old_form);
}

}  // namespace devfs
