/*
 * Converts parameter-field text to and from numbers: 8-digit hex addresses, hex and decimal codes,
 * 8.3 names, tenths and leading decimals. The functions stand alone and share only the 2^32
 * constant, so each can be called in any order.
 */
#include "params/display.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/hexname.h"
#include "common/text.h"

namespace params {

using common::Trim;

namespace {
constexpr double k2To32 = 4294967296.0;

}  // namespace

std::string Addr_Disp(double value) {
  // fmod keeps the sign of its first operand, so a negative remainder is lifted into range: -1
  // becomes 4294967295, shown as "FFFFFFFF".
  value = std::fmod(value, k2To32);
  if (value < 0) value += k2To32;
  std::string hex = common::DblToHex(value);
  // A shorter hex result is zero-padded on the left: 255 gives "FF", then "000000FF".
  if (hex.size() < 8) hex.insert(0, 8 - hex.size(), '0');
  return hex;
}

bool All_Hex(std::string_view text) {
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

int Dec_Code(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int v = 0;
  // Digits stop being read once v reaches 10^8, which keeps v below INT_MAX: "1234567890" stops at
  // 123456789.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000; ++i)
    v = v * 10 + (text[i] - '0');
  return v;
}

std::optional<int> Hex_Value(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return std::nullopt;
    v = v * 16 + d;
  }
  // Four digits are reinterpreted as signed 16-bit: "FFFF" is 65535, read back as -1, while "7FFF"
  // stays 32767; fewer digits are never negative.
  if (text.size() == 4) return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  return v;
}

std::string Short_Name(std::string_view name) {
  // Only the first 11 characters count: "ABCDEFGHTXT" gives "ABCDEFGH.TXT".
  name = name.substr(0, 11);
  const std::string n = Trim(name.substr(0, 8));
  const std::string x = name.size() > 8 ? Trim(name.substr(8)) : "";
  return x.empty() ? n : n + "." + x;
}

std::string Tenths(int value) {
  char buf[16];
  // For example, 25 gives "2.5" and -7 gives "-0.7".
  std::snprintf(buf, sizeof buf, "%.1f", value / 10.0);
  return buf;
}

double Leading_Number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // A second point ends the number like any other character: "1.2.3" reads as 1.2.
    if (c == '.' && !point) {
      point = true;
    } else if (c < '0' || c > '9') {
      break;
    }
    number += c;
  }
  // A lone "." has no digits and counts as 0, like text with no leading number.
  return number.empty() || number == "." ? 0 : std::strtod(number.c_str(), nullptr);
}

}  // namespace params
