// Message boxes as Qt dialogs: the style's buttons and icon, the answer
// codes, and the program's loop running while a box waits.
#include "gui/qt_msgbox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>

#include "gui/font.h"
#include "gui/qt_loop.h"
#include "gui/tests/offscreen_app.h"
#include "platform/loop.h"
#include "platform/msgbox.h"

namespace {

using platform::MsgStyle;

class QtMessageBoxesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { guitest::StartOffscreenApp(); }

  // Runs answer on the open box as soon as Qt serves events.
  static void WhenOpen(std::function<void(QMessageBox&)> answer) {
    QTimer::singleShot(0, [answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      answer(*box);
    });
  }

  std::unique_ptr<platform::EventLoop> loop = [] {
    auto l = platform::EventLoop::CreateVirtual();
    l->SetBackend(std::make_unique<gui::QtLoopBackend>());
    return l;
  }();
  gui::QtMessageBoxes boxes{*loop};
};

TEST_F(QtMessageBoxesTest, ShowsTheStylesButtonsAndIconAndReturnsTheAnswerCode) {
  struct Case {
    int style;
    QMessageBox::Icon icon;
    int buttons;
    QMessageBox::StandardButton press;  // NoButton: the Escape key
    int answer;
  };
  const Case cases[] = {
      {platform::kMbOk | platform::kMbCritical, QMessageBox::Critical, 1, QMessageBox::Ok,
       platform::kIdOk},
      {platform::kMbOkCancel | platform::kMbExclamation, QMessageBox::Warning, 2,
       QMessageBox::Cancel, platform::kIdCancel},
      {platform::kMbOkCancel | platform::kMbInformation, QMessageBox::Information, 2,
       QMessageBox::NoButton, platform::kIdCancel},
      {platform::kMbYesNo | platform::kMbQuestion, QMessageBox::Question, 2, QMessageBox::No,
       platform::kIdNo},
      {platform::kMbYesNoCancel | platform::kMbQuestion | platform::kMbSystemModal,
       QMessageBox::Question, 3, QMessageBox::Yes, platform::kIdYes},
      {platform::kMbOk, QMessageBox::NoIcon, 1, QMessageBox::Ok, platform::kIdOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    bool seen = false;
    WhenOpen([&](QMessageBox& box) {
      seen = true;
      EXPECT_EQ(box.text(), "Overwrite <A.HEX>?\nIt exists.");
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      EXPECT_EQ(box.windowTitle(), "REMOTE");
      EXPECT_EQ(box.icon(), c.icon);
      EXPECT_EQ(box.buttons().size(), c.buttons);
      EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
      // The first button is the default, as on the original boxes.
      const bool asks =
          (c.style & 7) == platform::kMbYesNo || (c.style & 7) == platform::kMbYesNoCancel;
      EXPECT_EQ(box.defaultButton(), box.button(asks ? QMessageBox::Yes : QMessageBox::Ok));
      if (c.press == QMessageBox::NoButton)
        QTest::keyClick(&box, Qt::Key_Escape);
      else
        QTest::mouseClick(box.button(c.press), Qt::LeftButton);
    });
    EXPECT_EQ(boxes.Show("Overwrite <A.HEX>?\nIt exists.", c.style, "REMOTE"), c.answer);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST_F(QtMessageBoxesTest, TheProgramsLoopRunsWhileABoxWaits) {
  // The device is served while the operator reads the box: here a loop
  // timer answers it.
  platform::Timer timer(*loop, 500);
  int ticks = 0;
  timer.OnTick = [&] {
    ++ticks;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (ticks == 3 && box) QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
  };
  timer.SetEnabled(true);
  EXPECT_EQ(boxes.Show("Continue?", platform::kMbYesNo, "REMOTE"), platform::kIdYes);
  EXPECT_EQ(ticks, 3);
}

// A short box is still as wide as its title needs beside the title bar's
// icon and buttons, or the window manager cuts the title.
TEST_F(QtMessageBoxesTest, AShortBoxIsWideEnoughForItsTitle) {
  QFont bold = gui::ProgramFont();
  bold.setBold(true);
  const QFontMetrics title_font(bold);
  constexpr int kBarButtonsPx = 4 * 24;  // the icon and three buttons
  for (const char* title : {"Movra ERROR", "Device FUNCTION", "Purge All Log Files",
                            "Remote Control Mode Confirmation"}) {
    SCOPED_TRACE(title);
    int width = 0;
    WhenOpen([&](QMessageBox& box) {
      width = box.width();
      QTest::keyClick(&box, Qt::Key_Return);
    });
    boxes.Show("1", platform::kMbOk, title);
    EXPECT_GE(width, title_font.horizontalAdvance(QString::fromUtf8(title)) + kBarButtonsPx);
  }
}

// Ctrl+C copies the whole box, as the original platform's boxes do.
TEST_F(QtMessageBoxesTest, CtrlCCopiesTheBox) {
  QApplication::clipboard()->clear();
  WhenOpen([](QMessageBox& box) {
    // Through the window, as the window system delivers it: shortcuts apply.
    box.activateWindow();
    QTest::keyClick(box.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Return);
  });
  boxes.Show("PROGRAM is finished.\r\nSUM = 00001A2B", platform::kMbInformation, "Device Function");
  const QString rule = "---------------------------\n";
  EXPECT_EQ(QApplication::clipboard()->text(), rule + "Device Function\n" + rule +
                                                   "PROGRAM is finished.\r\nSUM = 00001A2B\n" +
                                                   rule + "OK\n" + rule);
}

}  // namespace
