/*
 * Reads and writes PRM parameter files. Writing turns the images' upload lines into one text and
 * hands it to the atomic writer, and Save_Failure reports a failure as Com_Err_Msg or as a box,
 * depending on Exec_Code. Reading splits the bytes with TextLines and requires the shape
 * CheckShape tests. Prm_Read_Lines then returns the lines for a download, while Prm_Read_Records
 * reads each record again at its fixed offset in the raw bytes and checks it. On a fault, both
 * readers return no lines or records, only the fault and its line.
 */
#include "params/prm_file.h"

#include "common/hexname.h"
#include "common/messages.h"

namespace params {

namespace {

// The value of the pair at pos, or -1 when it is not two hex digits.
int HexPair(std::string_view text, std::size_t pos) {
  // A negative digit value fails the whole pair, so "4G" gives -1 and "4F" gives 79; pos + 1 must
  // lie inside text.
  const int hi = common::HexDigitValue(text[pos]), lo = common::HexDigitValue(text[pos + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The shape every reader demands: each line 66 characters or empty.
PrmFault CheckShape(const std::vector<std::string>& lines, std::size_t* at) {
  // The loop stops at the first bad line, so *at holds the lowest offending index; *at is left
  // untouched when every line passes.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i].size() != kPrmLineText) {
      *at = i;
      return PrmFault::kLineLength;
    }
  }
  return PrmFault::kNone;
}

}  // namespace

std::vector<std::string> TextLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.emplace_back(bytes.substr(start, i - start));
    // A CR directly followed by LF counts as one ending, so "A\r\nB" gives two lines while
    // "A\r\rB" gives three with an empty one between.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last ending forms a final line; an ending as the last byte adds nothing, and
  // empty input gives no lines.
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

std::string Prm_Content(const ParamImages& images) {
  std::string out;
  auto put = [&out](const std::array<std::string, kBlockLines>& buf) {
    for (const std::string& line : buf) {
      FixedText rec(kPrmRecord);
      rec.AssignAll(line);
      out += rec.text();
    }
  };
  put(images.SendBuf1);
  // Any other generation writes block 1 alone, 32 records instead of 64.
  if (images.Dev_Gen == 1 || images.Dev_Gen == 2) put(images.SendBuf2);
  return out;
}

bool Prm_Write(const std::filesystem::path& path, const ParamImages& images, std::error_code& ec,
               const platform::AtomicWriteOptions& options) {
  // A PRM file is the user's: created as a plain create would make it.
  platform::AtomicWriteOptions own = options;
  own.new_mode = platform::NewFileMode();
  return platform::WriteFileAtomic(path, Prm_Content(images), ec, own);
}

namespace {

void Save_Failure(const std::filesystem::path& path, common::ProgramState& state,
                  platform::MessageBoxService& boxes) {
  if (state.Exec_Code > 0) {
    state.Com_Err_Msg = common::msg::kFileAccessError;
  } else {
    boxes.Show(path.string() + "\r\n is not accessible.",
               platform::kMbCritical + platform::kMbSystemModal, "Save");
  }
}

}  // namespace

int Para_Save_HD(const std::filesystem::path& path, const ParamImages& images,
                 common::ProgramState& state, platform::MessageBoxService& boxes,
                 const platform::AtomicWriteOptions& options) {
  std::error_code ec;
  // The error code's detail stops here; the caller learns only 1 or 0.
  if (Prm_Write(path, images, ec, options)) return 1;
  Save_Failure(path, state, boxes);
  return 0;
}

bool Para_Save_Target_Ok(const std::filesystem::path& path, common::ProgramState& state,
                         platform::MessageBoxService& boxes) {
  if (!platform::HostTargetError(path)) return true;
  Save_Failure(path, state, boxes);
  return false;
}

PrmLines Prm_Read_Lines(const std::filesystem::path& path) {
  PrmLines r;
  std::string bytes;
  if (!platform::ReadFileBytes(path, &bytes, r.ec)) {
    r.fault = PrmFault::kUnreadable;
    return r;
  }
  r.lines = TextLines(bytes);
  r.fault = CheckShape(r.lines, &r.line);
  // Empty lines count too: 65 lines fail with line set to 64, the first one past the table.
  if (r.fault == PrmFault::kNone && r.lines.size() > kPrmMaxLines) {
    r.fault = PrmFault::kTooManyLines;
    r.line = kPrmMaxLines;
  }
  if (r.fault != PrmFault::kNone) {
    r.lines.clear();
    return r;
  }
  // Empty lines stay "" so the download can tell a slot the file leaves alone from a data line.
  for (std::string& line : r.lines)
    if (!line.empty()) line += "\r\n";
  return r;
}

PrmRecords Prm_Read_Records(const std::filesystem::path& path) {
  PrmRecords r;
  std::string bytes;
  if (!platform::ReadFileBytes(path, &bytes, r.ec)) {
    r.fault = PrmFault::kUnreadable;
    return r;
  }
  const std::vector<std::string> lines = TextLines(bytes);
  auto fail = [&r](PrmFault fault, std::size_t at) {
    r.fault = fault;
    r.line = at;
    // Records gathered before the fault are dropped along with it.
    r.records.clear();
    return r;
  };
  std::size_t at = 0;
  if (PrmFault f = CheckShape(lines, &at); f != PrmFault::kNone) return fail(f, at);
  std::size_t count = 0;
  for (const std::string& line : lines) count += line.empty() ? 0 : 1;
  if (count == 0) return fail(PrmFault::kNoData, 0);
  // Exactly 32 data lines give generation 0; 33 or 64 give 1.
  r.Dev_Gen = count == kBlockLines ? 0 : 1;

  // Records sit at fixed positions whatever the lines looked like, so an
  // empty line shifts every record behind it onto its CR LF.
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= kPrmMaxLines) return fail(PrmFault::kTooManyLines, i);
    // Record i starts at i times 68, so the third record is read from byte 136.
    const std::size_t pos = i * kPrmRecord;
    if (pos + kPrmLineText > bytes.size()) return fail(PrmFault::kShortRecord, i);
    const std::string text = bytes.substr(pos, kPrmLineText);
    int sum = 0;
    // All 32 data pairs must be hex before the check pair is read.
    for (std::size_t k = 0; k < kLineData; k += 2) {
      const int b = HexPair(text, k);
      if (b < 0) return fail(PrmFault::kNotHex, i);
      sum += b;
    }
    const int check = HexPair(text, kLineData);
    if (check < 0) return fail(PrmFault::kNotHex, i);
    // The check byte makes data plus check add up to a multiple of 256: a sum of 0x234 gives
    // ((0x234 ^ 255) + 1) & 255 = 0xCC, and 0x34 + 0xCC = 0x100.
    if ((((sum ^ 255) + 1) & 255) != check) return fail(PrmFault::kWrongSum, i);
    r.records.push_back(text + "\r\n");
  }
  return r;
}

}  // namespace params
