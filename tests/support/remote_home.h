// Files shared by the tests and benchmarks that run `remote` against
// `movra-sim` as child processes: the home folder's Remote.ini pointed at the
// simulator, and what the simulator's trace says the host sent.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/trace_bytes.h"

namespace testsupport {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shipped Remote.ini (shipped_ini) written to home with the link type
// and, for Ethernet (comm 1), the address 127.0.0.1 and port (in hex).
inline void WriteRemoteIni(const std::filesystem::path& shipped_ini,
                           const std::filesystem::path& home, int comm, int port) {
  std::string ini = ReadText(shipped_ini);
  auto set = [&ini](const std::string& key, const std::string& value) {
    ini = std::regex_replace(ini, std::regex(key + "=[^\r\n]*"), key + "=" + value);
  };
  set("TARGET_ADDRESS_COMM", std::to_string(comm));
  if (comm == 1) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", port);
    set("TARGET_ADDRESS", "127.0.0.1");
    set("TARGET_ADDRESS_PORT", hex);
  }
  std::ofstream(home / "Remote.ini", std::ios::binary) << ini;
}

}  // namespace testsupport
