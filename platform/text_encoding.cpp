/*
 * Turns text into UTF-8 that IsUtf8 accepts, or tries to. DisplayText returns the text unchanged
 * when IsUtf8 passes it; otherwise Cp932ToUtf8 walks the bytes, copying ASCII, pairing a lead byte
 * with a following trail byte, and handing each single byte or pair to one CharConverter. A lead
 * byte with no trail byte, or bytes iconv rejects, become kNoCharacter.
 */
#include "platform/text_encoding.h"

#include <iconv.h>

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

bool IsNoncharacter(std::uint32_t cp) {
  // U+FDD0..U+FDEF, plus any code point ending in FFFE or FFFF, e.g. U+1FFFF: 0x1FFFF & 0xFFFE is
  // 0xFFFE.
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

}  // namespace

CharConverter::CharConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

CharConverter::~CharConverter() {
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(static_cast<iconv_t>(cd_));
}

bool CharConverter::Convert(std::string_view in, std::string* out) {
  if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
  const auto cd = static_cast<iconv_t>(cd_);
  // Resets the descriptor's state so no earlier character affects this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char inbuf[8];
  char outbuf[16];
  if (in.size() > sizeof inbuf) return false;
  in.copy(inbuf, in.size());
  char* ip = inbuf;
  char* op = outbuf;
  std::size_t il = in.size();
  std::size_t ol = sizeof outbuf;
  // Fails on input left unconsumed (a cut-short character) or on no output at all.
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 || op == outbuf)
    return false;
  out->append(outbuf, static_cast<std::size_t>(op - outbuf));
  return true;
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong two-byte forms, so they return 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte's own bits, and the least code point of its length.
    static constexpr std::uint32_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const std::size_t len = Utf8Length(c);
    if (len < 2) return false;
    std::uint32_t cp = c & kLeadBits[len];
    const std::uint32_t least = kLeast[len];
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    // E0 80 AF builds 0x2F, below 0x800, so this overlong form fails.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || IsNoncharacter(cp))
      return false;
    i += len;
  }
  return true;
}

std::string Cp932ToUtf8(std::string_view bytes) {
  CharConverter cv("UTF-8", "CP932");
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
      // Only the lead byte is consumed, so in "\x82 ERR" the blank is read afresh: "? ERR".
      if (i + 1 >= bytes.size() || !IsTrail(static_cast<unsigned char>(bytes[i + 1]))) {
        out += kNoCharacter;
        ++i;
        continue;
      }
      len = 2;
    }
    // A whole pair with no character, such as 85 40, gives one kNoCharacter for both bytes.
    if (!cv.Convert(bytes.substr(i, len), &out)) out += kNoCharacter;
    i += len;
  }
  return out;
}

std::string DisplayText(std::string_view text) {
  return IsUtf8(text) ? std::string(text) : Cp932ToUtf8(text);
}

}  // namespace platform
