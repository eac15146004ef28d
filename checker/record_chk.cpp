/*
 * Checks one Intel HEX or Motorola S-record line, reading only the st.unparsed bytes from rec, and
 * returns either the bytes the record and its line end take or a fault code with its 1-based
 * position. Record_Chk picks the checker and each checker reads fields through ReadByte and
 * SumBytes, keeps a running byte sum, writes the expected checksum to *st.aux and ends in LineEnd.
 * The end flag and the S1/S2/S3 counter in ChkState carry from record to record.
 */
#include "checker/record_chk.h"

#include <algorithm>

#include "checker/quenby_s2.h"

namespace quenby_s2 {
namespace {

constexpr unsigned char kCtrlZ = 0x1A;

std::int32_t Fault(std::int32_t code, std::uint32_t pos, std::int32_t& out) {
  out = static_cast<std::int32_t>(pos);
  return code;
}

// Reads the byte field at index i; 0, or the 1-based position of the bad digit.
std::uint32_t ReadByte(const unsigned char* rec, std::uint32_t i, std::uint8_t& byte) {
  // Each caller first makes sure both characters lie within st.unparsed; Hex_Hi clears byte, so a
  // bad low digit leaves only the high nibble set.
  if (!Hex_Hi(rec[i], byte)) return i + 1;
  if (!Hex_Lo(rec[i + 1], byte)) return i + 2;
  return 0;
}

// Adds n byte fields from p to sum; 0, or the 1-based position (from p) of the
// first bad digit. This loop carries nearly all of a file's characters.
std::uint32_t SumBytes(const unsigned char* p, std::uint32_t n, std::uint8_t& sum) {
  unsigned s = sum;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Non-hex characters map to 0xFF, so one compare of the OR catches either bad digit, and the
    // high one is reported first.
    const unsigned hi = kHexValue[p[2 * i]];
    const unsigned lo = kHexValue[p[2 * i + 1]];
    if ((hi | lo) > 0xF) return hi > 0xF ? 2 * i + 1 : 2 * i + 2;
    // The wide sum is cut to 8 bits once at the end, which equals wrapping after every byte; on a
    // fault sum is left as it was.
    s += hi << 4 | lo;
  }
  sum = static_cast<std::uint8_t>(s);
  return 0;
}

// p: characters of the record proper.
std::int32_t LineEnd(const ChkState& st, const unsigned char* rec, std::uint32_t p,
                     std::int32_t& out) {
  const std::uint32_t avail = st.unparsed;
  // Data ending right after the checksum passes only after an end record, so only a last line
  // behind the end record may lack its line end.
  if (avail == p) {
    if (!st.end_seen) return Fault(QUENBY_S2_BAD_LINE_END, p + 1, out);
    out = static_cast<std::int32_t>(p);
    return 0;
  }
  const unsigned char c = rec[p];
  if (c == '\n') {
    out = static_cast<std::int32_t>(p + 1);
    return 0;
  }
  // A CR counts only with an LF after it inside the available bytes; a lone CR falls through to
  // the fault at p+1.
  if (c == '\r' && avail > p + 1 && rec[p + 1] == '\n') {
    out = static_cast<std::int32_t>(p + 2);
    return 0;
  }
  if (c == kCtrlZ && st.end_seen) {  // the Ctrl-Z stays for the file loop
    out = static_cast<std::int32_t>(p);
    return 0;
  }
  return Fault(QUENBY_S2_BAD_LINE_END, p + 1, out);
}

// One row per type digit: valid rejects S4 and S6, counted marks S1 to S3, ends marks S7 to S9,
// min_count is the address bytes plus checksum, plus one data byte for S1 to S3.
struct SType {
  bool valid;
  bool counted;
  bool ends;
  std::uint8_t min_count;
  std::uint8_t address_bytes;
};

constexpr SType kSTypes[10] = {
    {true, false, false, 3, 2},   // S0
    {true, true, false, 4, 2},    // S1
    {true, true, false, 5, 3},    // S2
    {true, true, false, 6, 4},    // S3
    {false, false, false, 0, 0},  // S4
    {true, false, false, 3, 2},   // S5
    {false, false, false, 0, 0},  // S6
    {true, false, true, 5, 4},    // S7
    {true, false, true, 4, 3},    // S8
    {true, false, true, 3, 2},    // S9
};

std::int32_t SRecordChk(ChkState& st, const unsigned char* r, std::int32_t& out) {
  const std::uint32_t avail = st.unparsed;
  if (avail == 0 || r[0] != 'S') return Fault(QUENBY_S2_S_NO_S, 1, out);
  if (avail < 2) return Fault(QUENBY_S2_S_TYPE, 2, out);
  // Characters below '0' wrap to a large unsigned value, so digit > 9 rejects them too.
  const unsigned digit = static_cast<unsigned>(r[1]) - '0';
  if (digit > 9 || !kSTypes[digit].valid) return Fault(QUENBY_S2_S_TYPE, 2, out);
  const SType& type = kSTypes[digit];
  // The counter and end flag change before the rest is checked, so a data record that fails later
  // still counts.
  if (type.counted) ++st.data_records;
  if (type.ends) st.end_seen = true;

  if (avail < 4) return Fault(QUENBY_S2_S_COUNT, 3, out);
  std::uint8_t count;
  if (const std::uint32_t bad = ReadByte(r, 2, count))
    return Fault(QUENBY_S2_NOT_HEX_DIGIT, bad, out);
  if (count < type.min_count) return Fault(QUENBY_S2_S_COUNT, 3, out);
  std::uint8_t sum = count;
  // count >= min_count keeps n from wrapping: for S1 with count 0x13 it is 0x13 - 2 - 1 = 16 data
  // bytes.
  const std::uint32_t n = count - type.address_bytes - 1u;

  std::uint32_t address = 0;
  if (digit == 0) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      if (avail < 5 + i) return Fault(QUENBY_S2_S_ADDRESS, 5, out);
      if (r[4 + i] != '0') return Fault(QUENBY_S2_S_ADDRESS, 5 + i, out);
    }
  } else {
    for (std::uint32_t i = 0; i < type.address_bytes; ++i) {
      if (avail < 2 * i + 6) return Fault(QUENBY_S2_S_ADDRESS, 5, out);
      std::uint8_t b;
      if (const std::uint32_t bad = ReadByte(r, 2 * i + 4, b))
        return Fault(QUENBY_S2_NOT_HEX_DIGIT, bad, out);
      address = address << 8 | b;
      sum = static_cast<std::uint8_t>(sum + b);
    }
  }
  // aux gets the count before the compare; after two S1 records, S5030002FA passes (sum 5, 255 - 5
  // = 0xFA).
  if (digit == 5) {
    *st.aux = st.data_records;
    if (address != st.data_records) return Fault(QUENBY_S2_S_S5_MISMATCH, 5, out);
  }

  // Every byte up to here was available, so avail >= p.
  std::uint32_t p = 4 + 2u * type.address_bytes;
  // Only whole pairs within st.unparsed are summed, so a bad digit in a short record is reported
  // before the count fault.
  const std::uint32_t whole = std::min(n, (avail - p) / 2);
  if (const std::uint32_t bad = SumBytes(r + p, whole, sum))
    return Fault(QUENBY_S2_NOT_HEX_DIGIT, p + bad, out);
  if (whole < n) return Fault(QUENBY_S2_S_COUNT, 3, out);
  p += 2 * n;

  if (avail < p + 2) {
    *st.aux = 0;
    return Fault(QUENBY_S2_S_CHECKSUM, p + 1, out);
  }
  std::uint8_t checksum;
  // A bad checksum digit returns before aux is written, so aux keeps the previous record's value.
  if (const std::uint32_t bad = ReadByte(r, p, checksum))
    return Fault(QUENBY_S2_NOT_HEX_DIGIT, bad, out);
  *st.aux = 255 - sum;
  // For S9030000FC the sum is 3 and 3 + 0xFC = 255.
  if (static_cast<std::uint8_t>(sum + checksum) != 255)
    return Fault(QUENBY_S2_S_CHECKSUM, p + 1, out);
  return LineEnd(st, r, p + 2, out);
}

std::int32_t IntelRecordChk(ChkState& st, const unsigned char* r, std::int32_t& out) {
  const std::uint32_t avail = st.unparsed;
  if (avail == 0 || r[0] != ':') return Fault(QUENBY_S2_HEX_NO_COLON, 1, out);
  if (avail < 3) return Fault(QUENBY_S2_HEX_LENGTH, 2, out);
  std::uint8_t length;
  if (const std::uint32_t bad = ReadByte(r, 1, length))
    return Fault(QUENBY_S2_NOT_HEX_DIGIT, bad, out);
  std::uint8_t sum = length;

  std::uint32_t address = 0;
  for (std::uint32_t i = 0; i < 2; ++i) {
    if (avail < 2 * i + 5) return Fault(QUENBY_S2_HEX_ADDRESS, 4, out);
    std::uint8_t b;
    if (const std::uint32_t bad = ReadByte(r, 2 * i + 3, b))
      return Fault(QUENBY_S2_NOT_HEX_DIGIT, bad, out);
    address = address << 8 | b;
    sum = static_cast<std::uint8_t>(sum + b);
  }

  if (avail < 9) return Fault(QUENBY_S2_HEX_TYPE, 8, out);
  std::uint8_t type;
  if (const std::uint32_t bad = ReadByte(r, 7, type))
    return Fault(QUENBY_S2_NOT_HEX_DIGIT, bad, out);
  sum = static_cast<std::uint8_t>(sum + type);
  // Types 01 to 03 need address 0000 and lengths 0, 2 and 4; unlike S-records, the end flag is set
  // only after these checks pass.
  switch (type) {
    case 0x00:
      if (length == 0) return Fault(QUENBY_S2_HEX_LENGTH, 2, out);
      break;
    case 0x01:
      if (length != 0) return Fault(QUENBY_S2_HEX_LENGTH, 2, out);
      if (address != 0) return Fault(QUENBY_S2_HEX_ADDRESS, 4, out);
      st.end_seen = true;
      break;
    case 0x02:
      if (length != 2) return Fault(QUENBY_S2_HEX_LENGTH, 2, out);
      if (address != 0) return Fault(QUENBY_S2_HEX_ADDRESS, 4, out);
      break;
    case 0x03:
      if (length != 4) return Fault(QUENBY_S2_HEX_LENGTH, 2, out);
      if (address != 0) return Fault(QUENBY_S2_HEX_ADDRESS, 4, out);
      break;
    case 0x04:
    case 0x05:
      return Fault(QUENBY_S2_HEX_TYPE_04_05, 8, out);
    default:
      return Fault(QUENBY_S2_HEX_TYPE, 8, out);
  }

  const std::uint32_t whole = std::min<std::uint32_t>(length, (avail - 9) / 2);
  if (const std::uint32_t bad = SumBytes(r + 9, whole, sum))
    return Fault(QUENBY_S2_NOT_HEX_DIGIT, 9 + bad, out);
  if (whole < length) return Fault(QUENBY_S2_HEX_LENGTH, 2, out);
  const std::uint32_t p = 9 + 2u * length;

  if (avail < p + 2) {
    *st.aux = 0;  // no checksum to expect: keep no stale number from an earlier record
    return Fault(QUENBY_S2_HEX_CHECKSUM, p + 1, out);
  }
  std::uint8_t checksum;
  if (const std::uint32_t bad = ReadByte(r, p, checksum))
    return Fault(QUENBY_S2_NOT_HEX_DIGIT, bad, out);
  *st.aux = -static_cast<std::int32_t>(sum);
  // aux holds the negated sum, not the checksum byte: for :00000001FF the sum is 1, aux -1, and 1
  // + 0xFF wraps to 0.
  if (static_cast<std::uint8_t>(sum + checksum) != 0)
    return Fault(QUENBY_S2_HEX_CHECKSUM, p + 1, out);
  return LineEnd(st, r, p + 2, out);
}

}  // namespace

std::int32_t Record_Chk(ChkState& st, const unsigned char* rec, std::int32_t& out) {
  // If format_known is set on entry the first character is not examined; otherwise the first
  // record fixes the format, so a later ':' record in an S-record file fails as QUENBY_S2_S_NO_S.
  if (!st.format_known) {
    if (st.unparsed > 0 && rec[0] == 'S') {
      st.format = Format::kMotorola;
    } else if (st.unparsed > 0 && rec[0] == ':') {
      st.format = Format::kIntelHex;
    } else {
      return Fault(QUENBY_S2_UNKNOWN_FORMAT, 1, out);
    }
    st.format_known = true;
  }
  return st.format == Format::kMotorola ? SRecordChk(st, rec, out) : IntelRecordChk(st, rec, out);
}

}  // namespace quenby_s2
