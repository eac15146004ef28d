// The common controls of the forms model. Each one behaves as the program
// expects of the original platform: a program change fires the same event as
// the operator's change, and only a real change fires it.
#pragma once

#include <string>
#include <vector>

#include "platform/forms_core.h"
#include "platform/loop.h"

namespace platform {

// The properties of controls with shared bases; outside the classes only so
// that the bases can hold them.
namespace control_state {
struct TextBox {
  std::string text;
  int max_length = 0;
  bool locked = false;
  std::string password_char;
  int sel_start = 0;
  int sel_length = 0;
};
}  // namespace control_state

// A control with a caption as its only property of its own.
class CaptionedControl : public Control {
 public:
  std::string Caption() const;
  void SetCaption(const std::string& caption);

 protected:
  using Control::Control;
  // After a real change, once the observers heard of it.
  virtual void CaptionChanged() {}
  void SaveDesign() override;
  void RestoreDesign() override;

 private:
  std::string caption_, design_caption_;
};

// A list of strings with one current entry; State has items and list_index.
template <class State>
class ListControl : public StatefulControl<State> {
 public:
  int ListCount() const {
    this->Touch();
    return static_cast<int>(this->s_.items.size());
  }
  // An index outside the list reads "".
  std::string List(int index) const {
    this->Touch();
    return HasItem(index) ? this->s_.items[index] : "";
  }
  int ListIndex() const {
    this->Touch();
    return this->s_.list_index;
  }

 protected:
  using StatefulControl<State>::StatefulControl;
  bool HasItem(int index) const {
    return index >= 0 && index < static_cast<int>(this->s_.items.size());
  }
  // The ListIndex entry, or "".
  std::string Current() const {
    return this->s_.list_index >= 0 ? this->s_.items[this->s_.list_index] : "";
  }
  // Puts item at index (-1: the end), keeping list_index on its entry, and
  // returns where it went; the caller announces it.
  int InsertItem(const std::string& item, int index);
  void SetList(int index, const std::string& item);
};

// A captioned control with a value the operator clicks, and a double click.
template <class V>
class ValueButton : public CaptionedControl {
 public:
  V Value() const {
    Touch();
    return value_;
  }
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

  void UserDblClick() {
    if (AcceptsInput()) Raise(OnDblClick);
  }

 protected:
  using CaptionedControl::CaptionedControl;
  void SaveDesign() override {
    CaptionedControl::SaveDesign();
    design_value_ = value_;
  }
  void RestoreDesign() override {
    CaptionedControl::RestoreDesign();
    value_ = design_value_;
  }
  V value_{}, design_value_{};
};

class Label : public CaptionedControl {
 public:
  Label(Form& form, std::string name, int index = -1);
  // SetCaption fires Change when the caption really changes.
  std::function<void()> OnChange;
  // On one line, the view shortens in the middle a caption that does not
  // fit (a long device path reads by its head and its tail); off, it wraps.
  bool OneLine() const;
  void SetOneLine(bool on);

 protected:
  void SaveDesign() override;
  void RestoreDesign() override;

 private:
  void CaptionChanged() override;
  bool one_line_ = false, design_one_line_ = false;
};

class CommandButton : public CaptionedControl {
 public:
  CommandButton(Form& form, std::string name, int index = -1);
  // The form's Cancel button, which Escape on the form presses. Marking one
  // takes the mark from the form's other buttons.
  bool Cancel() const;
  void SetCancel(bool on);
  std::function<void()> OnClick;

  // The operator pressed the button: it takes the focus, then Click.
  void UserClick();

 protected:
  void SaveDesign() override;
  void RestoreDesign() override;

 private:
  bool cancel_ = false, design_cancel_ = false;
};

// A single-line text box. Positions and lengths count characters (UTF-8).
class TextBox : public StatefulControl<control_state::TextBox> {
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

  // One typed key: focus, the form's KeyPress preview, KeyPress, then
  // Backspace deletes or a character replaces the selection (refused when it
  // would pass MaxLength); other control codes insert nothing. A locked box
  // raises no KeyPress of its own.
  int UserKeyPress(int key) override;
  // Types each character of utf8 in turn.
  void UserType(const std::string& utf8);
  // The operator moved the caret or the selection.
  void UserSelect(int start, int length);

 private:
  void Replace(std::string text, int caret);
};

enum class ComboStyle { kDropDownCombo = 0, kDropDownList = 2 };
enum class MultiSelect { kNone = 0, kSimple = 1, kExtended = 2 };

namespace control_state {
struct ComboBox {
  ComboStyle style = ComboStyle::kDropDownCombo;
  std::vector<std::string> items;
  int list_index = -1;
  std::string text;  // editable boxes only
  bool locked = false;
};
struct ListBox {
  MultiSelect multi = MultiSelect::kNone;
  std::vector<std::string> items;
  std::vector<bool> selected;
  int list_index = -1;
  int top_index = 0;
};
struct TabInfo {
  std::string caption;
  bool enabled = true;
};
struct TabControl {
  std::vector<TabInfo> tabs{TabInfo{}};
  int tab = 0;
};
}  // namespace control_state

class ComboBox : public ListControl<control_state::ComboBox> {
 public:
  ComboBox(Form& form, std::string name, int index = -1);
  ComboStyle Style() const;
  void SetStyle(ComboStyle style);

  // index -1 appends; the selection stays on its entry.
  void AddItem(const std::string& item, int index = -1);
  // Empties the list and the text; no event.
  void Clear();
  using ListControl::SetList;
  // -1: none. Fires Click when the selection changes; an editable box takes
  // the entry's text without Change.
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
  int Find(const std::string& text) const;
  // An editable box takes text and selects the entry of that name (Change
  // when the text changed); returns that entry when the selection moved
  // to it, else -1.
  int TakeText(const std::string& text);
};

class ListBox : public ListControl<control_state::ListBox> {
 public:
  ListBox(Form& form, std::string name, int index = -1);
  MultiSelect Multi() const;
  void SetMulti(MultiSelect mode);

  void AddItem(const std::string& item, int index = -1);
  // Removing the selected entry leaves nothing selected; no event.
  void RemoveItem(int index);
  void Clear();
  using ListControl::SetList;
  // ListIndex: the selected entry, or in a multi-select box the entry with
  // the caret. Setting it fires Click when it changes.
  void SetListIndex(int index);
  std::string Text() const;  // the ListIndex entry, or ""
  bool Selected(int index) const;
  // Fires Click when it changes; in a single-select box it moves ListIndex.
  void SetSelected(int index, bool on);
  // The entry shown at the top; the view scrolls to it.
  int TopIndex() const;
  void SetTopIndex(int index);

  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

  // Single select: choose index. Multi-select: toggle index and put the
  // caret on it. Click when anything changed.
  void UserSelect(int index);
  // The operator double-clicked entry index: it is selected, then DblClick.
  void UserDblClick(int index);

 private:
  void CheckIndex(int index) const;
  void KeepTopInside();
};

enum CheckValue : int { kUnchecked = 0, kChecked = 1, kGrayed = 2 };

class CheckBox : public ValueButton<int> {
 public:
  CheckBox(Form& form, std::string name, int index = -1);
  // Fires Click when it changes.
  void SetValue(int value);

  // Unchecked becomes checked, anything else unchecked; Click.
  void UserClick();
};

// The option buttons with the same container form one group: selecting one
// clears the others.
class OptionButton : public ValueButton<bool> {
 public:
  OptionButton(Form& form, std::string name, int index = -1);
  // True clears the rest of the group and fires Click when this option was
  // not selected; false only clears it.
  void SetValue(bool on);

  void UserClick();
};

// A container: disabling it disables what it holds.
class Frame : public CaptionedControl {
 public:
  Frame(Form& form, std::string name, int index = -1);
};

// Captioned tabs; a container whose controls sit on one tab each and show
// only while their tab is selected.
class TabControl : public StatefulControl<control_state::TabControl> {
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
  void CheckTab(int tab) const;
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
class Menu : public CaptionedControl {
 public:
  Menu(Form& form, std::string name, int index = -1);
  Menu(Menu& parent, std::string name, int index = -1);
  Menu* Parent() const;
  // The items in declaration order.
  std::vector<Menu*> Items() const;
  std::function<void()> OnClick;

  // The operator chose the item (from the menu bar or a popup).
  void UserClick();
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
