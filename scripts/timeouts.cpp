/*
 * Builds the time-out dialog, fills its two minute lists, and converts between list selections and
 * the state's Dev_TimeOut and Func_TimeOut. Install_Time_Out_Frm must run first, since the fill
 * hook and Show_Time_Out_Frm both get the single dialog through its factory. Showing preselects
 * the minutes in force; OK stores the chosen minutes in the state and under the TIMEOUT settings,
 * then hides.
 */
#include "scripts/timeouts.h"

#include <memory>

#include "mainwin/application.h"

namespace scripts {

Time_Out_Frm::Time_Out_Frm(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "Time_Out_Frm"), app_(app) {
  SetCaption("TimeOut Setting");
  Move(0, 0, 4800, 2370);
  Label1.SetCaption("Device Function Time Out");
  Label1.Move(240, 300, 2385, 255);
  Combo1.SetStyle(platform::ComboStyle::kDropDownList);
  Combo1.Move(2640, 255, 1095, 330);
  Label3.SetCaption("min");
  Label3.Move(3840, 300, 495, 255);
  Label2.SetCaption("Function Time Out");
  Label2.Move(240, 780, 2385, 255);
  Combo2.SetStyle(platform::ComboStyle::kDropDownList);
  Combo2.Move(2640, 735, 1095, 330);
  Label4.SetCaption("min");
  Label4.Move(3840, 780, 495, 255);
  Command1.SetCaption("OK");
  Command1.Move(600, 1380, 1455, 435);
  Command2.SetCaption("Cancel");
  Command2.SetCancel(true);
  Command2.Move(2520, 1380, 1455, 435);
  // Command2 is also the form's cancel button; both clicks go to the handlers below.
  Command1.OnClick = [this] { Command1_Click(); };
  Command2.OnClick = [this] { Command2_Click(); };
}

void Time_Out_Frm::Fill(const std::vector<std::string>& dev_minutes,
                        const std::vector<std::string>& func_minutes) {
  // Clearing first makes a repeated fill replace the entries rather than append to them.
  Combo1.Clear();
  for (const std::string& m : dev_minutes) Combo1.AddItem(m);
  Combo2.Clear();
  for (const std::string& m : func_minutes) Combo2.AddItem(m);
}

void Time_Out_Frm::Form_QueryUnload(int& cancel, int unload_mode) {
  // Closed from its title bar it only hides, keeping its filled lists.
  if (unload_mode != platform::kUnloadControlMenu) return;
  cancel = 1;
  Hide();
}

void Time_Out_Frm::Command1_Click() {
  common::ProgramState& st = app_.state();
  // Entry i stands for i + 1 minutes; no selection changes nothing.
  if (Combo1.ListIndex() >= 0) st.Dev_TimeOut = static_cast<std::int16_t>(Combo1.ListIndex() + 1);
  if (Combo2.ListIndex() >= 0) st.Func_TimeOut = static_cast<std::int16_t>(Combo2.ListIndex() + 1);
  // Both values are saved even when a list had no selection, so the stored value is then the one
  // already in force.
  app_.settings().SaveSetting("TIMEOUT", "DEV", std::to_string(st.Dev_TimeOut));
  app_.settings().SaveSetting("TIMEOUT", "FUNC", std::to_string(st.Func_TimeOut));
  Hide();
}

void Time_Out_Frm::Command2_Click() { Hide(); }

void Show_Time_Out_Frm(mainwin::Application& app) {
  const common::ProgramState& st = app.state();
  Time_Out_Frm& dlg = app.forms().Get<Time_Out_Frm>();
  auto select = [](platform::ComboBox& box, int minutes) {
    // 3 minutes in a 10-entry list selects index 2; 0, or 12 in that list, clears the selection.
    box.SetListIndex(minutes >= 1 && minutes <= box.ListCount() ? minutes - 1 : -1);
  };
  select(dlg.Combo1, st.Dev_TimeOut);
  select(dlg.Combo2, st.Func_TimeOut);
  try {
    dlg.ShowModal();
  } catch (const platform::ControlError&) {
    // Already open: this request is not served.
  }
}

void Install_Time_Out_Frm(mainwin::Application& app) {
  // Only the recipe is stored here; the first Get, from either hook, constructs the dialog that
  // both hooks then share.
  app.forms().SetFactory<Time_Out_Frm>(
      [&app] { return std::make_unique<Time_Out_Frm>(app.forms(), app); });
  mainwin::RemoteHooks& hooks = app.remote().hooks();
  hooks.Time_Out_Frm_Fill = [&app](const std::vector<std::string>& dev,
                                   const std::vector<std::string>& func) {
    app.forms().Get<Time_Out_Frm>().Fill(dev, func);
  };
  hooks.Time_Out_Frm_Show = [&app] { Show_Time_Out_Frm(app); };
}

}  // namespace scripts
