// Text bound for a client or a window: UTF-8 stays byte for byte, the
// device's code page 932 bytes come out as their characters, and whatever
// the bytes, the result is UTF-8 a D-Bus string takes.
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace text_encoding {

using platform::DisplayText;
using platform::IsUtf8;

// U+FF61 .. U+FF9F, the half-width katakana of the single bytes A1 .. DF.
std::string HalfWidth(unsigned char b) {
  const unsigned cp = 0xFF61 + (b - 0xA1);
  return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F))};
}

TEST(DisplayText, KeepsUtf8AndReadsEverythingElseAsCodePage932) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"the program's own text", "111:Movra Time Out 01%", "111:Movra Time Out 01%"},
      {"control characters and a backslash", "A\r\n\t\\B", "A\r\n\t\\B"},
      {"a client's UTF-8 host path", "/home/\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6/d\xC3\xA9.bin",
       "/home/\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6/d\xC3\xA9.bin"},
      {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      // Two half-width katakana that are also UTF-8: read as UTF-8.
      {"device bytes that are UTF-8 as well", "\xC3\xA8", "\xC3\xA8"},
      {"half-width katakana", "77:\xB1\xB2\xB3 ERR%",
       "77:\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3 ERR%"},
      {"a double-byte hiragana", "\x82\xA0", "\xE3\x81\x82"},
      {"a kanji whose trail byte is a backslash", "\x95\x5C\\", "\xE8\xA1\xA8\\"},
      {"a user-defined character", "\xF0\x40", "\xEE\x80\x80"},
      {"a stray lead byte at the end", "ERR\x82", "ERR?"},
      {"a lead byte before a byte that cannot follow it", "\x82 ERR", "? ERR"},
      {"a lead byte before a line end", "\x9F\r\n", "?\r\n"},
      {"a pair without a character is one stand-in", "\x85\x40Z", "?Z"},
      {"single bytes without a character", "\x80\xA0\xFD\xFE\xFF", "?????"},
      {"UTF-8 cut short", "A\xE3\x81", "A\xE7\xB8\xBA"},
      {"an overlong form", "\xC0\x80", "\xEF\xBE\x80?"},
      {"a noncharacter", "\xEF\xBF\xBF", "?\xEF\xBD\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = DisplayText(c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(IsUtf8(out));
  }
}

// Every byte from 0x80 up, each before a blank (which follows no lead byte):
// the single bytes A1 .. DF are half-width katakana, everything else has no
// character of its own.
TEST(DisplayText, EveryHighByteIsItsCharacterOrTheStandIn) {
  std::string in, expected;
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    in += static_cast<char>(b);
    in += ' ';
    expected += b >= 0xA1 && b <= 0xDF ? HalfWidth(static_cast<unsigned char>(b)) : "?";
    expected += ' ';
  }
  EXPECT_EQ(DisplayText(in), expected);
}

// Whatever two bytes the device sends, the text is one a client and a
// window take.
TEST(DisplayText, AnyTwoBytesGiveUtf8) {
  for (unsigned a = 0x80; a <= 0xFF; ++a)
    for (unsigned b = 0; b <= 0xFF; ++b) {
      const std::string in = {static_cast<char>(a), static_cast<char>(b)};
      const std::string out = DisplayText(in);
      ASSERT_TRUE(IsUtf8(out)) << std::hex << a << ' ' << b;
      ASSERT_FALSE(out.empty()) << std::hex << a << ' ' << b;
    }
}

TEST(IsUtf8, TakesWhatADBusStringTakes) {
  struct Case {
    const char* what;
    std::string text;
    bool utf8;
  };
  const Case cases[] = {
      {"ASCII", "abc", true},
      {"two, three and four bytes", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", true},
      {"the last scalar value", "\xF4\x8F\xBF\xBD", true},
      {"a private-use character", "\xEE\x80\x80", true},
      {"the replacement character", "\xEF\xBF\xBD", true},
      {"a lone trail byte", "\x80", false},
      {"a lead byte at the end", "a\xC3", false},
      {"a lead byte before ASCII", "\xE3\x41\x42", false},
      {"an overlong two-byte form", "\xC1\xBF", false},
      {"an overlong three-byte form", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a byte no UTF-8 has", "\xFE", false},
      {"U+FDD0", "\xEF\xB7\x90", false},
      {"U+FFFE", "\xEF\xBF\xBE", false},
      {"U+1FFFF", "\xF0\x9F\xBF\xBF", false},
      {"half-width katakana", "\xB1\xB2\xB3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsUtf8(c.text), c.utf8);
  }
}

}  // namespace text_encoding
