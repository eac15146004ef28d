// What the host sent and the device answered, read back from a device trace
// (devsim/trace.h): the lines of one way joined, since the link sends some
// commands one character at a time and one command may stand in several
// lines.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

namespace trace_bytes_detail {

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace trace_bytes_detail

// Undoes the trace's escapes.
inline std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char e = text[++i];
    switch (e) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x':
        if (i + 2 < text.size()) {
          out += static_cast<char>(trace_bytes_detail::HexDigit(text[i + 1]) * 16 +
                                   trace_bytes_detail::HexDigit(text[i + 2]));
          i += 2;
        }
        break;
      default:
        out += e;
    }
  }
  return out;
}

// Kept: as the trace writes them, which keeps control bytes readable in a
// comparison; Undone: the bytes themselves.
enum class Escapes { kKept, kUndone };

// Every byte one way ("H>D" the host sent, "D>H" the device answered), in
// order.
inline std::string TraceBytes(std::string_view trace, std::string_view way,
                              Escapes escapes = Escapes::kKept) {
  const std::string tag = std::string(way) + " \"";
  std::string out;
  std::istringstream lines{std::string(trace)};
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(tag);
    if (at == std::string::npos || line.size() < at + tag.size() + 1) continue;
    const std::string_view body =
        std::string_view(line).substr(at + tag.size(), line.size() - at - tag.size() - 1);
    if (escapes == Escapes::kUndone)
      out += Unescape(body);
    else
      out += body;
  }
  return out;
}

// Every byte the host sent.
inline std::string HostToDevice(std::string_view trace, Escapes escapes = Escapes::kKept) {
  return TraceBytes(trace, "H>D", escapes);
}

// The simulator's notes of a broken exchange in its trace: a missing or
// extra "@", input where none belongs.
inline std::vector<std::string> BrokenExchanges(std::string_view trace) {
  static const char* const kBroken[] = {
      "no \"@\" after an end mark", "\"@\" while no acknowledgement is expected",
      "no NUL acknowledgement", "input while a command runs", "\"[\" while no command runs"};
  std::vector<std::string> found;
  std::istringstream lines{std::string(trace)};
  for (std::string line; std::getline(lines, line);)
    for (const char* b : kBroken)
      if (line.find(b) != std::string::npos) found.push_back(line);
  return found;
}

}  // namespace testsupport
