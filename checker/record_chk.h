// The check of one record, and the state of one checker call that the file
// loop shares with it. Internal to the library.
#pragma once

#include <array>
#include <cstdint>

namespace quenby_s2 {

enum class Format : std::uint8_t { kIntelHex = 0, kMotorola = 1 };

// Lives on the caller's stack for one call, so concurrent calls never meet.
struct ChkState {
  std::uint32_t unparsed = 0;  // bytes available from the record's first character
  bool format_known = false;
  Format format = Format::kIntelHex;
  bool end_seen = false;
  std::uint16_t data_records = 0;  // S1/S2/S3, wraps like the S5 field it is compared with
  std::int32_t* aux = nullptr;
};

// Digit value, or 0xFF for a character that is no hex digit.
inline constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return t;
}();

inline bool Hex_Hi(unsigned char c, std::uint8_t& byte) {
  byte = 0;
  const std::uint8_t v = kHexValue[c];
  if (v == 0xFF) return false;
  byte = static_cast<std::uint8_t>(v << 4);
  return true;
}

inline bool Hex_Lo(unsigned char c, std::uint8_t& byte) {
  const std::uint8_t v = kHexValue[c];
  if (v == 0xFF) return false;
  byte = static_cast<std::uint8_t>(byte | v);
  return true;
}

// Checks the record at rec (st.unparsed bytes readable from there). Returns 0
// with out = the bytes that belong to the record, or a fault code with
// out = the fault's 1-based position in the line.
std::int32_t Record_Chk(ChkState& st, const unsigned char* rec, std::int32_t& out);

}  // namespace quenby_s2
