// The conversions the parameter tabs show their fields with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace params {

// Eight upper-case hex digits of a value taken modulo 2^32.
std::string Addr_Disp(double value);
// Every character a hex digit (either case); true for "".
bool All_Hex(std::string_view text);
// Decimal digits after leading blanks, up to the first other character.
int Dec_Code(std::string_view text);
// Hex digits: four read as a signed 16-bit number, two as 0 to 255;
// nothing when the text is not all hex.
std::optional<int> Hex_Value(std::string_view text);
// The 8.3 form of the first 11 characters of a name: name "." extension,
// or the name alone when the extension is blank.
std::string Short_Name(std::string_view name);
// The number a decimal box starts with: digits with at most one point,
// leading blanks skipped; 0 when it starts with none.
double Leading_Number(std::string_view text);
// v / 10 with one decimal.
std::string Tenths(int value);

}  // namespace params
