// Text bound for a client or a window, as UTF-8.
//
// The device's texts are code page 932 bytes; the program's own texts and a
// client's host paths are UTF-8 already. A D-Bus string takes nothing but
// UTF-8 (a reply holding anything else cannot be sent at all), and Qt shows
// other bytes as replacement marks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// One iconv converter for the length of a call, taking one character at a
// time.
class CharConverter {
 public:
  CharConverter(const char* to, const char* from);
  ~CharConverter();
  CharConverter(const CharConverter&) = delete;
  CharConverter& operator=(const CharConverter&) = delete;

  // Appends the conversion of exactly one character's bytes; false when they
  // are not one whole convertible character.
  bool Convert(std::string_view in, std::string* out);

 private:
  void* cd_;
};

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot
// start one.
std::size_t Utf8Length(unsigned char lead);

// What a byte, or a lead byte with its trail byte, that is no code page 932
// character shows as: the stand-in the device names use.
inline constexpr char kNoCharacter = '?';

// True when text is UTF-8 a D-Bus string carries: well formed, shortest
// forms only, no surrogate, nothing beyond U+10FFFF and no noncharacter.
bool IsUtf8(std::string_view text);

// The bytes read as code page 932, in UTF-8. A lead byte followed by a trail
// byte is one character, or one kNoCharacter when that pair has none; a
// lead byte without its trail byte (the last byte, or one before a byte
// that cannot follow it) and a single byte without a character give
// kNoCharacter each.
std::string Cp932ToUtf8(std::string_view bytes);

// The text as a client or a window gets it: UTF-8 stays as it is (so the
// program's texts and host paths are unchanged), anything else is the
// device's and is read as code page 932. A device text that happens to be
// valid UTF-8 as a whole is taken as UTF-8.
std::string DisplayText(std::string_view text);

}  // namespace platform
