// Part files of local universal commands for tests: S-records with their
// counts and checksums, names as hex text, files written as CR LF lines.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace srecparts {

// An S-record of the given type, address and data, its count and checksum
// computed.
inline std::string Srec(char type, const std::string& address, const std::string& data) {
  const std::string body = address + data;
  const unsigned n = static_cast<unsigned>(body.size() / 2 + 1);
  unsigned sum = n;
  for (std::size_t i = 0; i + 1 < body.size(); i += 2)
    sum += std::stoul(body.substr(i, 2), nullptr, 16);
  char head[8], tail[4];
  std::snprintf(head, sizeof head, "S%c%02X", type, n);
  std::snprintf(tail, sizeof tail, "%02X", (~sum) & 0xFF);
  return head + body + tail;
}

inline std::string S1(const std::string& address, const std::string& data) {
  return Srec('1', address, data);
}

inline std::string Rec(const char* key, const std::string& data = "") { return S1(key, data); }

// Hex text of a name, two digits a character.
inline std::string HexName(const std::string& name) {
  std::string out;
  char b[3];
  for (unsigned char c : name) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

inline void Write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace srecparts
