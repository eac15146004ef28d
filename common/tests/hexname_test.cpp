/*
 * Table-driven checks of the hex-number conversions, the name and path checks, the conversion
 * between text and byte fields, and the checksum of parameter lines. Each case passes its input as
 * the failure message.
 */
#include "common/hexname.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace common {
namespace {

// Only the last eight characters are read, as an unsigned 32-bit value. A non-hex character among
// them, such as a blank or a sign, gives 0, as does empty text. "G12345678" passes because its G
// lies outside those eight characters.
TEST(HexToDblTest, ReadsTheLastEightDigits) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"FFFFFFFF", 4294967295.0},
      {"ffffffff", 4294967295.0},
      {"0000FFFF", 65535.0},
      {"8000", 32768.0},
      {"7FFFFFFF", 2147483647.0},
      {"80000000", 2147483648.0},
      {"123456789", 0x23456789},  // nine digits: the last eight
      {"G12345678", 0x12345678},  // what lies before the last eight is ignored
      {"", 0.0},
      {"12G4", 0.0},
      {" 1", 0.0},
      {"-1", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToDbl(c.text), c.value) << "'" << c.text << "'";
}

// The expected text is upper-case hex without leading zeros. The value is rounded half to even
// first, so 2147483647.5 becomes 2147483648 and gives "80000000". Negatives down to -2147483648
// give their two's-complement pattern.
TEST(DblToHexTest, GivesThe32BitPattern) {
  struct Case {
    double value;
    const char* hex;
  } cases[] = {
      {255, "FF"},
      {0, "0"},
      {4294967295.0, "FFFFFFFF"},
      {2147483648.0, "80000000"},
      {2147483647.0, "7FFFFFFF"},
      {-1, "FFFFFFFF"},
      {-2147483648.0, "80000000"},
      {4294967296.0, "0"},
      {1e10, "0"},
      {-2147483649.0, "0"},
      {-1e10, "0"},
      {2.5, "2"},  // halves go to the even neighbour
      {3.5, "4"},
      {254.5, "FE"},
      {-0.5, "0"},
      {2147483647.5, "80000000"},
      {4294967295.5, "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {std::nan(""), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(DblToHex(c.value), c.hex) << c.value;
}

// 0xFFFFFFF0 + 0x20 is 4294967312 as a double, and the expected "10" is that sum less 2^32.
// Subtracting 1 from zero comes back as "FFFFFFFF".
TEST(DblToHexTest, AddressArithmeticWrapsModulo2To32) {
  struct Case {
    const char* a;
    const char* b;
    const char* sum;
  } cases[] = {
      {"FFFFFFF0", "00000020", "10"},
      {"FFFFFFFF", "00000001", "0"},
      {"7FFFFFFF", "00000001", "80000000"},
      {"00001000", "000000FF", "10FF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DblToHex(HexToDbl(c.a) + HexToDbl(c.b)), c.sum) << c.a << "+" << c.b;
  EXPECT_EQ(DblToHex(HexToDbl("00000000") - 1), "FFFFFFFF");
}

// Empty text passes, as does every character from blank through 0x7F. Tab fails, and so does any
// byte of 0x80 or above, which covers all multi-byte UTF-8.
TEST(NameCheckTest, AsciiCheck) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"DATA.HEX", true}, {"", true},       {" ~", true},        {"\x7F", true},
      {"A\tB", false},    {"A\x80", false}, {"\xC3\xA9", false}, {"データ.HEX", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Ascii_Check(c.text), c.ok) << "'" << c.text << "'";
}

// The names "." and ".." are refused only as a whole name, since "...A" passes. Blanks, "-" and
// "_" pass, while control characters and 0x7F fail.
TEST(NameCheckTest, FileNameCheck) {
  EXPECT_TRUE(FileName_Check("DATA.HEX"));
  EXPECT_TRUE(FileName_Check(""));
  EXPECT_TRUE(FileName_Check("A B-C_D.E"));
  EXPECT_TRUE(FileName_Check("...A"));
  for (const char* bad : {"A:B", "A\\B", "A/B", "%", ",", ";", "*", "?", "<", ">", "|", "\"", ".",
                          "..", "A\rB", "A\x7F", "\tA"})
    EXPECT_FALSE(FileName_Check(bad)) << bad;
}

// A valid path must start with "/". Blanks and non-ASCII text pass, "\" fails, and so does the
// same punctuation that file names refuse.
TEST(NameCheckTest, FullPathCheck) {
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {
      {"/WORK/A.HEX", true},
      {"/", true},
      {"/home/op/my data/a.hex", true},
      {"/データ/a.hex", true},
      {"WORK/A.HEX", false},  // not absolute
      {"", false},
      {"C:\\WORK\\A.HEX", false},
      {"/WORK\\A.HEX", false},  // "\" is no separator here
      {"/A;B", false},
      {"/A:B", false},
      {"/A%B", false},
      {"/A,B", false},
      {"/A*B", false},
      {"/A?B", false},
      {"/A<B", false},
      {"/A>B", false},
      {"/A|B", false},
      {"/A\"B", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPath_Check(c.path), c.ok) << c.path;
}

// The name is the text after the last "/". Text without any "/" gives an empty name. "\" and ":"
// belong to the name.
TEST(NameCheckTest, FileNameGet) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/A/B.HEX", "B.HEX"}, {"/A/", ""}, {"ABCDE", ""}, {"/ab", "ab"},
      {"a/b", "b"},          {"", ""},    {"/", ""},     {"/x/C:\\D.HEX", "C:\\D.HEX"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileName_Get(c.path), c.name) << c.path;
}

// "00" pairs and blanks add nothing, and an odd last digit is dropped. Any non-hex character
// empties the whole result. A pair that cannot be decoded yields "?".
TEST(ByteToMojiTest, DecodesNameFields) {
  struct Case {
    std::string hex;
    const char* text;
  } cases[] = {
      {"41004200", "AB"},  // inner "00" skipped
      {"414243", "ABC"},
      {"8140", "\u3000"},  // one two-byte character
      {"889F", "亜"},
      {"82A082a0", "ああ"},  // hex digits in either case
      {"9140", "?@"},        // 0x91 is no recognised lead byte: two single bytes
      {"E0A0", "??"},
      {"B1DE", "ｱﾞ"},  // single-byte katakana
      {"5C", "\\"},
      {"4181", "A?"},         // a lead byte as the last pair stands alone
      {"414", "A"},           // odd character ignored
      {"4142    43", "ABC"},  // blanks padding a field add nothing
      {"8G40", ""},           // not hex as a whole
      {"8100", "?"},          // no such two-byte character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ByteToMoji(c.hex), c.text) << c.hex;
}

// 32 pairs plus 448 blanks make a 512-character field, and it decodes to the 32 letters alone.
TEST(ByteToMojiTest, LongPathFieldWithBlankTail) {
  std::string field;
  for (int i = 0; i < 32; ++i) field += "41";
  field += std::string(448, ' ');
  EXPECT_EQ(ByteToMoji(field), std::string(32, 'A'));
}

// The result always has exactly width digits: it is padded with "0" or cut, even in the middle of
// a byte. A character with no code page 932 form, or a broken UTF-8 byte, becomes one "3F".
TEST(MojiToByteTest, EncodesForAFieldWidth) {
  struct Case {
    const char* text;
    int width;
    const char* hex;
  } cases[] = {
      {"AB", 8, "41420000"},
      {"ab", 4, "6162"},
      {"AB", 5, "41420"},
      {"あ", 8, "82A00000"},
      {"あ", 3, "82A"},  // cut inside a two-byte character
      {"ｱ", 4, "B100"},
      {"\\", 2, "5C"},
      {"", 4, "0000"},
      {"AB", 0, ""},
      {"€", 4, "3F00"},  // no code page 932 form
      {"\xFF"
       "A",
       6, "3F4100"},  // broken UTF-8
      {"\xC3"
       "A",
       6, "3F4100"},  // a lead byte without its follower keeps the next char
  };
  for (const auto& c : cases) EXPECT_EQ(MojiToByte(c.text, c.width), c.hex) << c.text;
}

// A width of 40 digits holds 20 bytes, so 25 letters keep only the first 20. Texts that fit in
// that width decode back unchanged.
TEST(MojiToByteTest, LongNamesAreCutAndTextsRoundTrip) {
  EXPECT_EQ(MojiToByte("ABCDEFGHIJKLMNOPQRSTUVWXY", 40),
            "4142434445464748494A4B4C4D4E4F5051525354");
  for (const char* text : {"MCU-1234", "データ1", "ｱｲｳ\\~", "亜 A"})
    EXPECT_EQ(ByteToMoji(MojiToByte(text, 40)), text) << text;
}

// The check byte makes the byte sum of the line zero modulo 256. 0xFF+0xFF+0x01 is 0x1FF, whose
// low byte 0xFF needs 1 to reach 0x100. A line passes with or without its CR LF, but fails with a
// wrong or one-digit check, or with non-hex data.
TEST(ParamLineTest, CheckByteMakesTheLineSumZero) {
  std::string zeros(64, '0');
  EXPECT_EQ(Param_Line_Sum(zeros), 0);
  std::string sum1ff =
      "FF"
      "FF"
      "01" +
      std::string(58, '0');  // 0xFF+0xFF+0x01 = 0x1FF
  EXPECT_EQ(Param_Line_Sum(sum1ff), 1);
  EXPECT_EQ(Param_Line_Sum("01"), 0xFF);  // missing pairs count 0
  EXPECT_EQ(Param_Line_Sum("80"
                           "80"),
            0);

  EXPECT_TRUE(Param_Line_Check(zeros + "00\r\n"));
  EXPECT_TRUE(Param_Line_Check(sum1ff + "01\r\n"));
  EXPECT_TRUE(Param_Line_Check(sum1ff + "01"));
  EXPECT_FALSE(Param_Line_Check(sum1ff + "02\r\n"));
  EXPECT_FALSE(Param_Line_Check(sum1ff + "0"));                        // check cut short
  EXPECT_FALSE(Param_Line_Check("ZZ" + std::string(62, '0') + "00"));  // not hex: corrupt
}

}  // namespace
}  // namespace common
