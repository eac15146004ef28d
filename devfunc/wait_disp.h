// The wait window: a small window that a long step shows without waiting on
// it and closes when the step ends (the program start among them).
#pragma once

#include "mainwin/application.h"
#include "platform/forms.h"

namespace devfunc {

class WAIT_DISP : public platform::Form {
 public:
  explicit WAIT_DISP(platform::FormRegistry& forms);
  void Form_Load() override;
};

// The main window's start shows and unloads this window.
void Wire_Wait_Window(mainwin::Application& app);

}  // namespace devfunc
