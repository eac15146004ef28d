/*
 * Holds three modal dialogs over the device link, plus two link commands. Each dialog writes one
 * command line, reads the reply text and either shows what it parsed or closes. When a reply is
 * empty, Report puts the error in the shared ProgramState. Wire_Buffer_Dialogs registers the
 * dialog factories and the main window's hooks that open them. Use_Buffer_Editor installs the
 * editor hooks that Block's store calls after a successful store.
 */
#include "devfunc/buffer_dialogs.h"

#include <cctype>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "common/text.h"
#include "devfunc/buffer_editor.h"
#include "devfunc/key_pad.h"
#include "mainwin/keyfilter.h"

namespace devfunc {

using common::Has;
using common::Mid;
using common::Right;
using common::Trim;
using common::Upper;

namespace {

// An empty text counts as not hex, so a blank box fails the check. Casting to unsigned char keeps
// isxdigit defined for bytes above 127.
bool All_Hex(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A failed exchange: the operator's box, or the running client's result.
void Report(mainwin::Application& app) {
  common::ProgramState& s = app.state();
  // An empty Err_Msg means the link left no reason, so the time-out text is reported.
  if (s.Err_Msg.empty()) s.Err_Msg = common::msg::kTimeOut01;
  common::Report_Error(s, app.boxes(), "Movra ERROR", platform::kMbExclamation);
}

}  // namespace

// ---------------------------------------------------------------- Block --

Block::Block(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "Block"), app_(app) {
  SetCaption("Store Block");
  Move(0, 0, 4320, 2400);
  const char* labels[] = {"First Address", "Last  Address", "Data"};
  platform::TextBox* boxes[] = {&FUNC1_FAD, &FUNC1_LAD, &FUNC1_DT};
  const std::size_t widths[] = {8, 8, 2};
  for (int i = 0; i < 3; ++i) {
    Label1(i).SetCaption(labels[i]);
    Label1(i).Move(240, 240 + 420 * i, 1455, 255);
    boxes[i]->Move(1800, 210 + 420 * i, i == 2 ? 495 : 1215, 315);
    // Each box filters keystrokes through data1_chk. The lost-focus lambda copies its own box
    // pointer and width (8, 8, 2), so it never reads the loop variables.
    boxes[i]->OnKeyPress = [this](int& key) { mainwin::data1_chk(key, *this); };
    boxes[i]->OnLostFocus = [this, box = boxes[i], width = widths[i]] { Pad(*box, width); };
  }
  FUNC1_DT.SetText("00");
  OK.SetCaption("OK");
  OK.Move(600, 1560, 1215, 375);
  CANCEL.SetCaption("Cancel");
  CANCEL.SetCancel(true);
  CANCEL.Move(2400, 1560, 1215, 375);
  OK.OnClick = [this] { OK_Click(); };
  CANCEL.OnClick = [this] { CANCEL_Click(); };
}

void Block::Pad(platform::TextBox& box, std::size_t width) {
  // Zeros go in front, then the rightmost width characters are kept: "1A" at width 8 becomes
  // "0000001A". "123456789" becomes "23456789".
  box.SetText(Right("00000000" + box.Text(), width));
}

void Block::OK_Click() {
  common::ProgramState& s = app_.state();
  // Buttons are disabled and boxes locked before the exchange, so a second click or an edit cannot
  // overlap it.
  OK.SetEnabled(false);
  CANCEL.SetEnabled(false);
  Pad(FUNC1_FAD, 8);
  Pad(FUNC1_LAD, 8);
  Pad(FUNC1_DT, 2);
  for (platform::TextBox* box : {&FUNC1_FAD, &FUNC1_LAD, &FUNC1_DT}) box->SetLocked(true);

  const std::string first = Upper(FUNC1_FAD.Text());
  const std::string last = Upper(FUNC1_LAD.Text());
  const std::string data = Upper(FUNC1_DT.Text());
  const params::ParamImages& images = app_.images();
  int errors = 0;
  // These are string comparisons. They act as a numeric range test only while Addr_Min and
  // Addr_Max are also eight upper-case hex digits: "0000FFFF" < "00010000" holds both ways.
  if (first > images.Addr_Max || first < images.Addr_Min) ++errors;
  if (last > images.Addr_Max || last < images.Addr_Min) ++errors;
  if (first > last) ++errors;
  // An auto start on a Dev_Gen 2 device that has received the announcement skips the range errors,
  // but not the hex check below.
  if (s.Auto_Start && images.Dev_Gen == 2 && app_.announcer().Announce_Rcvd) errors = 0;
  // Whatever the range test says, only hex digits go into the command line.
  if (!All_Hex(first) || !All_Hex(last) || !All_Hex(data)) ++errors;

  if (errors == 0) {
    FUNC1_EXEC();
    mainwin::Remote& r = app_.remote();
    // With the editor showing entries, the F5_First..F5_Last range is sent, the editor display is
    // refreshed, then the saved range is sent.
    if (r.EDIT_List.ListCount() > 0) {
      mainwin::RemoteHooks& h = r.hooks();
      h.FUNC_F5_SEND(r.F5_First, r.F5_Last);
      h.EDIT_DISP_ONLY();
      h.FUNC_F5_SEND(r.F5_First_Sv, r.F5_Last_Sv);
    }
  } else if (s.Exec_Code < 1) {
    app_.boxes().Show("Data Error", platform::kMbCritical, "Clear Buffer");
  } else {
    s.Com_Err_Msg = common::msg::kInvalidData;
  }
  // The store closes the dialog; touching it then would load it again.
  if (!IsLoaded()) return;
  for (platform::TextBox* box : {&FUNC1_FAD, &FUNC1_LAD, &FUNC1_DT}) box->SetLocked(false);
  OK.SetEnabled(true);
  CANCEL.SetEnabled(true);
}

void Block::FUNC1_EXEC() {
  common::ProgramState& s = app_.state();
  devlink::Link& link = app_.link();
  SetMousePointer(platform::kPointerHourglass);
  s.Err_Msg.clear();
  std::string reply;
  // A Reset_ESC result of zero sends nothing and leaves the reply empty, so the failure is
  // reported below.
  if (link.Reset_ESC() != 0)
    reply = link.Command_Send3("U1" + Upper(FUNC1_FAD.Text()) + " " + Upper(FUNC1_LAD.Text()) +
                               " " + Upper(FUNC1_DT.Text()) + "\rU\r");
  if (reply.empty()) {
    Report(app_);
    // After a failure other than a time-out, the link gets one more Reset_ESC.
    if (!Has(s.Err_Msg, "Movra Time Out")) link.Reset_ESC();
  }
  // Touching a closed dialog would load it again.
  SetMousePointer(platform::kPointerDefault);
  // FUNC1_EXEC unloads on every path, so after a store OK_Click stops at its IsLoaded check.
  Unload();
}

void Block::CANCEL_Click() { Unload(); }

// -------------------------------------------------------------- Mod_Bit --

Mod_Bit::Mod_Bit(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "Mod_Bit"), app_(app) {
  SetCaption("Search Modified Bit");
  Move(0, 0, 4200, 2250);
  const char* labels[] = {"Address", "Buffer", "Rom"};
  platform::Label* values[] = {&Mod_adr, &Mod_AF, &Mod_ROM};
  for (int i = 0; i < 3; ++i) {
    Label1(i).SetCaption(labels[i]);
    Label1(i).Move(240, 240 + 360 * i, 1095, 255);
    values[i]->Move(1440, 240 + 360 * i, 1215, 255);
  }
  // "+" is MOD_PREV and sends " ". "-" is MOD_NEXT and sends "/".
  MOD_PREV.SetCaption("+");
  MOD_PREV.Move(240, 1440, 1095, 375);
  MOD_NEXT.SetCaption("-");
  MOD_NEXT.Move(1500, 1440, 1095, 375);
  MOD_OK.SetCaption("Cancel");
  MOD_OK.SetCancel(true);
  MOD_OK.Move(2760, 1440, 1095, 375);
  MOD_PREV.OnClick = [this] { MOD_PREV_Click(); };
  MOD_NEXT.OnClick = [this] { MOD_NEXT_Click(); };
  MOD_OK.OnClick = [this] { MOD_OK_Click(); };
}

void Mod_Bit::Mod_Search(const std::string& key) {
  common::ProgramState& s = app_.state();
  MOD_PREV.SetEnabled(false);
  MOD_NEXT.SetEnabled(false);
  SetMousePointer(platform::kPointerHourglass);
  s.Err_Msg.clear();
  const std::string reply = app_.link().Command_Send4(key);
  // An empty reply is reported and closes the dialog. "%" closes without a report, and "[C]" or
  // "[D]" close it as well.
  if (reply.empty()) {
    Report(app_);
    SetMousePointer(platform::kPointerDefault);
    Unload();
    return;
  }
  if (Has(reply, "%")) {
    SetMousePointer(platform::kPointerDefault);
    Unload();
    return;
  }
  if (Has(reply, "[C]") || Has(reply, "[D]")) {
    Unload();
    return;
  }
  if (Has(reply, "]")) {
    const std::size_t open = reply.find('[');
    if (open == std::string::npos) {
      // No location in the answer: reported, and the operator may step on.
      s.Err_Msg = common::msg::kInvalidData;
      Report(app_);
    } else {
      // Mid counts from 1 and the text starts at '['. Characters 2–7 give the address, padded to
      // eight digits, character 8 is skipped, 9–10 give the buffer byte and 11–12 the ROM byte.
      const std::string at = reply.substr(open);
      Mod_adr.SetCaption(Right("00000000" + Trim(Mid(at, 2, 6)), 8));
      Mod_AF.SetCaption(Mid(at, 9, 2));
      Mod_ROM.SetCaption(Mid(at, 11, 2));
    }
  }
  // A reply with no "]" leaves the labels as they were and only re-enables stepping.
  MOD_PREV.SetEnabled(true);
  MOD_NEXT.SetEnabled(true);
  SetMousePointer(platform::kPointerDefault);
}

void Mod_Bit::MOD_NEXT_Click() {
  // Step_Down_Busy stops a second click from re-entering while one step runs. The catch makes sure
  // the flag is always cleared afterwards.
  if (app_.state().Step_Down_Busy == 1) return;
  app_.state().Step_Down_Busy = 1;
  try {
    Mod_Search("/");
    // Mod_Search may have unloaded the dialog, and focusing it then would load it again.
    if (IsLoaded()) MOD_NEXT.SetFocus();
  } catch (const std::exception&) {
  }
  app_.state().Step_Down_Busy = 0;
}

void Mod_Bit::MOD_PREV_Click() {
  if (app_.state().Step_Up_Busy == 1) return;
  app_.state().Step_Up_Busy = 1;
  try {
    Mod_Search(" ");
    if (IsLoaded()) MOD_PREV.SetFocus();
  } catch (const std::exception&) {
  }
  app_.state().Step_Up_Busy = 0;
}

void Mod_Bit::MOD_OK_Click() {
  SetMousePointer(platform::kPointerHourglass);
  // Cancel is ignored while either step is in progress.
  if (app_.state().Step_Down_Busy == 1 || app_.state().Step_Up_Busy == 1) {
    SetMousePointer(platform::kPointerDefault);
    return;
  }
  app_.link().Reset_ESC();
  SetMousePointer(platform::kPointerDefault);
  Unload();
}

// ------------------------------------------------------------ Check_Sum --

Check_Sum::Check_Sum(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "Check_Sum"), app_(app) {
  SetCaption("SUM Display");
  Move(0, 0, 5400, 2100);
  Label1.SetCaption("Device Function (FUNC 0)  SUM");
  Label1.Move(240, 240, 3135, 255);
  Label2.SetCaption("Buffer Area (FUNC F5)        SUM");
  Label2.Move(240, 660, 3135, 255);
  Label3.Move(3600, 240, 1215, 255);
  Label4.Move(3600, 660, 1215, 255);
  Command1.SetCaption("OK");
  Command1.Move(2040, 1140, 1215, 375);
  Command1.OnClick = [this] { Command1_Click(); };
}

// Shared exit for every failed read: report, restore the pointer, close.
void Check_Sum::Failure() {
  Report(app_);
  SetMousePointer(platform::kPointerDefault);
  Unload();
}

void Check_Sum::Form_Activate() {
  common::ProgramState& s = app_.state();
  devlink::Link& link = app_.link();
  try {
    SetMousePointer(platform::kPointerHourglass);
    Command1.SetEnabled(false);
    s.Err_Msg.clear();
    // Here Reset_ESC must return exactly 1, while Block accepts any nonzero result.
    if (link.Reset_ESC() != 1) return Failure();
    const std::string reply = link.Command_Send3("U93\rU\r");
    if (reply.empty()) return Failure();
    if (!Has(reply, "[D]") && !Has(reply, "[C]")) {
      SetMousePointer(platform::kPointerDefault);
      Unload();
      return;
    }
    if (reply.size() < 7) return Failure();
    // A reply longer than 10 characters carries two 4-digit sums, otherwise two 2-digit sums. A
    // 12-character reply gives 8 characters split 4 and 4; a 7- to 10-character reply gives 4
    // split 2 and 2.
    const std::size_t digits = reply.size() > 10 ? 4 : 2;
    const std::string both = Mid(reply, 1, 2 * digits);
    if (!All_Hex(both)) return Failure();
    const bool automation = s.Exec_Code >= 1;
    // Under a running client (Exec_Code ≥ 1), both sums are kept as one number in Dev_Sum:
    // "12AB34CD" becomes 0x12AB34CD.
    if (automation) s.Dev_Sum = static_cast<std::int32_t>(std::stoul(both, nullptr, 16));
    // The labels are filled for an operator, or for a client only when Disp_Mode is set. In that
    // case the dialog then closes by itself.
    if (!automation || s.Disp_Mode) {
      Label3.SetCaption(both.substr(0, digits));
      Label4.SetCaption(both.substr(digits));
    }
    Command1.SetEnabled(true);
    SetMousePointer(platform::kPointerDefault);
    if (automation) {
      link.Reset_ESC();
      if (s.Disp_Mode) Unload();
    }
  } catch (const std::exception&) {
    // Exceptions, including a stoul failure, end the same way as other failures.
    Failure();
  }
}

void Check_Sum::Command1_Click() {
  app_.link().Reset_ESC();
  Unload();
}

// ------------------------------------------------------ QSM check, E0 --

void Check_QSM_main(mainwin::Application& app) {
  common::ProgramState& s = app.state();
  mainwin::Remote& r = app.remote();
  try {
    s.Err_Msg.clear();
    const std::string reply = app.link().Command_Send3("U98\rU\r");
    // A "%" reply restores the pointer without a report. Only an empty reply or an exception
    // reaches Report below.
    if (!reply.empty() && Has(reply, "%")) {
      r.SetMousePointer(platform::kPointerDefault);
      return;
    }
    if (!reply.empty()) {
      // After any non-"%" reply, the function waits one second before deciding on the reset.
      app.loop().Pause(1000);
      // "[D]": the programmer still works; the next command waits for it.
      if (!s.D_Pending) app.link().Reset_ESC();
      return;
    }
  } catch (const std::exception&) {
  }
  Report(app);
  r.SetMousePointer(platform::kPointerDefault);
}

bool FUNCE0_Set(mainwin::Application& app) {
  // With Reset_ESC at zero, nothing is sent and the result is false.
  if (app.link().Reset_ESC() == 0) return false;
  const std::string reply = app.link().Command_Send("UE0\rU\r");
  return !reply.empty() && !Has(reply, "%");
}

// --------------------------------------------------------------- wiring --

void Wire_Buffer_Dialogs(mainwin::Application& app) {
  platform::FormRegistry& forms = app.forms();
  // The factories hold forms and app by reference, so both must outlive every dialog the registry
  // makes.
  forms.SetFactory<Block>([&forms, &app] { return std::make_unique<Block>(forms, app); });
  forms.SetFactory<Mod_Bit>([&forms, &app] { return std::make_unique<Mod_Bit>(forms, app); });
  forms.SetFactory<Check_Sum>([&forms, &app] { return std::make_unique<Check_Sum>(forms, app); });
  forms.SetFactory<KEY10>([&forms, &app] { return std::make_unique<KEY10>(forms, app); });

  // A dialog already open answers nothing to a second request.
  auto modal = [](platform::Form& form) {
    try {
      // A ControlError from ShowModal is swallowed, so the hook returns quietly.
      form.ShowModal();
    } catch (const platform::ControlError&) {
    }
  };
  mainwin::RemoteHooks& h = app.remote().hooks();
  h.Block_Show = [&forms, modal](const std::string& first, const std::string& last) {
    // The range is written into the boxes before the modal shows. Padding happens only on lost
    // focus or on OK.
    Block& b = forms.Get<Block>();
    b.FUNC1_FAD.SetText(first);
    b.FUNC1_LAD.SetText(last);
    modal(b);
  };
  h.Mod_Bit_Show = [&forms, modal](const std::string& adr, const std::string& buffer,
                                   const std::string& rom) {
    // The three captions are preset so the dialog opens at a known location before any step.
    Mod_Bit& m = forms.Get<Mod_Bit>();
    m.Mod_adr.SetCaption(adr);
    m.Mod_AF.SetCaption(buffer);
    m.Mod_ROM.SetCaption(rom);
    modal(m);
  };
  h.Check_Sum_Show = [&forms, modal] { modal(forms.Get<Check_Sum>()); };
  h.KEY10_Show = [&forms, modal] { modal(forms.Get<KEY10>()); };
}

void Use_Buffer_Editor(mainwin::Application& app, BufferEditor& editor) {
  mainwin::RemoteHooks& h = app.remote().hooks();
  // The hooks hold the editor by reference, so it must outlive any store or clear that calls them.
  h.FUNC_F5_SEND = [&editor](const std::string& first, const std::string& last) {
    return editor.FUNC_F5_SEND(first, last);
  };
  h.EDIT_DISP_ONLY = [&editor] { editor.EDIT_DISP_ONLY(); };
}

}  // namespace devfunc
