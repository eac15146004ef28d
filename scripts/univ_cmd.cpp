/*
 * Runs universal commands on the programmer and drives the dialog that starts them. univ_cmd_exec
 * sends one V00 or V01 line and either waits for the answer itself or arms the link's asynchronous
 * receiver, leaving univ_cmd_exec_END or univ_cmd_exec_Timeout to finish. new_univ_cmd_exec sends
 * each part file as a V02 frame; when handed off, new_univ_cmd_exec_END sends the next part until
 * none remain. Every path shares the state's Async_Id, Exec_Code and error text, and each end
 * leaves a done marker or zero in Async_Id and resets Exec_Code.
 */
#include "scripts/univ_cmd.h"

#include <exception>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "mainwin/application.h"
#include "params/fields.h"

namespace scripts {
namespace {

using common::Has;
namespace msg = common::msg;

constexpr char kCr[] = "\r";
const char kErrorTitle[] = "Movra Error";

// Used to strip the trailing '%' end mark from stored failure text: "Time out %" becomes "Time out
// ".
std::string Less_Last(std::string text) {
  if (!text.empty()) text.pop_back();
  return text;
}

// The two results of a two-argument answer: before the first blank, and
// from after it up to the end mark. An answer that only accepted the
// command ("[D]") ends its second result there.
bool Split_Results(const std::string& reply, std::string& first, std::string& second) {
  // Example: "12 34[C]" gives blank 2 and end 5, so first is "12" and second is "34". A mark that
  // appears before the blank is ignored; with no usable mark, second runs to the end of the reply.
  // Without a blank, nothing is written and the result is false.
  const std::size_t blank = reply.find(' ');
  if (blank == std::string::npos) return false;
  std::size_t end = reply.find("[C]");
  if (end == std::string::npos || end < blank) end = reply.find("[D]");
  if (end == std::string::npos || end < blank) end = reply.size();
  first = reply.substr(0, blank);
  second = reply.substr(blank + 1, end - blank - 1);
  return true;
}

}  // namespace

UnivCmd::UnivCmd(mainwin::Application& app)
    : app_(app), st_(app.state()), link_(app.link()), boxes_(app.boxes()) {
  // Ids 71 and 81 share one completion handler, and all three ids share the time-out handler. The
  // destructor unregisters them so the callbacks capturing this cannot outlive the object.
  link_.Register_Async(
      kUnivAsyncId, [this] { univ_cmd_exec_END(); }, [this] { univ_cmd_exec_Timeout(); });
  link_.Register_Async(
      kUniv2AsyncId, [this] { univ_cmd_exec_END(); }, [this] { univ_cmd_exec_Timeout(); });
  link_.Register_Async(
      kNewUnivAsyncId, [this] { new_univ_cmd_exec_END(); }, [this] { univ_cmd_exec_Timeout(); });
  platform::FormRegistry& forms = app.forms();
  forms.SetFactory<univ_cmd>(
      [this, &forms, &app] { return std::make_unique<univ_cmd>(forms, *this, app); });
  app.remote().hooks().univ_cmd_Show = [&forms] {
    try {
      forms.Get<univ_cmd>().ShowModal();
    } catch (const platform::ControlError&) {
      // Already on the screen.
    }
  };
}

UnivCmd::~UnivCmd() {
  link_.Unregister_Async(kUnivAsyncId);
  link_.Unregister_Async(kUniv2AsyncId);
  link_.Unregister_Async(kNewUnivAsyncId);
}

void UnivCmd::Failure_Report(const std::string& stored, bool cut_last, bool reset) {
  st_.Com_Err_Msg = cut_last ? Less_Last(stored) : stored;
  // Exec_Code below 1 shows a box; otherwise Com_Err_Msg alone carries the text to the client. A
  // reset sends RESET, pauses, then clears the current Comm_Type line, in that order.
  if (st_.Exec_Code < 1) boxes_.Show(st_.Com_Err_Msg, platform::kMbCritical, kErrorTitle);
  if (!reset) return;
  link_.Reset_ESC();
  app_.loop().Pause(500);
  link_.Comm_Clear(st_.Comm_Type);
}

void UnivCmd::Finish_Run() {
  // Example: with a positive Exec_Code, Async_Id 71 becomes 255 and 81 becomes 82. With Exec_Code
  // 0, either id is cleared to 0.
  if (st_.Exec_Code > 0) {
    if (st_.Async_Id == kUnivAsyncId) st_.Async_Id = kUnivDoneId;
    if (st_.Async_Id == kUniv2AsyncId) st_.Async_Id = kUniv2DoneId;
  } else if (st_.Async_Id == kUnivAsyncId || st_.Async_Id == kUniv2AsyncId) {
    // Only this operation's id: another's done marker stays for its client.
    st_.Async_Id = 0;
  }
  st_.Exec_Code = 0;
}

bool UnivCmd::Run_Failed(const std::string& stored, std::string& opt1, std::string& opt2,
                         bool cut_last) {
  Failure_Report(stored, cut_last);
  opt1.clear();
  opt2.clear();
  Finish_Run();
  return false;
}

void UnivCmd::Hand_Off() {
  // An answer that came before the receiver was armed raised its arrival
  // event already: it starts the collection.
  std::string waiting = link_.Take_Arrived(st_.Comm_Type);
  link_.link_state().Echo_Rest += waiting;
  link_.Async_Arm(st_.Dev_TimeOut, true);
}

bool UnivCmd::univ_cmd_exec(std::string& cmd_file, std::string& res_file, std::string& opt1,
                            std::string& opt2, std::int16_t& Univ_Mode, std::int16_t handoff_id) {
  Univ_Opt_Flag = 0;
  try {
    // A Door failure clears the line and both options but sends no RESET, and it leaves Exec_Code
    // and Async_Id unchanged.
    if (std::string text; !link_.Door(text)) {
      if (st_.Exec_Code < 1)
        boxes_.Show(text, platform::kMbCritical, "Movra ERROR");
      else
        st_.Com_Err_Msg = text;
      app_.loop().Pause(500);
      link_.Comm_Clear(st_.Comm_Type);
      opt1.clear();
      opt2.clear();
      return false;
    }
    if (const char* why = Univ_Refusal(cmd_file, res_file, opt1, opt2))
      return Run_Failed(std::string(why) + " %", opt1, opt2);

    platform::ListBox& listed = app_.remote().PC_file;
    // When PC_file lists exactly 2048 names, res_file must already be one of them; otherwise the
    // run fails with its message left uncut.
    if (listed.ListCount() == 2048) {
      bool found = false;
      for (int i = 0; i < listed.ListCount() && !found; ++i) found = listed.List(i) == res_file;
      if (!found) return Run_Failed(msg::kModuleFileFull, opt1, opt2, false);
    }

    // With both options empty, V00 is used whatever mode was asked. With options, the line is
    // "V01" followed by the four fields, each through common::Upper and separated by blanks; CR,
    // "V", CR always follow.
    if (opt1.empty() && opt2.empty()) Univ_Mode = 0;
    std::string line;
    if (Univ_Mode != 0) {
      line = "V01" + common::Upper(cmd_file) + " " + common::Upper(res_file) + " " +
             common::Upper(opt1) + " " + common::Upper(opt2);
    } else {
      line = "V00" + common::Upper(cmd_file) + " " + common::Upper(res_file);
    }
    line += std::string(kCr) + "V" + kCr;

    const int type = st_.Comm_Type;
    link_.Comm_Clear(type);
    link_.Dummy_Cmd();
    // A zero from Reset_ESC, which comes after a line clear and a dummy command, is reported as
    // not connected.
    if (link_.Reset_ESC() == 0)
      return Run_Failed(std::string(msg::kNotConnected00) + " %", opt1, opt2);
    link_.Comm_Clear(type);
    if (link_.Command_Send2(line) != 0) {
      const std::string text = st_.Err_Msg == msg::kUnsupportedCommand
                                   ? std::string(msg::kCommandNotSupport) + " %"
                                   : st_.Err_Msg + "%";
      return Run_Failed(text, opt1, opt2);
    }

    // On Ethernet the answer is handed off unless Exec_Code is op::univ_cmd. Univ_Opt_Flag tells
    // univ_cmd_exec_END whether to split two results, and true returns while the run is still
    // open.
    if (type == devlink::kEthernet && st_.Exec_Code != common::op::univ_cmd) {
      st_.Async_Id = handoff_id;
      Univ_Opt_Flag = Univ_Mode;
      Hand_Off();
      return true;
    }

    // Anything already echoed starts the reply, and collection stops at "[C]", "[D]" or "%". A
    // time-out replaces the reply with the time-out text, so the run fails below.
    std::string reply = std::exchange(link_.link_state().Echo_Rest, std::string());
    devlink::AnswerCollector answer(reply, {"[C]", "[D]", "%"});
    if (!link_.Wait_Answer(answer, st_.Dev_TimeOut, false))
      reply = std::string(msg::kTimeOut01) + " %";
    link_.Take_Marks(reply);
    link_.Timer1.SetEnabled(false);
    if (!Has(reply, "[C]") && !Has(reply, "[D]")) return Run_Failed(reply, opt1, opt2);
    if (Univ_Mode != 0) Split_Results(reply, opt1, opt2);
    Finish_Run();
    return true;
  } catch (const std::exception&) {
    link_.Timer1.SetEnabled(false);
    return Run_Failed(std::string(msg::kUnivCommandExecError) + " %", opt1, opt2);
  }
}

// An answer with neither a success mark nor '%' reports nothing but still completes. The Ethernet
// line is cleared only when D_Pending is not set. A positive Exec_Code leaves 82 for id 81 and 255
// for any other id.
void UnivCmd::univ_cmd_exec_END() {
  const std::string reply = std::exchange(st_.Async_Buf, std::string());
  link_.Take_Marks(reply, devlink::Link::Ack::kAtMode, true);
  if (Has(reply, "[C]") || Has(reply, "[D]")) {
    if (Univ_Opt_Flag != 0) Split_Results(reply, Univ_Arg1, Univ_Arg2);
  } else if (Has(reply, "%")) {
    Failure_Report(reply, true);
    Univ_Arg1.clear();
    Univ_Arg2.clear();
  }
  if (!st_.D_Pending) link_.Comm_Clear(devlink::kEthernet);
  if (st_.Exec_Code > 0) {
    st_.Async_Id = st_.Async_Id == kUniv2AsyncId ? kUniv2DoneId : kUnivDoneId;
  } else {
    st_.Async_Id = 0;
  }
  st_.Exec_Code = 0;
  st_.Async_Buf.clear();
  Restore_Dialog(true);
}

// Ends like the completion, except that the time-out text is always reported with RESET, and the
// dialog is restored but stays shown.
void UnivCmd::univ_cmd_exec_Timeout() {
  link_.Timer1.SetEnabled(false);
  st_.Com_Err_Msg = msg::kTimeOut01;
  if (st_.Exec_Code < 1) boxes_.Show(st_.Com_Err_Msg, platform::kMbCritical, kErrorTitle);
  link_.Reset_ESC();
  app_.loop().Pause(500);
  link_.Comm_Clear(st_.Comm_Type);
  Univ_Arg1.clear();
  Univ_Arg2.clear();
  if (!st_.D_Pending) link_.Comm_Clear(devlink::kEthernet);
  if (st_.Exec_Code >= 1) {
    st_.Async_Id = st_.Async_Id == kUniv2AsyncId ? kUniv2DoneId : kUnivDoneId;
  } else {
    st_.Async_Id = 0;
  }
  st_.Exec_Code = 0;
  st_.Async_Buf.clear();
  Restore_Dialog(false);
}

// --- local command files ---

bool UnivCmd::Firmware_Ok() const {
  // Reads the leading digits of the first four characters, stopping at a non-digit. "1260" gives
  // 1260 and passes, "12a5" gives 12 and fails, and an empty string gives 0.
  const std::string ver = app_.images().Mod_Info.Get(params::info::Pramble_Ver);
  long v = 0;
  for (char c : ver.substr(0, 4)) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v >= 1254;
}

bool UnivCmd::New_Univ_Failed(const std::string& text, bool reset) {
  Failure_Report(text, true, reset);
  // A window run clears only a 91 Async_Id, while a client's run always gets 255.
  if (st_.Exec_Code < 1) {
    if (st_.Async_Id == kNewUnivAsyncId) st_.Async_Id = 0;
  } else {
    st_.Async_Id = kUnivDoneId;
  }
  st_.Exec_Code = 0;
  return false;
}

bool UnivCmd::new_univ_cmd_exec(std::string& cmd_file, std::string& res_file) {
  try {
    if (!Firmware_Ok()) return New_Univ_Failed(std::string(msg::kNotSupport) + "%");
    // The parts go as frames on the TCP connection: a serial line would only
    // be left waiting for one, so nothing is sent on it.
    if (st_.Comm_Type == devlink::kRs232c)
      return New_Univ_Failed(std::string(msg::kUnivCommandExecError) + " %", false);
    Univ_Part_No = 0;
    // Returns failure text, empty on success, after filling Univ_Part_Files.
    std::string t = UnivCmd_FileFind(cmd_file, Univ_Part_Files);
    if (!t.empty()) return New_Univ_Failed(t + " %");
    if (!UnivCmd_LogOpen(res_file)) return New_Univ_Failed(std::string(msg::kLogFileError) + " %");
    Univ_Log_Path = res_file;
    // i and Univ_Part_No advance together, and the first empty name or kUnivParts ends the list.
    // With Async_Id 91 set by the dialog, the first part is handed off and true returns at once,
    // leaving new_univ_cmd_exec_END to send the rest.
    for (std::size_t i = 0; i < kUnivParts && !Univ_Part_Files[i].empty(); ++i) {
      table_.Clear();
      t = UnivCmd_FileCheck(Univ_Part_Files[Univ_Part_No], table_);
      if (t.empty()) t = UnivCmd_PartExec(table_);
      if (!t.empty()) return New_Univ_Failed(t + " %");
      ++Univ_Part_No;
      if (st_.Async_Id == kNewUnivAsyncId) return true;
    }
    link_.Reset_ESC2();
    return true;
  } catch (const std::exception&) {
    return New_Univ_Failed(std::string(msg::kUnivCommandExecError) + " %");
  }
}

std::string UnivCmd::Part_Result(const std::string& reply, int part) {
  const std::size_t marks = reply.find("##");
  const std::string result = reply.substr(0, marks);
  std::string error;
  if (Has(reply, "%")) {
    const std::size_t from = marks + 2;
    error = reply.substr(from, reply.find('%', from) == std::string::npos
                                   ? std::string::npos
                                   : reply.find('%', from) - from);
  }
  const std::string entry =
      "/*" + Univ_Part_Files.at(static_cast<std::size_t>(part)) + "*/\r\n" + result;
  if (!UnivCmd_LogWrite(Univ_Log_Path, entry)) return msg::kLogFileError;
  return error;
}

std::string UnivCmd::UnivCmd_PartExec(UnivCmdTable& table) {
  try {
    const int type = st_.Comm_Type;
    link_.Comm_Clear(type);
    if (link_.Reset_ESC2() == 0) return msg::kNotConnected00;
    if (link_.Command_Send2(std::string("V02") + kCr + "V" + kCr) != 0) {
      // Both the unsupported-command error and an Err_Msg containing "1007" map to the
      // not-supported text.
      if (st_.Err_Msg == msg::kUnsupportedCommand || Has(st_.Err_Msg, "1007"))
        return msg::kCommandNotSupport;
      return st_.Err_Msg;
    }
    const std::string frame = Univ_Part_Frame(table.Payload());
    devlink::MinuteWait wait(link_, st_.Dev_TimeOut);
    // Only the TCP connection carries the frame.
    if (type != devlink::kEthernet || !link_.Write(type, frame)) {
      if (link_.Cut()) {
        link_.Timer1.SetEnabled(false);
        return msg::kTimeOut01;
      }
      throw std::runtime_error("frame not written");
    }
    while (!wait.Over() && !st_.Snd_Done) app_.loop().WaitEvents();
    link_.Timer1.SetEnabled(false);
    if (st_.Op_TimeUp) return msg::kTimeOut01;

    // Handed off: success returns as empty text, and the answer reaches new_univ_cmd_exec_END.
    if (st_.Async_Id == kNewUnivAsyncId) {
      Hand_Off();
      return "";
    }
    std::string reply = std::exchange(link_.link_state().Echo_Rest, std::string());
    devlink::AnswerCollector answer(reply, {"[C]", "[D]", "%"});
    // Each piece of the answer is acknowledged with a NUL.
    const auto acknowledge = [&](std::string_view) {
      link_.Comm_Send(type, std::string(1, '\0'));
      return true;
    };
    if (link_.Wait_Answer(answer, st_.Dev_TimeOut, false, acknowledge))
      link_.Take_Marks(reply, devlink::Link::Ack::kAtMode);
    else
      reply = std::string(msg::kTimeOut01) + " %";
    link_.Timer1.SetEnabled(false);
    // A reply without "##" comes back whole, so the caller treats it as the part's failure.
    if (!Has(reply, "##")) return reply;
    return Part_Result(reply, Univ_Part_No);
  } catch (const std::exception&) {
    link_.Timer1.SetEnabled(false);
    return msg::kUnivCommandExecError;
  }
}

void UnivCmd::New_Univ_Complete() {
  st_.Async_Id = st_.Exec_Code < 1 ? 0 : kUnivDoneId;
  st_.Exec_Code = 0;
  Restore_Dialog(true);
}

void UnivCmd::new_univ_cmd_exec_END() {
  std::string failure;
  try {
    const std::string reply = std::exchange(st_.Async_Buf, std::string());
    link_.Take_Marks(reply, devlink::Link::Ack::kAtMode, true);
    if (Has(reply, "##")) {
      // Univ_Part_No was advanced after the hand-off, so this answer belongs to part Univ_Part_No
      // - 1.
      const std::string error = Part_Result(reply, Univ_Part_No - 1);
      if (error == msg::kLogFileError)
        failure = std::string(msg::kLogFileError) + " %";
      else if (Has(reply, "%"))
        failure = error + " %";
    } else if (Has(reply, "%")) {
      failure = reply;
    }
    if (failure.empty()) {
      // The next part is checked and sent. If it is handed off, the run stays open under Async_Id
      // 91; when no part remains, RESET2 ends the device side.
      if (Univ_Part_No < static_cast<std::int16_t>(kUnivParts) &&
          !Univ_Part_Files[static_cast<std::size_t>(Univ_Part_No)].empty()) {
        table_.Clear();
        std::string t =
            UnivCmd_FileCheck(Univ_Part_Files[static_cast<std::size_t>(Univ_Part_No)], table_);
        if (t.empty()) t = UnivCmd_PartExec(table_);
        if (t.empty()) {
          ++Univ_Part_No;
          return;  // the next part's answer continues the run
        }
        failure = t + " %";
      } else {
        link_.Reset_ESC2();
      }
    }
  } catch (const std::exception&) {
    failure = std::string(msg::kUnivCommandExecError) + " %";
  }
  if (!failure.empty()) {
    Failure_Report(failure, true);
    Univ_Arg1.clear();
    Univ_Arg2.clear();
  }
  // Reached on failure or after the last part, and restores and hides the dialog.
  New_Univ_Complete();
}

void UnivCmd::Restore_Dialog(bool hide) {
  // Find does not create the dialog, so nothing happens when it was never made or is not loaded.
  univ_cmd* dlg = app_.forms().Find<univ_cmd>();
  if (!dlg || !dlg->IsLoaded()) return;
  dlg->Restore();
  if (hide) dlg->Hide();
}

// --- the dialog ---

univ_cmd::univ_cmd(platform::FormRegistry& forms, UnivCmd& univ, mainwin::Application& app)
    : Form(forms, "univ_cmd"), univ_(univ), app_(app) {
  SetCaption("Univ_cmd");
  Move(0, 0, 5175, 3510);
  Label1.SetCaption("Command File :");
  Label1.Move(240, 240, 1455, 255);
  Text1.Move(1800, 200, 3015, 330);
  Label2.SetCaption("Log File :");
  Label2.Move(240, 720, 1455, 255);
  Text2.Move(1800, 680, 3015, 330);
  Label3.SetCaption("Option1 :");
  Label3.Move(240, 1200, 1455, 255);
  Text3.Move(1800, 1160, 3015, 330);
  Label4.SetCaption("Option2 :");
  Label4.Move(240, 1680, 1455, 255);
  Text4.Move(1800, 1640, 3015, 330);
  chkNewCmd.SetCaption("New Univ Cmd");
  chkNewCmd.Move(240, 2160, 2055, 255);
  exec.SetCaption("Exec");
  exec.Move(1200, 2640, 1215, 375);
  CANCEL.SetCaption("Cancel");
  CANCEL.SetCancel(true);
  CANCEL.Move(2760, 2640, 1215, 375);
  exec.OnClick = [this] { exec_Click(); };
  CANCEL.OnClick = [this] { CANCEL_Click(); };
}

void univ_cmd::Form_QueryUnload(int& cancel, int unload_mode) {
  // Closed by its title bar it hides as Cancel does, keeping its entries.
  if (unload_mode != platform::kUnloadControlMenu) return;
  cancel = 1;
  Hide();
}

void univ_cmd::Entry_Enabled(bool on) {
  // chkNewCmd is not disabled, unlike the other entries.
  for (platform::Control* c :
       std::initializer_list<platform::Control*>{&Text1, &Text2, &Text3, &Text4, &exec, &CANCEL})
    c->SetEnabled(on);
}

void univ_cmd::Restore() {
  Entry_Enabled(true);
  SetMousePointer(platform::kPointerDefault);
}

void univ_cmd::exec_Click() {
  common::ProgramState& st = app_.state();
  // The dialog opens without a busy test; its command claims the program
  // like every other window operation, never over a client's running code.
  common::OpClaim claim(st);
  if (!claim) {
    app_.remote().Busy_Refused();
    return;
  }
  SetMousePointer(platform::kPointerHourglass);
  Entry_Enabled(false);
  std::string cmd_file = Text1.Text();
  std::string res_file = Text2.Text();
  std::string opt1 = common::Trim(Text3.Text());
  std::string opt2 = common::Trim(Text4.Text());
  std::int16_t id = kUnivAsyncId;
  bool result = false;
  if (chkNewCmd.Value() == platform::kChecked) {
    id = kNewUnivAsyncId;
    // Setting 91 before the call makes new_univ_cmd_exec hand off each part.
    st.Async_Id = kNewUnivAsyncId;
    result = univ_.new_univ_cmd_exec(cmd_file, res_file);
  } else {
    // Mode 1 asks for the two-argument form only when an option is non-empty after trimming.
    std::int16_t mode = opt1.empty() && opt2.empty() ? 0 : 1;
    result = univ_.univ_cmd_exec(cmd_file, res_file, opt1, opt2, mode, id);
  }
  // A handed-off run keeps the claim until its completion or time-out; a
  // run that has already ended gives it back here.
  const bool outstanding =
      result && st.Comm_Type == devlink::kEthernet && st.Async_Wait && st.Async_Id == id;
  if (outstanding) {
    // The entries stay disabled under the hourglass until the completion or time-out calls
    // Restore_Dialog.
    claim.Keep();
    return;
  }
  // Failed and finished runs alike restore and hide the dialog.
  Restore();
  Hide();
}

void univ_cmd::CANCEL_Click() { Hide(); }

}  // namespace scripts
