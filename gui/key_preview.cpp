#include "gui/key_preview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "gui/forms_view.h"
#include "gui/keys.h"

namespace gui {

KeyPreviewFilter::KeyPreviewFilter(FormsView& view) : view_(view) {
  QCoreApplication::instance()->installEventFilter(this);
}

KeyPreviewFilter::~KeyPreviewFilter() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KeyPreviewFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || view_.Applying())
    return false;
  auto* widget = static_cast<QWidget*>(watched);
  QWidget* window = widget->window();
  // Only where the key starts: Qt offers a key the focus widget ignored to
  // its parents, which must not see it a second time.
  if (widget != (window->focusWidget() ? window->focusWidget() : window)) return false;
  platform::Form* form = view_.FormOfWindow(window);
  if (!form) return false;
  const auto& key = *static_cast<QKeyEvent*>(event);
  bool preview = false, cancel = false;
  {
    platform::FormRegistry::Peek peek(view_.forms());
    if (!form->IsLoaded()) return false;
    preview = form->KeyPreview();
    cancel = form->CancelButton() != nullptr;
  }
  // Escape is the Cancel button's, as a dialog's reject, before anything
  // else sees it.
  if (cancel && key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier) {
    bool pressed = false;
    view_.RunInput([&] { pressed = form->UserEscape(); });
    if (pressed) return true;
  }
  if (!preview) return false;
  // Tab moves the focus before any form sees a key.
  if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) return false;
  platform::Control* control = view_.ControlOfWidget(widget);

  const int code = KeyCode(key);
  bool swallowed = false;
  if (code != 0) {
    int left = code;
    view_.RunInput([&] {
      left = control ? control->UserKeyDown(code, ShiftState(key.modifiers()))
                     : form->UserKeyDown(code, ShiftState(key.modifiers()));
    });
    swallowed = left == 0;
  }
  // A text box's own view types what the form lets through, KeyPress first.
  if (!swallowed && control && control->Kind() == platform::ControlKind::kTextBox) return false;
  for (int typed : KeyAscii(key)) {
    int left = typed;
    view_.RunInput(
        [&] { left = control ? control->UserKeyPress(typed) : form->UserKeyPress(typed); });
    if (left == 0) swallowed = true;
  }
  return swallowed;
}

}  // namespace gui
