// Message boxes raised from a window, on a real X server with a window
// manager: the box the operator sees must be painted, not a black frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <memory>
#include <string>

#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/qt_msgbox.h"
#include "gui/tests/box_shot.h"
#include "gui/tests/x_display.h"
#include "platform/forms.h"
#include "platform/loop.h"

namespace {

// Checks, on a private X server with a window manager, that a message box raised from a form's
// click handler is painted. The suite fixture starts the display and then a QApplication on the
// xcb platform, once for all tests, and skips every test with the reason when the display cannot
// run. The test shows a one-button form and waits until its window is exposed. It then clicks the
// button so the handler raises an OK/Cancel box, while a grabber records what the box showed. The
// answer must be Cancel, and the grabbed picture must hold more than eight colours, which a black
// frame would not.
class OneButton : public platform::Form {
 public:
  explicit OneButton(platform::FormRegistry& forms) : Form(forms, "OneButton") {
    SetCaption("Remote Control Mode");
    Move(0, 0, 12600, 9000);
    Command1.SetCaption("Exit");
    Command1.Move(5600, 7680, 1335, 615);
  }
  platform::CommandButton Command1{*this, "Command1"};
};

class WindowManagerBoxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new guitest::XDisplay;
    why_not_ = display_->Start();
    // With no display there is no QApplication either; SetUp turns the saved reason into a skip
    // for each test.
    if (!why_not_.empty()) return;
    // Chosen after Start() has set DISPLAY and before the QApplication is built, which reads both.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Static, because QApplication keeps using argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "wm_boxes_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    // The application goes first, so its X connection is closed before the display's server is
    // stopped.
    delete QApplication::instance();
    delete display_;
  }
  void SetUp() override {
    if (!why_not_.empty()) GTEST_SKIP() << why_not_;
  }

  static inline guitest::XDisplay* display_ = nullptr;
  static inline std::string why_not_;
};

TEST_F(WindowManagerBoxes, ABoxRaisedFromAWindowIsPainted) {
  auto loop = platform::EventLoop::CreateReal();
  loop->SetBackend(std::make_unique<gui::QtLoopBackend>());
  gui::QtMessageBoxes boxes(*loop);
  platform::FormRegistry forms(*loop, boxes);
  gui::FormsView view(forms);
  OneButton& form = forms.Get<OneButton>();
  int answer = 0;
  form.Show();
  QWidget* window = view.WindowOf(form);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));

  guitest::BoxGrabber grab(QString(GUI_TEST_OUTPUT_DIR) + "/wm_box.png");
  bool answered = false;
  form.Command1.OnClick = [&] {
    answer = form.registry().MsgBox("Terminate the 'Remote Controller' ?",
                                    platform::kMbOkCancel | platform::kMbQuestion, "confirmation");
    answered = true;
  };
  // The handler stays inside MsgBox until the box is answered; WaitUntil serves the loop for up to
  // 10000 until it returns.
  QTest::mouseClick(view.WidgetOf(form.Command1), Qt::LeftButton);
  loop->WaitUntil([&] { return answered; }, 10000);
  grab.Stop();
  EXPECT_EQ(answer, platform::kIdCancel);
  ASSERT_FALSE(grab.seen().isNull());
  EXPECT_GT(guitest::Colours(grab.seen()), 8);
}

}  // namespace
