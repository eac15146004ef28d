// Dialogs: Escape presses a form's Cancel button, and a shown form knows the
// form it was opened from.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/dialog_forms.h"
#include "tests/support/sample_form.h"

namespace platform {
namespace {

using testsupport::CancelDialog;
using testsupport::OkDialog;
using testsupport::SampleForm;

class DialogsTest : public ::testing::Test {
 public:
  std::unique_ptr<EventLoop> loop = EventLoop::CreateVirtual();
  ScriptedMessageBoxes boxes;
  FormRegistry forms{*loop, boxes};
  CancelDialog& cancel = forms.Get<CancelDialog>();
  OkDialog& ok = forms.Get<OkDialog>();
};

TEST_F(DialogsTest, EscapePressesTheCancelButtonWhenItCanTakeInput) {
  struct Case {
    const char* what;
    std::function<void(DialogsTest&)> setup;
    bool pressed;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"cancel button", nullptr, true, {"CANCEL_Click"}},
      {"cancel button disabled",
       [](DialogsTest& t) { t.cancel.CANCEL.SetEnabled(false); },
       false,
       {}},
      {"cancel button hidden",
       [](DialogsTest& t) { t.cancel.CANCEL.SetVisible(false); },
       false,
       {}},
      {"the mark moved to OK",
       [](DialogsTest& t) {
         t.cancel.OK.SetCancel(true);
         EXPECT_FALSE(t.cancel.CANCEL.Cancel());
       },
       true,
       {"OK_Click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cancel.Show();
    if (c.setup) {
      ASSERT_NO_FATAL_FAILURE(c.setup(*this));
    }
    cancel.log.clear();
    EXPECT_EQ(cancel.UserEscape(), c.pressed);
    EXPECT_EQ(cancel.log, c.log);
    // The Cancel button unloads the dialog; anything else leaves it open.
    EXPECT_EQ(cancel.IsLoaded(), c.log != std::vector<std::string>{"CANCEL_Click"});
    cancel.Unload();
  }
}

TEST_F(DialogsTest, EscapeWithoutAReachableCancelButtonDoesNothing) {
  ok.Show();
  EXPECT_EQ(ok.CancelButton(), nullptr);
  EXPECT_FALSE(ok.UserEscape());
  EXPECT_TRUE(ok.log.empty());
  EXPECT_TRUE(ok.IsShown());
  ok.Unload();
  // A hidden dialog, and one behind a modal form, take no keys.
  cancel.Load();
  EXPECT_FALSE(cancel.UserEscape());
  cancel.Show();
  bool pressed = true;
  loop->Post([&] {
    pressed = cancel.UserEscape();
    ok.Unload();
  });
  ok.ShowModal();
  EXPECT_FALSE(pressed);
  EXPECT_TRUE(cancel.log.empty());
  EXPECT_TRUE(cancel.IsShown());
}

TEST_F(DialogsTest, CancelMarkIsPartOfTheDesign) {
  cancel.Show();
  ASSERT_EQ(cancel.CancelButton(), &cancel.CANCEL);
  cancel.CANCEL.SetCancel(false);
  EXPECT_EQ(cancel.CancelButton(), nullptr);
  cancel.Unload();
  cancel.Show();
  EXPECT_EQ(cancel.CancelButton(), &cancel.CANCEL);
}

TEST_F(DialogsTest, AShownFormIsOwnedByTheFormActiveWhenItShowed) {
  SampleForm& main = forms.Get<SampleForm>();
  // Shown when nothing else is: no owner.
  main.Show();
  EXPECT_EQ(main.Owner(), nullptr);
  cancel.Show();
  EXPECT_EQ(cancel.Owner(), &main);
  // Showing it again while it is shown keeps its owner.
  ok.Show();
  cancel.Show();
  EXPECT_EQ(cancel.Owner(), &main);
  EXPECT_EQ(ok.Owner(), &cancel);
  ok.Unload();
  cancel.Unload();
  // Reopened from another form, it belongs to that one.
  ok.Show();
  cancel.Show();
  EXPECT_EQ(cancel.Owner(), &ok);
}

}  // namespace
}  // namespace platform
