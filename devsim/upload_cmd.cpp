// "U61" CR "U" CR, then the 32 lines of block 1 and, on generations 1 and
// 2, the 32 lines of block 2, each 64 hex digits, its check and CR LF. The
// lines are not echoed; "]" ends a good upload, and the table then answers
// the reads. A line whose check is wrong, or that is not hex, is refused; the
// lines still on their way are then ignored until the host's ESC.
#include "devsim/upload_cmd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "devsim/tables.h"

namespace devsim {
namespace {

constexpr std::size_t kLineBytes = 32;
constexpr std::size_t kBlockLines = 1024 / kLineBytes;
const char kSumError[] = "205:Parameter Sum Error";

// The 32 data bytes of a whole line with its check; false otherwise.
bool DecodeLine(const std::string& line, std::uint8_t* out) {
  return line.size() == 2 * (kLineBytes + 1) && DecodeParamLine(line, out).empty();
}

struct Upload {
  std::size_t lines_wanted = 0;
  std::size_t lines_taken = 0;
  std::string line;
  std::vector<std::uint8_t> bytes;
  bool refused = false;
};

void Progress(Device& d, Millis every) {
  d.After(every, [&d, every] {
    d.Answer(".");
    Progress(d, every);
  });
}

void Finish(Device& d, const Upload& up) {
  ParamTable table = d.state().table;
  std::copy_n(up.bytes.begin(), table.block1.size(), table.block1.begin());
  if (up.bytes.size() > table.block1.size())
    std::copy_n(up.bytes.begin() + static_cast<std::ptrdiff_t>(table.block1.size()),
                table.block2.size(), table.block2.begin());
  d.state().table = table;
  // The status header reports the areas and names of the table now held.
  ApplyTableToConfig(table, d.config());
  d.state().memory.Resize(d.config().flash_first, d.config().flash_last);

  const UploadPace& pace = d.config().upload;
  if (pace.end_delay_ms == 0) {
    d.End("]");
    return;
  }
  if (pace.progress_ms > 0) Progress(d, pace.progress_ms);
  if (pace.end_delay_ms > 0) d.After(pace.end_delay_ms, [&d] { d.End("]"); });
}

void TakeLine(Device& d, Upload& up) {
  const std::size_t index = up.lines_taken++;
  std::uint8_t data[kLineBytes];
  const bool good =
      static_cast<int>(index) != d.config().upload.refuse_line && DecodeLine(up.line, data);
  up.line.clear();
  if (!good) {
    up.refused = true;
    // Unmarked: the host's "@" is welcome, but lines may still come first.
    d.Answer(std::string(kSumError) + "%");
    return;
  }
  up.bytes.insert(up.bytes.end(), data, data + kLineBytes);
  if (up.lines_taken == up.lines_wanted) Finish(d, up);
}

}  // namespace

void RegisterParamUpload(Device& device) {
  device.Register('U', "61", [](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    auto up = std::make_shared<Upload>();
    up->lines_wanted = (d.config().generation == 0 ? 1 : 2) * kBlockLines;
    d.Capture([&d, up](char c) {
      if (up->refused || up->lines_taken == up->lines_wanted) return;
      // A line counts at its LF, so that the command ends with nothing of
      // it left to arrive.
      if (c == '\r') return;
      if (c != '\n') {
        // An overlong line is refused at its end all the same.
        if (up->line.size() <= 2 * (kLineBytes + 1)) up->line += c;
        return;
      }
      TakeLine(d, *up);
    });
  });
}

}  // namespace devsim
