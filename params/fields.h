// The field map of the parameter blocks and the module information.
//
// Offsets and widths count device bytes; a field of a hex-text record covers
// characters 2 * offset to 2 * (offset + width). Header-only on purpose: the
// simulated programmer lays out its own table with the same map.
#pragma once

#include <cstddef>

namespace params {

enum class Encoding {
  kHex,      // one or two bytes shown as they are
  kNumber,   // value in hex digits, most significant first, full width
  kCode,     // a small number naming a list entry or a setting
  kIndex,    // a list index
  kName,     // character codes, "00"-padded (MojiToByte / ByteToMoji)
  kRaw,      // bytes shown and typed as hex
  kDecimal,  // two decimal digits per byte
  kCharCode  // one character as its code
};

struct Field {
  std::size_t offset;
  std::size_t width;
  Encoding encoding;

  constexpr std::size_t first_char() const { return 2 * offset; }
  constexpr std::size_t chars() const { return 2 * width; }
};

// Block 1 (Prm_Blk1), 1024 bytes.
namespace blk1 {
inline constexpr std::size_t kBytes = 1024;
inline constexpr Field Prm_Head{0x000, 1, Encoding::kHex};
inline constexpr Field MCU_Type{0x004, 20, Encoding::kName};
inline constexpr Field Def_Load_Code{0x018, 4, Encoding::kNumber};
inline constexpr Field Flash_Size{0x01C, 4, Encoding::kNumber};
inline constexpr Field Def_Save_Code{0x020, 4, Encoding::kNumber};
inline constexpr Field Cm_Name{0x024, 20, Encoding::kName};
inline constexpr Field Carried_038{0x038, 8, Encoding::kRaw};  // no control; PRM download copies it
inline constexpr Field Rom_First{0x078, 4, Encoding::kNumber};
inline constexpr Field Carried_082{0x082, 2, Encoding::kHex};
inline constexpr Field Verify_MODE{0x085, 1, Encoding::kIndex};
inline constexpr Field BufferRAM_Init{0x086, 1, Encoding::kCode};
inline constexpr Field SUM_MODE{0x087, 1, Encoding::kIndex};
inline constexpr Field ld_chk{0x089, 1, Encoding::kCode};
inline constexpr Field Prm_Ver{0x08C, 6, Encoding::kName};
inline constexpr Field MP_NM{0x092, 10, Encoding::kName};
inline constexpr Field FUNC8_1_0{0x0C0, 64, Encoding::kRaw};  // FUNC 8 bytes 0-63
inline constexpr Field F_F0_F{0x100, 4, Encoding::kNumber};
inline constexpr Field F_F0_L{0x104, 4, Encoding::kNumber};
inline constexpr Field F_F0_F2{0x108, 4, Encoding::kNumber};  // written together with F_F0_F
inline constexpr Field Cur_File{0x110, 14, Encoding::kName};
inline constexpr Field F_F5_F{0x124, 4, Encoding::kNumber};
inline constexpr Field F_F5_L{0x128, 4, Encoding::kNumber};
inline constexpr Field FUNC8_1_64{0x140, 16, Encoding::kRaw};  // FUNC 8 bytes 64-79
inline constexpr Field Baud{0x180, 2, Encoding::kCode};
inline constexpr Field oFormat{0x182, 2, Encoding::kCode};
inline constexpr Field Bit{0x186, 2, Encoding::kCode};
inline constexpr Field StopB{0x18A, 2, Encoding::kCode};
inline constexpr Field Parity{0x18C, 2, Encoding::kCode};
inline constexpr int kGroups = 14;
// Flash ROM block table, group index 0 to 13 ("Group 1" to "Group 14").
constexpr Field G_STS(int group) {
  return {0x190 + 8 * static_cast<std::size_t>(group), 4, Encoding::kNumber};
}
constexpr Field G_BSZ(int group) {
  return {0x194 + 8 * static_cast<std::size_t>(group), 4, Encoding::kNumber};
}
inline constexpr Field FUNC_D1{0x200, 2, Encoding::kCode};
inline constexpr Field UART_Baud{0x202, 2, Encoding::kCode};
inline constexpr Field CSI_Baud{0x204, 2, Encoding::kCode};
inline constexpr Field TVcc{0x206, 2, Encoding::kNumber};
inline constexpr Field MCU_Freq{0x208, 2, Encoding::kNumber};
inline constexpr Field FUNC_D7{0x20A, 2, Encoding::kCode};
inline constexpr Field MCU_OPMD{0x212, 2, Encoding::kNumber};
inline constexpr Field WDT{0x294, 2, Encoding::kNumber};
}  // namespace blk1

// Block 2 (Prm_Blk2), 1024 bytes.
namespace blk2 {
inline constexpr std::size_t kBytes = 1024;
inline constexpr Field Cur_Path{0x000, 260, Encoding::kName};
inline constexpr Field FUNC8_1_80{0x200, 64, Encoding::kRaw};  // FUNC 8 bytes 80-143
inline constexpr Field Ram_disk_faddr{0x240, 4, Encoding::kNumber};
inline constexpr Field Ram_disk_size{0x244, 4, Encoding::kNumber};
}  // namespace blk2

// Module information (Mod_Info), 800 bytes; the 18 information lines carry
// bytes 0-575.
namespace info {
inline constexpr std::size_t kBytes = 800;
inline constexpr std::size_t kLineBytes = 576;
inline constexpr Field Battery_State{0x024, 2, Encoding::kCode};
inline constexpr Field Dev_IP{0x048, 4, Encoding::kRaw};
inline constexpr Field Pramble_Ver{0x200, 2, Encoding::kNumber};
inline constexpr Field Module_Ver{0x202, 2, Encoding::kNumber};
inline constexpr Field Writer_Offset{0x210, 3, Encoding::kDecimal};
inline constexpr Field Sys_Clock{0x213, 6, Encoding::kDecimal};
inline constexpr Field Dev_Kind{0x21F, 1, Encoding::kCharCode};
inline constexpr Field Mod_Path{0x220, 256, Encoding::kName};
}  // namespace info

}  // namespace params
