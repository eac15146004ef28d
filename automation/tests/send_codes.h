// The operation code the program holds at each burst the device takes, and
// what the device took under each code, as the trace escapes it: the
// simulator's trace writes one line per burst.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

namespace automation::testing {

class SendCodes : public std::streambuf {
 public:
  explicit SendCodes(const std::int16_t& code) : code_(code) {}
  std::vector<std::int16_t> seen;
  std::map<std::int16_t, std::string> sent;

 protected:
  int overflow(int c) override {
    if (c == '\n') {
      const std::string tag = " H>D \"";
      const std::size_t at = line_.find(tag);
      if (at != std::string::npos) {
        seen.push_back(code_);
        if (line_.size() > at + tag.size())
          sent[code_] += line_.substr(at + tag.size(), line_.size() - at - tag.size() - 1);
      }
      line_.clear();
    } else if (c != EOF) {
      line_ += static_cast<char>(c);
    }
    return c;
  }

 private:
  const std::int16_t& code_;
  std::string line_;
};

// The host files the methods' tables take, fresh in dir: a record file, raw
// bytes, a control-module file and a QIM folder with its system files.
inline void Method_Host_Files(const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "back");
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "RT.QIM" / "SYSTEM");
  std::ofstream(dir / "DATA.HEX", std::ios::binary) << ":0400000001020304F2\r\n:00000001FF\r\n";
  std::ofstream(dir / "A.BIN", std::ios::binary) << std::string(1500, 'a');
  std::ofstream(dir / "CM.CM", std::ios::binary) << std::string(3000, '\x5a');
  std::ofstream(dir / "RT.QIM" / "A.HEX", std::ios::binary) << ":00000001FF\r\n";
  for (const char* name : {"BUF.SYS", "CM.SYS", "MOD.SYS"})
    std::ofstream(dir / "RT.QIM" / "SYSTEM" / name, std::ios::binary) << name;
}

}  // namespace automation::testing
