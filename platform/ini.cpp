/*
 * Parses ini bytes into lines, looks up and edits keys while keeping every untouched line byte for
 * byte, and backs the file-level read and write functions. IniDocument stores each line without
 * its LF, notes whether the first line ends in CRLF and whether the file ends with a newline, and
 * Bytes joins the lines back accordingly. A section runs from its header to the next header line,
 * and keys are looked up only inside that span. Reads fall back to the default when the file,
 * section or key is missing; a write validates its inputs and then replaces the whole file through
 * WriteFileAtomic.
 */
#include "platform/ini.h"

#include <climits>
#include <cstdint>
#include <system_error>

#include "platform/userdir.h"

namespace platform {

namespace {

// CR counts as blank, so the CR of a CRLF line never becomes part of a name or value.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Case is folded for ASCII letters only; other bytes, such as multi-byte text, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// The section name of a header line, or nullopt for any other line.
std::optional<std::string_view> HeaderName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  auto close = line.find(']');
  // A header without ']' still counts, named by the rest of the line; e.g. "[Main" names section
  // Main.
  if (close != std::string_view::npos) line = line.substr(0, close);
  return Trim(line);
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  line = Trim(line);
  // Lines starting with ';' or '[', and lines without '=', are not key lines. The split is at the
  // first '=', so "a = b=c" gives key a and value b=c.
  if (line.empty() || line.front() == ';' || line.front() == '[') return std::nullopt;
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

IniDocument::IniDocument(std::string_view bytes) {
  // Empty input leaves no lines and no final newline, so Bytes returns an empty string.
  if (bytes.empty()) return;
  std::size_t first_nl = bytes.find('\n');
  // The line-end style is taken from the first line only, and every line Insert adds uses it.
  crlf_ = first_nl != std::string_view::npos && first_nl > 0 && bytes[first_nl - 1] == '\r';
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    // A last line without '\n' is kept, and final_newline_ records the missing newline so Bytes
    // reproduces it.
    if (nl == std::string_view::npos) {
      lines_.emplace_back(bytes.substr(pos));
      final_newline_ = false;
      return;
    }
    lines_.emplace_back(bytes.substr(pos, nl - pos));
    pos = nl + 1;
  }
  final_newline_ = true;
}

// Blank edges would differ once Trim runs on a read, and a ']' would end the header early.
bool IniDocument::ValidSection(std::string_view section) {
  return !Trim(section).empty() && Trim(section) == section && !HasLineBreak(section) &&
         section.find(']') == std::string_view::npos;
}

// An '=' would split the key, and a leading '[' or ';' would turn the line into a header or
// comment.
bool IniDocument::ValidKey(std::string_view key) {
  return !Trim(key).empty() && Trim(key) == key && !HasLineBreak(key) &&
         key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';';
}

bool IniDocument::ValidValue(std::string_view value) { return !HasLineBreak(value); }

// The first case-insensitive match wins; later sections with the same name are never seen by Get
// or Set.
std::optional<IniDocument::Span> IniDocument::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto name = HeaderName(lines_[i]);
    if (!name || !SameName(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && !HeaderName(lines_[end])) ++end;
    return Span{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> IniDocument::FindKey(const Span& span, std::string_view key) const {
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    auto kl = ParseKeyLine(lines_[i]);
    if (kl && SameName(kl->key, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  auto span = FindSection(section);
  if (!span) return std::nullopt;
  auto at = FindKey(*span, key);
  if (!at) return std::nullopt;
  // ParseKeyLine succeeds here because FindKey only returns lines it parsed.
  return std::string(ParseKeyLine(lines_[*at])->value);
}

void IniDocument::Insert(std::size_t at, std::string line) {
  if (crlf_) line += '\r';
  if (at == lines_.size()) {
    // The old last line gains the terminator it lacked.
    if (!lines_.empty() && !final_newline_ && crlf_ && !lines_.back().empty() &&
        lines_.back().back() != '\r')
      lines_.back() += '\r';
    // Lines now follow the old last line, so the file ends with a newline from here on; e.g. CRLF
    // "a=1" without a newline becomes "a=1\r\nb=2\r\n".
    final_newline_ = true;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  auto span = FindSection(section);
  if (!span) {
    // A blank line separates the new section from non-blank content above it.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) Insert(lines_.size(), "");
    Insert(lines_.size(), "[" + std::string(section) + "]");
    Insert(lines_.size(), std::string(key) + "=" + std::string(value));
    return;
  }
  if (auto at = FindKey(*span, key)) {
    std::string& line = lines_[*at];
    bool cr = !line.empty() && line.back() == '\r';
    // Keeps the existing key spelling and the line's own CR; the spacing around '=' is not kept.
    line = std::string(ParseKeyLine(line)->key) + "=" + std::string(value) + (cr ? "\r" : "");
    return;
  }
  // After the section's last non-blank line, so blank separators stay below.
  std::size_t at = span->end;
  while (at > span->header + 1 && Trim(lines_[at - 1]).empty()) --at;
  Insert(at, std::string(key) + "=" + std::string(value));
}

std::string IniDocument::Bytes() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i];
    if (i + 1 < lines_.size() || final_newline_) out += '\n';
  }
  return out;
}

std::string ReadIniString(std::string_view section, std::string_view key, std::string_view def,
                          const std::filesystem::path& file) {
  std::string bytes;
  std::error_code ec;
  std::string value(def);
  if (ReadFileBytes(file, &bytes, ec)) {
    if (auto v = IniDocument(bytes).Get(section, key)) value = std::move(*v);
  }
  // The cut applies to the default as well.
  if (value.size() > kIniValueMax) value.resize(kIniValueMax);
  return value;
}

int ReadIniInt(std::string_view section, std::string_view key, int def,
               const std::filesystem::path& file) {
  std::string bytes;
  std::error_code ec;
  if (!ReadFileBytes(file, &bytes, ec)) return def;
  auto v = IniDocument(bytes).Get(section, key);
  if (!v) return def;
  std::string_view s = *v;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() < '0' || s.front() > '9') return def;
  std::int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // The loop stops once n passes INT_MAX + 1, so n stays small for int64. E.g. "99999999999"
    // yields INT_MAX, "-2147483648" yields INT_MIN exactly, and "42abc" yields 42.
    if (n > static_cast<std::int64_t>(INT_MAX) + 1) break;  // saturates below
  }
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

bool WriteIniString(std::string_view section, std::string_view key, std::string_view value,
                    const std::filesystem::path& file) {
  if (!IniDocument::ValidSection(section) || !IniDocument::ValidKey(key) ||
      !IniDocument::ValidValue(value))
    return false;
  std::string bytes;
  std::error_code ec;
  // A missing file is treated as empty so that the write creates it; any other read failure leaves
  // the file as it is.
  if (!ReadFileBytes(file, &bytes, ec) && ec != std::errc::no_such_file_or_directory) return false;
  IniDocument doc(bytes);
  doc.Set(section, key, value);
  return WriteFileAtomic(file, doc.Bytes(), ec);
}

}  // namespace platform
