/*
 * Mirrors a form registry in Qt widgets and feeds the operator's actions back into the model. On a
 * form's first load, Build makes an Entry holding the window, its menu bar, its client area and
 * one view per control. Later model changes arrive through FormChanged and ControlChanged. These
 * either apply at once inside Quiet, so that widget signals raised meanwhile count as no input, or
 * mark views dirty for a zero-delay Flush. Window closes and activations come back through
 * OperatorClose and WindowActivated. These use RunInput, and pending_activation_ tells the
 * operator's own activations from echoes of the model's.
 */
#include "gui/forms_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

#include "gui/control_views.h"
#include "gui/convert.h"
#include "gui/font.h"
#include "gui/key_preview.h"
#include "gui/qt_msgbox.h"

namespace gui {

using platform::Form;
using platform::FormChange;
using platform::Prop;

// The top-level window of one form. The title bar's close asks the model.
class FormWindow final : public QWidget {
 public:
  // No parent, so each form is a top-level window. The Entry's unique_ptr owns it, and the menu
  // bar and client area die with it as its Qt children.
  FormWindow(FormsView& view, Form& form) : QWidget(nullptr, Qt::Window), view_(view), form_(form) {
    // With CustomizeWindowHint only the listed hints apply, so there is no maximize button; Layout
    // fixes the size anyway.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setObjectName(Q(form.Name()));
    setFont(ProgramFont());
  }

 protected:
  // Ignoring the event keeps the window; the model decides in UserClose and answers with kHidden
  // or kUnloaded.
  void closeEvent(QCloseEvent* event) override {
    // The window goes only when the model hides or unloads the form.
    event->ignore();
    view_.OperatorClose(form_);
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::WindowActivate) view_.WindowActivated(form_);
    return QWidget::event(event);
  }

 private:
  FormsView& view_;
  Form& form_;
};

// One Entry per form ever loaded. An unload only hides the window, so a reload reuses it;
// by_control points into views, which owns the control views.
struct FormsView::Entry {
  Form* form = nullptr;
  std::unique_ptr<FormWindow> window;
  QMenuBar* menu_bar = nullptr;
  QWidget* client = nullptr;
  std::vector<std::unique_ptr<ControlView>> views;  // Controls() order
  std::unordered_map<const platform::Control*, ControlView*> by_control;
  bool placed = false;  // placed once since it was loaded
};

// Replays the state of forms loaded before the view existed in the order a live load reports it.
// kModalBegin comes before kShown so that modality is set before the window shows.
FormsView::FormsView(platform::FormRegistry& forms)
    : forms_(forms), context_(std::make_unique<QObject>()) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw std::logic_error("the forms view needs a QApplication");
  forms_.AddObserver(*this);
  key_preview_ = std::make_unique<KeyPreviewFilter>(*this);
  for (Form* f : forms_.Forms()) {
    if (!f->IsLoaded()) continue;
    FormChanged(*f, FormChange::kLoaded);
    if (f->IsShown()) {
      if (f->IsModal()) FormChanged(*f, FormChange::kModalBegin);
      FormChanged(*f, FormChange::kShown);
    }
  }
}

// The box owner callback is cleared first, because it captures this. dying_ turns FormChanged,
// ControlChanged and Flush into no-ops during teardown. Resetting context_ drops any queued Flush
// before the windows go.
FormsView::~FormsView() {
  if (boxes_) boxes_->SetOwner(nullptr);
  forms_.RemoveObserver(*this);
  dying_ = true;
  key_preview_.reset();
  context_.reset();
  entries_.clear();
}

FormsView::Entry* FormsView::Find(const Form& form) const {
  auto it = entries_.find(&form);
  return it == entries_.end() ? nullptr : it->second.get();
}

ControlView* FormsView::Find(const platform::Control& control) const {
  Entry* e = Find(control.form());
  if (!e) return nullptr;
  auto it = e->by_control.find(&control);
  return it == e->by_control.end() ? nullptr : it->second;
}

QWidget* FormsView::WindowOf(const Form& form) const {
  Entry* e = Find(form);
  return e ? e->window.get() : nullptr;
}

// The modal form wins over the active one; a form whose window is hidden is passed over.
QWidget* FormsView::BoxOwner() const {
  for (const Form* f : {forms_.ModalForm(), forms_.ActiveForm()}) {
    if (!f || !f->IsShown()) continue;
    if (QWidget* w = WindowOf(*f); w && w->isVisible()) return w;
  }
  return nullptr;
}

void FormsView::OwnBoxes(QtMessageBoxes& boxes) {
  boxes_ = &boxes;
  boxes.SetOwner([this] { return BoxOwner(); });
}

QWidget* FormsView::WidgetOf(const platform::Control& control) const {
  ControlView* cv = Find(control);
  return cv ? cv->widget() : nullptr;
}

QAction* FormsView::ActionOf(const platform::Menu& menu) const {
  auto* mv = dynamic_cast<MenuView*>(Find(menu));
  return mv ? mv->Action() : nullptr;
}

Form* FormsView::FormOfWindow(const QWidget* window) const {
  for (const auto& [form, e] : entries_)
    if (e->window.get() == window) return e->form;
  return nullptr;
}

// Walks from w up to its top-level window, testing each widget against every control view. So a
// child widget inside a control's widget maps to that control. The Entry exists because
// FormOfWindow found the form among entries_.
platform::Control* FormsView::ControlOfWidget(const QWidget* w) const {
  if (!w) return nullptr;
  const Form* form = FormOfWindow(w->window());
  if (!form) return nullptr;
  const Entry& e = *Find(*form);
  for (; w && !w->isWindow(); w = w->parentWidget())
    for (const auto& cv : e.views)
      if (cv->widget() == w) return &cv->control();
  return nullptr;
}

// Control views are built in Controls() order. A submenu goes under its parent's QMenu only if the
// parent was built earlier, otherwise on the menu bar. Other controls start on the client area,
// and Place later moves them into their frame or tab.
FormsView::Entry& FormsView::Build(Form& form) {
  auto entry = std::make_unique<Entry>();
  Entry& e = *entry;
  e.form = &form;
  e.window = std::make_unique<FormWindow>(*this, form);
  e.menu_bar = new QMenuBar(e.window.get());
  e.client = new QWidget(e.window.get());
  platform::FormRegistry::Peek peek(forms_);
  for (platform::Control* c : form.Controls()) {
    std::unique_ptr<ControlView> cv;
    if (c->Kind() == platform::ControlKind::kMenu) {
      auto& menu = static_cast<platform::Menu&>(*c);
      QWidget* holder = e.menu_bar;
      if (menu.Parent())
        if (auto* up = dynamic_cast<MenuView*>(e.by_control[menu.Parent()]); up && up->Menu())
          holder = up->Menu();
      cv = std::make_unique<MenuView>(*this, menu, holder);
    } else {
      cv = MakeControlView(*this, *c, e.client);
    }
    e.by_control[c] = cv.get();
    e.views.push_back(std::move(cv));
  }
  entries_[&form] = std::move(entry);
  return e;
}

// Views with no widget are skipped; a container without a widget leaves the control on the client
// area.
void FormsView::Place(Entry& e, ControlView& cv) {
  QWidget* w = cv.widget();
  if (!w) return;
  QWidget* holder = e.client;
  if (platform::Control* container = cv.control().Container())
    if (ControlView* outer = e.by_control[container]; outer && outer->widget())
      holder = outer->Holder(cv.control().ContainerTab());
  // Within one window Qt keeps the widget's place in the focus chain.
  if (w->parentWidget() != holder) w->setParent(holder);
}

void FormsView::ReadForm(Entry& e) {
  Form& f = *e.form;
  e.window->setWindowTitle(Q(f.Caption()));
  e.window->setEnabled(f.Enabled());
  // Reuses the kMousePointer branch to set the cursor.
  FormChanged(f, FormChange::kMousePointer);
  ApplyCloseButton(e);
  Layout(e);
}

// An unsized form takes the bounding box of the client's direct children plus 9 px. For example, a
// child with right() 200 and bottom() 100 gives 209 by 109. The 1-pixel floor keeps an empty form
// from being 0 by 0. The window's fixed height adds the bar only while it shows.
void FormsView::Layout(Entry& e) {
  Form& f = *e.form;
  const bool bar = platform::HasMenuBar(f);
  int width = Px(platform::ClientWidth(f));
  int height = Px(platform::ClientHeight(f));
  if (f.Width() <= 0 || f.Height() <= 0) {
    // A form never sized: room for what it holds.
    width = height = 0;
    for (const auto& cv : e.views)
      if (QWidget* w = cv->widget(); w && w->parentWidget() == e.client) {
        width = std::max(width, w->geometry().right() + 9);
        height = std::max(height, w->geometry().bottom() + 9);
      }
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  const int bar_height = bar ? e.menu_bar->sizeHint().height() : 0;
  e.menu_bar->setVisible(bar);
  e.menu_bar->setGeometry(0, 0, width, bar_height);
  e.client->setGeometry(0, bar_height, width, height);
  e.window->setFixedSize(width, height + bar_height);
}

// An explicit Left or Top moves the window on every call; 0,0 centres it only on the first show
// after a load.
void FormsView::Position(Entry& e, bool showing) {
  Form& f = *e.form;
  if (f.Left() != 0 || f.Top() != 0) {
    e.window->move(Px(f.Left()), Px(f.Top()));
  } else if (showing && !e.placed) {
    // Left and Top both 0: a form the program never placed. It opens
    // centred over the form it was opened from, kept on that screen; a form
    // opened from none is left to the window manager.
    Entry* owner = f.Owner() ? Find(*f.Owner()) : nullptr;
    if (owner && owner->window->isVisible() && !owner->window->isMinimized()) {
      // A window not shown yet has no frame: its frame is taken to be the
      // owner's, and move() places the frame.
      const QWidget& o = *owner->window;
      const QPoint frame = o.geometry().topLeft() - o.frameGeometry().topLeft();
      const QSize frame_size = e.window->size() + (o.frameGeometry().size() - o.geometry().size());
      const QRect over = o.geometry();
      // QRect::center() rounds down. With owner x 100 and width 400, the centre is 299; a 200-wide
      // window then gets x 299 - 99 = 200.
      QPoint at(over.center().x() - (e.window->width() - 1) / 2,
                over.center().y() - (e.window->height() - 1) / 2);
      // move() places the frame, so the owner's frame offset is taken off to put the client area
      // at the centre.
      at -= frame;
      if (const QScreen* screen = o.screen()) {
        const QRect room = screen->availableGeometry();
        // Clamps the estimated frame to the available geometry. For example, with room.right()
        // 1919 and a 210-wide frame, x is at most 1710.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() - frame_size.width() + 1)));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - frame_size.height() + 1)));
      }
      e.window->move(at);
    }
  }
  // Only a show marks the form placed, so a kGeometry change with Left and Top at 0 never centres
  // it.
  if (showing) e.placed = true;
}

void FormsView::ApplyCloseButton(Entry& e) {
  const bool on = e.form->CloseEnabled();
  // Returns early when nothing changes, because setWindowFlag hides a shown window, which is then
  // shown again.
  if (e.window->windowFlags().testFlag(Qt::WindowCloseButtonHint) == on) return;
  const bool shown = e.window->isVisible();
  e.window->setWindowFlag(Qt::WindowCloseButtonHint, on);  // hides a shown window
  if (shown) e.window->show();
}

void FormsView::ShowPopup(Entry& e) {
  platform::Menu* menu = e.form->ShownPopup();
  auto* mv = menu ? dynamic_cast<MenuView*>(e.by_control[menu]) : nullptr;
  if (mv && mv->Menu()) mv->Menu()->popup(QCursor::pos());
}

// A reload finds the Entry already built. Every view is marked dirty, and only the form-level
// properties are read at once. Changes for a form that was never loaded are dropped.
void FormsView::FormChanged(Form& form, FormChange what) {
  if (dying_) return;
  Entry* e = Find(form);
  if (what == FormChange::kLoaded) {
    if (!e) e = &Build(form);
    // Lists read their folders after this; everything is read on the next
    // pass, or when the form shows, whichever comes first.
    for (auto& cv : e->views) cv->dirty = true;
    ScheduleFlush();
    Quiet quiet(*this);
    platform::FormRegistry::Peek peek(forms_);
    ReadForm(*e);
    return;
  }
  if (!e) return;
  Quiet quiet(*this);
  platform::FormRegistry::Peek peek(forms_);
  QWidget& window = *e->window;
  switch (what) {
    case FormChange::kShown:
      // Flush first, so that controls are placed and read before Layout measures the children.
      Flush();
      Layout(*e);
      if (!e->placed) Position(*e, true);
      window.show();
      window.raise();
      break;
    case FormChange::kHidden:
    case FormChange::kUnloaded:
      // Cleared so that a later activation of another window is not taken for an echo.
      if (pending_activation_ == &form) pending_activation_ = nullptr;
      window.hide();
      // Loaded again, it is placed again.
      if (what == FormChange::kUnloaded) e->placed = false;
      break;
    case FormChange::kModalBegin:
      window.setWindowModality(Qt::ApplicationModal);
      break;
    case FormChange::kModalEnd:
      window.setWindowModality(Qt::NonModal);
      break;
    case FormChange::kActivated:
      if (window.isVisible() && !window.isActiveWindow()) {
        // Set before activateWindow, so that the WindowActivate this causes, now or later, is
        // known as the model's own.
        pending_activation_ = &form;
        window.raise();
        window.activateWindow();
      }
      break;
    case FormChange::kCaption:
      window.setWindowTitle(Q(form.Caption()));
      break;
    case FormChange::kEnabled:
      window.setEnabled(form.Enabled());
      break;
    case FormChange::kMousePointer:
      if (form.MousePointer() == platform::kPointerHourglass)
        window.setCursor(Qt::WaitCursor);
      else
        window.unsetCursor();
      break;
    case FormChange::kGeometry:
      Layout(*e);
      Position(*e, false);
      break;
    case FormChange::kCloseEnabled:
      ApplyCloseButton(*e);
      break;
    case FormChange::kFocus:
      if (platform::Control* c = form.ActiveControl())
        if (QWidget* w = WidgetOf(*c)) w->setFocus(Qt::OtherFocusReason);
      break;
    case FormChange::kPopup:
      ShowPopup(*e);
      break;
    case FormChange::kBeep:
      QApplication::beep();
      break;
    case FormChange::kCreated:
    // kLoaded is handled above.
    case FormChange::kLoaded:
      break;
  }
}

// A change to an image list dirties each tree that uses it. A control already dirty, or whose view
// defers this property, is held and read whole on the next Flush. Anything else is applied at
// once.
void FormsView::ControlChanged(platform::Control& control, Prop what) {
  if (dying_) return;
  Entry* e = Find(control.form());
  if (!e) return;
  if (control.Kind() == platform::ControlKind::kImageList) {
    // Pictures show in the trees that use the list.
    platform::FormRegistry::Peek peek(forms_);
    for (auto& cv : e->views)
      if (cv->control().Kind() == platform::ControlKind::kTreeView &&
          static_cast<platform::TreeView&>(cv->control()).ImageListOf() == &control) {
        cv->dirty = true;
        ScheduleFlush();
      }
    return;
  }
  ControlView* cv = e->by_control[&control];
  if (!cv) return;
  if (cv->dirty || cv->Deferred(what)) {
    cv->dirty = true;
    cv->Held(what);
    ScheduleFlush();
    return;
  }
  Quiet quiet(*this);
  platform::FormRegistry::Peek peek(forms_);
  // A move to another container changes the parent, so the control is placed again and then read
  // in full.
  if (what == Prop::kContainer) {
    Place(*e, *cv);
    cv->Read();
    return;
  }
  cv->Apply(what);
  // A top-level menu's visibility can show or hide the menu bar, which changes the window height.
  if (control.Kind() == platform::ControlKind::kMenu && !control.Container() &&
      what == Prop::kVisible)
    Layout(*e);
}

// At most one Flush is queued at a time. context_ as receiver means that destroying it cancels the
// queued call.
void FormsView::ScheduleFlush() {
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  QTimer::singleShot(0, context_.get(), [this] { Flush(); });
}

void FormsView::Flush() {
  // Cleared first, so that a ScheduleFlush raised while reading queues a fresh pass.
  flush_scheduled_ = false;
  if (dying_) return;
  Quiet quiet(*this);
  platform::FormRegistry::Peek peek(forms_);
  for (auto& [form, e] : entries_) {
    // Views of an unloaded form stay dirty until a pass after it loads again.
    if (!form->IsLoaded()) continue;
    bool any = false;
    for (auto& cv : e->views) {
      if (!cv->dirty) continue;
      cv->dirty = false;
      any = true;
      Place(*e, *cv);
      cv->Read();
    }
    // Relayout runs only for forms with views read here, because an unsized form's size follows
    // its children.
    if (any) Layout(*e);
  }
}

QRect FormsView::NodeRect(const platform::TreeView& tree, const std::string& key) {
  // Flushes first, so that held tree changes are on screen; the item's rect is then moved from
  // widget to window coordinates.
  Flush();
  ControlView* cv = Find(tree);
  if (!cv || !cv->widget() || !cv->widget()->isVisible()) return {};
  const QRect r = cv->ItemRect(key);
  if (r.isEmpty()) return {};
  return r.translated(cv->widget()->mapTo(cv->widget()->window(), QPoint(0, 0)));
}

void FormsView::Report(const std::string& message) {
  if (OnError)
    OnError(message);
  else
    std::fprintf(stderr, "remote: %s\n", message.c_str());
}

// Keeps exceptions from the model's handlers out of Qt's event dispatch and hands them to Report.
void FormsView::RunInput(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& ex) {
    Report(ex.what());
  } catch (...) {
    Report("unknown error in an event handler");
  }
}

void FormsView::OperatorClose(Form& form) {
  // Closes caused while the view writes the model or tears down are not the operator's.
  if (Applying()) return;
  RunInput([&form] { form.UserClose(); });
}

void FormsView::WindowActivated(Form& form) {
  if (Applying()) return;
  // While an activation is pending, every activation is treated as an echo, and only the awaited
  // form clears it.
  if (pending_activation_) {
    // Qt catching up with the activations the model made.
    if (pending_activation_ == &form) pending_activation_ = nullptr;
    return;
  }
  if (forms_.ActiveForm() == &form) return;
  RunInput([&form] { form.UserActivate(); });
}

}  // namespace gui
