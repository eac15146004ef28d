/*
 * Drives a "File Name" dialog that selects a QMN file on the programmer and, for an operator, runs
 * it right away. OK_Click takes the name either from the list (Exec_Code below 1) or from
 * Com_Path, and sends the select command. Only when Exec_Code is negative does it go on to
 * qmn_exec, which starts the run, waits for an end mark and reads any sum from the reply. Failures
 * share Run_Failed. Both methods report through the shared ProgramState: a message box when
 * Exec_Code is below 1, otherwise Com_Err_Msg for the client. Install_SI_exec registers the form's
 * factory and the hook that fills the list and shows the dialog.
 */
#include "scripts/qmn.h"

#include <exception>
#include <memory>
#include <utility>

#include "common/messages.h"
#include "common/text.h"
#include "devfunc/dev_func.h"
#include "link/link.h"
#include "mainwin/application.h"

namespace scripts {
namespace {

using common::Has;
namespace msg = common::msg;

// Ends each piece of a command, so both commands in this file read "word, name, CR, U, CR".
constexpr char kCr[] = "\r";

}  // namespace

SI_exec::SI_exec(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "SI_exec"), app_(app) {
  SetCaption("File Name");
  Move(0, 0, 4260, 3600);
  List1.Move(240, 240, 3615, 2160);
  OK.SetCaption("Execute");
  OK.Move(480, 2640, 1215, 450);
  CANCEL.SetCaption("Cancel");
  CANCEL.SetCancel(true);
  CANCEL.Move(2400, 2640, 1215, 450);
  // The handlers capture this, and the controls are members of this form, so no handler can
  // outlive the form it calls into.
  List1.OnClick = [this] { List1_Click(); };
  OK.OnClick = [this] { OK_Click(); };
  CANCEL.OnClick = [this] { CANCEL_Click(); };
}

// The tooltip repeats the selected entry, so a name wider than the list can still be read in full.
void SI_exec::List1_Click() { List1.SetToolTipText(List1.Text()); }

void SI_exec::CANCEL_Click() { Unload(); }

// qmn_exec calls Close and then sets the pointer, and OK_Click calls Close again after qmn_exec.
// The IsLoaded guards keep those later calls from touching a form that is already unloaded.
void SI_exec::Pointer(int pointer) {
  if (IsLoaded()) SetMousePointer(pointer);
}

void SI_exec::Close() {
  if (IsLoaded()) Unload();
}

void SI_exec::OK_Click() {
  common::ProgramState& st = app_.state();
  devlink::Link& link = app_.link();
  Pointer(platform::kPointerHourglass);
  OK.SetEnabled(false);
  CANCEL.SetEnabled(false);
  // Example: an operator's Execute (Exec_Code -1) uses the selected list entry, while qmn_set
  // (Exec_Code 188) uses the name the client put in Com_Path.
  const std::string name = st.Exec_Code < 1 ? List1.Text() : st.Com_Path;
  // A name that would end or split the command line names no file.
  if (name.empty() || common::Has_Control(name)) {
    // Only an operator gets the box and a dialog that can be used again. Any other code only
    // records the file-not-found message for its caller.
    if (st.Exec_Code < 0) {
      app_.boxes().Show("File Name ?", platform::kMbCritical, "No Select");
      OK.SetEnabled(true);
      CANCEL.SetEnabled(true);
      Pointer(platform::kPointerDefault);
      return;
    }
    st.Com_Err_Msg = msg::kFileNotFound;
    return;
  }
  // Quiet_Check stays set for the whole exchange, and each path that sends the command clears it
  // before closing.
  st.Quiet_Check = true;
  // For the name "A.QMN" the line sent is "UBCA.QMN\rU\r". An empty reply counts as failure and
  // falls through to the report below.
  const std::string reply = link.Command_Send3("UBC" + name + kCr + "U" + kCr);
  if (!reply.empty()) {
    // A "%" in the reply marks a refusal, and no run follows it. Only an operator's Execute starts
    // the run here; a client runs it later with its own qmn_exec call.
    if (!Has(reply, "%") && st.Exec_Code < 0) {
      qmn_exec();
      // The window's own check takes the program for itself; the dialog's
      // claim comes back only if nothing else took it meanwhile.
      if (st.Exec_Code == common::op::Window) {
        st.Exec_Code = 0;
        app_.remote().Command8_Click();
        if (st.Exec_Code == 0) st.Exec_Code = common::op::Window;
      }
    }
    st.Quiet_Check = false;
    Close();
    return;
  }
  // When the link left no message, a time-out is reported.
  if (st.Err_Msg.empty()) st.Err_Msg = msg::kTimeOut01;
  // Exec_Code 0 and negative codes show the error to the operator; positive codes hand it to the
  // client instead.
  if (st.Exec_Code < 1)
    app_.boxes().Show(st.Err_Msg, platform::kMbExclamation, "Movra ERROR");
  else
    st.Com_Err_Msg = st.Err_Msg;
  st.Quiet_Check = false;
  Close();
}

// The shared failure end of qmn_exec. It always returns false, so each failing step can simply
// "return Run_Failed()".
bool SI_exec::Run_Failed() {
  common::ProgramState& st = app_.state();
  if (st.Err_Msg.empty()) st.Err_Msg = msg::kTimeOut01;
  // A client only gets the message; the operator also hears a beep and sees a critical box.
  if (st.Exec_Code > 0) {
    st.Com_Err_Msg = st.Err_Msg;
  } else {
    app_.remote().Beep();
    app_.boxes().Show(st.Err_Msg, platform::kMbCritical, "Movra ERR");
  }
  Pointer(platform::kPointerDefault);
  st.Quiet_Check = false;
  Close();
  return false;
}

bool SI_exec::qmn_exec() {
  common::ProgramState& st = app_.state();
  devlink::Link& link = app_.link();
  Pointer(platform::kPointerHourglass);
  // Cleared first, so a reply without a sum line leaves 0 behind and not the previous run's sum.
  st.Dev_Sum = 0;
  try {
    // Reset_ESC returning 0 means the programmer could not be reached.
    if (link.Reset_ESC() == 0) return Run_Failed();
    // A nonzero result means the run command failed. The escape reset is repeated so the
    // programmer does not stay halfway through the command.
    if (link.Command_Send2(std::string("UBD") + kCr + "U" + kCr) != 0) {
      link.Reset_ESC();
      return Run_Failed();
    }
    // Echo_Rest is taken and emptied in one step, so the answer starts with whatever came after
    // the echo and is not read a second time.
    std::string reply = std::exchange(link.link_state().Echo_Rest, std::string());
    // Characters are collected until one of the two end marks or a refusal "%" appears.
    devlink::AnswerCollector answer(reply, {"[C]", "[D]", "%"});
    if (!link.Wait_Answer(answer, st.Dev_TimeOut, false)) {
      // Whatever an earlier step left there, the run timed out.
      st.Err_Msg = msg::kTimeOut01;
      return Run_Failed();
    }
    // A run the device only accepted is waited for by the next command, on
    // either link.
    link.Take_Marks(reply);
    // From here the reply is complete, so the link's timer is no longer needed.
    link.Timer1.SetEnabled(false);

    // The four characters after "[SUM" are read as hex. The cast keeps the low 16 bits as a signed
    // value.
    std::size_t at = reply.find("[SUM");
    if (at != std::string::npos)
      st.Dev_Sum = static_cast<std::int16_t>(devfunc::Leading_Hex(reply.substr(at + 4, 4), 4));
    // This is read after the 16-bit sum, so when a reply holds both, the 32-bit "[WSUM" value
    // wins.
    at = reply.find("[WSUM");
    if (at != std::string::npos)
      st.Dev_Sum = static_cast<std::int32_t>(devfunc::Leading_Hex(reply.substr(at + 5, 8), 8));

    std::string error;
    // With neither end mark, the run stopped early. "CONT" marks a stop the programmer could
    // continue past; any other stop is turned into error text.
    if (!Has(reply, "[C]") && !Has(reply, "[D]")) {
      if (!Has(reply, "CONT")) {
        error = devfunc::Error_Stop_Text(reply);
      } else if (st.Exec_Code > 0) {
        st.Com_Err_Msg = msg::kQmnExecuteError;
      } else {
        // The programmer offers to go on past a verify stop; the dialog
        // has no way to, so the stop ends the run as an error would, and
        // the RESET below abandons it on the programmer.
        error = devfunc::Error_Stop_Text(reply);
      }
    }
    app_.remote().Beep();
    st.Quiet_Check = false;
    Close();
    // The error is reported after Close, so an operator's box does not sit on top of the dialog.
    if (!error.empty()) {
      if (st.Exec_Code < 1) {
        app_.remote().Beep();
        app_.boxes().Show(error, platform::kMbCritical, "Movra ERR");
      } else {
        st.Com_Err_Msg = error;
      }
    }
    if (!st.D_Pending) link.Reset_ESC();
    Pointer(platform::kPointerDefault);
    // Example: a client run that stopped at "CONT" has no error text, but Com_Err_Msg holds the
    // execute-error message, so the result is false.
    return error.empty() && !(st.Exec_Code > 0 && st.Com_Err_Msg == msg::kQmnExecuteError);
  } catch (const std::exception&) {
    link.Timer1.SetEnabled(false);
    return Run_Failed();
  }
}

void Install_SI_exec(mainwin::Application& app) {
  platform::FormRegistry& forms = app.forms();
  forms.SetFactory<SI_exec>([&forms, &app] { return std::make_unique<SI_exec>(forms, app); });
  // The hook holds the registry by reference, so the registry must outlive the main window's
  // hooks.
  app.remote().hooks().SI_exec_Show = [&forms](const std::vector<std::string>& names) {
    SI_exec& dlg = forms.Get<SI_exec>();
    dlg.SetCaption("File Name");
    dlg.OK.SetCaption("Execute");
    // The names are appended before the showing. If the dialog is already on screen, they are
    // added to the list it shows.
    for (const std::string& n : names) dlg.List1.AddItem(n);
    try {
      dlg.ShowModal();
    } catch (const platform::ControlError&) {
      // Already on the screen.
    }
  };
}

}  // namespace scripts
