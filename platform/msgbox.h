// One service for every message box. The view shows real dialogs; tests plan
// the answers; a run with every window hidden must never block on a box.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Style values are the sums the program's messages use: buttons + icon.
enum MsgStyle : int {
  kMbOk = 0,
  kMbOkCancel = 1,
  kMbYesNoCancel = 3,
  kMbYesNo = 4,
  kMbCritical = 16,
  kMbQuestion = 32,
  kMbExclamation = 48,
  kMbInformation = 64,
  kMbSystemModal = 4096,
};

// Answer codes as the program compares them.
enum MsgResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// The button a box answers with when nobody can press one: its first button.
inline int DefaultAnswer(int style) {
  switch (style & 7) {
    case kMbYesNo:
    case kMbYesNoCancel:
      return kIdYes;
    default:
      return kIdOk;
  }
}

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual int Show(const std::string& text, int style, const std::string& title) = 0;
};

struct ShownBox {
  std::string text;
  int style;
  std::string title;
};

// Records every box and answers with planned results, then with the default.
class ScriptedMessageBoxes : public MessageBoxService {
 public:
  int Show(const std::string& text, int style, const std::string& title) override {
    shown.push_back({text, style, title});
    // What is served while the box stands open.
    if (while_open) while_open(ShownBox(shown.back()));
    if (answers.empty()) return DefaultAnswer(style);
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<int> answers;
  std::vector<ShownBox> shown;
  std::function<void(const ShownBox&)> while_open;
};

}  // namespace platform
