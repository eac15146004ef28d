// Every window the program builds, loaded as the program loads it: each
// control lies inside its form's client area (or inside the frame or tab
// control that holds it), and each caption is readable at the program's font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/screenshot_bench.h"
#include "app/wiring.h"
#include "gui/font.h"

namespace {

using platform::Control;
using platform::ControlKind;
using platform::Form;

class Layouts : public guitest::ScreenshotBench {
 protected:
  ~Layouts() override {
    view.reset();
    whole.reset();
  }

  // The whole program as main() wires it, with every form it has made and
  // loaded; with_view: drawn offscreen at the program's font.
  void StartProgram(bool with_view) {
    QApplication::setFont(gui::ProgramFont());
    Stop();
    Serve();
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    if (with_view) view = std::make_unique<gui::FormsView>(app->forms());
    whole = std::make_unique<wiring::Program>(*app);
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(listen_port));
    app->state().Auto_Start = false;
    app->state().Full_Refresh = true;
    app->remote().Load();
    ASSERT_EQ(app->state().Comm_Err, 0) << app->state().Err_Suffix;
    app->forms().MakeEveryForm();
    for (Form* f : app->forms().Forms()) f->Load();
    if (with_view) Settle();
  }

  std::unique_ptr<wiring::Program> whole;
};

std::string NameOf(const Control& c) {
  return c.form().Name() + "." + c.Name() +
         (c.Index() >= 0 ? "(" + std::to_string(c.Index()) + ")" : std::string());
}

bool Placed(const Control& c) {
  switch (c.Kind()) {
    case ControlKind::kTimer:
    case ControlKind::kImageList:
    case ControlKind::kMenu:
      return false;
    default:
      return !c.Container() || c.Container()->Kind() != ControlKind::kMenu;
  }
}

TEST_F(Layouts, EveryControlLiesInsideItsFormOrContainer) {
  StartProgram(false);
  const std::vector<Form*>& forms = app->forms().Forms();
  // The main window, the tree, and the dialogs of every subsystem.
  ASSERT_GT(forms.size(), 20u);
  std::vector<std::string> outside;
  for (Form* f : forms) {
    platform::FormRegistry::Peek peek(app->forms());
    ASSERT_TRUE(f->IsLoaded()) << f->Name();
    for (Control* c : f->Controls()) {
      if (!Placed(*c)) continue;
      const Control* in = c->Container();
      const int width = in ? in->Width() : platform::ClientWidth(*f);
      const int height = in ? in->Height() : platform::ClientHeight(*f);
      if (c->Left() < 0 || c->Top() < 0 || c->Left() + c->Width() > width ||
          c->Top() + c->Height() > height)
        outside.push_back(NameOf(*c) + " " + std::to_string(c->Left()) + "," +
                          std::to_string(c->Top()) + " " + std::to_string(c->Width()) + "x" +
                          std::to_string(c->Height()) + " in " + std::to_string(width) + "x" +
                          std::to_string(height));
    }
  }
  EXPECT_EQ(outside, std::vector<std::string>{});
}

// The room a caption needs in its widget, at the widget's font; what fits
// nowhere is reported with the room it has.
std::string CaptionFault(QWidget& w) {
  const QFontMetrics m(w.font());
  const auto fault = [&](int need_w, int need_h, int room_w, int room_h) -> std::string {
    if (need_w <= room_w && need_h <= room_h) return {};
    return "needs " + std::to_string(need_w) + "x" + std::to_string(need_h) + " px, has " +
           std::to_string(room_w) + "x" + std::to_string(room_h);
  };
  if (auto* label = qobject_cast<QLabel*>(&w)) {
    if (label->text().isEmpty()) return {};
    // Labels wrap at blanks; a word wider than the label or a line below
    // its bottom is cut.
    const QRect need = m.boundingRect(QRect(0, 0, w.width(), 100000),
                                      Qt::AlignLeft | Qt::TextWordWrap, label->text());
    return fault(need.width(), need.height(), w.width(), w.height());
  }
  if (auto* button = qobject_cast<QPushButton*>(&w)) {
    // The view breaks a long caption onto more lines at blanks.
    const QStringList lines = button->text().split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, m.horizontalAdvance(line));
    // Only between words: a bracketed part ("(FUNC F1)") reads as one.
    for (const QString& line : lines)
      if (line.count(QLatin1Char('(')) != line.count(QLatin1Char(')')))
        return "breaks inside brackets: " + button->text().replace('\n', " | ").toStdString();
    const int margin = 2 * w.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &w);
    const int frame = 2 * w.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &w);
    return fault(widest, static_cast<int>(lines.size()) * m.height(), w.width() - margin,
                 w.height() - frame);
  }
  if (qobject_cast<QCheckBox*>(&w) || qobject_cast<QRadioButton*>(&w)) {
    const auto& b = static_cast<QAbstractButton&>(w);
    if (b.text().isEmpty()) return {};
    // The mark, the gap after it and the text, on one line.
    return fault(w.sizeHint().width(), m.height(), w.width(), w.height());
  }
  if (auto* frame = qobject_cast<QGroupBox*>(&w)) {
    if (frame->title().isEmpty()) return {};
    return fault(m.horizontalAdvance(frame->title()) + 2 * m.averageCharWidth(), m.height(),
                 w.width(), w.height());
  }
  return {};
}

// Its text is the device's current module path, as long as the device
// makes it, not a caption of the design.
bool ShowsDevicePath(const Control& c) { return c.Name() == "C_module"; }

TEST_F(Layouts, EveryCaptionFitsItsControlAtTheProgramsFont) {
  StartProgram(true);
  std::vector<std::string> cut;
  int looked_at = 0;
  for (Form* f : app->forms().Forms()) {
    platform::FormRegistry::Peek peek(app->forms());
    for (Control* c : f->Controls()) {
      QWidget* w = view->WidgetOf(*c);
      if (!w || ShowsDevicePath(*c)) continue;
      if (c->FontName().empty()) {
        ASSERT_EQ(w->font().family(), gui::ProgramFont().family()) << NameOf(*c);
      }
      ++looked_at;
      if (const std::string why = CaptionFault(*w); !why.empty())
        cut.push_back(NameOf(*c) + " " + why);
    }
  }
  EXPECT_GT(looked_at, 100);
  EXPECT_EQ(cut, std::vector<std::string>{});
}

// The operator picks a port by its device path: the label under the box
// reads it on one line, head and tail, and both show it whole as their tip.
TEST_F(Layouts, ASerialPortByPathReadsOnOneLineWithTheWholePathAsItsTip) {
  StartProgram(true);
  mainwin::Remote& r = app->remote();
  r.Show();
  r.SSTab1.SetTab(mainwin::kTabHost);
  r.CommIF.SetValue(true);  // the serial group takes input; nothing opens yet
  Settle();
  const std::string by_id = "/dev/serial/by-id/usb-Serial_Adapter_UART_A50285BI-if00-port0";
  struct Case {
    std::string port;
    bool shortened;
  } cases[] = {{by_id, true}, {"/dev/ttyUSB0", false}, {"3", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    r.ComPort.AddItem(c.port);
    r.ComPort.UserSelect(r.ComPort.ListCount() - 1);
    Settle();
    ASSERT_EQ(r.P_NO_D.Caption(), c.port);
    auto* label = qobject_cast<QLabel*>(view->WidgetOf(r.P_NO_D));
    ASSERT_NE(label, nullptr);
    const QString shown = label->text();
    EXPECT_EQ(CaptionFault(*label), "");
    EXPECT_FALSE(label->wordWrap());
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->width());
    if (c.shortened) {
      const QString whole = QString::fromStdString(c.port);
      EXPECT_TRUE(shown.startsWith("/dev/")) << shown.toStdString();
      EXPECT_TRUE(shown.endsWith("port0")) << shown.toStdString();
      EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
      EXPECT_LT(shown.size(), whole.size());
    } else {
      EXPECT_EQ(shown.toStdString(), c.port);
    }
    EXPECT_EQ(label->toolTip().toStdString(), c.port);
    EXPECT_EQ(view->WidgetOf(r.ComPort)->toolTip().toStdString(), c.port);
    if (c.shortened) {
      EXPECT_FALSE(Shot(r, "host_interface_long_port").isNull());
    }
  }
}

}  // namespace
