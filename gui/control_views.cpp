/*
 * Binds each control of the forms model to a Qt widget that shows it and reports the operator's
 * actions back to the model. Read copies every property a view shows, Apply copies one changed
 * property, and Reflect refreshes what an input may have moved. Operator events go through Input
 * or InputLater, which run the model's User call under FormsView::RunInput and then re-read the
 * control. Both do nothing while the view is applying model changes, so signals the widgets emit
 * from inside Apply never come back as input. MakeControlView picks the view class by the
 * control's kind, and MenuView builds menus from Menu controls.
 */
#include "gui/control_views.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <utility>
#include <vector>

#include "gui/convert.h"
#include "gui/forms_view.h"
#include "gui/keys.h"

namespace gui {

using platform::Prop;

// ---------------------------------------------------------------- ControlView

namespace {

// True when the font draws narrow and wide glyphs alike, which is what the
// columns of a dump need. Some desktops' "fixed" font does not.
bool EvenGlyphs(const QFont& font) {
  // Each test glyph must have the same advance as the digit zero. A zero advance means the font
  // could not be measured, and it counts as uneven.
  const QFontMetrics m(font);
  const int w = m.horizontalAdvance(QLatin1Char('0'));
  for (QChar c : QStringLiteral("il.:WM_ 9AF"))
    if (m.horizontalAdvance(c) != w) return false;
  return w > 0;
}

}  // namespace

QFont FixedPitchFont() {
  // The font is chosen once and kept for the whole process. The first candidate that measures even
  // wins; the TypeWriter hint and the fixed-pitch flag steer Qt's substitution when a family is
  // absent.
  static const QFont chosen = [] {
    QFont candidates[] = {QFontDatabase::systemFont(QFontDatabase::FixedFont),
                          QFont(QStringLiteral("DejaVu Sans Mono")),
                          QFont(QStringLiteral("Liberation Mono")),
                          QFont(QStringLiteral("Nimbus Mono PS")),
                          QFont(QStringLiteral("Courier New")),
                          QFont(QStringLiteral("monospace"))};
    for (QFont& f : candidates) {
      f.setStyleHint(QFont::TypeWriter);
      f.setFixedPitch(true);
      if (EvenGlyphs(f)) return f;
    }
    // Among the families the font database calls fixed, the first that is.
    for (const QString& family : QFontDatabase::families()) {
      if (!QFontDatabase::isFixedPitch(family)) continue;
      QFont f(family);
      if (EvenGlyphs(f)) return f;
    }
    // When no font measures even, the system's fixed font is used as it is.
    return candidates[0];
  }();
  return chosen;
}

ControlView::ControlView(FormsView& view, platform::Control& control, QWidget* widget)
    : view_(view), control_(control), widget_(widget) {
  if (widget_) {
    // Array members get their index in the object name; for example, a control "Run" with index 2
    // becomes "Run(2)".
    widget_->setObjectName(Q(control.Index() < 0
                                 ? control.Name()
                                 : control.Name() + "(" + std::to_string(control.Index()) + ")"));
    // The view filters its widget's events, which eventFilter turns into focus reports and
    // subclass handling.
    Watch(widget_);
  }
}

ControlView::~ControlView() = default;

void ControlView::Watch(QWidget* w) { w->installEventFilter(this); }

void ControlView::Read() {
  if (!widget_) return;
  // ControlView::Apply is called by its qualified name, so only these common properties are set
  // here even when a subclass overrides Apply; each subclass's Read adds its own properties.
  for (Prop p : {Prop::kGeometry, Prop::kEnabled, Prop::kVisible, Prop::kToolTip, Prop::kBackColor,
                 Prop::kFont, Prop::kTabStop})
    ControlView::Apply(p);
}

void ControlView::Apply(Prop what) {
  if (!widget_) return;
  switch (what) {
    case Prop::kGeometry:
      widget_->setGeometry(Px(control_.Left()), Px(control_.Top()), Px(control_.Width()),
                           Px(control_.Height()));
      break;
    case Prop::kEnabled:
      // Qt disables what a disabled frame or tab control holds, as the model does.
      widget_->setEnabled(control_.Enabled());
      break;
    case Prop::kVisible:
      widget_->setVisible(control_.Visible());
      break;
    case Prop::kToolTip:
      widget_->setToolTip(Q(control_.ToolTipText()));
      break;
    case Prop::kBackColor:
      ApplyBackColor();
      break;
    case Prop::kFont: {
      const QString name = Q(control_.FontName());
      if (name.isEmpty()) {
        widget_->setFont(QFont());
      } else {
        // Only the family changes. The size comes from the parent widget's font, or from the
        // application font for a widget without a parent.
        QFont font =
            widget_->parentWidget() ? widget_->parentWidget()->font() : QApplication::font();
        if (name.contains("courier", Qt::CaseInsensitive)) {
          QFont fixed = FixedPitchFont();
          // The size keeps the unit of the parent's font: pixelSize is positive only when that
          // font's size was set in pixels.
          if (font.pixelSize() > 0)
            fixed.setPixelSize(font.pixelSize());
          else
            fixed.setPointSizeF(font.pointSizeF());
          font = fixed;
        } else {
          font.setFamilies({name});
        }
        widget_->setFont(font);
      }
      break;
    }
    case Prop::kTabStop:
      // A control without TabStop can still be focused by a click. When the widget has a focus
      // proxy, such as a tab control's bar, the proxy gets the policy.
      if (control_.Focusable()) {
        QWidget* taker = widget_->focusProxy() ? widget_->focusProxy() : widget_;
        taker->setFocusPolicy(control_.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
      }
      break;
    default:
      break;
  }
}

void ControlView::ApplyBackColor() {
  // Field-like widgets treat the window colour as their default, and all other widgets the button
  // face. The default colour resets the palette, so the style paints the widget as usual.
  const bool field = widget_->inherits("QLineEdit") || widget_->inherits("QAbstractItemView") ||
                     widget_->inherits("QComboBox");
  const bool button = widget_->inherits("QPushButton");
  const std::uint32_t color = control_.BackColor();
  if (color == (field ? platform::kColorWindow : platform::kColorButtonFace)) {
    widget_->setPalette(QPalette());
    widget_->setAutoFillBackground(false);
    return;
  }
  const QPalette::ColorRole role = field    ? QPalette::Base
                                   : button ? QPalette::Button
                                            : QPalette::Window;
  QPalette palette = widget_->palette();
  palette.setColor(role, ToQColor(color, QApplication::palette()));
  widget_->setPalette(palette);
  // Only the Window role needs auto-fill; the widget itself paints the Base and Button roles.
  widget_->setAutoFillBackground(role == QPalette::Window);
}

void ControlView::Input(const std::function<void()>& action) {
  // While the view is applying model changes, a widget signal raised by that change must not reach
  // the model as operator input.
  if (view_.Applying()) return;
  view_.RunInput(action);
  // The action may unload the form, and the controls of an unloaded form are not read back.
  if (!control_.form().IsLoaded()) return;
  FormsView::Quiet quiet(view_);
  platform::FormRegistry::Peek peek(view_.forms());
  // dirty, when set, asks for a full Read. Otherwise only Reflect refreshes what the input may
  // have changed.
  if (dirty) {
    dirty = false;
    Read();
  } else {
    Reflect();
  }
}

void ControlView::InputLater(std::function<void()> action) {
  if (view_.Applying()) return;
  // The zero-delay timer runs the input after Qt finishes its current event handling. With this
  // view as the context object, the call is dropped if the view is deleted first, and Input checks
  // Applying again when it runs.
  QTimer::singleShot(0, this, [this, action = std::move(action)] { Input(action); });
}

bool ControlView::eventFilter(QObject* watched, QEvent* event) {
  // Focus changes made while applying model state are never reported.
  if (event->type() == QEvent::FocusIn && !view_.Applying()) {
    // Only the operator's moves: activation and the program's own focus
    // changes restore what the model already knows.
    switch (static_cast<QFocusEvent*>(event)->reason()) {
      case Qt::MouseFocusReason:
      case Qt::TabFocusReason:
      case Qt::BacktabFocusReason:
      case Qt::ShortcutFocusReason:
        // This calls RunInput directly, without the refresh that Input performs afterwards.
        view_.RunInput([this] { control_.UserFocus(); });
        break;
      default:
        break;
    }
  }
  // Subclasses take events through Filter; a true result keeps the event from the widget.
  return Filter(watched, event);
}

// By default every event passes on to the widget.
bool ControlView::Filter(QObject*, QEvent*) { return false; }

namespace {

// The common shape of a control view: the model's control and its widget.
template <class C, class W>
class Bound : public ControlView {
 protected:
  // The widget is created here with the given parent, which owns it; w_ is the same widget with
  // its concrete type.
  Bound(FormsView& view, C& model, QWidget* parent)
      : ControlView(view, model, new W(parent)), m_(model), w_(static_cast<W*>(widget())) {}
  C& m_;
  W* w_;
};

bool IsDoubleClick(QEvent* event) { return event->type() == QEvent::MouseButtonDblClick; }

// ---------------------------------------------------------------- simple kinds

class LabelView final : public Bound<platform::Label, QLabel> {
 public:
  LabelView(FormsView& view, platform::Label& label, QWidget* parent) : Bound(view, label, parent) {
    // Plain text keeps markup characters in a caption shown as typed.
    w_->setTextFormat(Qt::PlainText);
    w_->setWordWrap(true);
    w_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  void Read() override {
    ControlView::Read();
    Apply(Prop::kStyle);
  }
  void Apply(Prop what) override {
    // The base class never sees caption or style; OneLine decides word wrap and elision.
    if (what != Prop::kCaption && what != Prop::kStyle) ControlView::Apply(what);
    if (what == Prop::kStyle) w_->setWordWrap(!m_.OneLine());
    // A shortened caption is measured again whenever its room or font changes.
    if (what == Prop::kCaption || what == Prop::kStyle ||
        (m_.OneLine() && (what == Prop::kGeometry || what == Prop::kFont))) {
      const QString caption = WithoutMnemonics(Q(m_.Caption()));
      // A one-line label is elided in the middle to fit the label's current width.
      w_->setText(m_.OneLine() ? w_->fontMetrics().elidedText(caption, Qt::ElideMiddle, w_->width())
                               : caption);
    }
  }
};

}  // namespace

// Returns the caption unchanged when it fits. For example, at one width unit per character and a
// width of 12, "READ (FUNC F1) ALL" (18 units) becomes the lines "READ", "(FUNC F1)" and "ALL",
// because adding each next word would pass 12.
QString WrapCaption(const QString& caption, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(caption) <= width) return caption;
  // Words with the blanks before them; a line breaks at blanks, which the
  // break swallows, and a word wider than the button stays whole. A
  // bracketed part ("(FUNC F1)") is one word: it reads as one name.
  QStringList lines;
  QString line;
  int at = 0;
  while (at < caption.size()) {
    int word = at;
    while (word < caption.size() && caption[word] == QLatin1Char(' ')) ++word;
    int end = word;
    // Depth counts open brackets, so blanks inside "( )" do not end a word; an unmatched ")" is
    // ignored.
    for (int depth = 0; end < caption.size() && (depth > 0 || caption[end] != QLatin1Char(' '));
         ++end) {
      if (caption[end] == QLatin1Char('('))
        ++depth;
      else if (caption[end] == QLatin1Char(')') && depth > 0)
        --depth;
    }
    const QString blanks = caption.mid(at, word - at);
    const QString text = caption.mid(word, end - word);
    at = end;
    // Trailing blanks have no word after them and end the loop, so they are dropped.
    if (text.isEmpty()) break;
    const QString longer = line + blanks + text;
    // The first word keeps any leading blanks and is placed even when it alone is too wide.
    if (line.isEmpty() && lines.isEmpty()) {
      line = longer;
    } else if (line.isEmpty()) {
      line = text;
    } else if (metrics.horizontalAdvance(longer) <= width) {
      line = longer;
    } else {
      lines << line;
      line = text;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(QLatin1Char('\n'));
}

namespace {

class ButtonView final : public Bound<platform::CommandButton, QPushButton> {
 public:
  ButtonView(FormsView& view, platform::CommandButton& button, QWidget* parent)
      : Bound(view, button, parent) {
    // The button is not auto-default, so taking focus does not make it the default button for
    // Enter.
    w_->setAutoDefault(false);
    connect(w_, &QPushButton::clicked, this, [this] { Input([this] { m_.UserClick(); }); });
  }
  void Read() override {
    ControlView::Read();
    Apply(Prop::kCaption);
  }
  void Apply(Prop what) override {
    if (what != Prop::kCaption) ControlView::Apply(what);
    // A caption that does not fit goes onto more lines, as the buttons of
    // the original screens do.
    if (what == Prop::kCaption || what == Prop::kGeometry || what == Prop::kFont) {
      // Wrapping uses the button's width less the style's button margin on each side.
      const int margin = 2 * w_->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w_);
      w_->setText(WrapCaption(Q(m_.Caption()), w_->fontMetrics(), w_->width() - margin));
    }
  }
};

class CheckView final : public Bound<platform::CheckBox, QCheckBox> {
 public:
  CheckView(FormsView& view, platform::CheckBox& check, QWidget* parent)
      : Bound(view, check, parent) {
    connect(w_, &QCheckBox::clicked, this, [this] { Input([this] { m_.UserClick(); }); });
  }
  void Read() override {
    ControlView::Read();
    Apply(Prop::kCaption);
    Apply(Prop::kValue);
  }
  void Apply(Prop what) override {
    if (what == Prop::kCaption) {
      w_->setText(Q(m_.Caption()));
    } else if (what == Prop::kValue) {
      const int v = m_.Value();
      // The grayed value maps to the partial state, which needs tristate on; any other value turns
      // tristate off again.
      w_->setTristate(v == platform::kGrayed);
      w_->setCheckState(v == platform::kChecked  ? Qt::Checked
                        : v == platform::kGrayed ? Qt::PartiallyChecked
                                                 : Qt::Unchecked);
    } else {
      ControlView::Apply(what);
    }
  }

 protected:
  bool Filter(QObject*, QEvent* event) override {
    // A double click is sent to the model as UserDblClick and kept from the widget.
    if (!IsDoubleClick(event)) return false;
    // Taken whole, so that Qt does not make a second click of it.
    Input([this] { m_.UserDblClick(); });
    return true;
  }
};

class OptionView final : public Bound<platform::OptionButton, QRadioButton> {
 public:
  OptionView(FormsView& view, platform::OptionButton& option, QWidget* parent)
      : Bound(view, option, parent) {
    w_->setAutoExclusive(false);  // the model keeps the groups
    connect(w_, &QRadioButton::clicked, this, [this] { Input([this] { m_.UserClick(); }); });
  }
  void Read() override {
    ControlView::Read();
    Apply(Prop::kCaption);
    Apply(Prop::kValue);
  }
  void Apply(Prop what) override {
    if (what == Prop::kCaption)
      w_->setText(Q(m_.Caption()));
    else if (what == Prop::kValue)
      w_->setChecked(m_.Value());
    else
      ControlView::Apply(what);
  }

 protected:
  bool Filter(QObject*, QEvent* event) override {
    if (!IsDoubleClick(event)) return false;
    Input([this] { m_.UserDblClick(); });
    return true;
  }
};

class FrameView final : public Bound<platform::Frame, QGroupBox> {
 public:
  FrameView(FormsView& view, platform::Frame& frame, QWidget* parent)
      : Bound(view, frame, parent) {}
  void Read() override {
    ControlView::Read();
    Apply(Prop::kCaption);
  }
  void Apply(Prop what) override {
    if (what == Prop::kCaption)
      w_->setTitle(Q(m_.Caption()));
    else
      ControlView::Apply(what);
  }
};

class ProgressView final : public Bound<platform::ProgressBar, QProgressBar> {
 public:
  ProgressView(FormsView& view, platform::ProgressBar& bar, QWidget* parent)
      : Bound(view, bar, parent) {
    // The bar always spans 0 to 100, and the model's value is shown on that scale.
    w_->setRange(0, 100);
    w_->setTextVisible(false);
  }
  void Read() override {
    ControlView::Read();
    Apply(Prop::kValue);
  }
  void Apply(Prop what) override {
    if (what == Prop::kValue)
      w_->setValue(m_.Value());
    else
      ControlView::Apply(what);
  }
};

// ---------------------------------------------------------------- text box

class TextView final : public Bound<platform::TextBox, QLineEdit> {
 public:
  TextView(FormsView& view, platform::TextBox& text, QWidget* parent) : Bound(view, text, parent) {
    // The model alone edits the text; Qt only moves the caret and selects.
    w_->setContextMenuPolicy(Qt::NoContextMenu);
    // Dragging and dropping would change the text without the model, so both are off.
    w_->setDragEnabled(false);
    w_->setAcceptDrops(false);
    connect(w_, &QLineEdit::selectionChanged, this, [this] { Selected(); });
    connect(w_, &QLineEdit::cursorPositionChanged, this, [this] { Selected(); });
  }
  void Read() override {
    ControlView::Read();
    for (Prop p : {Prop::kText, Prop::kLocked, Prop::kPasswordChar}) Apply(p);
  }
  void Apply(Prop what) override {
    switch (what) {
      case Prop::kText:
      case Prop::kSelection: {
        const QString text = Q(m_.Text());
        // The text is set only when it differs, because setText clears the selection and moves the
        // caret to the end.
        if (w_->text() != text) w_->setText(text);
        const int start = m_.SelStart(), length = m_.SelLength();
        // The model counts characters and Qt counts UTF-16 units. A selection that already matches
        // is left alone, so Apply does not move the operator's caret.
        if (Selection() == std::make_pair(start, length)) break;
        const int from = Utf16Index(text, start);
        if (length > 0)
          w_->setSelection(from, Utf16Index(text, start + length) - from);
        else
          w_->setCursorPosition(from);
        break;
      }
      case Prop::kLocked:
        w_->setReadOnly(m_.Locked());
        break;
      case Prop::kPasswordChar: {
        const QString mask = Q(m_.PasswordChar());
        w_->setEchoMode(mask.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
        // The style sheet gets the first code point of the model's mask. An empty mask restores
        // normal echo and removes the sheet.
        w_->setStyleSheet(mask.isEmpty() ? QString()
                                         : QString("QLineEdit { lineedit-password-character: %1 }")
                                               .arg(mask.toUcs4().value(0)));
        break;
      }
      default:
        ControlView::Apply(what);
    }
  }

 protected:
  bool Filter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        // Key decides whether a press is kept from Qt; most presses are kept and sent to the
        // model.
        return Key(static_cast<QKeyEvent*>(event));
      case QEvent::InputMethod: {
        const QString committed = static_cast<QInputMethodEvent*>(event)->commitString();
        // Only committed input-method text reaches the model; pre-edit text is consumed with the
        // event.
        if (!committed.isEmpty()) Type(committed);
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        // The X11 middle-button paste would edit behind the model's back.
        return static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
      default:
        return false;
    }
  }

 private:
  // The widget's caret and selection in characters.
  std::pair<int, int> Selection() const {
    const QString text = w_->text();
    // Without a selection, the caret position is reported with a length of 0.
    if (!w_->hasSelectedText()) return {CharIndex(text, w_->cursorPosition()), 0};
    const int from = CharIndex(text, w_->selectionStart());
    return {from, CharIndex(text, w_->selectionStart() + w_->selectionLength()) - from};
  }

  void Selected() {
    // Caret and selection changes made while applying model state are not reported.
    if (view_.Applying()) return;
    const auto [start, length] = Selection();
    {
      platform::FormRegistry::Peek peek(view_.forms());
      // The model is read under Peek; a position the model already holds, such as one Apply just
      // set, produces no input.
      if (start == m_.SelStart() && length == m_.SelLength()) return;
    }
    Input([this, start = start, length = length] { m_.UserSelect(start, length); });
  }

  void Press(int key) {
    Input([this, key] { m_.UserKeyPress(key); });
  }
  void Type(const QString& text) {
    Input([this, utf8 = U(text)] { m_.UserType(utf8); });
  }

  bool Key(QKeyEvent* key) {
    // Copy and select-all leave the text unchanged, so Qt handles them itself.
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) return false;
    switch (key->key()) {
      // Navigation and modifier keys go to Qt, which only moves the caret or selection; Selected
      // then reports the move.
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Alt:
      case Qt::Key_AltGr:
      case Qt::Key_Meta:
        return false;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter, Escape and Backspace reach the model as key codes 13, 27 and 8.
        Press(13);
        return true;
      case Qt::Key_Escape:
        Press(27);
        return true;
      case Qt::Key_Backspace:
        Press(8);
        return true;
      case Qt::Key_Delete: {
        // The model has no key of its own for Delete: it is Backspace over
        // the next character, or over the selection.
        int at = 0, length = 0;
        {
          platform::FormRegistry::Peek peek(view_.forms());
          at = m_.SelStart();
          length = m_.SelLength();
        }
        if (length == 0) {
          // At the end of the text, Delete has nothing to remove and does nothing.
          if (at >= CharIndex(w_->text(), w_->text().size())) return true;
          // With no selection, the next character is selected first as a separate input, then
          // Backspace removes it.
          Input([this, at] { m_.UserSelect(at, 1); });
        }
        Press(8);
        return true;
      }
      default:
        break;
    }
    if (key->matches(QKeySequence::Paste)) {
      // Only the clipboard's first line is typed, since the box holds a single line.
      Type(QApplication::clipboard()->text().section('\n', 0, 0));
      return true;
    }
    if (key->matches(QKeySequence::Cut)) {
      // Cut copies nothing from a password box. Otherwise the selection is copied and then removed
      // by Backspace through the model.
      if (w_->hasSelectedText() && w_->echoMode() == QLineEdit::Normal) {
        QApplication::clipboard()->setText(w_->selectedText());
        Press(8);
      }
      return true;
    }
    // Any other key with text is typed into the model; keys without text are consumed with no
    // effect.
    if (!key->text().isEmpty()) Type(key->text());
    return true;
  }
};

// ---------------------------------------------------------------- lists

std::vector<QString> ItemsOf(const QListWidget& list) {
  std::vector<QString> items;
  for (int i = 0; i < list.count(); ++i) items.push_back(list.item(i)->text());
  return items;
}

// Rewrites the rows only when they differ, so the scroll position stays.
bool SetRows(QListWidget& list, const std::vector<QString>& rows) {
  if (ItemsOf(list) == rows) return false;
  list.clear();
  for (const QString& r : rows) list.addItem(r);
  return true;
}

class ComboWidget final : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Runs before the popup opens, so the model hears of the drop-down before the list is shown.
  std::function<void()> before_popup;
  void showPopup() override {
    if (before_popup) before_popup();
    QComboBox::showPopup();
  }
};

class ComboView final : public Bound<platform::ComboBox, ComboWidget> {
 public:
  ComboView(FormsView& view, platform::ComboBox& combo, QWidget* parent)
      : Bound(view, combo, parent) {
    // NoInsert keeps Enter in an editable combo from adding items; the list is the model's alone.
    w_->setInsertPolicy(QComboBox::NoInsert);
    w_->setMaxVisibleItems(12);
    w_->before_popup = [this] { Input([this] { m_.UserDropDown(); }); };
    // Chosen inside the popup's own handling; answered once it is done.
    connect(w_, &QComboBox::activated, this,
            [this](int index) { InputLater([this, index] { m_.UserSelect(index); }); });
  }
  bool Deferred(Prop what) const override { return what == Prop::kItems; }
  void Read() override {
    ControlView::Read();
    Apply(Prop::kStyle);
  }
  void Apply(Prop what) override {
    switch (what) {
      case Prop::kStyle: {
        const bool editable = m_.Style() == platform::ComboStyle::kDropDownCombo;
        // Editability changes only when the style calls for it. A newly editable combo has a new
        // line edit, which is watched and connected here; its completer is removed so Qt does not
        // complete text behind the model.
        if (w_->isEditable() != editable) {
          w_->setEditable(editable);
          if (editable) {
            w_->setCompleter(nullptr);
            Watch(w_->lineEdit());
            // textEdited fires only for the operator's edits, not for setEditText below.
            connect(w_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
              Input([this, t = U(text)] { m_.UserEditText(t); });
            });
          }
        }
        // A style change can create or remove the line edit, so items and the lock are applied
        // again.
        Apply(Prop::kItems);
        Apply(Prop::kLocked);
        break;
      }
      case Prop::kItems: {
        std::vector<QString> items;
        for (int i = 0; i < m_.ListCount(); ++i) items.push_back(Q(m_.List(i)));
        std::vector<QString> shown;
        for (int i = 0; i < w_->count(); ++i) shown.push_back(w_->itemText(i));
        // The items are rebuilt only when they differ from what is shown, so the current entry is
        // not reset needlessly.
        if (items != shown) {
          w_->clear();
          for (const QString& item : items) w_->addItem(item);
        }
        Apply(Prop::kListIndex);
        break;
      }
      case Prop::kListIndex:
      case Prop::kText: {
        // The index is set before the text, because choosing an index in an editable combo
        // replaces its edit text.
        if (w_->currentIndex() != m_.ListIndex()) w_->setCurrentIndex(m_.ListIndex());
        const QString text = Q(m_.Text());
        if (w_->isEditable() && w_->currentText() != text) w_->setEditText(text);
        break;
      }
      case Prop::kLocked:
        // A combo that is not editable has no line edit, so there is no lock to set.
        if (w_->lineEdit()) w_->lineEdit()->setReadOnly(m_.Locked());
        break;
      default:
        ControlView::Apply(what);
    }
  }
  void Reflect() override { Apply(Prop::kListIndex); }
};

class ListView final : public Bound<platform::ListBox, QListWidget> {
 public:
  ListView(FormsView& view, platform::ListBox& list, QWidget* parent) : Bound(view, list, parent) {
    // Item views run their signals in the middle of their own event handling,
    // which a handler that refills the list must not run inside.
    connect(w_, &QListWidget::itemSelectionChanged, this, [this] {
      // Single selection is reported here; multi-select lists report through itemClicked, since
      // each click toggles one row.
      if (multi_ || view_.Applying()) return;
      const auto rows = w_->selectionModel()->selectedRows();
      // Only a selection of exactly one row is reported; an emptied selection is not.
      if (rows.size() == 1) InputLater([this, r = rows[0].row()] { m_.UserSelect(r); });
    });
    connect(w_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
      if (multi_) InputLater([this, r = w_->row(item)] { m_.UserSelect(r); });
    });
    connect(w_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
      InputLater([this, r = w_->row(item)] { m_.UserDblClick(r); });
    });
  }
  bool Deferred(Prop what) const override { return what == Prop::kItems; }
  void Read() override {
    ControlView::Read();
    Apply(Prop::kStyle);
  }
  void Reflect() override { Apply(Prop::kListIndex); }
  void Apply(Prop what) override {
    switch (what) {
      case Prop::kStyle:
        multi_ = m_.Multi() != platform::MultiSelect::kNone;
        w_->setSelectionMode(multi_ ? QAbstractItemView::MultiSelection
                                    : QAbstractItemView::SingleSelection);
        Apply(Prop::kItems);
        break;
      case Prop::kItems: {
        std::vector<QString> rows;
        for (int i = 0; i < m_.ListCount(); ++i) rows.push_back(Q(m_.List(i)));
        // A rewritten list has lost its scroll position, so the remembered top index is forgotten
        // and kTopIndex scrolls again.
        if (SetRows(*w_, rows)) shown_top_ = -1;
        Apply(Prop::kListIndex);
        Apply(Prop::kTopIndex);
        break;
      }
      case Prop::kListIndex:
      case Prop::kSelected: {
        const int current = m_.ListIndex();
        if (multi_) {
          // In a multi-select list each row's selection is copied from the model, and the current
          // row moves without touching the selection.
          for (int i = 0; i < w_->count(); ++i) w_->item(i)->setSelected(m_.Selected(i));
          w_->setCurrentRow(current, QItemSelectionModel::NoUpdate);
        } else if (current >= 0) {
          // In a single-select list a model index of -1 clears the selection.
          w_->setCurrentRow(current, QItemSelectionModel::ClearAndSelect);
        } else {
          w_->clearSelection();
        }
        break;
      }
      case Prop::kTopIndex: {
        const int top = m_.TopIndex();
        // The list scrolls only when the model's top index changes, so the operator's own
        // scrolling stays until then. An index with no row gives a null item and no scroll.
        if (top == shown_top_) break;
        shown_top_ = top;
        if (QListWidgetItem* item = w_->item(top))
          w_->scrollToItem(item, QAbstractItemView::PositionAtTop);
        break;
      }
      default:
        ControlView::Apply(what);
    }
  }

 private:
  bool multi_ = false;
  int shown_top_ = -1;
};

class DriveView final : public Bound<platform::DriveListBox, QListWidget> {
 public:
  DriveView(FormsView& view, platform::DriveListBox& drive, QWidget* parent)
      : Bound(view, drive, parent) {
    connect(w_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
      InputLater([this, r = w_->row(item)] { m_.UserSelect(r); });
    });
  }
  void Read() override {
    ControlView::Read();
    std::vector<QString> rows;
    // Drive rows are refreshed only here; Apply has no case for them.
    for (int i = 0; i < m_.ListCount(); ++i) rows.push_back(Q(m_.List(i)));
    SetRows(*w_, rows);
    Reflect();
  }
  void Reflect() override {
    w_->setCurrentRow(m_.ListIndex(), QItemSelectionModel::ClearAndSelect);
  }
};

QString LastPart(const std::string& path) {
  const QString p = Q(path);
  const QString name = QFileInfo(p).fileName();
  // A root such as "/" has an empty file name, so the whole path is shown; "/work/data" shows as
  // "data".
  return name.isEmpty() ? p : name;
}

// The folder's ancestors from the root down, the folder itself, then its
// sub-folders, as the model numbers them: -n .. -1, then 0 ...
class DirView final : public Bound<platform::DirListBox, QListWidget> {
 public:
  DirView(FormsView& view, platform::DirListBox& dir, QWidget* parent) : Bound(view, dir, parent) {
    connect(w_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
      InputLater([this, i = IndexOf(item)] { m_.UserClick(i); });
    });
    connect(w_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
      InputLater([this, i = IndexOf(item)] { m_.UserOpen(i); });
    });
  }
  // Items and path have no case in Apply; the rows are rebuilt only by Read.
  bool Deferred(Prop what) const override { return what == Prop::kItems || what == Prop::kPath; }
  void Read() override {
    ControlView::Read();
    std::vector<std::string> chain;  // -1, -2, ... up to the root
    for (int k = 1;; ++k) {
      // The walk stops at the first empty entry. For example, List(-1) "/work/data", List(-2)
      // "/work", List(-3) "/" and List(-4) "" give three ancestors. The rows are then "/", "
      // work" and "    data", and the sub-folders are indented by six blanks.
      std::string up = m_.List(-k);
      if (up.empty()) break;
      chain.push_back(std::move(up));
    }
    ancestors_ = static_cast<int>(chain.size());
    std::vector<QString> rows;
    for (int i = 0; i < ancestors_; ++i)
      rows.push_back(QString(i * 2, ' ') + LastPart(chain[ancestors_ - 1 - i]));
    for (int i = 0; i < m_.ListCount(); ++i)
      rows.push_back(QString(ancestors_ * 2, ' ') + LastPart(m_.List(i)));
    if (SetRows(*w_, rows)) {
      const QIcon open = w_->style()->standardIcon(QStyle::SP_DirOpenIcon);
      const QIcon closed = w_->style()->standardIcon(QStyle::SP_DirClosedIcon);
      // Icons are set only when the rows are rewritten: open folders for the chain, closed ones
      // for the sub-folders.
      for (int r = 0; r < w_->count(); ++r) w_->item(r)->setIcon(r < ancestors_ ? open : closed);
    }
    Reflect();
  }
  void Reflect() override {
    // A model index of -1, the folder itself, selects the last chain row, ancestors_ - 1.
    w_->setCurrentRow(ancestors_ + m_.ListIndex(), QItemSelectionModel::ClearAndSelect);
  }
  void Apply(Prop what) override {
    if (what == Prop::kListIndex)
      Reflect();
    else
      ControlView::Apply(what);
  }

 private:
  // The inverse of Reflect's mapping: with three ancestors, row 0 becomes -3.
  int IndexOf(QListWidgetItem* item) const { return w_->row(item) - ancestors_; }
  int ancestors_ = 0;
};

class FileView final : public Bound<platform::FileListBox, QListWidget> {
 public:
  FileView(FormsView& view, platform::FileListBox& file, QWidget* parent)
      : Bound(view, file, parent) {
    connect(w_, &QListWidget::itemSelectionChanged, this, [this] {
      if (view_.Applying()) return;
      const auto rows = w_->selectionModel()->selectedRows();
      if (rows.size() == 1) InputLater([this, r = rows[0].row()] { m_.UserSelect(r); });
    });
    connect(w_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
      InputLater([this, r = w_->row(item)] { m_.UserDblClick(r); });
    });
  }
  bool Deferred(Prop what) const override {
    // Items, path and pattern have no case in Apply; the rows are rebuilt only by Read.
    return what == Prop::kItems || what == Prop::kPath || what == Prop::kPattern;
  }
  void Read() override {
    ControlView::Read();
    std::vector<QString> rows;
    for (int i = 0; i < m_.ListCount(); ++i) rows.push_back(Q(m_.List(i)));
    SetRows(*w_, rows);
    Reflect();
  }
  void Reflect() override {
    const int current = m_.ListIndex();
    if (current >= 0)
      w_->setCurrentRow(current, QItemSelectionModel::ClearAndSelect);
    else
      w_->clearSelection();
  }
  void Apply(Prop what) override {
    if (what == Prop::kListIndex)
      Reflect();
    else
      ControlView::Apply(what);
  }
};

// ---------------------------------------------------------------- tab control

// Tabs over a panel. Each tab's page covers the whole control, so the
// controls on it keep the control's own coordinates; the tab strip lies
// above the pages.
class TabBox final : public QWidget {
 public:
  explicit TabBox(QWidget* parent)
      : QWidget(parent), bar(new QTabBar(this)), panel(new QFrame(this)) {
    // Expanding tabs with no base line leave the frame to the panel. The bar is the focus proxy,
    // so focusing the control focuses its tabs.
    bar->setExpanding(true);
    bar->setDrawBase(false);
    bar->setElideMode(Qt::ElideRight);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setFocusProxy(bar);
  }
  // Pages are never deleted: controls may sit on a tab the program removed.
  QWidget* Page(int tab) {
    // Pages are created up to the requested tab, and only the one at the current index is visible.
    // The bar is raised again because newly created children stack above it.
    while (static_cast<int>(pages.size()) <= tab) {
      auto* page = new QWidget(this);
      page->setGeometry(rect());
      page->setVisible(static_cast<int>(pages.size()) == bar->currentIndex());
      pages.push_back(page);
    }
    bar->raise();
    return pages[tab];
  }
  void ShowPage(int tab) {
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) pages[i]->setVisible(i == tab);
  }
  void Relayout() {
    // With no tabs the bar has no height and the panel fills the control. Otherwise the panel
    // starts one pixel up so it overlaps the bar's bottom edge: with a bar 22 high, the panel
    // starts at 21.
    const int h = bar->count() > 0 ? bar->sizeHint().height() : 0;
    bar->setGeometry(0, 0, width(), h);
    panel->setGeometry(0, h > 0 ? h - 1 : 0, width(), height() - (h > 0 ? h - 1 : 0));
    for (QWidget* page : pages) page->setGeometry(rect());
    bar->raise();
  }

  QTabBar* bar;
  QFrame* panel;
  std::vector<QWidget*> pages;

 protected:
  void resizeEvent(QResizeEvent*) override { Relayout(); }
};

class TabView final : public Bound<platform::TabControl, TabBox> {
 public:
  TabView(FormsView& view, platform::TabControl& tabs, QWidget* parent)
      : Bound(view, tabs, parent) {
    // The bar takes the focus, so it is watched for the operator's focus moves.
    Watch(w_->bar);
    connect(w_->bar, &QTabBar::currentChanged, this, [this](int tab) {
      // The bar reports -1 when its last tab is removed; that is not sent to the model.
      if (tab >= 0) Input([this, tab] { m_.UserClickTab(tab); });
    });
  }
  // Controls with a negative tab are placed on the first page.
  QWidget* Holder(int tab) override { return w_->Page(tab < 0 ? 0 : tab); }
  void Read() override {
    ControlView::Read();
    Apply(Prop::kTabs);
  }
  void Apply(Prop what) override {
    switch (what) {
      case Prop::kTabs: {
        QTabBar& bar = *w_->bar;
        const int n = m_.Tabs();
        while (bar.count() < n) bar.addTab(QString());
        while (bar.count() > n) bar.removeTab(bar.count() - 1);
        for (int i = 0; i < n; ++i) {
          bar.setTabText(i, Q(m_.TabCaption(i)));
          bar.setTabEnabled(i, m_.TabEnabled(i));
        }
        w_->Relayout();
        Apply(Prop::kTab);
        break;
      }
      case Prop::kTab:
        w_->bar->setCurrentIndex(m_.Tab());
        // Page makes sure the page exists, so a tab that holds no controls yet still has a page to
        // show.
        w_->Page(m_.Tab());
        w_->ShowPage(m_.Tab());
        break;
      default:
        ControlView::Apply(what);
    }
  }
  void Reflect() override { Apply(Prop::kTab); }
};

// ---------------------------------------------------------------- tree view

class TreeWidget final : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  std::function<void(QMouseEvent*)> after_release;
  std::function<void()> after_move;  // the keyboard moved the current item

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt handles the release first, so selection and current item are already updated when the
    // hook runs.
    QTreeWidget::mouseReleaseEvent(event);
    if (after_release) after_release(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    // Only a key that moved the current item to an actual item is reported.
    if (currentItem() != before && currentItem() && after_move) after_move();
  }
};

// A picture for an image whose file is missing: a tinted tile with the key's
// first letter.
QPixmap GeneratedPicture(const QString& key) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The hue comes from the key's hash, so the same key gets the same tint; the letter is drawn in
  // a darker shade of it.
  const QColor tint = QColor::fromHsv(static_cast<int>(qHash(key) % 360), 120, 230);
  p.setPen(tint.darker(160));
  p.setBrush(tint);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  QFont font = p.font();
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(tint.darker(300));
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, key.left(1).toUpper());
  return pixmap;
}

// A picture file named relative to the working folder or to the program.
QString FindPicture(const QString& path) {
  if (path.isEmpty()) return {};
  // A path that names an existing file from the working folder is used as given; otherwise a
  // relative path is tried beside the program.
  if (QFileInfo(path).isFile()) return path;
  if (QFileInfo(path).isRelative()) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(path);
    if (QFileInfo(beside).isFile()) return beside;
  }
  return {};
}

class TreeView final : public Bound<platform::TreeView, TreeWidget> {
 public:
  TreeView(FormsView& view, platform::TreeView& tree, QWidget* parent) : Bound(view, tree, parent) {
    w_->setHeaderHidden(true);
    w_->setColumnCount(1);
    w_->setIconSize(QSize(16, 16));
    // A double click does not expand a node; it is only reported to the model.
    w_->setExpandsOnDoubleClick(false);
    connect(w_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
      Later(item, [this](platform::TreeNode n) { m_.UserClickNode(n); });
    });
    connect(w_, &QTreeWidget::itemDoubleClicked, this,
            [this] { InputLater([this] { m_.UserDblClick(); }); });
    connect(w_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
      Later(item, [this](platform::TreeNode n) { m_.UserSetExpanded(n, true); });
    });
    connect(w_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
      Later(item, [this](platform::TreeNode n) { m_.UserSetExpanded(n, false); });
    });
    w_->after_move = [this] {
      Later(w_->currentItem(), [this](platform::TreeNode n) { m_.UserClickNode(n); });
    };
    w_->after_release = [this](QMouseEvent* e) {
      // Only left and right releases are reported; their position goes to the model through Twips,
      // with the shift state.
      const int button = e->button() == Qt::RightButton  ? platform::kButtonRight
                         : e->button() == Qt::LeftButton ? platform::kButtonLeft
                                                         : 0;
      if (button == 0) return;
      const QPoint at = e->position().toPoint();
      InputLater([this, button, shift = ShiftState(e->modifiers()), x = Twips(at.x()),
                  y = Twips(at.y())] { m_.UserMouseUp(button, shift, x, y); });
    };
  }
  bool Deferred(Prop what) const override {
    return what == Prop::kNodes || what == Prop::kImages || what == Prop::kImageList;
  }
  void Held(Prop what) override {
    // An ensure-visible request is held until the next Rebuild, which scrolls to the last ensured
    // node instead of restoring the old scroll position.
    if (what == Prop::kEnsureVisible) ensure_ = true;
  }
  void Read() override {
    ControlView::Read();
    Rebuild();
  }
  void Reflect() override {
    Apply(Prop::kExpanded);
    Apply(Prop::kSelectedNode);
  }
  QRect ItemRect(const std::string& key) const override {
    platform::TreeNode node;
    try {
      // An unknown key throws ControlError, which becomes an empty rectangle.
      node = m_.Nodes(key);
    } catch (const platform::ControlError&) {
      return {};
    }
    QTreeWidgetItem* item = ItemOf(node);
    if (!item) return {};
    const QRect row = w_->visualItemRect(item);
    // A row hidden under a collapsed parent has an empty rectangle.
    if (row.isEmpty()) return {};
    // visualItemRect is in viewport coordinates; the offset moves it into the tree widget's own
    // coordinates.
    return row.translated(w_->viewport()->mapTo(w_, QPoint(0, 0)));
  }
  void Apply(Prop what) override {
    switch (what) {
      case Prop::kExpanded:
        for (std::size_t i = 0; i < nodes_.size(); ++i)
          if (items_[i] && nodes_[i].Valid()) items_[i]->setExpanded(nodes_[i].Expanded());
        break;
      case Prop::kSelectedNode: {
        const platform::TreeNode selected = m_.SelectedItem();
        if (QTreeWidgetItem* item = ItemOf(selected)) {
          w_->setCurrentItem(item);
        } else {
          // The selection and the current item are both cleared, so no row looks selected.
          w_->clearSelection();
          w_->setCurrentItem(nullptr);
        }
        break;
      }
      case Prop::kEnsureVisible:
        if (QTreeWidgetItem* item = ItemOf(m_.LastEnsured())) w_->scrollToItem(item);
        break;
      default:
        ControlView::Apply(what);
    }
  }

 protected:
  bool Filter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeat releases are skipped, so a held key reports one key-up. The event still goes on
    // to Qt.
    if (key->isAutoRepeat()) return false;
    InputLater([this, code = KeyCode(*key), shift = ShiftState(key->modifiers())] {
      m_.UserKeyUp(code, shift);
    });
    return false;
  }

 private:
  QTreeWidgetItem* ItemOf(const platform::TreeNode& node) const {
    if (!node.Valid()) return nullptr;
    // Node indexes count from 1: Index 1 is items_[0], and an index past the end gives no item.
    const std::size_t at = static_cast<std::size_t>(node.Index() - 1);
    return at < items_.size() ? items_[at] : nullptr;
  }

  void Later(QTreeWidgetItem* item, std::function<void(platform::TreeNode)> action) {
    if (!item) return;
    // The item's UserRole holds its position in nodes_; a position beyond the current nodes is
    // ignored. The node is copied when the input is scheduled.
    const std::size_t at = item->data(0, Qt::UserRole).toULongLong();
    if (at >= nodes_.size()) return;
    InputLater([node = nodes_[at], action = std::move(action)] { action(node); });
  }

  QIcon IconOf(const platform::TreeNode& node) {
    QIcon icon;
    bool any = false;
    // The normal picture shows in every state, and the selected picture, when present, replaces it
    // while the row is selected.
    for (auto [key, mode] : {std::pair{node.Image(), QIcon::Normal},
                             std::pair{node.SelectedImage(), QIcon::Selected}}) {
      const QPixmap picture = Picture(key);
      if (picture.isNull()) continue;
      icon.addPixmap(picture, mode);
      any = true;
    }
    return any ? icon : QIcon();
  }

  QPixmap Picture(const std::string& key) {
    platform::ImageList* images = m_.ImageListOf();
    if (key.empty() || !images || !images->HasKey(key)) return {};
    const QString path = Q(images->Picture(key));
    // The cache key joins the image key and its path, so a key whose picture path changes is
    // loaded again.
    const QString cache_key = Q(key) + '\n' + path;
    if (auto it = pictures_.find(cache_key); it != pictures_.end()) return it.value();
    QPixmap picture;
    const QString found = FindPicture(path);
    if (!found.isEmpty()) {
      QImageReader reader(found);
      reader.setScaledSize(QSize(16, 16));
      picture = QPixmap::fromImage(reader.read());
    }
    // A missing or unreadable file gets a generated tile, which is cached like a loaded picture.
    if (picture.isNull()) picture = GeneratedPicture(Q(key));
    pictures_.insert(cache_key, picture);
    return picture;
  }

  void Rebuild() {
    // Clearing the tree resets its scroll bar, so the position is saved first.
    const int scroll = w_->verticalScrollBar()->value();
    w_->clear();
    // The picture cache is emptied on every rebuild, so image list changes show up.
    pictures_.clear();
    nodes_ = m_.AllNodes();
    items_.assign(nodes_.size(), nullptr);
    // Top-level nodes in sibling order: the first is nobody's next.
    std::vector<bool> is_next(nodes_.size(), false);
    for (const platform::TreeNode& n : nodes_)
      if (!n.Parent().Valid())
        if (platform::TreeNode next = n.Next(); next.Valid()) is_next[next.Index() - 1] = true;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].Parent().Valid() || is_next[i]) continue;
      // Each first top-level sibling starts a walk along its Next chain, and Add brings in the
      // children.
      for (platform::TreeNode n = nodes_[i]; n.Valid(); n = n.Next()) Add(n, nullptr);
    }
    Reflect();
    // A held ensure-visible request replaces restoring the saved scroll position.
    if (ensure_) {
      ensure_ = false;
      Apply(Prop::kEnsureVisible);
    } else {
      w_->verticalScrollBar()->setValue(scroll);
    }
  }

  void Add(const platform::TreeNode& node, QTreeWidgetItem* parent) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(w_);
    const std::size_t at = static_cast<std::size_t>(node.Index() - 1);
    item->setText(0, Q(node.Text()));
    item->setIcon(0, IconOf(node));
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(at));
    items_[at] = item;
    // Children are added in Child and then Next order, so each parent's item exists before its
    // children's.
    for (platform::TreeNode c = node.Child(); c.Valid(); c = c.Next()) Add(c, item);
  }

  std::vector<platform::TreeNode> nodes_;  // the model's collection order
  std::vector<QTreeWidgetItem*> items_;    // by the same position
  QHash<QString, QPixmap> pictures_;
  bool ensure_ = false;
};

}  // namespace

// ---------------------------------------------------------------- MenuView

MenuView::MenuView(FormsView& view, platform::Menu& menu, QWidget* parent_menu)
    : ControlView(view, menu, nullptr), menu_(menu) {
  auto* bar = qobject_cast<QMenuBar*>(parent_menu);
  auto* up = qobject_cast<QMenu*>(parent_menu);
  // Top-level menus and menus with items become submenus, attached to the menu bar or to the
  // parent menu; the others are plain actions in their parent menu. Opening a submenu is reported
  // to the model as a click before it is shown.
  if (menu.Parent() == nullptr || !menu.Items().empty()) {
    submenu_ = new QMenu(parent_menu);
    action_ = bar ? bar->addMenu(submenu_) : up->addMenu(submenu_);
    connect(submenu_, &QMenu::aboutToShow, this, [this] { Input([this] { menu_.UserClick(); }); });
  } else {
    action_ = up->addAction(QString());
    connect(action_, &QAction::triggered, this, [this] { Input([this] { menu_.UserClick(); }); });
  }
}

void MenuView::Read() {
  for (Prop p : {Prop::kCaption, Prop::kEnabled, Prop::kVisible}) Apply(p);
}

void MenuView::Apply(Prop what) {
  switch (what) {
    case Prop::kCaption: {
      const QString caption = Q(menu_.Caption());
      // A caption of "-" turns the action into a separator.
      action_->setSeparator(caption == "-");
      action_->setText(caption);
      if (submenu_) submenu_->setTitle(caption);
      break;
    }
    case Prop::kEnabled:
      action_->setEnabled(menu_.Enabled());
      break;
    case Prop::kVisible:
      action_->setVisible(menu_.Visible());
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- factory

std::unique_ptr<ControlView> MakeControlView(FormsView& view, platform::Control& control,
                                             QWidget* parent) {
  using K = platform::ControlKind;
  switch (control.Kind()) {
    case K::kLabel:
      return std::make_unique<LabelView>(view, static_cast<platform::Label&>(control), parent);
    case K::kCommandButton:
      return std::make_unique<ButtonView>(view, static_cast<platform::CommandButton&>(control),
                                          parent);
    case K::kTextBox:
      return std::make_unique<TextView>(view, static_cast<platform::TextBox&>(control), parent);
    case K::kComboBox:
      return std::make_unique<ComboView>(view, static_cast<platform::ComboBox&>(control), parent);
    case K::kListBox:
      return std::make_unique<ListView>(view, static_cast<platform::ListBox&>(control), parent);
    case K::kCheckBox:
      return std::make_unique<CheckView>(view, static_cast<platform::CheckBox&>(control), parent);
    case K::kOptionButton:
      return std::make_unique<OptionView>(view, static_cast<platform::OptionButton&>(control),
                                          parent);
    case K::kFrame:
      return std::make_unique<FrameView>(view, static_cast<platform::Frame&>(control), parent);
    case K::kTabControl:
      return std::make_unique<TabView>(view, static_cast<platform::TabControl&>(control), parent);
    case K::kTreeView:
      return std::make_unique<TreeView>(view, static_cast<platform::TreeView&>(control), parent);
    case K::kProgressBar:
      return std::make_unique<ProgressView>(view, static_cast<platform::ProgressBar&>(control),
                                            parent);
    case K::kDriveListBox:
      return std::make_unique<DriveView>(view, static_cast<platform::DriveListBox&>(control),
                                         parent);
    case K::kDirListBox:
      return std::make_unique<DirView>(view, static_cast<platform::DirListBox&>(control), parent);
    case K::kFileListBox:
      return std::make_unique<FileView>(view, static_cast<platform::FileListBox&>(control), parent);
    case K::kTimer:
    case K::kImageList:
    case K::kMenu:
      break;
  }
  // Timers, image lists, menus and any other kind get a plain view with no widget, on which Read
  // and Apply do nothing.
  return std::make_unique<ControlView>(view, control, nullptr);
}

}  // namespace gui
