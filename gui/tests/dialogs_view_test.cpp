// Dialogs in the Qt view, offscreen: Escape presses a form's Cancel button
// wherever the focus is, and a form the program does not place opens centred
// over the form it was opened from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/tests/view_bench.h"
#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/dialog_forms.h"
#include "tests/support/sample_form.h"

namespace {

using Log = std::vector<std::string>;
using testsupport::CancelDialog;
using testsupport::OkDialog;
using testsupport::SampleForm;

class DialogsView : public guitest::ViewBench {
 public:
  void TearDown() override { EXPECT_TRUE(errors.empty()); }

  void Show(platform::Form& f) {
    f.Show();
    Settle();
  }
  QWidget* Window(const platform::Form& f) { return view.WindowOf(f); }
  QWidget* Widget(const platform::Control& c) { return view.WidgetOf(c); }

  SampleForm& opener = forms.Get<SampleForm>();
  CancelDialog& cancel = forms.Get<CancelDialog>();
  OkDialog& ok = forms.Get<OkDialog>();
};

TEST_F(DialogsView, EscapePressesCancelWhereverTheFocusIs) {
  struct Case {
    const char* what;
    std::function<QWidget*(DialogsView&)> target;
  };
  const Case cases[] = {
      {"text box", [](DialogsView& t) { return t.Widget(t.cancel.Text1); }},
      {"OK button", [](DialogsView& t) { return t.Widget(t.cancel.OK); }},
      {"Cancel button", [](DialogsView& t) { return t.Widget(t.cancel.CANCEL); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(cancel);
    QWidget* target = c.target(*this);
    ASSERT_NE(target, nullptr);
    target->setFocus();
    QApplication::setActiveWindow(Window(cancel));
    Settle();
    cancel.log.clear();
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(cancel.log, Log{"CANCEL_Click"});
    EXPECT_FALSE(cancel.IsLoaded());
    EXPECT_FALSE(Window(cancel)->isVisible());
  }
}

TEST_F(DialogsView, EscapeLeavesADialogWithoutCancelAndADisabledCancelAlone) {
  Show(ok);
  ok.Text1.SetFocus();
  Settle();
  QTest::keyClick(Widget(ok.Text1), Qt::Key_Escape);
  EXPECT_TRUE(ok.log.empty());
  EXPECT_TRUE(ok.IsShown());
  ok.Unload();

  Show(cancel);
  cancel.CANCEL.SetEnabled(false);
  cancel.Text1.SetFocus();
  Settle();
  QTest::keyClick(Widget(cancel.Text1), Qt::Key_Escape);
  EXPECT_TRUE(cancel.log.empty());
  EXPECT_TRUE(cancel.IsShown());
}

TEST_F(DialogsView, AnUnplacedDialogOpensCentredOverItsOpener) {
  // The client areas' centres meet.
  auto centred_over = [this](platform::Form& dialog, platform::Form& under) {
    const QPoint d = Window(dialog)->geometry().center();
    const QPoint u = Window(under)->geometry().center();
    EXPECT_LE(std::abs(d.x() - u.x()), 1) << d.x() << " " << u.x();
    EXPECT_LE(std::abs(d.y() - u.y()), 1) << d.y() << " " << u.y();
  };
  opener.Move(1500, 1500, 9000, 7000);
  Show(opener);
  Show(cancel);
  centred_over(cancel, opener);

  // Reopened after the opener moved, it follows.
  cancel.Unload();
  Window(opener)->move(150, 60);
  Settle();
  Show(cancel);
  centred_over(cancel, opener);

  // Opened from the dialog, the next one centres over the dialog.
  Window(cancel)->move(40, 30);
  Settle();
  Show(ok);
  centred_over(ok, cancel);
  ok.Unload();
  cancel.Unload();

  // Resized by the program before it shows, it still opens over the form
  // it is opened from this time.
  ok.Load();
  ok.Move(0, 0, 3600, 2400);
  Settle();
  Show(ok);
  centred_over(ok, opener);
  ok.Unload();

  // Where the program places a form, it stays there.
  ok.Move(3000, 1500, 3600, 1800);
  Show(ok);
  EXPECT_EQ(Window(ok)->pos(), QPoint(200, 100));
}

}  // namespace
