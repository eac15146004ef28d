/*
 * Asks for the lock password and records in LoginSucceeded whether the right one was given. OK,
 * pressed or triggered by Enter in the text box, asks LockPassword::Matches. A match sets the flag
 * and unloads; a miss warns and selects the typed text for retyping. Cancel, a control-menu close
 * and each load clear the flag, and Show_passwd returns it after the modal show.
 */
#include "scripts/passwd.h"

#include <memory>

#include "params/tabs.h"

namespace scripts {

passwd::passwd(platform::FormRegistry& forms, platform::SettingsStore& settings)
    : Form(forms, "passwd"), lock_(settings) {
  SetCaption("Password");
  Move(0, 0, 3840, 1590);
  lblLabels(0).SetCaption("&Password:");
  lblLabels(0).Move(105, 150, 1080, 270);
  txtPassword.Move(1290, 135, 2325, 345);
  txtPassword.SetPasswordChar("*");
  cmdOK.SetCaption("OK");
  cmdOK.Move(495, 720, 1140, 390);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.Move(2100, 720, 1140, 390);
  cmdOK.OnClick = [this] { cmdOK_Click(); };
  cmdCancel.OnClick = [this] { cmdCancel_Click(); };
  // OK is the default button: Enter in the box presses it.
  txtPassword.OnKeyPress = [this](int& key) {
    // Other keys are left untouched; for Enter (13) the key code is zeroed and OK runs.
    if (key != 13) return;
    key = 0;
    cmdOK_Click();
  };
}

// Cleared at each load so that an earlier success cannot carry over to a new showing.
void passwd::Form_Load() { LoginSucceeded = false; }

void passwd::Form_QueryUnload(int& cancel, int unload_mode) {
  // A close from the control menu counts as a refusal; cancel is left as given.
  if (unload_mode == platform::kUnloadControlMenu) LoginSucceeded = false;
}

void passwd::cmdOK_Click() {
  if (lock_.Matches(txtPassword.Text())) {
    LoginSucceeded = true;
    Unload();
    return;
  }
  MsgBox("Invalid Password, try again!", platform::kMbExclamation, "Login");
  txtPassword.SetFocus();
  // With all the typed text selected, the next typing replaces it.
  txtPassword.SetSelStart(0);
  txtPassword.SetSelLength(static_cast<int>(txtPassword.Text().size()));
}

void passwd::cmdCancel_Click() {
  LoginSucceeded = false;
  Unload();
}

bool Show_passwd(platform::FormRegistry& forms) {
  passwd& dlg = forms.Get<passwd>();
  try {
    dlg.ShowModal();
  } catch (const platform::ControlError&) {
    return false;  // already open: this request is not answered
  }
  return dlg.LoginSucceeded;
}

void Install_passwd(platform::FormRegistry& forms, platform::SettingsStore& settings,
                    params::ParamTabs& tabs) {
  forms.SetFactory<passwd>(
      [&forms, &settings] { return std::make_unique<passwd>(forms, settings); });
  // The tabs' passwd hook shows the dialog and gets true only when it was closed by OK with a
  // matching password.
  tabs.hooks().passwd = [&forms] { return Show_passwd(forms); };
}

}  // namespace scripts
