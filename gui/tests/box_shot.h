// Pictures of what a gui test shows: how many colours a picture holds, and
// the message box a test raises, grabbed from the screen as the operator
// sees it.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWindow>

namespace guitest {

// The distinct colours on every step-th pixel of every step-th row.
inline int Colours(const QImage& shot, int step = 1) {
  QSet<QRgb> colours;
  for (int y = 0; y < shot.height(); y += step)
    for (int x = 0; x < shot.width(); x += step) colours.insert(shot.pixel(x, y));
  return static_cast<int>(colours.size());
}

// Watches, while it lives, for the modal message box: once the box has been
// shown for some turns of the loop, as an operator would look, takes its
// picture off the screen, keeps a copy in `path` and answers Cancel.
class BoxGrabber {
 public:
  explicit BoxGrabber(const QString& path) {
    QObject::connect(&poll_, &QTimer::timeout, [this, path] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
      if (++rounds_ < 20) return;
      const QRect g = box->geometry();
      seen_ = QGuiApplication::primaryScreen()
                  ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
                  .toImage();
      seen_.save(path);  // for a look
      box->button(QMessageBox::Cancel)->click();
    });
    poll_.start(50);
  }

  void Stop() { poll_.stop(); }
  // Null until a box was grabbed.
  const QImage& seen() const { return seen_; }

 private:
  QTimer poll_;
  int rounds_ = 0;
  QImage seen_;
};

}  // namespace guitest
