/*
 * Implements the headless forms model. Controls register with their form when constructed. Forms
 * track their load, show, focus and unload state. The registry owns every form, keeps the
 * activation order and the modal stack, and passes changes on to observers. Almost every public
 * property access first calls Touch, which loads an unloaded form unless a Peek scope is open, so
 * reading a control can run Form_Load. Most setters announce a change only when the value differs
 * and only while the form is loading or loaded. Unload puts every property back to the snapshot
 * taken when the registry adopted the form.
 */
#include "platform/forms_core.h"

#include <algorithm>

#include "platform/forms_controls.h"

namespace platform {
namespace {

// Removes every occurrence of p and keeps the others in order; a pointer that is absent leaves v
// unchanged.
template <class T>
void Erase(std::vector<T*>& v, const T* p) {
  v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

// Decides both a control's default TabStop and Focusable(). Labels, frames, timers, image lists,
// progress bars and menus fall to the default case and never take the focus.
bool TakesFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::kCommandButton:
    case ControlKind::kTextBox:
    case ControlKind::kComboBox:
    case ControlKind::kListBox:
    case ControlKind::kCheckBox:
    case ControlKind::kOptionButton:
    case ControlKind::kTabControl:
    case ControlKind::kTreeView:
    case ControlKind::kDriveListBox:
    case ControlKind::kDirListBox:
    case ControlKind::kFileListBox:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- Control

Control::Control(Form& form, ControlKind kind, std::string name, int index)
    : form_(&form), kind_(kind), name_(std::move(name)), index_(index) {
  // The list and edit kinds start with the window colour; every other kind keeps Common's
  // button-face default.
  if (kind == ControlKind::kTextBox || kind == ControlKind::kComboBox ||
      kind == ControlKind::kListBox || kind == ControlKind::kTreeView ||
      kind == ControlKind::kDirListBox || kind == ControlKind::kFileListBox ||
      kind == ControlKind::kDriveListBox)
    c_.back_color = kColorWindow;
  c_.tab_stop = TakesFocus(kind);
  // A first design snapshot. Form::EndDesign replaces it through SaveDesign once the form's
  // constructor has set its design properties.
  design_ = c_;
  // The form keeps only a raw pointer to the control; the destructor removes it again.
  form_->controls_.push_back(this);
}

Control::~Control() {
  // Clears the focus first so that ActiveControl can never return a destroyed control.
  if (form_->focus_ == this) form_->focus_ = nullptr;
  Erase(form_->controls_, this);
}

void Control::Touch() const { form_->Touch(); }

bool Control::Live() const { return form_->Live(); }

// While the form is in its design state nothing is sent, so the settings a form's constructor
// makes stay silent.
void Control::Changed(Prop what) {
  if (Live()) form_->registry().NotifyControl(*this, what);
}

// Touch loads only an unloaded form, so calls made from the form's constructor in design state do
// not load it. The loop walks up from the new container; meeting this control means a cycle. For
// example, if A holds B, then A.SetContainer(B) walks B, then A, and throws.
void Control::SetContainer(Control& container, int tab) {
  Touch();
  ControlKind k = container.Kind();
  if (k != ControlKind::kFrame && k != ControlKind::kTabControl && k != ControlKind::kMenu)
    throw ControlError("Invalid container for " + name_);
  if (&container.form() != form_) throw ControlError("Container on another form: " + name_);
  for (Control* c = &container; c; c = c->Container())
    if (c == this) throw ControlError("Control cannot contain itself: " + name_);
  // The tab must index an existing tab of the tab control. Frames and menus force it to -1, so
  // ContainerTab is -1 everywhere outside tab controls.
  if (k == ControlKind::kTabControl) {
    auto& tabs = static_cast<TabControl&>(container);
    if (tab < 0 || tab >= static_cast<int>(tabs.s_.tabs.size()))
      throw ControlError("Invalid tab for " + name_);
  } else {
    tab = -1;
  }
  c_.container = &container;
  c_.tab = tab;
  Changed(Prop::kContainer);
}

int Control::Left() const {
  Touch();
  return c_.left;
}
int Control::Top() const {
  Touch();
  return c_.top;
}
int Control::Width() const {
  Touch();
  return c_.width;
}
int Control::Height() const {
  Touch();
  return c_.height;
}

void Control::Move(int left, int top, int width, int height) {
  Touch();
  if (width < 0 || height < 0) throw ControlError("Invalid size for " + name_);
  // An unchanged rectangle sends no kGeometry.
  if (c_.left == left && c_.top == top && c_.width == width && c_.height == height) return;
  c_.left = left;
  c_.top = top;
  c_.width = width;
  c_.height = height;
  Changed(Prop::kGeometry);
}

// Each single-edge setter keeps the other three values and goes through Move, so the size check
// and the change notice apply to it too.
void Control::SetLeft(int v) { Move(v, Top(), c_.width, c_.height); }
void Control::SetTop(int v) { Move(Left(), v, c_.width, c_.height); }
void Control::SetWidth(int v) { Move(Left(), c_.top, v, c_.height); }
void Control::SetHeight(int v) { Move(Left(), c_.top, c_.width, v); }

bool Control::Enabled() const {
  Touch();
  return c_.enabled;
}

void Control::SetEnabled(bool on) {
  Touch();
  if (c_.enabled == on) return;
  c_.enabled = on;
  // The subclass hook runs before observers hear kEnabled, so its own state is already adjusted
  // when they read it.
  EnabledChanged();
  Changed(Prop::kEnabled);
}

bool Control::Visible() const {
  Touch();
  return c_.visible;
}

void Control::SetVisible(bool on) {
  Touch();
  if (c_.visible == on) return;
  c_.visible = on;
  Changed(Prop::kVisible);
}

std::string Control::ToolTipText() const {
  Touch();
  return c_.tool_tip;
}

void Control::SetToolTipText(const std::string& text) {
  Touch();
  if (c_.tool_tip == text) return;
  c_.tool_tip = text;
  Changed(Prop::kToolTip);
}

std::uint32_t Control::BackColor() const {
  Touch();
  return c_.back_color;
}

void Control::SetBackColor(std::uint32_t color) {
  Touch();
  if (c_.back_color == color) return;
  c_.back_color = color;
  Changed(Prop::kBackColor);
}

bool Control::TabStop() const {
  Touch();
  return c_.tab_stop;
}

void Control::SetTabStop(bool on) {
  Touch();
  if (c_.tab_stop == on) return;
  c_.tab_stop = on;
  Changed(Prop::kTabStop);
}

std::string Control::FontName() const {
  Touch();
  return c_.font_name;
}

void Control::SetFontName(const std::string& name) {
  Touch();
  if (c_.font_name == name) return;
  c_.font_name = name;
  Changed(Prop::kFont);
}

// Walks from the control up through its containers; one disabled link disables it. Touch is not
// called, so the form never loads here.
bool Control::EffectiveEnabled() const {
  for (const Control* c = this; c; c = c->c_.container)
    if (!c->c_.enabled) return false;
  return true;
}

// A menu counts only its own flag. For anything else, every ancestor must be visible, and at each
// tab-control ancestor the link just below it must sit on the selected tab. For example, a box in
// a frame on tab 1 of a tab control showing tab 0 is hidden: the walk reaches the tab control with
// child set to the frame, and 1 differs from 0.
bool Control::EffectiveVisible() const {
  if (!c_.visible) return false;
  if (kind_ == ControlKind::kMenu) return true;  // items show in their popup
  const Control* child = this;
  for (const Control* c = c_.container; c; child = c, c = c->c_.container) {
    if (!c->c_.visible) return false;
    if (c->kind_ == ControlKind::kTabControl &&
        static_cast<const TabControl*>(c)->s_.tab != child->c_.tab)
      return false;
  }
  return true;
}

bool Control::HasFocus() const { return form_->focus_ == this; }

bool Control::Focusable() const { return TakesFocus(kind_); }

bool Control::AcceptsInput() const {
  return form_->AcceptsInput() && EffectiveEnabled() && EffectiveVisible();
}

// Returns false without touching the focus when any check fails; otherwise LostFocus and GotFocus
// fire through SetFocusTo.
bool Control::SetFocus() {
  Touch();
  if (!form_->IsShown() || !Focusable() || !EffectiveEnabled() || !EffectiveVisible()) return false;
  form_->SetFocusTo(this);
  return true;
}

// Checks AcceptsInput itself; FocusForInput skips it because its callers have already checked.
void Control::UserFocus() {
  if (AcceptsInput() && Focusable()) form_->SetFocusTo(this);
}

void Control::FocusForInput() {
  if (Focusable()) form_->SetFocusTo(this);
}

void Control::PreviewKeyPress(int& key) { form_->PreviewKeyPress(key); }

// The focus moves first, so LostFocus and GotFocus run before Form_KeyDown. The preview may zero
// key_code. If a handler unloaded the form, 0 is returned so the control gets nothing.
int Control::UserKeyDown(int key_code, int shift) {
  if (!AcceptsInput()) return 0;
  FocusForInput();
  form_->PreviewKeyDown(key_code, shift);
  return Live() ? key_code : 0;
}

int Control::UserKeyPress(int key_ascii) {
  if (!AcceptsInput()) return 0;
  FocusForInput();
  PreviewKeyPress(key_ascii);
  return Live() ? key_ascii : 0;
}

// ---------------------------------------------------------------- Form

Form::Form(FormRegistry& registry, std::string name)
    : registry_(&registry), name_(std::move(name)) {}

Form::~Form() = default;

EventLoop& Form::loop() const { return registry_->loop(); }

// Only the unloaded state outside any Peek loads. Design, loading, loaded and unloading states
// leave Touch inert, so reads made during Load or Unload never start a second load.
void Form::Touch() const {
  if (state_ == State::kUnloaded && registry_->peek_ == 0) const_cast<Form*>(this)->Load();
}

// Dropped while not live. Load and UnloadFor call NotifyForm directly for the notices they must
// send in the other states.
void Form::Notify(FormChange what) {
  if (Live()) registry_->NotifyForm(*this, what);
}

// Called once by Adopt. It snapshots the form's and each control's properties and leaves the form
// unloaded, so the next touch runs Load.
void Form::EndDesign() {
  design_ = p_;
  for (Control* c : controls_) c->SaveDesign();
  state_ = State::kUnloaded;
}

// Still true while unloading, although Live is false then: events have stopped, but the teardown
// is not finished.
bool Form::IsLoaded() const { return Live() || state_ == State::kUnloading; }

bool Form::IsShown() const { return IsLoaded() && visible_; }

bool Form::IsActive() const { return registry_->ActiveForm() == this; }

// Setting kLoading first makes touches inside Form_Load and the control hooks inert. Observers get
// kLoaded before Form_Load runs. If Form_Load unloads the form, the state is kUnloaded afterwards
// and is left as it is.
void Form::Load() {
  if (state_ != State::kUnloaded) return;
  state_ = State::kLoading;
  registry_->NotifyForm(*this, FormChange::kLoaded);
  for (Control* c : controls_) c->FormLoaded();
  try {
    Form_Load();
  } catch (...) {
    // The form stays loaded; the error goes to whoever caused the load.
    if (state_ == State::kLoading) state_ = State::kLoaded;
    throw;
  }
  if (state_ == State::kLoading) state_ = State::kLoaded;
}

void Form::ShowWindow() {
  Load();
  if (!Live()) return;  // Form_Load unloaded it again
  if (!visible_) {
    Form* active = registry_->ActiveForm();
    // The owner is the active form only when it is another form that is shown.
    owner_ = active != this && active && active->IsShown() ? active : nullptr;
    visible_ = true;
    // A registry-wide counter; AcceptsInput compares it to decide which forms a modal form blocks.
    show_serial_ = ++registry_->show_serial_;
    Notify(FormChange::kShown);
  }
  // Runs even when the form was already visible; Activate returns early if it is already active.
  registry_->Activate(*this);
}

void Form::Show() { ShowWindow(); }

void Form::ShowModal() {
  Touch();
  if (IsShown()) throw ControlError("Form already displayed; can't show modally");
  if (!Live()) return;
  // The scope undoes the modal count and the stack entry even when a handler throws out of the
  // wait. The kModalEnd notice is skipped while the registry is being destroyed.
  struct ModalScope {
    Form& f;
    explicit ModalScope(Form& form) : f(form) {
      ++f.modal_;
      f.registry_->modal_stack_.push_back(&f);
      f.Notify(FormChange::kModalBegin);
    }
    ~ModalScope() {
      --f.modal_;
      Erase(f.registry_->modal_stack_, &f);
      if (!f.registry_->dying_) f.registry_->NotifyForm(f, FormChange::kModalEnd);
    }
  } scope(*this);
  // Captured before showing. An unload followed by a reload during the wait still ends it, because
  // generation_ has moved on even though the form is loaded and visible again.
  const long generation = generation_;
  ShowWindow();
  while (generation_ == generation && visible_ && Live()) loop().WaitEvents();
}

void Form::Hide() {
  Touch();
  if (!visible_) return;
  visible_ = false;
  Notify(FormChange::kHidden);
  registry_->Deactivate(*this);
}

bool Form::Unload() { return UnloadFor(kUnloadCode); }

// A design-state or unloaded form has nothing to do and returns true. A nested call during the
// questions or the teardown returns false. Form_Unload runs only when Form_QueryUnload left cancel
// at 0.
bool Form::UnloadFor(int unload_mode) {
  if (state_ == State::kDesign || state_ == State::kUnloaded) return true;
  if (state_ == State::kUnloading || asking_unload_) return false;
  int cancel = 0;
  asking_unload_ = true;
  try {
    Form_QueryUnload(cancel, unload_mode);
    if (cancel == 0) Form_Unload(cancel);
  } catch (...) {
    asking_unload_ = false;
    throw;
  }
  asking_unload_ = false;
  if (cancel != 0) return false;
  // From here Live() is false, so controls' hooks and RestoreDesign raise no events and send no
  // control notices.
  state_ = State::kUnloading;
  for (Control* c : controls_) c->FormUnloaded();
  const bool was_visible = visible_;
  visible_ = false;
  // Focus and popup are cleared without LostFocus firing.
  focus_ = nullptr;
  popup_ = nullptr;
  ++generation_;
  if (was_visible) registry_->NotifyForm(*this, FormChange::kHidden);
  registry_->Deactivate(*this);
  p_ = design_;
  for (Control* c : controls_) c->RestoreDesign();
  state_ = State::kUnloaded;
  registry_->NotifyForm(*this, FormChange::kUnloaded);
  return true;
}

std::string Form::Caption() const {
  Touch();
  return p_.caption;
}

void Form::SetCaption(const std::string& caption) {
  Touch();
  if (p_.caption == caption) return;
  p_.caption = caption;
  Notify(FormChange::kCaption);
}

bool Form::Visible() const {
  Touch();
  return visible_;
}

void Form::SetVisible(bool on) {
  if (on)
    Show();
  else
    Hide();
}

bool Form::Enabled() const {
  Touch();
  return p_.enabled;
}

void Form::SetEnabled(bool on) {
  Touch();
  if (p_.enabled == on) return;
  p_.enabled = on;
  Notify(FormChange::kEnabled);
}

int Form::MousePointer() const {
  Touch();
  return p_.mouse_pointer;
}

void Form::SetMousePointer(int pointer) {
  Touch();
  if (p_.mouse_pointer == pointer) return;
  p_.mouse_pointer = pointer;
  Notify(FormChange::kMousePointer);
}

int Form::Left() const {
  Touch();
  return p_.left;
}
int Form::Top() const {
  Touch();
  return p_.top;
}
int Form::Width() const {
  Touch();
  return p_.width;
}
int Form::Height() const {
  Touch();
  return p_.height;
}

void Form::Move(int left, int top, int width, int height) {
  Touch();
  if (width < 0 || height < 0) throw ControlError("Invalid size for " + name_);
  p_.left = left;
  p_.top = top;
  p_.width = width;
  p_.height = height;
  Notify(FormChange::kGeometry);
}

bool Form::CloseEnabled() const {
  Touch();
  return p_.close_enabled;
}

void Form::SetCloseEnabled(bool on) {
  Touch();
  if (p_.close_enabled == on) return;
  p_.close_enabled = on;
  Notify(FormChange::kCloseEnabled);
}

Control* Form::ActiveControl() const {
  Touch();
  return focus_;
}

// focus_ changes before any event, so a LostFocus handler already sees the new ActiveControl. A
// null control clears the focus and fires only LostFocus.
void Form::SetFocusTo(Control* control) {
  Control* previous = focus_;
  if (previous == control) return;
  focus_ = control;
  Notify(FormChange::kFocus);
  if (previous) previous->Raise(previous->OnLostFocus);
  // Unless the LostFocus handler sent the focus elsewhere.
  if (control && focus_ == control) control->Raise(control->OnGotFocus);
}

bool Form::KeyPreview() const {
  Touch();
  return p_.key_preview;
}

void Form::SetKeyPreview(bool on) {
  Touch();
  p_.key_preview = on;
}

// A code of 0 was already swallowed and is not previewed again.
void Form::PreviewKeyDown(int& key_code, int shift) {
  if (p_.key_preview && Live() && key_code != 0) Form_KeyDown(key_code, shift);
}

void Form::PreviewKeyPress(int& key_ascii) {
  if (p_.key_preview && Live() && key_ascii != 0) Form_KeyPress(key_ascii);
}

void Form::Beep() {
  Touch();
  registry_->Beep(*this);
}

int Form::MsgBox(const std::string& text, int style, const std::string& title) {
  return registry_->MsgBox(text, style, title);
}

void Form::PopupMenu(Menu& menu) {
  Touch();
  if (&menu.form() != this) throw ControlError("Popup menu of another form");
  popup_ = &menu;
  // The count rises on every call, so two popups of the same menu differ in PopupCount.
  ++popup_count_;
  Notify(FormChange::kPopup);
}

// A visible modal form shown later than this one blocks it. For example, a main form shown with
// serial 3 is blocked by a dialog shown modally with serial 5, while a form the dialog shows next
// gets serial 6 and stays reachable.
bool Form::AcceptsInput() const {
  if (!IsShown() || !p_.enabled) return false;
  for (Form* m : registry_->modal_stack_) {
    if (m == this || !m->visible_) continue;
    // A modal form blocks the forms that were shown before it.
    if (m->show_serial_ > show_serial_) return false;
  }
  return true;
}

void Form::UserClose() {
  // The control-menu mode lets Form_QueryUnload tell an operator's close from the program's
  // Unload.
  if (AcceptsInput() && p_.close_enabled) UnloadFor(kUnloadControlMenu);
}

void Form::ZOrder() {
  if (!IsShown()) return;
  // Activate would return early for the active form, so kActivated is sent directly and
  // Form_Activate does not run again.
  if (registry_->ActiveForm() == this)
    Notify(FormChange::kActivated);
  else
    registry_->Activate(*this);
}

CommandButton* Form::CancelButton() const {
  for (Control* c : controls_)
    if (c->Kind() == ControlKind::kCommandButton) {
      auto* button = static_cast<CommandButton*>(c);
      // The Peek keeps the read of Cancel() from loading the form.
      FormRegistry::Peek peek(*registry_);
      if (button->Cancel()) return button;
    }
  return nullptr;
}

bool Form::UserEscape() {
  CommandButton* cancel = CancelButton();
  if (!cancel || !cancel->AcceptsInput()) return false;
  cancel->UserClick();
  return true;
}

void Form::UserActivate() {
  if (AcceptsInput()) registry_->Activate(*this);
}

int Form::UserKeyDown(int key_code, int shift) {
  if (!AcceptsInput()) return 0;
  PreviewKeyDown(key_code, shift);
  return Live() ? key_code : 0;
}

int Form::UserKeyPress(int key_ascii) {
  if (!AcceptsInput()) return 0;
  PreviewKeyPress(key_ascii);
  return Live() ? key_ascii : 0;
}

// ---------------------------------------------------------------- FormRegistry

FormRegistry::FormRegistry(EventLoop& loop, MessageBoxService& boxes)
    : loop_(&loop), boxes_(&boxes) {}

FormRegistry::~FormRegistry() {
  // Setting dying_ silences every notice, including kModalEnd from open scopes. Clearing the
  // observers first keeps form and control destructors from reaching them.
  dying_ = true;
  observers_.clear();
  // Later forms may hold on to earlier ones; destroy in reverse order.
  while (!owned_.empty()) owned_.pop_back();
}

void FormRegistry::MakeEveryForm() {
  std::vector<std::pair<std::type_index, std::function<std::unique_ptr<Form>()>>> due;
  for (const auto& [type, make] : factories_)
    if (!by_type_.count(type)) due.emplace_back(type, make);
  // Creation order stays the same from run to run.
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    // Sorted by the implementation's type name.
    return std::string(a.first.name()) < b.first.name();
  });
  for (auto& [type, make] : due)
    if (!by_type_.count(type)) Adopt(type, make());
}

bool HasMenuBar(const Form& form) {
  for (const Control* c : form.Controls())
    if (c->Kind() == ControlKind::kMenu && !c->Container() && c->Visible()) return true;
  return false;
}

// For example, a width of 4800 gives 4800 - 8*15 = 4680.
int ClientWidth(const Form& form) { return form.Width() - kFrameWidthPx * kTwipsPerPixel; }

int ClientHeight(const Form& form) {
  // For example, a height of 3600 with a menu bar gives 3600 - (27+19)*15 = 2910; without one it
  // gives 3195.
  return form.Height() - (kFrameHeightPx + (HasMenuBar(form) ? kMenuBarPx : 0)) * kTwipsPerPixel;
}

Form& FormRegistry::Adopt(std::type_index type, std::unique_ptr<Form> form) {
  // EndDesign runs before kCreated is sent, so observers never see a form still in its design
  // state.
  if (!form || &form->registry() != this) throw std::logic_error("form made for another registry");
  Form& f = *form;
  f.EndDesign();
  owned_.push_back(std::move(form));
  order_.push_back(&f);
  by_type_[type] = &f;
  NotifyForm(f, FormChange::kCreated);
  return f;
}

void FormRegistry::NotifyForm(Form& form, FormChange what) {
  if (dying_) return;
  // Iterating a copy lets an observer add or remove observers during a notice. Each one is checked
  // again so a removed observer is not called; one added during the round misses that notice.
  std::vector<FormObserver*> copy = observers_;
  for (FormObserver* o : copy)
    if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
      o->FormChanged(form, what);
}

void FormRegistry::NotifyControl(Control& control, Prop what) {
  if (dying_) return;
  std::vector<FormObserver*> copy = observers_;
  for (FormObserver* o : copy)
    if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
      o->ControlChanged(control, what);
}

void FormRegistry::AddObserver(FormObserver& observer) {
  // Duplicates are ignored, so each observer hears each change once.
  if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end())
    observers_.push_back(&observer);
}

void FormRegistry::RemoveObserver(FormObserver& observer) { Erase(observers_, &observer); }

bool FormRegistry::AnyVisible() const {
  for (const Form* f : order_)
    if (f->IsShown()) return true;
  return false;
}

Form* FormRegistry::ActiveForm() const {
  return activation_.empty() ? nullptr : activation_.back();
}

Form* FormRegistry::ModalForm() const {
  return modal_stack_.empty() ? nullptr : modal_stack_.back();
}

void FormRegistry::Activate(Form& form) {
  // The early return makes Form_Activate run once per activation. Otherwise the form moves to the
  // end of the list, and kActivated comes before Form_Activate.
  if (ActiveForm() == &form) return;
  Erase(activation_, &form);
  activation_.push_back(&form);
  form.Notify(FormChange::kActivated);
  form.Form_Activate();
}

void FormRegistry::Deactivate(Form& form) {
  const bool was_active = ActiveForm() == &form;
  Erase(activation_, &form);
  // Removing a form that was not active changes nothing else.
  if (!was_active) return;
  while (!activation_.empty() && !activation_.back()->IsShown()) activation_.pop_back();
  if (activation_.empty()) return;
  Form& next = *activation_.back();
  next.Notify(FormChange::kActivated);
  next.Form_Activate();
}

int FormRegistry::MsgBox(const std::string& text, int style, const std::string& title) {
  // With no form shown, the box is recorded and DefaultAnswer supplies the result; the service is
  // not called.
  if (!AnyVisible()) {
    unattended_.push_back({text, style, title});
    return DefaultAnswer(style);
  }
  return boxes_->Show(text, style, title);
}

void FormRegistry::Beep(Form& form) {
  // BeepCount reads the total back.
  ++beeps_;
  NotifyForm(form, FormChange::kBeep);
}

}  // namespace platform
