/*
 * Checks the registry loaders, the saver and Reg_Number against a file-backed settings store in a
 * new temporary folder for each test. The loaders read sections such as TIMEOUT, WINSOCK2,
 * Quenby_S2, Basic, Dir and IP into ProgramState or into returned structs. Values that are missing
 * or out of range are mended, and some loaders write their defaults back. Reg_SAVE writes the exit
 * values, and several tests read them back with Reg_LOAD. Table-driven tests give each case its
 * own store through Fresh, so nothing one case writes reaches the next.
 */
#include "mainwin/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mainwin {
namespace {

namespace fs = std::filesystem;

// Returned by GetSetting for a missing key, which lets the tests tell a key that was never written
// apart from one holding an empty string.
constexpr char kAbsent[] = "<absent>";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place inside tmpl's buffer and returns null on
    // failure, so dir gets the unique name it created.
    std::string tmpl = (fs::temp_directory_path() / "registry_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  // Removes the folder together with every store created inside it.
  void TearDown() override { fs::remove_all(dir); }

  // A fresh store in its own folder for each case of a table.
  platform::SettingsStore Fresh(int n) {
    // Case n lives in its own subfolder, e.g. case3, so earlier cases leave nothing behind for it.
    return platform::SettingsStore(dir / ("case" + std::to_string(n)));
  }
  static std::string Stored(const platform::SettingsStore& reg, const char* section,
                            const char* key) {
    return reg.GetSetting(section, key, kAbsent);
  }

  fs::path dir;
  common::ProgramState state;
};

// With nothing stored, the loaders give the defaults and write back only the port, DEV, FUNC and
// OUT; SLEEP and Start_Mode stay absent.
TEST_F(RegistryTest, EmptyStoreStartsInRemoteModeWithDefaultsWrittenBack) {
  platform::SettingsStore reg(dir);
  EXPECT_EQ(Load_Listen_Port(reg), 4096);
  Load_SI_Flag(reg, state);
  Load_TimeOuts(reg, state);
  Repair_Quenby_Out(reg);
  RegLoadResult r = Reg_LOAD(reg, state);
  OptionalButtons b = Load_Optional_Buttons(reg);

  EXPECT_TRUE(r.remote_option);
  EXPECT_EQ(state.Edit_Mode, 0);
  EXPECT_TRUE(r.ip_history.empty());
  EXPECT_EQ(state.SI_Flag, "0");
  EXPECT_EQ(state.Sleep_Time, 0);
  EXPECT_EQ(state.Dev_TimeOut, 15);
  EXPECT_EQ(state.Func_TimeOut, 5);
  EXPECT_FALSE(b.Command11 || b.comm_break || b.cmdSystemTime);

  EXPECT_EQ(Stored(reg, "WINSOCK2", "No"), "4096");
  EXPECT_EQ(Stored(reg, "TIMEOUT", "DEV"), "15");
  EXPECT_EQ(Stored(reg, "TIMEOUT", "FUNC"), "5");
  EXPECT_EQ(Stored(reg, "Quenby_S2", "OUT"), "0");
  EXPECT_EQ(Stored(reg, "TIMEOUT", "SLEEP"), kAbsent) << "SLEEP is not written at start";
  EXPECT_EQ(Stored(reg, "Basic", "Start_Mode"), kAbsent);
}

// DEV is kept within 1 to 300 and FUNC within 1 to 1000, and anything else becomes 15 or 5 and is
// written back. SLEEP is kept within 0 to 1000, and anything else reads as 0 while the stored text
// is left alone, e.g. "1001" reads 0 and stays "1001". Spaces around a valid number are tolerated
// and the text is not rewritten.
TEST_F(RegistryTest, TimeOutsAreMendedIntoTheirRanges) {
  struct Case {
    const char* key;
    const char* stored;  // nullptr: missing
    int expect;
    const char* stored_after;
  } cases[] = {
      {"DEV", "300", 300, "300"},   {"DEV", "301", 15, "15"},
      {"DEV", "1", 1, "1"},         {"DEV", "0", 15, "15"},
      {"DEV", "-5", 15, "15"},      {"DEV", "abc", 15, "15"},
      {"DEV", "1.5", 15, "15"},     {"DEV", "", 15, "15"},
      {"DEV", " 20 ", 20, " 20 "},  {"DEV", "99999999999999999999", 15, "15"},
      {"DEV", nullptr, 15, "15"},   {"FUNC", "1000", 1000, "1000"},
      {"FUNC", "1001", 5, "5"},     {"FUNC", "0", 5, "5"},
      {"FUNC", "-1", 5, "5"},       {"FUNC", "x9", 5, "5"},
      {"FUNC", "+7", 7, "+7"},      {"SLEEP", "0", 0, "0"},
      {"SLEEP", "250", 250, "250"}, {"SLEEP", "1000", 1000, "1000"},
      {"SLEEP", "1001", 0, "1001"}, {"SLEEP", "-1", 0, "-1"},
      {"SLEEP", "fast", 0, "fast"}, {"SLEEP", nullptr, 0, kAbsent},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + (c.stored ? c.stored : "(missing)"));
    auto reg = Fresh(n++);
    if (c.stored) {
      ASSERT_TRUE(reg.SaveSetting("TIMEOUT", c.key, c.stored));
    }
    common::ProgramState s;
    Load_TimeOuts(reg, s);
    std::string key = c.key;
    // Chooses the ProgramState field that the current key loads.
    int got = key == "DEV" ? s.Dev_TimeOut : key == "FUNC" ? s.Func_TimeOut : s.Sleep_Time;
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(Stored(reg, "TIMEOUT", c.key), c.stored_after);
  }
}

// The port is always stored back as plain digits: " 5000 " becomes "5000", and unreadable or
// oversized text falls back to 4096.
TEST_F(RegistryTest, ListenPortIsReadAndAlwaysWrittenBack) {
  struct Case {
    const char* stored;
    int expect;
    const char* stored_after;
  } cases[] = {
      {nullptr, 4096, "4096"}, {"5000", 5000, "5000"}, {" 5000 ", 5000, "5000"},
      {"abc", 4096, "4096"},   {"", 4096, "4096"},     {"99999999999", 4096, "4096"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    auto reg = Fresh(n++);
    if (c.stored) {
      ASSERT_TRUE(reg.SaveSetting("WINSOCK2", "No", c.stored));
    }
    EXPECT_EQ(Load_Listen_Port(reg), c.expect);
    EXPECT_EQ(Stored(reg, "WINSOCK2", "No"), c.stored_after);
  }
}

// Per the table, "0", "1" and "11" are kept as stored, and anything else, including "10" and a
// missing key, ends as "0".
TEST_F(RegistryTest, CheckerOutputSwitchIsSetWhenMissing) {
  struct Case {
    const char* stored;
    const char* stored_after;
  } cases[] = {
      {nullptr, "0"}, {"10", "0"}, {" 10 ", "0"}, {"abc", "0"},
      {"1", "1"},     {"0", "0"},  {"11", "11"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    auto reg = Fresh(n++);
    if (c.stored) {
      ASSERT_TRUE(reg.SaveSetting("Quenby_S2", "OUT", c.stored));
    }
    Repair_Quenby_Out(reg);
    EXPECT_EQ(Stored(reg, "Quenby_S2", "OUT"), c.stored_after);
  }
}

// Each button shows only when its key holds exactly "1"; "01" and " 1" hide it. The keys are read
// independently, so DEBUG alone shows only comm_break.
TEST_F(RegistryTest, OptionalButtonsNeedExactlyOne) {
  struct Case {
    const char* stored;
    bool shown;
  } cases[] = {{"1", true}, {"01", false}, {"yes", false}, {"0", false}, {" 1", false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    auto reg = Fresh(n++);
    ASSERT_TRUE(reg.SaveSetting("Basic", "UNIV_CMD", c.stored));
    ASSERT_TRUE(reg.SaveSetting("Basic", "DEBUG", c.stored));
    ASSERT_TRUE(reg.SaveSetting("Basic", "SYSTEM_TIME", c.stored));
    OptionalButtons b = Load_Optional_Buttons(reg);
    EXPECT_EQ(b.Command11, c.shown);
    EXPECT_EQ(b.comm_break, c.shown);
    EXPECT_EQ(b.cmdSystemTime, c.shown);
  }
  auto reg = Fresh(n++);
  ASSERT_TRUE(reg.SaveSetting("Basic", "DEBUG", "1"));
  OptionalButtons only_debug = Load_Optional_Buttons(reg);
  EXPECT_FALSE(only_debug.Command11);
  EXPECT_TRUE(only_debug.comm_break);
  EXPECT_FALSE(only_debug.cmdSystemTime);
}

// Only "False", "FALSE" and "0" choose edit mode; missing, empty, "-1" and "maybe" choose remote.
// Edit_Mode starts at 7 to prove it is always overwritten with 0 or 1.
TEST_F(RegistryTest, StartModeChoosesRemoteOrEdit) {
  struct Case {
    const char* stored;
    bool remote;
  } cases[] = {
      {nullptr, true}, {"True", true}, {"true", true}, {"False", false}, {"FALSE", false},
      {"0", false},    {"1", true},    {"-1", true},   {"maybe", true},  {"", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    auto reg = Fresh(n++);
    if (c.stored) {
      ASSERT_TRUE(reg.SaveSetting("Basic", "Start_Mode", c.stored));
    }
    common::ProgramState s;
    s.Edit_Mode = 7;
    EXPECT_EQ(Reg_LOAD(reg, s).remote_option, c.remote);
    EXPECT_EQ(s.Edit_Mode, c.remote ? 0 : 1);
  }
}

TEST_F(RegistryTest, DirKeysFeedTheirOwnVariables) {
  platform::SettingsStore reg(dir);
  struct Case {
    const char* key;
    // A pointer to member lets one loop check that each Dir key fills its own field.
    std::string common::ProgramState::*var;
  } cases[] = {
      {"func41_file", &common::ProgramState::Dir_Func41},
      {"func42_file", &common::ProgramState::Dir_Func42},
      {"func43_file", &common::ProgramState::Dir_Func43},
      {"func44_file", &common::ProgramState::Dir_Func44},
      {"func45_file", &common::ProgramState::Dir_Func45},
      {"func61_file", &common::ProgramState::Dir_Func61},
      {"func62_file", &common::ProgramState::Dir_Func62},
      {"func4B_file", &common::ProgramState::Dir_Func4B},
      {"prm_load_file", &common::ProgramState::Dir_Prm_Load},
      {"funcB7_folder", &common::ProgramState::Dir_FuncB7},
      {"funcB8_folder", &common::ProgramState::Dir_FuncB8},
      {"funcCA4_file", &common::ProgramState::Dir_FuncCA4},
  };
  for (const auto& c : cases)
    ASSERT_TRUE(reg.SaveSetting("Dir", c.key, std::string("/data/") + c.key));
  Reg_LOAD(reg, state);
  for (const auto& c : cases) EXPECT_EQ(state.*c.var, std::string("/data/") + c.key);

  // Saved back under the same keys.
  platform::SettingsStore out(dir / "out");
  // A separate store under out ensures that the values read back were written by Reg_SAVE itself.
  ASSERT_TRUE(Reg_SAVE(out, state, "/opt/remote", true, {""}));
  for (const auto& c : cases)
    EXPECT_EQ(Stored(out, "Dir", c.key), std::string("/data/") + c.key) << c.key;
}

// Loading skips the empty IP2 and reads past the gap up to IP7, keeping the order of the keys.
TEST_F(RegistryTest, AddressHistorySkipsGapsAndSavesCompacted) {
  platform::SettingsStore reg(dir);
  ASSERT_TRUE(reg.SaveSetting("IP", "IP1", "10.0.0.1"));
  ASSERT_TRUE(reg.SaveSetting("IP", "IP2", ""));
  ASSERT_TRUE(reg.SaveSetting("IP", "IP3", "10.0.0.3"));
  ASSERT_TRUE(reg.SaveSetting("IP", "IP7", "10.0.0.7"));
  RegLoadResult r = Reg_LOAD(reg, state);
  EXPECT_EQ(r.ip_history, (std::vector<std::string>{"10.0.0.1", "10.0.0.3", "10.0.0.7"}));

  // The window's list: the Remote.ini address, then the history.
  std::vector<std::string> list = {"192.168.0.9", "10.0.0.1", "10.0.0.3"};
  ASSERT_TRUE(Reg_SAVE(reg, state, "/opt/remote", true, list));
  EXPECT_EQ(Stored(reg, "IP", "IP1"), "10.0.0.1");
  EXPECT_EQ(Stored(reg, "IP", "IP2"), "10.0.0.3");
  for (const char* k : {"IP3", "IP4", "IP5", "IP6", "IP7"})
    EXPECT_EQ(Stored(reg, "IP", k), "") << k;

  // A full list of eight saves entries 1 to 7.
  std::vector<std::string> full;
  // Eight entries h0 to h7: h0 takes the ini address slot, so h1 to h7 land in IP1 to IP7.
  for (int i = 0; i < 8; ++i) full.push_back("h" + std::to_string(i));
  ASSERT_TRUE(Reg_SAVE(reg, state, "/opt/remote", true, full));
  for (int n = 1; n <= 7; ++n)
    EXPECT_EQ(reg.GetSetting("IP", "IP" + std::to_string(n)), "h" + std::to_string(n));
}

TEST_F(RegistryTest, SaveWritesTheExitValues) {
  platform::SettingsStore reg(dir);
  state.Sleep_Time = 40;
  // The false flag is stored as "False", and Sleep_Time goes to SLEEP, which the loaders never
  // write at start.
  ASSERT_TRUE(Reg_SAVE(reg, state, "/opt/movra remote", false, {}));
  EXPECT_EQ(Stored(reg, "Basic", "App_Path"), "/opt/movra remote");
  EXPECT_EQ(Stored(reg, "Basic", "Start_Mode"), "False");
  EXPECT_EQ(Stored(reg, "TIMEOUT", "SLEEP"), "40");

  common::ProgramState next;
  EXPECT_FALSE(Reg_LOAD(reg, next).remote_option);
  EXPECT_EQ(next.Edit_Mode, 1);
  Load_TimeOuts(reg, next);
  EXPECT_EQ(next.Sleep_Time, 40);

  ASSERT_TRUE(Reg_SAVE(reg, state, "/opt/movra remote", true, {}));
  EXPECT_EQ(Stored(reg, "Basic", "Start_Mode"), "True");
}

TEST_F(RegistryTest, SaveReportsAFailedWrite) {
  platform::SettingsStore reg(dir);
  // A before_commit hook that returns false fails the commit: Reg_SAVE reports false and no
  // settings file appears.
  reg.before_commit = [](const fs::path&) { return false; };
  EXPECT_FALSE(Reg_SAVE(reg, state, "/opt/remote", true, {}));
  EXPECT_FALSE(fs::exists(reg.file()));
}

// Surrounding spaces and a sign are allowed. Decimals, exponents, "&H" prefixes, inner spaces and
// values too large for int64 all give nullopt.
TEST(RegNumberTest, OnlyWholeNumbersRead) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"15", 15},
      {" 15 ", 15},
      {"-3", -3},
      {"+3", 3},
      {"0", 0},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"&H10", std::nullopt},
      {"12 3", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Reg_Number(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace
}  // namespace mainwin
