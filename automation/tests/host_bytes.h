// What reached the simulated programmer, from its trace: the bytes the host
// sent, and a call after each burst the device took.
#pragma once

#include <functional>
#include <streambuf>
#include <string>

namespace automation::testing {

// The simulator's trace, kept as the bytes the host sent; on_host runs
// (from the loop, never inside the device) after each burst the device took.
class HostBytes : public std::streambuf {
 public:
  std::string sent;
  std::function<void()> on_host;

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) Put(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) Put(s[i]);
    return n;
  }

 private:
  void Put(char c) {
    if (c != '\n') {
      line_ += c;
      return;
    }
    const std::size_t at = line_.find(" H>D \"");
    if (at != std::string::npos) {
      sent += line_.substr(at + 6, line_.size() - at - 7);
      if (on_host) on_host();
    }
    line_.clear();
  }
  std::string line_;
};

}  // namespace automation::testing
