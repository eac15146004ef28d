// A window that previews its keys, for the tests of key preview in the forms
// model and in its views. Its key events and those of its controls go to log
// ("Form_KeyDown 112 1", "Form_KeyPress 97", "Text1_KeyPress 97",
// "Command1_Click"); keys in swallow_down or swallow_press are swallowed
// there, and a character in replace_press is replaced by its value.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace testsupport {

class KeyForm : public platform::Form {
 public:
  explicit KeyForm(platform::FormRegistry& forms) : Form(forms, "KeyForm") {
    SetCaption("Keys");
    Move(0, 0, 4800, 3000);
    Text1.Move(240, 240, 2400, 315);
    Text1.OnKeyPress = [this](int& key) { log.push_back("Text1_KeyPress " + std::to_string(key)); };
    Locked1.Move(240, 720, 2400, 315);
    Locked1.SetLocked(true);
    Locked1.OnKeyPress = [this](int& key) {
      log.push_back("Locked1_KeyPress " + std::to_string(key));
    };
    Command1.SetCaption("OK");
    Command1.Move(240, 1200, 1215, 375);
    Command1.OnClick = [this] { log.push_back("Command1_Click"); };
  }

  void Form_Load() override { SetKeyPreview(preview_on_load); }
  void Form_KeyDown(int& key_code, int shift) override {
    log.push_back("Form_KeyDown " + std::to_string(key_code) + " " + std::to_string(shift));
    if (unload_on.count(key_code)) {
      Unload();
      return;
    }
    if (swallow_down.count(key_code)) key_code = 0;
  }
  void Form_KeyPress(int& key_ascii) override {
    log.push_back("Form_KeyPress " + std::to_string(key_ascii));
    if (auto it = replace_press.find(key_ascii); it != replace_press.end())
      key_ascii = it->second;
    else if (swallow_press.count(key_ascii))
      key_ascii = 0;
  }

  platform::TextBox Text1{*this, "Text1"};
  platform::TextBox Locked1{*this, "Locked1"};
  platform::CommandButton Command1{*this, "Command1"};

  bool preview_on_load = true;
  std::set<int> swallow_down, swallow_press, unload_on;
  std::map<int, int> replace_press;
  std::vector<std::string> log;
};

}  // namespace testsupport
