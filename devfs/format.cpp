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

// The main window locked under the wait pointer while the format runs, and
// a window operation's code as it was, given back on every way out, an
// exception included.
class FormatScope {
 public:
  FormatScope(mainwin::Remote& r, std::int16_t& exec_code)
      : r_(r), exec_code_(exec_code), entry_(exec_code) {
    r_.SetMousePointer(platform::kPointerHourglass);
    r_.Key_onoff(0);
  }
  ~FormatScope() {
    r_.Key_onoff(1);
    if (entry_ <= 0) exec_code_ = entry_;
    r_.SetMousePointer(platform::kPointerDefault);
  }
  FormatScope(const FormatScope&) = delete;
  FormatScope& operator=(const FormatScope&) = delete;

 private:
  mainwin::Remote& r_;
  std::int16_t& exec_code_;
  const std::int16_t entry_;
};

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
  const FormatScope scope(r, st.Exec_Code);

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
      common::Claim<bool> quiet(st.Quiet_Check, true);
      app_.loop().Pause(kSettle);
      bool checked = true;
      if (client) {
        r.Comm_Test_For_Client();
        checked = st.Comm_Err == 0 && st.Com_Err_Msg.empty();
      } else {
        r.Comm_Test_Click();
      }
      quiet.Release();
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
  return result;
}

void ModuleFormat::cm_format_Click(int index) {
  mainwin::Remote& r = app_.remote();
  if (r.Busy_Refused()) return;
  if (app_.boxes().Show("Control Module Format ?", platform::kMbOkCancel | platform::kMbExclamation,
                        "Function") != platform::kIdOk)
    return;
  common::OpClaim claim(app_.state());
  if (!claim) return;
  const std::string ver = app_.images().Mod_Info.Get(params::info::Pramble_Ver);
  int mode = index;
  int old_form = params::Ver_Decimal(ver) >= kNewFormFirmware ? 0 : 1;
  CM_Format_Exec(mode, old_form);
}

}  // namespace devfs
