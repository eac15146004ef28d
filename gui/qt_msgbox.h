// Message boxes as real Qt dialogs, answered in a nested wait of the
// program's loop so the device keeps being served while a box is open.
#pragma once

#include <string>

#include "platform/loop.h"
#include "platform/msgbox.h"

namespace gui {

class QtMessageBoxes final : public platform::MessageBoxService {
 public:
  // The loop needs the Qt backend for the box to get its events.
  explicit QtMessageBoxes(platform::EventLoop& loop) : loop_(loop) {}
  int Show(const std::string& text, int style, const std::string& title) override;

 private:
  platform::EventLoop& loop_;
};

}  // namespace gui
