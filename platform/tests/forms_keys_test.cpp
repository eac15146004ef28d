// Key preview: a form with KeyPreview on sees every key before the control
// with the focus, and a key it swallows never reaches the control.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/key_form.h"

namespace platform {
namespace {

using testsupport::KeyForm;
using Log = std::vector<std::string>;

// Key codes as logged: kF1 appears as 112, kEnd as 35.
constexpr int kF1 = 0x70;
constexpr int kEnd = 35;

class KeyPreviewTest : public ::testing::Test {
 protected:
  std::unique_ptr<EventLoop> loop = EventLoop::CreateVirtual();
  ScriptedMessageBoxes boxes;
  FormRegistry forms{*loop, boxes};
  // No SetUp: each case decides what happens before the form loads.
  KeyForm& f = forms.Get<KeyForm>();
};

struct KeyCase {
  const char* name;
  // Runs before Show, so it can change design settings such as preview_on_load before the load.
  std::function<void(KeyForm&)> setup;
  // The operator's key; returns what the model left of it.
  std::function<int(KeyForm&)> press;
  int left;
  Log events;
  std::string text1 = "";
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyCaseTest : public KeyPreviewTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCaseTest, FormFirstThenWhatIsLeftToTheControl) {
  const KeyCase& c = GetParam();
  if (c.setup) {
    ASSERT_NO_FATAL_FAILURE(c.setup(f));
  }
  f.Show();
  f.log.clear();
  EXPECT_EQ(c.press(f), c.left);
  EXPECT_EQ(f.log, c.events);
  // Text1 is checked only while the form is loaded, because reading an unloaded form loads it
  // again.
  if (f.IsLoaded()) {
    EXPECT_EQ(f.Text1.Text(), c.text1);
  }
}

// When the form swallows a key, 0 is left and the control gets nothing; a replacement reaches the
// control in place of the original. Cases that press twice add the leftovers, e.g. PreviewOff
// leaves 112 + 97. Keys on a button or the bare form log only Form_ events.
const KeyCase kKeyCases[] = {
    {"KeyDownSeenFirst",
     nullptr,
     [](KeyForm& f) { return f.Text1.UserKeyDown(kF1, 1); },
     kF1,
     {"Form_KeyDown 112 1"}},
    {"KeyDownSwallowed",
     [](KeyForm& f) { f.swallow_down = {kF1}; },
     [](KeyForm& f) { return f.Command1.UserKeyDown(kF1, 0); },
     0,
     {"Form_KeyDown 112 0"}},
    {"TypedCharacterFormThenBox",
     nullptr,
     [](KeyForm& f) { return f.Text1.UserKeyPress('a'); },
     'a',
     {"Form_KeyPress 97", "Text1_KeyPress 97"},
     "a"},
    {"SwallowedCharacterNeverTyped",
     [](KeyForm& f) { f.swallow_press = {'a'}; },
     [](KeyForm& f) { return f.Text1.UserKeyPress('a'); },
     0,
     {"Form_KeyPress 97"}},
    {"ReplacedCharacterTyped",
     [](KeyForm& f) {
       // The form turns 'a' into 'B', so the box logs 66.
       f.replace_press = {{'a', 'B'}};
     },
     [](KeyForm& f) { return f.Text1.UserKeyPress('a'); },
     'B',
     {"Form_KeyPress 97", "Text1_KeyPress 66"},
     "B"},
    {"BackspaceToo",
     [](KeyForm& f) { f.swallow_press = {8}; },
     [](KeyForm& f) {
       // Done here, not in setup, so the log clear below drops the Change this text causes.
       f.Text1.SetText("ab");
       f.Text1.SetSelStart(2);
       f.log.clear();
       return f.Text1.UserKeyPress(8);
     },
     0,
     {"Form_KeyPress 8"},
     "ab"},
    // The form still sees what a locked box does not take.
    {"LockedBoxFormOnly",
     nullptr,
     [](KeyForm& f) { return f.Locked1.UserKeyPress('a'); },
     0,
     {"Form_KeyPress 97"}},
    {"CharacterOnAButton",
     nullptr,
     [](KeyForm& f) { return f.Command1.UserKeyPress('x'); },
     'x',
     {"Form_KeyPress 120"}},
    {"FormWithoutAControl",
     [](KeyForm& f) { f.swallow_down = {kF1}; },
     [](KeyForm& f) { return f.UserKeyDown(kF1, 0) + f.UserKeyPress('x'); },
     'x',
     {"Form_KeyDown 112 0", "Form_KeyPress 120"}},
    {"PreviewOff",
     [](KeyForm& f) { f.preview_on_load = false; },
     [](KeyForm& f) { return f.Text1.UserKeyDown(kF1, 0) + f.Text1.UserKeyPress('a'); },
     kF1 + 'a',
     {"Text1_KeyPress 97"},
     "a"},
    {"PreviewOffLockedBoxIgnores",
     [](KeyForm& f) { f.preview_on_load = false; },
     [](KeyForm& f) { return f.Locked1.UserKeyPress('a'); },
     0,
     {}},
    {"PreviewSwitchedOffByTheProgram",
     [](KeyForm& f) {
       // Loading first makes the program's setting stick, since the later Show finds the form
       // already loaded.
       f.Load();
       f.SetKeyPreview(false);
     },
     [](KeyForm& f) { return f.Text1.UserKeyDown(kF1, 0); },
     kF1,
     {}},
    // The form's handler closes it: nothing is left for anybody.
    {"FormUnloadsInKeyDown",
     [](KeyForm& f) { f.unload_on = {kEnd}; },
     [](KeyForm& f) {
       // The form unloads inside its own KeyDown, so 0 is left and Text1 is not checked
       // afterwards.
       const int left = f.Text1.UserKeyDown(kEnd, 0);
       EXPECT_FALSE(f.IsLoaded());
       return left;
     },
     0,
     {"Form_KeyDown 35 0"}},
    {"DisabledFormTakesNoKey",
     nullptr,
     [](KeyForm& f) {
       // A disabled form takes no key at all: every press leaves 0 and nothing is logged.
       f.SetEnabled(false);
       return f.Text1.UserKeyDown(kF1, 0) + f.Text1.UserKeyPress('a') + f.UserKeyDown(kF1, 0);
     },
     0,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyCaseTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyPreviewTest, KeyDownMovesTheFocusToItsControl) {
  f.Show();
  ASSERT_TRUE(f.Text1.SetFocus());
  // A KeyDown on Command1 moves the focus there even though Text1 had it.
  f.Command1.UserKeyDown(kF1, 0);
  EXPECT_EQ(f.ActiveControl(), &f.Command1);
}

TEST_F(KeyPreviewTest, KeyPreviewIsADesignPropertyBackAfterUnload) {
  // Reading KeyPreview loads the form with the design value false; the program's true is lost with
  // the unload, and the next read reloads it off.
  f.preview_on_load = false;
  EXPECT_FALSE(f.KeyPreview());
  f.SetKeyPreview(true);
  f.Unload();
  EXPECT_FALSE(f.KeyPreview());  // loads again, off as designed
}

}  // namespace
}  // namespace platform
