// QSV scripts and the display lines for a client on a folder-tree device:
// start or check a script, follow and break its run, the power-on and
// power-off checks, and text on the device's two display lines.
#include <algorithm>
#include <string>

#include "automation/methods.h"
#include "common/messages.h"
#include "common/text.h"
#include "devfs/folders.h"
#include "devfs/qsv.h"
#include "link/link.h"

namespace automation {

namespace {

constexpr std::size_t kDisplayLine = 16;
// The wait for the device's confirmation of a break. A script that runs
// confirms at once; with none running the device rejects the break or says
// nothing, and every client meanwhile gets "Busy".
constexpr platform::Millis kBreakConfirmMs = 5000;

}  // namespace

bool Methods::Qsv_Gates() {
  if (!Link_Gate()) return false;
  if (app_.images().Dev_Gen != 2 || !qsv_ || !folders_) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
    return false;
  }
  return true;
}

bool Methods::Qsv_Script(std::int16_t code, std::vector<Value>& args, bool start) {
  if (!Busy_Gate()) return false;
  Claim(code);
  st_.Com_Path = args[0].s;
  st_.Com_Path2 = args[1].s;
  if (!Qsv_Gates()) return Finish();
  if (st_.Com_Path.empty()) {
    st_.Com_Err_Msg = common::msg::kFileNotFound;
    return Finish();
  }
  std::string n1, n2, n3;
  const std::string& path = st_.Com_Path;
  // A retry of a script refused after it ran would run it twice: every
  // refusal comes before anything is sent.
  if (!folders_->Full_Path_Check(path, n1, n2, n3) ||
      std::count(path.begin(), path.end(), '\\') != 2 || common::Right(path, 4) != ".QSV" ||
      common::Has_Control(st_.Com_Path2)) {
    st_.Com_Err_Msg = common::msg::kFullPathError;
    return Finish();
  }
  if (start)
    qsv_->UC30_Exec(st_.Com_Path, st_.Com_Path2);
  else
    qsv_->UC31_Exec(st_.Com_Path, st_.Com_Path2);
  const bool ok = Finish();
  if (start) st_.Read_State = 1;
  return ok;
}

bool Methods::qsv_exec(std::vector<Value>& args) {
  return Qsv_Script(common::op::qsv_exec, args, true);
}

bool Methods::qsv_check(std::vector<Value>& args) {
  return Qsv_Script(common::op::qsv_check, args, false);
}

bool Methods::qsv_status(std::vector<Value>& args) {
  args[0].s.clear();
  const std::int16_t found = st_.Exec_Code;
  // Another operation's claim and link are its own, a script's start or
  // check among them: a poll in the middle of its exchange takes its answer.
  if (!Busy_Gate()) return false;
  st_.Exec_Code = common::op::qsv_status;
  if (Qsv_Gates() && qsv_->QSV_Status_Get()) args[0].s = qsv_->QSV_Msg;
  st_.Exec_Code = found;
  return st_.Com_Err_Msg.empty();
}

bool Methods::qsv_break(std::vector<Value>&) {
  const std::int16_t found = st_.Exec_Code;
  if (!Busy_Gate()) return false;
  st_.Exec_Code = common::op::qsv_break;
  if (Qsv_Gates()) {
    qsv_->Break_Seen = false;
    if (!qsv_->Poll_Then_Break()) {
      st_.Exec_Code = found;
      return false;
    }
    bool failed = false;
    const auto settled = [&] {
      failed = !qsv_->QSV_Status_Get();
      return failed || qsv_->Break_Seen || qsv_->Break_Refused;
    };
    // A run whose end mark was read has nothing left to break: no break was
    // sent, and the device would have rejected it.
    const bool answered = qsv_->End_Read || app_.loop().WaitUntil(settled, kBreakConfirmMs);
    if (failed) {
      st_.Exec_Code = found;
      return false;
    }
    if (!answered)
      st_.Com_Err_Msg = common::msg::kTimeOut01;
    else if (qsv_->Break_Seen)
      st_.Com_Err_Msg = common::Has(qsv_->QSV_Msg, "BREAK") ? qsv_->QSV_Msg : "[BREAK]";
    else
      st_.Com_Err_Msg = common::msg::kUnsupportedCommand;
  }
  st_.Exec_Code = found;
  st_.Read_State = 1;
  return st_.Com_Err_Msg.empty();
}

bool Methods::Qsv_Check_Run(std::int16_t code, bool start) {
  if (!Busy_Gate()) return false;
  Claim(code);
  if (Qsv_Gates()) start ? qsv_->UC60_Exec() : qsv_->UC61_Exec();
  return Finish();
}

bool Methods::qsv_start_chk(std::vector<Value>&) {
  return Qsv_Check_Run(common::op::qsv_start_chk, true);
}

bool Methods::qsv_end_chk(std::vector<Value>&) {
  return Qsv_Check_Run(common::op::qsv_end_chk, false);
}

bool Methods::Led_Line(std::int16_t code, const std::string& text, bool first) {
  if (!Busy_Gate()) return false;
  Claim(code);
  if (Qsv_Gates()) {
    // A control character would end the line early or start another one.
    if (text.size() != kDisplayLine || common::Has_Control(text))
      st_.Com_Err_Msg = common::msg::kDisplayFormatError;
    else
      first ? folders_->UC40_Exec(text) : folders_->UC41_Exec(text);
  }
  return Finish();
}

bool Methods::led_disp1(std::vector<Value>& args) {
  return Led_Line(common::op::led_disp1, args[0].s, true);
}

bool Methods::led_disp2(std::vector<Value>& args) {
  return Led_Line(common::op::led_disp2, args[0].s, false);
}

}  // namespace automation
