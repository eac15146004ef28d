#include "mainwin/keyfilter.h"

#include <string_view>

namespace mainwin {
namespace {

constexpr int kBackspace = 8;

struct Rule {
  char last_letter;         // letters up to this one pass ('\0': none)
  bool digits;              // "0" to "9" pass
  bool binary;              // only "0" and "1" of the digits pass
  std::string_view extras;  // further characters, by their own code
};

// Letters are tested on their upper-case form, so a lower-case letter passes
// exactly when its capital does, and is then turned into that capital.
int Filter(int& key, platform::Form& form, const Rule& rule) {
  const int upper = key >= 'a' && key <= 'z' ? key - 32 : key;
  bool ok = key == kBackspace;
  if (rule.digits && upper >= '0' && upper <= (rule.binary ? '1' : '9')) ok = true;
  if (rule.last_letter && upper >= 'A' && upper <= rule.last_letter) ok = true;
  for (char c : rule.extras)
    if (key == static_cast<unsigned char>(c)) ok = true;
  if (!ok) {
    key = 0;
    form.Beep();
  } else if (upper != key && upper <= rule.last_letter) {
    key = upper;
  }
  return key;
}

}  // namespace

int data1_chk(int& key, platform::Form& form) { return Filter(key, form, {'F', true, false, ""}); }
int data2_chk(int& key, platform::Form& form) { return Filter(key, form, {'Z', true, false, ""}); }
int data2a_chk(int& key, platform::Form& form) {
  return Filter(key, form, {'Z', true, false, "."});
}
int data3_chk(int& key, platform::Form& form) {
  return Filter(key, form, {'\0', true, false, "."});
}
int data4_chk(int& key, platform::Form& form) { return Filter(key, form, {'\0', true, true, ""}); }
int data5_chk(int& key, platform::Form& form) {
  return Filter(key, form, {'Z', true, false, "_-"});
}
int data6_chk(int& key, platform::Form& form) {
  return Filter(key, form, {'Z', true, false, "_-:\\"});
}

int WdtKeyFilter(int& key, platform::Form& form) {
  if (key == '.') key = 0;
  return data3_chk(key, form);
}

std::string WdtLostFocusText(const std::string& text) {
  // The numeric value as the platform reads a text: blanks are skipped
  // anywhere, a leading sign is taken, reading stops at the first other
  // character.
  bool negative = false, seen_sign = false, seen_digit = false, in_fraction = false;
  std::string whole, fraction;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    if ((c == '-' || c == '+') && !seen_sign && !seen_digit && !in_fraction) {
      seen_sign = true;
      negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      seen_digit = true;
      (in_fraction ? fraction : whole) += c;
    } else if (c == '.' && !in_fraction) {
      in_fraction = true;
    } else {
      break;
    }
  }
  whole.erase(0, whole.find_first_not_of('0'));
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (whole.empty() && fraction.empty()) return "0";
  std::string out = negative ? "-" : "";
  out += whole.empty() ? "0" : whole;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

}  // namespace mainwin
