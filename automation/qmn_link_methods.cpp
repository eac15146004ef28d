// QMN menu files, the version numbers, and the link's state for a client:
// the communication break, dropping the TCP link, the link check without
// traffic and the power check.
#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "automation/methods.h"
#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/link.h"
#include "params/fields.h"
#include "params/receive.h"
#include "scripts/qmn.h"

namespace automation {

namespace {

// A four-character version text read as a decimal number; false when it
// holds anything but digits.
bool Decimal_Version(const std::string& text, std::int32_t& value) {
  if (text.empty()) return false;
  std::int32_t v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

std::int32_t Soft_Version() {
  const int major = MOVRA_VERSION_MAJOR % 100;
  const int minor = MOVRA_VERSION_MINOR % 100;
  return major * 100 + minor;
}

}  // namespace

bool Methods::qmn_set(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::qmn_set);
  st_.Com_Path = common::Upper(args[0].s);
  if (!Link_Gate() || !Module_Device_Gate()) return Finish();
  if (const char* why = Name_Refusal(st_.Com_Path, common::msg::kFileNotFound)) {
    st_.Com_Err_Msg = why;
  } else {
    // Hidden whatever the display mode: the client runs the file itself.
    scripts::SI_exec& dlg = app_.forms().Get<scripts::SI_exec>();
    dlg.Load();
    dlg.OK_Click();
  }
  return Finish();
}

bool Methods::qmn_exec(std::vector<Value>&) {
  if (!Busy_Gate()) return false;
  Claim(common::op::qmn_exec);
  if (!Link_Gate()) return Finish();
  if (Module_Device_Gate()) {
    scripts::SI_exec& dlg = app_.forms().Get<scripts::SI_exec>();
    dlg.Load();
    dlg.qmn_exec();
  }
  const bool ok = Finish();
  st_.Read_State = 1;
  return ok;
}

bool Methods::get_ver(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  const params::ParamImages& im = app_.images();
  if (im.Dev_Gen == 2) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
    return false;
  }
  Claim(common::op::get_ver);
  if (!Link_Gate()) return Finish();
  std::int32_t pramble = 0, module = 0;
  if (im.ModInfo_Valid) {
    // A version text with a hex letter has no decimal reading: refused
    // rather than read as some other number.
    if (!Decimal_Version(im.Mod_Info.Get(params::info::Pramble_Ver), pramble) ||
        !Decimal_Version(im.Mod_Info.Get(params::info::Module_Ver), module)) {
      st_.Com_Err_Msg = common::msg::kInvalidData;
      return Finish();
    }
  }
  args[0].i = pramble;
  args[1].i = module;
  args[2].i = Soft_Version();
  return Finish();
}

void Methods::End_Running_Operation() {
  if (st_.Exec_Code == 0 && !st_.Op_Held) return;
  const std::string said = st_.Com_Err_Msg;
  // Every wait of the running operation ends at its next look.
  st_.Op_TimeUp = true;
  st_.Rcv_TimeUp = true;
  st_.Snd_TimeUp = true;
  st_.Ctrl_Area = false;
  // A two-phase select cut short has no second phase to come.
  st_.Sel_Phase = 0;
  // Cut already: a second break changes nothing of it.
  if (common::Cut(st_)) return;
  cut_text_ = said.empty() ? common::msg::kTimeOut01 : said;
  // A handed-off run is under way until its end has run: its collection is
  // armed, or its time-out came and the procedure it posted waits its turn.
  const bool run_end_due = st_.Async_Wait || app_.link().Timeout_Posted();
  if (!st_.Op_Held && !run_end_due) {
    // A claim nobody will give back.
    st_.Exec_Code = 0;
    return;
  }
  // The claim is marked cut and stays held until its owner has unwound
  // through its failure exit and the reset after the cut, so no other call
  // gets in meanwhile. A handed-off run keeps its code until its end, which
  // takes the claim.
  st_.Op_Cut = true;
  app_.link().Resync();
  // A handed-off run: no completion may come for it any more. Its time-out
  // procedure ends it once no break is under way (a box it shows never
  // holds a break's answer), and the reset after the cut then takes and
  // acknowledges what the device sent.
  if (!run_end_due) return;
  cut_run_id_ = app_.link().Async_Cut();
  // The claim's holder is a call waiting for the run's end (a device
  // function's window): a break under way below that call cannot end before
  // it, so the run's end does not wait for those.
  cut_run_floor_ = st_.Op_Held ? breaks_ - 1 : 0;
}

void Methods::Post_Cut_Run_End() {
  if (cut_run_id_ == 0) return;
  app_.loop().Post([this, alive = std::weak_ptr<char>(alive_)] {
    if (!alive.expired()) Cut_Run_End();
  });
}

void Methods::Cut_Run_End() {
  // A break still under way posts it again as it leaves.
  if (breaks_ > cut_run_floor_ || cut_run_id_ == 0) return;
  // Its time-out procedure runs under the run's claim, whose release resets
  // the device.
  cut_run_floor_ = 0;
  app_.link().Async_Cut_End(std::exchange(cut_run_id_, 0));
}

bool Methods::comm_break(std::vector<Value>& args) {
  const bool ended = st_.Exec_Code != 0;
  ++breaks_;
  struct Leaving {
    Methods& m;
    ~Leaving() {
      if (--m.breaks_ <= m.cut_run_floor_) m.Post_Cut_Run_End();
    }
  } leaving{*this};
  End_Running_Operation();
  const std::string& address = args[0].s;
  std::string own;
  if (address.empty())
    own = common::msg::kNotIpAddress;
  else if (!app_.remote().hooks().comm_break_exec(address))
    own = common::msg::kCommBreakFailed;
  if (!own.empty()) {
    st_.Com_Err_Msg = own;
  } else if (!ended) {
    st_.Com_Err_Msg.clear();
  } else if (st_.Com_Err_Msg.empty()) {
    // The operation cut short must never read as a success to its client.
    st_.Com_Err_Msg = common::msg::kTimeOut01;
  }
  return own.empty();
}

bool Methods::ether_close(std::vector<Value>&) {
  if (!Busy_Gate()) return false;
  st_.Com_Err_Msg.clear();
  if (st_.Comm_Err != 0) return true;
  if (app_.images().Dev_Gen != 2)
    st_.Com_Err_Msg = common::msg::kNotSupport;
  else
    app_.link().Winsock1_Close();
  return Finish();
}

bool Methods::com_check2(std::vector<Value>&) {
  if (!Busy_Gate()) return false;
  Claim(common::op::com_check2);
  if (st_.Comm_Err != 0)
    st_.Com_Err_Msg = std::string(common::msg::kNotConnected02) + st_.Err_Suffix;
  return Finish();
}

bool Methods::power_check(std::vector<Value>&) { return false; }

}  // namespace automation
