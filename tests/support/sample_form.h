// A window with one control of every kind, its events written to a log, for
// the tests of the forms model and of its views.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace testsupport {

// Each event appends "<control>_<event>" to log, with the control array
// index and the event's arguments after blanks: "Option1_Click 1",
// "SSTab1_Click 0", "Text1_KeyPress 97". The hooks run after the log entry.
//
// Layout: Frame1 holds Option1(0), Option1(1) and Text2; Frame2 holds
// Option2(0), Option2(1); SSTab1 has tabs "One", "Two", "Three" with Text3 on
// tab 1; mnuPop is an invisible top-level menu with items mnuPop_A, mnuPop_B.
class SampleForm : public platform::Form {
 public:
  // The name parameter lets a derived type register under a name of its own; SecondForm passes
  // "SecondForm", so two forms of different types can sit in one registry.
  explicit SampleForm(platform::FormRegistry& forms, const std::string& name = "SampleForm")
      : Form(forms, name) {
    SetCaption("Sample");
    Move(0, 0, 9000, 7000);

    Label1.SetCaption("Label");
    Label1.Move(120, 120, 1200, 255);
    // Log builds a handler that appends one fixed entry. Events that carry arguments use their own
    // lambdas instead, because a fixed string cannot hold those values.
    Label1.OnChange = Log("Label1_Change");

    Command1.SetCaption("OK");
    Command1.Move(120, 480, 1215, 375);
    Command1.OnClick = Log("Command1_Click");

    Text1.SetMaxLength(8);
    Text1.Move(1440, 480, 1215, 285);
    Text1.OnChange = Log("Text1_Change");
    Text1.OnLostFocus = Log("Text1_LostFocus");
    // The key is logged first and then passed by reference to on_key_press. A test hook can
    // therefore change it or set it to 0, while the log still shows the key as it arrived.
    Text1.OnKeyPress = [this](int& key) {
      log.push_back("Text1_KeyPress " + std::to_string(key));
      if (on_key_press) on_key_press(key);
    };

    // Combo1 is a drop-down list with fixed items a, b and c. Combo2 keeps its style unset and
    // also logs Change.
    Combo1.SetStyle(platform::ComboStyle::kDropDownList);
    for (const char* item : {"a", "b", "c"}) Combo1.AddItem(item);
    Combo1.OnClick = Log("Combo1_Click");
    Combo1.OnDropDown = Log("Combo1_DropDown");
    Combo2.OnClick = Log("Combo2_Click");
    Combo2.OnChange = Log("Combo2_Change");
    Combo2.OnDropDown = Log("Combo2_DropDown");
    for (const char* item : {"Alpha", "Beta"}) Combo2.AddItem(item);

    List1.OnClick = Log("List1_Click");
    List1.OnLostFocus = Log("List1_LostFocus");
    for (const char* item : {"x", "y", "z"}) List1.AddItem(item);

    Check1.SetCaption("Check");
    Check1.OnClick = Log("Check1_Click");
    Check1.OnDblClick = Log("Check1_DblClick");

    Frame1.SetCaption(" One ");
    Frame2.SetCaption(" Two ");
    // Each frame holds its own pair of options. Option1(0) and Option2(0) both start set, one in
    // each frame.
    for (auto& o : Option1) o.SetContainer(Frame1);
    for (auto& o : Option2) o.SetContainer(Frame2);
    Text2.SetContainer(Frame1);
    Option1(0).SetCaption("Zero");
    Option1(1).SetCaption("One");
    Option1(0).SetValue(true);
    Option2(0).SetValue(true);
    // Connect hands the handler the element's index, so the log says which option fired, for
    // example "Option1_Click 1". Option2 logs no double-click.
    Option1.Connect(&platform::OptionButton::OnClick,
                    [this](int i) { log.push_back("Option1_Click " + std::to_string(i)); });
    Option1.Connect(&platform::OptionButton::OnDblClick,
                    [this](int i) { log.push_back("Option1_DblClick " + std::to_string(i)); });
    Option2.Connect(&platform::OptionButton::OnClick,
                    [this](int i) { log.push_back("Option2_Click " + std::to_string(i)); });
    Text2.OnChange = Log("Text2_Change");

    SSTab1.SetTabs(3);
    SSTab1.SetTabCaption(0, "One");
    SSTab1.SetTabCaption(1, "Two");
    SSTab1.SetTabCaption(2, "Three");
    // Text3 sits on tab index 1, the tab captioned "Two".
    Text3.SetContainer(SSTab1, 1);
    // The argument is the tab that was shown before the click. It is logged before on_tab_click
    // runs.
    SSTab1.OnClick = [this](int previous) {
      log.push_back("SSTab1_Click " + std::to_string(previous));
      if (on_tab_click) on_tab_click(previous);
    };

    // Timer1 starts disabled, so no Timer1_Timer entry appears until a test enables it; after that
    // it ticks every 100 ms.
    Timer1.SetInterval(100);
    Timer1.SetEnabled(false);
    Timer1.OnTimer = [this] {
      log.push_back("Timer1_Timer");
      if (on_timer) on_timer();
    };

    // These three keyed images are what TreeView1 draws its nodes from.
    ImageList1.Add("open", "open.ico");
    ImageList1.Add("close", "close.ico");
    ImageList1.Add("text", "text.ico");
    TreeView1.SetImageList(&ImageList1);
    // A node click logs the node's key rather than its text.
    TreeView1.OnNodeClick = [this](platform::TreeNode node) {
      log.push_back("TreeView1_NodeClick " + node.Key());
    };
    TreeView1.OnDblClick = Log("TreeView1_DblClick");
    TreeView1.OnKeyUp = [this](int key, int shift) {
      log.push_back("TreeView1_KeyUp " + std::to_string(key) + " " + std::to_string(shift));
    };
    // Only the x and y values are left out of the log. Only the right button opens mnuPop, and
    // that happens after the MouseUp entry is written.
    TreeView1.OnMouseUp = [this](int button, int shift, int x, int y) {
      log.push_back("TreeView1_MouseUp " + std::to_string(button));
      if (button == platform::kButtonRight) PopupMenu(mnuPop);
    };

    mnuPop.SetCaption("Pop");
    // mnuPop is hidden from the window and is reached only through PopupMenu.
    mnuPop.SetVisible(false);
    mnuPop_A.SetCaption("A");
    mnuPop_B.SetCaption("B");
    mnuPop_A.OnClick = Log("mnuPop_A_Click");
    mnuPop_B.OnClick = Log("mnuPop_B_Click");

    Drive1.OnChange = Log("Drive1_Change");
    Dir1.OnChange = Log("Dir1_Change");
    Dir1.OnClick = Log("Dir1_Click");
    File1.OnClick = Log("File1_Click");
    File1.OnDblClick = Log("File1_DblClick");
    File1.OnPathChange = Log("File1_PathChange");
    File1.OnPatternChange = Log("File1_PatternChange");
  }

  void Form_Load() override {
    log.push_back("Form_Load");
    if (on_load) on_load();
  }
  void Form_Activate() override {
    log.push_back("Form_Activate");
    if (on_activate) on_activate();
  }
  // cancel is passed on by reference, so a test hook can set it.
  void Form_QueryUnload(int& cancel, int unload_mode) override {
    log.push_back("Form_QueryUnload " + std::to_string(unload_mode));
    if (on_query_unload) on_query_unload(cancel, unload_mode);
  }
  void Form_Unload(int& cancel) override {
    log.push_back("Form_Unload");
    if (on_unload) on_unload(cancel);
  }

  // Count matches whole entries exactly. For example, "Option1_Click" does not count
  // "Option1_Click 1".
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
  }

  // The log is public so that tests can read it directly.
  std::vector<std::string> log;
  std::function<void()> on_load;
  std::function<void()> on_activate;
  std::function<void(int& cancel, int unload_mode)> on_query_unload;
  std::function<void(int& cancel)> on_unload;
  std::function<void(int& key)> on_key_press;
  std::function<void(int previous)> on_tab_click;
  std::function<void()> on_timer;

  platform::Label Label1{*this, "Label1"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::TextBox Text1{*this, "Text1"};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::ComboBox Combo2{*this, "Combo2"};
  platform::ListBox List1{*this, "List1"};
  platform::CheckBox Check1{*this, "Check1"};
  platform::Frame Frame1{*this, "Frame1"};
  platform::Frame Frame2{*this, "Frame2"};
  platform::ControlArray<platform::OptionButton> Option1{*this, "Option1", 2};
  platform::ControlArray<platform::OptionButton> Option2{*this, "Option2", 2};
  platform::TextBox Text2{*this, "Text2"};
  platform::TabControl SSTab1{*this, "SSTab1"};
  platform::TextBox Text3{*this, "Text3"};
  platform::TimerControl Timer1{*this, "Timer1"};
  platform::ImageList ImageList1{*this, "ImageList1"};
  platform::TreeView TreeView1{*this, "TreeView1"};
  platform::ProgressBar ProgressBar1{*this, "ProgressBar1"};
  platform::Menu mnuPop{*this, "mnuPop"};
  // Both items take mnuPop as their parent, so they must be declared after it; members are
  // constructed in declaration order, and mnuPop must exist first.
  platform::Menu mnuPop_A{mnuPop, "mnuPop_A"};
  platform::Menu mnuPop_B{mnuPop, "mnuPop_B"};
  platform::DriveListBox Drive1{*this, "Drive1"};
  platform::DirListBox Dir1{*this, "Dir1"};
  platform::FileListBox File1{*this, "File1"};

 private:
  // The entry is moved into the lambda. The lambda captures this, so the handler must not outlive
  // the form.
  std::function<void()> Log(std::string entry) {
    return [this, entry = std::move(entry)] { log.push_back(entry); };
  }
};

// A second window type, for tests that need two forms.
class SecondForm : public SampleForm {
 public:
  // SecondForm differs from SampleForm only in the name it registers under.
  explicit SecondForm(platform::FormRegistry& forms) : SampleForm(forms, "SecondForm") {}
};

}  // namespace testsupport
