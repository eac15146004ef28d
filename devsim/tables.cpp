/*
 * Builds, converts and serves the programmer's parameter table. Field helpers write and read
 * big-endian numbers and NUL-padded names at layout offsets, and the line helpers turn each
 * 32-byte stretch into 64 hex digits plus a check byte. A table comes from DefaultTable or from a
 * file read by ParseTableText, which fills block 1, module information and block 2 in that order;
 * LoadTableFile also copies the header fields into the Config. RegisterTableCommands seeds the
 * device state's table when it registers, and each U62/U64/U66 answer passes that stored table
 * through CurrentTable first, so the Config's current header fields are written over it before the
 * lines are built.
 */
#include "devsim/tables.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "devsim/device.h"
#include "devsim/layout.h"

namespace devsim {
namespace {

using layout::Field;
namespace blk1 = layout::blk1;
namespace blk2 = layout::blk2;
namespace info = layout::info;

// Output digits are always uppercase, while HexDigit accepts either case on input.
constexpr char kHex[] = "0123456789ABCDEF";
// All three table arrays are whole multiples of this: 1024 / 32 = 32 lines and 576 / 32 = 18
// lines.
constexpr std::size_t kLineBytes = 32;

// Writes value big-endian and right-aligned in the field, so the field's last byte gets the low 8
// bits and any byte more than four from the end becomes 0. For example, width 6 and 0x00020000
// give 00 00 00 02 00 00. A field running past the array is cut at its end without a word.
template <std::size_t N>
void PutNumber(std::array<std::uint8_t, N>& bytes, Field f, std::uint32_t value) {
  for (std::size_t i = 0; i < f.width && f.offset + i < N; ++i)
    bytes[f.offset + i] =
        f.width - 1 - i < 4 ? static_cast<std::uint8_t>(value >> (8 * (f.width - 1 - i))) : 0;
}

// Reads the field big-endian; in a field wider than four bytes the leading bytes shift out of the
// 32-bit value. For example, 01 02 03 04 05 reads as 0x02030405.
template <std::size_t N>
std::uint32_t GetNumber(const std::array<std::uint8_t, N>& bytes, Field f) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < f.width && f.offset + i < N; ++i) v = (v << 8) | bytes[f.offset + i];
  return v;
}

// Plain characters, NUL-padded or cut to the field (and to what the array holds).
template <std::size_t N>
void PutName(std::array<std::uint8_t, N>& bytes, Field f, std::string_view text) {
  for (std::size_t i = 0; i < f.width && f.offset + i < N; ++i)
    bytes[f.offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
}

// The characters up to the first NUL or the end of the field.
template <std::size_t N>
std::string GetName(const std::array<std::uint8_t, N>& bytes, Field f) {
  std::string out;
  for (std::size_t i = 0; i < f.width && f.offset + i < N && bytes[f.offset + i] != 0; ++i)
    out += static_cast<char>(bytes[f.offset + i]);
  return out;
}

// Returns -1 for any non-hex character, so callers can refuse the whole line.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// At most 8 digits, so the value always fits 32 bits; empty text is refused rather than read as 0,
// and out stays untouched on any failure.
bool ParseHex(std::string_view text, std::uint32_t& out) {
  if (text.empty() || text.size() > 8) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  out = v;
  return true;
}

// Only the low 16 bits survive, e.g. 0x12345 becomes "2345".
std::string Hex4(std::uint32_t v) {
  std::string s;
  for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(v >> shift) & 15];
  return s;
}

// 32 bytes as a parameter line: hex data, the byte that makes the 33 sum to
// zero, CR LF.
std::string LineOf(const std::uint8_t* data) {
  std::string line;
  unsigned sum = 0;
  for (std::size_t i = 0; i < kLineBytes; ++i) {
    line += kHex[data[i] >> 4];
    line += kHex[data[i] & 15];
    sum += data[i];
  }
  // The check is the two's complement of the sum's low byte. For example, a sum of 0x1F3 has low
  // byte F3, so the check is 0D and F3 + 0D = 0x100. The outer & 255 turns a low byte of 00 into
  // check 00 instead of 0x100.
  const unsigned check = (256 - (sum & 255)) & 255;
  line += kHex[check >> 4];
  line += kHex[check & 15];
  line += "\r\n";
  return line;
}

template <std::size_t N>
std::string LinesOf(const std::array<std::uint8_t, N>& bytes) {
  std::string out;
  // Emits N / 32 lines, each 68 characters long: 64 data digits, 2 check digits and CR LF.
  for (std::size_t k = 0; k < N / kLineBytes; ++k) out += LineOf(bytes.data() + k * kLineBytes);
  return out;
}

// Section of names, each ended by CR LF; with a width, blank-padded or cut to it.
std::string NameSection(const std::string& list, const std::vector<std::string>& names,
                        std::size_t width) {
  // Each section is framed by a "/<list> S/" line and a "/<list> E/" line.
  std::string out = "/" + list + " S/\r\n";
  for (const auto& n : names) {
    std::string entry = n;
    // Width 0 passes names through unchanged; otherwise a name is cut, then blank-padded, so "ABC"
    // at width 32 becomes "ABC" followed by 29 spaces.
    if (width != 0) {
      entry = n.substr(0, width);
      entry.resize(width, ' ');
    }
    out += entry + "\r\n";
  }
  return out + "/" + list + " E/\r\n";
}

}  // namespace

// Block_Size(0) covers the configured flash range, e.g. first 0 and last 0x7FFFF give 0x80000.
// Block 2's RAM disk fields are set only when generation is not 0, and the final CurrentTable pass
// writes the header fields from the Config.
ParamTable DefaultTable(const Config& config) {
  ParamTable t;
  auto& b1 = t.block1;
  PutName(b1, blk1::MCU_Type, "MVR-TARGET");
  PutNumber(b1, blk1::Def_Load_Code, 0x00020000);
  PutNumber(b1, blk1::Def_Save_Code, 0x00200000);
  PutNumber(b1, blk1::SUM_MODE, 1);
  PutName(b1, blk1::Prm_Ver, "V1.00");
  PutName(b1, blk1::MP_NM, "MP-0001");
  PutNumber(b1, blk1::Func_Area_Last, 0x000000FF);
  PutNumber(b1, blk1::Func_Area_First2, 0);
  PutNumber(b1, blk1::Baud, 5);
  PutNumber(b1, blk1::oFormat, 0x50);  // the code 50 in decimal digits: Intel HEX
  PutNumber(b1, blk1::Bit, 8);
  PutNumber(b1, blk1::Block_Start(0), 0);
  PutNumber(b1, blk1::Block_Size(0), config.flash_last - config.flash_first + 1);
  PutNumber(b1, blk1::UART_Baud, 3);
  PutNumber(b1, blk1::CSI_Baud, 3);
  PutNumber(b1, blk1::TVcc, 33);       // 3.3 V
  PutNumber(b1, blk1::MCU_Freq, 200);  // 20.0 MHz
  PutNumber(b1, blk1::WDT, 10);
  if (config.generation != 0) {
    PutNumber(t.block2, blk2::Ram_disk_faddr, 0x00040000);
    PutNumber(t.block2, blk2::Ram_disk_size, 0x00010000);
  }
  auto& in = t.info;
  const std::uint8_t ip[] = {192, 168, 1, 100};
  // These module-information bytes are copied raw at their layout offsets, in the order listed,
  // rather than through PutNumber.
  std::copy(std::begin(ip), std::end(ip), in.begin() + info::Dev_IP.offset);
  const std::uint8_t offset[] = {0x00, 0x09, 0x00};  // +09:00
  std::copy(std::begin(offset), std::end(offset), in.begin() + info::Writer_Offset.offset);
  const std::uint8_t clock[] = {0x26, 0x01, 0x01, 0x12, 0x00, 0x00};
  std::copy(std::begin(clock), std::end(clock), in.begin() + info::Sys_Clock.offset);
  return CurrentTable(t, config);
}

// Works on a copy, so the stored table is left as it was. The address and size fields are always
// overwritten, with the size computed as last - first + 1.
ParamTable CurrentTable(const ParamTable& stored, const Config& c) {
  ParamTable t = stored;
  PutNumber(t.block1, blk1::Rom_First, c.flash_first);
  PutNumber(t.block1, blk1::Flash_Size, c.flash_last - c.flash_first + 1);
  PutNumber(t.block1, blk1::Buffer_First, c.buffer_first);
  PutNumber(t.block1, blk1::Buffer_Last, c.buffer_last);
  // Names are rewritten only when they read differently, so bytes behind
  // the NUL of a loaded table stay as they came.
  if (GetName(t.block1, blk1::Cm_Name) != c.module_name.substr(0, blk1::Cm_Name.width))
    PutName(t.block1, blk1::Cm_Name, c.module_name);
  if (GetName(t.info, info::Mod_Path) != c.module_path.substr(0, 32))
    PutName(t.info, info::Mod_Path, c.module_path);
  std::uint32_t v = 0;
  // A version is written only when it is exactly four valid hex digits, e.g. "12AB" becomes
  // 0x12AB; anything else leaves the stored bytes in place.
  if (c.firmware_ver.size() == 4 && ParseHex(c.firmware_ver, v))
    PutNumber(t.info, info::Pramble_Ver, v);
  if (c.module_ver.size() == 4 && ParseHex(c.module_ver, v)) PutNumber(t.info, info::Module_Ver, v);
  t.info[info::Dev_Kind.offset] = static_cast<std::uint8_t>(c.kind);
  return t;
}

// Undoes CurrentTable's overlay. flash_last is first + size - 1, so Rom_First 0x1000 with
// Flash_Size 0x1000 gives 0x1FFF. Versions come back as four hex digits of their low 16 bits, and
// the kind byte is adopted only when it is P, D or C; any other value keeps the Config's kind.
void ApplyTableToConfig(const ParamTable& t, Config& c) {
  c.flash_first = GetNumber(t.block1, blk1::Rom_First);
  c.flash_last = c.flash_first + GetNumber(t.block1, blk1::Flash_Size) - 1;
  c.buffer_first = GetNumber(t.block1, blk1::Buffer_First);
  c.buffer_last = GetNumber(t.block1, blk1::Buffer_Last);
  c.module_name = GetName(t.block1, blk1::Cm_Name);
  c.module_path = GetName(t.info, info::Mod_Path);
  c.firmware_ver = Hex4(GetNumber(t.info, info::Pramble_Ver));
  c.module_ver = Hex4(GetNumber(t.info, info::Module_Ver));
  const char kind = static_cast<char>(t.info[info::Dev_Kind.offset]);
  if (kind == 'P' || kind == 'D' || kind == 'C') c.kind = kind;
}

// The loop adds every pair, check included, into the sum, but stores only the first 32 in out. The
// sum is tested only in the 66-digit form. On a "not hex" failure, out may already be partly
// written.
std::string DecodeParamLine(std::string_view line, std::uint8_t* out) {
  if (line.size() != 2 * kLineBytes && line.size() != 2 * kLineBytes + 2)
    return "needs 64 hex digits";
  unsigned sum = 0;
  for (std::size_t i = 0; i < line.size(); i += 2) {
    const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
    if (hi < 0 || lo < 0) return "not hex";
    const auto byte = static_cast<std::uint8_t>(hi * 16 + lo);
    sum += byte;
    if (i / 2 < kLineBytes) out[i / 2] = byte;
  }
  if (line.size() == 2 * kLineBytes + 2 && (sum & 255) != 0) return "wrong check";
  return "";
}

// Line numbers count every physical line, skipped ones included, so an error points at the line in
// the file. out is written only after the line count matches, so a failed parse leaves it
// unchanged.
std::string ParseTableText(std::string_view text, ParamTable& out) {
  std::vector<std::uint8_t> bytes;
  std::size_t line_no = 0;
  std::size_t lines = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without LF is still read: find gives npos, and substr takes the rest.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    // Stripping trailing CR, blanks and tabs lets files with CR LF or trailing spaces parse.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(line_no) + ": ";
    std::uint8_t data[kLineBytes];
    const std::string fault = DecodeParamLine(line, data);
    if (!fault.empty()) return where + fault;
    bytes.insert(bytes.end(), data, data + kLineBytes);
    ++lines;
  }
  // (1024 + 576 + 1024) / 32 = 82 lines, split in file order into block 1, module information and
  // block 2.
  const std::size_t want = (out.block1.size() + out.info.size() + out.block2.size()) / kLineBytes;
  if (lines != want)
    return "a table needs " + std::to_string(want) + " lines, found " + std::to_string(lines);
  std::copy_n(bytes.begin(), out.block1.size(), out.block1.begin());
  std::copy_n(bytes.begin() + out.block1.size(), out.info.size(), out.info.begin());
  std::copy_n(bytes.begin() + out.block1.size() + out.info.size(), out.block2.size(),
              out.block2.begin());
  return "";
}

// Keeps the first 66 characters of each 68-character line (data and check) and ends it with LF
// only, so a written file carries checks that ParseTableText verifies on reading it back. The
// section headers start with "#" so the parser skips them.
std::string TableText(const ParamTable& t) {
  auto plain = [](std::string lines) {
    std::string out;
    for (std::size_t k = 0; k + 68 <= lines.size(); k += 68) out += lines.substr(k, 66) + "\n";
    return out;
  };
  return "# block 1\n" + plain(LinesOf(t.block1)) + "# module information\n" +
         plain(LinesOf(t.info)) + "# block 2\n" + plain(LinesOf(t.block2));
}

// Reads the whole file in binary. On any error it returns the message and leaves config untouched.
std::string LoadTableFile(const std::string& path, Config& config) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  std::ostringstream text;
  text << in.rdbuf();
  ParamTable t;
  std::string error = ParseTableText(text.str(), t);
  if (!error.empty()) return path + ": " + error;
  config.table = t;
  ApplyTableToConfig(t, config);
  return "";
}

char TableMark(const Config& c) {
  if (!c.module_info) return '\0';
  return c.generation == 0 ? '!' : '#';
}

namespace {
// A mark line ends in CR LF; with no mark the answer starts directly with its parameter lines.
std::string MarkLine(const Config& c) {
  const char mark = TableMark(c);
  return mark ? std::string(1, mark) + "\r\n" : std::string();
}
}  // namespace

std::string U62Answer(const ParamTable& t, const Config& c) {
  return MarkLine(c) + LinesOf(t.block1);
}

std::string U64Answer(const ParamTable& t, const Config& c) {
  return MarkLine(c) + LinesOf(t.info);
}

// Sends no mark line: module information lines, block 2 lines, then the three name sections.
std::string U66Answer(const ParamTable& t, const Config& c, std::size_t entry_width) {
  return LinesOf(t.info) + LinesOf(t.block2) +
         NameSection("QIM-FILE-LIST", c.module_files, entry_width) +
         NameSection("ROOT-FILE-LIST", c.control_files, entry_width) +
         NameSection("FOLD-LIST", c.module_folders, entry_width);
}

void RegisterTableCommands(Device& device) {
  device.state().table =
      device.config().table ? *device.config().table : DefaultTable(device.config());
  // Wraps a text producer. Any argument, or an empty text from make, gets Reject; otherwise the
  // text is sent and then Complete. A producer refuses by returning "", which is how U64 refuses
  // without module information and U66 also refuses at generation 0.
  auto answer = [](std::string (*make)(Device&)) {
    return [make](Device& d, const Command& cmd) {
      std::string text = cmd.args.empty() ? make(d) : std::string();
      if (text.empty()) {
        d.Reject();
        return;
      }
      d.Answer(text);
      d.Complete();
    };
  };
  device.Register('U', "62", answer([](Device& d) {
                    return U62Answer(CurrentTable(d.state().table, d.config()), d.config());
                  }));
  device.Register('U', "64", answer([](Device& d) {
                    if (!d.config().module_info) return std::string();
                    return U64Answer(CurrentTable(d.state().table, d.config()), d.config());
                  }));
  device.Register('U', "66", answer([](Device& d) {
                    if (!d.config().module_info || d.config().generation == 0) return std::string();
                    // bar_mode is tested first, so it wins over ln_mode; with neither set, names
                    // are 32 wide.
                    return U66Answer(CurrentTable(d.state().table, d.config()), d.config(),
                                     d.state().bar_mode  ? 0
                                     : d.state().ln_mode ? 255
                                                         : 32);
                  }));
}

}  // namespace devsim
