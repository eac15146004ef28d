// The data-file check bridge with the real checker library, loaded from the
// program's folder: the temporary names, the tail setting, the messages of
// the checker's faults, and a library that is missing or not the checker.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "hostfile/quenby_s2.h"
#include "platform/loop.h"
#include "platform/settings.h"
#include "tests/support/file_bytes.h"
#include "tests/support/link_bench.h"

namespace {

namespace fs = std::filesystem;

// 2023-11-14 22:13:20 UTC.
constexpr platform::Millis kWall = 1'700'000'000'000;

using testsupport::ReadAll;

using testsupport::WriteAll;

// Two Intel HEX records the checker accepts. The first holds four data bytes, and its check byte
// F2 is the two's complement of 04+00+00+00+01+02+03+04 = 0E. The second is the end record:
// 00+00+00+01 = 01 gives FF.
const std::string kGoodHex = ":0400000001020304F2\r\n:00000001FF\r\n";

// Each test runs in its own temporary tree. "bin" stands for the program's folder and gets a copy
// of the built checker library under the name the bridge loads. "user" is the per-user folder,
// where the settings and the temporary files go.
class CheckerBridgeTest : public ::testing::Test {
 public:
  CheckerBridgeTest() {
    // With TZ at UTC, the virtual clock's wall time formats to the same stamp in temporary names
    // on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    fs::create_directories(program);
    fs::copy_file(CHECKER_LIB, program / hostfile::kChecker_Lib);
  }

  // Each call makes a new bridge and drops any earlier one. label and ip become the link's port
  // label and the device's IP in hex digits, which is what the temporary names' tag is built from.
  hostfile::QuenbyS2& Bridge(const std::string& label = "TCP/IP",
                             const std::string& ip = "C0A80064") {
    bridge = std::make_unique<hostfile::QuenbyS2>(state, settings, *loop,
                                                  hostfile::QuenbyS2::Where{program, user});
    bridge->Port_Label = [label] { return label; };
    bridge->Dev_IP = [ip] { return ip; };
    return *bridge;
  }

  fs::path Input(const std::string& name, const std::string& content) {
    fs::path p = dir.path() / name;
    WriteAll(p, content);
    return p;
  }

  // Counts the ".tmp" files left in the per-user folder. A folder not made yet counts as zero.
  int TempFiles() const {
    int n = 0;
    if (fs::exists(user))
      for (const auto& e : fs::directory_iterator(user)) n += e.path().extension() == ".tmp";
    return n;
  }

  // The virtual loop starts its clock at kWall, so every name stamped from it is known in advance.
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual(kWall);
  testsupport::LinkTempDir dir;
  // program and user are built from dir.path(), so dir must be declared before them. settings
  // takes user, so it comes after user.
  fs::path program = dir.path() / "bin";
  fs::path user = dir.path() / "user";
  common::ProgramState state;
  platform::SettingsStore settings{user};
  std::unique_ptr<hostfile::QuenbyS2> bridge;
};

TEST_F(CheckerBridgeTest, TemporaryNamesCarryTheMomentAndTheLinkTag) {
  struct Case {
    const char* label;
    const char* ip;
    const char* tag;
  };
  // On TCP/IP the tag is each hex pair of the IP as three decimal digits (C0 A8 00 64 gives 192
  // 168 000 100). A serial port uses its label, with "/" turned into "_".
  const Case cases[] = {
      {"TCP/IP", "C0A80064", "192168000100"},
      {"COM1", "", "COM1"},
      // A device path must not turn the name into folders.
      {"/dev/ttyUSB0", "", "_dev_ttyUSB0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // OUT at 1 makes the bridge name a rest file as well, so both names can be checked.
    settings.SaveSetting("Quenby_S2", "OUT", "1");
    hostfile::QuenbyS2& b = Bridge(c.label, c.ip);
    b.Chk_In_Path = Input("a.hex", kGoodHex).string();
    ASSERT_TRUE(b.Data_Form_Chk()) << state.Com_Err_Msg;
    const std::string base = (user / (std::string("20231114_221320_") + c.tag)).string();
    EXPECT_EQ(b.Chk_Out_Path, base + "_0.tmp");
    EXPECT_EQ(b.Chk_Rest_Path, base + "_1.tmp");
    // The input has no tail, so the output copy is the input byte for byte.
    EXPECT_EQ(ReadAll(b.Chk_Out_Path), kGoodHex);
    // Both outputs are removed so that no case leaves a file behind for the next one.
    hostfile::QuenbyS2::Delete_Output(b.Chk_Out_Path);
    hostfile::QuenbyS2::Delete_Output(b.Chk_Rest_Path);
  }
  // Nothing of the check lands beside the program.
  for (const auto& e : fs::directory_iterator(program))
    EXPECT_EQ(e.path().filename(), hostfile::kChecker_Lib);
}

// Both checks run at the same virtual second, so their stamped names would be equal.
TEST_F(CheckerBridgeTest, SecondCheckInTheSameSecondNeverTakesOverAFile) {
  hostfile::QuenbyS2& b = Bridge();
  settings.SaveSetting("Quenby_S2", "OUT", "0");
  b.Chk_In_Path = Input("a.hex", kGoodHex).string();
  ASSERT_TRUE(b.Data_Form_Chk());
  const std::string first = b.Chk_Out_Path;
  // The first output is overwritten with "kept", so any takeover of it by the second check would
  // show.
  WriteAll(first, "kept");
  ASSERT_TRUE(b.Data_Form_Chk());
  EXPECT_NE(b.Chk_Out_Path, first);
  EXPECT_EQ(ReadAll(first), "kept");
  EXPECT_EQ(ReadAll(b.Chk_Out_Path), kGoodHex);
}

TEST_F(CheckerBridgeTest, OutSettingDecidesTailAndKeepFlags) {
  struct Case {
    const char* out;  // nullptr: missing
    bool tail;
  };
  // Only 1 asks for the tail; any other value is taken as 0, also after a
  // check that had 1.
  const Case cases[] = {{"1", true}, {"0", false}, {"1", true}, {"7", false}, {nullptr, false}};
  hostfile::QuenbyS2& b = Bridge();
  // The Ctl-Z byte (1A) and the bytes after it are the tail. When OUT is 1, the tail goes to the
  // rest file and not to the output.
  const std::string with_tail = kGoodHex + "\x1a" + "rest";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out ? c.out : "missing");
    if (c.out)
      settings.SaveSetting("Quenby_S2", "OUT", c.out);
    else
      settings.SaveSetting("Quenby_S2", "OUT", "");
    b.Chk_In_Path = Input("t.hex", with_tail).string();
    ASSERT_TRUE(b.Data_Form_Chk()) << state.Com_Err_Msg;
    EXPECT_EQ(b.Chk_Keep_Out, c.tail);
    EXPECT_EQ(b.Chk_Keep_Rest, c.tail);
    if (c.tail) {
      EXPECT_EQ(ReadAll(b.Chk_Rest_Path),
                "\x1a"
                "rest");
    } else {
      EXPECT_EQ(b.Chk_Rest_Path, hostfile::kNo_File);
    }
    hostfile::QuenbyS2::Delete_Output(b.Chk_Out_Path);
    hostfile::QuenbyS2::Delete_Output(b.Chk_Rest_Path);
  }
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(CheckerBridgeTest, FaultIsNumberedMessageAndLeavesNoOutput) {
  settings.SaveSetting("Quenby_S2", "OUT", "1");
  hostfile::QuenbyS2& b = Bridge();
  // Line 2's checksum should be FF.
  b.Chk_In_Path = Input("bad.hex", ":0400000001020304F2\r\n:00000001FE\r\n").string();
  // A stale message proves that the fault writes its own message.
  state.Com_Err_Msg = "stale";
  EXPECT_FALSE(b.Data_Form_Chk());
  EXPECT_TRUE(b.Chk_Ran);
  EXPECT_EQ(state.Com_Err_Msg,
            "245:HEX FORMAT ERR [SUM field(=FF) mismatch. The 10 character of the 2 line.]");
  // Even with OUT at 1, a fault leaves neither the output nor the rest file.
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(CheckerBridgeTest, MessagesOfTheCheckersResults) {
  struct Case {
    int r, line, pos, aux;
    const char* text;
  };
  // aux gives the field's value. -53 as a byte is 256-53 = 203, shown CB. For 0x1A5 only the low
  // byte A5 is shown. An S5 count is shown as four hex digits. Results 2, 5, 9 and 10 carry no
  // position.
  const Case cases[] = {
      {45, 7, 44, -53,
       "245:HEX FORMAT ERR [SUM field(=CB) mismatch. The 44 character of the 7 line.]"},
      {25, 12, 9, 3,
       "225:S FORMAT ERR [S5 count field(=0003) mismatch. The 9 character of the 12 line.]"},
      {26, 3, 12, 0x1A5,
       "226:S FORMAT ERR [SUM field(=A5) mismatch. The 12 character of the 3 line.]"},
      {64, 1, 1, 0, "264:FORMAT ERR [The 1 character of the 1 line.]"},
      {2, 0, 0, 0, "202:FILE OPEN ERR"},
      {5, 0, 0, 0, "205:FILE CLOSE ERR"},
      {9, 0, 0, 0, "209:FILE ACCESS ERR"},
      {10, 0, 0, 0, "210:ERR UNKNOWN"},
      {22, 1, 2, 0, "222:S FORMAT ERR [Record type is field bad. The 2 character of the 1 line.]"},
      {42, 1, 8, 0,
       "242:HEX FORMAT ERR [Record type field is bad. The 8 character of the 1 line.]"},
      {43, 1, 8, 0,
       "243:HEX FORMAT ERR [Record type field is bad. The 8 character of the 1 line.]"},
      {63, 4, 1, 0, "263:FORMAT ERR [Ctl-Z is bad. The 1 character of the 4 line.]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hostfile::Chk_Message(c.r, c.line, c.pos, c.aux), c.text) << c.r;
}

TEST_F(CheckerBridgeTest, BinFileIsNotChecked) {
  hostfile::QuenbyS2& b = Bridge();
  // A ".bin" name in either letter case passes without the checker: Chk_Ran stays false and the
  // message is left as it was.
  for (const char* name : {"PROG.bin", "x.BIN"}) {
    b.Chk_In_Path = Input(name, "\x01\x02").string();
    state.Com_Err_Msg = "untouched";
    EXPECT_TRUE(b.Data_Form_Chk());
    EXPECT_FALSE(b.Chk_Ran);
    EXPECT_EQ(state.Com_Err_Msg, "untouched");
  }
  EXPECT_EQ(TempFiles(), 0);
  // Not even a library is needed for it.
  fs::remove(program / hostfile::kChecker_Lib);
  hostfile::QuenbyS2& fresh = Bridge();
  fresh.Chk_In_Path = Input("y.bin", "\x03").string();
  EXPECT_TRUE(fresh.Data_Form_Chk());
}

TEST_F(CheckerBridgeTest, LibraryMissingOrWithoutTheExportFailsTheCheck) {
  const fs::path input = Input("a.hex", kGoodHex);
  fs::remove(program / hostfile::kChecker_Lib);
  hostfile::QuenbyS2& b = Bridge();
  b.Chk_In_Path = input.string();
  EXPECT_FALSE(b.Data_Form_Chk());
  EXPECT_EQ(state.Com_Err_Msg, "270:CHECKER LOAD ERR");
  EXPECT_EQ(TempFiles(), 0);

  // A shared object of that name that is not the checker: the maths library.
  Dl_info info{};
  // dladdr on cos finds the file of the loaded maths library. It is a real shared object without
  // the checker's entry, so the load works and the entry lookup gives 271.
  double (*cosine)(double) = &::cos;
  ASSERT_NE(dladdr(reinterpret_cast<void*>(cosine), &info), 0);
  fs::copy_file(info.dli_fname, program / hostfile::kChecker_Lib);
  hostfile::QuenbyS2& other = Bridge();
  other.Chk_In_Path = input.string();
  EXPECT_FALSE(other.Data_Form_Chk());
  EXPECT_EQ(state.Com_Err_Msg, "271:CHECKER ENTRY ERR");
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(CheckerBridgeTest, PathTheCheckerCannotTakeIsRefusedBeforeTheCall) {
  hostfile::QuenbyS2& b = Bridge();
  // Two folders of 120 characters each push the full path past 255 characters.
  const fs::path deep = dir.path() / std::string(120, 'd') / std::string(120, 'e');
  fs::create_directories(deep);
  WriteAll(deep / "a.hex", kGoodHex);
  b.Chk_In_Path = (deep / "a.hex").string();
  // Proves the path really is longer than 255, so the 201 below comes from the length check.
  ASSERT_GT(b.Chk_In_Path.size(), 255u);
  EXPECT_FALSE(b.Data_Form_Chk());
  EXPECT_EQ(state.Com_Err_Msg, "201:FILE OPEN ERR");
  EXPECT_EQ(TempFiles(), 0);
}

}  // namespace
