/*
 * Turns the files on the PC that describe universal commands into what goes to the programmer, and
 * keeps the result log. UnivCmd_FileFind lists the part files in run order. UnivCmd_FileCheck
 * splits each part's lines with Srec_Split, which checks them with Srec_Check, and compiles them
 * into a UnivCmdTable, one command per column, with host data pulled in through UnivCmd_DataLoad.
 * Payload and Univ_Part_Frame then flatten the table into one frame. UnivCmd_LogOpen removes an
 * old log, so that later UnivCmd_LogWrite appends start a new file.
 */
#include "scripts/univ_cmd_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <system_error>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/userdir.h"

namespace scripts {
namespace {

namespace fs = std::filesystem;

// Empty text passes, so callers check the length before relying on this.
bool All_Hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return common::HexDigitValue(c) >= 0; });
}

// The value of hex text that All_Hex accepted.
unsigned long Hex_Of(std::string_view text) {
  unsigned long v = 0;
  // Each digit shifts in four bits: "1F" gives 1, then 0x1F = 31.
  for (char c : text) v = (v << 4) | static_cast<unsigned long>(common::HexDigitValue(c));
  return v;
}

bool One_Of(std::string_view key, std::initializer_list<std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool Regular_File(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The folder of a host path, up to and including its last "/"; "" when none.
std::string Folder_Of(const std::string& path) {
  // "/a/b/c.txt" gives "/a/b/"; a bare "c.txt" gives "", which UnivCmd_DataLoad treats as a
  // failure.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Lines of a text file, without their CR LF or LF.
bool Read_Lines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  // Lines are appended to whatever the vector already holds.
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // End of file ends the loop normally; only a real read error makes the read fail.
  return !in.bad();
}

// Thrown by FileCheck's need so that a broken file reports a format error rather than the general
// check error.
struct FormatError {};

}  // namespace

std::string& UnivCmdTable::At(std::size_t column, std::size_t row) {
  if (column >= kUnivColumns || row >= kUnivRows) throw std::out_of_range("command table");
  // Column-major: column 1, row 2 is cell 1 * 256 + 2 = 258.
  return cells_[column * kUnivRows + row];
}

const std::string& UnivCmdTable::At(std::size_t column, std::size_t row) const {
  if (column >= kUnivColumns || row >= kUnivRows) throw std::out_of_range("command table");
  return cells_[column * kUnivRows + row];
}

std::string UnivCmdTable::Payload() const {
  std::string out;
  // Stops at the first column whose row 0 is empty. Row 1 is added even when empty, and body rows
  // stop at the first gap.
  for (std::size_t c = 0; c < kUnivColumns && !At(c, 0).empty(); ++c) {
    out += At(c, 0);
    out += At(c, 1);
    for (std::size_t r = 2; r < kUnivRows && !At(c, r).empty(); ++r) out += At(c, r);
  }
  return out;
}

std::string Univ_Part_Frame(const std::string& payload) {
  char length[17];
  // The +2 counts the closing "##": a 30-character payload gives "0000000000000020". The buffer
  // holds 16 digits and the NUL.
  std::snprintf(length, sizeof length, "%016llX",
                static_cast<unsigned long long>(payload.size() + 2));
  return length + payload + "##";
}

bool Srec_Check(std::string_view line) {
  if (line.size() < 10 || line[0] != 'S') return false;
  if (!All_Hex(line.substr(1))) return false;
  // The count byte n counts the address, data and checksum bytes, so a line is "S", type, count,
  // then 2n characters.
  const unsigned long n = Hex_Of(line.substr(2, 2));
  if (line.size() != 2 * n + 4) return false;
  unsigned long sum = 0;
  // i = 0 is the count byte itself. For "S5030000FC", n = 3, the length is 10 = 2 * 3 + 4, and 03
  // + 00 + 00 + FC = FF, so the line passes.
  for (std::size_t i = 0; i <= n; ++i) sum += Hex_Of(line.substr(2 + 2 * i, 2));
  return sum % 256 == 255;
}

int Srec_Split(std::string_view line, std::string& address, std::string& data, int& count) {
  address.clear();
  data.clear();
  // An empty line is not bad; it comes back with no address, and FileCheck passes over it.
  if (line.empty()) return kSrecEmpty;
  if (!Srec_Check(line)) return kSrecBad;
  const char type = line[1];
  switch (type) {
    case '0':
      // A header record gives no address, so FileCheck passes over it.
      return 0;
    case '1':
    case '2':
    case '3': {
      // Address widths of 4, 6 and 8 hex digits; the data runs from after the address up to the
      // two checksum digits.
      const std::size_t width = type == '1' ? 4 : type == '2' ? 6 : 8;
      // The count covers the address and the checksum, so the address fits.
      if (line.size() < 4 + width + 2) return kSrecBad;
      address = std::string(line.substr(4, width));
      data = std::string(line.substr(4 + width, line.size() - 4 - width - 2));
      ++count;
      return type - '0';
    }
    case '5': {
      // The width of the S5 record's count follows from the line's length: 10 characters give 4
      // digits, 12 give 6, 14 give 8.
      const std::size_t width = line.size() == 10   ? 4
                                : line.size() == 12 ? 6
                                : line.size() == 14 ? 8
                                                    : 0;
      if (width == 0) return kSrecBad;
      address = std::string(line.substr(4, width));
      return 5;
    }
    case '7':
    case '8':
    case '9': {
      // S7, S8 and S9 end records carry 8, 6 and 4 address digits. Their address must be all zeros
      // and is not returned, so FileCheck passes over them.
      const std::size_t want = type == '7' ? 14 : type == '8' ? 12 : 10;
      if (line.size() != want) return kSrecBad;
      const std::string_view zeros = line.substr(4, want - 6);
      if (zeros.find_first_not_of('0') != std::string_view::npos) return kSrecBad;
      return type - '0';
    }
    default:
      return kSrecBad;
  }
}

std::string UnivCmd_FileFind(const std::string& cmd_file, UnivPartFiles& parts) {
  // Cleared first so that no entry from an earlier call survives any return.
  parts.fill(std::string());
  try {
    if (!common::FullPath_Check(cmd_file) || common::FileName_Get(cmd_file).empty())
      return common::msg::kCommandFileNotFound;
    const std::string name = common::FileName_Get(cmd_file);
    if (common::Has(name, ".")) {
      if (!Regular_File(cmd_file)) return common::msg::kCommandFileNotFound;
      parts[0] = cmd_file;
      return "";
    }
    // The part files are opened by the names rebuilt from their digit, so
    // only the names that rebuild to themselves count on a case-sensitive
    // file system: ".QU" and an upper-case hex digit.
    std::array<bool, kUnivParts> found{};
    const std::string prefix = name + ".QU";
    std::error_code ec;
    // With ec set, an unreadable folder yields no entries, so the result is "not found".
    for (const fs::directory_entry& e : fs::directory_iterator(Folder_Of(cmd_file), ec)) {
      const std::string found_name = e.path().filename().string();
      if (found_name.size() != prefix.size() + 1 || !found_name.starts_with(prefix)) continue;
      const char c = found_name.back();
      const int digit =
          (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ? common::HexDigitValue(c) : -1;
      if (digit < 0 || !Regular_File(e.path())) continue;
      found[static_cast<std::size_t>(digit)] = true;
    }
    std::size_t n = 0;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t d = 0; d < kUnivParts; ++d)
      if (found[d]) parts[n++] = cmd_file + ".QU" + kDigits[d];
    return n == 0 ? common::msg::kCommandFileNotFound : "";
  } catch (const std::exception&) {
    parts.fill(std::string());
    return common::msg::kCommandFileCheckError;
  }
}

bool UnivCmd_LogOpen(const std::string& path) {
  try {
    if (!common::Has(path, "/") || !common::FullPath_Check(path)) return false;
    const std::string folder = Folder_Of(path);
    // A folder containing "//" is refused.
    if (common::Has(folder, "//")) return false;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    // A link is written through; a path that names no plain file (an append
    // to a FIFO would hold the program) is refused.
    platform::HostTarget end;
    if (!platform::ResolveHostTarget(path, &end, ec)) return false;
    // No old log: nothing to remove.
    if (!end.exists) return true;
    // An old log must be a file that may be written and is not hidden.
    if (common::FileName_Get(path).starts_with(".")) return false;
    // Read-only as the file's own mark says, whoever runs the program.
    constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Refused when no write bit is set for anyone, or when the status cannot be read.
    if ((fs::status(end.path, ec).permissions() & kWrite) == fs::perms::none || ec) return false;
    // The resolved target is removed, so a link's target goes and the next append creates a new
    // file.
    return fs::remove(end.path, ec) && !ec;
  } catch (const std::exception&) {
    return false;
  }
}

bool UnivCmd_LogWrite(const std::string& log_path, const std::string& entry) {
  std::error_code ec;
  const int fd = platform::OpenAppend(log_path, ec);
  if (fd < 0) return false;
  const std::string line = entry + "\r\n";
  const bool written = platform::WriteAll(fd, line);
  // The descriptor is closed even when the write failed; success needs both the write and the
  // close.
  return ::close(fd) == 0 && written;
}

std::string UnivCmd_DataLoad(std::string_view hex_name, const std::string& part_path) {
  try {
    const std::string folder = Folder_Of(part_path);
    if (folder.empty()) return "";
    std::string name;
    // Two hex digits make one character: "412E42" gives "A.B". A trailing odd digit is ignored.
    for (std::size_t i = 0; i + 1 < hex_name.size(); i += 2) {
      const std::string_view pair = hex_name.substr(i, 2);
      if (!All_Hex(pair)) return "";
      name += static_cast<char>(Hex_Of(pair));
    }
    // A part file names a file beside itself, never a path: it must not be
    // able to send any file the user can read to the device.
    if (name.empty() || name == "." || common::Has(name, "..") ||
        name.find_first_of("/\\:") != std::string::npos || common::Has_Control(name))
      return "";
    const std::string path = folder + name;
    if (!Regular_File(path)) return "";
    std::vector<std::string> lines;
    if (!Read_Lines(path, lines)) return "";
    std::string joined;
    for (const std::string& l : lines) joined += l;
    return joined;
  } catch (const std::exception&) {
    return "";
  }
}

std::string UnivCmd_FileCheck(const std::string& part_path, UnivCmdTable& table) {
  std::vector<std::string> lines;
  if (!Read_Lines(part_path, lines)) return common::msg::kCommandFileCheckError;
  try {
    std::size_t column = 0;
    std::size_t next_row = 2;
    std::size_t last_row = 0;
    // prev holds the key before this one; each key lists which keys may precede it.
    std::string prev;  // "" before the first key
    // Text loaded by 0011 or 0012, waiting to be appended to the next 0001 or 0002 record.
    std::string pending;
    bool closed = false;
    bool after_end = false;
    // counted is the number of S1 to S3 records; announced is the S5 count, which is checked
    // against it at the end.
    int counted = 0;
    unsigned long announced = 0;

    auto format_error = [] { throw FormatError{}; };
    auto need = [&](bool ok) {
      if (!ok) format_error();
    };
    auto load = [&](const std::string& data) {
      pending = UnivCmd_DataLoad(data, part_path);
      need(!pending.empty());
    };

    for (const std::string& line : lines) {
      std::string address, data;
      const int type = Srec_Split(line, address, data, counted);
      need(type != kSrecBad);
      if (type == 5) {
        announced = Hex_Of(address);
        continue;
      }
      if (address.empty()) continue;
      need(!after_end);
      const std::string key = common::Right(address, 4);
      bool closes = false;
      // A 0000 record starts a command's body at row 2. It needs at least 32 data characters and
      // cannot come straight after a 0005.
      if (key == "0000") {
        need(prev != "0005" && next_row == 2 && data.size() >= 32);
        table.At(column, 2) = "#0000" + data;
        next_row = 3;
      } else if (key == "0001") {
        need(!One_Of(prev, {"0002", "0005", "0012", "0021"}) && data.size() <= 16);
        std::string text = data + pending;
        // Pads with '0' to a multiple of 16: 20 characters get 12 zeros and become 32.
        if (text.size() % 16 != 0) text.append(16 - text.size() % 16, '0');
        table.At(column, next_row++) = "#0001" + text;
        pending.clear();
      } else if (key == "0011") {
        need(!One_Of(prev, {"0002", "0005", "0011", "0012", "0021"}));
        load(data);
      } else if (key == "0021") {
        need(!One_Of(prev, {"0001", "0002", "0005", "0011", "0012"}));
        table.At(column, next_row++) = "#0021";
      } else if (key == "0002") {
        need(One_Of(prev, {"0001", "0003", "0012", "0021"}));
        table.At(column, next_row++) = "#0002" + data + pending;
        pending.clear();
      } else if (key == "0012") {
        need(One_Of(prev, {"0001", "0003", "0021"}));
        load(data);
      } else if (key == "0003") {
        need(One_Of(prev, {"0002", "0003"}) && data.size() % 16 == 0);
        table.At(column, next_row++) = "#0003" + data;
      } else if (key == "0004") {
        need(One_Of(prev, {"0003", "0013", "0021"}));
        table.At(column, 0) = "#0004" + data;
        last_row = next_row - 1;
        ++column;
        next_row = 2;
        closes = true;
      } else if (key == "0005" || key == "0006") {
        // A 0005 must follow 0004, and a 0006 must follow 0005; they go below the closed column's
        // body. With body rows 2 to 5, 0005 lands in row 6 and 0006 in row 7. After 0005, closed
        // is false, so a file ending there fails.
        need(prev == (key == "0005" ? "0004" : "0005") && data.size() == 16 && column > 0);
        table.At(column - 1, ++last_row) = "#" + key + data;
        closes = key == "0006";
      } else if (key == "0013") {
        // The byte in data characters 2 and 3 must be at most 0x0F.
        need(One_Of(prev, {"0003", "0013", "0021"}) && data.size() == 8 &&
             Hex_Of(data.substr(2, 2)) <= 0x0F);
        table.At(column, 1) = "#0013" + data;
      } else if (key == "00FF") {
        // 00FF takes row 0 of the column after the last command; any addressed record after it
        // fails.
        need(One_Of(prev, {"0004", "0006"}));
        table.At(column, 0) = "#00FF";
        closes = true;
        after_end = true;
      } else {
        continue;  // not a key of the table: the line is passed over
      }
      prev = key;
      closed = closes;
    }
    need(closed);
    // An announced count of 0 is accepted, whatever the count.
    need(announced == 0 || announced == static_cast<unsigned long>(counted));
    return "";
  } catch (const FormatError&) {
    return common::msg::kFileFormatError;
  } catch (const std::exception&) {
    // This also covers At's out_of_range past 64 commands or 256 rows.
    return common::msg::kCommandFileCheckError;
  }
}

namespace {

// One word on the command line: a blank would split it, a control character
// end the line or start another.
bool One_Word(std::string_view word) {
  return !common::Has(word, " ") && !common::Has_Control(word);
}

// A file of the current module's area, named as the command line carries it.
bool Univ_File_Name(std::string_view name) {
  return Univ_Name_Check(name) && common::FileName_Check(name) && One_Word(name);
}

}  // namespace

const char* Univ_Refusal(std::string_view cmd_file, std::string_view res_file,
                         std::string_view opt1, std::string_view opt2) {
  // The first failing check decides the message: command file, then result file, then options.
  if (!Univ_File_Name(cmd_file)) return common::msg::kCommandFileNotFound;
  if (!Univ_File_Name(res_file)) return common::msg::kNewFileErr;
  // What an argument holds is the command file's business; it stays one word.
  for (std::string_view opt : {opt1, opt2})
    if (!One_Word(opt) || opt.size() > common::kMaxDeviceName) return common::msg::kInvalidData;
  return nullptr;
}

bool Univ_Name_Check(std::string_view name) {
  if (name.empty() || name.size() > 12) return false;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  const std::size_t p = dot + 1;
  // Only the first dot counts. A leading dot (p == 1) passes, and "ABCDEFGH.TXT" passes (p = 9,
  // three after), but "ABCDEFGHI.T" fails (p = 10).
  return p == 1 || (p <= 9 && name.size() - p <= 3);
}

}  // namespace scripts
