// Starting Qt for a run with windows.
#pragma once

#include <memory>

#include "platform/loop.h"
#include "platform/msgbox.h"

class QApplication;

namespace gui {

class QtMessageBoxes;

// True when Qt can open windows: an X11 or Wayland display, or a Qt platform
// named in QT_QPA_PLATFORM. Without one the program never starts Qt.
bool DisplayAvailable();

// Qt for the life of the session: the QApplication (or the one already
// running), the loop's waits blocking in Qt's dispatcher, and message boxes
// as Qt dialogs. Make it before the forms registry, and the FormsView after.
class ViewSession {
 public:
  // argc and argv must outlive the session, as QApplication wants.
  ViewSession(int& argc, char** argv, platform::EventLoop& loop);
  ~ViewSession();
  ViewSession(const ViewSession&) = delete;
  ViewSession& operator=(const ViewSession&) = delete;

  platform::MessageBoxService& boxes();
  // The same service, for the view to own its boxes.
  QtMessageBoxes& qt_boxes() { return *boxes_; }

 private:
  platform::EventLoop& loop_;
  std::unique_ptr<QApplication> app_;  // none when joining a running one
  std::unique_ptr<QtMessageBoxes> boxes_;
};

}  // namespace gui
