// The Qt view of the forms model, offscreen: rendering, model changes shown
// without echo, operator input raising the model's events, modal forms,
// closing, and a screenshot of the sample form.
#include "gui/forms_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/qt_loop.h"
#include "gui/screenshot.h"
#include "gui/tests/view_bench.h"
#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/sample_form.h"

namespace {

namespace fs = std::filesystem;
using platform::Prop;
using testsupport::SampleForm;
using testsupport::SecondForm;
using Log = std::vector<std::string>;

// A folder with two sub-folders and three files, for the folder and file lists.
class TempFolder {
 public:
  // mkdtemp swaps the XXXXXX for a unique name and makes the folder. The folder and file lists
  // then see two sub-folders, alpha and beta, and three files; the pattern case later keeps two of
  // them.
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "movra-view-XXXXXX").string();
    // mkdtemp rewrites the template in place, so it needs tmpl's own writable buffer.
    path = mkdtemp(tmpl.data());
    fs::create_directory(path / "alpha");
    fs::create_directory(path / "beta");
    // Each file gets one byte, and its stream closes at the end of the statement.
    for (const char* name : {"boot.hex", "data.mot", "notes.txt"})
      std::ofstream(path / name) << "x";
  }
  // remove_all also takes any file a test wrote there, such as red.png from the tree test.
  ~TempFolder() { fs::remove_all(path); }
  fs::path path;
};

// Places every control of the sample form, which only sizes a few itself.
void Arrange(SampleForm& f, const fs::path& folder) {
  // Positions and sizes are in twips, 15 to a pixel as the expectations below show. Controls
  // inside a container are placed relative to it.
  f.Combo1.Move(2760, 480, 1215, 315);
  f.Combo2.Move(4080, 480, 1455, 315);
  f.List1.Move(120, 960, 1800, 1200);
  f.Check1.Move(2040, 960, 1215, 255);
  f.Frame1.Move(2040, 1320, 2100, 1560);
  f.Option1(0).Move(120, 300, 1500, 255);
  f.Option1(1).Move(120, 600, 1500, 255);
  f.Text2.Move(120, 960, 1800, 285);
  f.Frame2.Move(2040, 3000, 2100, 1000);
  f.Option2(0).SetCaption("Serial");
  f.Option2(1).SetCaption("TCP");
  f.Option2(0).Move(120, 300, 1500, 255);
  f.Option2(1).Move(120, 600, 1500, 255);
  f.SSTab1.Move(120, 4200, 4020, 1700);
  f.Text3.Move(240, 720, 1800, 285);
  f.TreeView1.Move(4260, 960, 2400, 4940);
  f.Drive1.Move(6780, 480, 1980, 375);
  f.Dir1.Move(6780, 960, 1980, 2400);
  f.File1.Move(6780, 3480, 1980, 2420);
  f.ProgressBar1.Move(120, 6060, 8640, 255);
  // Both lists point at the temporary folder, so their rows are known in advance.
  f.Dir1.SetPath(folder.string());
  f.File1.SetPath(folder.string());
}

class FormsViewTest : public guitest::ViewBench {
 protected:
  // The form is arranged but not shown, so a test can see the loaded, hidden window first.
  void SetUp() override {
    ViewBench::SetUp();
    Arrange(form, folder.path);
  }

  // The log is cleared after showing, so a test sees only the events its own steps raise.
  void Show() {
    form.Show();
    Settle();
    form.log.clear();
  }

  // What the window system sends for a double click.
  static void DoubleClick(QWidget* w, QPoint at = QPoint()) {
    // A full click, then the double-click press, then a release to end that second press.
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
  }

  // A point on the indicator of a check box or option button.
  static QPoint Indicator(QWidget* w) { return QPoint(6, w->height() / 2); }

  // Fails the test, naming the control, when the control has no widget or a widget of another
  // class.
  template <class W>
  W* Widget(const platform::Control& c) {
    W* w = dynamic_cast<W*>(view.WidgetOf(c));
    EXPECT_NE(w, nullptr) << c.Name();
    return w;
  }

  // Four nodes: root ("Device") with children bin and cfg, and fw under bin. The last argument is
  // a picture key, and no image-list file exists for it. Settle lets the view build the items.
  void AddNodes() {
    form.TreeView1.Add("", platform::Relation::kChild, "root", "Device", "close");
    form.TreeView1.Add("root", platform::Relation::kChild, "bin", "BIN", "close");
    form.TreeView1.Add("root", platform::Relation::kChild, "cfg", "CONFIG.INI", "text");
    form.TreeView1.Add("bin", platform::Relation::kChild, "fw", "FW.HEX", "text");
    Settle();
  }

  // Finds a row by its shown text, searching nested rows too. It returns the first match, or null
  // when there is none, so texts must be unique.
  QTreeWidgetItem* Item(const std::string& text) {
    auto found =
        Widget<QTreeWidget>(form.TreeView1)
            ->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }

  void ClickItem(QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton) {
    auto* tree = Widget<QTreeWidget>(form.TreeView1);
    ASSERT_NE(item, nullptr);
    // Clicks the centre of the row, in viewport coordinates, where the tree takes its mouse input.
    QTest::mouseClick(tree->viewport(), button, {}, tree->visualItemRect(item).center());
    Settle();
  }

  TempFolder folder;
  SampleForm& form = forms.Get<SampleForm>();
};

TEST_F(FormsViewTest, ShowsTheFormAsAWindowWithItsControlsAtTheirTwipsPlaces) {
  // A form that was never loaded has no window at all.
  EXPECT_EQ(view.WindowOf(forms.Get<SecondForm>()), nullptr);  // never loaded
  ASSERT_NE(view.WindowOf(form), nullptr);                     // loaded, hidden
  EXPECT_FALSE(view.WindowOf(form)->isVisible());
  Show();
  QWidget* window = view.WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Sample");
  // 9000 / 15 = 600, less 8, gives 592. 7000 / 15 = 466 in integer division, less 27, gives 439.
  EXPECT_EQ(window->size(), QSize(9000 / 15 - 8, 7000 / 15 - 27));  // the client area

  auto* ok = Widget<QPushButton>(form.Command1);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_EQ(ok->geometry(), QRect(8, 32, 81, 25));
  EXPECT_EQ(ok->window(), window);

  // Contained controls sit in their container, at coordinates inside it.
  auto* option = Widget<QRadioButton>(form.Option1(1));
  EXPECT_EQ(option->parentWidget(), Widget<QGroupBox>(form.Frame1));
  // Placed at (120, 600) twips inside Frame1, which is (8, 40) pixels in the group box.
  EXPECT_EQ(option->geometry().topLeft(), QPoint(8, 40));
  EXPECT_EQ(Widget<QGroupBox>(form.Frame1)->title(), " One ");

  // Text3 is on the second tab: hidden until that tab shows.
  auto* text3 = Widget<QLineEdit>(form.Text3);
  EXPECT_FALSE(text3->isVisible());
  // Switching the tab shows Text3 at once, without a Settle.
  form.SSTab1.SetTab(1);
  EXPECT_TRUE(text3->isVisible());
  // (240, 720) twips gives (16, 48) pixels from the tab control's corner, mapped through the page
  // between them.
  EXPECT_EQ(text3->mapTo(Widget<QWidget>(form.SSTab1), QPoint(0, 0)), QPoint(16, 48));

  // Timers and image lists have no widget.
  EXPECT_EQ(view.WidgetOf(form.Timer1), nullptr);
  EXPECT_EQ(view.WidgetOf(form.ImageList1), nullptr);
  EXPECT_FALSE(window->findChild<QMenuBar*>()->isVisible());  // mnuPop is a popup only

  // The folder and file lists show the folder the program set.
  auto* dir = Widget<QListWidget>(form.Dir1);
  // Rows are compared trimmed, as they may carry leading blanks. The sub-folders come last, alpha
  // before beta.
  EXPECT_EQ(dir->item(dir->count() - 1)->text().trimmed(), "beta");
  EXPECT_EQ(dir->currentItem()->text().trimmed(), folder.path.filename().string().c_str());
  // All three files, since no pattern is set yet.
  EXPECT_EQ(Widget<QListWidget>(form.File1)->count(), 3);
}

TEST_F(FormsViewTest, ModelChangesShowInTheWidgetsWithoutEchoingEvents) {
  Show();
  QWidget* window = view.WindowOf(form);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void()> check;
    Log log;  // exactly what the model itself raises
  };
  // Each case changes the model, then checks the widget and the exact events the model raised. A
  // view that fed its own update back as operator input would add entries to the log.
  const std::vector<Case> cases = {
      {"text",
       [&] { form.Text1.SetText("hello world"); },
       [&] { EXPECT_EQ(Widget<QLineEdit>(form.Text1)->text(), "hello wo"); },  // MaxLength 8
       {"Text1_Change"}},
      {"selection",
       [&] {
         // On "abcdef", start 1 and length 3 select "bcd".
         form.Text2.SetText("abcdef");
         form.Text2.SetSelStart(1);
         form.Text2.SetSelLength(3);
       },
       [&] { EXPECT_EQ(Widget<QLineEdit>(form.Text2)->selectedText(), "bcd"); },
       {"Text2_Change"}},
      {"password mask",
       [&] { form.Text1.SetPasswordChar("*"); },
       [&] { EXPECT_EQ(Widget<QLineEdit>(form.Text1)->echoMode(), QLineEdit::Password); },
       {}},
      {"locked",
       [&] { form.Text2.SetLocked(true); },
       [&] { EXPECT_TRUE(Widget<QLineEdit>(form.Text2)->isReadOnly()); },
       {}},
      {"form geometry",
       [&] { form.Move(1500, 750, 7500, 6000); },
       [&] {
         // 1500 / 15 = 100 and 750 / 15 = 50. 7500 / 15 = 500 and 6000 / 15 = 400, each less the
         // client-area margins.
         EXPECT_EQ(window->pos(), QPoint(100, 50));
         EXPECT_EQ(window->size(), QSize(500 - 8, 400 - 27));
       },
       {}},
      {"form caption",
       [&] { form.SetCaption("Other"); },
       [&] { EXPECT_EQ(window->windowTitle(), "Other"); },
       {}},
      {"label caption",
       [&] { form.Label1.SetCaption("A && B"); },
       [&] { EXPECT_EQ(Widget<QLabel>(form.Label1)->text(), "A & B"); },
       {"Label1_Change"}},
      {"enabled",
       [&] { form.Command1.SetEnabled(false); },
       [&] { EXPECT_FALSE(Widget<QPushButton>(form.Command1)->isEnabled()); },
       {}},
      {"a disabled frame disables what it holds",
       [&] { form.Frame1.SetEnabled(false); },
       [&] { EXPECT_FALSE(Widget<QRadioButton>(form.Option1(0))->isEnabled()); },
       {}},
      {"visible",
       [&] { form.Check1.SetVisible(false); },
       [&] { EXPECT_TRUE(Widget<QCheckBox>(form.Check1)->isHidden()); },
       {}},
      {"geometry",
       [&] { form.Command1.Move(150, 300, 1500, 450); },
       [&] { EXPECT_EQ(Widget<QPushButton>(form.Command1)->geometry(), QRect(10, 20, 100, 30)); },
       {}},
      {"tool tip",
       [&] { form.Command1.SetToolTipText("Send it"); },
       [&] { EXPECT_EQ(Widget<QPushButton>(form.Command1)->toolTip(), "Send it"); },
       {}},
      {"back colour",
       [&] { form.Text1.SetBackColor(platform::Rgb(255, 255, 0)); },
       [&] {
         EXPECT_EQ(Widget<QLineEdit>(form.Text1)->palette().color(QPalette::Base),
                   QColor(Qt::yellow));
       },
       {}},
      {"list contents and selection",
       [&] {
         // Inserting at 0 moves the three earlier entries down one place. Index 3, the old index
         // 2, is now "z", and the count becomes 4.
         form.List1.AddItem("w", 0);
         form.List1.SetListIndex(3);
       },
       [&] {
         auto* list = Widget<QListWidget>(form.List1);
         ASSERT_EQ(list->count(), 4);
         EXPECT_EQ(list->item(0)->text(), "w");
         EXPECT_EQ(list->currentItem()->text(), "z");
         EXPECT_TRUE(list->currentItem()->isSelected());
       },
       {"List1_Click"}},
      {"multi-select list",
       [&] {
         // Each SetSelected raises its own Click, hence two.
         form.List1.SetMulti(platform::MultiSelect::kSimple);
         form.List1.SetSelected(0, true);
         form.List1.SetSelected(2, true);
       },
       [&] { EXPECT_EQ(Widget<QListWidget>(form.List1)->selectedItems().size(), 2); },
       {"List1_Click", "List1_Click"}},
      {"combo list",
       [&] { form.Combo1.SetText("C"); },
       [&] { EXPECT_EQ(Widget<QComboBox>(form.Combo1)->currentText(), "c"); },
       {"Combo1_Click"}},
      {"editable combo text",
       [&] { form.Combo2.SetText("Gamma"); },
       [&] {
         auto* combo = Widget<QComboBox>(form.Combo2);
         EXPECT_TRUE(combo->isEditable());
         EXPECT_EQ(combo->currentText(), "Gamma");
       },
       {"Combo2_Change"}},
      {"check box grayed",
       [&] { form.Check1.SetValue(platform::kGrayed); },
       [&] { EXPECT_EQ(Widget<QCheckBox>(form.Check1)->checkState(), Qt::PartiallyChecked); },
       {"Check1_Click"}},
      {"option group",
       [&] { form.Option1(1).SetValue(true); },
       [&] {
         // Checking Option1(1) unchecks Option1(0). Option2(0), in another group, keeps its check.
         EXPECT_TRUE(Widget<QRadioButton>(form.Option1(1))->isChecked());
         EXPECT_FALSE(Widget<QRadioButton>(form.Option1(0))->isChecked());
         EXPECT_TRUE(Widget<QRadioButton>(form.Option2(0))->isChecked());  // another group
       },
       {"Option1_Click 1"}},
      {"selected tab and disabled tab",
       [&] {
         // SetTab(2) logs the tab it left, 0. Disabling tab 1 and renaming tab 0 raise nothing.
         form.SSTab1.SetTab(2);
         form.SSTab1.SetTabEnabled(1, false);
         form.SSTab1.SetTabCaption(0, "First");
       },
       [&] {
         auto* bar = Widget<QWidget>(form.SSTab1)->findChild<QTabBar*>();
         EXPECT_EQ(bar->currentIndex(), 2);
         EXPECT_FALSE(bar->isTabEnabled(1));
         EXPECT_EQ(bar->tabText(0), "First");
       },
       {"SSTab1_Click 0"}},
      {"tree nodes",
       [&] {
         AddNodes();
         // Selecting fw in the model expands its ancestors, and this raises no event.
         form.TreeView1.Nodes("fw").SetSelected(true);
       },
       [&] {
         auto* tree = Widget<QTreeWidget>(form.TreeView1);
         ASSERT_EQ(tree->topLevelItemCount(), 1);
         QTreeWidgetItem* root = tree->topLevelItem(0);
         EXPECT_EQ(root->text(0), "Device");
         ASSERT_EQ(root->childCount(), 2);
         EXPECT_EQ(root->child(1)->text(0), "CONFIG.INI");
         EXPECT_TRUE(root->isExpanded());  // selecting opened the ancestors
         EXPECT_EQ(tree->currentItem()->text(0), "FW.HEX");
         EXPECT_FALSE(root->icon(0).isNull());  // a picture, though no file exists
       },
       {}},
      {"removed tree node",
       [&] {
         AddNodes();
         // Root keeps only cfg once bin is gone.
         form.TreeView1.Remove("bin");
       },
       [&] { EXPECT_EQ(Widget<QTreeWidget>(form.TreeView1)->topLevelItem(0)->childCount(), 1); },
       {}},
      {"container",
       [&] { form.Command1.SetContainer(form.Frame2); },
       [&] {
         // Changing the container reparents the widget into Frame2's group box.
         EXPECT_EQ(Widget<QPushButton>(form.Command1)->parentWidget(),
                   Widget<QGroupBox>(form.Frame2));
       },
       {}},
      {"progress",
       [&] { form.ProgressBar1.SetValue(40); },
       [&] { EXPECT_EQ(Widget<QProgressBar>(form.ProgressBar1)->value(), 40); },
       {}},
      {"file pattern",
       [&] { form.File1.SetPattern("*.hex;*.mot"); },
       [&] { EXPECT_EQ(Widget<QListWidget>(form.File1)->count(), 2); },
       {"File1_PatternChange"}},
      {"hourglass",
       [&] { form.SetMousePointer(platform::kPointerHourglass); },
       [&] { EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor); },
       {}},
      {"fixed-pitch font",
       [&] { form.Text2.SetFontName("Courier New"); },
       [&] {
         // Columns line up: narrow and wide glyphs take the same room.
         const QFontMetrics m(Widget<QLineEdit>(form.Text2)->font());
         // Every glyph has the advance of '0', so the font is fixed-pitch.
         for (QChar c : QStringLiteral("il.:WM_ 9AF"))
           EXPECT_EQ(m.horizontalAdvance(c), m.horizontalAdvance(QLatin1Char('0'))) << c.toLatin1();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Unloading throws away the previous case's changes. Arrange places the controls again, and
    // Show clears the log.
    form.Unload();  // each case from the design state
    Arrange(form, folder.path);
    Show();
    c.change();
    Settle();
    c.check();
    EXPECT_EQ(form.log, c.log);
  }
  // No handler reported an error in any case.
  EXPECT_TRUE(errors.empty());
}

// Wrapping comes from the view: the model's caption stays whole.
TEST_F(FormsViewTest, ButtonCaptionsThatDoNotFitWrapAtTheirBlanks) {
  Show();
  auto* button = Widget<QPushButton>(form.Command1);
  const QFontMetrics m(button->font());
  struct Case {
    const char* caption;
    // The button has room for this text with its padding, and no more.
    const char* room_for;
    const char* shown;
  } const cases[] = {
      // The run of blanks is what breaks the line; the break eats it.
      {"   Communication            Check", "   Communication ", "   Communication\nCheck"},
      {"OK", "   Communication ", "OK"},
      // A word wider than the button stays whole on its line.
      {"Supercalifragilisticexpialidocious x", "   Communication ",
       "Supercalifragilisticexpialidocious\nx"},
      // A bracketed part is one word, though its first half would fit.
      {"Load File   (FUNC F1)", "Load File   (FUNC ", "Load File\n(FUNC F1)"},
      {"Purge File (FUNC F3)", "Purge File (FUNC ", "Purge File\n(FUNC F3)"},
      {"Purge File (FUNC F3)", "Purge ", "Purge\nFile\n(FUNC F3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The room is the width of room_for plus 4 pixels. The button is made room + 16 pixels wide,
    // converted back to twips at 15 per pixel.
    const int room = m.horizontalAdvance(c.room_for) + 4;
    form.Command1.Move(120, 480, (room + 16) * 15, 615);
    form.Command1.SetCaption(c.caption);
    Settle();
    // Line breaks appear as '\n' in the widget's text.
    EXPECT_EQ(button->text().toStdString(), c.shown);
  }
  // Widened, the caption goes back onto one line.
  form.Command1.SetCaption("   Communication            Check");
  // 6000 twips is 400 pixels, enough for the caption on one line.
  form.Command1.Move(120, 480, 6000, 615);
  Settle();
  EXPECT_EQ(button->text(), "   Communication            Check");
  // The model kept the caption as set, through every wrap.
  EXPECT_EQ(form.Command1.Caption(), "   Communication            Check");
}

// The model keeps the whole caption; only what the label shows is cut, and
// cut again to the room it has whenever that changes.
TEST_F(FormsViewTest, AOneLineLabelShortensItsCaptionInTheMiddleToItsRoom) {
  Show();
  auto* label = Widget<QLabel>(form.Label1);
  // Long enough that it fits at 600 pixels but not at 40.
  const std::string path = "/dev/serial/by-id/usb-0403_6001_A50285BI-if00-port0";
  form.Label1.SetOneLine(true);
  form.Label1.SetCaption(path);
  const QFontMetrics m(label->font());
  // Each width is in pixels and set in twips. For example, 80 pixels is 1200 twips. The widths
  // narrow and then widen, so the cut is redone from the whole caption each time.
  for (const int width_px : {80, 40, 600}) {
    SCOPED_TRACE(width_px);
    form.Label1.SetWidth(width_px * 15);
    Settle();
    const QString shown = label->text();
    EXPECT_FALSE(label->wordWrap());
    // Whatever is shown never runs past the label's width.
    EXPECT_LE(m.horizontalAdvance(shown), width_px) << shown.toStdString();
    // Text that fits is shown whole. Text that does not fit gets an ellipsis (U+2026) inside it
    // and keeps its last character, so the cut is in the middle.
    if (m.horizontalAdvance(QString::fromStdString(path)) <= width_px) {
      EXPECT_EQ(shown.toStdString(), path);
    } else {
      EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
      EXPECT_TRUE(shown.endsWith("0")) << shown.toStdString();
    }
    EXPECT_EQ(form.Label1.Caption(), path);
  }
  // The design's wrapping label comes back with the next load.
  form.Unload();
  Arrange(form, folder.path);
  Show();
  EXPECT_TRUE(Widget<QLabel>(form.Label1)->wordWrap());
}

TEST_F(FormsViewTest, ClicksRaiseTheModelsEvents) {
  Show();
  QTest::mouseClick(Widget<QPushButton>(form.Command1), Qt::LeftButton);
  EXPECT_EQ(form.log, Log{"Command1_Click"});
  // The clicked button becomes the form's active control.
  EXPECT_EQ(form.ActiveControl(), &form.Command1);

  form.log.clear();
  auto* check = Widget<QCheckBox>(form.Check1);
  // A click on the indicator checks the box and raises Click.
  QTest::mouseClick(check, Qt::LeftButton, {}, Indicator(check));
  EXPECT_EQ(form.Check1.Value(), platform::kChecked);
  // The second click of a double click is the DblClick alone.
  DoubleClick(check, Indicator(check));
  // Trace: the first click of DoubleClick raises Click and unchecks the box. The double-click
  // press raises DblClick alone and toggles nothing, so the box ends unchecked.
  EXPECT_EQ(form.log, (Log{"Check1_Click", "Check1_Click", "Check1_DblClick"}));
  EXPECT_EQ(form.Check1.Value(), platform::kUnchecked);
  EXPECT_EQ(check->checkState(), Qt::Unchecked);

  form.log.clear();
  auto* option = Widget<QRadioButton>(form.Option1(1));
  QTest::mouseClick(option, Qt::LeftButton, {}, Indicator(option));
  EXPECT_EQ(form.log, Log{"Option1_Click 1"});
  EXPECT_FALSE(Widget<QRadioButton>(form.Option1(0))->isChecked());
  EXPECT_FALSE(form.Option1(0).Value());

  // Clicking the selected option again changes nothing, and the widget,
  // which Qt would have unchecked, keeps the model's state.
  form.log.clear();
  // Qt would uncheck an exclusive button clicked again. The view keeps the model's checked state
  // and raises nothing.
  QTest::mouseClick(option, Qt::LeftButton, {}, Indicator(option));
  EXPECT_TRUE(form.log.empty());
  EXPECT_TRUE(Widget<QRadioButton>(form.Option1(1))->isChecked());

  form.log.clear();
  auto* list = Widget<QListWidget>(form.List1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  Settle();
  EXPECT_EQ(form.log, Log{"List1_Click"});
  EXPECT_EQ(form.List1.ListIndex(), 1);

  // Multi-select: each click toggles its entry.
  form.List1.SetMulti(platform::MultiSelect::kSimple);
  form.log.clear();
  // Row 0 on, row 2 on, row 0 off. That is three Clicks, ending with only row 2 selected.
  for (int row : {0, 2, 0}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
    Settle();
  }
  EXPECT_EQ(form.log, (Log{"List1_Click", "List1_Click", "List1_Click"}));
  EXPECT_FALSE(form.List1.Selected(0));
  EXPECT_TRUE(form.List1.Selected(2));
  EXPECT_FALSE(list->item(0)->isSelected());
  EXPECT_TRUE(list->item(2)->isSelected());

  form.log.clear();
  // A disabled button takes no click, so nothing reaches the model.
  form.Command1.SetEnabled(false);
  QTest::mouseClick(Widget<QPushButton>(form.Command1), Qt::LeftButton);
  EXPECT_TRUE(form.log.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(FormsViewTest, TypedKeysGoThroughKeyPressWhichMayReplaceOrDropThem) {
  Show();
  // The handler gets the key by reference. Changing it replaces the typed character, and 0 drops
  // it.
  form.on_key_press = [](int& key) {
    if (key == 'a') key = 'A';
    if (key == 'x') key = 0;
  };
  auto* edit = Widget<QLineEdit>(form.Text1);
  // 'a' arrives as 'A', 'x' is dropped, and 'b' is kept, giving "Ab".
  QTest::keyClicks(edit, "axb");
  EXPECT_EQ(form.Text1.Text(), "Ab");
  EXPECT_EQ(edit->text(), "Ab");
  // A dropped key still raises KeyPress but no Change.
  EXPECT_EQ(form.log, (Log{"Text1_KeyPress 97", "Text1_Change", "Text1_KeyPress 120",
                           "Text1_KeyPress 98", "Text1_Change"}));

  // The caret moves in Qt and the model follows; keys edit at the caret.
  QTest::keyClick(edit, Qt::Key_Home);
  // The caret moved in Qt, and the model's SelStart follows it.
  EXPECT_EQ(form.Text1.SelStart(), 0);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text(), "b");
  // Trace: the caret is at 0 before "b". The letters c to i go in ahead of it, making "cdefghib"
  // at eight characters. Then j and k are refused by MaxLength.
  QTest::keyClicks(edit, "cdefghijk");  // MaxLength 8 refuses the rest
  EXPECT_EQ(form.Text1.Text(), "cdefghib");
  EXPECT_EQ(edit->text(), "cdefghib");
  // The caret is after 'i', so Backspace removes 'i' and leaves the caret at 6.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "cdefghb");
  EXPECT_EQ(edit->cursorPosition(), 6);

  // Selecting with the keyboard, then typing over the selection.
  QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
  // Shift+Left from 6 selects the 'h' at 5, one character long.
  EXPECT_EQ(form.Text1.SelStart(), 5);
  EXPECT_EQ(form.Text1.SelLength(), 1);
  QTest::keyClick(edit, Qt::Key_Z);
  EXPECT_EQ(edit->text(), "cdefgzb");

  form.log.clear();
  // Return raises KeyPress 13 and changes no text.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(form.log, Log{"Text1_KeyPress 13"});

  form.log.clear();
  // A locked box raises no KeyPress and keeps its text.
  form.Text1.SetLocked(true);
  QTest::keyClicks(edit, "qq");
  EXPECT_TRUE(form.log.empty());
  EXPECT_EQ(edit->text(), "cdefgzb");
}

TEST_F(FormsViewTest, ComboChoiceFromThePopupAndRefusedWhileLocked) {
  Show();
  auto* combo = Widget<QComboBox>(form.Combo1);
  // Opening the popup raises DropDown before any choice is made.
  combo->showPopup();
  EXPECT_EQ(form.log, Log{"Combo1_DropDown"});
  QAbstractItemView* list = combo->view();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(combo->model()->index(2, 0)).center());
  Settle();
  EXPECT_EQ(form.log, (Log{"Combo1_DropDown", "Combo1_Click"}));
  EXPECT_EQ(form.Combo1.ListIndex(), 2);
  EXPECT_EQ(combo->currentIndex(), 2);

  // Locked: Qt moves to the next entry, the model refuses, the widget follows
  // the model.
  form.log.clear();
  // Up would move Qt to another entry. The model refuses the change, raises nothing, and the view
  // sets Qt back to entry 2.
  form.Combo1.SetLocked(true);
  QTest::keyClick(combo, Qt::Key_Up);
  Settle();
  EXPECT_TRUE(form.log.empty());
  EXPECT_EQ(combo->currentIndex(), 2);

  // Typing into the editable box changes its text; a typed entry's name
  // selects that entry without a Click.
  form.log.clear();
  auto* editable = Widget<QComboBox>(form.Combo2);
  // Each typed character raises a Change, four in all. The full text then matches entry 1, which
  // becomes the ListIndex without a Click.
  QTest::keyClicks(editable->lineEdit(), "Beta");
  EXPECT_EQ(form.Combo2.Text(), "Beta");
  EXPECT_EQ(form.Combo2.ListIndex(), 1);
  EXPECT_EQ(form.Count("Combo2_Change"), 4);
  EXPECT_EQ(form.Count("Combo2_Click"), 0);
  EXPECT_EQ(editable->currentIndex(), 1);

  // A drop-down handler that refills the list shows the new entries at once.
  form.Combo2.OnDropDown = [&] { form.Combo2.AddItem("Fresh"); };
  Widget<QComboBox>(form.Combo2)->showPopup();
  EXPECT_EQ(Widget<QComboBox>(form.Combo2)->count(), 3);
  // Closes the popup so it does not stay open after the test.
  Widget<QComboBox>(form.Combo2)->hidePopup();
}

TEST_F(FormsViewTest, TabClicksAreRefusedOnDisabledTabsAndAHandlerMaySelectAgain) {
  Show();
  form.SSTab1.SetTabEnabled(2, false);
  QTabBar* bar = Widget<QWidget>(form.SSTab1)->findChild<QTabBar*>();
  // A click on a disabled tab moves neither the model nor the bar, and raises nothing.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(form.SSTab1.Tab(), 0);
  EXPECT_EQ(bar->currentIndex(), 0);
  EXPECT_TRUE(form.log.empty());

  // Click logs the tab left behind, 0, and Text3's page shows.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(form.log, Log{"SSTab1_Click 0"});
  EXPECT_TRUE(Widget<QLineEdit>(form.Text3)->isVisible());

  // The program turns the operator back to the first tab.
  form.log.clear();
  form.SSTab1.SetTabEnabled(2, true);
  // Trace: clicking tab 2 logs "SSTab1_Click 1". The handler's SetTab(0) then logs "SSTab1_Click
  // 2", and the bar follows the model back to 0.
  form.on_tab_click = [&](int previous) {
    if (form.SSTab1.Tab() == 2) form.SSTab1.SetTab(0);
  };
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(form.log, (Log{"SSTab1_Click 1", "SSTab1_Click 2"}));
  EXPECT_EQ(bar->currentIndex(), 0);
  EXPECT_FALSE(Widget<QLineEdit>(form.Text3)->isVisible());
}

TEST_F(FormsViewTest, TreeClicksRaiseNodeClickAndTheRightButtonPopsUpAMenu) {
  Show();
  AddNodes();
  // Root is expanded first, so its children have rows to click.
  form.TreeView1.Nodes("root").SetExpanded(true);
  Settle();
  ClickItem(Item("CONFIG.INI"));
  // A left click raises NodeClick, then MouseUp with button 1.
  EXPECT_EQ(form.log, (Log{"TreeView1_NodeClick cfg", "TreeView1_MouseUp 1"}));
  EXPECT_EQ(form.TreeView1.SelectedItem().Key(), "cfg");

  // The operator opens a node: the model hears it.
  QTreeWidgetItem* bin = Item("BIN");
  EXPECT_FALSE(form.TreeView1.Nodes("bin").Expanded());
  // An expand done in Qt is reported to the model.
  Widget<QTreeWidget>(form.TreeView1)->expandItem(bin);
  Settle();
  EXPECT_TRUE(form.TreeView1.Nodes("bin").Expanded());

  // Pictures come from the image list's files.
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  const fs::path picture = folder.path / "red.png";
  ASSERT_TRUE(red.save(QString::fromStdString(picture.string())));
  // The node names the picture by its image-list key, and the view loads the file behind that key.
  form.ImageList1.Add("red", picture.string());
  form.TreeView1.Add("", platform::Relation::kNext, "pic", "Picture", "red");
  Settle();
  EXPECT_EQ(Item("Picture")->icon(0).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));

  // The right button selects nothing in the model; the handler pops up mnuPop.
  form.log.clear();
  // A right click raises only MouseUp with button 2. The selection stays on cfg in both the model
  // and the tree.
  ClickItem(Item("FW.HEX"), Qt::RightButton);
  EXPECT_EQ(form.log, Log{"TreeView1_MouseUp 2"});
  EXPECT_EQ(form.TreeView1.SelectedItem().Key(), "cfg");
  EXPECT_EQ(Widget<QTreeWidget>(form.TreeView1)->currentItem()->text(0), "CONFIG.INI");
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->actions().size(), 2);
  EXPECT_EQ(popup->actions()[1]->text(), "B");
  // Triggering the first entry raises mnuPop_A_Click. Closing the popup leaves no popup open for
  // later steps.
  popup->actions()[0]->trigger();
  popup->close();
  EXPECT_EQ(form.log, (Log{"TreeView1_MouseUp 2", "mnuPop_A_Click"}));
}

// The view tells where a node's row lies in its window, so that a test can
// point at it as an operator does: a click there reaches that node. A node
// inside a closed branch, an unknown key and a form never shown have none.
TEST_F(FormsViewTest, ANodesRowIsWhereTheViewSaysItIs) {
  AddNodes();
  // The form is not shown yet, so no node has a rectangle.
  EXPECT_TRUE(view.NodeRect(form.TreeView1, "root").isEmpty());
  Show();
  form.TreeView1.Nodes("root").SetExpanded(true);
  Settle();
  const QRect root = view.NodeRect(form.TreeView1, "root");
  const QRect bin = view.NodeRect(form.TreeView1, "bin");
  const QRect cfg = view.NodeRect(form.TreeView1, "cfg");
  ASSERT_FALSE(root.isEmpty());
  // Rows follow one another with no gap: bin right below root, then cfg.
  EXPECT_EQ(bin.top(), root.bottom() + 1);
  EXPECT_EQ(cfg.top(), bin.bottom() + 1);
  EXPECT_GT(bin.left(), root.left()) << "a child sits further in";
  // fw is inside the closed bin branch, so it has no rectangle, and neither does an unknown key.
  EXPECT_TRUE(view.NodeRect(form.TreeView1, "fw").isEmpty());
  EXPECT_TRUE(view.NodeRect(form.TreeView1, "nothing").isEmpty());

  QWidget* window = view.WindowOf(form);
  ASSERT_NE(window, nullptr);
  for (const char* key : {"cfg", "bin"}) {
    SCOPED_TRACE(key);
    form.log.clear();
    // NodeRect is in window coordinates. childAt finds the widget under that point, and mapFrom
    // turns the point into that widget's own coordinates.
    const QPoint at = view.NodeRect(form.TreeView1, key).center();
    QWidget* under = window->childAt(at);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, at));
    Settle();
    EXPECT_EQ(form.TreeView1.SelectedItem().Key(), key);
    ASSERT_FALSE(form.log.empty());
    EXPECT_EQ(form.log.front(), std::string("TreeView1_NodeClick ") + key);
  }
}

TEST_F(FormsViewTest, ANodeClickHandlerMayRefillTheTree) {
  // The device folder tree fills a folder when it is clicked.
  Show();
  AddNodes();
  // The handler clears the tree while the view is handling a click on one of its items. The view
  // must finish without touching the removed item.
  form.TreeView1.OnNodeClick = [&](platform::TreeNode node) {
    const std::string key = node.Key();
    form.TreeView1.Clear();
    form.TreeView1.Add("", platform::Relation::kChild, "new", "Reread " + key);
    form.TreeView1.Nodes("new").SetSelected(true);
  };
  ClickItem(Item("Device"));
  auto* tree = Widget<QTreeWidget>(form.TreeView1);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  // "root" is the key of the clicked node, "Device".
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Reread root");
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  EXPECT_TRUE(errors.empty());
}

TEST_F(FormsViewTest, FolderAndFileListsTakeClicksAndDoubleClicks) {
  Show();
  auto* files = Widget<QListWidget>(form.File1);
  // Files are listed as boot.hex, data.mot, notes.txt, so row 1 is data.mot.
  QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                    files->visualItemRect(files->item(1)).center());
  Settle();
  EXPECT_EQ(form.File1.FileName(), "data.mot");
  EXPECT_EQ(form.log, Log{"File1_Click"});

  auto* dirs = Widget<QListWidget>(form.Dir1);
  // alpha and beta are the last two rows, so alpha is second from the end.
  QListWidgetItem* alpha = dirs->item(dirs->count() - 2);
  form.log.clear();
  DoubleClick(dirs->viewport(), dirs->visualItemRect(alpha).center());
  Settle();
  // A double click on a folder raises Click, then Change, and opens that folder.
  EXPECT_EQ(form.log, (Log{"Dir1_Click", "Dir1_Change"}));
  EXPECT_EQ(form.Dir1.Path(), (folder.path / "alpha").string());
  EXPECT_EQ(dirs->currentItem()->text().trimmed(), "alpha");
  // alpha has no sub-folders, so its own row is the last.
  EXPECT_EQ(dirs->count(), dirs->currentRow() + 1);  // no sub-folders
}

TEST_F(FormsViewTest, TheCloseButtonAsksQueryUnload) {
  Show();
  QWidget* window = view.WindowOf(form);
  int cancel_with = 1;
  // The handler cancels the close by setting its cancel argument to a non-zero value.
  form.on_query_unload = [&](int& cancel, int) { cancel = cancel_with; };
  // close() returns false when QueryUnload cancels, and the window stays.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(form.log, Log{"Form_QueryUnload 0"});
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(form.IsShown());

  cancel_with = 0;
  // With cancel 0, the form unloads and its window hides.
  window->close();
  EXPECT_FALSE(form.IsLoaded());
  EXPECT_FALSE(window->isVisible());

  // A form whose close command is off ignores the button.
  Show();
  // Turning the close command off removes the title bar's close button. A close is then ignored
  // without asking QueryUnload.
  form.SetCloseEnabled(false);
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(window->isVisible());
  form.log.clear();
  window->close();
  EXPECT_TRUE(form.log.empty());
}

TEST_F(FormsViewTest, AModalFormShownFromATimerBlocksTheOthersUntilItHides) {
  Show();
  SecondForm& dialog = forms.Get<SecondForm>();
  dialog.SetCaption("Dialog");
  bool checked = false;
  // Activate runs as ShowModal opens the dialog. The single shot is queued and runs inside
  // ShowModal's nested wait, which is the only place these checks can run.
  dialog.on_activate = [&] {
    QTimer::singleShot(0, [&] {
      // Inside the modal wait: the dialog is a modal window over the form.
      QWidget* modal = view.WindowOf(dialog);
      EXPECT_EQ(QApplication::activeModalWidget(), modal);
      EXPECT_EQ(modal->windowModality(), Qt::ApplicationModal);
      // A click on the form under the modal dialog must not reach its handler.
      QTest::mouseClick(Widget<QPushButton>(form.Command1), Qt::LeftButton);
      EXPECT_EQ(form.Count("Command1_Click"), 0);
      checked = true;
      // Clicking the dialog's own button hides it, which ends the modal wait.
      QTest::mouseClick(Widget<QPushButton>(dialog.Command1), Qt::LeftButton);
    });
  };
  dialog.Command1.OnClick = [&] { dialog.Hide(); };

  bool returned = false;
  platform::Timer timer(*loop, 100);
  timer.OnTick = [&] {
    // Disabling the timer first stops it ticking again while ShowModal turns the loop.
    timer.SetEnabled(false);
    dialog.ShowModal();
    returned = true;
  };
  timer.SetEnabled(true);
  EXPECT_TRUE(loop->WaitUntil([&] { return returned; }, 10'000));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(view.WindowOf(dialog)->isVisible());
  // Once hidden, the dialog is no longer modal, so the form takes clicks again.
  EXPECT_EQ(view.WindowOf(dialog)->windowModality(), Qt::NonModal);
  // Activation goes back to the form the dialog was opened over.
  EXPECT_EQ(forms.ActiveForm(), &form);
  Settle();
  QTest::mouseClick(Widget<QPushButton>(form.Command1), Qt::LeftButton);
  EXPECT_EQ(form.Count("Command1_Click"), 1);
}

TEST_F(FormsViewTest, TheOperatorActivatingAnotherWindowActivatesItsForm) {
  Show();
  SecondForm& other = forms.Get<SecondForm>();
  other.Show();
  Settle();
  EXPECT_EQ(forms.ActiveForm(), &other);
  // Showing `other` made it active. Qt's later activation events for it raise no Activate on the
  // first form.
  EXPECT_EQ(form.Count("Form_Activate"), 0);  // Qt catching up is no activation

  // The operator activating the window counts: the form becomes active and raises Activate once.
  view.WindowOf(form)->activateWindow();
  Settle();
  EXPECT_EQ(forms.ActiveForm(), &form);
  EXPECT_EQ(form.Count("Form_Activate"), 1);
}

TEST_F(FormsViewTest, VisibleTopLevelMenusMakeAMenuBarAboveTheControls) {
  form.mnuPop.SetVisible(true);
  form.mnuPop_B.SetEnabled(false);
  Show();
  QWidget* window = view.WindowOf(form);
  auto* bar = window->findChild<QMenuBar*>();
  ASSERT_TRUE(bar->isVisible());
  // The controls move down by the bar's height.
  EXPECT_EQ(Widget<QPushButton>(form.Command1)->mapTo(window, QPoint(0, 0)),
            QPoint(8, bar->height() + 32));
  EXPECT_EQ(window->height(), 7000 / 15 - 27 - 19 + bar->height());  // Height counts the bar
  EXPECT_EQ(view.ActionOf(form.mnuPop)->text(), "Pop");
  EXPECT_FALSE(view.ActionOf(form.mnuPop_B)->isEnabled());

  view.ActionOf(form.mnuPop_A)->trigger();
  EXPECT_EQ(form.log, Log{"mnuPop_A_Click"});

  // Hiding the only visible top-level menu hides the bar, and the height comes back to the
  // bar-less value.
  form.mnuPop.SetVisible(false);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(window->height(), 7000 / 15 - 27);
}

TEST_F(FormsViewTest, FocusFollowsTheProgramAndTheOperator) {
  Show();
  ASSERT_TRUE(view.WindowOf(form)->isActiveWindow());
  form.Text1.SetFocus();
  EXPECT_EQ(QApplication::focusWidget(), Widget<QLineEdit>(form.Text1));
  // Focus set by the program raises no focus events.
  EXPECT_TRUE(form.log.empty());

  auto* list = Widget<QListWidget>(form.List1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  Settle();
  EXPECT_EQ(form.ActiveControl(), &form.List1);
  // Focus moved by the operator raises LostFocus on the control that had it, before the list's
  // Click.
  EXPECT_EQ(form.log, (Log{"Text1_LostFocus", "List1_Click"}));

  // The Tab key goes through the controls in declaration order, in and out
  // of containers.
  form.Check1.SetFocus();
  // From Check1, Tab goes into Frame1 and lands on its first option.
  QTest::keyClick(Widget<QCheckBox>(form.Check1), Qt::Key_Tab);
  EXPECT_EQ(form.ActiveControl(), &form.Option1(0));
  form.Text2.SetFocus();
  // From Text2, Tab leaves and reaches SSTab1.
  QTest::keyClick(Widget<QLineEdit>(form.Text2), Qt::Key_Tab);
  EXPECT_EQ(form.ActiveControl(), &form.SSTab1);
}

TEST_F(FormsViewTest, WhatAHandlerThrowsIsReported) {
  Show();
  // The error thrown in the handler is caught around the click and reported with its message in
  // errors.
  form.Command1.OnClick = [] { throw platform::ControlError("Invalid property value"); };
  QTest::mouseClick(Widget<QPushButton>(form.Command1), Qt::LeftButton);
  EXPECT_EQ(errors, std::vector<std::string>{"Invalid property value"});
}

TEST_F(FormsViewTest, ScreenshotOfTheSampleForm) {
  // The model is filled before Show, so the window is first drawn with these values.
  form.Text1.SetText("A55AH");
  form.Text2.SetText("COM1");
  form.Label1.SetCaption("Port:");
  form.Combo1.SetListIndex(1);
  form.Combo2.SetText("Alpha");
  form.List1.SetListIndex(2);
  form.Check1.SetValue(platform::kChecked);
  form.SSTab1.SetTabEnabled(2, false);
  form.ProgressBar1.SetValue(60);
  AddNodes();
  form.TreeView1.Nodes("cfg").SetSelected(true);
  form.TreeView1.Nodes("bin").SetExpanded(true);
  Show();

  // GUI_TEST_OUTPUT_DIR comes from the build, and the picture stays there for a look.
  const std::string path = std::string(GUI_TEST_OUTPUT_DIR) + "/sample_form.png";
  ASSERT_TRUE(gui::SaveScreenshot(view, form, path));
  QImage shot(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  // The grab is in device pixels, so it is the window's size times the ratio.
  EXPECT_EQ(shot.size(), view.WindowOf(form)->size() * shot.devicePixelRatio());
  QSet<QRgb> colours;
  // Every third pixel is enough to show more than one colour, so the picture is not blank.
  for (int y = 0; y < shot.height(); y += 3)
    for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 1);

  form.Hide();
  EXPECT_FALSE(gui::SaveScreenshot(view, form, path));  // nothing shown to take
}

}  // namespace
