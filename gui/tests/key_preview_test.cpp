// Key preview in the Qt view, offscreen: keys on the widgets of a form with
// KeyPreview on reach the form first, once, and what the form swallows never
// reaches the widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/tests/view_bench.h"
#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/key_form.h"

namespace {

using Log = std::vector<std::string>;
using testsupport::KeyForm;

constexpr int kEnd = 35;
constexpr int kSpace = 32;

class KeyPreviewView : public guitest::ViewBench {
 protected:
  void TearDown() override { EXPECT_TRUE(errors.empty()); }

  void Show() {
    form.Show();
    Settle();
    ASSERT_TRUE(view.WindowOf(form)->isActiveWindow());
    form.log.clear();
  }
  QLineEdit* Edit() { return dynamic_cast<QLineEdit*>(view.WidgetOf(form.Text1)); }
  QPushButton* Button() { return dynamic_cast<QPushButton*>(view.WidgetOf(form.Command1)); }

  KeyForm& form = forms.Get<KeyForm>();
};

TEST_F(KeyPreviewView, TheFormSeesEachKeyOnceBeforeTheControl) {
  Show();
  form.Text1.SetFocus();
  // The line edit does not take F1; Qt offers it to the parents, and the
  // form must not see it again there.
  QTest::keyClick(Edit(), Qt::Key_F1);
  QTest::keyClick(Edit(), Qt::Key_F2, Qt::ShiftModifier);
  QTest::keyClick(Edit(), Qt::Key_PageUp);
  QTest::keyClick(Edit(), Qt::Key_PageDown);
  // Shift itself is a key of its own.
  EXPECT_EQ(form.log, (Log{"Form_KeyDown 112 0", "Form_KeyDown 16 1", "Form_KeyDown 113 1",
                           "Form_KeyDown 33 0", "Form_KeyDown 34 0"}));

  form.log.clear();
  QTest::keyClick(Edit(), Qt::Key_A);
  QTest::keyClick(Edit(), Qt::Key_Return);
  EXPECT_EQ(form.log, (Log{"Form_KeyDown 65 0", "Form_KeyPress 97", "Text1_KeyPress 97",
                           "Form_KeyDown 13 0", "Form_KeyPress 13", "Text1_KeyPress 13"}));
  EXPECT_EQ(Edit()->text(), "a");

  // Tab moves the focus before any form sees a key.
  form.log.clear();
  QTest::keyClick(Edit(), Qt::Key_Tab);
  EXPECT_TRUE(form.log.empty());
  EXPECT_NE(form.ActiveControl(), &form.Text1);
}

TEST_F(KeyPreviewView, WhatTheFormSwallowsNeverReachesTheWidget) {
  form.swallow_down = {kEnd, kSpace, 'Y'};
  form.swallow_press = {'x'};
  Show();
  form.Text1.SetText("abc");
  form.Text1.SetFocus();
  QTest::keyClick(Edit(), Qt::Key_End);  // the caret stays at the start
  EXPECT_EQ(form.Text1.SelStart(), 0);
  EXPECT_EQ(Edit()->cursorPosition(), 0);
  QTest::keyClick(Edit(), Qt::Key_X);
  EXPECT_EQ(Edit()->text(), "abc");
  // A swallowed key-down still types its character.
  form.log.clear();
  QTest::keyClick(Edit(), Qt::Key_Y);
  EXPECT_EQ(form.log, (Log{"Form_KeyDown 89 0", "Form_KeyPress 121", "Text1_KeyPress 121"}));
  EXPECT_EQ(Edit()->text(), "yabc");

  // Space does not press the button.
  form.Command1.SetFocus();
  form.log.clear();
  QTest::keyClick(Button(), Qt::Key_Space);
  EXPECT_EQ(form.log, (Log{"Form_KeyDown 32 0", "Form_KeyPress 32"}));
  form.swallow_down.clear();
  form.log.clear();
  QTest::keyClick(Button(), Qt::Key_Space);
  EXPECT_EQ(form.log, (Log{"Form_KeyDown 32 0", "Form_KeyPress 32", "Command1_Click"}));
}

TEST_F(KeyPreviewView, WithoutKeyPreviewTheControlAloneHasTheKeys) {
  form.preview_on_load = false;
  Show();
  form.Text1.SetFocus();
  QTest::keyClick(Edit(), Qt::Key_F1);
  QTest::keyClick(Edit(), Qt::Key_A);
  EXPECT_EQ(form.log, Log{"Text1_KeyPress 97"});
  form.Command1.SetFocus();
  QTest::keyClick(Button(), Qt::Key_Space);
  EXPECT_EQ(form.log, (Log{"Text1_KeyPress 97", "Command1_Click"}));
}

TEST_F(KeyPreviewView, TheFormMayCloseOnAKey) {
  form.unload_on = {kEnd};
  Show();
  form.Command1.SetFocus();
  QTest::keyClick(Button(), Qt::Key_End);
  EXPECT_FALSE(form.IsLoaded());
  EXPECT_FALSE(view.WindowOf(form)->isVisible());
}

}  // namespace
