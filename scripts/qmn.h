// QMN menu files: the "File Name" dialog SI_exec lists the QMN files of the
// programmer's file list; Execute selects the picked one on the programmer
// ("UBC") and runs it ("UBD"), following the run like a device function:
// sum and pass lines, the end marks, numbered messages. After an
// operator's run the main window checks the link. The automation methods
// qmn_set and qmn_exec drive the two steps apart with the dialog hidden.
#pragma once

#include <string>
#include <vector>

#include "platform/forms.h"

namespace mainwin {
class Application;
}

namespace scripts {

class SI_exec : public platform::Form {
 public:
  SI_exec(platform::FormRegistry& forms, mainwin::Application& app);

  void List1_Click();
  void CANCEL_Click();
  // The operator's Execute, and qmn_set (Exec_Code 188, the name in
  // Com_Path).
  void OK_Click();
  // Runs the selected file; true when it ended without an error.
  bool qmn_exec();

  platform::ListBox List1{*this, "List1"};
  platform::CommandButton OK{*this, "OK"};
  platform::CommandButton CANCEL{*this, "CANCEL"};

 private:
  bool Run_Failed();
  void Pointer(int pointer);
  void Close();

  mainwin::Application& app_;
};

// Makes the dialog and lets the main window's script button show it with
// the QMN names it found.
void Install_SI_exec(mainwin::Application& app);

}  // namespace scripts
