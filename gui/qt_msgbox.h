// Message boxes as real Qt dialogs, answered in a nested wait of the
// program's loop so the device keeps being served while a box is open.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/loop.h"
#include "platform/msgbox.h"

class QWidget;

namespace gui {

class QtMessageBoxes final : public platform::MessageBoxService {
 public:
  // The loop needs the Qt backend for the box to get its events.
  explicit QtMessageBoxes(platform::EventLoop& loop) : loop_(loop) {}
  int Show(const std::string& text, int style, const std::string& title) override;

  // The window a box belongs to and is centred over, as the view knows it;
  // the window system's active window while there is none. Qt's own idea of
  // the active window lags behind a dialog that has just closed.
  void SetOwner(std::function<QWidget*()> owner) { owner_ = std::move(owner); }

 private:
  platform::EventLoop& loop_;
  std::function<QWidget*()> owner_;
};

}  // namespace gui
