// The main window's per-user settings: what the load reads (and repairs) at
// start and what the exit paths save. The window's controls are not touched
// here; the values that belong to them are handed over as plain data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/hexname.h"
#include "common/state.h"
#include "platform/settings.h"

namespace mainwin {

inline constexpr std::int16_t kDevTimeOutDefault = 15;
inline constexpr std::int16_t kDevTimeOutMax = 300;
inline constexpr std::int16_t kFuncTimeOutDefault = 5;
inline constexpr std::int16_t kFuncTimeOutMax = 1000;
inline constexpr std::int32_t kSleepTimeMax = 1000;
inline constexpr std::int32_t kListenPortDefault = 4096;
inline constexpr int kIpHistoryKeys = 7;

using common::Reg_Number;

// A stored text read as a Boolean: "true" or "false" in any letter case, or a
// number (0 false, anything else true). nullopt otherwise.
std::optional<bool> Reg_Bool(std::string_view text);

struct RegLoadResult {
  bool remote_option = true;            // the value for Option1(0)
  std::vector<std::string> ip_history;  // non-empty IP1..IP7 in key order, for cmbAddress
};

// Reads Basic/Start_Mode (default "true"; unreadable counts as missing) into
// Edit_Mode and the REMOTE option's value, the twelve Dir keys into the
// Dir_* variables, and the address history.
RegLoadResult Reg_LOAD(const platform::SettingsStore& reg, common::ProgramState& state);

// Saves the settings kept at exit: the program folder, the REMOTE option as
// "True" or "False", the Dir_* variables, Sleep_Time, and entries 1..7 of
// the address list (entry 0, the Remote.ini address, is not saved; a missing
// entry saves as ""). Returns false when any write failed.
bool Reg_SAVE(platform::SettingsStore& reg, const common::ProgramState& state,
              std::string_view program_folder, bool remote_option,
              const std::vector<std::string>& address_list);

// WINSOCK2/No: the announcement listener's port (default 4096, also for a
// value that is no 32-bit number), written back as read.
std::int32_t Load_Listen_Port(platform::SettingsStore& reg);

// Basic/SI_FLAG (default "0") into SI_Flag.
void Load_SI_Flag(const platform::SettingsStore& reg, common::ProgramState& state);

// TIMEOUT/SLEEP, DEV and FUNC into Sleep_Time, Dev_TimeOut and Func_TimeOut.
// DEV outside 1..300 and FUNC outside 1..1000 (missing, unreadable, zero or
// negative included) take 15 and 5 and are written back; SLEEP outside
// 0..1000 ms counts as 0 and is not written.
void Load_TimeOuts(platform::SettingsStore& reg, common::ProgramState& state);

// Quenby_S2/OUT: a missing key (or the value 10) is written as "0".
void Repair_Quenby_Out(platform::SettingsStore& reg);

// The optional buttons, each shown only for the exact text "1".
struct OptionalButtons {
  bool Command11 = false;      // Basic/UNIV_CMD
  bool comm_break = false;     // Basic/DEBUG
  bool cmdSystemTime = false;  // Basic/SYSTEM_TIME
};
OptionalButtons Load_Optional_Buttons(const platform::SettingsStore& reg);

}  // namespace mainwin
