// A box raised right after a dialog closed belongs to the window the
// operator is back in, and is centred over it, not left where the window
// system puts a window without an owner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devsim/file_area.h"
#include "devsim/layout.h"
#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/qt_msgbox.h"
#include "gui/tests/offscreen_app.h"
#include "mainwin/tests/app_bench.h"
#include "scripts/qmn.h"

namespace {

struct SeenBox {
  std::string text;
  QRect box;
  QRect owner;
};

class BoxOwner : public appbench::AppBench {
 protected:
  // The process tests after these start Qt on a display of their own: the
  // application made here goes with the suite.
  static void SetUpTestSuite() {
    made_app_ = !QApplication::instance();
    guitest::StartOffscreenApp();
  }
  static void TearDownTestSuite() {
    if (made_app_) delete QApplication::instance();
  }
  ~BoxOwner() override {
    watch.reset();
    view.reset();
    app.reset();
  }

  // The program with its boxes as Qt dialogs, the main window drawn away
  // from the screen's middle, and a QMN file of this text on the device.
  mainwin::Application& Ready(const std::string& qmn) {
    devsim::Config config = appbench::DeviceOf('D', 1);
    Serve(std::move(config));
    device->config().control_files.push_back("RUN.QMN");
    device->state().area.control["RUN.QMN"] =
        devsim::StoredFile{std::vector<std::uint8_t>(qmn.begin(), qmn.end()), ""};
    appbench::SetUpRunWithMismatch(*device);
    loop->SetBackend(std::make_unique<gui::QtLoopBackend>());
    app = std::make_unique<mainwin::Application>(*loop, qt_boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(listen_port));
    app->state().Full_Refresh = true;
    view = std::make_unique<gui::FormsView>(app->forms());
    view->OwnBoxes(qt_boxes);
    // Every box of the start is answered as it comes.
    Watch_Boxes();
    app->remote().Load();
    scripts::Install_SI_exec(*app);
    app->remote().Move(0, 0, app->remote().Width(), app->remote().Height());
    app->remote().Show();
    seen.clear();
    return *app;
  }

  // Notes each box with the window the operator was in, and answers it
  // with its default button.
  void Watch_Boxes() {
    watch = std::make_unique<platform::Timer>(*loop, 50);
    watch->OnTick = [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      QWidget* main = view->WindowOf(app->remote());
      seen.push_back({box->text().toStdString(), box->frameGeometry(),
                      main ? main->frameGeometry() : QRect()});
      QTest::keyClick(box, Qt::Key_Return);
    };
    watch->SetEnabled(true);
  }

  gui::QtMessageBoxes qt_boxes{*loop};
  std::unique_ptr<gui::FormsView> view;
  std::unique_ptr<platform::Timer> watch;
  std::vector<SeenBox> seen;
  static inline bool made_app_ = false;
};

// The failed run's "Movra ERR" box and the verify stop's, both raised as
// the QMN dialog closes, then the reconnection's box.
TEST_F(BoxOwner, BoxesAfterAFailedQmnRunAreCentredOverTheMainWindow) {
  const struct {
    const char* file;
    const char* text;
  } cases[] = {
      {"PASS\nFAIL 133:Program Error\n", "133:Program Error"},
      {"VERIFY\n", "[000000 01FF]\r\n132:Verify Error CONT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    mainwin::Application& a = Ready(c.file);
    loop->Post([&a] {
      auto& d = a.forms().Get<scripts::SI_exec>();
      d.List1.UserSelect(0);
      d.OK.UserClick();
    });
    a.remote().exec_si(1).UserClick();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, c.text);
    for (const SeenBox& s : seen) {
      SCOPED_TRACE(s.text);
      ASSERT_FALSE(s.owner.isEmpty());
      const QPoint off = s.box.center() - s.owner.center();
      EXPECT_LE(off.manhattanLength(), 4)
          << "box at " << s.box.x() << "," << s.box.y() << " " << s.box.width() << "x"
          << s.box.height() << ", window at " << s.owner.x() << "," << s.owner.y() << " "
          << s.owner.width() << "x" << s.owner.height();
    }
    watch.reset();
    view.reset();
    app.reset();
    server.reset();
  }
}

}  // namespace
