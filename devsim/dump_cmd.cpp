// "UF5" first " " last CR "U" CR: the buffer area becomes first .. last
// (absolute, inside the flash area), as the table's FUNC F5 reports it.
// "U42" CR "U" CR: the buffer area as records, the end record, "[C]".
#include "devsim/dump_cmd.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "devsim/device.h"

namespace devsim {
namespace {

// Object-data format (FUNC 5) in block 1 of the table: a code of two bytes.
constexpr std::size_t kFormatCode = 0x182;
constexpr unsigned kIntelCode = 0x0050;

constexpr char kHex[] = "0123456789ABCDEF";

void PutByte(std::string& out, unsigned byte) {
  out += kHex[(byte >> 4) & 15];
  out += kHex[byte & 15];
}

// ":" count, offset, type, data and the check that makes them sum to 0.
std::string IntelRecord(unsigned type, unsigned offset, const std::uint8_t* data, std::size_t n) {
  std::string line = ":";
  unsigned sum = static_cast<unsigned>(n) + (offset >> 8) + (offset & 255) + type;
  PutByte(line, static_cast<unsigned>(n));
  PutByte(line, offset >> 8);
  PutByte(line, offset & 255);
  PutByte(line, type);
  for (std::size_t i = 0; i < n; ++i) {
    PutByte(line, data[i]);
    sum += data[i];
  }
  PutByte(line, (256 - (sum & 255)) & 255);
  return line + "\r\n";
}

std::string IntelBase(unsigned type, unsigned value) {
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value & 255)};
  return IntelRecord(type, 0, bytes, 2);
}

// "S" type, count of the address, data and check bytes, address, data, and
// the one's complement of the sum of count, address and data.
std::string SRecord(std::uint32_t address, const std::uint8_t* data, std::size_t n) {
  const int address_bytes = address + n - 1 <= 0xFFFF ? 2 : address + n - 1 <= 0xFFFFFF ? 3 : 4;
  std::string line = "S";
  line += static_cast<char>('0' + address_bytes - 1);
  const unsigned count = static_cast<unsigned>(address_bytes + n + 1);
  unsigned sum = count;
  PutByte(line, count);
  for (int i = address_bytes - 1; i >= 0; --i) {
    const unsigned b = (address >> (8 * i)) & 255;
    PutByte(line, b);
    sum += b;
  }
  for (std::size_t i = 0; i < n; ++i) {
    PutByte(line, data[i]);
    sum += data[i];
  }
  PutByte(line, ~sum & 255);
  return line + "\r\n";
}

bool ParseHex8(std::string_view text, std::uint32_t& out) {
  if (text.empty() || text.size() > 8) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  out = v;
  return true;
}

// The device's numbered texts carry two digits on storage model 0 and four
// on the others.
std::string Numbered(const Device& d, int number, std::string_view text) {
  char buf[8];
  if (d.config().generation == 0)
    std::snprintf(buf, sizeof buf, "%02d", number % 100);
  else
    std::snprintf(buf, sizeof buf, "%04d", 1100 + number % 100);
  return std::string(buf) + ":" + std::string(text);
}

void BufferArea(Device& d, const Command& cmd) {
  const std::size_t space = cmd.args.find(' ');
  std::uint32_t first = 0, last = 0;
  if (space == std::string::npos ||
      !ParseHex8(std::string_view(cmd.args).substr(0, space), first) ||
      !ParseHex8(std::string_view(cmd.args).substr(space + 1), last)) {
    d.Fail(Numbered(d, 20, "Data Error"));
    return;
  }
  const Memory& memory = d.state().memory;
  if (first > last || !memory.Contains(first) || !memory.Contains(last)) {
    d.Fail(Numbered(d, 24, "Address Range Error"));
    return;
  }
  d.config().buffer_first = first - d.config().flash_first;
  d.config().buffer_last = last - d.config().flash_first;
  d.Complete();
}

void Dump(Device& d, const Command& cmd) {
  if (!cmd.args.empty()) {
    d.Reject();
    return;
  }
  const std::uint32_t first = BufferAreaFirst(d), last = BufferAreaLast(d);
  const Memory& memory = d.state().memory;
  if (first > last || !memory.Contains(first) || !memory.Contains(last)) {
    d.Fail(Numbered(d, 24, "Address Range Error"));
    return;
  }
  const DumpFault& fault = d.config().dump;
  if (fault.refuse_record < 0) {
    d.Answer(DumpRecords(memory, first, last, DumpsIntel(d)));
    d.Complete();
    return;
  }
  // The records before the refused one, then the refusal in their place.
  const std::uint64_t cut_at = (static_cast<std::uint64_t>(first) & ~std::uint64_t{15}) +
                               16 * static_cast<std::uint64_t>(fault.refuse_record);
  std::string text;
  if (cut_at > first) {
    const std::uint32_t head_last =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(cut_at - 1, last));
    text = DumpRecords(memory, first, head_last, DumpsIntel(d));
    text.erase(text.rfind(DumpsIntel(d) ? ":00000001FF" : "S9030000FC"));
  }
  d.Answer(text);
  d.Fail(fault.refuse_text);
}

}  // namespace

std::string DumpRecords(const Memory& memory, std::uint32_t first, std::uint32_t last, bool intel) {
  std::string out;
  unsigned upper = 0;  // the address bits above 16 that the records stand on
  for (std::uint64_t a = first; a <= last;) {
    const std::uint64_t next = std::min<std::uint64_t>((a | 15) + 1, std::uint64_t{last} + 1);
    const auto address = static_cast<std::uint32_t>(a);
    const std::size_t n = static_cast<std::size_t>(next - a);
    const std::uint8_t* data = &memory.buffer_image()[address - memory.first()];
    if (intel) {
      if ((address >> 16) != upper) {
        upper = address >> 16;
        out += upper < 0x10 ? IntelBase(0x02, upper << 12) : IntelBase(0x04, upper);
      }
      out += IntelRecord(0x00, address & 0xFFFF, data, n);
    } else {
      out += SRecord(address, data, n);
    }
    a = next;
  }
  out += intel ? ":00000001FF\r\n" : "S9030000FC\r\n";
  return out;
}

std::uint32_t BufferAreaFirst(const Device& d) {
  return d.config().flash_first + d.config().buffer_first;
}

std::uint32_t BufferAreaLast(const Device& d) {
  return d.config().flash_first + d.config().buffer_last;
}

bool DumpsIntel(const Device& d) {
  const auto& b1 = d.state().table.block1;
  return (static_cast<unsigned>(b1[kFormatCode]) << 8 | b1[kFormatCode + 1]) == kIntelCode;
}

void RegisterDumpCommands(Device& device) {
  device.Register('U', "F5", BufferArea);
  device.Register('U', "42", Dump);
}

}  // namespace devsim
