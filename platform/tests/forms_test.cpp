// Forms: default instances, loading, showing, modal waits, activation,
// unloading, message boxes and the observer seam.
#include "platform/forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/sample_form.h"

namespace platform {
namespace {

using testsupport::SampleForm;
using testsupport::SecondForm;

// Observer that keeps every notice in arrival order as name/change pairs; Count tallies one form's
// notices of one kind.
struct Recorder : FormObserver {
  std::vector<std::pair<std::string, FormChange>> forms;
  std::vector<std::pair<std::string, Prop>> controls;
  void FormChanged(Form& f, FormChange what) override { forms.emplace_back(f.Name(), what); }
  void ControlChanged(Control& c, Prop what) override { controls.emplace_back(c.Name(), what); }
  int Count(const std::string& form, FormChange what) const {
    return static_cast<int>(std::count(forms.begin(), forms.end(), std::make_pair(form, what)));
  }
};

// Fixture: loop and boxes must stay above forms, which is built from them.
class FormsTest : public ::testing::Test {
 protected:
  std::unique_ptr<EventLoop> loop = EventLoop::CreateVirtual();
  ScriptedMessageBoxes boxes;
  FormRegistry forms{*loop, boxes};
};

TEST_F(FormsTest, DefaultInstanceIsCreatedUnloadedAndLoadsHiddenOnFirstTouch) {
  // Find never creates; Get creates the default instance once and returns it on every call,
  // without loading it.
  EXPECT_EQ(forms.Find<SampleForm>(), nullptr);
  SampleForm& f = forms.Get<SampleForm>();
  EXPECT_EQ(&forms.Get<SampleForm>(), &f);
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_TRUE(f.log.empty());  // design-time settings fired nothing

  EXPECT_EQ(f.Text1.Text(), "");  // a read is a touch
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_FALSE(f.IsShown());
  f.Label1.SetCaption("again");
  EXPECT_EQ(f.log, (std::vector<std::string>{"Form_Load", "Label1_Change"}));
}

// Each registry keeps its own default instances, so text set through one is not seen through the
// other.
TEST_F(FormsTest, RegistriesSideBySideKeepTheirOwnInstances) {
  auto loop2 = EventLoop::CreateVirtual();
  ScriptedMessageBoxes boxes2;
  FormRegistry other(*loop2, boxes2);
  SampleForm& a = forms.Get<SampleForm>();
  SampleForm& b = other.Get<SampleForm>();
  a.Text1.SetText("left");
  EXPECT_NE(&a, &b);
  EXPECT_EQ(b.Text1.Text(), "");
}

TEST_F(FormsTest, FactoryMakesTheDefaultInstance) {
  int made = 0;
  // The factory runs on the first Get only; its result, named "Made", becomes the default
  // instance.
  forms.SetFactory<SampleForm>([&] {
    ++made;
    return std::make_unique<SampleForm>(forms, "Made");
  });
  EXPECT_EQ(forms.Get<SampleForm>().Name(), "Made");
  forms.Get<SampleForm>();
  EXPECT_EQ(made, 1);
}

// Load alone activates nothing, and showing an active form again does not reactivate it. Hiding b
// hands activation back to a (count 2), and hiding then showing a counts a third.
TEST_F(FormsTest, ActivateRunsOncePerActivationAndOnlyWhenShown) {
  SampleForm& a = forms.Get<SampleForm>();
  SecondForm& b = forms.Get<SecondForm>();
  a.Load();
  EXPECT_EQ(a.Count("Form_Activate"), 0);
  a.Show();
  a.Show();
  EXPECT_EQ(a.Count("Form_Activate"), 1);
  b.Show();
  EXPECT_EQ(forms.ActiveForm(), &b);
  b.Hide();  // activation goes back to a
  EXPECT_EQ(a.Count("Form_Activate"), 2);
  EXPECT_EQ(forms.ActiveForm(), &a);
  a.Hide();
  a.Show();
  EXPECT_EQ(a.Count("Form_Activate"), 3);
  EXPECT_EQ(b.Count("Form_Activate"), 1);
}

TEST_F(FormsTest, ZOrderActivatesAShownFormWithoutHidingIt) {
  SampleForm& a = forms.Get<SampleForm>();
  SecondForm& b = forms.Get<SecondForm>();
  a.Show();
  b.Show();
  a.log.clear();
  // ZOrder brings a shown form to the front and activates it once; b stays shown, and a hidden
  // form is left hidden.
  a.ZOrder();
  EXPECT_EQ(forms.ActiveForm(), &a);
  EXPECT_TRUE(b.IsShown());
  EXPECT_EQ(a.log, std::vector<std::string>{"Form_Activate"});
  a.ZOrder();  // already in front: no second activation
  EXPECT_EQ(a.Count("Form_Activate"), 1);
  b.Hide();
  b.ZOrder();  // a hidden form stays hidden
  EXPECT_FALSE(b.IsShown());
  EXPECT_EQ(forms.ActiveForm(), &a);
}

TEST_F(FormsTest, UnloadFromItsOwnHandlerAndReloadOnTouch) {
  SampleForm& f = forms.Get<SampleForm>();
  f.Show();
  f.Text1.SetText("typed");
  f.SetCaption("Changed");
  f.Timer1.SetEnabled(true);
  // The handler keeps running after Unload returns, so its last line is still logged.
  f.Command1.OnClick = [&] {
    f.Unload();
    f.log.push_back("after unload");
  };
  f.Command1.UserClick();
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_EQ(f.log.back(), "after unload");
  EXPECT_EQ(forms.ActiveForm(), nullptr);

  // The timer died with the form.
  Timer probe(*loop, 1000);
  // probe only bounds the wait at 1000 ms, long enough for Timer1 to tick had it survived.
  probe.OnTick = [&] { probe.SetEnabled(false); };
  probe.SetEnabled(true);
  loop->WaitUntil([&] { return !probe.Enabled(); });
  EXPECT_EQ(f.Count("Timer1_Timer"), 0);

  // Plain members keep their value; a touch loads the design state again.
  f.log.clear();
  // This read reloads, so every later value below is the design one.
  EXPECT_EQ(f.Text1.Text(), "");
  EXPECT_EQ(f.Caption(), "Sample");
  EXPECT_EQ(f.Combo1.ListCount(), 3);
  EXPECT_FALSE(f.Timer1.Enabled());
  EXPECT_EQ(f.log, (std::vector<std::string>{"Form_Load"}));
  EXPECT_FALSE(f.IsShown());
}

TEST_F(FormsTest, QueryUnloadCanRefuseTheCloseButtonOrTurnItIntoAHide) {
  SampleForm& f = forms.Get<SampleForm>();
  f.Show();
  int mode = -1;
  // Setting cancel to 1 refuses the close; the mode says what asked for it, kUnloadControlMenu for
  // the close button and kUnloadCode for Unload called by the program.
  f.on_query_unload = [&](int& cancel, int unload_mode) {
    mode = unload_mode;
    cancel = 1;
  };
  f.UserClose();
  EXPECT_EQ(mode, kUnloadControlMenu);
  EXPECT_TRUE(f.IsShown());
  EXPECT_EQ(f.Count("Form_Unload"), 0);

  // Refusing and hiding keeps the form loaded but out of sight.
  f.on_query_unload = [&](int& cancel, int) {
    cancel = 1;
    f.Hide();
  };
  f.UserClose();
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_FALSE(f.IsShown());

  f.on_query_unload = [&](int&, int unload_mode) { mode = unload_mode; };
  // Unload returns true once nothing cancels.
  EXPECT_TRUE(f.Unload());
  EXPECT_EQ(mode, kUnloadCode);
  EXPECT_FALSE(f.IsLoaded());
}

TEST_F(FormsTest, UnloadHandlerCanCancelToo) {
  SampleForm& f = forms.Get<SampleForm>();
  f.Load();
  // A cancel from Unload's own handler also refuses, and Unload then returns false.
  f.on_unload = [](int& cancel) { cancel = 1; };
  EXPECT_FALSE(f.Unload());
  EXPECT_TRUE(f.IsLoaded());
}

TEST_F(FormsTest, CloseButtonIsIgnoredWhenTheCloseCommandIsRemoved) {
  SampleForm& f = forms.Get<SampleForm>();
  f.Show();
  // With the close command removed, the close button does not even raise QueryUnload.
  f.SetCloseEnabled(false);
  f.UserClose();
  EXPECT_TRUE(f.IsShown());
  EXPECT_EQ(f.Count("Form_QueryUnload 0"), 0);
  f.Unload();  // from code it still unloads
  EXPECT_FALSE(f.IsLoaded());
}

// Timeline: a's timer ticks every 100 ms; opener fires at 250 and shows b modally, and b's timer,
// ticking every 100 ms from then, unloads b on its third tick at 550. a keeps ticking at 300, 400
// and 500 inside b's wait while b is the modal form, and a's sixth tick at 600 hides a, which ends
// a's own wait.
TEST_F(FormsTest, ModalWaitsNestAndServeTimers) {
  SampleForm& a = forms.Get<SampleForm>();
  SecondForm& b = forms.Get<SecondForm>();
  std::vector<std::string> trace;
  int a_ticks = 0, b_ticks = 0;
  a.on_timer = [&] {
    ++a_ticks;
    trace.push_back("a" + std::to_string(a_ticks) + "@" + std::to_string(loop->Now()));
    if (a_ticks >= 3 && a_ticks <= 5) {
      EXPECT_EQ(forms.ModalForm(), &b);
      EXPECT_FALSE(a.AcceptsInput());  // behind the inner modal form
    }
    if (a_ticks == 6) a.Hide();
  };
  b.on_timer = [&] {
    if (++b_ticks == 3) b.Unload();
  };
  Timer opener(*loop, 250);
  opener.OnTick = [&] {
    // opener disables itself first: still enabled, it would fire again inside b's wait and call
    // ShowModal on an already shown form.
    opener.SetEnabled(false);
    b.Timer1.SetEnabled(true);
    b.ShowModal();
    trace.push_back("b returned@" + std::to_string(loop->Now()));
    EXPECT_EQ(forms.ModalForm(), &a);
    EXPECT_TRUE(a.AcceptsInput());
  };
  opener.SetEnabled(true);
  a.Timer1.SetEnabled(true);
  // ShowModal keeps serving the loop until a is hidden at 600.
  a.ShowModal();
  trace.push_back("a returned@" + std::to_string(loop->Now()));

  EXPECT_EQ(trace, (std::vector<std::string>{"a1@100", "a2@200", "a3@300", "a4@400", "a5@500",
                                             "b returned@550", "a6@600", "a returned@600"}));
  EXPECT_EQ(b_ticks, 3);
  EXPECT_FALSE(b.IsLoaded());
  EXPECT_EQ(forms.ModalForm(), nullptr);
  EXPECT_FALSE(a.IsModal());
  EXPECT_EQ(a.Count("Form_Activate"), 2);  // shown, then again when b went away
}

TEST_F(FormsTest, ShowModalOfAShownFormIsRefused) {
  SampleForm& f = forms.Get<SampleForm>();
  f.Show();
  EXPECT_THROW(f.ShowModal(), ControlError);
}

TEST_F(FormsTest, LoadHandlerThatUnloadsStopsTheShow) {
  SampleForm& f = forms.Get<SampleForm>();
  f.on_load = [&] { f.Unload(); };
  f.Show();
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_FALSE(forms.AnyVisible());
  f.ShowModal();  // returns at once instead of waiting for ever
  EXPECT_FALSE(f.IsLoaded());
}

TEST_F(FormsTest, BoxesShowOnlyWhileAWindowIsVisible) {
  SampleForm& f = forms.Get<SampleForm>();
  // Scripted answers are taken in order by boxes that are actually shown.
  boxes.answers = {kIdNo, kIdCancel};
  f.Load();
  // Hidden: nobody could answer, so the default button answers at once.
  EXPECT_EQ(f.MsgBox("Starting?", kMbYesNo + kMbQuestion, "Mode Select"), kIdYes);
  EXPECT_EQ(f.MsgBox("Over Write ?", kMbOkCancel + kMbExclamation, "Save"), kIdOk);
  EXPECT_TRUE(boxes.shown.empty());
  // Hidden calls are recorded here instead, and they leave the scripted kIdNo unused for the shown
  // box below.
  ASSERT_EQ(forms.UnattendedBoxes().size(), 2u);
  EXPECT_EQ(forms.UnattendedBoxes()[0].title, "Mode Select");

  f.Show();
  EXPECT_EQ(f.MsgBox("Starting?", kMbYesNo + kMbQuestion, "Mode Select"), kIdNo);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].style, kMbYesNo + kMbQuestion);
}

TEST_F(FormsTest, BeepsAreCounted) {
  SampleForm& f = forms.Get<SampleForm>();
  Recorder r;
  forms.AddObserver(r);
  // Each Beep adds to the registry's count and sends one kBeep notice.
  f.Beep();
  f.Beep();
  EXPECT_EQ(forms.BeepCount(), 2);
  EXPECT_EQ(r.Count("SampleForm", FormChange::kBeep), 2);
}

TEST_F(FormsTest, ObserverSeesChangesInOrderAndPeekNeverLoads) {
  Recorder r;
  // Added before Get, so kCreated is seen too.
  forms.AddObserver(r);
  SampleForm& f = forms.Get<SampleForm>();
  EXPECT_EQ(
      r.forms,
      (std::vector<std::pair<std::string, FormChange>>{{"SampleForm", FormChange::kCreated}}));
  {
    // While the Peek lives, reads return design values without loading; it ends with the block.
    FormRegistry::Peek peek(forms);
    EXPECT_EQ(f.Label1.Caption(), "Label");  // the design value, read without loading
    EXPECT_FALSE(f.IsLoaded());
  }
  f.on_load = [&] { f.Label1.SetCaption("loaded"); };
  f.Show();
  f.Text1.SetText("abc");
  f.Text1.SetText("abc");  // no change, no notice
  f.Hide();
  f.Unload();
  using P = std::pair<std::string, FormChange>;
  EXPECT_EQ(r.forms, (std::vector<P>{{"SampleForm", FormChange::kCreated},
                                     {"SampleForm", FormChange::kLoaded},
                                     {"SampleForm", FormChange::kShown},
                                     {"SampleForm", FormChange::kActivated},
                                     {"SampleForm", FormChange::kHidden},
                                     {"SampleForm", FormChange::kUnloaded}}));
  // Label1's caption change made in on_load is reported like any other, and Text1's repeated text
  // adds no second notice.
  EXPECT_EQ(r.controls, (std::vector<std::pair<std::string, Prop>>{{"Label1", Prop::kCaption},
                                                                   {"Text1", Prop::kText}}));
  r.controls.clear();
  forms.RemoveObserver(r);
  f.Text1.SetText("x");
  EXPECT_TRUE(r.controls.empty());
}

TEST_F(FormsTest, ModalAndFocusNoticesReachTheObserver) {
  Recorder r;
  SampleForm& f = forms.Get<SampleForm>();
  forms.AddObserver(r);
  // The timer's tick clicks Command1, whose handler hides the form and so ends the modal wait;
  // setting focus in on_activate gives the single kFocus notice.
  f.on_activate = [&] { f.Command1.SetFocus(); };
  f.Command1.OnClick = [&] { f.Hide(); };
  f.Timer1.SetEnabled(true);
  f.on_timer = [&] { f.Command1.UserClick(); };
  f.ShowModal();
  EXPECT_EQ(r.Count("SampleForm", FormChange::kModalBegin), 1);
  EXPECT_EQ(r.Count("SampleForm", FormChange::kModalEnd), 1);
  EXPECT_EQ(r.Count("SampleForm", FormChange::kFocus), 1);
  EXPECT_EQ(f.ActiveControl(), &f.Command1);
}

TEST_F(FormsTest, OperatorInputReachesOnlyControlsThatCouldReceiveIt) {
  SampleForm& f = forms.Get<SampleForm>();
  f.Load();
  // A click is dropped while the form is hidden, while the control or the form is disabled and
  // while the control is hidden; only the last, with all restored, counts.
  f.Command1.UserClick();  // form hidden
  f.Show();
  f.Command1.SetEnabled(false);
  f.Command1.UserClick();
  f.Command1.SetEnabled(true);
  f.SetEnabled(false);
  f.Command1.UserClick();
  f.SetEnabled(true);
  f.Command1.SetVisible(false);
  f.Command1.UserClick();
  EXPECT_EQ(f.Count("Command1_Click"), 0);
  f.Command1.SetVisible(true);
  f.Command1.UserClick();
  EXPECT_EQ(f.Count("Command1_Click"), 1);
}

TEST_F(FormsTest, FocusMovesBeforeTheClickAndRaisesLostFocus) {
  SampleForm& f = forms.Get<SampleForm>();
  EXPECT_FALSE(f.Text1.SetFocus());  // a hidden form takes no focus
  f.Show();
  f.log.clear();
  // Each typed character raises KeyPress then Change; the click moves the focus first, so
  // Text1_LostFocus comes before Command1_Click.
  f.Text1.UserType("ab");
  f.Command1.UserClick();
  EXPECT_EQ(f.log,
            (std::vector<std::string>{"Text1_KeyPress 97", "Text1_Change", "Text1_KeyPress 98",
                                      "Text1_Change", "Text1_LostFocus", "Command1_Click"}));
  EXPECT_TRUE(f.Command1.HasFocus());
  EXPECT_FALSE(f.Label1.SetFocus());  // labels take no focus
}

TEST_F(FormsTest, HandlersRunOnHiddenForms) {
  SampleForm& f = forms.Get<SampleForm>();
  // A program change on an untouched form loads it hidden and runs its handlers there.
  f.Check1.SetValue(kChecked);
  EXPECT_EQ(f.log, (std::vector<std::string>{"Form_Load", "Check1_Click"}));
  EXPECT_FALSE(f.IsShown());
}

TEST_F(FormsTest, PopupIsRecordedForTheView) {
  SampleForm& f = forms.Get<SampleForm>();
  f.Show();
  // Only a right-button release over the tree view shows the popup menu; in it, a disabled item
  // takes no click.
  f.TreeView1.UserMouseUp(kButtonLeft, 0, 10, 10);
  EXPECT_EQ(f.PopupCount(), 0);
  f.TreeView1.UserMouseUp(kButtonRight, 0, 10, 10);
  EXPECT_EQ(f.PopupCount(), 1);
  EXPECT_EQ(f.ShownPopup(), &f.mnuPop);
  f.mnuPop_B.SetEnabled(false);
  f.mnuPop_B.UserClick();
  f.mnuPop_A.UserClick();
  EXPECT_EQ(f.Count("mnuPop_A_Click"), 1);
  EXPECT_EQ(f.Count("mnuPop_B_Click"), 0);
}

TEST_F(FormsTest, ControlsEnumerateWithKindIndexContainerAndGeometry) {
  SampleForm& f = forms.Get<SampleForm>();
  // Enumerating controls and reading name, index, kind and container do not load the form, as the
  // final check shows; the geometry reads run under a Peek. Index -1 marks a control outside any
  // array.
  const auto& all = f.Controls();
  auto find = [&](const std::string& name, int index) -> Control* {
    for (Control* c : all)
      if (c->Name() == name && c->Index() == index) return c;
    return nullptr;
  };
  Control* opt = find("Option1", 1);
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(opt->Kind(), ControlKind::kOptionButton);
  EXPECT_EQ(opt->Container(), &f.Frame1);
  Control* text3 = find("Text3", -1);
  ASSERT_NE(text3, nullptr);
  EXPECT_EQ(text3->Container(), &f.SSTab1);
  EXPECT_EQ(text3->ContainerTab(), 1);
  Control* cmd = find("Command1", -1);
  ASSERT_NE(cmd, nullptr);
  FormRegistry::Peek peek(forms);
  EXPECT_EQ(cmd->Left(), 120);
  EXPECT_EQ(cmd->Width(), 1215);
  // A menu item's container is its menu.
  EXPECT_EQ(find("mnuPop_A", -1)->Container(), &f.mnuPop);
  EXPECT_FALSE(f.IsLoaded());
}

}  // namespace
}  // namespace platform
