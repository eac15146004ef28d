// The log file purge dialog "Purge": lists the programmer's log files and
// deletes the ones the operator selects, one by one ("UCA5").
#pragma once

#include <string>

#include "platform/forms.h"

namespace mainwin {
class Application;
}

namespace scripts {

class frmPurgeLogFile : public platform::Form {
 public:
  frmPurgeLogFile(platform::FormRegistry& forms, mainwin::Application& app);

  void Form_Load() override;
  void Form_Activate() override;
  void cmdPurge_Click();
  void cmdCancel_Click();

  // Deletes one log file on the programmer; ok when the device accepted.
  // Claims nothing: the caller owns Exec_Code.
  void FCA5_Exec(const std::string& name, bool& ok);

  platform::ListBox lstLogFile{*this, "lstLogFile"};
  platform::CommandButton cmdPurge{*this, "cmdPurge"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};

 private:
  void Report(const std::string& text, int style);

  mainwin::Application& app_;
  bool Load_Failed = false;
};

void Show_frmPurgeLogFile(mainwin::Application& app);

void Install_frmPurgeLogFile(mainwin::Application& app);

}  // namespace scripts
