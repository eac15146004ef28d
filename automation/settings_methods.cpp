// The programmer's clock, log function and probe selection set by a client
// through the dialogs the operator uses.
#include <string>

#include "automation/methods.h"
#include "common/messages.h"
#include "scripts/clock.h"
#include "scripts/settings.h"

namespace automation {

namespace op = common::op;

namespace {

// Firmware threshold that set_programmer_time and Setting_Method both pass to Firmware_Gate before
// any dialog is touched.
constexpr double kSettingsFirmware = 0x1300;

// The entry texts of the two lists, by value.
constexpr const char* kLogEntries[] = {"NONE", "Device Function", "Device Function & Function"};
// Indexed by the client's value 0 to 2 in Setting_Method: value 1 shows "Device Function" for the
// log setting or "PROBE 1" for the probe selection.
constexpr const char* kProbeEntries[] = {"H/W", "PROBE 1", "PROBE 2"};

// "07" gives "7": the lists hold numbers without leading zeros.
std::string Number_Text(const std::string& two) { return std::to_string(std::stoi(two)); }

}  // namespace

// Claim runs only after Busy_Gate passes, and every path after it ends in Finish, whose result is
// returned; an invalid time only sets the error text and opens no dialog.
bool Methods::set_programmer_time(std::vector<Value>& a) {
  if (!Busy_Gate()) return false;
  Claim(op::set_programmer_time);
  const std::string& t = a[0].s;
  // For "2512311530" the fields are year 2025, month 12, day 31, hour 15 and minute 30.
  const std::string year = "20" + t.substr(0, 2);
  // Ten digits of a date and time the clock can hold, or nothing is sent.
  const bool valid =
      t.size() == 10 && t.find_first_not_of("0123456789") == std::string::npos &&
      scripts::Time_Fields_Ok(year, t.substr(2, 2), t.substr(4, 2), t.substr(6, 2), t.substr(8, 2));
  if (!valid) {
    st_.Com_Err_Msg = common::msg::kTimeParameterError;
  } else if (Link_Gate() && Firmware_Gate(kSettingsFirmware)) {
    scripts::frmTime& dlg = app_.forms().Get<scripts::frmTime>();
    dlg.lblCaution.SetVisible(false);
    // When Disp_Mode is set the dialog shows the sent time, one fixed entry per list: "2501050905"
    // puts 25, 1, 5, 9 and 5 in the year to minute lists. Otherwise the form is only loaded for
    // Set_Time.
    if (st_.Disp_Mode) {
      dlg.Show();
      struct Entry {
        platform::ComboBox& list;
        std::string value;
      } entries[] = {{dlg.cmbYear, Number_Text(t.substr(0, 2))},
                     {dlg.cmbMonth, Number_Text(t.substr(2, 2))},
                     {dlg.cmbDay, Number_Text(t.substr(4, 2))},
                     {dlg.cmbHour, Number_Text(t.substr(6, 2))},
                     {dlg.cmbMinute, Number_Text(t.substr(8, 2))}};
      for (Entry& e : entries) {
        e.list.Clear();
        e.list.AddItem(e.value);
        e.list.SetListIndex(0);
      }
      dlg.SetMousePointer(platform::kPointerHourglass);
      dlg.Obj_OnOff(false);
    } else {
      dlg.Load();
    }
    bool ok = false;
    // Set_Time receives the four-digit year and the other fields as sent, two digits each, not the
    // trimmed list texts.
    dlg.Set_Time(year, t.substr(2, 2), t.substr(4, 2), t.substr(6, 2), t.substr(8, 2), ok);
    // Unloading here leaves no loaded dialog behind for the next call.
    if (dlg.IsLoaded()) dlg.Unload();
  }
  return Finish();
}

// Shared by set_log_parameter (frmLogSetting, FCA0_Exec) and set_probe_select (frmProbeSelect,
// FCD0_Exec), with the same gates and Claim and Finish pairing as set_programmer_time.
bool Methods::Setting_Method(std::int16_t code, bool probe, std::int32_t value) {
  if (!Busy_Gate()) return false;
  Claim(code);
  if (Link_Gate() && Firmware_Gate(kSettingsFirmware)) {
    platform::Form* form = nullptr;
    scripts::SettingDialog* dlg = nullptr;
    // form serves showing and loading, dlg the list and buttons; the static_casts below return to
    // the concrete type this same probe flag chose.
    if (probe) {
      scripts::frmProbeSelect& d = app_.forms().Get<scripts::frmProbeSelect>();
      form = &d;
      dlg = &d;
    } else {
      scripts::frmLogSetting& d = app_.forms().Get<scripts::frmLogSetting>();
      form = &d;
      dlg = &d;
    }
    if (st_.Disp_Mode) {
      form->Show();
      form->SetMousePointer(platform::kPointerHourglass);
      dlg->List.Clear();
      // A value no entry stands for leaves the list empty; the write below
      // refuses it.
      if (value >= 0 && value <= 2) {
        dlg->List.AddItem(probe ? kProbeEntries[value] : kLogEntries[value]);
        dlg->List.SetListIndex(0);
      }
      // List and buttons are disabled while the client's write runs.
      dlg->List.SetEnabled(false);
      dlg->cmdOK.SetEnabled(false);
      dlg->cmdCancel.SetEnabled(false);
    } else {
      form->Load();
    }
    long v = value;
    bool ok = false;
    if (probe)
      static_cast<scripts::frmProbeSelect*>(dlg)->FCD0_Exec(1, v, ok);
    else
      static_cast<scripts::frmLogSetting*>(dlg)->FCA0_Exec(1, v, ok);
    if (form->IsLoaded()) form->Unload();
  }
  return Finish();
}

bool Methods::set_log_parameter(std::vector<Value>& a) {
  return Setting_Method(op::set_log_parameter, false, a[0].i);
}

bool Methods::set_probe_select(std::vector<Value>& a) {
  return Setting_Method(op::set_probe_select, true, a[0].i);
}

}  // namespace automation
