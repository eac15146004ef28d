// The device's texts in the windows, offscreen: what reaches Qt reads as the
// device meant it (code page 932 bytes as their characters, a stand-in where
// a byte has none), UTF-8 shows as it is, and the model keeps the device's
// bytes for sending back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "gui/qt_msgbox.h"
#include "gui/tests/view_bench.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "tests/support/sample_form.h"

// Named, so that its names stay its own in a unity batch.
namespace device_text_view {

using testsupport::SampleForm;

// What the device says, and how a window shows it.
struct Said {
  const char* what;
  std::string bytes;
  std::string shown;  // UTF-8
};

const std::vector<Said>& Device_Texts() {
  static const std::vector<Said> texts = {
      {"half-width katakana", "77:\xB1\xB2\xB3 ERR", "77:ｱｲｳ ERR"},
      {"a double-byte hiragana", "F\x82\xA0.BIN", "Fあ.BIN"},
      {"a stray lead byte at the end", "ERR\x82", "ERR?"},
      {"bytes without a character", "\x80\xA0\xFF", "???"},
      {"UTF-8 the program made",
       "\xC3\x9C"
       "bersicht \xE3\x83\xA6",
       "Übersicht ユ"},
  };
  return texts;
}

class DeviceTextView : public guitest::ViewBench {
 protected:
  void SetUp() override {
    ViewBench::SetUp();
    form.Label1.Move(120, 120, 6000, 255);
    form.List1.Move(120, 960, 3000, 1200);
    form.Combo1.Move(2760, 480, 3000, 315);
    form.TreeView1.Move(4260, 960, 2400, 4940);
    form.Show();
    Settle();
  }

  template <class W>
  W* Widget(const platform::Control& c) {
    W* w = dynamic_cast<W*>(view.WidgetOf(c));
    EXPECT_NE(w, nullptr) << c.Name();
    return w;
  }

  SampleForm& form = forms.Get<SampleForm>();
};

TEST_F(DeviceTextView, WindowsShowTheDevicesTextsAsItMeantThem) {
  struct Place {
    const char* what;
    std::function<void(SampleForm& f, const std::string& bytes)> put;
    std::function<QString()> shown;
  };
  const Place places[] = {
      {"a window's caption", [](SampleForm& f, const std::string& b) { f.SetCaption(b); },
       [this] { return view.WindowOf(form)->windowTitle(); }},
      {"a label", [](SampleForm& f, const std::string& b) { f.Label1.SetCaption(b); },
       [this] { return Widget<QLabel>(form.Label1)->text(); }},
      {"a list's row",
       [](SampleForm& f, const std::string& b) {
         f.List1.Clear();
         f.List1.AddItem("A.BIN");
         f.List1.AddItem(b);
       },
       [this] { return Widget<QListWidget>(form.List1)->item(1)->text(); }},
      {"a combo's entry",
       [](SampleForm& f, const std::string& b) {
         f.Combo1.Clear();
         f.Combo1.AddItem(b);
         f.Combo1.SetListIndex(0);
       },
       [this] { return Widget<QComboBox>(form.Combo1)->currentText(); }},
      {"a tree's node",
       [](SampleForm& f, const std::string& b) {
         f.TreeView1.Clear();
         f.TreeView1.Add("", platform::Relation::kChild, "root", b, "close");
       },
       [this] {
         auto* tree = Widget<QTreeWidget>(form.TreeView1);
         return tree->topLevelItemCount() > 0 ? tree->topLevelItem(0)->text(0) : QString();
       }},
  };
  for (const Place& place : places) {
    for (const Said& said : Device_Texts()) {
      SCOPED_TRACE(std::string(place.what) + ", " + said.what);
      place.put(form, said.bytes);
      Settle();
      EXPECT_EQ(place.shown().toStdString(), said.shown);
    }
  }
}

// The operator picks a row the device named: the model's text is the
// device's bytes, to go back to it as they came.
TEST_F(DeviceTextView, ARowPickedInTheWindowKeepsTheDevicesBytes) {
  const std::string name = "F\xB1\xB2\xB3\x82\xA0.BIN";
  form.List1.Clear();
  form.List1.AddItem("A.BIN");
  form.List1.AddItem(name);
  Settle();
  auto* list = Widget<QListWidget>(form.List1);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text().toStdString(), "Fｱｲｳあ.BIN");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  Settle();
  EXPECT_EQ(form.List1.ListIndex(), 1);
  EXPECT_EQ(form.List1.Text(), name);
  EXPECT_EQ(form.List1.List(1), name);
}

// A message box with the device's refusal and a title the program made.
TEST_F(DeviceTextView, AMessageBoxShowsTheDevicesText) {
  gui::QtMessageBoxes qt_boxes(*loop);
  for (const Said& said : Device_Texts()) {
    SCOPED_TRACE(said.what);
    QString text, title;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->text();
      title = box->windowTitle();
      QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(qt_boxes.Show(said.bytes, platform::kMbCritical, "Movra ERR"), platform::kIdOk);
    EXPECT_EQ(text.toStdString(), said.shown);
    EXPECT_EQ(title, "Movra ERR");
  }
}

}  // namespace device_text_view
