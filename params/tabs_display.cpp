// The display of the parameter tabs: every control filled from the images.
// A field that cannot be shown leaves its control as it was, and the next
// field is shown.
#include <cmath>

#include "common/hexname.h"
#include "common/text.h"
#include "params/display.h"
#include "params/tabs.h"

namespace params {

using common::Upper;

namespace {

template <std::size_t N>
void Pick(platform::ComboBox& box, const std::array<std::string, N>& names, int index) {
  // An index outside the name table, including the -1 that a failed hex read gives, leaves the
  // box's text as it was.
  if (index >= 0 && index < static_cast<int>(N)) box.SetText(names[index]);
}

// A mode list picks the stored entry; an entry the list lacks disables it.
void Mode_Index(platform::ComboBox& box, int v) {
  // The value is an index into the list: with three entries, 0 to 2 select and 3 disables the box.
  if (v + 1 <= box.ListCount())
    box.SetListIndex(v);
  else
    box.SetEnabled(false);
}

std::string Binary4(int v) {
  std::string out;
  // The low four bits are written most significant first, so 5 gives "0101", the form D_Set_Tgt1
  // parses back.
  for (int bit = 3; bit >= 0; --bit) out += ((v >> bit) & 1) ? '1' : '0';
  return out;
}

}  // namespace

void ParamTabs::CRT_Set() {
  CNT_CD.SetCaption(common::ByteToMoji(Blk1(blk1::Cm_Name)));
  MP_NM.SetCaption(common::ByteToMoji(Blk1(blk1::MP_NM)));
  // These bounds are what CHK_Basic and CHK_Trsf compare area addresses against, so they are set
  // before any tab is shown. The max is the start plus the size minus one: for start 0 and size
  // 00010000, it is the display text of FFFF.
  images_.Addr_Min = Blk1(blk1::Rom_First);
  images_.Addr_Max = Addr_Disp(common::HexToDbl(Blk1(blk1::Rom_First)) +
                               common::HexToDbl(Blk1(blk1::Flash_Size)) - 1);
  CRTset_ITF();
  CRTset_Basic();
  CRTset_Target1();
  CRTset_Target2();
  CRTset_Transfer();
}

void ParamTabs::CRTset_ITF() {
  const devlink::HostTables& host = panel_.Host_Tables;
  Pick(panel_.Baud, host.Baud_Name, Dec_Code(Blk1(blk1::Baud)));
  // The stored bit count is offset by seven, so a code of 7 picks the first name and 8 the second.
  Pick(panel_.Bit, host.Bit_Name, Dec_Code(Blk1(blk1::Bit)) - 7);
  Pick(panel_.StopB, host.Stop_Name, Dec_Code(Blk1(blk1::StopB)));
  Pick(panel_.Parity, host.Parity_Name, Dec_Code(Blk1(blk1::Parity)));
  for (Field f : {blk1::Baud, blk1::Bit, blk1::StopB, blk1::Parity}) Note_Listed(f);
}

// Firmware before 12.29 has no RAM disk: its fields show zeros.
void ParamTabs::Ram_Disk_Disp(double base) {
  if (Ver_Hex(Info(info::Pramble_Ver)) >= 0x1229) {
    Ram_disk_faddr.SetText(Addr_Disp(common::HexToDbl(Blk2(blk2::Ram_disk_faddr)) + base));
    Ram_disk_size.SetText(Addr_Disp(common::HexToDbl(Blk2(blk2::Ram_disk_size))));
  } else {
    Ram_disk_faddr.SetText("00000000");
    Ram_disk_size.SetText("00000000");
  }
}

void ParamTabs::CRTset_Basic() {
  const double base = common::HexToDbl(Blk1(blk1::Rom_First));
  // CANCEL_Click sets Cancel_Redisplay to 1 around its redisplay, so a cancel restores the field
  // values but leaves the file caption and the file lists untouched.
  if (Cancel_Redisplay != 1) {
    if (images_.Dev_Gen != 0) {
      const std::string path = Blk2(blk2::Cur_Path);
      // A stored name whose first byte is zero ("00") is shown as no file.
      C_file.SetCaption(path.substr(0, 2) == "00" ? "" : common::ByteToMoji(path));
    } else {
      const std::string file = Blk1(blk1::Cur_File);
      C_file.SetCaption(file.substr(0, 2) == "00" ? "" : Short_Name(common::ByteToMoji(file)));
    }

    PC_file.Clear();
    if (images_.Dev_Gen != 0) {
      // R_list is refilled alongside PC_file only in edit mode 0 on a generation-1 device whose
      // kind is not 'D'.
      const bool r_list = state_.Edit_Mode == 0 && images_.Dev_Gen == 1 && Dev_Kind_Char() != 'D';
      if (r_list) R_list.Clear();
      for (const std::string& name : lists_.Mod_File_List) {
        // The first empty name ends the list.
        if (name.empty()) break;
        PC_file.AddItem(name);
        if (r_list) R_list.AddItem(name);
      }
    } else {
      for (std::size_t i = 0; i < kU97Names; ++i) {
        // Events are pumped on each entry so the window keeps responding while the names are
        // added. The first entry containing "[C]" stops the loop.
        form_.loop().DoEvents();
        const std::string entry = images_.U97_Name(i);
        if (entry.find("[C]") != std::string::npos) break;
        PC_file.AddItem(Short_Name(entry));
      }
      hooks_.Flat_Tree_Disp();
    }
  }

  F_F5_F.SetText(Addr_Disp(common::HexToDbl(Blk1(blk1::F_F5_F)) + base));
  F_F5_L.SetText(Addr_Disp(common::HexToDbl(Blk1(blk1::F_F5_L)) + base));
  BA_F5_F.SetText(F_F5_F.Text());
  BA_F5_L.SetText(F_F5_L.Text());
  F_F0_F.SetText(Addr_Disp(common::HexToDbl(Blk1(blk1::F_F0_F)) + base));
  F_F0_L.SetText(Addr_Disp(common::HexToDbl(Blk1(blk1::F_F0_L)) + base));
  Ram_Disk_Disp(base);
  Mode_Index(Verify_MODE, Dec_Code(Blk1(blk1::Verify_MODE)));
  Note_Listed(blk1::Verify_MODE);
}

void ParamTabs::CRTset_Target1() {
  const double base = common::HexToDbl(Blk1(blk1::Rom_First));
  const std::string mcu = common::ByteToMoji(Blk1(blk1::MCU_Type));
  MCU_NM.SetCaption(mcu);
  MCU_Type.SetText(mcu);
  if (auto v = Hex_Value(Blk1(blk1::TVcc))) TVcc.SetText(Tenths(*v));
  F_D6_F.SetText(Addr_Disp(base));
  F_D6_S.SetText(Addr_Disp(base + common::HexToDbl(Blk1(blk1::Flash_Size)) - 1));
  for (int g = 0; g < blk1::kGroups; ++g) {
    const std::string size = Blk1(blk1::G_BSZ(g));
    // A zero size shows both boxes blank. CHK_Tgt1 treats such a group as unused, and D_Set_Tgt1
    // stores zeros back for it.
    if (size == "00000000") {
      G_STS(g).SetText("");
      G_BSZ(g).SetText("");
    } else {
      G_STS(g).SetText(Addr_Disp(common::HexToDbl(Blk1(blk1::G_STS(g))) + base));
      G_BSZ(g).SetText(size);
    }
  }
  if (auto v = Hex_Value(Blk1(blk1::MCU_Freq))) MCU_Freq.SetText(Tenths(*v));

  MCU_OPMD.SetBackColor(colour::kWindow);
  MCU_OPMD.SetEnabled(true);
  const auto opmd = Hex_Value(Blk1(blk1::MCU_OPMD));
  // A mode wider than four bits is shown blank, greyed and disabled. D_Set_Tgt1 then refuses the
  // blank text and keeps the stored value.
  if (opmd && *opmd >= 0 && *opmd <= 15) {
    MCU_OPMD.SetText(Binary4(*opmd));
  } else {
    MCU_OPMD.SetText("");
    MCU_OPMD.SetBackColor(colour::kButtonFace);
    MCU_OPMD.SetEnabled(false);
  }

  if (auto v = Hex_Value(Blk1(blk1::WDT))) WDT.SetText(std::to_string(*v));
  // Only a code that names an existing option button sets it; any other code leaves the buttons as
  // they were.
  if (const int v = Dec_Code(Blk1(blk1::FUNC_D1)); v == 0 || v == 1) FUNC_D1(v).SetValue(true);
  if (const int v = Dec_Code(Blk1(blk1::FUNC_D7)); v >= 0 && v <= 3) FUNC_D7(v).SetValue(true);

  const int uart = Hex_Value(Blk1(blk1::UART_Baud)).value_or(-1);
  // A UART rate code outside 0 to 20 disables the box rather than showing a wrong rate.
  if (uart >= 0 && uart <= 20) {
    UART_Baud.SetEnabled(true);
    Pick(UART_Baud, Rates.UART_Baud_Name, uart);
  } else {
    UART_Baud.SetEnabled(false);
  }
  Pick(CSI_Baud, Rates.CSI_Baud_Name, Hex_Value(Blk1(blk1::CSI_Baud)).value_or(-1));
  // "00" shows KEEP, and any other stored value shows CLEAR.
  BufferRAM_Init.SetText(Blk1(blk1::BufferRAM_Init) == "00" ? "KEEP" : "CLEAR");
  Mode_Index(SUM_MODE, Dec_Code(Blk1(blk1::SUM_MODE)));
  for (Field f : {blk1::FUNC_D1, blk1::FUNC_D7, blk1::UART_Baud, blk1::CSI_Baud,
                  blk1::BufferRAM_Init, blk1::SUM_MODE})
    Note_Listed(f);
}

void ParamTabs::CRTset_Target2() {
  const std::string low = Blk1(blk1::FUNC8_1_0);
  // Each box shows one stored byte: 64 from the first field, 16 from the second, and 64 from block
  // 2. The last 64 stay blank on a generation-0 device.
  for (int i = 0; i < 64; ++i) FUNC8_1(i).SetText(low.substr(2 * i, 2));
  const std::string mid = Blk1(blk1::FUNC8_1_64);
  for (int i = 0; i < 16; ++i) FUNC8_1(64 + i).SetText(mid.substr(2 * i, 2));
  const std::string high = Blk2(blk2::FUNC8_1_80);
  for (int i = 0; i < 64; ++i)
    FUNC8_1(80 + i).SetText(images_.Dev_Gen != 0 ? high.substr(2 * i, 2) : "");
  for (int row = 1; row <= kFunc8Rows; ++row) FUNC8_CHR(row);
}

void ParamTabs::FUNC8_CHR(int row) {
  if (row < 1 || row > kFunc8Rows) return;
  std::string text;
  // A row covers sixteen boxes, so row 2 spans boxes 16 to 31.
  for (int i = 16 * (row - 1); i < 16 * row; ++i) {
    const std::string byte = FUNC8_1(i).Text();
    const auto v = Hex_Value(byte);
    // The bounds compare text, which orders two-digit upper-case hex the same way as the values:
    // "41" shows 'A', while "1F" and "7F" show '.'.
    if (byte.empty() || byte > "7E" || byte < "20" || byte == "00" || !v)
      text += '.';
    else
      text += static_cast<char>(*v);
  }
  FUNC8_1_CHR(row - 1).SetCaption(text);
}

void ParamTabs::CRTset_Transfer() {
  const double base = common::HexToDbl(Blk1(blk1::Rom_First));
  BA_F5_F.SetText(Addr_Disp(common::HexToDbl(Blk1(blk1::F_F5_F)) + base));
  BA_F5_L.SetText(Addr_Disp(common::HexToDbl(Blk1(blk1::F_F5_L)) + base));
  F_F5_F.SetText(BA_F5_F.Text());
  F_F5_L.SetText(BA_F5_L.Text());
  Ram_Disk_Disp(base);
  // The stored code is divided by ten and five is taken off, so 50 picks the first format name and
  // 60 the second.
  const double format = std::nearbyint(Dec_Code(Blk1(blk1::oFormat)) / 10.0 - 5);
  Pick(panel_.oFormat, panel_.Host_Tables.Format_Name, static_cast<int>(format));
  Note_Listed(blk1::oFormat);
  ld_chk.SetValue(Blk1(blk1::ld_chk) == "00" ? platform::kChecked : platform::kUnchecked);

  // In edit mode 1, only the field values are shown; the tree, folders and buttons are left as
  // they are.
  if (state_.Edit_Mode == 1) return;

  const std::string module = C_module.Caption();
  const bool undefined = MCU_NM.Caption() == "CM UNDEFINED";
  auto groups = [this](int obj, int bdl, int prm, int def) {
    obj_disp(obj);
    bdl_disp(bdl);
    prm_disp(prm);
    def_disp(def);
  };
  if (images_.Dev_Gen == 2) {
    const int n = tree_.Selected();
    if (tree_.Text(n) == "Control Module") {
      folder_disp(0, 1, 0, 0, 0, 0);
      groups(0, 1, 0, 0);
    } else if (tree_.Image(n) != "text") {
      // The groups are enabled only when a control module caption is shown.
      const int on = module.empty() ? 0 : 1;
      groups(on, on, on, on);
      const std::string key = tree_.Key(n);
      const std::string tail = key.size() >= 2 ? key.substr(key.size() - 2) : "";
      // A key ending in "_V" or "_E" selects the second folder layout instead of the first.
      if (tail == "_V" || tail == "_E")
        folder_disp(0, 1, 1, 1, 0, 0);
      else
        folder_disp(1, 0, 1, 1, 0, 0);
      Command13(0).SetEnabled(true);
      Command13(1).SetEnabled(true);
      Command14(3).SetEnabled(true);
    } else {
      folder_disp(0, 0, 0, 0, 0, 0);
      groups(0, 0, 0, 0);
      Command5.SetEnabled(true);
      Command14(3).SetEnabled(true);
    }
  } else if (images_.Dev_Gen == 1) {
    if (Dev_Kind_Char() == 'P') {
      folder_disp(0, 0, 0, 0, 0, 0);
      if (undefined) {
        groups(0, 1, 0, 1);
        Command10.SetEnabled(false);
      } else {
        groups(1, 1, 1, 1);
      }
    } else if (!module.empty()) {
      const std::string wanted = Upper(module);
      // The tree is searched from index 1, ignoring case, and the first node whose text matches
      // the module is selected.
      for (int i = 1; i <= tree_.Count(); ++i) {
        if (Upper(tree_.Text(i)) == wanted) {
          tree_.Select(i);
          break;
        }
      }
      folder_disp(1, 0, 1, 1, 1, 1);
      if (undefined) {
        groups(0, 0, 0, 1);
        Command10.SetEnabled(false);
      } else {
        groups(1, 1, 1, 1);
      }
    } else {
      folder_disp(0, 1, 0, 1, 1, 1);
      groups(0, 1, 0, 0);
      tree_.Select(1);
    }
  } else if (images_.Dev_Gen == 0) {
    tree_.Select(1);
  }
  // The second node is scrolled into view only when there is one.
  if (tree_.Count() > 1) tree_.EnsureVisible(2);
}

}  // namespace params
