/*
 * Implements three one-value settings dialogs through one class, SettingDialog, steered by a
 * SettingMember table. Loading reads the current value through Value_Exec in mode 0 under a Window
 * claim and selects the matching entry. OK writes the selected value in mode 1 under the same
 * claim. A failed load sets Load_Failed, and Form_Activate then closes the dialog as soon as it is
 * shown. The exchange itself sends the command word, takes one value byte, and sends one byte back
 * with "\rU\r".
 */
#include "scripts/settings.h"

#include <exception>
#include <memory>
#include <string>

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/link.h"
#include "mainwin/application.h"

namespace scripts {

namespace {

// Each list has exactly as many names as its member's entries (3).
const char* const kLogNames[] = {"NONE", "Device Function", "Device Function & Function"};
const char* const kProbeNames[] = {"H/W", "PROBE 1", "PROBE 2"};

// ShowModal throws ControlError when the form is already shown; that request is dropped.
template <class F>
void Show(mainwin::Application& app) {
  try {
    app.forms().Get<F>().ShowModal();
  } catch (const platform::ControlError&) {
    // Already open: this request is not served.
  }
}

}  // namespace

// Values 0 to 2 map one to one onto the three named entries.
const SettingMember kLogMember{"frmLogSetting",
                               "Log Function Settings",
                               "Log Setting",
                               "cmbLog",
                               "UCA0",
                               2,
                               0,
                               3,
                               kLogNames,
                               common::msg::kLogFunctionSetError,
                               "Set Log Function",
                               " Set Log Function",
                               false};
const SettingMember kProbeMember{"frmProbeSelect",
                                 "Probe Select Settings",
                                 "Probe Select",
                                 "cmbProbeSelect",
                                 "UCD0",
                                 2,
                                 0,
                                 3,
                                 kProbeNames,
                                 common::msg::kProbeSelectError,
                                 "Probe Select",
                                 "Probe Select",
                                 false};
// The list holds the values 1 to 255, shown as numbers, so entry i stands for i+1. It is also read
// when a client drives the dialog.
const SettingMember kDioMember{"frmDIOFilter",
                               "DIO Filter",
                               "DIO Filter (ms)",
                               "cmbDIO",
                               "UCD1",
                               255,
                               1,
                               255,
                               nullptr,
                               common::msg::kDioFilterSettingError,
                               "DIO Filter",
                               "DIO Filter",
                               true};

SettingDialog::SettingDialog(platform::FormRegistry& forms, mainwin::Application& app,
                             const SettingMember& member)
    : Form(forms, member.form), member_(member), app_(app) {
  SetCaption(member.caption);
  Move(0, 0, 4200, 1980);
  Label1.SetCaption(member.label);
  Label1.Move(240, 270, 1695, 255);
  List.SetStyle(platform::ComboStyle::kDropDownList);
  List.Move(1980, 225, 1935, 330);
  cmdOK.SetCaption("OK");
  cmdOK.Move(480, 960, 1215, 390);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.Move(2280, 960, 1215, 390);
  cmdOK.OnClick = [this] { cmdOK_Click(); };
  cmdCancel.OnClick = [this] { cmdCancel_Click(); };
}

// Entry i shows names[i], or first_value+i when there are no names. DIO, for example, shows "1"
// through "255".
void SettingDialog::Fill() {
  for (int i = 0; i < member_.entries; ++i)
    List.AddItem(member_.names ? std::string(member_.names[i])
                               : std::to_string(member_.first_value + i));
}

long SettingDialog::Selected_Value() const { return List.ListIndex() + member_.first_value; }

void SettingDialog::Form_Load() {
  common::ProgramState& st = app_.state();
  Load_Failed = false;
  // A client that drives the dialog fills and selects the list itself.
  if (!member_.reads_for_clients && st.Exec_Code >= 1) return;
  Fill();
  if (app_.remote().Busy_Refused({common::op::Window})) {
    Load_Failed = true;
    return;
  }
  // The claim covers only the read. Leaving this block ends it.
  common::OpClaim claim(st, {common::op::Window});
  long value = 0;
  if (!Value_Exec(0, value)) {
    Load_Failed = true;
    return;
  }
  // Example: DIO reads byte 10, which selects entry 9 ("10"). A byte of 0 gives entry -1 and
  // leaves the list unselected.
  const long entry = value - member_.first_value;
  // A value no entry stands for leaves the list without a selection.
  if (entry >= 0 && entry < member_.entries) List.SetListIndex(static_cast<int>(entry));
}

void SettingDialog::Form_Activate() {
  // Closes the dialog as soon as it is shown after a failed load, since the error was already
  // reported there.
  if (Load_Failed) Unload();
}

void SettingDialog::cmdOK_Click() {
  common::ProgramState& st = app_.state();
  SetMousePointer(platform::kPointerHourglass);
  // The controls stay disabled during the exchange. A failed write enables them again so the
  // operator can pick another value.
  List.SetEnabled(false);
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  bool ok = false;
  if (!app_.remote().Busy_Refused({common::op::Window})) {
    common::OpClaim claim(st, {common::op::Window});
    long value = Selected_Value();
    ok = Value_Exec(1, value);
  }
  if (ok) {
    Unload();
    return;
  }
  List.SetEnabled(true);
  cmdOK.SetEnabled(true);
  cmdCancel.SetEnabled(true);
  SetMousePointer(platform::kPointerDefault);
}

void SettingDialog::cmdCancel_Click() { Unload(); }

void SettingDialog::Report(const std::string& text, const char* title) {
  common::ProgramState& st = app_.state();
  st.Err_Msg = text;
  common::Report_Error(st, app_.boxes(), title, platform::kMbCritical);
}

bool SettingDialog::Value_Exec(int mode, long& value) {
  common::ProgramState& st = app_.state();
  devlink::Link& link = app_.link();
  try {
    // The range check applies only to writing, since a read takes whatever byte the programmer
    // holds. For Log, 3 is rejected.
    if (mode == 1 && (value < 0 || value > member_.max)) {
      Report(member_.range_message, member_.title);
      return false;
    }
    // Only a result of exactly 1 counts as a successful reset.
    if (link.Reset_ESC() != 1) {
      Report(st.Err_Msg, member_.title);
      return false;
    }
    if (link.Command_Send2A_Answer(member_.word) != 0) {
      Report(st.Err_Msg, member_.title);
      return false;
    }
    // The value byte may have come with the echo.
    const std::string& rest = link.link_state().Echo_Rest;
    unsigned char byte = 0;
    if (!rest.empty()) {
      // Read as unsigned char, so the value lies between 0 and 255.
      byte = static_cast<unsigned char>(rest[0]);
    } else {
      std::string r;
      if (!link.Comm_Receive(st.Comm_Type, 1, r) || r.empty()) {
        Report(common::msg::kTimeOut01, member_.title);
        return false;
      }
      byte = static_cast<unsigned char>(r[0]);
    }
    // A read sends the byte it received straight back unchanged; a write sends the chosen value.
    if (mode == 0) value = byte;
    // The value goes out as one raw byte, so DIO value 200 is sent as the byte 0xC8, followed by
    // "\rU\r".
    const std::string reply =
        link.Command_SendA(std::string(1, static_cast<char>(value)) + "\rU\r");
    if (reply.empty()) {
      Report(st.Err_Msg, member_.title);
      return false;
    }
    // A refusal was reported by the sender.
    return !common::Has(reply, "%");
  } catch (const std::exception&) {
    Report(member_.range_message, member_.runtime_title);
    return false;
  }
}

void Show_frmLogSetting(mainwin::Application& app) { Show<frmLogSetting>(app); }
void Show_frmProbeSelect(mainwin::Application& app) { Show<frmProbeSelect>(app); }
void Show_frmDIOFilter(mainwin::Application& app) { Show<frmDIOFilter>(app); }

void Install_Settings(mainwin::Application& app) {
  platform::FormRegistry& forms = app.forms();
  forms.SetFactory<frmLogSetting>(
      [&app] { return std::make_unique<frmLogSetting>(app.forms(), app); });
  forms.SetFactory<frmProbeSelect>(
      [&app] { return std::make_unique<frmProbeSelect>(app.forms(), app); });
  forms.SetFactory<frmDIOFilter>(
      [&app] { return std::make_unique<frmDIOFilter>(app.forms(), app); });
}

}  // namespace scripts
