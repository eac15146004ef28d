// The parameter lock dialog "Password": the operator types the lock
// password of the "Parameter Table 2" tab; the opener reads LoginSucceeded
// after it closes.
#pragma once

#include "platform/forms.h"
#include "platform/settings.h"
#include "scripts/lock_password.h"

namespace params {
class ParamTabs;
}

namespace scripts {

class passwd : public platform::Form {
 public:
  passwd(platform::FormRegistry& forms, platform::SettingsStore& settings);

  void Form_Load() override;
  void Form_QueryUnload(int& cancel, int unload_mode) override;
  void cmdOK_Click();
  void cmdCancel_Click();

  // True when closed by OK with the right password; kept after the unload.
  bool LoginSucceeded = false;

  platform::ControlArray<platform::Label> lblLabels{*this, "lblLabels", {0}};
  platform::TextBox txtPassword{*this, "txtPassword"};
  platform::CommandButton cmdOK{*this, "cmdOK"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};

 private:
  LockPassword lock_;
};

// Shows the dialog modally; its LoginSucceeded.
bool Show_passwd(platform::FormRegistry& forms);

// Makes the dialog with the settings it checks against and lets the
// parameter tabs ask it.
void Install_passwd(platform::FormRegistry& forms, platform::SettingsStore& settings,
                    params::ParamTabs& tabs);

}  // namespace scripts
