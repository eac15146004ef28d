// Editing the parameter tabs: every change marks the tables edited, typed
// keys pass the field's filter, and leaving a box normalises its text.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/hexname.h"
#include "params/display.h"
#include "params/tabs.h"

namespace params {

namespace {

// Ram disk addresses and sizes are rounded down to multiples of this step by Round_Down.
constexpr double kUnit = 512;
// Largest ram disk size accepted; a larger size typed in is lowered to this.
constexpr double kMaxRamDisk = 65536;

// Left-fills with '0' and keeps the last `width` characters, so longer text loses its leading
// characters: Pad("1A", 8) gives "0000001A", Pad("123456789", 8) gives "23456789", and empty text
// gives all zeros.
std::string Pad(const std::string& text, std::size_t width) {
  const std::string padded = std::string(width, '0') + text;
  return padded.substr(padded.size() - width);
}

// %.15g drops trailing zeros and any bare point, so 8.0 prints as "8" and 3.30 as "3.3"; callers
// that need a decimal point add it themselves.
std::string Number_Text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Example: 0x1234 (4660) / 512 = 9.1, floored to 9, times 512 gives 4608 (0x1200).
double Round_Down(double v) { return std::floor(v / kUnit) * kUnit; }

}  // namespace

// Every box or button that edits a parameter calls iEdit_set on change or click, so the tables are
// marked edited however the value arrived.
void ParamTabs::Wire_Edit_Handlers() {
  auto mark = [this] { iEdit_set(); };
  // The key is passed by reference, so a filter may change it before the box sees it; the lambdas
  // below set it to 0 to drop a key.
  auto hex = [this](int& key) { hooks_.data1_chk(key); };
  // Returns a handler that captures the box by reference and pads its text to eight digits when
  // focus leaves.
  auto pad8 = [](platform::TextBox& box) { return [&box] { box.SetText(Pad(box.Text(), 8)); }; };
  // A blank group cell stays blank instead of becoming "00000000".
  auto pad8_unless_empty = [](platform::TextBox& box) {
    return [&box] {
      if (!box.Text().empty()) box.SetText(Pad(box.Text(), 8));
    };
  };

  for (platform::TextBox* box : {&F_D6_F, &F_D6_S, &F_F0_F, &F_F0_L, &F_F5_F, &F_F5_L, &BA_F5_F,
                                 &BA_F5_L, &Ram_disk_faddr, &Ram_disk_size}) {
    box->OnChange = mark;
    box->OnKeyPress = hex;
  }
  // The readers of the buffer area expect eight digits in both of its boxes.
  for (platform::TextBox* box : {&F_D6_F, &F_D6_S, &F_F5_F, &F_F5_L, &BA_F5_F, &BA_F5_L})
    box->OnLostFocus = pad8(*box);
  // Both buffer area boxes are padded to eight digits before BLOCK_ARA, with "F" for the first
  // address and "R" for the last.
  F_F0_F.OnLostFocus = [this] { F_F0_F.SetText(BLOCK_ARA(Pad(F_F0_F.Text(), 8), "F")); };
  F_F0_L.OnLostFocus = [this] { F_F0_L.SetText(BLOCK_ARA(Pad(F_F0_L.Text(), 8), "R")); };
  Ram_disk_faddr.OnLostFocus = [this] { Ram_disk_faddr_LostFocus(); };
  Ram_disk_size.OnLostFocus = [this] { Ram_disk_size_LostFocus(); };
  for (int g = 0; g < blk1::kGroups; ++g) {
    for (platform::TextBox* box : {&G_STS(g), &G_BSZ(g)}) {
      box->OnChange = mark;
      box->OnKeyPress = hex;
      box->OnLostFocus = pad8_unless_empty(*box);
    }
  }
  // Each box is captured by reference together with its index; FUNC8_CHR receives the block of
  // sixteen that the box falls in, so box 17 gives 17 / 16 + 1 = 2.
  for (int i = 0; i < kFunc8Boxes; ++i) {
    platform::TextBox& box = FUNC8_1(i);
    box.OnChange = mark;
    box.OnKeyPress = hex;
    box.OnLostFocus = [this, &box, i] {
      box.SetText(Pad(box.Text(), 2));
      FUNC8_CHR(i / 16 + 1);
    };
  }

  for (platform::TextBox* box : {&MCU_Freq, &TVcc}) {
    box->OnChange = [this, box] {
      const std::string text = box->Text();
      // A leading point becomes "0." with the caret placed after it, so typing ".5" shows "0.5"
      // and typing continues after the point.
      if (!text.empty() && text[0] == '.') {
        box->SetText("0" + text);
        box->SetSelStart(2);
      }
      iEdit_set();
    };
    box->OnKeyPress = [this, box](int& key) {
      // A second decimal point is dropped before the decimal filter sees it.
      if (key == '.' && box->Text().find('.') != std::string::npos) key = 0;
      hooks_.data3_chk(key);
    };
    box->OnLostFocus = [box] {
      // Integral values get ".0" appended: a value of 12 prints as "12" and is shown as "12.0",
      // while 3.30 stays "3.3".
      std::string text = Number_Text(Leading_Number(box->Text()));
      if (text.find('.') == std::string::npos) text += ".0";
      box->SetText(text);
    };
  }

  WDT.OnChange = mark;
  // WDT takes whole numbers only: every point key is dropped, and leaving the box shows no
  // fraction.
  WDT.OnKeyPress = [this](int& key) {
    if (key == '.') key = 0;
    hooks_.data3_chk(key);
  };
  WDT.OnLostFocus = [this] { WDT.SetText(Number_Text(Leading_Number(WDT.Text()))); };

  MCU_OPMD.OnChange = mark;
  MCU_OPMD.OnKeyPress = [this](int& key) { hooks_.data4_chk(key); };
  MCU_OPMD.OnLostFocus = [this] { MCU_OPMD.SetText(Pad(MCU_OPMD.Text(), 4)); };

  MCU_Type.OnChange = mark;
  // MCU_Type gets no lost-focus handler, so its text stays as typed.
  MCU_Type.OnKeyPress = [this](int& key) { hooks_.data2_chk(key); };

  // A choice clicked is the operator's, even of the entry already shown.
  auto chosen = [this](Field f) {
    // Removing the field from Unlisted makes Put_Listed write the control's code even when the
    // control still looks as the display left it.
    return [this, f] {
      Unlisted.erase(f.offset);
      iEdit_set();
    };
  };
  UART_Baud.OnChange = mark;
  CSI_Baud.OnChange = mark;
  for (auto [box, f] :
       {std::pair{&UART_Baud, blk1::UART_Baud}, std::pair{&CSI_Baud, blk1::CSI_Baud},
        std::pair{&panel_.Baud, blk1::Baud}, std::pair{&panel_.Bit, blk1::Bit},
        std::pair{&panel_.StopB, blk1::StopB}, std::pair{&panel_.Parity, blk1::Parity},
        std::pair{&BufferRAM_Init, blk1::BufferRAM_Init}, std::pair{&SUM_MODE, blk1::SUM_MODE},
        std::pair{&Verify_MODE, blk1::Verify_MODE}, std::pair{&panel_.oFormat, blk1::oFormat}})
    box->OnClick = chosen(f);
  // Every button of each option group maps to the same field.
  for (int i = 0; i < 2; ++i) FUNC_D1(i).OnClick = chosen(blk1::FUNC_D1);
  for (int i = 0; i < 4; ++i) FUNC_D7(i).OnClick = chosen(blk1::FUNC_D7);
  ld_chk.OnClick = mark;
}

// The ram disk must start on a 512 boundary inside F_D6_F..F_D6_S. Example: F_D6_F "00010100",
// F_D6_S "0001FFFF", typed "5" rounds to 0, which is below the area, so the address falls back to
// 0x10100; its low three digits "100" (256) are off the step, so it becomes 0x10000 + 0x200 =
// 0x10200, or 0 if that passes F_D6_S, and the size is cleared.
void ParamTabs::Ram_disk_faddr_LostFocus() {
  const std::string first = F_D6_F.Text();
  const double f = common::HexToDbl(first);
  const double s = common::HexToDbl(F_D6_S.Text());
  double a = Round_Down(common::HexToDbl(Pad(Ram_disk_faddr.Text(), 8)));
  if (a < f || a > s) {
    a = f;
    // The low twelve bits suffice for the step test, since 4096 is a multiple of 512.
    const std::string low3 = first.size() >= 3 ? first.substr(first.size() - 3) : first;
    if (std::fmod(common::HexToDbl(low3), kUnit) != 0) {
      a = Round_Down(f) + kUnit;
      if (a > s) a = 0;
    }
    Ram_disk_size.SetText("00000000");
  }
  const double z = common::HexToDbl(Ram_disk_size.Text());
  // The size is also cleared when the disk would run past the area's last address from the new
  // start.
  if (z != 0 && a + z - 1 > s) Ram_disk_size.SetText("00000000");
  Ram_disk_faddr.SetText(Addr_Disp(a));
}

// Example: size "1234" is 4660 and rounds to 4608 (0x1200); with the address at 0x1F000 the disk
// ends at 0x201FF, past 0x1FFFF, so the size becomes 0.
void ParamTabs::Ram_disk_size_LostFocus() {
  const double a = common::HexToDbl(Ram_disk_faddr.Text());
  double z = Round_Down(common::HexToDbl(Pad(Ram_disk_size.Text(), 8)));
  if (z > kMaxRamDisk) z = kMaxRamDisk;
  if (z != 0 && a + z - 1 > common::HexToDbl(F_D6_S.Text())) z = 0;
  Ram_disk_size.SetText(Addr_Disp(z));
}

}  // namespace params
