#include "automation/methods.h"

#include <exception>

#include "common/hexname.h"
#include "common/messages.h"
#include "params/fields.h"

namespace automation {

Methods::Methods(mainwin::Application& app) : app_(app), st_(app.state()) {}

bool Methods::Run(const MethodEntry& method, std::vector<Value>& args) {
  const std::uint64_t before = claim_serial_;
  bool result = false;
  try {
    result = (this->*method.run)(args);
  } catch (...) {
    // Nothing else would give the code back: every later call would be Busy.
    if (claim_serial_ != before && st_.Exec_Code > 0) st_.Exec_Code = 0;
    st_.Com_Err_Msg = std::string(common::msg::kUnexpected) + method.name + ".";
    throw;
  }
  if (!result && claim_serial_ != before && st_.Com_Err_Msg.empty())
    st_.Com_Err_Msg = !st_.Err_Msg.empty()
                          ? st_.Err_Msg
                          : std::string(common::msg::kUnexpected) + method.name + ".";
  return result;
}

std::string Methods::Status_Text() const {
  if (noted_ && note_serial_ == claim_serial_ && st_.Exec_Code > 0) return note_;
  return st_.Com_Err_Msg;
}

void Methods::Note(const std::string& text) {
  if (st_.Exec_Code > 0) {
    // A client's operation runs: its own text stays for its result.
    note_ = text;
    noted_ = true;
    note_serial_ = claim_serial_;
  } else {
    st_.Com_Err_Msg = text;
  }
}

bool Methods::Busy_Gate() {
  if (st_.Exec_Code == 0) return true;
  Note(kBusy);
  return false;
}

void Methods::Claim(std::int16_t code) {
  ++claim_serial_;
  noted_ = false;
  st_.Exec_Code = code;
  st_.Com_Err_Msg.clear();
}

bool Methods::Finish() {
  const bool ok = st_.Com_Err_Msg.empty();
  st_.Exec_Code = 0;
  return ok;
}

bool Methods::Link_Gate() {
  if (st_.Comm_Err == 0) return true;
  st_.Com_Err_Msg = common::msg::kNotConnected01;
  return false;
}

bool Methods::Module_Gate() {
  const params::ParamImages& im = app_.images();
  if (im.Dev_Gen == 1 && common::HexToDbl(im.Mod_Info.Get(params::info::Module_Ver)) == 0) {
    st_.Com_Err_Msg = common::msg::kModuleUndefined;
    return false;
  }
  return true;
}

bool Methods::status(std::vector<Value>& args) {
  args[0].s = Status_Text();
  return true;
}

bool Methods::display_type(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  mainwin::Remote& r = app_.remote();
  mainwin::RemoteHooks& h = r.hooks();
  if (args[0].s == "ON") {
    st_.Disp_Mode = true;
    h.TreeWindow_Show();
    r.Show();
    if (st_.Read_State != 2) {
      st_.Full_Refresh = true;
      r.Comm_Test_Click();
      st_.Read_State = 2;
    }
    st_.Com_Display = true;
    st_.Full_Refresh = true;
  } else {
    st_.Disp_Mode = false;
    h.TreeWindow_Hide();
    r.Hide();
    st_.Com_Display = false;
    st_.Full_Refresh = false;
  }
  return true;
}

bool Methods::univ_cmd2_v8(std::vector<Value>&) {
  Note(common::msg::kNotSupport);
  return false;
}

}  // namespace automation
