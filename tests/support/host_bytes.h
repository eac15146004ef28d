// What the host sent, read back from a device trace (devsim/trace.h): the
// H>D lines joined, since the link sends some commands one character at a
// time and one command may stand in several lines.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

namespace host_bytes_detail {

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace host_bytes_detail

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
          out += static_cast<char>(host_bytes_detail::HexDigit(text[i + 1]) * 16 +
                                   host_bytes_detail::HexDigit(text[i + 2]));
          i += 2;
        }
        break;
      default:
        out += e;
    }
  }
  return out;
}

// Escaped: as the trace writes it, which keeps control bytes readable in a
// comparison; Raw: the bytes themselves.
enum class HostBytesAs { kEscaped, kRaw };

// Every byte the trace shows coming from the host, in order.
inline std::string HostToDevice(std::string_view trace, HostBytesAs as = HostBytesAs::kEscaped) {
  static constexpr std::string_view kTag = "H>D \"";
  std::string out;
  std::istringstream lines{std::string(trace)};
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(kTag);
    if (at == std::string::npos || line.size() < at + kTag.size() + 1) continue;
    const std::string_view body =
        std::string_view(line).substr(at + kTag.size(), line.size() - at - kTag.size() - 1);
    if (as == HostBytesAs::kRaw)
      out += Unescape(body);
    else
      out += body;
  }
  return out;
}

}  // namespace testsupport
