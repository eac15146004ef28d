// The whole program started against the simulated programmer with its
// windows drawn offscreen, for tests that take pictures of them; the
// pictures land in the build tree for a look.
#pragma once

#include <QImage>
#include <QString>
#include <memory>
#include <string>

#include "devfs/tests/tree_bench.h"
#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/screenshot.h"
#include "gui/tests/box_shot.h"
#include "gui/tests/offscreen_app.h"

namespace guitest {

class ScreenshotBench : public treetest::TreeBench {
 protected:
  ScreenshotBench() {
    StartOffscreenApp();
    loop->SetBackend(std::make_unique<gui::QtLoopBackend>());
  }
  // The view goes before the forms it watches.
  ~ScreenshotBench() override {
    view.reset();
    Stop();
  }

  void Settle() {
    for (int i = 0; i < 10 && loop->DoEvents(); ++i) {
    }
    view->Flush();
  }

  // The picture of the form as shown now; null when none could be taken.
  QImage Shot(const platform::Form& form, const std::string& name) {
    const std::string path = std::string(TEST_OUTPUT_DIR) + "/" + name + ".png";
    if (!gui::SaveScreenshot(*view, form, path)) return {};
    return QImage(QString::fromStdString(path));
  }

  static int Colours(const QImage& shot) { return guitest::Colours(shot, 2); }

  std::unique_ptr<gui::FormsView> view;
};

}  // namespace guitest
