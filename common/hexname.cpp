/*
 * Converts hex text to numbers and back, converts name fields between hex-held code page 932 bytes
 * and UTF-8, and checks names, paths and parameter lines. HexDigitValue underlies the private
 * HexNumber and AllHex, which the parsers here build on. The conversions share no state between
 * calls: each name conversion builds its own character converter.
 */
#include "common/hexname.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "platform/text_encoding.h"

namespace common {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

namespace {

// The value of an all-hex text, or -1.
std::int64_t HexNumber(std::string_view s) {
  // Empty text gives 0. Every caller here passes two or four characters, so n stays far inside
  // int64.
  std::int64_t n = 0;
  for (char c : s) {
    int d = HexDigitValue(c);
    if (d < 0) return -1;
    n = n * 16 + d;
  }
  return n;
}

bool AllHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

double RoundHalfEven(double v) {
  double r = std::floor(v);
  double diff = v - r;
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while -2.5 floors to -3, whose odd
  // value moves it up to -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return r;
}

bool FitsInt32(double r) { return r >= -2147483648.0 && r <= 2147483647.0; }

bool HasAny(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

}  // namespace

// Pads to eight digits and reads two four-digit halves: "1A" becomes "0000001A", high 0 and low
// 26, so 26. From a longer text like "123456789" only "23456789" is kept.
double HexToDbl(std::string_view text) {
  std::string t = "00000000";
  t += text;
  t = t.substr(t.size() - 8);
  std::int64_t high = HexNumber(std::string_view(t).substr(0, 4));
  std::int64_t low = HexNumber(std::string_view(t).substr(4, 4));
  if (high < 0 || low < 0) return 0;
  return static_cast<double>(high) * 65536.0 + static_cast<double>(low);
}

std::string DblToHex(double value) {
  if (std::isnan(value)) return "0";
  double r = RoundHalfEven(value);
  // An out-of-range value gets a second try 2^32 lower: 4294967295 rounds past the int32 maximum,
  // becomes -1 and prints FFFFFFFF, the same as -1 itself.
  if (!FitsInt32(r)) {
    r = RoundHalfEven(value - 4294967296.0);
    if (!FitsInt32(r)) return "0";
  }
  // Goes through int32 because r now lies in its range; the int32 to uint32 conversion then yields
  // the two's-complement pattern of a negative r.
  auto pattern = static_cast<std::uint32_t>(static_cast<std::int32_t>(r));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(pattern));
  return buf;
}

bool Ascii_Check(std::string_view text) {
  // Reading unsigned char puts every byte of a multi-byte UTF-8 character at 128 or more, so such
  // text fails; 127 itself passes.
  for (unsigned char c : text)
    if (c < 32 || c > 127) return false;
  return true;
}

bool FileName_Check(std::string_view name) {
  if (name == "." || name == "..") return false;
  return !HasAny(name, "%\\/,;:*?<>|\"") && !Has_Control(name);
}

bool FullPath_Check(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  // "/" alone passes because its rest is empty; slashes after the first one are allowed.
  return !HasAny(path.substr(1), "%\\,;:*?<>|\"");
}

std::string FileName_Get(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  return std::string(path.substr(slash + 1));
}

std::string ByteToMoji(std::string_view moji) {
  platform::CharConverter cv("UTF-8", "CP932");
  std::string out;
  std::size_t pairs = moji.size() / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    std::string_view unit = moji.substr(2 * i, 2);
    // A pair starting with '8' takes the next pair along when one remains, so "8140" is read as
    // one two-byte code. A final "8x" with nothing after it stays a one-byte code, and an odd last
    // character is dropped because only whole pairs count.
    if (unit[0] == '8' && i + 1 < pairs) {
      unit = moji.substr(2 * i, 4);
      ++i;
    } else if (unit == "00") {
      continue;
    }
    std::int64_t code = HexNumber(unit);
    if (code < 0) continue;  // blanks padding a field
    std::string bytes;
    if (unit.size() == 4) bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    if (!cv.Convert(bytes, &out)) out += '?';
  }
  return out;
}

std::string MojiToByte(std::string_view text, int width) {
  static const char kHex[] = "0123456789ABCDEF";
  if (width <= 0) return "";
  platform::CharConverter cv("CP932", "UTF-8");
  std::string hex;
  std::size_t limit = static_cast<std::size_t>(width);
  // The width counts hex characters and is checked only between characters, so a two-byte
  // character may overshoot it; the resize below trims that, as it does for an odd width: "A" at
  // width 3 gives "41", is padded to "4100", then cut to "410".
  for (std::size_t i = 0; i < text.size() && hex.size() < limit;) {
    std::size_t len = platform::Utf8Length(static_cast<unsigned char>(text[i]));
    bool whole = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; whole && k < len; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    std::string bytes;
    // A broken UTF-8 sequence or a failed conversion yields one '?', hex 3F. A broken sequence
    // advances by one byte only, so the next byte is tried as a fresh start.
    if (!whole || !cv.Convert(text.substr(i, len), &bytes)) bytes.assign(1, '?');
    i += whole ? len : 1;
    for (unsigned char b : bytes) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
  }
  while (hex.size() < limit) hex += "00";
  hex.resize(limit);
  return hex;
}

int Param_Line_Sum(std::string_view data) {
  int sum = 0;
  // Reads at most 32 pairs, the 64 data characters. The b > 0 test drops non-hex pairs, which
  // HexNumber returns as -1.
  for (std::size_t i = 0; i < 32 && 2 * i + 2 <= data.size(); ++i) {
    std::int64_t b = HexNumber(data.substr(2 * i, 2));
    if (b > 0) sum += static_cast<int>(b);
  }
  // Equals the low byte of -sum: for a sum of 0x1F0 the low byte F0 flips to 0F, and adding 1
  // gives 0x10.
  return ((sum ^ 255) + 1) & 255;
}

bool Param_Line_Check(std::string_view line) {
  // Only the first 66 characters are checked; more may follow.
  if (line.size() < 66 || !AllHex(line.substr(0, 66))) return false;
  return Param_Line_Sum(line.substr(0, 64)) == HexNumber(line.substr(64, 2));
}

std::optional<std::int64_t> Reg_Number(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Allowing up to 18 digits keeps n below 10^18, inside int64. A lone sign or blanks only leave
  // empty text and give nullopt; " -42 " gives -42.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

}  // namespace common
