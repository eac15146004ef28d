/*
 * Reads the device header over the link and spreads its fixed-offset fields into the parameter
 * images and the view. The exchange sends SUB, discards input up to the returned SUB, reads eight
 * hex length digits, then receives the rest until that many characters are held. A receive
 * failure, a bad length or a header under 94 characters clears Conn_Start and returns false. On
 * success Conn_Start is also cleared, and when SI_Flag reads as zero Reset_ESC must return nonzero
 * for the call to succeed.
 */
#include "params/header.h"

#include <cstdlib>
#include <string_view>

#include "common/hexname.h"
#include "common/state.h"
#include "link/link.h"
#include "params/receive.h"

namespace params {
namespace {

constexpr char kSub = 0x1A;
constexpr std::size_t kLengthDigits = 8;
constexpr std::size_t kHeaderChars = 94;  // the fields; anything behind them is ignored

// Plain characters up to the first NUL as upper-case hex, "0"-padded.
std::string Codes(std::string_view field, std::size_t width) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes after the first NUL are dropped, and resize pads with '0' or cuts to width: "AB" at
  // width 8 gives "41420000".
  for (unsigned char c : field.substr(0, field.find('\0'))) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  out.resize(width, '0');
  return out;
}

// Rom_First + offset as eight hex digits, wrapping at 2^32 like the device.
std::string Absolute(const std::string& first, std::string_view offset) {
  double sum = common::HexToDbl(first) + common::HexToDbl(offset);
  // Eight-digit operands keep the sum below 2^33, so one subtraction is enough: 0xFFFFFFF0 + 0x20
  // gives "00000010".
  if (sum >= 4294967296.0) sum -= 4294967296.0;
  std::string hex = common::DblToHex(sum);
  return std::string(hex.size() < 8 ? 8 - hex.size() : 0, '0') + hex;
}

// The length field: eight hex digits read into a 16-bit signed number; -1
// when they are no number or do not fit.
long Length_Field(std::string_view digits) {
  if (digits.size() != kLengthDigits) return -1;
  long value = 0;
  for (char c : digits) {
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : -1;
    if (d < 0) return -1;
    value = value * 16 + d;
    // The bound is checked after every digit, so the value cannot overflow: "00007FFF" gives 32767
    // and "00008000" gives -1.
    if (value > 32767) return -1;
  }
  return value;
}

// The hex text up to its first byte "00".
std::string_view Up_To_Nul(std::string_view hex) {
  // Only pairs at even positions are tested, so "A00B" is not cut because its "00" straddles two
  // bytes.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    if (hex[i] == '0' && hex[i + 1] == '0') return hex.substr(0, i);
  return hex;
}

}  // namespace

bool Para_Get(devlink::Link& link, ParamImages& images, const HeaderView& view) {
  common::ProgramState& st = link.state();
  const int type = st.Comm_Type;
  auto fail = [&] {
    link.link_state().Conn_Start = false;
    return false;
  };
  // Input is cleared before SUB is sent, so stale bytes cannot be taken for the reply.
  link.Comm_Clear(type);
  st.Err_Msg.clear();
  link.Comm_Send(type, std::string(1, kSub));

  std::string text;
  // Characters are read one at a time until a SUB arrives; anything before it is erased below.
  do {
    if (!link.Comm_Receive(type, 1, text)) return fail();
  } while (text.find(kSub) == std::string::npos);
  // With Esc_Level2 set, a NUL is sent after the SUB arrives, and again only if the length digits
  // needed a second receive.
  if (st.Esc_Level2) link.Comm_Send(type, std::string(1, '\0'));

  text.erase(0, text.find(kSub) + 1);
  std::string more;
  if (text.size() < kLengthDigits) {
    if (!link.Comm_Receive(type, static_cast<int>(kLengthDigits - text.size()), more))
      return fail();
    text += more;
    if (st.Esc_Level2) link.Comm_Send(type, std::string(1, '\0'));
  }
  const long length = Length_Field(std::string_view(text).substr(0, kLengthDigits));
  if (length < 0) return fail();
  text.erase(0, kLengthDigits);
  // The length counts the characters after the digits; when enough have already arrived, no
  // further receive happens.
  if (static_cast<std::size_t>(length) > text.size()) {
    if (!link.Comm_Receive(type, static_cast<int>(length - static_cast<long>(text.size())), more))
      return fail();
    text += more;
  }
  // A header that ends before its last field is refused rather than read
  // past its end.
  if (text.size() < kHeaderChars) return fail();

  const std::string_view h(text);
  const std::string rom_first(h.substr(0, 8));
  images.Prm_Blk1.Set(blk1::Rom_First, rom_first);
  images.Addr_Min = rom_first;
  images.Addr_Max = std::string(h.substr(8, 8));
  images.Mod_Info.Set(info::Pramble_Ver, h.substr(16, 4));
  images.Mod_Info.Set(info::Module_Ver, h.substr(20, 4));
  // A known kind letter is stored as its character code ('P' gives "50"); any other letter leaves
  // Dev_Kind as it was.
  switch (h[24]) {
    case 'P':
      images.Mod_Info.Set(info::Dev_Kind, "50");
      break;
    case 'D':
      images.Mod_Info.Set(info::Dev_Kind, "44");
      break;
    case 'C':
      images.Mod_Info.Set(info::Dev_Kind, "43");
      break;
    default:
      break;
  }
  const char mark = h[25];
  images.Prm_Blk1.Set(blk1::Cm_Name, Codes(h.substr(26, 20), 40));
  const std::string path = Codes(h.substr(46, 32), 64);
  images.Mod_Info.Set(info::Mod_Path, path);
  view.C_module(common::ByteToMoji(path));
  const std::string_view buf_first = h.substr(78, 8), buf_last = h.substr(86, 8);
  images.Prm_Blk1.Set(blk1::F_F5_F, buf_first);
  images.Prm_Blk1.Set(blk1::F_F5_L, buf_last);

  // The header gives the buffer addresses as offsets from Rom_First; the view shows them as
  // absolute addresses.
  const std::string first_text = Absolute(rom_first, buf_first);
  const std::string last_text = Absolute(rom_first, buf_last);
  view.F_F5_F(first_text);
  view.F_F5_L(last_text);
  view.BA_F5_F(first_text);
  view.BA_F5_L(last_text);

  // In Ln_Mode the module path comes from Ln_Block, and the view shows it only up to its first
  // "00" byte.
  if (st.Ln_Mode) {
    const std::string& block = link.link_state().Ln_Block;
    images.Mod_Info.Set(info::Mod_Path, block);
    view.C_module(common::ByteToMoji(Up_To_Nul(block)));
  }

  // A mark of '#' means generation 1 and '!' means 0; a valid header whose kind reads as 'C' is
  // raised to generation 2.
  images.ModInfo_Valid = mark == '!' || mark == '#';
  images.Dev_Gen = mark == '#' ? 1 : 0;
  if (images.ModInfo_Valid && Dev_Kind_Letter(images) == 'C') images.Dev_Gen = 2;

  link.link_state().Conn_Start = false;
  // atoi reads non-numeric text as 0, so that text also requires Reset_ESC.
  if (std::atoi(st.SI_Flag.c_str()) == 0 && link.Reset_ESC() == 0) return fail();
  return true;
}

}  // namespace params
