// The hex-text images of the parameter tables, the line buffers around them
// and the parameter line they travel in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "params/fields.h"

namespace params {

// A text of fixed length. Every write is a fixed-width assignment: a short
// value is padded with blanks, a long one cut, and whatever reaches past the
// end is dropped, so the length never changes. Reads past the end give only
// the characters that exist.
class FixedText {
 public:
  explicit FixedText(std::size_t chars, char fill = ' ') : text_(chars, fill) {}

  std::size_t size() const { return text_.size(); }
  const std::string& text() const { return text_; }

  // Characters pos to pos + len - 1, counted from 0.
  std::string Slice(std::size_t pos, std::size_t len) const;
  void Assign(std::size_t pos, std::size_t len, std::string_view value);
  // The whole text, padded or cut.
  void AssignAll(std::string_view value) { Assign(0, text_.size(), value); }

  // A field of a hex-text record: device bytes map to character pairs.
  std::string Get(Field f) const { return Slice(f.first_char(), f.chars()); }
  void Set(Field f, std::string_view value) { Assign(f.first_char(), f.chars(), value); }

 private:
  std::string text_;
};

// A record of `bytes` device bytes as hex text; a fresh one is all "0".
inline FixedText HexRecord(std::size_t bytes) { return FixedText(2 * bytes, '0'); }

inline constexpr std::size_t kLineData = 64;    // data characters of a line
inline constexpr std::size_t kLineChars = 68;   // data, check, CR, LF
inline constexpr std::size_t kBlockLines = 32;  // lines of a parameter block
inline constexpr std::size_t kInfoLines = 18;   // lines of the module information
inline constexpr std::size_t kU97Names = 128;   // storage-model-0 names behind block 1
inline constexpr std::size_t kU97NameChars = 13;

// The line of 32 data bytes (64 hex characters) with its check byte, CR, LF.
// Missing data characters are blanks and count 0 in the check.
std::string Param_Line_Make(std::string_view data);

// The first 64 characters of each of `lines` 68-character lines of `buffer`
// joined: the hex text of the image the lines carry.
std::string AssembleImage(std::string_view buffer, std::size_t lines);

// The record cut into Param_Lines of 32 bytes each, in order.
template <std::size_t N>
std::array<std::string, N> CutLines(const FixedText& record) {
  std::array<std::string, N> out;
  for (std::size_t k = 0; k < N; ++k)
    out[k] = Param_Line_Make(record.Slice(k * kLineData, kLineData));
  return out;
}

// The program's copies of the device's tables, owned by the application.
struct ParamImages {
  FixedText Prm_Blk1 = HexRecord(blk1::kBytes);
  FixedText Prm_Blk2 = HexRecord(blk2::kBytes);
  FixedText Prm_Save1 = HexRecord(blk1::kBytes);  // block 1 as the device last sent it
  FixedText Mod_Info = HexRecord(info::kBytes);
  FixedText Prm_Text1 = HexRecord(blk1::kBytes);
  FixedText Prm_Text2 = HexRecord(blk2::kBytes);
  FixedText Mod_Info_Text = HexRecord(info::kLineBytes);

  // Received lines as they arrived. Block 1's buffer also holds, behind its
  // lines, the storage-model-0 name list that a block-1 read overwrites.
  FixedText Rcv_Lines1{kBlockLines * kLineChars + kU97Names * kU97NameChars};
  FixedText Rcv_Info_Lines{(kInfoLines + 1) * kLineChars};
  FixedText Rcv_Lines2{kBlockLines * kLineChars};
  std::array<std::string, kBlockLines> SendBuf1;
  std::array<std::string, kBlockLines> SendBuf2;

  // Flash ROM first and last address, eight hex digits each.
  std::string Addr_Min = "00000000";
  std::string Addr_Max = "00000000";

  bool ModInfo_Valid = false;
  std::int16_t Dev_Gen = 0;  // storage model 0, 1 or 2

  // Name i (0..127) of the storage-model-0 list held behind block 1's lines.
  std::string U97_Name(std::size_t i) const;
};

// Cuts the images into their upload lines: block 1 into SendBuf1 always,
// block 2 into SendBuf2 only on the generations that have it (elsewhere
// SendBuf2 keeps what it held). The texts go through Prm_Text1/Prm_Text2.
void SendBuf_Make(ParamImages& images);

}  // namespace params
