// The time-out dialog "TimeOut Setting": the operator chooses the
// device-function and function time-outs in minutes; OK keeps them for this
// run and in the registry for the next. The main window's load fills its
// lists once, so the dialog is only ever hidden, never unloaded.
#pragma once

#include <string>
#include <vector>

#include "platform/forms.h"

namespace mainwin {
class Application;
}

namespace scripts {

class Time_Out_Frm : public platform::Form {
 public:
  Time_Out_Frm(platform::FormRegistry& forms, mainwin::Application& app);

  void Form_QueryUnload(int& cancel, int unload_mode) override;
  void Command1_Click();
  void Command2_Click();
  // The main window's load: both lists, once.
  void Fill(const std::vector<std::string>& dev_minutes,
            const std::vector<std::string>& func_minutes);

  platform::Label Label1{*this, "Label1"};
  platform::Label Label2{*this, "Label2"};
  platform::Label Label3{*this, "Label3"};
  platform::Label Label4{*this, "Label4"};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::ComboBox Combo2{*this, "Combo2"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};

 private:
  mainwin::Application& app_;
};

// The "Time Out" button: the minutes in force selected, the dialog shown
// modally.
void Show_Time_Out_Frm(mainwin::Application& app);

// Makes the dialog and hands the main window its fill and show.
void Install_Time_Out_Frm(mainwin::Application& app);

}  // namespace scripts
