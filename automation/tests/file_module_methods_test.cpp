// The device file, host transfer and control-module methods against the
// simulated programmer in this process, on the virtual clock, with the
// subsystems wired as the program wires them; the device model is checked
// after each run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/tests/wired_bench.h"
#include "common/text.h"
#include "params/fields.h"

namespace {

using automation::Value;
using automation::testing::L;
using automation::testing::S;

// Each row gives a pattern, a listed name and whether they match. Matching ignores case and the
// blanks around the name, and must cover the whole name ("A.HEX.BAK" fails). A star may match
// nothing, so "*" takes the empty name and "A**B" takes "AXYB". A question mark takes exactly one
// character. "[" and "#" stand only for themselves, and "*.*" needs a dot in the name.
TEST(FilePattern, MatchesAsTheClientsListingLanguage) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"a*.hex", "A1.HEX", true},
      {"a*.hex", "  ab.hex ", true},  // blanks around a listed name
      {"a*.hex", "B.HEX", false},
      {"a*.hex", "A.HEX.BAK", false},  // the whole name
      {"*", "", true},
      {"?.BIN", "X.BIN", true},
      {"?.BIN", "XY.BIN", false},
      {"DATA[1].HEX", "DATA[1].HEX", true},  // "[" is itself
      {"DATA[1].HEX", "DATA1.HEX", false},
      {"F#.BIN", "F#.BIN", true},  // "#" is itself, not a digit
      {"F#.BIN", "F1.BIN", false},
      {"*.*", "NOEXT", false},
      {"A**B", "AXYB", true},
  };
  for (const Case& c : cases) {
    // The trace names the pattern and name of the row that fails.
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(automation::File_Pattern_Match(c.pattern, c.name), c.match);
  }
}

using FileMethods = automation::testing::WiredBench;

// A pattern purges every listed name it matches. A pattern matching nothing, like "z*", still
// succeeds with an empty status and leaves all six files.
TEST_F(FileMethods, PurgeByPatternWorksThroughEveryMatchingName) {
  struct Case {
    const char* pattern;
    std::vector<std::string> left;
  } cases[] = {
      {"a*.hex", {"B.HEX", "A.BIN", "DATA[1].HEX", "DATA1.HEX"}},
      {"z*", {"A1.HEX", "AB.HEX", "B.HEX", "A.BIN", "DATA[1].HEX", "DATA1.HEX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Each row connects anew with the same six files, so the second row never sees what the first
    // one deleted.
    const std::uint64_t id =
        Connected('D', 1, {"A1.HEX", "AB.HEX", "B.HEX", "A.BIN", "DATA[1].HEX", "DATA1.HEX"});
    EXPECT_TRUE(Call(id, "file_purge", {S(c.pattern)}));
    EXPECT_EQ(Status(id), "");
    EXPECT_EQ(DeviceFiles(), c.left);
    // Whether one name matched or none, the call leaves Read_State at 3 and Exec_Code at 0.
    EXPECT_EQ(st().Read_State, 3);
    EXPECT_EQ(st().Exec_Code, 0);
  }
}

TEST_F(FileMethods, PlainNamesAndTheirFailures) {
  const std::uint64_t id = Connected('D', 1, {"A.HEX", "B.HEX"});
  // An empty name is refused with the same text as a name the device lacks.
  EXPECT_FALSE(Call(id, "file_load", {S("")}));
  EXPECT_EQ(Status(id), "100:File not found.");
  // The lowercase name loads the file the device lists in capitals.
  EXPECT_TRUE(Call(id, "file_load", {S("b.hex")}));
  EXPECT_EQ(device->state().area.current_file, "B.HEX");
  // A plain name is worked on whether listed or not.
  EXPECT_FALSE(Call(id, "file_purge", {S("c.hex")}));
  EXPECT_EQ(Status(id), "100:File not found.");
  // The file list the call built holds the name in capitals, followed by an empty entry.
  EXPECT_EQ(methods->Com_File_List(), (std::vector<std::string>{"C.HEX", ""}));
  // A name that would split the command line never goes out.
  EXPECT_FALSE(Call(id, "file_purge", {S("A.HEX\rUF9")}));
  EXPECT_EQ(Status(id), "100:File not found.");
  EXPECT_EQ(DeviceFiles(), (std::vector<std::string>{"A.HEX", "B.HEX"}));
  EXPECT_TRUE(Call(id, "file_purge", {S("a.hex")}));
  EXPECT_EQ(DeviceFiles(), std::vector<std::string>{"B.HEX"});
}

// With "A*", A1.HEX and A2.HEX both go, but only the final purge runs as the started operation.
TEST_F(FileMethods, StartedPurgeOfSeveralNamesHandsOffOnlyTheLast) {
  const std::uint64_t id = Connected('D', 1, {"A1.HEX", "A2.HEX", "B.HEX"});
  EXPECT_TRUE(Call(id, "START_file_purge", {S("A*")}));
  // Exec_Code and Async_Id stay held until the run ends. Meanwhile any other method gets "Busy".
  EXPECT_EQ(st().Exec_Code, common::op::START_file_purge);
  EXPECT_EQ(st().Async_Id, 51);
  EXPECT_FALSE(Call(id, "file_load", {S("B.HEX")}));
  EXPECT_EQ(Status(id), "Busy");
  RunEnds();
  EXPECT_EQ(DeviceFiles(), std::vector<std::string>{"B.HEX"});
  std::vector<Value> end = {S("x")};
  // After RunEnds, END_status succeeds and empties the string it was given.
  EXPECT_TRUE(Call(id, "END_status", end));
  EXPECT_EQ(end[0].s, "");
}

// Read_State 1 makes the first select build the list afresh, which leaves it at 2.
TEST_F(FileMethods, SelectDuringAnotherOperationUsesTheListAsRead) {
  const std::uint64_t id = Connected('D', 1, {"A1.HEX", "B.HEX"});
  st().Read_State = 1;
  EXPECT_TRUE(Call(id, "file_select", {S("a*")}));  // refreshes the stale lists
  EXPECT_EQ(methods->Com_File_List(), (std::vector<std::string>{"A1.HEX", ""}));
  EXPECT_EQ(st().Read_State, 2);
  st().Exec_Code = common::op::Window;
  // With the list at 2 and another operation holding Exec_Code, the select filters the list it
  // already has. It neither talks to the device nor touches the borrowed code.
  EXPECT_TRUE(Call(id, "file_select", {S("*")}));
  EXPECT_EQ(methods->Com_File_List(), (std::vector<std::string>{"A1.HEX", "B.HEX", ""}));
  EXPECT_EQ(st().Exec_Code, common::op::Window);
  // Stale lists: their refresh would talk to the device in the middle of
  // the other operation, so it waits for the link like any operation.
  st().Read_State = 3;
  EXPECT_FALSE(Call(id, "file_select", {S("*")}));
  EXPECT_EQ(Status(id), "Busy");
  EXPECT_EQ(st().Exec_Code, common::op::Window);
  EXPECT_EQ(st().Read_State, 3);  // not refreshed
  // The test set Exec_Code by hand, so it clears it by hand.
  st().Exec_Code = 0;
}

TEST_F(FileMethods, AllPurgeNeedsANewEnoughModule) {
  const std::uint64_t id = Connected('D', 1, {"A.HEX"});
  // Module_Ver "0100" is too old for file_all_purge. The refusal leaves the file and Read_State 3
  // untouched.
  app->images().Mod_Info.Set(params::info::Module_Ver, "0100");
  EXPECT_FALSE(Call(id, "file_all_purge", {}));
  EXPECT_EQ(Status(id), "900:This function is not support.");
  EXPECT_EQ(st().Read_State, 3);
  EXPECT_EQ(DeviceFiles(), std::vector<std::string>{"A.HEX"});
}

// Each row fails one check that comes before any traffic. In every row Exec_Code stays 0 and
// Read_State ends as the row's read_state says.
TEST_F(FileMethods, TransferGatesComeBeforeAnyTraffic) {
  struct Case {
    const char* what;
    char kind;
    int generation;
    const char* method;
    const char* data;
    const char* text;
    std::int16_t read_state;  // -1: as the connection left it
  } cases[] = {
      {"empty path", 'D', 1, "file_download", "", "100:File not found.", 1},
      {"no upload from the folder device", 'P', 2, "dosfile_upload", "/tmp/x/A.BIN",
       "900:This function is not support.", -1},
      {"module device without module", 'D', 1, "control_module_download", "/tmp/x/cm.bin",
       "200:Control Module Undefined.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t id = Connected(c.kind, c.generation);
    // Kept for the rows whose read_state is -1, which expect the value the connection left.
    const std::int16_t before = st().Read_State;
    app->images().Dev_Gen = static_cast<std::int16_t>(c.generation);
    // Only the module row sets a Mod_Path. Its expected 200 text shows that a set path alone does
    // not get past the check.
    if (c.method == std::string("control_module_download"))
      app->images().Mod_Info.Set(params::info::Mod_Path, std::string(512, '0'));
    EXPECT_FALSE(Call(id, c.method, {S(c.data)}));
    EXPECT_EQ(Status(id), c.text);
    EXPECT_EQ(st().Exec_Code, 0);
    EXPECT_EQ(st().Read_State, c.read_state < 0 ? before : c.read_state);
  }
}

TEST_F(FileMethods, HostFileIntoTheFileAreaAndBack) {
  // The folder is removed first, so files from an earlier run cannot answer for this one.
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "i25a_host";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "back");
  // The bytes include 0x01 and 0xff, so any text conversion on the way would show in the
  // comparison.
  const std::string bytes = "\x01\x02payload\xff";
  std::ofstream(dir / "Mixed.bin", std::ios::binary) << bytes;
  const std::uint64_t id = Connected('D', 1, {"A.HEX"});
  EXPECT_TRUE(Call(id, "dosfile_download", {S((dir / "Mixed.bin").string())}));
  EXPECT_EQ(Status(id), "");
  std::string name;
  // The device may store the name in its own case. The search compares in capitals and keeps the
  // stored name.
  for (const auto& [n, f] : device->state().area.module)
    if (common::Upper(n) == "MIXED.BIN") {
      name = n;
      EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.end()), bytes);
    }
  // If the device never stored the file, the upload below has nothing to read, so the test stops
  // here.
  ASSERT_FALSE(name.empty());
  // The file is read back under the device's own name into a separate folder, so the comparison
  // cannot pick up the original.
  EXPECT_TRUE(Call(id, "dosfile_upload", {S((dir / "back").string() + "/" + name)}));
  EXPECT_EQ(Status(id), "");
  std::ifstream in(dir / "back" / name, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST_F(FileMethods, StartedTransfersRefuseTheSerialLink) {
  const std::uint64_t id = Connected('D', 1);
  // On RS-232C every started transfer and started module select is refused with 900. Exec_Code
  // stays 0 and Async_Id stays 255.
  st().Comm_Type = devlink::kRs232c;
  for (const char* method : {"START_file_download", "START_dosfile_download",
                             "START_ctrl_dosfile_download", "START_select_module"}) {
    SCOPED_TRACE(method);
    EXPECT_FALSE(Call(id, method, {S("/tmp/x/A.BIN")}));
    EXPECT_EQ(Status(id), "900:This function is not support.");
    EXPECT_EQ(st().Exec_Code, 0);
    EXPECT_EQ(st().Async_Id, 255);
  }
}

TEST_F(FileMethods, ModuleMethodsOnlyOnModuleDevices) {
  // Of kind and generation, only 'D' with 1 carries a control module. D2, P1 and D0 are all
  // refused before Exec_Code is taken.
  for (auto [kind, generation] : {std::pair{'D', 2}, std::pair{'P', 1}, std::pair{'D', 0}}) {
    SCOPED_TRACE(std::string(1, kind) + std::to_string(generation));
    const std::uint64_t id = Connected(kind, generation);
    EXPECT_FALSE(Call(id, "select_module", {S("MVR_SPARE")}));
    EXPECT_EQ(Status(id), "900:This function is not support.");
    EXPECT_EQ(st().Exec_Code, 0);
  }
}

TEST_F(FileMethods, TwoPhaseSelect) {
  const std::uint64_t id = Connected('D', 1);
  // A gate failure waits for the status call, which releases the code.
  EXPECT_TRUE(Call(id, "select_module2", {S("")}));
  EXPECT_EQ(st().Exec_Code, common::op::select_module2);
  EXPECT_FALSE(Call(id, "file_load", {S("A.HEX")}));
  std::vector<Value> data = {S("x")};
  EXPECT_FALSE(Call(id, "select_status", data));
  EXPECT_EQ(data[0].s, "201:Module not found.");
  EXPECT_EQ(st().Exec_Code, 0);

  // A good name sets Ctrl_Area. The status call then clears it, succeeds, and leaves Read_State at
  // 1.
  EXPECT_TRUE(Call(id, "select_module2", {S("mvr_spare")}));
  EXPECT_TRUE(st().Ctrl_Area);
  EXPECT_TRUE(Call(id, "select_status", data));
  EXPECT_EQ(data[0].s, "");
  EXPECT_FALSE(st().Ctrl_Area);
  EXPECT_EQ(st().Read_State, 1);
  // With nothing pending, a further status call fails with "Not Execute".
  EXPECT_FALSE(Call(id, "select_status", data));
  EXPECT_EQ(data[0].s, "Not Execute");
}

// The mode and the Pramble_Ver decide the command. Mode 5 on "1239" formats FAT32, and mode 0 on
// "1300" formats FAT16. Mode 0 on "1238" is refused and formats nothing. The older method formats
// "OLD".
TEST_F(FileMethods, FormatChoosesItsCommandByMode) {
  struct Case {
    const char* method;
    std::vector<Value> args;
    const char* version;
    bool ok;
    const char* format;  // the device's record of the last format
  } cases[] = {
      {"control_module_format2", {L(5)}, "1239", true, "FAT32"},
      {"control_module_format2", {L(0)}, "1300", true, "FAT16"},
      {"control_module_format2", {L(0)}, "1238", false, ""},
      {"control_module_format", {}, "1300", true, "OLD"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.version);
    const std::uint64_t id = Connected('D', 1);
    // The version is set after connecting, so the call reads the row's version and not the
    // simulator's own.
    app->images().Mod_Info.Set(params::info::Pramble_Ver, c.version);
    EXPECT_EQ(Call(id, c.method, c.args), c.ok);
    EXPECT_EQ(device->state().card_format, c.format);
    EXPECT_EQ(Status(id), c.ok ? "" : "900:This function is not support.");
    EXPECT_EQ(st().Exec_Code, 0);
  }
}

}  // namespace
