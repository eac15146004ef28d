// The way back from the tabs to the images. A control whose text cannot be
// turned into its field's hex text leaves the field as it was, so a field
// never loses its width or its hex form.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/hexname.h"
#include "params/display.h"
#include "params/tabs.h"
#include "platform/msgbox.h"

namespace params {

namespace {

// Eight hex digits of the 32-bit pattern of value.
std::string Hex8(double value) {
  const std::string h = common::DblToHex(value);
  // The padding count is clamped at zero, so a text of eight or more digits comes back unpadded;
  // "1A0" becomes "000001A0".
  return std::string(8 - std::min<std::size_t>(h.size(), 8), '0') + h;
}

// The last four of "0"-padded hex digits.
std::string Last4(const std::string& hex) {
  // Four zeros go in front so that even an empty or one-digit text yields four digits: "A" gives
  // "0000A" and then "000A", while "12345" keeps only its last four, "2345".
  const std::string p = std::string(4, '0') + hex;
  return p.substr(p.size() - 4);
}

// A hex text of at most `chars` digits, "0"-padded on the left; nothing
// for any other text.
std::optional<std::string> Hex_Field(std::string_view text, std::size_t chars) {
  // Empty, too long or non-hex text yields nothing, so the caller keeps the stored field; with
  // chars 2, "a" becomes "0A" and "123" is refused.
  if (text.empty() || text.size() > chars || !All_Hex(text)) return std::nullopt;
  std::string out(chars - text.size(), '0');
  for (char c : text) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The whole text as one decimal number; nothing otherwise.
std::optional<double> Decimal(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  // The parse has to end exactly at the end of the text, so "3.3V" or trailing spaces give
  // nothing. from_chars also accepts no leading whitespace or "+".
  const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

void Tenths_Field(FixedText& rec, Field f, const std::string& text) {
  // The field holds tenths as four hex digits: "5" becomes 50, hex 32, and is stored as "0032".
  // Text that is not a number leaves the field as it was.
  if (auto x = Decimal(text)) rec.Set(f, Last4(common::DblToHex(*x * 10)));
}

// The 8.3 form the flat file system stores a file name in.
std::string Name83(const std::string& caption) {
  // Only the first dot counts. The name before it is padded with spaces or cut to eight, and the
  // extension follows with no dot: "AB.HEX" becomes "AB      HEX". A caption with no dot is kept
  // unchanged.
  const std::size_t dot = caption.find('.');
  if (dot == std::string::npos) return caption;
  return (caption.substr(0, dot) + std::string(8, ' ')).substr(0, 8) + caption.substr(dot + 1);
}

}  // namespace

void ParamTabs::D_Set_ITF() {
  for (Field f : {blk1::Baud, blk1::Bit, blk1::StopB, blk1::Parity}) Put_Listed(f);
}

void ParamTabs::D_Set_Basic() {
  FixedText& b1 = images_.Prm_Blk1;
  // The image holds area addresses relative to the flash ROM start, while the boxes show them
  // absolute. With Rom_First 00100000, a box showing 00100400 is stored as "00000400".
  const double base = common::HexToDbl(Blk1(blk1::Rom_First));
  auto rel = [base](const platform::TextBox& box) {
    return Hex8(common::HexToDbl(box.Text()) - base);
  };
  const std::string caption = C_file.Caption();
  if (images_.Dev_Gen != 0)
    images_.Prm_Blk2.Set(blk2::Cur_Path, common::MojiToByte(caption, 520));
  else
    b1.Set(blk1::Cur_File, common::MojiToByte(Name83(caption), 40).substr(0, 28));
  b1.Set(blk1::F_F5_F, rel(F_F5_F));
  // The transfer tab shows the same buffer area, so its boxes are kept equal to these.
  BA_F5_F.SetText(F_F5_F.Text());
  b1.Set(blk1::F_F5_L, rel(F_F5_L));
  BA_F5_L.SetText(F_F5_L.Text());
  b1.Set(blk1::F_F0_F, rel(F_F0_F));
  b1.Set(blk1::F_F0_L, rel(F_F0_L));
  // F_F0_F2 is given the same value as F_F0_F.
  b1.Set(blk1::F_F0_F2, rel(F_F0_F));
  Put_Listed(blk1::Verify_MODE);
}

void ParamTabs::D_Set_Tgt1() {
  FixedText& b1 = images_.Prm_Blk1;
  FixedText& b2 = images_.Prm_Blk2;
  // Group starts are stored relative to the first group's shown start, or absolute when that box
  // is blank.
  const double block_base = G_STS(0).Text().empty() ? 0 : common::HexToDbl(G_STS(0).Text());

  b1.Set(blk1::MCU_Type, common::MojiToByte(MCU_Type.Text(), 40));
  MCU_NM.SetCaption(common::ByteToMoji(Blk1(blk1::MCU_Type)));
  Tenths_Field(b1, blk1::TVcc, TVcc.Text());

  const double first = common::HexToDbl(F_D6_F.Text());
  const double last = common::HexToDbl(F_D6_S.Text());
  const std::string first_text = Hex8(first);
  const std::string size_text = Hex8(1 + last - first);
  // A changed ROM start or size makes the function and buffer areas span the whole new ROM. For
  // first 0 and last FFFF, the size is 00010000 and both last addresses become 0000FFFF, relative
  // to the start. Only a size change also clears the current file.
  if (first_text != Blk1(blk1::Rom_First) || size_text != Blk1(blk1::Flash_Size)) {
    if (size_text != Blk1(blk1::Flash_Size)) {
      C_file.SetCaption("");
      b1.Set(blk1::Cur_File, common::MojiToByte("", 28));
      b2.Set(blk2::Cur_Path, common::MojiToByte("", 520));
    }
    form_.registry().MsgBox("Warning !!\rMay be changing parameter",
                            platform::kMbExclamation | platform::kMbOk, "Warning");
    b1.Set(blk1::Rom_First, first_text);
    b1.Set(blk1::Flash_Size, size_text);
    const std::string whole = Hex8(last - first);
    b1.Set(blk1::F_F0_F, "00000000");
    b1.Set(blk1::F_F0_F2, "00000000");
    b1.Set(blk1::F_F5_F, "00000000");
    b1.Set(blk1::F_F0_L, whole);
    b1.Set(blk1::F_F5_L, whole);
    if (images_.Dev_Gen != 0) {
      b2.Set(blk2::Ram_disk_faddr, "00000000");
      b2.Set(blk2::Ram_disk_size, "00000000");
    }
  }

  for (int g = 0; g < blk1::kGroups; ++g) {
    const std::string start = G_STS(g).Text();
    // With a first group shown at 00008000, a group at 00009000 is stored as "00001000", and a
    // blank start is stored as zeros.
    b1.Set(blk1::G_STS(g), start.empty() ? "00000000" : Hex8(common::HexToDbl(start) - block_base));
    const std::string size = G_BSZ(g).Text();
    if (size.empty())
      b1.Set(blk1::G_BSZ(g), "00000000");
    else if (auto hex = Hex_Field(size, blk1::G_BSZ(g).chars()))
      b1.Set(blk1::G_BSZ(g), *hex);
  }

  Tenths_Field(b1, blk1::MCU_Freq, MCU_Freq.Text());
  const std::string opmd = MCU_OPMD.Text();
  // Only exactly four binary digits are taken: "0101" becomes 5 and is stored as "0005". Any other
  // text keeps the stored mode.
  if (opmd.size() == 4 && opmd.find_first_not_of("01") == std::string::npos)
    b1.Set(blk1::MCU_OPMD, Last4(common::DblToHex(std::stoi(opmd, nullptr, 2))));
  {
    const std::string wdt = WDT.Text();
    std::int64_t x = 0;
    const auto [ptr, ec] = std::from_chars(wdt.data(), wdt.data() + wdt.size(), x);
    // The whole text must be a decimal integer, so "20.5" is refused; "20" is stored as "0014".
    if (ec == std::errc() && ptr == wdt.data() + wdt.size())
      b1.Set(blk1::WDT, Last4(common::DblToHex(static_cast<double>(x))));
  }
  Put_Listed(blk1::FUNC_D1);
  Put_Listed(blk1::FUNC_D7);

  // Back as found: a save that does not unlock the window afterwards must
  // not leave the tabs unselectable.
  const bool tabs_enabled = tabs_ && tabs_->Enabled();
  if (tabs_) tabs_->SetEnabled(true);
  Put_Listed(blk1::UART_Baud);
  Put_Listed(blk1::CSI_Baud);
  if (tabs_) tabs_->SetEnabled(tabs_enabled);

  b1.Assign(blk1::Carried_082.first_char(), 2, "00");
  Put_Listed(blk1::BufferRAM_Init);
  Put_Listed(blk1::SUM_MODE);
}

void ParamTabs::D_Set_Tgt2() {
  auto join = [this](FixedText& rec, Field f, int from) {
    std::string hex = rec.Get(f);
    // Box from+k supplies hex characters 2k and 2k+1. A blank or invalid box keeps the byte
    // already stored, which is also what the blank high boxes of a generation-0 device do.
    for (std::size_t k = 0; k < f.width; ++k)
      if (auto byte = Hex_Field(FUNC8_1(from + static_cast<int>(k)).Text(), 2))
        hex.replace(2 * k, 2, *byte);
    rec.Set(f, hex);
  };
  join(images_.Prm_Blk1, blk1::FUNC8_1_0, 0);
  join(images_.Prm_Blk1, blk1::FUNC8_1_64, 64);
  join(images_.Prm_Blk2, blk2::FUNC8_1_80, 80);
}

void ParamTabs::D_Set_Trsf() {
  FixedText& b1 = images_.Prm_Blk1;
  const double base = common::HexToDbl(Blk1(blk1::Rom_First));
  auto rel = [base](const platform::TextBox& box) {
    return Hex8(common::HexToDbl(box.Text()) - base);
  };
  b1.Set(blk1::F_F5_F, rel(BA_F5_F));
  F_F5_F.SetText(BA_F5_F.Text());
  b1.Set(blk1::F_F5_L, rel(BA_F5_L));
  F_F5_L.SetText(BA_F5_L.Text());
  // The RAM disk fields are written under the same version gate that Ram_Disk_Disp uses for
  // showing them. The start is stored relative and the size absolute.
  if (state_.Edit_Mode == 0 && Ver_Hex(Info(info::Pramble_Ver)) >= 0x1229) {
    images_.Prm_Blk2.Set(blk2::Ram_disk_faddr, rel(Ram_disk_faddr));
    images_.Prm_Blk2.Set(blk2::Ram_disk_size, Hex8(common::HexToDbl(Ram_disk_size.Text())));
  }
  Put_Listed(blk1::oFormat);
  // Checked is stored as "00", the reverse of how CRTset_Transfer reads it.
  b1.Set(blk1::ld_chk, ld_chk.Value() == platform::kChecked ? "00" : "FF");
}

void ParamTabs::D_Set_Tab(int tab) {
  switch (tab) {
    // Tab index 0 is the interface tab. A tab with no case stores nothing.
    case 0:
      D_Set_ITF();
      break;
    case kTabBasic:
      D_Set_Basic();
      break;
    case kTabTarget1:
      D_Set_Tgt1();
      break;
    case kTabTarget2:
      D_Set_Tgt2();
      break;
    case kTabCard:
      D_Set_Apl();
      break;
    case kTabTransfer:
      D_Set_Trsf();
      break;
    default:
      break;
  }
}

}  // namespace params
