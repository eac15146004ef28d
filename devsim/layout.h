// Where the simulated programmer keeps the fields of its parameter table:
// device byte offsets and widths in block 1, block 2 and the module
// information. The device's own map, kept apart from the host program's so
// that a wrong offset on one side shows up against the other.
#pragma once

#include <cstddef>

namespace devsim::layout {

struct Field {
  std::size_t offset;
  std::size_t width;
};

namespace blk1 {
inline constexpr Field MCU_Type{0x004, 20};
inline constexpr Field Def_Load_Code{0x018, 4};
inline constexpr Field Flash_Size{0x01C, 4};
inline constexpr Field Def_Save_Code{0x020, 4};
inline constexpr Field Cm_Name{0x024, 20};
inline constexpr Field Rom_First{0x078, 4};
inline constexpr Field SUM_MODE{0x087, 1};
inline constexpr Field Prm_Ver{0x08C, 6};
inline constexpr Field MP_NM{0x092, 10};
// Module-specific bytes of FUNCTION 8X: 0 .. 63 here, 64 .. 79 further on.
inline constexpr Field Func8_Low{0x0C0, 64};
inline constexpr Field Func8_High{0x140, 16};
// Name of the data file the buffer holds.
inline constexpr Field Cur_File{0x110, 14};
// Device-function area (FUNC 0), offsets from Rom_First; the first address
// is held twice.
inline constexpr Field Func_Area_First{0x100, 4};
inline constexpr Field Func_Area_Last{0x104, 4};
inline constexpr Field Func_Area_First2{0x108, 4};
// Buffer area (FUNC F5), offsets from Rom_First.
inline constexpr Field Buffer_First{0x124, 4};
inline constexpr Field Buffer_Last{0x128, 4};
inline constexpr Field Baud{0x180, 2};
inline constexpr Field oFormat{0x182, 2};
inline constexpr Field Bit{0x186, 2};
// Flash ROM block table: 14 entries of start offset and size.
inline constexpr Field Block_Start(int group) { return {0x190 + 8 * std::size_t(group), 4}; }
inline constexpr Field Block_Size(int group) { return {0x194 + 8 * std::size_t(group), 4}; }
inline constexpr Field UART_Baud{0x202, 2};
inline constexpr Field CSI_Baud{0x204, 2};
inline constexpr Field TVcc{0x206, 2};      // 0.1 V
inline constexpr Field MCU_Freq{0x208, 2};  // 0.1 MHz
inline constexpr Field WDT{0x294, 2};       // ms
}  // namespace blk1

namespace blk2 {
// Full path of the data file the buffer holds.
inline constexpr Field Cur_Path{0x000, 260};
inline constexpr Field Ram_disk_faddr{0x240, 4};
inline constexpr Field Ram_disk_size{0x244, 4};
}  // namespace blk2

namespace info {
inline constexpr Field Dev_IP{0x048, 4};
inline constexpr Field Pramble_Ver{0x200, 2};
inline constexpr Field Module_Ver{0x202, 2};
inline constexpr Field Writer_Offset{0x210, 3};
inline constexpr Field Sys_Clock{0x213, 6};
inline constexpr Field Dev_Kind{0x21F, 1};
// The part of the module path the information lines carry.
inline constexpr Field Mod_Path{0x220, 32};
}  // namespace info

}  // namespace devsim::layout
