// The buffer RAM's exchanges: "UF5" sets the buffer area, "U42" dumps it as
// object-data records, and the key pad reads, writes and steps single bytes
// of it.
#pragma once

#include <cstdint>
#include <string>

#include "devsim/memory.h"

namespace devsim {

class Device;

// The records of the buffer bytes first .. last, one per 16 bytes of the
// address space, then the end record, each line ended by CR LF: Intel HEX
// with segment records (type 02) below 1 MiB and extended linear address
// records (type 04) above, or Motorola S1, S2 or S3 records by the address
// each record reaches.
std::string DumpRecords(const Memory& memory, std::uint32_t first, std::uint32_t last, bool intel);

// The buffer area the device dumps now, as absolute addresses.
std::uint32_t BufferAreaFirst(const Device& device);
std::uint32_t BufferAreaLast(const Device& device);
// The object-data format of the device's table is Intel HEX ("0050");
// anything else dumps S-records.
bool DumpsIntel(const Device& device);

// "UF5" and "U42".
void RegisterDumpCommands(Device& device);

}  // namespace devsim
