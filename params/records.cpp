/*
 * Keeps texts of fixed length and moves hex images between them and 68-character parameter lines:
 * Param_Line_Make adds blanks, check digits and CR LF to 64 data characters, AssembleImage strips
 * them again, and SendBuf_Make cuts the block images into upload lines.
 */
#include "params/records.h"

#include <algorithm>

#include "common/hexname.h"

namespace params {

// A slice reaching past the end is shortened: on a text of 10, Slice(8, 5) gives 2 characters.
std::string FixedText::Slice(std::size_t pos, std::size_t len) const {
  if (pos >= text_.size()) return "";
  return text_.substr(pos, std::min(len, text_.size() - pos));
}

void FixedText::Assign(std::size_t pos, std::size_t len, std::string_view value) {
  if (pos >= text_.size()) return;
  // Clipping len to the room left keeps the length fixed; Assign(2, 4, "AB") writes "AB  " over
  // characters 2 to 5.
  len = std::min(len, text_.size() - pos);
  const std::size_t copied = std::min(len, value.size());
  std::copy_n(value.begin(), copied, text_.begin() + static_cast<std::ptrdiff_t>(pos));
  std::fill_n(text_.begin() + static_cast<std::ptrdiff_t>(pos + copied), len - copied, ' ');
}

std::string Param_Line_Make(std::string_view data) {
  std::string line(data.substr(0, kLineData));
  line.resize(kLineData, ' ');
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int check = common::Param_Line_Sum(line);
  // The sum's high and low nibbles become two upper-case hex digits after the data.
  line += kHex[check >> 4];
  line += kHex[check & 15];
  line += "\r\n";
  return line;
}

std::string AssembleImage(std::string_view buffer, std::size_t lines) {
  std::string out;
  out.reserve(lines * kLineData);
  for (std::size_t k = 0; k < lines; ++k) {
    const std::size_t pos = k * kLineChars;
    std::string_view data =
        pos < buffer.size() ? buffer.substr(pos, kLineData) : std::string_view();
    out += data;
    // A line past the buffer's end, or a short last one, is padded with blanks, so the result is
    // always lines × 64 characters.
    out.append(kLineData - data.size(), ' ');
  }
  return out;
}

std::string ParamImages::U97_Name(std::size_t i) const {
  if (i >= kU97Names) return "";
  // The names sit behind 32 lines of 68 characters, 13 characters each: name 2 starts at 2176 + 26
  // = 2202.
  return Rcv_Lines1.Slice(kBlockLines * kLineChars + i * kU97NameChars, kU97NameChars);
}

void SendBuf_Make(ParamImages& images) {
  images.Prm_Text1 = images.Prm_Blk1;
  images.Prm_Text2 = images.Prm_Blk2;
  images.SendBuf1 = CutLines<kBlockLines>(images.Prm_Text1);
  if (images.Dev_Gen == 1 || images.Dev_Gen == 2)
    images.SendBuf2 = CutLines<kBlockLines>(images.Prm_Text2);
}

}  // namespace params
