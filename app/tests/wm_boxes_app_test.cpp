// The whole program's main window on a real X display with a window
// manager: a box it raises is painted where the operator looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <string>

#include "devfs/tests/tree_bench.h"
#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/qt_msgbox.h"
#include "gui/tests/x_display.h"

namespace {

int Colours(const QImage& shot) {
  QSet<QRgb> colours;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, y));
  return static_cast<int>(colours.size());
}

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

  QImage seen;
  QTimer poll;
  int rounds = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
    // Some turns of the loop after it shows, as an operator would look.
    if (++rounds < 20) return;
    const QRect g = box->geometry();
    seen = QGuiApplication::primaryScreen()
               ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
               .toImage();
    seen.save(QString(TEST_OUTPUT_DIR) + "/wm_exit_box.png");  // for a look
    box->button(QMessageBox::Cancel)->click();
  });
  poll.start(50);
  QTest::mouseClick(view->WidgetOf(r.Menu_Go), Qt::LeftButton);
  poll.stop();
  ASSERT_FALSE(seen.isNull());
  EXPECT_GT(Colours(seen), 8);
}

}  // namespace
