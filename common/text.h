// The small text helpers every subsystem uses on device answers and names.
// Positions are 1-based, as the device's answers are described and counted.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace common {

inline bool Has(std::string_view text, std::string_view mark) {
  return text.find(mark) != std::string_view::npos;
}

// At most len characters from the 1-based position start; "" when start is 0
// or beyond the end.
inline std::string Mid(std::string_view text, std::size_t start,
                       std::size_t len = std::string_view::npos) {
  if (start < 1 || start > text.size()) return std::string();
  return std::string(text.substr(start - 1, len));
}

inline std::string Left(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, n));
}

inline std::string Right(std::string_view text, std::size_t n) {
  return std::string(text.size() <= n ? text : text.substr(text.size() - n));
}

// Blanks (spaces only, unless told which characters) removed from both ends,
// from the left, from the right.
inline std::string Trim(std::string_view text, std::string_view blanks = " ") {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

inline std::string LTrim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

inline std::string RTrim(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

// ASCII letters only; bytes of 128 and above are left as they are.
inline std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

inline std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// True when text holds a character below 32 or DEL, which would end or
// split a command line on the wire.
inline bool Has_Control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
  });
}

}  // namespace common
