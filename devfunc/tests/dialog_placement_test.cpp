// The main window's buffer and device-function dialogs as the operator opens
// them: none is placed by the program, so the view opens each over the main
// window it came from, and Escape presses the Cancel button of those that
// have one.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devfunc/buffer_dialogs.h"
#include "devfunc/buffer_editor.h"
#include "devfunc/dev_func.h"
#include "devfunc/tests/buffer_bench.h"

namespace {

using bufferbench::BufferBench;

// Makes Dialog public so that the case lambdas, which take a DialogPlacement&, can fetch a dialog
// through it.
class DialogPlacement : public BufferBench {
 public:
  using BufferBench::Dialog;

 protected:
  void SetUp() override {
    Serve();
    Started();
    Memory().buffer(0x000100) = 0x12;
    Memory().flash(0x000200) = 0x00;
    app->remote().Show();
  }
};

TEST_F(DialogPlacement, ButtonDialogsOpenUnplacedOverTheMainWindowAndEscapeCancels) {
  // One row for each dialog: how the main window opens it, how to find it, an optional readiness
  // test, and how to close it when Escape cannot.
  struct Case {
    const char* form;
    std::function<void(mainwin::Remote&)> open;
    std::function<platform::Form&(DialogPlacement&)> dialog;
    std::function<bool(platform::Form&)> ready;
    bool cancel;                                 // has a Cancel button
    std::function<void(platform::Form&)> close;  // without one
  };
  const Case cases[] = {
      {"Block", [](mainwin::Remote& r) { r.FUNC_1_Click(); },
       [](DialogPlacement& t) -> platform::Form& { return t.Dialog<devfunc::Block>(); }, nullptr,
       true, nullptr},
      {"Mod_Bit", [](mainwin::Remote& r) { r.FUNC_3_Click(); },
       [](DialogPlacement& t) -> platform::Form& { return t.Dialog<devfunc::Mod_Bit>(); }, nullptr,
       true, nullptr},
      {"Check_Sum", [](mainwin::Remote& r) { r.FUNC_93_Click(); },
       [](DialogPlacement& t) -> platform::Form& { return t.Dialog<devfunc::Check_Sum>(); },
       [](platform::Form& f) {
         // Check_Sum counts as ready only once Label3 shows a caption, so the checks run after its
         // result is shown.
         return !static_cast<devfunc::Check_Sum&>(f).Label3.Caption().empty();
       },
       false, [](platform::Form& f) { static_cast<devfunc::Check_Sum&>(f).Command1.UserClick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    bool seen = false;
    // The action fires while the named form is modal; a null ready accepts it as soon as it is
    // modal.
    script.When([&] { return script.Modal(c.form) && (!c.ready || c.ready(c.dialog(*this))); },
                [&] {
                  seen = true;
                  platform::Form& d = c.dialog(*this);
                  EXPECT_EQ(d.Owner(), &app->remote());
                  EXPECT_EQ(d.Left(), 0);
                  EXPECT_EQ(d.Top(), 0);
                  // UserEscape reports whether a Cancel button took the key, so a form without one
                  // returns false and is closed by its own button.
                  EXPECT_EQ(d.UserEscape(), c.cancel);
                  if (!c.cancel) c.close(d);
                });
    // The dialog runs modally inside this call, so seen tells whether the scripted checks actually
    // ran.
    c.open(app->remote());
    EXPECT_TRUE(seen);
    EXPECT_FALSE(c.dialog(*this).IsLoaded());
    EXPECT_EQ(app->state().Exec_Code, 0);
  }
  EXPECT_TRUE(script.Done());
}

TEST_F(DialogPlacement, EditorStartAndDeviceFunctionWindowsAreUnplaced) {
  devfunc::BufferEditor editor(*app);
  devfunc::Wire_Dev_Func(*app);
  // Both forms are checked before being shown: position 0,0 means the program placed neither.
  platform::Form* forms[] = {&editor.Start_Dialog(), &app->forms().Get<devfunc::DEV_FUNC>()};
  for (platform::Form* f : forms) {
    SCOPED_TRACE(f->Name());
    EXPECT_EQ(f->Left(), 0);
    EXPECT_EQ(f->Top(), 0);
    ASSERT_NE(f->CancelButton(), nullptr);
    EXPECT_EQ(f->CancelButton()->Caption(), "Cancel");
  }

  // EDIT from the main window: Escape leaves the editor closed.
  loop->Post([&] {
    // Runs from the event loop while EDIT_ON_Click holds the dialog open, so the dialog is modal
    // at this point.
    devfunc::EDIT_Start& dlg = editor.Start_Dialog();
    EXPECT_TRUE(dlg.IsModal());
    EXPECT_EQ(dlg.Owner(), &app->remote());
    EXPECT_TRUE(dlg.UserEscape());
  });
  editor.EDIT_ON_Click();
  EXPECT_FALSE(editor.Start_Dialog().IsLoaded());
}

}  // namespace
