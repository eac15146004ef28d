// Two small dialogs for the tests of Escape and of placement in the forms
// model and its views: CancelDialog has a Cancel button that unloads it,
// OkDialog only an OK button. Clicks go to log.
#pragma once

#include <string>
#include <vector>

#include "platform/forms.h"

namespace testsupport {

class CancelDialog : public platform::Form {
 public:
  explicit CancelDialog(platform::FormRegistry& forms) : Form(forms, "CancelDialog") {
    SetCaption("Cancel dialog");
    Move(0, 0, 4200, 2400);
    Text1.Move(240, 240, 2400, 315);
    OK.SetCaption("OK");
    OK.Move(240, 1200, 1215, 375);
    OK.OnClick = [this] { log.push_back("OK_Click"); };
    CANCEL.SetCaption("Cancel");
    CANCEL.Move(1680, 1200, 1215, 375);
    CANCEL.SetCancel(true);
    CANCEL.OnClick = [this] {
      log.push_back("CANCEL_Click");
      Unload();
    };
  }

  platform::TextBox Text1{*this, "Text1"};
  platform::CommandButton OK{*this, "OK"};
  platform::CommandButton CANCEL{*this, "CANCEL"};
  std::vector<std::string> log;
};

class OkDialog : public platform::Form {
 public:
  explicit OkDialog(platform::FormRegistry& forms) : Form(forms, "OkDialog") {
    SetCaption("OK dialog");
    Move(0, 0, 3600, 1800);
    Text1.Move(240, 240, 2400, 315);
    OK.SetCaption("OK");
    OK.Move(240, 840, 1215, 375);
    OK.OnClick = [this] {
      log.push_back("OK_Click");
      Unload();
    };
  }

  platform::TextBox Text1{*this, "Text1"};
  platform::CommandButton OK{*this, "OK"};
  std::vector<std::string> log;
};

}  // namespace testsupport
