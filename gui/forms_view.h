// The Qt Widgets view of the forms model. It renders every form of a registry
// as a top-level window with the form's controls at their twips positions,
// shows the model's changes, and hands the operator's input back to the model
// as the events the operator's action raises. It knows no particular window.
//
//   gui::ViewSession session(argc, argv, *loop);          // Qt, served by the loop
//   platform::FormRegistry forms(*loop, session.boxes());
//   gui::FormsView view(forms);                            // before forms goes
#pragma once

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/forms.h"

class QAction;
class QMenuBar;
class QWidget;

namespace gui {

class ControlView;
class FormWindow;
class QtMessageBoxes;

class FormsView final : public platform::FormObserver {
 public:
  // Needs a QApplication; attaches to forms until destroyed.
  explicit FormsView(platform::FormRegistry& forms);
  ~FormsView() override;
  FormsView(const FormsView&) = delete;
  FormsView& operator=(const FormsView&) = delete;

  platform::FormRegistry& forms() const { return forms_; }

  // The window of a form loaded at least once, else nullptr.
  QWidget* WindowOf(const platform::Form& form) const;
  // nullptr for timers, image lists and menus, and for forms never loaded.
  QWidget* WidgetOf(const platform::Control& control) const;
  // The menu bar command or popup entry of a menu.
  QAction* ActionOf(const platform::Menu& menu) const;
  // The form of a window of this view, else nullptr.
  platform::Form* FormOfWindow(const QWidget* window) const;
  // The control whose widget is w or holds it, else nullptr.
  platform::Control* ControlOfWidget(const QWidget* w) const;

  // The window of the form the operator works in (the innermost modal form,
  // else the active one) while it is on the screen, else nullptr.
  QWidget* BoxOwner() const;
  // Boxes of this service belong to BoxOwner() while the view lives.
  void OwnBoxes(QtMessageBoxes& boxes);

  // Applies at once the list and tree changes held for the next pass.
  void Flush();
  // Where the tree's node with this key shows, in its form window's
  // coordinates (for tests that point at it); empty when it is not shown.
  QRect NodeRect(const platform::TreeView& tree, const std::string& key);

  // Reports what a handler run by the operator's input threw; by default
  // the message goes to stderr.
  std::function<void(const std::string& message)> OnError;

  void FormChanged(platform::Form& form, platform::FormChange what) override;
  void ControlChanged(platform::Control& control, platform::Prop what) override;

  // --- For the control views. ---
  // True while the view writes the model into widgets: the widgets' signals
  // are then no operator input.
  bool Applying() const { return applying_ > 0 || dying_; }
  class Quiet {
   public:
    explicit Quiet(FormsView& view) : view_(view) { ++view_.applying_; }
    ~Quiet() { --view_.applying_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    FormsView& view_;
  };
  // Runs operator input into the model, reporting what its handlers throw.
  void RunInput(const std::function<void()>& action);
  void ScheduleFlush();

  // --- For the form windows. ---
  void OperatorClose(platform::Form& form);
  void WindowActivated(platform::Form& form);

 private:
  struct Entry;

  Entry& Build(platform::Form& form);
  Entry* Find(const platform::Form& form) const;
  ControlView* Find(const platform::Control& control) const;
  // Parents the control's widget by its container: a frame, a tab page or
  // the form's area.
  void Place(Entry& e, ControlView& cv);
  void ReadForm(Entry& e);
  // Sizes the window; Position moves it, which the view does only when the
  // program asks or the form first shows after a load, so the operator may
  // move it meanwhile.
  void Layout(Entry& e);
  void Position(Entry& e, bool showing);
  void ApplyCloseButton(Entry& e);
  void ShowPopup(Entry& e);
  void Report(const std::string& message);

  platform::FormRegistry& forms_;
  std::unordered_map<const platform::Form*, std::unique_ptr<Entry>> entries_;
  int applying_ = 0;
  bool dying_ = false;
  bool flush_scheduled_ = false;
  // The form whose window the view asked to activate last and that Qt has
  // not activated yet; activations of other windows meanwhile are echoes.
  platform::Form* pending_activation_ = nullptr;
  std::unique_ptr<QObject> context_;  // ends queued calls with the view
  std::unique_ptr<QObject> key_preview_;
  QtMessageBoxes* boxes_ = nullptr;
};

}  // namespace gui
