#include "platform/settings.h"

#include <system_error>

#include "platform/ini.h"
#include "platform/userdir.h"

namespace platform {

namespace {

// A stored value may be any text, but an ini line trims blanks and ends at a
// line break. Escaping those (and the escape character) keeps every value
// intact through the file.
std::string Escape(std::string_view v) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(v[i]);
    bool edge = i == 0 || i + 1 == v.size();
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || (c == ' ' && edge)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Anything that is not one of our own escapes stays as written, so a value
// typed into the file by hand reads back as typed.
std::string Unescape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (v[i] == '\\' && i + 3 < v.size() && v[i + 1] == 'x' && HexDigit(v[i + 2]) >= 0 &&
               HexDigit(v[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(v[i + 2]) * 16 + HexDigit(v[i + 3]));
      i += 3;
    } else {
      out += v[i];
    }
  }
  return out;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path user_dir)
    : dir_(std::move(user_dir)), file_(dir_ / kFileName) {}

std::string SettingsStore::GetSetting(std::string_view section, std::string_view key,
                                      std::string_view def) const {
  std::string bytes;
  std::error_code ec;
  if (!ReadFileBytes(file_, &bytes, ec)) return std::string(def);
  auto v = IniDocument(bytes).Get(section, key);
  return v ? Unescape(*v) : std::string(def);
}

bool SettingsStore::SaveSetting(std::string_view section, std::string_view key,
                                std::string_view value) {
  if (!IniDocument::ValidSection(section) || !IniDocument::ValidKey(key)) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return false;
  std::string bytes;
  if (!ReadFileBytes(file_, &bytes, ec) && ec != std::errc::no_such_file_or_directory) return false;
  IniDocument doc(bytes);
  doc.Set(section, key, Escape(value));
  AtomicWriteOptions options;
  options.before_commit = before_commit;
  return WriteFileAtomic(file_, doc.Bytes(), ec, options);
}

}  // namespace platform
