// Controls: which program changes fire which events, the containers, typing
// into text boxes, lists and the timer control.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/sample_form.h"

namespace platform {
namespace {

using testsupport::SampleForm;
using Log = std::vector<std::string>;

// Members initialize in declaration order, so loop and boxes must stay above forms, and forms
// above f.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading and then clearing the log drops Form_Load, so expected event lists hold only what
    // each test causes.
    f.Load();
    f.log.clear();
  }
  std::unique_ptr<EventLoop> loop = EventLoop::CreateVirtual();
  ScriptedMessageBoxes boxes;
  FormRegistry forms{*loop, boxes};
  SampleForm& f = forms.Get<SampleForm>();
};

// ---------------------------------------------------------------- program changes

struct ChangeCase {
  const char* name;
  std::function<void(SampleForm&)> act;
  // The exact log expected after act; empty means the change must fire nothing.
  Log events;
  std::function<void(SampleForm&)> check = [](SampleForm&) {};
};

// Lets gtest print a failing parameter by its case name.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ProgramChangeTest : public ControlsTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ProgramChangeTest, FiresTheOperatorsEventOnlyOnARealChange) {
  const ChangeCase& c = GetParam();
  c.act(f);
  EXPECT_EQ(f.log, c.events);
  c.check(f);
}

// Cases that call a setter twice expect one event, since the repeat changes nothing. The text cut
// counts characters, not bytes: nine two-byte accented letters keep eight letters.
const ChangeCase kChangeCases[] = {
    {"LabelCaption", [](SampleForm& f) { f.Label1.SetCaption("New"); }, {"Label1_Change"}},
    {"LabelSameCaption", [](SampleForm& f) { f.Label1.SetCaption("Label"); }, {}},
    {"TextChanges",
     [](SampleForm& f) {
       f.Text1.SetText("abc");
       f.Text1.SetText("abc");
     },
     {"Text1_Change"}},
    {"TextCutToMaxLength",
     [](SampleForm& f) { f.Text1.SetText("123456789"); },
     {"Text1_Change"},
     [](SampleForm& f) { EXPECT_EQ(f.Text1.Text(), "12345678"); }},
    {"TextCutToTheSameTextIsNoChange",
     [](SampleForm& f) {
       // Text1 keeps 8 characters: "123456789x" cuts to "12345678", which is already the text, so
       // no second Change fires.
       f.Text1.SetText("12345678");
       f.Text1.SetText("123456789x");
     },
     {"Text1_Change"}},
    {"TextMaxLengthCountsCharacters",
     [](SampleForm& f) { f.Text1.SetText("ÄÖÜäöüßéè"); },
     {"Text1_Change"},
     [](SampleForm& f) { EXPECT_EQ(f.Text1.Text(), "ÄÖÜäöüßé"); }},
    {"ComboListIndex",
     [](SampleForm& f) {
       f.Combo1.SetListIndex(1);
       f.Combo1.SetListIndex(1);
     },
     {"Combo1_Click"},
     [](SampleForm& f) { EXPECT_EQ(f.Combo1.Text(), "b"); }},
    {"ComboTextSelectsTheEntry",
     [](SampleForm& f) { f.Combo1.SetText("c"); },
     {"Combo1_Click"},
     [](SampleForm& f) { EXPECT_EQ(f.Combo1.ListIndex(), 2); }},
    {"ComboTextIgnoresCase",
     [](SampleForm& f) { f.Combo1.SetText("B"); },
     {"Combo1_Click"},
     [](SampleForm& f) { EXPECT_EQ(f.Combo1.Text(), "b"); }},
    {"DropDownListKeepsItsStateForAnUnknownName",
     [](SampleForm& f) {
       // Index 0 fires the one Click; "zz" names no entry of this drop-down list, so it is ignored
       // and the selection stays.
       f.Combo1.SetListIndex(0);
       f.Combo1.SetText("zz");
     },
     {"Combo1_Click"},
     [](SampleForm& f) {
       EXPECT_EQ(f.Combo1.ListIndex(), 0);
       EXPECT_EQ(f.Combo1.Text(), "a");
     }},
    {"EditableComboTakesAnyText",
     [](SampleForm& f) { f.Combo2.SetText("Gamma"); },
     {"Combo2_Change"},
     [](SampleForm& f) {
       // Unmatched text leaves an editable combo with no selection and fires only Change.
       EXPECT_EQ(f.Combo2.ListIndex(), -1);
       EXPECT_EQ(f.Combo2.Text(), "Gamma");
     }},
    {"EditableComboTextSelectsTheEntry",
     [](SampleForm& f) { f.Combo2.SetText("beta"); },
     {"Combo2_Change", "Combo2_Click"},
     [](SampleForm& f) { EXPECT_EQ(f.Combo2.ListIndex(), 1); }},
    {"EditableComboListIndexTakesTheEntrysText",
     [](SampleForm& f) { f.Combo2.SetListIndex(0); },
     {"Combo2_Click"},
     [](SampleForm& f) { EXPECT_EQ(f.Combo2.Text(), "Alpha"); }},
    {"ListIndex",
     [](SampleForm& f) {
       f.List1.SetListIndex(2);
       f.List1.SetListIndex(2);
     },
     {"List1_Click"},
     [](SampleForm& f) { EXPECT_EQ(f.List1.Text(), "z"); }},
    {"ListSelectedMovesTheSelection",
     [](SampleForm& f) { f.List1.SetSelected(1, true); },
     {"List1_Click"},
     [](SampleForm& f) { EXPECT_EQ(f.List1.ListIndex(), 1); }},
    {"CheckValue",
     [](SampleForm& f) {
       f.Check1.SetValue(kChecked);
       f.Check1.SetValue(kChecked);
     },
     {"Check1_Click"}},
    {"OptionValueClearsItsGroupOnly",
     [](SampleForm& f) { f.Option1(1).SetValue(true); },
     {"Option1_Click 1"},
     [](SampleForm& f) {
       // Option1 and Option2 form separate groups, so only Option1(0) is cleared; the Click
       // carries the element index.
       EXPECT_FALSE(f.Option1(0).Value());
       EXPECT_TRUE(f.Option2(0).Value());
     }},
    {"OptionAlreadySelected", [](SampleForm& f) { f.Option1(0).SetValue(true); }, {}},
    {"OptionClearedFiresNothing",
     [](SampleForm& f) { f.Option1(0).SetValue(false); },
     {},
     [](SampleForm& f) { EXPECT_FALSE(f.Option1(0).Value()); }},
    {"TabGivesThePreviousTab", [](SampleForm& f) { f.SSTab1.SetTab(2); }, {"SSTab1_Click 0"}},
    {"DisabledTabIsNotSelected",
     [](SampleForm& f) {
       // The program's selection of a disabled tab is dropped without error or event.
       f.SSTab1.SetTabEnabled(2, false);
       f.SSTab1.SetTab(2);
     },
     {},
     [](SampleForm& f) { EXPECT_EQ(f.SSTab1.Tab(), 0); }},
};

INSTANTIATE_TEST_SUITE_P(Controls, ProgramChangeTest, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bounds come from the sample form: Combo1 and List1 hold 3 entries, SSTab1 has tabs 0..2, Option1
// has elements 0 and 1, and the progress bar accepts 100 but not 101. Out-of-range List reads
// return "" instead of throwing.
TEST_F(ControlsTest, InvalidOperationsThrowAndOutOfRangeReadsGiveEmptyText) {
  EXPECT_THROW(f.Combo1.SetListIndex(3), ControlError);
  EXPECT_THROW(f.Combo1.SetListIndex(-2), ControlError);
  EXPECT_THROW(f.Combo1.AddItem("d", 5), ControlError);
  EXPECT_THROW(f.List1.RemoveItem(3), ControlError);
  EXPECT_THROW(f.List1.SetList(-1, "q"), ControlError);
  EXPECT_THROW(f.SSTab1.SetTab(3), ControlError);
  EXPECT_THROW(f.SSTab1.TabCaption(-1), ControlError);
  EXPECT_THROW(f.ProgressBar1.SetValue(101), ControlError);
  EXPECT_THROW(f.Check1.SetValue(3), ControlError);
  EXPECT_THROW(f.Option1(2), ControlError);
  EXPECT_EQ(f.List1.List(3), "");
  EXPECT_EQ(f.Combo1.List(-1), "");
  EXPECT_TRUE(f.log.empty());
  f.ProgressBar1.SetValue(100);
  EXPECT_EQ(f.ProgressBar1.Value(), 100);
}

// ---------------------------------------------------------------- containers

TEST_F(ControlsTest, DisablingAFrameDisablesWhatItHolds) {
  f.Show();
  f.log.clear();
  f.Frame1.SetEnabled(false);
  EXPECT_TRUE(f.Option1(1).Enabled());  // its own flag is untouched
  // EffectiveEnabled also takes the container into account, so Frame1 off makes its options and
  // Text2 refuse operator input.
  EXPECT_FALSE(f.Option1(1).EffectiveEnabled());
  EXPECT_FALSE(f.Text2.AcceptsInput());
  // Both inputs into Frame1 are dropped silently; only Option2(1), outside it, logs.
  f.Option1(1).UserClick();
  f.Text2.UserType("x");
  f.Option2(1).UserClick();  // the other frame is unaffected
  EXPECT_EQ(f.log, (Log{"Option2_Click 1"}));

  f.Frame1.SetEnabled(true);
  f.Option1(1).UserClick();
  EXPECT_EQ(f.log.back(), "Option1_Click 1");
}

TEST_F(ControlsTest, ControlsOnATabShowOnlyWhileItIsSelected) {
  f.Show();
  // Text3 sits on tab 1 while tab 0 is selected, so it is hidden and takes no typing.
  EXPECT_FALSE(f.Text3.EffectiveVisible());
  f.Text3.UserType("x");
  EXPECT_EQ(f.Text3.Text(), "");
  f.SSTab1.UserClickTab(1);
  EXPECT_TRUE(f.Text3.EffectiveVisible());
  f.Frame1.SetVisible(false);
  EXPECT_FALSE(f.Text2.EffectiveVisible());
}

TEST_F(ControlsTest, OperatorCannotPickADisabledTab) {
  f.Show();
  f.SSTab1.SetTabEnabled(1, false);
  // Ignored without an event; Form_Activate stays in the log below because it was not cleared
  // after Show.
  f.SSTab1.UserClickTab(1);
  EXPECT_EQ(f.SSTab1.Tab(), 0);
  f.SSTab1.UserClickTab(2);
  EXPECT_EQ(f.SSTab1.Tab(), 2);
  EXPECT_EQ(f.log, (Log{"Form_Activate", "SSTab1_Click 0"}));
}

TEST_F(ControlsTest, TabClickHandlerMaySelectTheTabAgain) {
  int refusals = 0;
  // The first call selects the previous tab again, nesting a Click that names 2; the counter keeps
  // later calls from refusing too, which would swing back and forth without end. The outer Click
  // is logged before its handler runs.
  f.on_tab_click = [&](int previous) {
    if (refusals++ == 0) f.SSTab1.SetTab(previous);
  };
  f.SSTab1.SetTab(2);
  EXPECT_EQ(f.SSTab1.Tab(), 0);
  EXPECT_EQ(f.log, (Log{"SSTab1_Click 0", "SSTab1_Click 2"}));
}

// ---------------------------------------------------------------- typing

struct TypeCase {
  const char* name;
  std::string text;
  int sel_start, sel_length;
  int key;
  // Null leaves the key as pressed; setting it to 0 cancels it.
  std::function<void(int&)> filter;  // the KeyPress handler's work
  std::string expect_text;
  // Caret position in characters.
  int expect_caret;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class TypingTest : public ControlsTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypingTest, KeyPressThenTheKeyWorksOnTheSelection) {
  const TypeCase& c = GetParam();
  f.Show();
  f.Text1.SetText(c.text);
  f.Text1.SetSelStart(c.sel_start);
  f.Text1.SetSelLength(c.sel_length);
  f.on_key_press = c.filter;
  f.log.clear();
  f.Text1.UserKeyPress(c.key);
  EXPECT_EQ(f.Text1.Text(), c.expect_text);
  EXPECT_EQ(f.Text1.SelStart(), c.expect_caret);
  // A key that changes the text collapses the selection to the caret; otherwise the selection is
  // kept.
  EXPECT_EQ(f.Text1.SelLength(), c.expect_text == c.text ? c.sel_length : 0);
  // KeyPress logs the key as pressed, before the filter rewrites it.
  EXPECT_EQ(f.log.front(), "Text1_KeyPress " + std::to_string(c.key));
  EXPECT_EQ(f.Count("Text1_Change"), c.expect_text == c.text ? 0 : 1);
}

// 'a'..'z' minus 32 gives 'A'..'Z', e.g. 'f' (102) becomes 'F' (70).
const auto kUpper = [](int& key) {
  if (key >= 'a' && key <= 'z') key -= 32;
};
const auto kDrop = [](int& key) { key = 0; };

// Key 8 deletes the selection or else the character before the caret, and nothing at 0; 13 inserts
// nothing. Text1 holds 8 characters, so a ninth is refused but replacing a selected one fits. 0xE9
// is stored as the UTF-8 bytes C3 A9 with the caret at 2, two characters rather than three bytes.
const TypeCase kTypeCases[] = {
    {"InsertsAtTheCaret", "ac", 1, 0, 'b', nullptr, "abc", 2},
    {"ReplacesTheSelection", "abcd", 1, 2, 'X', nullptr, "aXd", 2},
    {"BackspaceDeletesBeforeTheCaret", "abc", 2, 0, 8, nullptr, "ac", 1},
    {"BackspaceDeletesTheSelection", "abcd", 1, 2, 8, nullptr, "ad", 1},
    {"BackspaceAtTheStartDoesNothing", "abc", 0, 0, 8, nullptr, "abc", 0},
    {"MaxLengthRefusesAnotherCharacter", "12345678", 8, 0, '9', nullptr, "12345678", 8},
    {"MaxLengthAllowsReplacingTheSelection", "12345678", 0, 1, '9', nullptr, "92345678", 1},
    {"ControlCodesInsertNothing", "ab", 2, 0, 13, nullptr, "ab", 2},
    {"HandlerReplacesTheKey", "", 0, 0, 'f', kUpper, "F", 1},
    {"HandlerDropsTheKey", "ab", 1, 0, 'g', kDrop, "ab", 1},
    {"NonAsciiCharacter", "a", 1, 0, 0xE9, nullptr, "a\xC3\xA9", 2},
};

INSTANTIATE_TEST_SUITE_P(Controls, TypingTest, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, LockedTextBoxTakesNoKeys) {
  f.Show();
  // Locking refuses operator keys before KeyPress is even raised.
  f.Text1.SetLocked(true);
  f.log.clear();
  f.Text1.UserType("a");
  EXPECT_EQ(f.Text1.Text(), "");
  EXPECT_TRUE(f.log.empty());
  f.Text1.SetText("set by code");  // the program still can
  // The 8-character cut still applies: "set by code" keeps "set by c".
  EXPECT_EQ(f.Text1.Text(), "set by c");
}

// ---------------------------------------------------------------- lists

TEST_F(ControlsTest, LockedComboStillDropsDownAndItsHandlerMayUnlockIt) {
  f.Show();
  f.Combo1.SetLocked(true);
  f.log.clear();
  f.Combo1.UserSelect(1);
  EXPECT_EQ(f.Combo1.ListIndex(), -1);
  // Dropping down reaches the handler even while locked; this one unlocks, so the next selections
  // take effect.
  f.Combo1.OnDropDown = [&] {
    f.log.push_back("Combo1_DropDown");
    f.Combo1.SetLocked(false);
  };
  f.Combo1.UserDropDown();
  f.Combo1.UserSelect(1);
  f.Combo1.UserSelect(1);  // choosing the same entry clicks again
  EXPECT_EQ(f.log, (Log{"Combo1_DropDown", "Combo1_Click", "Combo1_Click"}));
  EXPECT_EQ(f.Combo1.Text(), "b");
}

TEST_F(ControlsTest, OperatorEditingAComboFiresChangeOnly) {
  f.Show();
  f.log.clear();
  // Operator edits fire Change only, even when the text matches entry 1 and selects it; the
  // program's matching text fires Change then Click.
  f.Combo2.UserEditText("Beta");
  f.Combo1.UserEditText("x");  // a drop-down list has no edit part
  EXPECT_EQ(f.log, (Log{"Combo2_Change"}));
  EXPECT_EQ(f.Combo2.ListIndex(), 1);
  EXPECT_EQ(f.Combo1.Text(), "");
}

TEST_F(ControlsTest, SelectionFollowsItsEntryWhenEntriesComeAndGo) {
  f.Combo1.SetListIndex(1);      // "b"
  // Inserting above the selection shifts "b" to index 2, and the selection follows it.
  f.Combo1.AddItem("first", 0);  // before it
  EXPECT_EQ(f.Combo1.Text(), "b");
  f.Combo1.SetList(2, "B2");  // a drop-down list shows the rewritten entry
  EXPECT_EQ(f.Combo1.Text(), "B2");
  f.Combo1.Clear();
  EXPECT_EQ(f.Combo1.ListIndex(), -1);
  EXPECT_EQ(f.Combo1.Text(), "");

  f.List1.SetListIndex(2);  // "z"
  // Removing an entry above the selection moves it from 2 to 1; removing the selected entry leaves
  // none.
  f.List1.RemoveItem(0);
  EXPECT_EQ(f.List1.ListIndex(), 1);
  EXPECT_EQ(f.List1.Text(), "z");
  f.List1.RemoveItem(1);
  EXPECT_EQ(f.List1.ListIndex(), -1);
  EXPECT_EQ(f.List1.ListCount(), 1);
  EXPECT_EQ(f.Count("List1_Click"), 1);  // removing fired nothing
}

TEST_F(ControlsTest, TopIndexStaysInsideTheList) {
  // Three entries allow top indices 0..2; removing the last pulls the top index back to 1, and
  // clearing resets it to 0.
  f.List1.SetTopIndex(2);
  EXPECT_THROW(f.List1.SetTopIndex(3), ControlError);
  f.List1.RemoveItem(2);
  EXPECT_EQ(f.List1.TopIndex(), 1);
  f.List1.Clear();
  EXPECT_EQ(f.List1.TopIndex(), 0);
  f.List1.SetTopIndex(0);  // an empty list still shows its top
}

TEST_F(ControlsTest, MultiSelectListKeepsEachEntrysSelection) {
  // The repeated SetSelected changes nothing, and each UserSelect toggles entry 2 and clicks:
  // three Clicks, entry 2 unselected, ListIndex still on it.
  f.List1.SetMulti(MultiSelect::kSimple);
  f.Show();
  f.log.clear();
  f.List1.SetSelected(0, true);
  f.List1.SetSelected(0, true);
  f.List1.UserSelect(2);
  f.List1.UserSelect(2);
  EXPECT_TRUE(f.List1.Selected(0));
  EXPECT_FALSE(f.List1.Selected(1));
  EXPECT_FALSE(f.List1.Selected(2));
  EXPECT_EQ(f.List1.ListIndex(), 2);
  EXPECT_EQ(f.log, (Log{"List1_Click", "List1_Click", "List1_Click"}));
  // The new entry 0 is the former entry 1, which was never selected.
  f.List1.RemoveItem(0);
  EXPECT_FALSE(f.List1.Selected(0));
}

// ---------------------------------------------------------------- timer

TEST_F(ControlsTest, TimerTicksWhileEnabledAndSettingTheIntervalRestartsTheCount) {
  std::vector<Millis> ticks;
  // The ticks put Timer1's interval at 100 ms. Poke at 150 restarts the count, so ticks follow at
  // 250 and 350 rather than 200 and 300; the third tick disables the timer and ends the wait.
  f.on_timer = [&] {
    ticks.push_back(loop->Now());
    if (ticks.size() == 3) f.Timer1.SetEnabled(false);
  };
  f.Timer1.SetEnabled(true);
  Timer poke(*loop, 150);
  poke.OnTick = [&] {
    poke.SetEnabled(false);
    f.Timer1.SetInterval(100);  // the same interval: still a fresh count
  };
  poke.SetEnabled(true);
  loop->WaitUntil([&] { return !f.Timer1.Enabled(); });
  EXPECT_EQ(ticks, (std::vector<Millis>{100, 250, 350}));
}

TEST_F(ControlsTest, TimerWithZeroIntervalOrDisabledNeverTicks) {
  // An interval of 0 stops ticks though the timer stays enabled; the 1000 ms end timer only bounds
  // the wait.
  f.Timer1.SetInterval(0);
  f.Timer1.SetEnabled(true);
  Timer end(*loop, 1000);
  end.OnTick = [&] { end.SetEnabled(false); };
  end.SetEnabled(true);
  loop->WaitUntil([&] { return !end.Enabled(); });
  EXPECT_EQ(f.Count("Timer1_Timer"), 0);
  EXPECT_TRUE(f.Timer1.Enabled());
}

// ---------------------------------------------------------------- arrays and menus

TEST_F(ControlsTest, ControlArrayElementsShareANameAndReportTheirIndex) {
  EXPECT_EQ(f.Option1.Count(), 2);
  EXPECT_TRUE(f.Option1.Has(1));
  EXPECT_FALSE(f.Option1.Has(2));
  EXPECT_EQ(f.Option1(1).Name(), "Option1");
  EXPECT_EQ(f.Option1(1).Index(), 1);
  // Built over the index list {1}, this array holds element 1 only.
  ControlArray<CommandButton> sparse(f, "exec_si", {1});
  EXPECT_THROW(sparse(0), ControlError);
  int clicked = -1;
  // The connected handler receives the clicked element's index.
  sparse.Connect(&CommandButton::OnClick, [&](int i) { clicked = i; });
  f.Show();
  sparse(1).UserClick();
  EXPECT_EQ(clicked, 1);
}

TEST_F(ControlsTest, MenuItemsOfADisabledMenuTakeNoClick) {
  f.Show();
  // Items of a disabled menu, and hidden items, take no click; Items lists the menu's items in
  // order.
  f.mnuPop.SetEnabled(false);
  f.mnuPop_A.UserClick();
  f.mnuPop.SetEnabled(true);
  f.mnuPop_A.SetVisible(false);
  f.mnuPop_A.UserClick();
  EXPECT_EQ(f.Count("mnuPop_A_Click"), 0);
  EXPECT_EQ(f.mnuPop.Items(), (std::vector<Menu*>{&f.mnuPop_A, &f.mnuPop_B}));
}

}  // namespace
}  // namespace platform
