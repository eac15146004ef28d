// The target rate tables: the UART and CSI rate names the window offers and
// the codes parameter table 1 stores them under, plus the three readings of
// the version fields that decide which rates (and other functions) a device
// gets.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/forms.h"

namespace params {

// The three readings of a four-character version field; every gate keeps
// the reading it was written for.
// Hex digits up to the first that is not one; four digits read as a signed
// 16-bit number.
int Ver_Hex(std::string_view ver);
// Decimal digits up to the first that is not one ("01A0" reads 1).
int Ver_Decimal(std::string_view ver);
// The first two characters as a decimal number ("0105" reads 1).
int Ver_Major(std::string_view ver);

inline constexpr std::size_t kRateEntries = 21;

struct RateTables {
  std::array<std::string, kRateEntries> UART_Baud_Name, UART_Baud_Code;
  std::array<std::string, kRateEntries> CSI_Baud_Name, CSI_Baud_Code;
};

// What the fills read of the window and the images.
struct RateInputs {
  bool edit = false;        // the EDIT option button is selected
  std::string Module_Ver;   // four characters
  std::string Pramble_Ver;  // four characters
  std::string Prm_Head;     // first two characters of parameter table 1
};

// Each empties its box and writes the entries it names, leaving the others.
void UART_Baud_Fill(RateTables& tables, platform::ComboBox& box, const RateInputs& in);
void CSI_Baud_Fill(RateTables& tables, platform::ComboBox& box, const RateInputs& in);

// Four upper-case hex digits.
std::string Code4(int value);

}  // namespace params
