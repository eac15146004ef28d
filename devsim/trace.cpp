/*
 * Writes a timestamped, escaped record of link traffic. Each line is stamped with the loop clock's
 * time since the Trace was built, and the stream is flushed after every line. OpenFile makes the
 * Trace own its output file; the plain constructor only points at a stream that the caller keeps
 * alive.
 */
#include "devsim/trace.h"

#include <cstdio>
#include <stdexcept>

namespace devsim {

Trace::Trace(platform::EventLoop& loop, std::ostream& out)
    : loop_(loop), out_(&out), start_(loop.Now()) {}

std::unique_ptr<Trace> Trace::OpenFile(platform::EventLoop& loop, const std::string& path) {
  auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  // Throws before any Trace exists, so no Trace is ever left writing to a stream that failed to
  // open.
  if (!*file) throw std::runtime_error("cannot create trace file " + path);
  auto trace = std::make_unique<Trace>(loop, *file);
  // file_ keeps the ofstream alive exactly as long as the Trace, because out_ points into it.
  trace->file_ = std::move(file);
  return trace;
}

std::string Trace::Escape(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c >= 0x20 && c < 0x7f) {
          out += static_cast<char>(c);
        } else {
          char buf[5];
          // buf holds exactly "\x", two hex digits and the terminating NUL.
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        }
    }
  }
  return out;
}

void Trace::Line(const std::string& text) {
  // The stamp is seconds and milliseconds since construction. For example, t = 12345 gives "12.345
  // ".
  const platform::Millis t = loop_.Now() - start_;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%lld.%03lld ", static_cast<long long>(t / 1000),
                static_cast<long long>(t % 1000));
  // Flushed per line: a trace is read while the simulator still runs.
  *out_ << stamp << text << std::endl;
}

}  // namespace devsim
