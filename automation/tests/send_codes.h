// The operation code the program holds at each burst the device takes, and
// what the device took under each code, as the trace escapes it: the
// simulator's trace writes one line per burst.
#pragma once

#include <cstdint>
#include <cstdio>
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

}  // namespace automation::testing
