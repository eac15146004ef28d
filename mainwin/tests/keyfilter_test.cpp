/*
 * Checks the key filters and the watchdog lost-focus text from the key filter header. A table of
 * key codes is run through each filter, and every case checks the filter's return value, the key
 * after the call and the registry's beep count. Two further tests type strings into a text box
 * whose key-press handler calls a filter. The fixture builds a virtual event loop, scripted
 * message boxes and a form registry, then takes the Field form from that registry.
 */
#include "mainwin/keyfilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"

namespace mainwin {
namespace {

// A bare form with one text box, giving the filters a form to beep on and the typing tests a box
// to fill.
class Field : public platform::Form {
 public:
  explicit Field(platform::FormRegistry& forms) : Form(forms, "Field") {}
  platform::TextBox Text1{*this, "Text1"};
};

class KeyFilterTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order, so loop and boxes must stay above forms, which takes
  // both, and forms above form, which it hands out.
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  platform::FormRegistry forms{*loop, boxes};
  Field& form = forms.Get<Field>();
};

using FilterFn = int (*)(int&, platform::Form&);

// One filter call: the key passed in and the key expected back, where 0 stands for a rejected key.
struct KeyCase {
  const char* filter_name;
  FilterFn filter;
  int in;
  int out;  // 0: rejected with a beep
};

// Gives each failing parameter a readable name, e.g. data1_chk(102) -> 70 for 'f' coming back as
// 'F'.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.filter_name << "(" << c.in << ") -> " << c.out;
}

class KeyCaseTest : public KeyFilterTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCaseTest, KeyInKeyOutAndABeepOnRejection) {
  const KeyCase& c = GetParam();
  int key = c.in;
  EXPECT_EQ(c.filter(key, form), c.out);
  EXPECT_EQ(key, c.out);  // the key code itself is rewritten too
  // Each case gets a fresh fixture, so a rejected key must have beeped exactly once and an
  // accepted key never.
  EXPECT_EQ(forms.BeepCount(), c.out == 0 ? 1 : 0);
}

// Writes both the quoted name and the address of the filter, so F(data1_chk) fills filter_name and
// filter.
#define F(name) #name, &name
const KeyCase kKeyCases[] = {
    // Backspace passes every filter; other control codes none.
    {F(data1_chk), 8, 8},
    {F(data2_chk), 8, 8},
    {F(data2a_chk), 8, 8},
    {F(data3_chk), 8, 8},
    {F(data4_chk), 8, 8},
    {F(data5_chk), 8, 8},
    {F(data6_chk), 8, 8},
    {F(data1_chk), 13, 0},
    {F(data3_chk), 27, 0},
    {F(data6_chk), 9, 0},
    // Hex digits.
    {F(data1_chk), '7', '7'},
    {F(data1_chk), 'f', 'F'},
    {F(data1_chk), 'A', 'A'},
    {F(data1_chk), 'g', 0},
    {F(data1_chk), 'G', 0},
    {F(data1_chk), '.', 0},
    // Digits and letters.
    {F(data2_chk), 'z', 'Z'},
    {F(data2_chk), '0', '0'},
    {F(data2_chk), '.', 0},
    {F(data2_chk), ' ', 0},
    {F(data2_chk), 0xE9, 0},  // an accented letter is no A to Z
    {F(data2a_chk), '.', '.'},
    {F(data2a_chk), 'q', 'Q'},
    {F(data2a_chk), '-', 0},
    // Decimal numbers: dots pass, letters do not.
    {F(data3_chk), '.', '.'},
    {F(data3_chk), '5', '5'},
    {F(data3_chk), 'a', 0},
    {F(data3_chk), 'e', 0},
    // Binary digits.
    {F(data4_chk), '0', '0'},
    {F(data4_chk), '1', '1'},
    {F(data4_chk), '2', 0},
    // Names and paths.
    {F(data5_chk), '-', '-'},
    {F(data5_chk), '_', '_'},
    {F(data5_chk), 'm', 'M'},
    {F(data5_chk), '\\', 0},
    {F(data5_chk), ':', 0},
    {F(data5_chk), ' ', 0},
    {F(data6_chk), '\\', '\\'},
    {F(data6_chk), ':', ':'},
    {F(data6_chk), '-', '-'},
    {F(data6_chk), 'b', 'B'},
    {F(data6_chk), '/', 0},
    {F(data6_chk), ' ', 0},
    // The watchdog field: digits only.
    {F(WdtKeyFilter), '9', '9'},
    {F(WdtKeyFilter), '.', 0},
    {F(WdtKeyFilter), 8, 8},
    {F(WdtKeyFilter), 'a', 0},
};
#undef F

INSTANTIATE_TEST_SUITE_P(KeyFilters, KeyCaseTest, ::testing::ValuesIn(kKeyCases));

TEST_F(KeyFilterTest, DotsPassTheDecimalFilterAnyNumberOfTimes) {
  form.Show();
  // The handler drops data3_chk's return value and relies on the key being rewritten in place;
  // "1..2x" ends as "1..2" with one beep, so the zeroed 'x' was not inserted.
  form.Text1.OnKeyPress = [&](int& key) { data3_chk(key, form); };
  form.Text1.UserType("1..2x");
  EXPECT_EQ(form.Text1.Text(), "1..2");
  EXPECT_EQ(forms.BeepCount(), 1);
}

TEST_F(KeyFilterTest, HexFieldTypedThroughTheFilterHoldsUpperCaseDigitsOnly) {
  form.Show();
  // "1fg0" gives 1, F, a beep for g, then 0; the backspace then removes the 0, leaving "1F".
  form.Text1.OnKeyPress = [&](int& key) { key = data1_chk(key, form); };
  form.Text1.UserType("1fg0");
  form.Text1.UserKeyPress(8);
  EXPECT_EQ(form.Text1.Text(), "1F");
  EXPECT_EQ(forms.BeepCount(), 1);
}

struct WdtCase {
  const char* text;
  const char* shown;
};

class WdtLostFocusTest : public ::testing::TestWithParam<WdtCase> {};

// Per the cases, leading zeros and spaces drop, reading stops at a letter ("12a" gives "12"), no
// digits gives "0", and "-0" shows "0".
TEST_P(WdtLostFocusTest, ShowsTheNumericValue) {
  EXPECT_EQ(WdtLostFocusText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(KeyFilters, WdtLostFocusTest,
                         ::testing::Values(WdtCase{"007", "7"}, WdtCase{"", "0"},
                                           WdtCase{"000", "0"}, WdtCase{"100", "100"},
                                           WdtCase{"-1", "-1"}, WdtCase{"-0", "0"},
                                           WdtCase{" 12", "12"}, WdtCase{"12a", "12"},
                                           WdtCase{"abc", "0"}));

}  // namespace
}  // namespace mainwin
