/*
 * Starts Qt for a windowed run, or joins a QApplication already running, and hands the program's
 * loop a Qt backend. The session owns the message boxes, which need that loop. The destructor
 * takes things down in reverse order: boxes, then the loop's backend, then the application it
 * made.
 */
#include "gui/session.h"

#include <QApplication>
#include <cstdlib>
#include <stdexcept>

#include "gui/font.h"
#include "gui/qt_loop.h"
#include "gui/qt_msgbox.h"
#include "gui/x11_colormaps.h"

namespace gui {
namespace {

// True only when the variable exists and is not empty.
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

bool DisplayAvailable() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

// A running core application without widgets cannot show windows, so it is refused rather than
// joined.
ViewSession::ViewSession(int& argc, char** argv, platform::EventLoop& loop) : loop_(loop) {
  if (!QCoreApplication::instance())
    app_ = std::make_unique<QApplication>(argc, argv);
  else if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw std::logic_error("a Qt application without widgets is already running");
  // The program decides when it ends, not its last window.
  QApplication::setQuitOnLastWindowClosed(false);
  // The font and colour maps are set before any window exists, and the backend before the boxes
  // that wait in the loop.
  QApplication::setFont(ProgramFont());
  UseDefaultColormaps();
  loop_.SetBackend(std::make_unique<QtLoopBackend>());
  boxes_ = std::make_unique<QtMessageBoxes>(loop_);
}

ViewSession::~ViewSession() {
  boxes_.reset();
  // The backend goes before the application, whose teardown comes last.
  loop_.SetBackend(nullptr);  // its socket notifiers go before the application
  app_.reset();
}

platform::MessageBoxService& ViewSession::boxes() { return *boxes_; }

}  // namespace gui
