// The buffer RAM commands of the programmer's key pad: store block ("U1"),
// clear ("U2"), the modified-byte search with its step keys ("U3"), the two
// buffer sums ("U93"), the QSM check ("U98"), function E0 ("UE0"), tone and
// beep ("U95", "U91") and the module-specific bytes of FUNCTION 8X ("U8").
#pragma once

#include <cstdint>

namespace devsim {

class Device;

// Sums of the buffer over the device-function area (FUNC 0) and over the
// buffer area (FUNC F5), cut to the width the table's sum mode gives: 8 bits
// in mode 0, else 16.
struct BufferSums {
  std::uint32_t function_area = 0;
  std::uint32_t buffer_area = 0;
  int digits = 2;  // hex digits of each sum on the wire
};
BufferSums ComputeBufferSums(const Device& device);

// Byte n (0 .. 79) of the module-specific FUNCTION 8X bytes of table block 1.
std::uint8_t Func8Byte(const Device& device, int n);

void RegisterBufferCommands(Device& device);

}  // namespace devsim
