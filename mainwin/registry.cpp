/*
 * Reads and writes the main window's settings through a SettingsStore, turning stored text into
 * typed values and writing repaired values back. A table of Dir keys paired with ProgramState
 * member pointers lets Reg_LOAD and Reg_SAVE share one list; the save visits the first two entries
 * in swapped order. Numbers go through NumberOr, which falls back to a default when a key is
 * missing or Reg_Number gives nothing. MendTimeOut adds a range check on top and stores the
 * default when the check fails. Each loader touches only its own section and fields, so they need
 * no fixed order among themselves.
 */
#include "mainwin/registry.h"

#include <string>
#include <utility>

#include "common/text.h"

namespace mainwin {

namespace {

// Pairs a Dir key name with the ProgramState string it fills, so the load and the save walk the
// same table.
struct DirKey {
  const char* key;
  std::string common::ProgramState::*var;
};

using S = common::ProgramState;

// In the order the load reads them; the save writes func61_file first.
const DirKey kDirKeysLoad[] = {
    {"func62_file", &S::Dir_Func62},     {"func61_file", &S::Dir_Func61},
    {"func41_file", &S::Dir_Func41},     {"func42_file", &S::Dir_Func42},
    {"func43_file", &S::Dir_Func43},     {"func44_file", &S::Dir_Func44},
    {"func45_file", &S::Dir_Func45},     {"func4B_file", &S::Dir_Func4B},
    {"prm_load_file", &S::Dir_Prm_Load}, {"funcB7_folder", &S::Dir_FuncB7},
    {"funcB8_folder", &S::Dir_FuncB8},   {"funcCA4_file", &S::Dir_FuncCA4},
};

// Folds only A-Z to lower case (adding 32 gives the lower-case letter), so "TRUE" matches "true",
// while any other byte must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::int64_t NumberOr(const platform::SettingsStore& reg, const char* section, const char* key,
                      std::int64_t def) {
  // The default is also GetSetting's fallback text, so a missing key and an unparsable value both
  // end as def.
  return Reg_Number(reg.GetSetting(section, key, std::to_string(def))).value_or(def);
}

// A time-out outside 1..max takes its default, which is also stored.
std::int16_t MendTimeOut(platform::SettingsStore& reg, const char* key, std::int16_t def,
                         std::int16_t max) {
  // The 0 default makes a missing key fail the 1..max test and get repaired: for a missing DEV, 0
  // is read, then 15 is saved and returned.
  std::int64_t v = NumberOr(reg, "TIMEOUT", key, 0);
  if (v >= 1 && v <= max) return static_cast<std::int16_t>(v);
  reg.SaveSetting("TIMEOUT", key, std::to_string(def));
  return def;
}

}  // namespace

std::optional<bool> Reg_Bool(std::string_view text) {
  const std::string t = common::Trim(text, " \t");
  if (SameText(t, "true")) return true;
  if (SameText(t, "false")) return false;
  // A number parsed as 0 is false and any other number is true, so "-1" gives true.
  if (auto n = Reg_Number(t)) return *n != 0;
  return std::nullopt;
}

RegLoadResult Reg_LOAD(const platform::SettingsStore& reg, common::ProgramState& state) {
  RegLoadResult r;
  r.remote_option = Reg_Bool(reg.GetSetting("Basic", "Start_Mode", "true")).value_or(true);
  // Edit_Mode is 0 for REMOTE and 1 for EDIT.
  state.Edit_Mode = r.remote_option ? 0 : 1;
  for (const auto& d : kDirKeysLoad) state.*d.var = reg.GetSetting("Dir", d.key, "");
  for (int n = 1; n <= kIpHistoryKeys; ++n) {
    std::string ip = reg.GetSetting("IP", "IP" + std::to_string(n), "");
    // Empty keys are skipped, so the history has no gaps but does not keep key positions.
    if (!ip.empty()) r.ip_history.push_back(std::move(ip));
  }
  return r;
}

bool Reg_SAVE(platform::SettingsStore& reg, const common::ProgramState& state,
              std::string_view program_folder, bool remote_option,
              const std::vector<std::string>& address_list) {
  bool ok = reg.SaveSetting("Basic", "App_Path", program_folder);
  ok &= reg.SaveSetting("Basic", "Start_Mode", remote_option ? "True" : "False");
  // The save order swaps the first two keys of the load order.
  for (int i : {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
    ok &= reg.SaveSetting("Dir", kDirKeysLoad[i].key, state.*kDirKeysLoad[i].var);
  ok &= reg.SaveSetting("TIMEOUT", "SLEEP", std::to_string(state.Sleep_Time));
  for (std::size_t n = 1; n <= kIpHistoryKeys; ++n) {
    // Entry n goes to key IPn and entry 0 is never written. A three-entry list writes IP1 and IP2
    // and blanks IP3..IP7.
    std::string value = n < address_list.size() ? address_list[n] : "";
    ok &= reg.SaveSetting("IP", "IP" + std::to_string(n), value);
  }
  return ok;
}

std::int32_t Load_Listen_Port(platform::SettingsStore& reg) {
  std::int64_t v = NumberOr(reg, "WINSOCK2", "No", kListenPortDefault);
  // The range check comes before the narrowing cast. The value is always written back, so a
  // missing key gets 4096 stored.
  if (v < INT32_MIN || v > INT32_MAX) v = kListenPortDefault;
  reg.SaveSetting("WINSOCK2", "No", std::to_string(v));
  return static_cast<std::int32_t>(v);
}

void Load_SI_Flag(const platform::SettingsStore& reg, common::ProgramState& state) {
  state.SI_Flag = reg.GetSetting("Basic", "SI_FLAG", "0");
}

void Load_TimeOuts(platform::SettingsStore& reg, common::ProgramState& state) {
  std::int64_t sleep = NumberOr(reg, "TIMEOUT", "SLEEP", 0);
  // An out-of-range sleep becomes 0 in state only; the stored text is left as it is.
  state.Sleep_Time = (sleep >= 0 && sleep <= kSleepTimeMax) ? static_cast<std::int32_t>(sleep) : 0;
  state.Dev_TimeOut = MendTimeOut(reg, "DEV", kDevTimeOutDefault, kDevTimeOutMax);
  state.Func_TimeOut = MendTimeOut(reg, "FUNC", kFuncTimeOutDefault, kFuncTimeOutMax);
}

void Repair_Quenby_Out(platform::SettingsStore& reg) {
  // 10 doubles as the missing-key default, so a missing key and a stored 10 are both rewritten as
  // "0".
  if (NumberOr(reg, "Quenby_S2", "OUT", 10) == 10) reg.SaveSetting("Quenby_S2", "OUT", "0");
}

OptionalButtons Load_Optional_Buttons(const platform::SettingsStore& reg) {
  OptionalButtons b;
  // The comparison is exact, so " 1" or "01" leaves the button hidden.
  b.Command11 = reg.GetSetting("Basic", "UNIV_CMD", "0") == "1";
  b.comm_break = reg.GetSetting("Basic", "DEBUG", "0") == "1";
  b.cmdSystemTime = reg.GetSetting("Basic", "SYSTEM_TIME", "0") == "1";
  return b;
}

}  // namespace mainwin
