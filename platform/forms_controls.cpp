/*
 * Implements the common controls on the forms core. Each setter first calls Touch, checks its
 * argument (throwing ControlError when it is out of range), returns early when the value is
 * unchanged, stores it, reports the property through Changed and only then raises the event, so
 * handlers see the new state. The User methods act for the operator: they check AcceptsInput, take
 * the focus and then go through the same setters, so an operator's change and the program's change
 * fire the same events. TextBox positions count UTF-8 characters, and the helpers below convert
 * them to byte offsets. Each SaveDesign/RestoreDesign pair first calls its base and then copies
 * the control's own fields.
 */
#include "platform/forms_controls.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace platform {
namespace {

// A UTF-8 continuation byte has the form 10xxxxxx; for example 0xA9 & 0xC0 is 0x80.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Counts only the bytes that start a character, so "é" (C3 A9) counts as 1.
int CharCount(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

// Byte offset of character number chars (clamped to the end).
std::size_t ByteOffset(const std::string& s, int chars) {
  // Each pass steps over one lead byte and its continuation bytes, and n counts the characters
  // passed so far. For "aéb" (61 C3 A9 62) and chars 2, i moves 0, 1, 3, and 3 is returned. A
  // count past the end, or a negative one, never matches and gives s.size().
  std::size_t i = 0;
  for (int n = 0; i < s.size(); ++n) {
    if (n == chars) return i;
    ++i;
    while (i < s.size() && IsContinuation(static_cast<unsigned char>(s[i]))) ++i;
  }
  return s.size();
}

// Cuts only at character boundaries, so a multi-byte character is never split.
std::string CutChars(const std::string& s, int chars) { return s.substr(0, ByteOffset(s, chars)); }

// Standard UTF-8 encoding. For 0xE9 this gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
// 0xA9.
std::string EncodeUtf8(int cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Code points of utf8; a malformed byte stands for itself.
std::vector<int> DecodeUtf8(const std::string& s) {
  std::vector<int> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. A continuation byte or 0xF8 and above gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A bad lead byte, or a sequence cut short by the end of the string, becomes one code point
    // equal to its byte value.
    if (len == 0 || i + len > s.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    // 0x7F >> len keeps the payload bits of the lead byte: 0x1F for len 2, 0x0F for 3 and 0x07 for
    // 4. For C3 A9: 0xC3 & 0x1F is 3, and 3<<6 | 0x29 is 0xE9.
    int cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Compares byte by byte through std::toupper, so strings of different byte lengths never match.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Insert positions run from -1 (append) up to count inclusive.
void CheckInsertIndex(int index, std::size_t count, const std::string& name) {
  if (index < -1 || index > static_cast<int>(count))
    throw ControlError("Invalid list index " + std::to_string(index) + " for " + name);
}

// Must name an existing entry, 0 to count-1.
void CheckItemIndex(int index, std::size_t count, const std::string& name) {
  if (index < 0 || index >= static_cast<int>(count))
    throw ControlError("Invalid list index " + std::to_string(index) + " for " + name);
}

// ListIndex also accepts -1, meaning no entry.
void CheckListIndex(int index, std::size_t count, const std::string& name) {
  if (index < -1 || index >= static_cast<int>(count))
    throw ControlError("Invalid ListIndex " + std::to_string(index) + " for " + name);
}

}  // namespace

// ---------------------------------------------------------------- CaptionedControl

std::string CaptionedControl::Caption() const {
  Touch();
  return caption_;
}

void CaptionedControl::SetCaption(const std::string& caption) {
  Touch();
  // An unchanged caption sends neither Changed nor CaptionChanged. This is why Label's Change
  // fires only on a real change.
  if (caption_ == caption) return;
  caption_ = caption;
  // Observers hear of the caption before the CaptionChanged hook runs.
  Changed(Prop::kCaption);
  CaptionChanged();
}

void CaptionedControl::SaveDesign() {
  Control::SaveDesign();
  design_caption_ = caption_;
}

void CaptionedControl::RestoreDesign() {
  Control::RestoreDesign();
  caption_ = design_caption_;
}

// ---------------------------------------------------------------- ListControl

template <class State>
int ListControl<State>::InsertItem(const std::string& item, int index) {
  this->Touch();
  auto& s = this->s_;
  // The index is checked before -1 is turned into the end position.
  CheckInsertIndex(index, s.items.size(), this->Name());
  if (index < 0) index = static_cast<int>(s.items.size());
  s.items.insert(s.items.begin() + index, item);
  // Keeps list_index on the same entry. With list_index 2, inserting at 1 or at 2 moves it to 3.
  // When nothing is selected (-1), it never shifts, because index is at least 0 here.
  if (s.list_index >= index) ++s.list_index;
  // ListBox::AddItem uses the returned position to insert into its parallel selected vector.
  return index;
}

template <class State>
void ListControl<State>::SetList(int index, const std::string& item) {
  this->Touch();
  CheckItemIndex(index, this->s_.items.size(), this->Name());
  // Setting the same text reports nothing. A real change reports only kItems and raises no event.
  if (this->s_.items[index] == item) return;
  this->s_.items[index] = item;
  this->Changed(Prop::kItems);
}

// Explicit instantiations, because the member templates are defined in this file only.
template class ListControl<control_state::ComboBox>;
template class ListControl<control_state::ListBox>;

// ---------------------------------------------------------------- Label

Label::Label(Form& form, std::string name, int index)
    : CaptionedControl(form, ControlKind::kLabel, std::move(name), index) {}

void Label::CaptionChanged() { Raise(OnChange); }

bool Label::OneLine() const {
  Touch();
  return one_line_;
}

void Label::SetOneLine(bool on) {
  Touch();
  if (one_line_ == on) return;
  one_line_ = on;
  Changed(Prop::kStyle);
}

void Label::SaveDesign() {
  CaptionedControl::SaveDesign();
  design_one_line_ = one_line_;
}

void Label::RestoreDesign() {
  CaptionedControl::RestoreDesign();
  one_line_ = design_one_line_;
}

// ---------------------------------------------------------------- CommandButton

CommandButton::CommandButton(Form& form, std::string name, int index)
    : CaptionedControl(form, ControlKind::kCommandButton, std::move(name), index) {}

bool CommandButton::Cancel() const {
  Touch();
  return cancel_;
}

void CommandButton::SetCancel(bool on) {
  Touch();
  // Turning the mark on clears cancel_ on every other command button of the form. Turning it off
  // touches only this button.
  if (on)
    for (Control* c : form().Controls())
      if (c != this && c->Kind() == ControlKind::kCommandButton)
        static_cast<CommandButton*>(c)->cancel_ = false;
  cancel_ = on;
}

void CommandButton::SaveDesign() {
  CaptionedControl::SaveDesign();
  design_cancel_ = cancel_;
}

void CommandButton::RestoreDesign() {
  CaptionedControl::RestoreDesign();
  cancel_ = design_cancel_;
}

void CommandButton::UserClick() {
  if (!AcceptsInput()) return;
  // The focus moves first, so that the previous control's LostFocus handler runs before the button
  // checks again.
  FocusForInput();
  if (AcceptsInput()) Raise(OnClick);  // a LostFocus handler may have disabled it
}

// ---------------------------------------------------------------- TextBox

TextBox::TextBox(Form& form, std::string name, int index)
    : StatefulControl(form, ControlKind::kTextBox, std::move(name), index) {}

std::string TextBox::Text() const {
  Touch();
  return s_.text;
}

void TextBox::SetText(const std::string& text) {
  Touch();
  // The text is cut to MaxLength characters, not bytes. With a limit of 3, "abcdé" becomes "abc",
  // and the caret then goes to 0.
  std::string cut = s_.max_length > 0 ? CutChars(text, s_.max_length) : text;
  Replace(std::move(cut), 0);
}

// Both properties are reported before OnChange runs, so a Change handler sees the new text and
// caret together.
void TextBox::Replace(std::string text, int caret) {
  const bool changed = s_.text != text;
  // The selection counts as moved even when only a non-empty selection collapses at the same
  // caret.
  const bool moved = s_.sel_start != caret || s_.sel_length != 0;
  s_.text = std::move(text);
  s_.sel_start = caret;
  s_.sel_length = 0;
  if (changed) Changed(Prop::kText);
  if (moved) Changed(Prop::kSelection);
  if (changed) Raise(OnChange);
}

int TextBox::MaxLength() const {
  Touch();
  return s_.max_length;
}

void TextBox::SetMaxLength(int length) {
  Touch();
  if (length < 0) throw ControlError("Invalid MaxLength for " + Name());
  if (s_.max_length == length) return;
  s_.max_length = length;
  Changed(Prop::kMaxLength);
}

bool TextBox::Locked() const {
  Touch();
  return s_.locked;
}

void TextBox::SetLocked(bool on) {
  Touch();
  if (s_.locked == on) return;
  s_.locked = on;
  Changed(Prop::kLocked);
}

std::string TextBox::PasswordChar() const {
  Touch();
  return s_.password_char;
}

void TextBox::SetPasswordChar(const std::string& mask) {
  Touch();
  if (s_.password_char == mask) return;
  s_.password_char = mask;
  Changed(Prop::kPasswordChar);
}

int TextBox::SelStart() const {
  Touch();
  return s_.sel_start;
}

void TextBox::SetSelStart(int start) {
  Touch();
  // A start past the end is clamped. In "abc", a start of 10 becomes 3.
  if (start < 0) throw ControlError("Invalid SelStart for " + Name());
  start = std::min(start, CharCount(s_.text));
  if (s_.sel_start == start && s_.sel_length == 0) return;
  s_.sel_start = start;
  s_.sel_length = 0;
  Changed(Prop::kSelection);
}

int TextBox::SelLength() const {
  Touch();
  return s_.sel_length;
}

void TextBox::SetSelLength(int length) {
  Touch();
  if (length < 0) throw ControlError("Invalid SelLength for " + Name());
  // The length is clamped to the characters after sel_start. In "abc" with start 1, a length of 5
  // becomes 2.
  length = std::min(length, CharCount(s_.text) - s_.sel_start);
  if (s_.sel_length == length) return;
  s_.sel_length = length;
  Changed(Prop::kSelection);
}

int TextBox::UserKeyPress(int key) {
  // A locked box still takes the focus and runs the form's preview when KeyPreview is on.
  // Otherwise a locked box ignores the key at once.
  if (!AcceptsInput() || (s_.locked && !form().KeyPreview())) return 0;
  FocusForInput();
  PreviewKeyPress(key);
  // The preview may zero the key or unload the form, and a locked box stops here without its own
  // KeyPress.
  if (key == 0 || !Live() || s_.locked) return 0;
  Raise(OnKeyPress, key);
  if (key == 0 || !Live()) return 0;
  // Offsets are computed only after the handlers, since they may have changed the text or the
  // selection.
  const std::size_t from = ByteOffset(s_.text, s_.sel_start);
  const std::size_t to = ByteOffset(s_.text, s_.sel_start + s_.sel_length);
  // Backspace deletes the selection if there is one, otherwise the character before the caret. At
  // caret 0 with no selection, nothing changes.
  if (key == 8) {
    if (s_.sel_length > 0) {
      Replace(s_.text.substr(0, from) + s_.text.substr(to), s_.sel_start);
    } else if (s_.sel_start > 0) {
      // In "aéb" with the caret at 2, before is 1 and from is 3, so bytes 1 to 2 go, leaving "ab"
      // with the caret at 1.
      const std::size_t before = ByteOffset(s_.text, s_.sel_start - 1);
      Replace(s_.text.substr(0, before) + s_.text.substr(from), s_.sel_start - 1);
    }
    return key;
  }
  // Control codes, DEL, values past 0x10FFFF and surrogate code points insert nothing, but the key
  // is still returned.
  if (key < 32 || key == 127 || key > 0x10FFFF || (key >= 0xD800 && key <= 0xDFFF)) return key;
  std::string text = s_.text.substr(0, from) + EncodeUtf8(key) + s_.text.substr(to);
  // The limit is checked on the text after the selection is replaced. With MaxLength 3, text "abc"
  // and "b" selected, typing "x" gives "axc" and is accepted.
  if (s_.max_length > 0 && CharCount(text) > s_.max_length) return key;
  Replace(std::move(text), s_.sel_start + 1);
  // Returns the key as the handlers left it.
  return key;
}

void TextBox::UserType(const std::string& utf8) {
  // Each code point goes through the full key path, events included. A malformed byte arrives as a
  // code point from 0x80 to 0xFF and is inserted as that character.
  for (int cp : DecodeUtf8(utf8)) UserKeyPress(cp);
}

// Unlike SetSelStart and SetSelLength, out-of-range values are clamped rather than thrown. In
// "abc", a start of 5 becomes 3 and the length becomes 0.
void TextBox::UserSelect(int start, int length) {
  if (!AcceptsInput()) return;
  FocusForInput();
  const int count = CharCount(s_.text);
  start = std::clamp(start, 0, count);
  length = std::clamp(length, 0, count - start);
  if (s_.sel_start == start && s_.sel_length == length) return;
  s_.sel_start = start;
  s_.sel_length = length;
  Changed(Prop::kSelection);
}

// ---------------------------------------------------------------- ComboBox

ComboBox::ComboBox(Form& form, std::string name, int index)
    : ListControl(form, ControlKind::kComboBox, std::move(name), index) {}

ComboStyle ComboBox::Style() const {
  Touch();
  return s_.style;
}

void ComboBox::SetStyle(ComboStyle style) {
  Touch();
  if (s_.style == style) return;
  s_.style = style;
  // The stored text is rebuilt from the ListIndex entry, or "" when none is selected, so an
  // editable box starts from the selected entry.
  s_.text = Current();
  Changed(Prop::kStyle);
}

// Returns the first case-insensitive match, or -1. It does not call Touch.
int ComboBox::Find(const std::string& text) const {
  for (std::size_t i = 0; i < s_.items.size(); ++i)
    if (SameIgnoringCase(s_.items[i], text)) return static_cast<int>(i);
  return -1;
}

void ComboBox::AddItem(const std::string& item, int index) {
  // Only kItems is reported; adding an entry raises no event.
  InsertItem(item, index);
  Changed(Prop::kItems);
}

void ComboBox::Clear() {
  Touch();
  // An already empty box reports nothing.
  const bool had = !s_.items.empty() || !s_.text.empty() || s_.list_index != -1;
  s_.items.clear();
  s_.list_index = -1;
  s_.text.clear();
  if (had) Changed(Prop::kItems);
}

void ComboBox::SetListIndex(int index) {
  Touch();
  CheckListIndex(index, s_.items.size(), Name());
  if (s_.list_index == index) return;
  s_.list_index = index;
  // An editable box copies the entry's text, or "" for -1, without OnChange. A drop-down list
  // reads its text from the entry instead.
  if (s_.style == ComboStyle::kDropDownCombo) s_.text = index >= 0 ? s_.items[index] : "";
  Changed(Prop::kListIndex);
  Raise(OnClick);
}

std::string ComboBox::Text() const {
  Touch();
  return s_.style == ComboStyle::kDropDownList ? Current() : s_.text;
}

void ComboBox::SetText(const std::string& text) {
  Touch();
  if (s_.style == ComboStyle::kDropDownList) {
    // With no matching name, a drop-down list keeps its selection. SetListIndex raises Click only
    // when the index really moves.
    if (const int match = Find(text); match >= 0) SetListIndex(match);
    return;
  }
  // Click fires only when the selection moved onto an entry, not when it moved to -1.
  if (TakeText(text) >= 0) Raise(OnClick);
}

// With items {"COM1","COM2"}, list_index 0 and text "com2": match is 1 and the text stays "com2"
// as given. Both properties are reported, Change fires, and 1 is returned, so SetText raises
// Click.
int ComboBox::TakeText(const std::string& text) {
  const bool changed = s_.text != text;
  const int match = Find(text);
  const bool moved = s_.list_index != match;
  s_.text = text;
  s_.list_index = match;
  if (changed) Changed(Prop::kText);
  if (moved) Changed(Prop::kListIndex);
  if (changed) Raise(OnChange);
  return moved ? match : -1;
}

bool ComboBox::Locked() const {
  Touch();
  return s_.locked;
}

void ComboBox::SetLocked(bool on) {
  Touch();
  if (s_.locked == on) return;
  s_.locked = on;
  Changed(Prop::kLocked);
}

void ComboBox::UserDropDown() {
  if (!AcceptsInput()) return;
  FocusForInput();
  Raise(OnDropDown);
}

void ComboBox::UserSelect(int index) {
  // A locked box, or an index outside the list, is ignored before the focus moves.
  if (!AcceptsInput() || s_.locked) return;
  if (!HasItem(index)) return;
  FocusForInput();
  const bool moved = s_.list_index != index;
  s_.list_index = index;
  if (s_.style == ComboStyle::kDropDownCombo) s_.text = s_.items[index];
  if (moved) Changed(Prop::kListIndex);
  Raise(OnClick);  // choosing from the list clicks even when nothing changed
}

void ComboBox::UserEditText(const std::string& text) {
  // A drop-down list has no editable text, so edits are ignored there.
  if (!AcceptsInput() || s_.locked || s_.style != ComboStyle::kDropDownCombo) return;
  FocusForInput();
  // The moved entry is ignored here, so operator typing raises Change but never Click.
  TakeText(text);
}

// ---------------------------------------------------------------- ListBox

ListBox::ListBox(Form& form, std::string name, int index)
    : ListControl(form, ControlKind::kListBox, std::move(name), index) {}

MultiSelect ListBox::Multi() const {
  Touch();
  return s_.multi;
}

void ListBox::SetMulti(MultiSelect mode) {
  Touch();
  if (s_.multi == mode) return;
  s_.multi = mode;
  // Switching the mode drops every mark. Single select then marks only the ListIndex entry.
  s_.selected.assign(s_.items.size(), false);
  if (mode == MultiSelect::kNone && s_.list_index >= 0) s_.selected[s_.list_index] = true;
  Changed(Prop::kStyle);
}

void ListBox::CheckIndex(int index) const { CheckItemIndex(index, s_.items.size(), Name()); }

void ListBox::AddItem(const std::string& item, int index) {
  index = InsertItem(item, index);
  // selected stays parallel to items, inserted at the position InsertItem chose.
  s_.selected.insert(s_.selected.begin() + index, false);
  Changed(Prop::kItems);
}

void ListBox::RemoveItem(int index) {
  Touch();
  CheckIndex(index);
  s_.items.erase(s_.items.begin() + index);
  s_.selected.erase(s_.selected.begin() + index);
  const int before = s_.list_index;
  // Removing the selected entry leaves none selected; removing one above it shifts the index down
  // by one.
  if (s_.list_index == index)
    s_.list_index = -1;
  else if (s_.list_index > index)
    --s_.list_index;
  Changed(Prop::kItems);
  if (before != s_.list_index) Changed(Prop::kListIndex);
  // The top entry is pulled back inside the shortened list.
  KeepTopInside();
}

void ListBox::Clear() {
  Touch();
  if (s_.items.empty() && s_.list_index == -1) return;
  s_.items.clear();
  s_.selected.clear();
  s_.list_index = -1;
  Changed(Prop::kItems);
  KeepTopInside();
}

void ListBox::SetListIndex(int index) {
  Touch();
  CheckListIndex(index, s_.items.size(), Name());
  if (s_.list_index == index) return;
  // In single select the marks always mirror list_index exactly; multi-select keeps its marks.
  if (s_.multi == MultiSelect::kNone) {
    s_.selected.assign(s_.items.size(), false);
    if (index >= 0) s_.selected[index] = true;
  }
  s_.list_index = index;
  Changed(Prop::kListIndex);
  Raise(OnClick);
}

std::string ListBox::Text() const {
  Touch();
  return Current();
}

bool ListBox::Selected(int index) const {
  Touch();
  CheckIndex(index);
  return s_.selected[index];
}

void ListBox::SetSelected(int index, bool on) {
  Touch();
  CheckIndex(index);
  // Single select goes through SetListIndex. Clearing the mark of an entry that is not the current
  // one does nothing.
  if (s_.multi == MultiSelect::kNone) {
    if (on)
      SetListIndex(index);
    else if (s_.list_index == index)
      SetListIndex(-1);
    return;
  }
  if (s_.selected[index] == on) return;
  s_.selected[index] = on;
  Changed(Prop::kSelected);
  Raise(OnClick);
}

int ListBox::TopIndex() const {
  Touch();
  return s_.top_index;
}

void ListBox::SetTopIndex(int index) {
  Touch();
  // An empty list accepts only top index 0.
  if (index != 0 || !s_.items.empty()) CheckIndex(index);
  if (s_.top_index == index) return;
  s_.top_index = index;
  Changed(Prop::kTopIndex);
}

void ListBox::KeepTopInside() {
  // The last valid top index is at least 0, so an empty list keeps 0.
  const int last = std::max(0, static_cast<int>(s_.items.size()) - 1);
  if (s_.top_index <= last) return;
  s_.top_index = last;
  Changed(Prop::kTopIndex);
}

void ListBox::UserDblClick(int index) {
  if (!AcceptsInput() || !HasItem(index)) return;
  // In single select, double-clicking the entry already selected raises no Click, only DblClick.
  // In multi-select the entry's mark toggles first.
  UserSelect(index);
  Raise(OnDblClick);
}

void ListBox::UserSelect(int index) {
  if (!AcceptsInput() || !HasItem(index)) return;
  FocusForInput();
  // Choosing the entry that is already current raises no Click.
  if (s_.multi == MultiSelect::kNone) {
    if (s_.list_index != index) SetListIndex(index);
    return;
  }
  // Multi-select toggles the mark and always reports both properties and raises Click.
  s_.selected[index] = !s_.selected[index];
  s_.list_index = index;
  Changed(Prop::kSelected);
  Changed(Prop::kListIndex);
  Raise(OnClick);
}

// ---------------------------------------------------------------- CheckBox

CheckBox::CheckBox(Form& form, std::string name, int index)
    : ValueButton(form, ControlKind::kCheckBox, std::move(name), index) {}

void CheckBox::SetValue(int value) {
  Touch();
  // Only 0, 1 and 2 are valid.
  if (value < kUnchecked || value > kGrayed) throw ControlError("Invalid Value for " + Name());
  if (value_ == value) return;
  value_ = value;
  Changed(Prop::kValue);
  Raise(OnClick);
}

void CheckBox::UserClick() {
  if (!AcceptsInput()) return;
  FocusForInput();
  // Grayed (2) and checked both become unchecked.
  SetValue(value_ == kUnchecked ? kChecked : kUnchecked);
}

// ---------------------------------------------------------------- OptionButton

OptionButton::OptionButton(Form& form, std::string name, int index)
    : ValueButton(form, ControlKind::kOptionButton, std::move(name), index) {}

void OptionButton::SetValue(bool on) {
  Touch();
  if (value_ == on) return;
  // The group is every option button with the same container. The others are cleared with Changed
  // only, and their OnClick is not raised.
  if (on) {
    for (Control* c : form().Controls()) {
      if (c == this || c->Kind() != ControlKind::kOptionButton || c->Container() != Container())
        continue;
      auto* other = static_cast<OptionButton*>(c);
      if (!other->value_) continue;
      other->value_ = false;
      other->Changed(Prop::kValue);
    }
  }
  value_ = on;
  Changed(Prop::kValue);
  // Click fires only on becoming selected; clearing is silent.
  if (on) Raise(OnClick);
}

void OptionButton::UserClick() {
  if (!AcceptsInput()) return;
  FocusForInput();
  // Clicking an option that is already selected returns early in SetValue and raises no Click.
  SetValue(true);
}

// ---------------------------------------------------------------- Frame

Frame::Frame(Form& form, std::string name, int index)
    : CaptionedControl(form, ControlKind::kFrame, std::move(name), index) {}

// ---------------------------------------------------------------- TabControl

TabControl::TabControl(Form& form, std::string name, int index)
    : StatefulControl(form, ControlKind::kTabControl, std::move(name), index) {}

void TabControl::CheckTab(int tab) const {
  if (tab < 0 || tab >= static_cast<int>(s_.tabs.size()))
    throw ControlError("Invalid tab " + std::to_string(tab) + " for " + Name());
}

int TabControl::Tabs() const {
  Touch();
  return static_cast<int>(s_.tabs.size());
}

void TabControl::SetTabs(int count) {
  Touch();
  // A tab control always keeps at least one tab.
  if (count < 1) throw ControlError("Invalid tab count for " + Name());
  if (count == static_cast<int>(s_.tabs.size())) return;
  s_.tabs.resize(count);
  // When the selected tab is removed, the selection moves to the new last tab without Click.
  const bool moved = s_.tab >= count;
  if (moved) s_.tab = count - 1;
  Changed(Prop::kTabs);
  if (moved) Changed(Prop::kTab);
}

std::string TabControl::TabCaption(int tab) const {
  Touch();
  CheckTab(tab);
  return s_.tabs[tab].caption;
}

void TabControl::SetTabCaption(int tab, const std::string& caption) {
  Touch();
  CheckTab(tab);
  if (s_.tabs[tab].caption == caption) return;
  s_.tabs[tab].caption = caption;
  Changed(Prop::kTabs);
}

bool TabControl::TabEnabled(int tab) const {
  Touch();
  CheckTab(tab);
  return s_.tabs[tab].enabled;
}

void TabControl::SetTabEnabled(int tab, bool on) {
  Touch();
  CheckTab(tab);
  if (s_.tabs[tab].enabled == on) return;
  s_.tabs[tab].enabled = on;
  Changed(Prop::kTabs);
}

int TabControl::Tab() const {
  Touch();
  return s_.tab;
}

void TabControl::SetTab(int tab) {
  Touch();
  CheckTab(tab);
  // Selecting the current tab, or a disabled one, is ignored without error.
  if (s_.tab == tab || !s_.tabs[tab].enabled) return;
  const int previous = s_.tab;
  s_.tab = tab;
  Changed(Prop::kTab);
  Raise(OnClick, previous);
}

void TabControl::UserClickTab(int tab) {
  if (!AcceptsInput() || tab < 0 || tab >= static_cast<int>(s_.tabs.size())) return;
  FocusForInput();
  // A focus handler may have disabled the control, so the tab is selected only if input is still
  // accepted.
  if (AcceptsInput()) SetTab(tab);
}

// ---------------------------------------------------------------- TimerControl

TimerControl::TimerControl(Form& form, std::string name, int index)
    : Control(form, ControlKind::kTimer, std::move(name), index), timer_(form.loop()) {
  // Each timer tick raises OnTimer.
  timer_.OnTick = [this] { Raise(OnTimer); };
}

Millis TimerControl::Interval() const {
  Touch();
  return interval_;
}

void TimerControl::SetInterval(Millis ms) {
  Touch();
  if (ms < 0) throw ControlError("Invalid Interval for " + Name());
  const bool changed = interval_ != ms;
  interval_ = ms;
  timer_.SetInterval(ms);  // restarts the count, also for the same interval
  Apply();
  if (changed) Changed(Prop::kInterval);
}

void TimerControl::Apply() {
  // The timer runs only while all three conditions hold.
  const bool run = Live() && c_.enabled && interval_ > 0;
  // timer_.SetEnabled is called only when the running state actually flips.
  if (run == running_) return;
  running_ = run;
  timer_.SetEnabled(run);
}

void TimerControl::FormLoaded() { Apply(); }
void TimerControl::FormUnloaded() { Apply(); }
void TimerControl::EnabledChanged() { Apply(); }

void TimerControl::SaveDesign() {
  Control::SaveDesign();
  design_interval_ = interval_;
}

void TimerControl::RestoreDesign() {
  Control::RestoreDesign();
  interval_ = design_interval_;
  // The restored interval is also handed to the timer before Apply decides whether it runs.
  timer_.SetInterval(interval_);
  Apply();
}

// ---------------------------------------------------------------- ProgressBar

ProgressBar::ProgressBar(Form& form, std::string name, int index)
    : Control(form, ControlKind::kProgressBar, std::move(name), index) {}

int ProgressBar::Value() const {
  Touch();
  return value_;
}

void ProgressBar::SetValue(int value) {
  Touch();
  // Only values from 0 to 100 are accepted.
  if (value < 0 || value > 100) throw ControlError("Invalid property value for " + Name());
  if (value_ == value) return;
  value_ = value;
  Changed(Prop::kValue);
}

void ProgressBar::SaveDesign() {
  Control::SaveDesign();
  design_value_ = value_;
}

void ProgressBar::RestoreDesign() {
  Control::RestoreDesign();
  value_ = design_value_;
}

// ---------------------------------------------------------------- Menu

Menu::Menu(Form& form, std::string name, int index)
    : CaptionedControl(form, ControlKind::kMenu, std::move(name), index) {}

Menu::Menu(Menu& parent, std::string name, int index)
    : CaptionedControl(parent.form(), ControlKind::kMenu, std::move(name), index) {
  // The parent menu becomes the container, and Items finds children through it.
  SetContainer(parent);
}

Menu* Menu::Parent() const { return static_cast<Menu*>(Container()); }

// Scans every control of the form and keeps the menus whose container is this menu, so only direct
// children are returned.
std::vector<Menu*> Menu::Items() const {
  std::vector<Menu*> items;
  for (Control* c : form().Controls())
    if (c->Kind() == ControlKind::kMenu && c->Container() == this)
      items.push_back(static_cast<Menu*>(c));
  return items;
}

void Menu::UserClick() {
  if (AcceptsInput()) Raise(OnClick);
}

// ---------------------------------------------------------------- ImageList

ImageList::ImageList(Form& form, std::string name, int index)
    : Control(form, ControlKind::kImageList, std::move(name), index) {}

void ImageList::Add(const std::string& key, const std::string& picture_path) {
  Touch();
  // Uniqueness is checked only for non-empty keys, so entries with an empty key may repeat.
  if (!key.empty() && HasKey(key)) throw ControlError("Key is not unique in collection: " + key);
  images_.push_back({key, picture_path});
  Changed(Prop::kImages);
}

void ImageList::Clear() {
  Touch();
  if (images_.empty()) return;
  images_.clear();
  Changed(Prop::kImages);
}

int ImageList::Count() const {
  Touch();
  return static_cast<int>(images_.size());
}

std::string ImageList::Picture(const std::string& key) const {
  Touch();
  for (const Image& i : images_)
    if (!key.empty() && i.key == key) return i.path;
  throw ControlError("Element not found: " + key);
}

std::vector<std::string> ImageList::Keys() const {
  Touch();
  std::vector<std::string> keys;
  for (const Image& i : images_) keys.push_back(i.key);
  return keys;
}

// Skips Touch, unlike the other members.
bool ImageList::HasKey(const std::string& key) const {
  for (const Image& i : images_)
    if (i.key == key) return true;
  return false;
}

void ImageList::SaveDesign() {
  Control::SaveDesign();
  design_images_ = images_;
}

void ImageList::RestoreDesign() {
  Control::RestoreDesign();
  images_ = design_images_;
}

}  // namespace platform
