// A person-readable record of the link: one line per burst, stamped with the
// loop's clock in seconds since the trace began.
//
//   12.345 H>D "VD\rV\r"
//   12.346 D>H "VD\r\nV\r\n"
//   12.400 -- connected (Ethernet)
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/loop.h"

namespace devsim {

class Trace {
 public:
  Trace(platform::EventLoop& loop, std::ostream& out);
  // Throws std::runtime_error when the file cannot be created.
  static std::unique_ptr<Trace> OpenFile(platform::EventLoop& loop, const std::string& path);

  void HostToDevice(std::string_view bytes) { Line("H>D \"" + Escape(bytes) + "\""); }
  void DeviceToHost(std::string_view bytes) { Line("D>H \"" + Escape(bytes) + "\""); }
  void Note(std::string_view text) { Line("-- " + std::string(text)); }

  // C-style escapes for CR, LF, TAB, quote and backslash; \xHH for other
  // bytes outside printable ASCII.
  static std::string Escape(std::string_view bytes);

 private:
  void Line(const std::string& text);

  platform::EventLoop& loop_;
  std::unique_ptr<std::ofstream> file_;
  std::ostream* out_;
  platform::Millis start_;
};

}  // namespace devsim
