// Ini profile files (Remote.ini, remote2.ini and the settings store), read
// and written the way the program has always used them: section and key
// names match without regard to letter case, values are bytes (the device
// texts are code page 932) and are never transcoded, a write replaces one
// key and leaves every other line of the file as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Longest text value a read returns; longer values are cut.
inline constexpr std::size_t kIniValueMax = 1023;

// One ini file held as its lines.
class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string_view bytes);

  // The value of the first matching key of the first matching section, with
  // the blanks around it removed; nullopt when there is none.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces the key's value, or adds the key at the end of its section, or
  // the section at the end of the file. New lines follow the file's line ends.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  std::string Bytes() const;

  // Names and values that would change the file's structure if written.
  static bool ValidSection(std::string_view section);
  static bool ValidKey(std::string_view key);
  static bool ValidValue(std::string_view value);

 private:
  struct Span {
    std::size_t header;  // line of "[section]"
    std::size_t end;     // one past the section's last line
  };
  std::optional<Span> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKey(const Span& span, std::string_view key) const;
  void Insert(std::size_t at, std::string line);

  std::vector<std::string> lines_;  // without their "\n"; a CR stays in place
  bool crlf_ = false;
  bool final_newline_ = false;
};

// The text of section/key in file, cut to kIniValueMax bytes; def when the
// file, the section or the key is missing.
std::string ReadIniString(std::string_view section, std::string_view key, std::string_view def,
                          const std::filesystem::path& file);

// The number the value's leading digits (after an optional sign) make; def
// when the key is missing or its value does not start with a digit.
int ReadIniInt(std::string_view section, std::string_view key, int def,
               const std::filesystem::path& file);

// Sets section/key to value, creating the section or the file as needed, and
// replaces the file atomically. Refuses (false, file untouched) names and
// values that would break the file's lines, e.g. a value with a line break.
bool WriteIniString(std::string_view section, std::string_view key, std::string_view value,
                    const std::filesystem::path& file);

}  // namespace platform
