// The six device functions of the programmer, keyed as DEV, the function
// code, SET, DEV, SET: "VC" ERASE, "V9" BLANK, "VD" PROGRAM, "VE" READ,
// "VF" E.P.R. and "V8" COPY. They work on the flash ROM and buffer RAM
// images over the device-function area (FUNC 0) of the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/loop.h"

namespace devsim {

class Device;

struct FunctionPace {
  platform::Millis run_ms = 50;  // from SET to the answer
  bool wide_sum = false;         // a "[WSUM" line follows the "[SUM" line
  bool accept_first = false;     // "[D]" at once, the result after the run time
  // Flash cells that read back with their lowest bit flipped when verified.
  std::vector<std::uint32_t> weak_cells;
};

// The two sums over the device-function area of the flash ROM, as the
// functions report them.
struct FunctionSums {
  std::uint16_t sum = 0;   // byte sum, 16 bits
  std::uint32_t wsum = 0;  // byte sum, 32 bits
};
FunctionSums SumOfFunctionArea(const Device& device);

// First and last device address of the device-function area inside the
// images; false when the table's area lies outside them or is reversed.
bool FunctionArea(const Device& device, std::uint32_t& first, std::uint32_t& last);

void RegisterDeviceFunctions(Device& device);

}  // namespace devsim
