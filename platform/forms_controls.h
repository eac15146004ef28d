// The common controls of the forms model. Each one behaves as the program
// expects of the original platform: a program change fires the same event as
// the operator's change, and only a real change fires it.
#pragma once

#include <string>
#include <vector>

#include "platform/forms_core.h"
#include "platform/loop.h"

namespace platform {

class Label : public Control {
 public:
  Label(Form& form, std::string name, int index = -1);
  std::string Caption() const;
  // Fires Change when the caption really changes.
  void SetCaption(const std::string& caption);
  std::function<void()> OnChange;

 private:
  void SaveDesign() override;
  void RestoreDesign() override;
  std::string caption_, design_caption_;
};

class CommandButton : public Control {
 public:
  CommandButton(Form& form, std::string name, int index = -1);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  std::function<void()> OnClick;

  // The operator pressed the button: it takes the focus, then Click.
  void UserClick();

 private:
  void SaveDesign() override;
  void RestoreDesign() override;
  std::string caption_, design_caption_;
};

// A single-line text box. Positions and lengths count characters (UTF-8).
class TextBox : public Control {
 public:
  TextBox(Form& form, std::string name, int index = -1);
  std::string Text() const;
  // Cuts the text to MaxLength, puts the caret at 0 and fires Change when
  // the text really changed.
  void SetText(const std::string& text);
  // 0: no limit. Lowering it leaves the present text alone.
  int MaxLength() const;
  void SetMaxLength(int length);
  // Locked: the operator cannot type (no KeyPress either).
  bool Locked() const;
  void SetLocked(bool on);
  std::string PasswordChar() const;
  void SetPasswordChar(const std::string& mask);
  int SelStart() const;
  void SetSelStart(int start);  // also empties the selection
  int SelLength() const;
  void SetSelLength(int length);

  std::function<void()> OnChange;
  // The key code of a typed character (8: Backspace); the handler may
  // replace it, and 0 drops the key.
  std::function<void(int& key)> OnKeyPress;

  // One typed key: focus, KeyPress, then Backspace deletes or a character
  // replaces the selection (refused when it would pass MaxLength); other
  // control codes insert nothing.
  void UserKeyPress(int key);
  // Types each character of utf8 in turn.
  void UserType(const std::string& utf8);
  // The operator moved the caret or the selection.
  void UserSelect(int start, int length);

 private:
  struct State {
    std::string text;
    int max_length = 0;
    bool locked = false;
    std::string password_char;
    int sel_start = 0;
    int sel_length = 0;
  };
  void SaveDesign() override;
  void RestoreDesign() override;
  void Replace(std::string text, int caret);
  State s_, design_s_;
};

enum class ComboStyle { kDropDownCombo = 0, kDropDownList = 2 };

class ComboBox : public Control {
 public:
  ComboBox(Form& form, std::string name, int index = -1);
  ComboStyle Style() const;
  void SetStyle(ComboStyle style);

  // index -1 appends; the selection stays on its entry.
  void AddItem(const std::string& item, int index = -1);
  // Empties the list and the text; no event.
  void Clear();
  int ListCount() const;
  // An index outside the list reads "".
  std::string List(int index) const;
  void SetList(int index, const std::string& item);
  int ListIndex() const;  // -1: none
  // Fires Click when the selection changes; an editable box takes the
  // entry's text without Change.
  void SetListIndex(int index);
  std::string Text() const;
  // Selects the entry of that name (case-insensitive; Click when the
  // selection changes). A drop-down list keeps its state when no entry has
  // the name; an editable box takes the text (Change when it changed) and
  // selects nothing.
  void SetText(const std::string& text);
  // Locked: the operator can open the list (DropDown still fires) but can
  // neither choose nor type.
  bool Locked() const;
  void SetLocked(bool on);

  std::function<void()> OnClick;
  std::function<void()> OnChange;
  std::function<void()> OnDropDown;

  void UserDropDown();
  // The operator chose entry index from the open list: Click.
  void UserSelect(int index);
  // The operator edited the text of an editable box: Change.
  void UserEditText(const std::string& text);

 private:
  struct State {
    ComboStyle style = ComboStyle::kDropDownCombo;
    std::vector<std::string> items;
    int list_index = -1;
    std::string text;  // editable boxes only
    bool locked = false;
  };
  void SaveDesign() override;
  void RestoreDesign() override;
  int Find(const std::string& text) const;
  State s_, design_s_;
};

enum class MultiSelect { kNone = 0, kSimple = 1, kExtended = 2 };

class ListBox : public Control {
 public:
  ListBox(Form& form, std::string name, int index = -1);
  MultiSelect Multi() const;
  void SetMulti(MultiSelect mode);

  void AddItem(const std::string& item, int index = -1);
  // Removing the selected entry leaves nothing selected; no event.
  void RemoveItem(int index);
  void Clear();
  int ListCount() const;
  std::string List(int index) const;  // "" outside the list
  void SetList(int index, const std::string& item);
  // The selected entry, or in a multi-select box the entry with the caret.
  int ListIndex() const;
  // Fires Click when it changes.
  void SetListIndex(int index);
  std::string Text() const;  // the ListIndex entry, or ""
  bool Selected(int index) const;
  // Fires Click when it changes; in a single-select box it moves ListIndex.
  void SetSelected(int index, bool on);
  // The entry shown at the top; the view scrolls to it.
  int TopIndex() const;
  void SetTopIndex(int index);

  std::function<void()> OnClick;

  // Single select: choose index. Multi-select: toggle index and put the
  // caret on it. Click when anything changed.
  void UserSelect(int index);

 private:
  struct State {
    MultiSelect multi = MultiSelect::kNone;
    std::vector<std::string> items;
    std::vector<bool> selected;
    int list_index = -1;
    int top_index = 0;
  };
  void SaveDesign() override;
  void RestoreDesign() override;
  void CheckIndex(int index) const;
  void KeepTopInside();
  State s_, design_s_;
};

enum CheckValue : int { kUnchecked = 0, kChecked = 1, kGrayed = 2 };

class CheckBox : public Control {
 public:
  CheckBox(Form& form, std::string name, int index = -1);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int Value() const;
  // Fires Click when it changes.
  void SetValue(int value);
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

  // Unchecked becomes checked, anything else unchecked; Click.
  void UserClick();
  void UserDblClick();

 private:
  void SaveDesign() override;
  void RestoreDesign() override;
  std::string caption_, design_caption_;
  int value_ = kUnchecked, design_value_ = kUnchecked;
};

// The option buttons with the same container form one group: selecting one
// clears the others.
class OptionButton : public Control {
 public:
  OptionButton(Form& form, std::string name, int index = -1);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Value() const;
  // True clears the rest of the group and fires Click when this option was
  // not selected; false only clears it.
  void SetValue(bool on);
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

  void UserClick();
  void UserDblClick();

 private:
  void SaveDesign() override;
  void RestoreDesign() override;
  std::string caption_, design_caption_;
  bool value_ = false, design_value_ = false;
};

// A container: disabling it disables what it holds.
class Frame : public Control {
 public:
  Frame(Form& form, std::string name, int index = -1);
  std::string Caption() const;
  void SetCaption(const std::string& caption);

 private:
  void SaveDesign() override;
  void RestoreDesign() override;
  std::string caption_, design_caption_;
};

// Captioned tabs; a container whose controls sit on one tab each and show
// only while their tab is selected.
class TabControl : public Control {
 public:
  TabControl(Form& form, std::string name, int index = -1);
  int Tabs() const;
  void SetTabs(int count);
  std::string TabCaption(int tab) const;
  void SetTabCaption(int tab, const std::string& caption);
  bool TabEnabled(int tab) const;
  void SetTabEnabled(int tab, bool on);
  int Tab() const;
  // Selects tab and fires Click with the tab selected before; the handler
  // may select again. A disabled tab is not selected.
  void SetTab(int tab);
  std::function<void(int previous_tab)> OnClick;

  void UserClickTab(int tab);

 private:
  friend class Control;
  struct TabInfo {
    std::string caption;
    bool enabled = true;
  };
  struct State {
    std::vector<TabInfo> tabs{TabInfo{}};
    int tab = 0;
  };
  void SaveDesign() override;
  void RestoreDesign() override;
  void CheckTab(int tab) const;
  State s_, design_s_;
};

// Ticks while its form is loaded, it is enabled and its interval is above 0.
// Setting the interval restarts the count; so does enabling it.
class TimerControl : public Control {
 public:
  TimerControl(Form& form, std::string name, int index = -1);
  Millis Interval() const;
  void SetInterval(Millis ms);
  std::function<void()> OnTimer;

 private:
  void SaveDesign() override;
  void RestoreDesign() override;
  void FormLoaded() override;
  void FormUnloaded() override;
  void EnabledChanged() override;
  void Apply();
  Timer timer_;
  Millis interval_ = 0, design_interval_ = 0;
  bool running_ = false;
};

class ProgressBar : public Control {
 public:
  ProgressBar(Form& form, std::string name, int index = -1);
  int Value() const;
  // 0 to 100; any other value throws ControlError.
  void SetValue(int value);

 private:
  void SaveDesign() override;
  void RestoreDesign() override;
  int value_ = 0, design_value_ = 0;
};

// A top-level menu, or an item of one (declared with its parent menu).
class Menu : public Control {
 public:
  Menu(Form& form, std::string name, int index = -1);
  Menu(Menu& parent, std::string name, int index = -1);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  Menu* Parent() const;
  // The items in declaration order.
  std::vector<Menu*> Items() const;
  std::function<void()> OnClick;

  // The operator chose the item (from the menu bar or a popup).
  void UserClick();

 private:
  void SaveDesign() override;
  void RestoreDesign() override;
  std::string caption_, design_caption_;
};

// Pictures by key, for a tree view. The model keeps the picture's file; the
// view loads it.
class ImageList : public Control {
 public:
  ImageList(Form& form, std::string name, int index = -1);
  // Throws ControlError for a key already present.
  void Add(const std::string& key, const std::string& picture_path);
  void Clear();
  int Count() const;
  // Throws ControlError for an unknown key.
  std::string Picture(const std::string& key) const;
  std::vector<std::string> Keys() const;

  // Never loads the form.
  bool HasKey(const std::string& key) const;

 private:
  struct Image {
    std::string key, path;
  };
  void SaveDesign() override;
  void RestoreDesign() override;
  std::vector<Image> images_, design_images_;
};

}  // namespace platform
