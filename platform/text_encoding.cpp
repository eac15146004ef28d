#include "platform/text_encoding.h"

#include <iconv.h>

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

bool IsNoncharacter(std::uint32_t cp) {
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// One code page 932 to UTF-8 converter for the length of a call.
class FromCp932 {
 public:
  FromCp932() : cd_(iconv_open("UTF-8", "CP932")) {}
  ~FromCp932() {
    if (Open()) iconv_close(cd_);
  }
  FromCp932(const FromCp932&) = delete;
  FromCp932& operator=(const FromCp932&) = delete;

  // Appends the character of one or two bytes; false when they are none.
  bool Char(std::string_view unit, std::string* out) {
    if (!Open()) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    char buf[8];
    unit.copy(in, sizeof in);
    char* ip = in;
    char* op = buf;
    std::size_t il = unit.size();
    std::size_t ol = sizeof buf;
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 || op == buf)
      return false;
    out->append(buf, static_cast<std::size_t>(op - buf));
    return true;
  }

 private:
  bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    std::uint32_t least = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || IsNoncharacter(cp))
      return false;
    i += len;
  }
  return true;
}

std::string Cp932ToUtf8(std::string_view bytes) {
  FromCp932 cv;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t len = 1;
    if (IsLead(c)) {
      if (i + 1 >= bytes.size() || !IsTrail(static_cast<unsigned char>(bytes[i + 1]))) {
        out += kNoCharacter;
        ++i;
        continue;
      }
      len = 2;
    }
    if (!cv.Char(bytes.substr(i, len), &out)) out += kNoCharacter;
    i += len;
  }
  return out;
}

std::string DisplayText(std::string_view text) {
  return IsUtf8(text) ? std::string(text) : Cp932ToUtf8(text);
}

}  // namespace platform
