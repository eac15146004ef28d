#include "gui/qt_msgbox.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <utility>
#include <vector>

#include "gui/convert.h"
#include "gui/font.h"

namespace gui {
namespace {

// The window icon and the minimize, maximize and close buttons of a title
// bar, with their gaps.
constexpr int kTitleBarRoomPx = 120;

struct Answer {
  QMessageBox::StandardButton button;
  int result;
};

std::vector<Answer> ButtonsOf(int style) {
  switch (style & 7) {
    case platform::kMbOkCancel:
      return {{QMessageBox::Ok, platform::kIdOk}, {QMessageBox::Cancel, platform::kIdCancel}};
    case platform::kMbYesNoCancel:
      return {{QMessageBox::Yes, platform::kIdYes},
              {QMessageBox::No, platform::kIdNo},
              {QMessageBox::Cancel, platform::kIdCancel}};
    case platform::kMbYesNo:
      return {{QMessageBox::Yes, platform::kIdYes}, {QMessageBox::No, platform::kIdNo}};
    default:
      return {{QMessageBox::Ok, platform::kIdOk}};
  }
}

QMessageBox::Icon IconOf(int style) {
  switch (style & 0x70) {
    case platform::kMbCritical:
      return QMessageBox::Critical;
    case platform::kMbQuestion:
      return QMessageBox::Question;
    case platform::kMbExclamation:
      return QMessageBox::Warning;
    case platform::kMbInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// A window manager cuts a title wider than its window. Room for the title
// in the title bar's (bold) font beside the bar's icon and buttons.
void FitTitle(QMessageBox& box) {
  QFont bold = box.font();
  bold.setBold(true);
  const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarRoomPx;
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

int QtMessageBoxes::Show(const std::string& text, int style, const std::string& title) {
  const std::vector<Answer> answers = ButtonsOf(style);
  QWidget* owner = owner_ ? owner_() : nullptr;
  if (!owner) owner = QApplication::activeWindow();
  // Shown with its owner as parent, Qt centres the box over it.
  QMessageBox box(IconOf(style), Q(title), Q(text), QMessageBox::NoButton, owner);
  box.setFont(ProgramFont());
  box.setTextFormat(Qt::PlainText);
  for (const Answer& a : answers) box.addButton(a.button);
  box.setDefaultButton(answers.front().button);
  // As on the original platform, Ctrl+C copies the whole box as text.
  auto* copy = new QShortcut(QKeySequence::Copy, &box);
  QObject::connect(copy, &QShortcut::activated, &box, [&box] {
    const QString rule = QStringLiteral("---------------------------\n");
    QStringList buttons;
    for (QAbstractButton* b : box.buttons()) buttons << b->text().remove(QLatin1Char('&'));
    QApplication::clipboard()->setText(
        rule + box.windowTitle() + QLatin1Char('\n') + rule + box.text() + QLatin1Char('\n') +
        rule + buttons.join(QStringLiteral("   ")) + QLatin1Char('\n') + rule);
  });
  FitTitle(box);
  // Shown, not exec'd: the wait below is the program's own loop.
  box.setWindowModality(Qt::ApplicationModal);
  bool done = false;
  QObject::connect(&box, &QMessageBox::finished, [&done] { done = true; });
  box.show();
  loop_.WaitUntil([&done] { return done; });

  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  for (const Answer& a : answers)
    if (a.button == pressed) return a.result;
  // Closed without a button: Cancel where there is one, else what the box
  // offers for "no".
  for (const Answer& a : answers)
    if (a.button == QMessageBox::Cancel) return a.result;
  return answers.size() > 1 ? answers.back().result : answers.front().result;
}

}  // namespace gui
