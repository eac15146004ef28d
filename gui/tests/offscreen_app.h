// The QApplication of a gui test program, on the offscreen platform.
#pragma once

#include <QApplication>
#include <QString>
#include <cstdio>

namespace guitest {

inline void StartOffscreenApp() {
  static int argc = 1;
  static char name[] = "gui_test";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (QApplication::instance()) return;
  new QApplication(argc, argv);
  // The offscreen platform says so at every raise() and popup.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& m) {
    if (!m.startsWith("This plugin does not support"))
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, m)));
  });
}

}  // namespace guitest
