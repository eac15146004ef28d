// The binding of one control of the model to its widget: reads the model into
// the widget and turns the operator's input into the model's User* calls.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "platform/forms.h"

class QAction;
class QMenu;
class QWidget;

namespace gui {

class FormsView;

// The font for the program's fixed-pitch texts (dumps, byte previews): one
// whose glyphs measure equal widths on this desktop.
QFont FixedPitchFont();

// A button caption broken at its blanks into the lines that fit width.
QString WrapCaption(const QString& caption, const QFontMetrics& metrics, int width);

class ControlView : public QObject {
 public:
  ControlView(FormsView& view, platform::Control& control, QWidget* widget);
  ~ControlView() override;

  platform::Control& control() const { return control_; }
  // nullptr for controls with nothing to show (timers, image lists, menus).
  QWidget* widget() const { return widget_; }
  // Where the controls this one contains sit; tab is their tab of a tab control.
  virtual QWidget* Holder(int tab) { return widget_; }

  // Both run while the view applies the model, so the widget's signals are
  // not taken for the operator's input.
  virtual void Read();
  virtual void Apply(platform::Prop what);
  // Changes cheaper to apply all at once on the next pass of the loop: the
  // program fills a list one entry at a time.
  virtual bool Deferred(platform::Prop what) const { return false; }
  // A change that arrived while the control waited for its next full read.
  virtual void Held(platform::Prop what) {}
  // Where the item with this key shows, in the widget's coordinates; empty
  // when the control has no such item or does not show it.
  virtual QRect ItemRect(const std::string& key) const { return {}; }
  bool dirty = false;

 protected:
  // Feeds the operator's action to the model, then shows the model's state,
  // which may be a refusal or a handler's answer.
  void Input(const std::function<void()>& action);
  // The same, once Qt is done with the event at hand: item views emit their
  // signals in the middle of their own handling, which a handler that
  // refills the view, or waits in a nested loop, must not run inside.
  void InputLater(std::function<void()> action);
  // Shows what operator input may have changed; cheaper than Read where
  // a full read would rebuild the widget.
  virtual void Reflect() { Read(); }
  // Every event of w passes Filter; its focus moves also reach the model.
  void Watch(QWidget* w);
  virtual bool Filter(QObject* watched, QEvent* event);
  bool eventFilter(QObject* watched, QEvent* event) final;
  void ApplyBackColor();

  FormsView& view_;
  platform::Control& control_;
  QWidget* widget_;
};

// A menu title or item; top-level titles and items with items of their own
// are QMenus, the rest QActions.
class MenuView : public ControlView {
 public:
  MenuView(FormsView& view, platform::Menu& menu, QWidget* parent_menu);
  QMenu* Menu() const { return submenu_; }
  QAction* Action() const { return action_; }
  void Read() override;
  void Apply(platform::Prop what) override;

 private:
  platform::Menu& menu_;
  QMenu* submenu_ = nullptr;
  QAction* action_ = nullptr;
};

// The view of a control of any kind but menus.
std::unique_ptr<ControlView> MakeControlView(FormsView& view, platform::Control& control,
                                             QWidget* parent);

}  // namespace gui
