// Hex-text and name helpers shared by every subsystem.
//
// Device addresses and sizes travel as hex text; arithmetic on them goes
// through a double that holds the unsigned 32-bit value exactly. Device
// names are code page 932 bytes held as hex text; the screen and automation
// clients see them as UTF-8. Host paths are POSIX paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The value of one hex digit (either case), or -1.
int HexDigitValue(char c);

// The unsigned value of the last eight hex digits of text (shorter texts are
// left-padded with "0"); 0 when those eight characters are not all hex digits.
double HexToDbl(std::string_view text);

// value rounded half-to-even as 32-bit hex text, upper case, no leading
// zeros; negative values and values from 2^31 to 2^32-1 give their 32-bit
// pattern; anything beyond the 32-bit range either way gives "0".
std::string DblToHex(double value);

// True when every byte lies in 32..127 (so any multi-byte character fails).
bool Ascii_Check(std::string_view text);

// The longest name one folder of the device holds.
inline constexpr std::size_t kMaxDeviceName = 255;

// True when name holds none of % \ / , ; : * ? < > |, the double quote and
// the control characters, and is neither "." nor "..": a name a command line
// carries whole and that names an entry of one folder. "" passes.
bool FileName_Check(std::string_view name);

// True for an absolute path ("/...") whose rest holds none of
// % \ , ; : * ? < > | and the double quote ("/" separates folders).
bool FullPath_Check(std::string_view path);

// The part after the last "/"; "" when there is none or the path ends in "/".
std::string FileName_Get(std::string_view path);

// The display text (UTF-8) of a name field held as hex text. A pair "8x"
// joins the next pair into one two-byte character; "00" pairs and pairs that
// are not hex add nothing; a code that is no code page 932 character gives "?".
std::string ByteToMoji(std::string_view moji);

// The hex text of the code page 932 bytes of text (UTF-8) for a field of
// width hex characters: upper case, padded with "00" or cut to width. A
// character without a code page 932 form becomes "?" (3F).
std::string MojiToByte(std::string_view text, int width);

// The check byte of a parameter line's data (hex pairs; a pair that is
// missing or not hex counts 0): ((sum XOR 255) + 1) AND 255.
int Param_Line_Sum(std::string_view data);

// True when line holds 64 data and 2 check hex characters whose check byte
// matches the data.
bool Param_Line_Check(std::string_view line);

// A stored setting read as a whole number: blanks around it and a sign are
// allowed, nothing else. nullopt when the text is no such number.
std::optional<std::int64_t> Reg_Number(std::string_view text);

}  // namespace common
