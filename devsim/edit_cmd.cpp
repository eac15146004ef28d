/*
 * Lets the key pad select, write and step through single bytes of the buffer RAM through one key
 * handler, whose shared Cursor keeps the typed hex digits and the selected address from key to
 * key. Hex digits are collected; CR hands them to Set, which either selects an address or writes a
 * byte, and space and slash hand over to Step. Each successful select, write or step shows the
 * byte with Show. An address the memory does not contain is refused with an error text that
 * depends on the generation.
 */
#include "devsim/edit_cmd.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "devsim/device.h"

namespace devsim {
namespace {

struct Cursor {
  std::string typed;  // digits since the last SET or step
  // Empty until the first successful select or step; Current then falls back to the start of the
  // buffer area, flash_first plus buffer_first.
  std::optional<std::uint32_t> at;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint32_t HexValue(const std::string& digits) {
  std::uint32_t v = 0;
  // Only fed digits HexDigit accepted, uppercase A-F included, so no -1 reaches the shift. At most
  // eight digits are kept, so the value fits 32 bits: "1A2B" gives 0x1A2B.
  for (char c : digits) v = (v << 4) | static_cast<std::uint32_t>(HexDigit(c));
  return v;
}

void Show(Device& d, std::uint32_t address) {
  const Memory& m = d.state().memory;
  char group[16];
  std::snprintf(group, sizeof group, "[%6X:%02X%02X]", address & 0xFFFFFF,
                static_cast<unsigned>(m.buffer(address)), static_cast<unsigned>(m.flash(address)));
  d.Answer(group);
}

void Refuse(Device& d) {
  d.Fail(d.config().generation == 0 ? "24:Address Range Error" : "1124:Address Range Error");
}

// The byte the cursor stands on, the start of the buffer area before the first.
std::uint32_t Current(const Device& d, const Cursor& cursor) {
  return cursor.at ? *cursor.at : d.config().flash_first + d.config().buffer_first;
}

void Set(Device& d, Cursor& cursor) {
  const std::string typed = std::exchange(cursor.typed, std::string());
  Memory& m = d.state().memory;
  // Three or more digits always select. While no byte is selected yet, even one or two digits
  // select rather than write: "7F" then SET selects address 0x7F.
  if (typed.size() > 2 || !cursor.at) {
    const std::uint32_t address = HexValue(typed);
    if (!m.Contains(address)) {
      Refuse(d);
      return;
    }
    cursor.at = address;
    Show(d, address);
    return;
  }
  std::uint32_t address = *cursor.at;
  if (!m.Contains(address)) {
    Refuse(d);
    return;
  }
  m.buffer(address) = static_cast<std::uint8_t>(HexValue(typed));
  // On the last byte the memory contains, the cursor stays put, so a further write overwrites that
  // same byte.
  if (m.Contains(address + 1)) ++address;
  cursor.at = address;
  Show(d, address);
}

void Step(Device& d, Cursor& cursor, int by) {
  cursor.typed.clear();
  const Memory& m = d.state().memory;
  std::uint32_t address = Current(d, cursor);
  if (!m.Contains(address)) {
    Refuse(d);
    return;
  }
  // A step of -1 wraps in unsigned arithmetic, so stepping down from 0 gives 0xFFFFFFFF. The
  // cursor moves only if Contains accepts the new address; otherwise it stays and the byte is
  // shown again.
  const std::uint32_t next = address + static_cast<std::uint32_t>(by);
  if (m.Contains(next)) address = next;
  cursor.at = address;
  Show(d, address);
}

}  // namespace

void RegisterByteEditor(Device& device) {
  auto cursor = std::make_shared<Cursor>();
  device.AddKeyHandler([cursor](Device& d, char c) {
    if (c == '\x1b') {
      cursor->typed.clear();
      return false;
    }
    if (HexDigit(c) >= 0) {
      d.Echo(c);
      cursor->typed += c;
      // Only the last eight digits count: typing "123456789" keeps "23456789".
      if (cursor->typed.size() > 8) cursor->typed.erase(0, cursor->typed.size() - 8);
      return true;
    }
    if (c != '\r' && c != ' ' && c != '/') return false;
    // SET with nothing typed stays the bare key it always was.
    if (c == '\r' && cursor->typed.empty()) return false;
    d.Echo(c);
    if (c == '\r')
      Set(d, *cursor);
    else
      Step(d, *cursor, c == ' ' ? 1 : -1);
    return true;
  });
}

}  // namespace devsim
