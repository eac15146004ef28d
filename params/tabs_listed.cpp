// The fields the tabs show as a choice out of a list: host link codes,
// interface and channel options, target rates and the module modes. A
// stored value that no entry gives back cannot be shown, so its control
// shows something else; writing that back would change a byte the operator
// never touched. The display notes such a field with the look it left its
// control in, and the decoders keep the stored value while the control
// still looks so.
#include <array>
#include <optional>
#include <string>

#include "common/text.h"
#include "params/display.h"
#include "params/tabs.h"

namespace params {

namespace {

// The code of the selected entry, when it is hex text of the field's width.
template <std::size_t N>
std::optional<std::string> Host_Code(const std::array<std::string, N>& codes, int index, Field f) {
  if (index < 0 || index >= static_cast<int>(N)) return std::nullopt;
  const std::string& code = codes[static_cast<std::size_t>(index)];
  if (code.size() != f.chars() || !All_Hex(code)) return std::nullopt;
  return common::Upper(code);
}

// A rate is found by the name shown, never by list position.
template <std::size_t N>
std::optional<std::string> Rate_Code(const platform::ComboBox& box,
                                     const std::array<std::string, N>& names,
                                     const std::array<std::string, N>& codes, Field f) {
  if (!box.Enabled()) return std::nullopt;
  const std::string text = box.Text();
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] != text) continue;
    if (codes[i].size() == f.chars() && All_Hex(codes[i])) return codes[i];
    return std::nullopt;
  }
  return std::nullopt;
}

// A mode stored beyond the list is kept whatever the list shows.
std::optional<std::string> Mode_Code(const std::string& stored, const platform::ComboBox& box) {
  if (Dec_Code(stored) + 1 > box.ListCount() || box.ListIndex() < 0) return std::nullopt;
  const std::string digits = "00" + std::to_string(box.ListIndex());
  return digits.substr(digits.size() - 2);
}

template <typename Array>
int Selected_Option(Array& buttons, int count) {
  for (int i = 0; i < count; ++i)
    if (buttons(i).Value()) return i;
  return -1;
}

std::string Combo_Look(const platform::ComboBox& box) {
  return std::to_string(box.ListIndex()) + "|" + box.Text();
}

}  // namespace

std::optional<std::string> ParamTabs::Listed_Code(Field f) {
  const devlink::HostTables& host = panel_.Host_Tables;
  auto option = [](int i) -> std::optional<std::string> {
    if (i < 0) return std::nullopt;
    return "000" + std::to_string(i);
  };
  switch (f.offset) {
    case blk1::Baud.offset:
      return Host_Code(host.Baud_Code, panel_.Baud.ListIndex(), f);
    case blk1::Bit.offset:
      return Host_Code(host.Bit_Code, panel_.Bit.ListIndex(), f);
    case blk1::StopB.offset:
      return Host_Code(host.Stop_Code, panel_.StopB.ListIndex(), f);
    case blk1::Parity.offset:
      return Host_Code(host.Parity_Code, panel_.Parity.ListIndex(), f);
    case blk1::oFormat.offset:
      return Host_Code(host.Format_Code, panel_.oFormat.ListIndex(), f);
    case blk1::Verify_MODE.offset:
      return Mode_Code(Blk1(f), Verify_MODE);
    case blk1::SUM_MODE.offset:
      return Mode_Code(Blk1(f), SUM_MODE);
    case blk1::BufferRAM_Init.offset:
      // A module too old for the mode leaves the list empty: no entry.
      if (BufferRAM_Init.Text().empty()) return std::nullopt;
      return BufferRAM_Init.Text() == "KEEP" ? "00" : "01";
    case blk1::FUNC_D1.offset:
      return option(Selected_Option(FUNC_D1, 2));
    case blk1::FUNC_D7.offset:
      return option(Selected_Option(FUNC_D7, 4));
    case blk1::UART_Baud.offset:
      return Rate_Code(UART_Baud, Rates.UART_Baud_Name, Rates.UART_Baud_Code, f);
    case blk1::CSI_Baud.offset:
      return Rate_Code(CSI_Baud, Rates.CSI_Baud_Name, Rates.CSI_Baud_Code, f);
    default:
      return std::nullopt;
  }
}

std::string ParamTabs::Listed_Look(Field f) {
  switch (f.offset) {
    case blk1::Baud.offset:
      return Combo_Look(panel_.Baud);
    case blk1::Bit.offset:
      return Combo_Look(panel_.Bit);
    case blk1::StopB.offset:
      return Combo_Look(panel_.StopB);
    case blk1::Parity.offset:
      return Combo_Look(panel_.Parity);
    case blk1::oFormat.offset:
      return Combo_Look(panel_.oFormat);
    case blk1::Verify_MODE.offset:
      return Combo_Look(Verify_MODE);
    case blk1::SUM_MODE.offset:
      return Combo_Look(SUM_MODE);
    case blk1::BufferRAM_Init.offset:
      return Combo_Look(BufferRAM_Init);
    case blk1::FUNC_D1.offset:
      return std::to_string(Selected_Option(FUNC_D1, 2));
    case blk1::FUNC_D7.offset:
      return std::to_string(Selected_Option(FUNC_D7, 4));
    case blk1::UART_Baud.offset:
      return Combo_Look(UART_Baud);
    case blk1::CSI_Baud.offset:
      return Combo_Look(CSI_Baud);
    default:
      return std::string();
  }
}

void ParamTabs::Note_Listed(Field f) {
  const std::optional<std::string> back = Listed_Code(f);
  if (back && *back == Blk1(f))
    Unlisted.erase(f.offset);
  else
    Unlisted[f.offset] = Listed_Look(f);
}

void ParamTabs::Put_Listed(Field f) {
  const auto held = Unlisted.find(f.offset);
  if (held != Unlisted.end() && held->second == Listed_Look(f)) return;
  const std::optional<std::string> code = Listed_Code(f);
  if (!code) return;
  images_.Prm_Blk1.Set(f, *code);
  if (held != Unlisted.end()) Unlisted.erase(held);
}

}  // namespace params
