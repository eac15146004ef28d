// The whole program's main window on a real X display with a window
// manager: a box it raises is painted where the operator looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <memory>
#include <string>

#include "devfs/tests/tree_bench.h"
#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/qt_msgbox.h"
#include "gui/tests/box_shot.h"
#include "gui/tests/x_display.h"

namespace {

class WindowManagerApp : public treetest::TreeBench {
 protected:
  static void SetUpTestSuite() {
    display_ = new guitest::XDisplay;
    why_not_ = display_->Start();
    if (!why_not_.empty()) return;
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "wm_boxes_app_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  static void TearDownTestSuite() {
    delete QApplication::instance();
    delete display_;
  }
  void SetUp() override {
    if (!why_not_.empty()) GTEST_SKIP() << why_not_;
    // The operator's clock: the display answers in real time.
    loop = platform::EventLoop::CreateReal();
    loop->SetBackend(std::make_unique<gui::QtLoopBackend>());
    qt_boxes = std::make_unique<gui::QtMessageBoxes>(*loop);
  }
  ~WindowManagerApp() override {
    view.reset();
    Stop();
  }

  // The application as the program builds it, its boxes real dialogs.
  mainwin::Application& StartShown() {
    Serve();
    app = std::make_unique<mainwin::Application>(*loop, *qt_boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    service = std::make_unique<devfs::TreeService>(*app);
    view = std::make_unique<gui::FormsView>(app->forms());
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(listen_port));
    app->state().Auto_Start = false;
    app->state().Full_Refresh = true;
    app->remote().Show();
    window().Show();
    app->remote().ZOrder();  // in front of the folder tree, as the start brings it
    app->state().Disp_Mode = true;
    return *app;
  }

  std::unique_ptr<gui::QtMessageBoxes> qt_boxes;
  std::unique_ptr<gui::FormsView> view;
  static inline guitest::XDisplay* display_ = nullptr;
  static inline std::string why_not_;
};

TEST_F(WindowManagerApp, TheExitQuestionIsPainted) {
  mainwin::Application& a = StartShown();
  mainwin::Remote& r = a.remote();
  QWidget* main = view->WindowOf(r);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main, 10000));

  guitest::BoxGrabber grab(QString(TEST_OUTPUT_DIR) + "/wm_exit_box.png");
  QTest::mouseClick(view->WidgetOf(r.Menu_Go), Qt::LeftButton);
  grab.Stop();
  ASSERT_FALSE(grab.seen().isNull());
  EXPECT_GT(guitest::Colours(grab.seen()), 8);
}

}  // namespace
