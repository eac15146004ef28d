/*
 * These functions build the hex-text records sent to the programmer. Each record is the length
 * byte (data size + 2), the type, the data bytes as hex pairs and a checksum, followed by CR LF.
 * Header_Make reads a host file's name, modification time and size, and packs them into a header
 * record. The end record carries the record count in hex.
 */
#include "devfunc/records.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/messages.h"

namespace devfunc {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void Append_Hex(std::string& out, unsigned char b) {
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The sum covers the type and the data but not the length byte; for type 1 with data "A" (0x41),
// the total is 0x42, so the result is 0xBD.
int Record_Sum(int type, std::string_view data) {
  unsigned sum = static_cast<unsigned>(type);
  for (unsigned char b : data) sum += b;
  return static_cast<int>(~sum & 0xFFu);
}

std::string Hex_Text_Record(int type, std::string_view data) {
  std::string out;
  out.reserve(2 * data.size() + 8);
  // With data "A" and type 1, the record is "0301" "41" "BD" followed by CR LF.
  Append_Hex(out, static_cast<unsigned char>((data.size() + 2) & 0xFF));
  Append_Hex(out, static_cast<unsigned char>(type));
  for (unsigned char b : data) Append_Hex(out, b);
  Append_Hex(out, static_cast<unsigned char>(Record_Sum(type, data)));
  out += "\r\n";
  return out;
}

std::string End_Record(std::uint64_t records) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(records));
  return Hex_Text_Record(kEndRecord, digits);
}

std::string Header_Name(std::string_view name, int dev_gen) {
  std::string upper;
  for (char c : name) upper += Upper(c);
  // On model 0 the name is cut to 8.3 form: "verylongname.txt" becomes "VERYLONG.TXT", and a name
  // with no dot keeps its first 8 characters.
  if (dev_gen != 0) return upper;
  std::size_t dot = upper.find('.');
  if (dot == std::string::npos) return upper.substr(0, 8);
  return upper.substr(0, std::min<std::size_t>(dot, 8)) + "." + upper.substr(dot + 1, 3);
}

std::string Header_Text(std::string_view name, std::string_view date, std::string_view time,
                        std::uint64_t size, bool over64m) {
  char digits[32];
  std::snprintf(digits, sizeof digits, over64m ? "%016llu" : "%08llu",
                static_cast<unsigned long long>(size));
  std::string text(name);
  text += ' ';
  text += date;
  text += ' ';
  text += time;
  text += ' ';
  text += digits;
  return text;
}

HeaderRecord Header_Make(const std::string& path, const std::string& filename, int dev_gen,
                         bool over64m) {
  HeaderRecord h;
  struct stat st {};
  // A path that is missing or is not a regular file gives kFileAccessError, and ok stays false.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    h.error = common::msg::kFileAccessError;
    return h;
  }
  std::size_t slash = path.rfind('/');
  // A path with no "/" takes filename unchanged, with no upper-casing or cutting.
  h.filename = slash == std::string::npos ? filename : Header_Name(path.substr(slash + 1), dev_gen);
  h.size = static_cast<std::uint64_t>(st.st_size);

  std::tm local{};
  const std::time_t mtime = st.st_mtime;
  if (!localtime_r(&mtime, &local)) {
    h.error = common::msg::kFileAccessError;
    return h;
  }
  char date[48], time[48];
  std::snprintf(date, sizeof date, "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  const std::string text = Header_Text(h.filename, date, time, h.size, over64m);
  // LL is one byte: a longer text would wrap it and the programmer would
  // cut the header short.
  if (text.size() > kRecordData) {
    h.error = common::msg::kFileNameError;
    return h;
  }
  h.record = Hex_Text_Record(kHeaderRecord, text);
  h.ok = true;
  return h;
}

}  // namespace devfunc
