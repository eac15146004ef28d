// The key filters of the entry fields. A field's KeyPress handler passes the
// typed key code through one of them and keeps the result: the key itself,
// its upper-case letter, or 0 when the key is rejected, which also beeps on
// the field's form. Backspace (8) always passes.
#pragma once

#include <string>

#include "platform/forms_core.h"

namespace mainwin {

// Hex digits; a-f become A-F.
int data1_chk(int& key, platform::Form& form);
// Digits and letters; letters become upper case.
int data2_chk(int& key, platform::Form& form);
// Digits, letters and "."; letters become upper case.
int data2a_chk(int& key, platform::Form& form);
// Digits and ".".
int data3_chk(int& key, platform::Form& form);
// "0" and "1".
int data4_chk(int& key, platform::Form& form);
// Digits, letters, "_" and "-"; letters become upper case.
int data5_chk(int& key, platform::Form& form);
// Digits, letters, "_", "-", ":" and "\"; letters become upper case.
int data6_chk(int& key, platform::Form& form);

// The watchdog-period field's key filter (WDT_KeyPress): digits only; "."
// is rejected like any other key.
int WdtKeyFilter(int& key, platform::Form& form);
// The watchdog-period field's text after it loses the focus (WDT_LostFocus):
// the decimal text of its numeric value ("007" gives "7", "" gives "0").
std::string WdtLostFocusText(const std::string& text);

}  // namespace mainwin
