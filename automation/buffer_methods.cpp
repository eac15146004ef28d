// The buffer RAM for a client: the QSM check, the two sums, filling a range
// with one byte, and clearing it to its end or started.
#include <cstdio>
#include <string>

#include "automation/methods.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "devfunc/buffer_dialogs.h"
#include "link/link.h"
#include "params/fields.h"

namespace automation {

namespace {

// Compared with the module version as HexToDbl reads it; written as 0x100, which is 256.
constexpr double kSumModuleVersion = 0x100;
// Largest fill value accepted by block_store; anything above it is refused rather than cut down to
// its low byte.
constexpr std::int32_t kByteMax = 255;

// The last `width` upper-case hex digits of the Long's 32-bit pattern.
std::string Hex_Field(std::int32_t value, std::size_t width) {
  // Sixteen chars hold the eight hex digits of any 32-bit value plus the terminator.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<std::uint32_t>(value));
  // Pads with width zeros and then keeps the last width chars. For example, 0x1234 with width 8
  // gives "000000001234" and then "00001234". A negative Long such as -1 gives "FFFFFFFF". A value
  // of 0x1A with width 2 gives "1A".
  const std::string padded = std::string(width, '0') + hex;
  return padded.substr(padded.size() - width);
}

}  // namespace

bool Methods::Module_Version_At_Least(double version) const {
  // True when the module's reported version is at or above the given one.
  return common::HexToDbl(app_.images().Mod_Info.Get(params::info::Module_Ver)) >= version;
}

bool Methods::check_qsm(std::vector<Value>&) {
  // A busy gate returns false before Claim, so the current operation's state stays untouched.
  if (!Busy_Gate()) return false;
  Claim(common::op::check_qsm);
  const params::ParamImages& im = app_.images();
  if (Link_Gate()) {
    if (!im.ModInfo_Valid)
      st_.Com_Err_Msg = common::msg::kNotSupport;
    else if (im.Dev_Gen == 2 || Module_Version_At_Least(kSumModuleVersion))
      devfunc::Check_QSM_main(app_);
    else
      st_.Com_Err_Msg = im.Dev_Gen == 1 ? common::msg::kModuleUndefined : common::msg::kNotSupport;
  }
  return Finish();
}

bool Methods::request_sum(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::request_sum);
  const params::ParamImages& im = app_.images();
  if (Link_Gate()) {
    devfunc::Check_Sum& dlg = app_.forms().Get<devfunc::Check_Sum>();
    // Unlike check_qsm, generation 2 is served without any look at ModInfo_Valid.
    if (im.Dev_Gen == 2) {
      // Read without the dialog, whatever the client's window choice.
      dlg.Load();
      dlg.Form_Activate();
      // args[0] is the by-reference output, filled from the state that the dialog's activation
      // left in Dev_Sum.
      args[0].i = st_.Dev_Sum;
    } else if (im.ModInfo_Valid && Module_Version_At_Least(kSumModuleVersion)) {
      // In display mode the operator sees the modal dialog; otherwise only Load and Form_Activate
      // run, which reach the same Dev_Sum.
      if (st_.Disp_Mode) {
        dlg.ShowModal();
      } else {
        dlg.Load();
        dlg.Form_Activate();
      }
      args[0].i = st_.Dev_Sum;
    } else if (im.ModInfo_Valid) {
      st_.Com_Err_Msg = im.Dev_Gen == 1 ? common::msg::kModuleUndefined : common::msg::kNotSupport;
    } else {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    }
  }
  return Finish();
}

bool Methods::block_store(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::block_store);
  // The fill value is one byte: a wider one would fill with its low byte.
  if (args[2].i < 0 || args[2].i > kByteMax) {
    st_.Com_Err_Msg = common::msg::kInvalidData;
  } else if (Link_Gate() && Module_Gate()) {
    devfunc::Block& dlg = app_.forms().Get<devfunc::Block>();
    if (st_.Disp_Mode)
      dlg.Show();
    else
      dlg.Load();
    // args[0] and args[1] go in as eight hex digits and the fill as two, then OK_Click runs as an
    // operator's press would. For example, 256, 511 and 170 become "00000100", "000001FF" and
    // "AA".
    dlg.FUNC1_FAD.SetText(Hex_Field(args[0].i, 8));
    dlg.FUNC1_LAD.SetText(Hex_Field(args[1].i, 8));
    dlg.FUNC1_DT.SetText(Hex_Field(args[2].i, 2));
    dlg.OK_Click();
    // Only the shown dialog is unloaded; outside display mode it stays loaded.
    if (st_.Disp_Mode) dlg.Unload();
  }
  return Finish();
}

bool Methods::buffer_clear(std::vector<Value>&) {
  if (!Busy_Gate()) return false;
  Claim(common::op::buffer_clear);
  // Runs the same path as the main window's FUNC_2 button.
  if (Link_Gate() && Module_Gate()) app_.remote().FUNC_2_Click();
  return Finish();
}

bool Methods::START_buffer_clear(std::vector<Value>&) {
  if (!Busy_Gate()) return false;
  Claim(common::op::START_buffer_clear);
  // RS-232C links are refused before any gate runs.
  if (st_.Comm_Type == devlink::kRs232c)
    st_.Com_Err_Msg = common::msg::kNotSupport;
  else if (Link_Gate() && Module_Gate())
    app_.remote().FUNC_2_Click();
  // Success here means no message was set, and the method then returns at once without calling
  // Finish. On failure it resets Exec_Code and marks Async_Id as kDoneOther itself.
  if (st_.Com_Err_Msg.empty()) return true;
  st_.Exec_Code = 0;
  st_.Async_Id = kDoneOther;
  return false;
}

}  // namespace automation
