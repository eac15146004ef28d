// The headless forms model: forms, the control base, control arrays and the
// registry that owns every form's default instance.
//
// A window is a class derived from Form. Its controls are members named as the
// window names them, declared with the form as their first argument; its
// handlers are member functions named control_event and wired to the
// controls' event slots in the constructor, which also sets the design-time
// properties (captions, geometry, containers). Example:
//
//   class FUNC123 : public platform::Form {
//    public:
//     explicit FUNC123(platform::FormRegistry& forms) : Form(forms, "FUNC123") {
//       SetCaption("File Name");
//       FL_OK.SetCaption("OK");
//       FL_OK.Move(240, 960, 1215, 375);
//       FL_OK.OnClick = [this] { FL_OK_Click(); };
//       filename.OnKeyPress = [this](int& key) { filename_KeyPress(key); };
//     }
//     void Form_Activate() override;
//     void FL_OK_Click();
//     void filename_KeyPress(int& key);
//
//     platform::TextBox filename{*this, "filename"};
//     platform::CommandButton FL_OK{*this, "FL_OK"};
//   };
//
//   FUNC123& dlg = forms.Get<FUNC123>();  // the default instance, not loaded yet
//   dlg.filename.SetText("A.QIM");        // touching a control loads it, hidden
//   dlg.FL_OK_Click();                    // handlers may be called directly
//
// Lifecycle, as the program expects it of its windows:
// - Get<F>() creates the default instance without loading it. Touching a
//   property or method of the form or of one of its controls loads it, hidden
//   (Form_Load runs); so does Load(). Show() loads if needed, shows and
//   activates; ShowModal() also waits in a nested loop, serving every event,
//   until the form hides or unloads.
// - Unload() (also from the form's own handlers) runs Form_QueryUnload and
//   Form_Unload, either of which may cancel, then hides the form, stops its
//   timers and returns every control to its design-time state. The object
//   and its plain member variables stay; the next touch loads it again.
// - Form_Activate runs once per activation and only while the form is shown:
//   on Show when the form was not the active one, and again when a form
//   shown above it hides or unloads.
// - A program change fires the same event as the operator's: see the
//   controls' comments. Events fire only while the form is loaded; nothing
//   fires while the constructor sets the design.
// - Forms are made by the registry only (Get<F>), which ends their design
//   phase; the registry must go before the loop it was given.
// - Invalid operations (an index out of range, a duplicate or missing key)
//   throw ControlError, which callers catch where they pass over failing steps.
//
// The view seam. A view (the Qt widgets, or a test) sees the model through
// FormObserver, registered on the registry: every form-level change and every
// control property change is announced after it happened, synchronously. The
// view reads the model back inside a FormRegistry::Peek scope, in which no
// read loads a form; it enumerates a form's controls with Form::Controls()
// (name, index, kind, container and tab, geometry in twips) and feeds the
// operator's input back through the User* methods, which raise exactly the
// events the operator's action raises and ignore input a disabled, hidden or
// modal-blocked control could not receive. A view must not change the model
// from inside a notification; it reacts later. On FormChange::kLoaded it reads
// the whole form; on kUnloaded it forgets what it read. User* calls may run
// handlers that throw; the view reports those itself.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/loop.h"
#include "platform/msgbox.h"

namespace platform {

// A control or form operation that the original platform refuses with a
// run-time error.
class ControlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kTwipsPerPixel = 15;
// A form's Width and Height include its window frame, its title bar and its
// menu bar; its controls sit in the client area left inside them. These are
// the frame's parts on the screens the layouts were drawn for.
inline constexpr int kFrameWidthPx = 8;
inline constexpr int kFrameHeightPx = 27;
inline constexpr int kMenuBarPx = 19;

enum MousePointer : int { kPointerDefault = 0, kPointerHourglass = 11 };

// Why a form is asked to unload (Form_QueryUnload's unload_mode).
enum UnloadMode : int { kUnloadControlMenu = 0, kUnloadCode = 1 };

enum MouseButton : int { kButtonLeft = 1, kButtonRight = 2 };

// Colours as the program stores them: 0x00BBGGRR, or a system colour.
inline constexpr std::uint32_t kColorWindow = 0x80000005;
inline constexpr std::uint32_t kColorButtonFace = 0x8000000F;
inline constexpr std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>((r & 255) | (g & 255) << 8 | (b & 255) << 16);
}

enum class ControlKind {
  kLabel,
  kCommandButton,
  kTextBox,
  kComboBox,
  kListBox,
  kCheckBox,
  kOptionButton,
  kFrame,
  kTabControl,
  kTimer,
  kTreeView,
  kImageList,
  kProgressBar,
  kMenu,
  kDriveListBox,
  kDirListBox,
  kFileListBox,
};

// What changed on a control.
enum class Prop {
  kCaption,
  kText,
  kEnabled,  // the control's own flag; effective states of contents follow
  kVisible,
  kGeometry,
  kToolTip,
  kBackColor,
  kTabStop,
  kContainer,
  kLocked,
  kMaxLength,
  kPasswordChar,
  kSelection,  // text box selection start or length
  kItems,      // list entries added, removed or rewritten
  kListIndex,
  kSelected,  // multi-select list box entries
  kValue,
  kStyle,
  kTabs,  // tab count, captions or per-tab enabled
  kTab,   // the selected tab
  kNodes,
  kSelectedNode,
  kExpanded,
  kEnsureVisible,
  kImageList,
  kImages,
  kPath,
  kPattern,
  kDrive,
  kInterval,
  kTopIndex,
  kFont,
};

// What changed on a form.
enum class FormChange {
  kCreated,  // default instance made; not loaded
  kLoaded,   // loaded; Form_Load is about to run; read the whole form
  kShown,
  kHidden,
  kModalBegin,
  kModalEnd,
  kActivated,
  kUnloaded,
  kCaption,
  kEnabled,
  kMousePointer,
  kGeometry,
  kCloseEnabled,
  kFocus,  // ActiveControl changed
  kPopup,  // PopupMenu: show ShownPopup() at the pointer
  kBeep,
};

class CommandButton;
class Control;
class Form;
class FormRegistry;
class Menu;

class FormObserver {
 public:
  virtual ~FormObserver() = default;
  virtual void FormChanged(Form& form, FormChange what) {}
  virtual void ControlChanged(Control& control, Prop what) {}
};

class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  Form& form() const { return *form_; }
  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  // Position in a control array; -1 for a control outside any array.
  int Index() const { return index_; }

  // The frame, tab control or menu that holds this control; nullptr: the form.
  Control* Container() const { return c_.container; }
  // The tab of a tab-control container the control sits on, else -1.
  int ContainerTab() const { return c_.tab; }
  void SetContainer(Control& container, int tab = -1);

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void Move(int left, int top, int width, int height);
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);

  bool Enabled() const;
  void SetEnabled(bool on);
  bool Visible() const;
  void SetVisible(bool on);
  std::string ToolTipText() const;
  void SetToolTipText(const std::string& text);
  std::uint32_t BackColor() const;
  void SetBackColor(std::uint32_t color);
  bool TabStop() const;
  void SetTabStop(bool on);
  // "" for the view's usual font; "Courier New" asks for a fixed pitch.
  std::string FontName() const;
  void SetFontName(const std::string& name);

  // Gives the control the focus; the control that had it gets LostFocus.
  // False (and nothing happens) when the control cannot take the focus now:
  // its form is not shown, or it is disabled, hidden or of a kind that takes
  // no focus.
  bool SetFocus();
  std::function<void()> OnLostFocus;
  // After the control that had the focus got its LostFocus.
  std::function<void()> OnGotFocus;

  // --- View seam: these never load a form. ---
  // Enabled and all its containers enabled.
  bool EffectiveEnabled() const;
  // Visible, its containers visible, and on the selected tab of a tab control.
  bool EffectiveVisible() const;
  bool HasFocus() const;
  bool Focusable() const;
  // The operator can reach the control now.
  bool AcceptsInput() const;
  // The operator moved the focus here.
  void UserFocus();
  // The operator pressed a key on this control (key codes of the original
  // keyboard: 0x70 F1, 33 Page Up, ...): it takes the focus and, with the
  // form's KeyPreview on, Form_KeyDown sees the key first. Returns the code
  // left for the control: 0 when the form swallowed it or the control cannot
  // take input now.
  int UserKeyDown(int key_code, int shift);
  // The operator typed a character on this control: with KeyPreview on,
  // Form_KeyPress first; what is left goes to the control's own KeyPress.
  // Returns the character left (0: swallowed).
  virtual int UserKeyPress(int key_ascii);

 protected:
  Control(Form& form, ControlKind kind, std::string name, int index);

  // Loads the form when it was unloaded: every property access goes here.
  void Touch() const;
  // Events fire and observers hear only while the form is loaded.
  bool Live() const;
  void Changed(Prop what);
  template <class... P, class... A>
  void Raise(const std::function<void(P...)>& event, A&&... args) {
    if (!Live() || !event) return;
    std::function<void(P...)> handler = event;  // the handler may rewire itself
    handler(std::forward<A>(args)...);
  }
  // Focus moves here first for operator input that moves it.
  void FocusForInput();
  // Form_KeyPress of a form with KeyPreview on; key 0 afterwards: swallowed.
  void PreviewKeyPress(int& key);

  virtual void SaveDesign() { design_ = c_; }
  virtual void RestoreDesign() { c_ = design_; }
  virtual void FormLoaded() {}
  virtual void FormUnloaded() {}
  virtual void EnabledChanged() {}

 private:
  friend class Form;
  struct Common {
    int left = 0, top = 0, width = 0, height = 0;
    bool enabled = true;
    bool visible = true;
    bool tab_stop = true;
    std::string tool_tip;
    std::string font_name;
    std::uint32_t back_color = kColorButtonFace;
    Control* container = nullptr;
    int tab = -1;
  };

  Form* form_;
  ControlKind kind_;
  std::string name_;
  int index_;

 protected:
  Common c_;
  Common design_;
};

// A control whose own properties live in one State, so that the design-time
// copy is taken and put back whole.
template <class State>
class StatefulControl : public Control {
 protected:
  using Control::Control;
  void SaveDesign() override {
    Control::SaveDesign();
    design_s_ = s_;
  }
  void RestoreDesign() override {
    Control::RestoreDesign();
    s_ = design_s_;
  }
  State s_, design_s_;
};

class Form {
 public:
  Form(FormRegistry& registry, std::string name);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }
  FormRegistry& registry() const { return *registry_; }
  EventLoop& loop() const;

  // Event handlers; a window overrides those it has. Public, because the
  // program also calls them directly.
  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_QueryUnload(int& cancel, int unload_mode) {}
  virtual void Form_Unload(int& cancel) {}
  // With KeyPreview on, every key the operator presses on the form comes
  // here before the control with the focus gets it; a handler that sets the
  // code to 0 keeps it from the control.
  virtual void Form_KeyDown(int& key_code, int shift) {}
  virtual void Form_KeyPress(int& key_ascii) {}

  void Load();
  void Show();
  // Shows the form and serves events until it hides or unloads. Throws
  // ControlError when the form is already shown.
  void ShowModal();
  void Hide();
  // False when a handler cancelled.
  bool Unload();

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Visible() const;
  void SetVisible(bool on);  // Show() or Hide()
  bool Enabled() const;
  void SetEnabled(bool on);
  int MousePointer() const;
  void SetMousePointer(int pointer);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void Move(int left, int top, int width, int height);
  // The title bar's close command; off, the operator cannot close the form.
  bool CloseEnabled() const;
  void SetCloseEnabled(bool on);
  Control* ActiveControl() const;
  bool KeyPreview() const;
  void SetKeyPreview(bool on);

  void Beep();
  int MsgBox(const std::string& text, int style, const std::string& title);
  // Opens menu as a popup at the pointer. The view shows it; the item the
  // operator picks arrives as that item's UserClick().
  void PopupMenu(Menu& menu);

  // --- View seam: these never load a form. ---
  bool IsLoaded() const;
  bool IsShown() const;
  bool IsModal() const { return modal_ > 0; }
  bool IsActive() const;
  const std::vector<Control*>& Controls() const { return controls_; }
  Menu* ShownPopup() const { return popup_; }
  int PopupCount() const { return popup_count_; }
  // Loaded, shown, enabled and not behind a modal form.
  bool AcceptsInput() const;
  // The operator pressed the title bar's close button.
  void UserClose();
  // The operator brought this form to the front.
  void UserActivate();
  // The program brings a shown form to the front of the others and makes
  // it the active form.
  void ZOrder();
  // The button marked Cancel, else nullptr.
  CommandButton* CancelButton() const;
  // The operator pressed Escape on the form: its Cancel button, when it has
  // one that can take input now, is pressed. False when none was.
  bool UserEscape();
  // The form that was active when this one was last shown, nullptr when
  // none was: the view places a form the program does not place over it.
  Form* Owner() const { return owner_; }
  // Keys on the form itself, when no control has them: as the controls'
  // UserKeyDown and UserKeyPress, without a control after the form.
  int UserKeyDown(int key_code, int shift);
  int UserKeyPress(int key_ascii);

 private:
  friend class Control;
  friend class FormRegistry;
  enum class State { kDesign, kUnloaded, kLoading, kLoaded, kUnloading };
  struct Props {
    std::string caption;
    bool enabled = true;
    int mouse_pointer = kPointerDefault;
    int left = 0, top = 0, width = 0, height = 0;
    bool close_enabled = true;
    bool key_preview = false;
  };

  void Touch() const;
  bool Live() const { return state_ == State::kLoading || state_ == State::kLoaded; }
  bool UnloadFor(int unload_mode);
  void Notify(FormChange what);
  void EndDesign();
  void ShowWindow();
  void SetFocusTo(Control* control);
  void PreviewKeyDown(int& key_code, int shift);
  void PreviewKeyPress(int& key_ascii);

  FormRegistry* registry_;
  std::string name_;
  State state_ = State::kDesign;
  Props p_;
  Props design_;
  bool visible_ = false;
  int modal_ = 0;
  bool asking_unload_ = false;
  long show_serial_ = 0;
  long generation_ = 0;  // counts unloads; ends a modal wait
  std::vector<Control*> controls_;
  Control* focus_ = nullptr;
  Form* owner_ = nullptr;
  Menu* popup_ = nullptr;
  int popup_count_ = 0;
};

// The client area of a form, in twips: the room its controls have.
int ClientWidth(const Form& form);
int ClientHeight(const Form& form);
// True when the form shows a menu bar (a visible top-level menu).
bool HasMenuBar(const Form& form);

// Owns the default instance of every form, the activation order, the modal
// stack and the message boxes and beeps of all forms.
class FormRegistry {
 public:
  FormRegistry(EventLoop& loop, MessageBoxService& boxes);
  ~FormRegistry();
  FormRegistry(const FormRegistry&) = delete;
  FormRegistry& operator=(const FormRegistry&) = delete;

  EventLoop& loop() const { return *loop_; }

  // The default instance of F, created (not loaded) on first access, by the
  // factory set for F or else by F(FormRegistry&).
  template <class F>
  F& Get();
  // The default instance of F when it exists; never creates one.
  template <class F>
  F* Find() const;
  template <class F>
  void SetFactory(std::function<std::unique_ptr<F>()> make);

  // Every form made so far, in creation order.
  const std::vector<Form*>& Forms() const { return order_; }
  // Makes the default instance of every form a factory is set for, so that
  // all the program's windows can be looked over at once.
  void MakeEveryForm();
  bool AnyVisible() const;
  Form* ActiveForm() const;
  // The innermost form shown modally, else nullptr.
  Form* ModalForm() const;
  // Forms waiting in their modal loops now.
  int ModalDepth() const { return static_cast<int>(modal_stack_.size()); }

  // Shows a box through the service; while no form is shown nobody could
  // answer, so the box is not shown: it is recorded in UnattendedBoxes() and
  // answered with its default button.
  int MsgBox(const std::string& text, int style, const std::string& title);
  const std::vector<ShownBox>& UnattendedBoxes() const { return unattended_; }
  int BeepCount() const { return beeps_; }

  void AddObserver(FormObserver& observer);
  void RemoveObserver(FormObserver& observer);

  // While one lives, reading a property never loads a form.
  class Peek {
   public:
    explicit Peek(FormRegistry& registry) : registry_(registry) { ++registry_.peek_; }
    ~Peek() { --registry_.peek_; }
    Peek(const Peek&) = delete;
    Peek& operator=(const Peek&) = delete;

   private:
    FormRegistry& registry_;
  };

 private:
  friend class Form;
  friend class Control;

  Form& Adopt(std::type_index type, std::unique_ptr<Form> form);
  void NotifyForm(Form& form, FormChange what);
  void NotifyControl(Control& control, Prop what);
  void Activate(Form& form);
  void Deactivate(Form& form);
  void Beep(Form& form);

  EventLoop* loop_;
  MessageBoxService* boxes_;
  std::vector<std::unique_ptr<Form>> owned_;
  std::vector<Form*> order_;
  std::unordered_map<std::type_index, Form*> by_type_;
  std::unordered_map<std::type_index, std::function<std::unique_ptr<Form>()>> factories_;
  std::unordered_set<std::type_index> making_;
  std::vector<FormObserver*> observers_;
  std::vector<Form*> activation_;  // last: the active form
  std::vector<Form*> modal_stack_;
  std::vector<ShownBox> unattended_;
  long show_serial_ = 0;
  int beeps_ = 0;
  int peek_ = 0;
  bool dying_ = false;
};

template <class F>
F& FormRegistry::Get() {
  static_assert(std::is_base_of_v<Form, F>, "a form derives from platform::Form");
  const std::type_index type(typeid(F));
  if (auto it = by_type_.find(type); it != by_type_.end()) return static_cast<F&>(*it->second);
  if (making_.count(type)) throw std::logic_error("form constructor needs its own instance");
  making_.insert(type);
  std::unique_ptr<Form> made;
  try {
    if (auto f = factories_.find(type); f != factories_.end()) {
      made = f->second();
    } else if constexpr (std::is_constructible_v<F, FormRegistry&>) {
      made = std::make_unique<F>(*this);
    } else {
      throw std::logic_error("no factory for this form");
    }
  } catch (...) {
    making_.erase(type);
    throw;
  }
  making_.erase(type);
  return static_cast<F&>(Adopt(type, std::move(made)));
}

template <class F>
F* FormRegistry::Find() const {
  auto it = by_type_.find(std::type_index(typeid(F)));
  return it == by_type_.end() ? nullptr : static_cast<F*>(it->second);
}

template <class F>
void FormRegistry::SetFactory(std::function<std::unique_ptr<F>()> make) {
  factories_[std::type_index(typeid(F))] = [make = std::move(make)]() -> std::unique_ptr<Form> {
    return make();
  };
}

// Controls sharing one name, told apart by index (Option1(0), Option1(1)).
// Indexes need not be contiguous.
template <class T>
class ControlArray {
 public:
  ControlArray(Form& form, const std::string& name, int count) {
    for (int i = 0; i < count; ++i) elements_.push_back(std::make_unique<T>(form, name, i));
  }
  ControlArray(Form& form, const std::string& name, std::initializer_list<int> indexes) {
    for (int i : indexes) elements_.push_back(std::make_unique<T>(form, name, i));
  }

  T& operator()(int index) const {
    for (const auto& e : elements_)
      if (e->Index() == index) return *e;
    throw ControlError("Control array element '" + std::to_string(index) + "' doesn't exist");
  }
  bool Has(int index) const {
    for (const auto& e : elements_)
      if (e->Index() == index) return true;
    return false;
  }
  int Count() const { return static_cast<int>(elements_.size()); }

  class iterator {
   public:
    using Inner = typename std::vector<std::unique_ptr<T>>::const_iterator;
    explicit iterator(Inner it) : it_(it) {}
    T& operator*() const { return **it_; }
    T* operator->() const { return it_->get(); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return it_ != o.it_; }
    bool operator==(const iterator& o) const { return it_ == o.it_; }

   private:
    Inner it_;
  };
  iterator begin() const { return iterator(elements_.begin()); }
  iterator end() const { return iterator(elements_.end()); }

  // Wires one event of every element to a handler that takes the element's
  // index first: Option1.Connect(&OptionButton::OnClick,
  //                              [this](int i) { Option1_Click(i); });
  template <class C, class... A, class H>
  void Connect(std::function<void(A...)> C::*event, H handler) {
    static_assert(std::is_base_of_v<C, T>);
    for (const auto& e : elements_) {
      int index = e->Index();
      (*e).*event = [handler, index](A... args) { handler(index, std::forward<A>(args)...); };
    }
  }

 private:
  std::vector<std::unique_ptr<T>> elements_;
};

}  // namespace platform
