#include "devfunc/dev_func.h"

#include <exception>
#include <memory>
#include <utility>

#include "common/claim.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "params/fields.h"

namespace devfunc {
namespace {

using common::Has;
using common::Mid;
using Ack = devlink::Link::Ack;

constexpr char kCr[] = "\r";

int Hex_Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The sums of one reply: kind 1 "[SUM" with four digits, kind 2 "[WSUM"
// with eight, which wins; text is what the completion box shows.
struct Sum {
  int kind = 0;
  std::uint32_t value = 0;
  std::string text;
};

Sum Sum_Of(const std::string& reply) {
  Sum s;
  std::size_t at = reply.find("[SUM");
  if (at != std::string::npos) {
    const std::string digits = reply.substr(at + 4, 4);
    s = {1, Leading_Hex(digits, 4), "0000" + digits};
  }
  at = reply.find("[WSUM");
  if (at != std::string::npos) {
    const std::string digits = reply.substr(at + 5, 8);
    s = {2, Leading_Hex(digits, 8), digits};
  }
  return s;
}

}  // namespace

std::uint32_t Leading_Hex(const std::string& text, std::size_t count) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < text.size() && i < count; ++i) {
    const int d = Hex_Digit(text[i]);
    if (d < 0) break;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

std::string Error_Stop_Text(std::string reply) {
  auto drop = [&reply](std::size_t n) { reply.erase(0, std::min(n, reply.size())); };
  if (Has(reply, "[SUM")) drop(11);
  if (Has(reply, "[WSUM")) drop(16);
  if (Has(reply, "[PASS]")) drop(8);
  if (!reply.empty()) reply.pop_back();
  return reply;
}

DEV_FUNC::DEV_FUNC(platform::FormRegistry& forms, common::ProgramState& state, devlink::Link& link,
                   platform::MessageBoxService& boxes, params::ParamImages& images,
                   mainwin::Remote& remote)
    : Form(forms, "DEV_FUNC"),
      state_(state),
      link_(link),
      boxes_(boxes),
      images_(images),
      remote_(remote) {
  SetCaption("Device Function");
  Move(0, 0, 4260, 2565);
  SetCloseEnabled(false);
  DEV_NM.Move(240, 150, 3735, 375);
  Label1.SetCaption("Address");
  Label1.Move(240, 660, 1080, 255);
  Label2.SetCaption("Buffer");
  Label2.Move(1560, 660, 1080, 255);
  Label3.SetCaption("Rom");
  Label3.Move(2880, 660, 1080, 255);
  Dev_adr.Move(240, 960, 1080, 285);
  Dev_AF.Move(1560, 960, 1080, 285);
  Dev_ROM.Move(2880, 960, 1080, 285);
  DEV_NEXT.SetCaption("Next");
  DEV_NEXT.Move(600, 1500, 1215, 450);
  DEV_OK.SetCaption("Cancel");
  DEV_OK.SetCancel(true);
  DEV_OK.Move(2400, 1500, 1215, 450);
  DEV_NEXT.OnClick = [this] { DEV_NEXT_Click(); };
  DEV_OK.OnClick = [this] { DEV_OK_Click(); };
}

void DEV_FUNC::Form_Load() {
  started_ = false;
  Dev_adr.SetCaption("");
  Dev_AF.SetCaption("");
  Dev_ROM.SetCaption("");
  DEV_NEXT.SetEnabled(false);
  DEV_OK.SetEnabled(false);
}

void DEV_FUNC::Form_Activate() {
  // Activation comes again whenever the dialog is brought to the front;
  // only the first one of a load runs the function.
  if (started_) return;
  started_ = true;
  Dev_Name_ = {"", "E.P.R", "COPY", "ERASE", "READ", "BLANK", "PROGRAM"};
  Dev_Cmd_ = {"",
              std::string("VF") + kCr + "V" + kCr,
              std::string("V8") + kCr + "V" + kCr,
              std::string("VC") + kCr + "V" + kCr,
              std::string("VE") + kCr + "V" + kCr,
              std::string("V9") + kCr + "V" + kCr,
              std::string("VD") + kCr + "V" + kCr};
  func_ = state_.Dev_mode >= 0 && state_.Dev_mode <= 6 ? state_.Dev_mode : 0;
  SetCaption(Dev_Name_[func_]);
  Func_Exec();
}

void DEV_FUNC::Func_Exec() {
  Pointer(platform::kPointerHourglass);
  state_.Dev_Sum = 0;
  DEV_NM.SetCaption(Dev_Name_[func_]);
  if (link_.Reset_ESC() == 0) {
    Failure_End();
    return;
  }
  if (link_.Command_Send2(Dev_Cmd_[func_]) != 0) {
    link_.Reset_ESC();
    Failure_End();
    return;
  }
  if (state_.Comm_Type == devlink::kEthernet && !Synchronous_Code()) {
    state_.Dev_Func_Run = state_.Dev_mode;
    state_.Async_Id = kDevFuncAsyncId;
    // What came behind the echo starts the answer.
    link_.Async_Arm(state_.Dev_TimeOut, true);
    return;
  }
  Poll();
}

void DEV_FUNC::First_Yield() {
  if (state_.Sleep_Time > 0) loop().Pause(state_.Sleep_Time);
  loop().DoEvents();
}

void DEV_FUNC::Poll() {
  devlink::MinuteWait wait(link_, state_.Dev_TimeOut);
  const common::Restore<devlink::MinuteWait*> current(wait_, &wait);
  // An answer that shared a read with the last echo starts the reply.
  std::string reply = std::exchange(link_.link_state().Echo_Rest, std::string());
  devlink::AnswerCollector marked(reply, {"]", "%"});
  devlink::AnswerCollector ended_by(reply, {"[C]", "[D]", "%"});
  bool unread = !reply.empty();
  for (;;) {
    First_Yield();
    if (state_.Dev_mode == 0) {
      Run_End(reply, false, 0, "", false);
      return;
    }
    if (wait.Over()) {
      link_.Timer1.SetEnabled(false);
      Time_Out_End();
      return;
    }
    std::string r = link_.Take_Arrived(state_.Comm_Type);
    if (!marked.Add(r)) {
      link_.Answer_Overflow();
      Time_Out_End();
      return;
    }
    if (r.empty() && !unread) loop().WaitEvents();
    unread = false;
    if (!marked.Ended()) continue;

    if (!ended_by.Ended()) continue;
    // A "[C]" the device sent with the "[D]" is read with it, as in one piece.
    link_.Collect_Under_Way(reply);
    const bool ethernet = state_.Comm_Type == devlink::kEthernet;
    link_.Take_Marks(
        reply, ethernet && Copy_Ack_Rule(reply, state_.Dev_mode) ? Ack::kAlways : Ack::kEthernet);
    // The operator's turn at a verify stop has no time limit; Next starts
    // the minutes again.
    wait.Stop();
    const Sum sum = Sum_Of(reply);
    if (sum.kind != 0) state_.Dev_Sum = static_cast<std::int32_t>(sum.value);
    if (Has(reply, "[C]") || Has(reply, "[D]")) {
      Run_End(reply, false, 0, "", false);
      return;
    }
    if (!Has(reply, "CONT")) {
      Run_End(reply, true, 0, "", false);
      return;
    }
    if (state_.Exec_Code >= 1) {
      state_.Com_Err_Msg = common::msg::kFunctionError;
      Run_End(reply, false, 0, "", false);
      return;
    }
    Verify_Stop(reply);
    reply.clear();
    marked.Restart();
    ended_by.Restart();
  }
}

bool DEV_FUNC::Copy_Ack_Rule(const std::string& reply, int function) const {
  return Has(reply, "[C]") && function == 2 &&
         images_.Mod_Info.Get(params::info::Module_Ver).substr(0, 3) == "043" &&
         common::ByteToMoji(images_.Prm_Blk1.Get(params::blk1::Cm_Name)) == "FH219S1";
}

void DEV_FUNC::Verify_Stop(const std::string& reply) {
  Data_Disp(reply);
  DEV_NEXT.SetEnabled(true);
  DEV_OK.SetEnabled(true);
  DEV_NEXT.SetFocus();
  Pointer(platform::kPointerDefault);
}

void DEV_FUNC::Data_Disp(const std::string& text) {
  const std::size_t at1 = text.find('[');
  const std::size_t at2 = text.find(']');
  const long p1 = at1 == std::string::npos ? 0 : static_cast<long>(at1) + 1;
  const long p2 = at2 == std::string::npos ? 0 : static_cast<long>(at2) + 1;
  Dev_adr.SetCaption(Mid(text, static_cast<std::size_t>(p1 + 1), 6));
  if (p2 - p1 > 8) {
    Dev_AF.SetCaption(Mid(text, static_cast<std::size_t>(p1 + 8), 2));
    Dev_ROM.SetCaption(Mid(text, static_cast<std::size_t>(p1 + 10), 2));
  } else {
    Dev_AF.SetCaption("");
    Dev_ROM.SetCaption("");
  }
}

void DEV_FUNC::Run_End(const std::string& reply, bool error_stop, int sum_kind,
                       const std::string& sum_text, bool async) {
  const std::string name = Dev_Name_[func_];
  state_.Dev_mode = 0;
  remote_.Beep();
  Close();
  if (error_stop) {
    Report(Error_Stop_Text(reply));
  } else {
    if (name == "COPY") {
      remote_.C_file.SetCaption("");
      remote_.C_file.SetToolTipText("");
    }
    if (async && state_.Exec_Code < 1) {
      std::string text = name + " is finished.";
      if (sum_kind != 0) text += "\r\nSUM = " + sum_text;
      boxes_.Show(text, platform::kMbInformation, "Device Function");
    }
  }
  // A command the device accepted but has not ended is awaited, not reset.
  if (!state_.D_Pending) link_.Reset_ESC();
  Pointer(platform::kPointerDefault);
  if (!async) Release_Started();
}

void DEV_FUNC::Report(const std::string& text) {
  if (state_.Exec_Code >= 1) {
    state_.Com_Err_Msg = text;
    return;
  }
  remote_.Beep();
  boxes_.Show(text, platform::kMbCritical, "Movra ERR");
}

void DEV_FUNC::Failure_End() {
  // A run a break cut ends as its time-out, whatever its refused step said.
  if (state_.Err_Msg.empty() || common::Cut(state_)) state_.Err_Msg = common::msg::kTimeOut01;
  Report(state_.Err_Msg);
  Pointer(platform::kPointerDefault);
  Close();
  Release_Started();
}

void DEV_FUNC::Release_Started() {
  // A START_ method leaves its code to the completion; a run that ended
  // without one must still let END_status see it and free the program.
  if (state_.Exec_Code < 1 || Synchronous_Code()) return;
  state_.Async_Id = kDevFuncDoneId;
  state_.Exec_Code = 0;
}

bool DEV_FUNC::Synchronous_Code() const {
  return state_.Exec_Code >= common::op::device_erase && state_.Exec_Code <= common::op::blank;
}

void DEV_FUNC::Time_Out_End() {
  // The time-out is what is reported, whatever an earlier step left.
  state_.Err_Msg = common::msg::kTimeOut01;
  Failure_End();
}

void DEV_FUNC::Finish_Async() {
  if (state_.Exec_Code >= 1) {
    if (state_.Async_Id == kDevFuncAsyncId) state_.Async_Id = kDevFuncDoneId;
  } else {
    state_.Async_Id = 0;
  }
  state_.Exec_Code = 0;
}

void DEV_FUNC::Dev_End() {
  try {
    // The collection's minutes ended with its answer; a run that goes on
    // gets new ones from a partial answer or from Next.
    devlink::MinuteWait wait(link_, state_.Dev_TimeOut, false);
    const common::Restore<devlink::MinuteWait*> current(wait_, &wait);
    std::string piece = std::exchange(state_.Async_Buf, std::string());
    devlink::AnswerCollector marked(piece, {"]", "%"});
    Sum sum;
    bool analyse = true;  // the receiver's piece holds an end
    for (;;) {
      if (analyse) {
        // A "[C]" the device sent with a "[D]" is read with it, as in one
        // piece.
        link_.Collect_Under_Way(piece);
        // A piece that ends on "]" alone is acknowledged as the others are.
        link_.Take_Marks(
            piece, Copy_Ack_Rule(piece, state_.Dev_Func_Run) ? Ack::kAlways : Ack::kAtMode, true);
        const Sum got = Sum_Of(piece);
        if (got.kind != 0) {
          sum = got;
          state_.Dev_Sum = static_cast<std::int32_t>(sum.value);
        }
        if (Has(piece, "[C]") || Has(piece, "[D]")) break;
        if (Has(piece, "%") && !Has(piece, "CONT")) {
          link_.Timer1.SetEnabled(false);
          Run_End(piece, true, 0, "", true);
          Finish_Async();
          return;
        }
        if (Has(piece, "%")) {
          if (state_.Exec_Code >= 1) {
            state_.Com_Err_Msg = common::msg::kFunctionError;
            break;
          }
          Verify_Stop(piece);
        } else if (!wait.Running()) {
          // A run that went quiet after a partial answer ends as a time-out.
          wait.Rearm();
        }
        piece.clear();
        marked.Restart();
      }
      First_Yield();
      if (state_.Dev_mode == 0) state_.Dev_Func_Run = 0;
      if (wait.Over()) {
        Dev_Timeout();
        return;
      }
      std::string r = link_.Take_Arrived(state_.Comm_Type);
      if (!marked.Add(r)) {
        link_.Answer_Overflow();
        Dev_Timeout();
        return;
      }
      if (r.empty()) loop().WaitEvents();
      if (state_.Dev_Func_Run == 0) break;
      analyse = marked.Ended();
    }
    link_.Timer1.SetEnabled(false);
    Run_End(piece, false, sum.kind, sum.text, true);
    Finish_Async();
  } catch (const std::exception&) {
    link_.Timer1.SetEnabled(false);
    if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
    Report(state_.Err_Msg);
    Pointer(platform::kPointerDefault);
    Finish_Async();
    Close();
  }
}

void DEV_FUNC::Dev_Timeout() {
  link_.Timer1.SetEnabled(false);
  state_.Err_Msg = common::msg::kTimeOut01;
  Report(state_.Err_Msg);
  Pointer(platform::kPointerDefault);
  state_.Async_Buf.clear();
  Finish_Async();
  Close();
}

void DEV_FUNC::DEV_NEXT_Click() {
  Pointer(platform::kPointerHourglass);
  DEV_NEXT.SetEnabled(false);
  DEV_OK.SetEnabled(false);
  // The run's wait takes its minutes again.
  if (wait_)
    wait_->Rearm();
  else
    link_.Timer1_Arm(state_.Dev_TimeOut);
  link_.Comm_Clear(state_.Comm_Type);
  link_.Comm_Send(state_.Comm_Type, " ");
}

void DEV_FUNC::DEV_OK_Click() {
  Pointer(platform::kPointerHourglass);
  state_.Dev_mode = 0;
  link_.Reset_ESC();
  Pointer(platform::kPointerDefault);
  Close();
}

void DEV_FUNC::Pointer(int pointer) {
  if (IsLoaded()) SetMousePointer(pointer);
}

void DEV_FUNC::Close() {
  if (IsLoaded()) Unload();
}

namespace {

// A dialog an earlier run left loaded would take the next activation for a
// repeat of its own and run nothing: every run starts from a fresh load.
// False while a run of it is still under way (its modal wait on the stack)
// or it cannot be closed.
bool Fresh_Load(DEV_FUNC& dlg) {
  if (dlg.IsModal()) return false;
  if (dlg.IsLoaded() && !dlg.Unload()) return false;
  dlg.Load();
  return true;
}

}  // namespace

void Wire_Dev_Func(mainwin::Application& app) {
  platform::FormRegistry& forms = app.forms();
  forms.SetFactory<DEV_FUNC>([&app] {
    return std::make_unique<DEV_FUNC>(app.forms(), app.state(), app.link(), app.boxes(),
                                      app.images(), app.remote());
  });
  app.link().Register_Async(
      kDevFuncAsyncId, [&forms] { forms.Get<DEV_FUNC>().Dev_End(); },
      [&forms] { forms.Get<DEV_FUNC>().Dev_Timeout(); });
  app.remote().hooks().DEV_FUNC_Show = [&forms] {
    DEV_FUNC& dlg = forms.Get<DEV_FUNC>();
    // Still running: this request is not run.
    if (!Fresh_Load(dlg)) return;
    dlg.ShowModal();
  };
}

void Device_Function_Method(mainwin::Application& app, std::int16_t dev_mode) {
  common::ProgramState& state = app.state();
  state.Com_Err_Msg.clear();
  DEV_FUNC& dlg = app.forms().Get<DEV_FUNC>();
  if (!Fresh_Load(dlg)) {
    state.Com_Err_Msg = common::msg::kFunctionError;
    return;
  }
  state.Dev_mode = dev_mode;
  if (state.Disp_Mode)
    dlg.ShowModal();
  else
    dlg.Form_Activate();
}

}  // namespace devfunc
