// The data load of the host-file dialog ("FUNC 41") against the in-process
// simulated programmer, with recording engines: the format of the first
// record, the engine each programmer and road gets, the checker in front of
// the download, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "hostfile/tests/dialog_bench.h"
#include "platform/userdir.h"

namespace {

using dialogbench::ReadAll;
using dialogbench::WriteAll;
namespace fs = std::filesystem;

class DataLoadTest : public dialogbench::DialogBench {
 public:
  // The window road: the file picked in the dialog, OK pressed.
  void Window_Load(const std::string& name) {
    // Opens the host-file dialog for function 41, the data load.
    hostfile::File& d = Open("FUNC 41");
    d.Text1.SetText(name);
    d.File_RW.UserClick();
  }
  // The client's download method, called on an automation object.
  bool Automation_Load(const std::string& path, const char* method = "file_download") {
    // Exec_Code is cleared so that whatever the call leaves in it is checked starting from zero.
    app->state().Exec_Code = 0;
    automation::testing::Client client(*app);
    return client.Call(method, {automation::testing::S(path)});
  }
  // Unlike the checker bench's count, this assumes the per-user folder exists.
  int Temp_Files() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(user)) n += e.path().extension() == ".tmp";
    return n;
  }
};

TEST(CheckFileFormat, FirstRecordDecides) {
  struct Case {
    std::string content;
    int format;
  };
  // A HEX record must have a line end after its checksum. The checksum is read in either case, and
  // a wrong one gives kFormat_Other. A leading blank, a UTF-8 mark or an empty first line also
  // gives kFormat_Other. The longest record has count FF and check byte 01 = 100 - FF.
  const Case cases[] = {
      {":00000001FF\r\n", hostfile::kFormat_Hex},
      {":00000001FF", hostfile::kFormat_Other},  // nothing after the checksum
      {":00000001ff\n", hostfile::kFormat_Hex},  // lower-case checksum
      {":00000001FE\r\n", hostfile::kFormat_Other},
      {"S1130000285F245F2212226A000424290008237C2A\r\n", hostfile::kFormat_S},
      {"s1130000285F245F2212226A000424290008237C2A\r\n", hostfile::kFormat_S},
      // The record-type digit is not looked at.
      {"SX130000285F245F2212226A000424290008237C2A\r\n", hostfile::kFormat_S},
      {"S1130000285F245F2212226A000424290008237C2B\r\n", hostfile::kFormat_Other},
      {" :00000001FF\r\n", hostfile::kFormat_Other},
      {"\xEF\xBB\xBF:00000001FF\r\n", hostfile::kFormat_Other},
      {"\r\n:00000001FF\r\n", hostfile::kFormat_Other},
      {"", hostfile::kFormat_Other},
      {"\x01\x02\x03", hostfile::kFormat_Other},
      {":0G000001FF\r\n", hostfile::kFormat_Other},
      // The longest record.
      {":FF000000" + std::string(2 * 255, '0') + "01\r\n", hostfile::kFormat_Hex},
  };
  testsupport::LinkTempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    const fs::path p = dir.path() / ("f" + std::to_string(n++));
    WriteAll(p, c.content);
    EXPECT_EQ(hostfile::First_Record_Format(p.string()), c.format) << c.content;
  }
  // 0x7F data bytes: 4 + 2 * 0x84 characters, still inside 1024.
  std::string long_record = ":7F000000" + std::string(2 * 0x7F, '0') + "81\r\n";
  // The 2000 bytes after the record's line end change nothing, because only the first record
  // decides.
  WriteAll(dir.path() / "long", long_record + std::string(2000, 'x'));
  EXPECT_EQ(hostfile::First_Record_Format((dir.path() / "long").string()), hostfile::kFormat_Hex);
  EXPECT_EQ(hostfile::First_Record_Format((dir.path() / "missing").string()), std::nullopt);
}

TEST(CheckFileFormat, ModelZeroNameIsCutToEightDotThree) {
  // The name is split at its first dot. Up to 8 characters are kept before it and up to 3 after
  // it, so "A.B.HEX" keeps "A" and "B.H". A name without a dot is just cut to 8.
  EXPECT_EQ(hostfile::Cut_8_3("LONGFILENAME.HEX"), "LONGFILE.HEX");
  EXPECT_EQ(hostfile::Cut_8_3("A.B.HEX"), "A.B.H");
  EXPECT_EQ(hostfile::Cut_8_3("NODOTNAMELONG"), "NODOTNAM");
}

TEST_F(DataLoadTest, EngineFollowsLinkProgrammerAndRoad) {
  struct Case {
    const char* what;
    bool serial;
    char kind;
    int gen;
    const char* firmware;
    const char* module;
    bool hex;            // a HEX file, else raw binary bytes
    const char* method;  // nullptr the window, else the client's method
    std::string engine;  // "" refused
  };
  // On TCP the window uses the asynchronous "_start" engines, and the client's file_download uses
  // the synchronous ones. Firmware 1185 chooses the binary way for HEX data (mode 1), except on
  // model 0. Raw bytes go the binary way with mode 0. That is refused for model 0 with module 00FF
  // and on a serial link.
  const Case cases[] = {
      {"tcp text", false, 'C', 2, "0300", "0100", true, nullptr, "Pro_Send_start"},
      {"tcp binary way", false, 'C', 2, "1185", "0100", true, nullptr, "Pro_bin_Send_start 1"},
      {"model 0 has no binary way", false, 'P', 0, "1185", "0100", true, nullptr, "Pro_Send_start"},
      {"raw binary", false, 'C', 2, "0300", "0100", false, nullptr, "Pro_bin_Send_start 0"},
      {"raw binary, model 1 old module", false, 'D', 1, "0300", "0000", false, nullptr,
       "Pro_bin_Send_start 0"},
      {"raw binary refused", false, 'P', 0, "0300", "00FF", false, nullptr, ""},
      {"file_download text", false, 'C', 2, "0300", "0100", true, "file_download", "Pro_Send"},
      {"file_download binary", false, 'C', 2, "1185", "0100", true, "file_download",
       "Pro_bin_Send 1"},
      {"file_download raw", false, 'C', 2, "0300", "0100", false, "file_download",
       "Pro_bin_Send 0"},
      {"START_file_download", false, 'C', 2, "0300", "0100", true, "START_file_download",
       "Pro_Send_start"},
      {"serial text", true, 'C', 2, "1185", "0100", true, nullptr, "Pro_Send"},
      {"serial raw refused", true, 'C', 2, "1185", "0100", false, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config config = appbench::DeviceOf(c.kind, c.gen);
    config.firmware_ver = c.firmware;
    config.module_ver = c.module;
    if (c.serial)
      BeginSerial(config);
    else
      Begin(config);
    calls.clear();
    const fs::path file = Put("DATA.HEX", c.hex ? dialogbench::kHex : std::string("\x01\x02\x03"));
    if (!c.method)
      Window_Load("DATA.HEX");
    else
      Automation_Load(file.string(), c.method);
    if (c.engine.empty()) {
      EXPECT_TRUE(calls.empty());
      if (!c.method) {
        // Only the window shows a box for a refused file. The automation road only sends nothing.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
                  "This file is NOT Motorola S recode file or Intel HEX file.\r\r" + file.string());
        EXPECT_EQ(boxes.shown[0].title, "File Send");
      }
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << testing::PrintToString(Titles());
    // Each recorded call is the engine name, then the file's path, then any mode. For example,
    // "Pro_bin_Send 1" is expected as "Pro_bin_Send <path> 1".
    std::string expected = c.engine;
    const std::size_t mode = expected.find(' ');
    if (mode == std::string::npos)
      expected += " " + file.string();
    else
      expected.insert(mode, " " + file.string());
    EXPECT_EQ(calls[0], expected);
    // A synchronous run and a failed start close the dialog.
    EXPECT_FALSE(dlg().IsLoaded());
  }
}

TEST_F(DataLoadTest, AutomationRefusalsSendNothing) {
  Begin();
  // The name holds a two-byte UTF-8 character, so it is not pure ASCII.
  const fs::path wide = Put("D\xC3\xA4TA.HEX");
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {(folder / "NONE.HEX").string(), "100:File not found."},
      {wide.string(), "104:Can not use double byte character to filename."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Automation_Load(c.path));
    EXPECT_EQ(app->state().Com_Err_Msg, c.message);
  }
  // The automation road shows no boxes and leaves Exec_Code at zero.
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(app->state().Exec_Code, 0);
}

TEST_F(DataLoadTest, WindowRefusals) {
  Begin();
  hostfile::File& d = Open("FUNC 41");
  // With no name typed, the dialog asks for one and stays open and usable.
  d.File_RW.UserClick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "File Name ?");
  EXPECT_EQ(boxes.shown[0].title, "File Send");
  // The operator may try again.
  EXPECT_TRUE(d.IsLoaded());
  EXPECT_TRUE(d.File_RW.Enabled());

  // A missing file with a double-byte name: both boxes.
  boxes.shown.clear();
  // A name that does not exist and is not ASCII gets the name question first, then the double-byte
  // box, which is titled "File Save".
  d.Text1.SetText("N\xC3\xA4.HEX");
  d.File_RW.UserClick();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "File Name ?");
  EXPECT_EQ(boxes.shown[1].text, "Can not use double byte character to filename.\r\rN\xC3\xA4.HEX");
  EXPECT_EQ(boxes.shown[1].title, "File Save");
  EXPECT_TRUE(calls.empty());
}

TEST_F(DataLoadTest, FileThatCannotBeReadStopsTheRun) {
  Begin();
  // Regular, but any read of it fails.
  const std::string unreadable = "/proc/self/mem";
  // On the automation road a read failure is "101:" with no box. The window instead shows a
  // critical box naming the full path.
  EXPECT_FALSE(Automation_Load(unreadable));
  EXPECT_EQ(app->state().Com_Err_Msg, "101:File access error.");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(calls.empty());

  hostfile::File& d = Open("FUNC 41");
  d.Dir1.SetPath("/proc/self");
  d.Text1.SetText("mem");
  d.File_RW.UserClick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "/proc/self/mem\r\nis access error !!");
  EXPECT_EQ(boxes.shown[0].title, "Error Message");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DataLoadTest, CheckerRefusesABadFileAndNothingIsSent) {
  Begin();
  // The checker switch is saved as "true", so the normal form "True" written back below can be
  // seen.
  app->settings().SaveSetting("Quenby_S2", "Flag", "true");
  app->settings().SaveSetting("Quenby_S2", "OUT", "1");
  Put("BAD.HEX", ":0400000001020304F2\r\n:00000001FE\r\n");
  Window_Load("BAD.HEX");
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text,
            "245:HEX FORMAT ERR [SUM field(=FF) mismatch. The 10 character of the 2 line.]");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
  EXPECT_EQ(boxes.shown[0].title, "File Send");
  EXPECT_EQ(Temp_Files(), 0);
  // The switch is written back in its normal form.
  EXPECT_EQ(app->settings().GetSetting("Quenby_S2", "Flag"), "True");

  const std::string path = (folder / "BAD.HEX").string();
  boxes.shown.clear();
  EXPECT_FALSE(Automation_Load(path));
  // On the automation road only the code is compared, and nothing is shown.
  EXPECT_EQ(app->state().Com_Err_Msg.substr(0, 4), "245:");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(calls.empty());
}

TEST_F(DataLoadTest, MissingCheckerLibraryIsAFailedCheck) {
  Begin();
  // With the checker switched on but its library gone, both roads refuse with 270 and send
  // nothing.
  fs::remove(program / hostfile::kChecker_Lib);
  app->settings().SaveSetting("Quenby_S2", "Flag", "True");
  Put("DATA.HEX");
  Window_Load("DATA.HEX");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "270:CHECKER LOAD ERR");
  EXPECT_EQ(boxes.shown[0].title, "File Send");
  EXPECT_FALSE(Automation_Load((folder / "DATA.HEX").string()));
  EXPECT_EQ(app->state().Com_Err_Msg, "270:CHECKER LOAD ERR");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Temp_Files(), 0);
}

TEST_F(DataLoadTest, CheckersCopyIsSentAndItsFilesFollowTheOutcome) {
  // A programmer that is told no file name afterwards.
  devsim::Config config;
  config.module_ver = "00FF";
  Begin(config);
  app->settings().SaveSetting("Quenby_S2", "Flag", "True");
  app->settings().SaveSetting("Quenby_S2", "OUT", "1");
  const fs::path file = Put("TAIL.HEX", dialogbench::kHex + "\x1a" + "junk");
  // The program's end while the copy goes down takes the checker's files;
  // those kept after a failed download are the operator's and stay.
  bool end_in_download = false;
  // -1 means the wrapped engine never reached the simulated end.
  int left_by_the_end = -1;
  // The wrapper runs the recording engine first. In the last run it then calls RemoveHeldFiles as
  // the program's end and counts what is left.
  host->engines().Pro_Send = [&, send = host->engines().Pro_Send](const std::string& path) {
    send(path);
    if (!end_in_download) return;
    platform::RemoveHeldFiles();
    left_by_the_end = Temp_Files();
  };
  struct Case {
    const char* what;
    std::string engine_error;
    int left;  // temporary files afterwards
  };
  // A failed download keeps the output and the rest file, so two temporary files remain.
  const Case cases[] = {{"success", "", 0},
                        {"failed download keeps both", "111:Movra Time Out 01", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    sent_bytes.clear();
    engine_error = c.engine_error;
    EXPECT_EQ(Automation_Load(file.string()), c.engine_error.empty()) << app->state().Com_Err_Msg;
    ASSERT_EQ(calls.size(), 1u);
    // The records only, from the checker's copy in the per-user folder.
    EXPECT_EQ(sent_bytes[0], dialogbench::kHex);
    EXPECT_EQ(fs::path(calls[0].substr(calls[0].find(' ') + 1)).parent_path(), user);
    EXPECT_EQ(Temp_Files(), c.left);
    // Files kept after a failed download are not taken by RemoveHeldFiles, so the count stays the
    // same.
    platform::RemoveHeldFiles();
    EXPECT_EQ(Temp_Files(), c.left);
  }
  // The kept files are cleared so the last run's count only sees its own files.
  for (const fs::directory_entry& e : fs::directory_iterator(user))
    if (e.path().extension() == ".tmp") fs::remove(e.path());
  end_in_download = true;
  engine_error.clear();
  EXPECT_TRUE(Automation_Load(file.string()));
  // Zero proves the checker's files were held and were removed while the copy was still being
  // sent.
  EXPECT_EQ(left_by_the_end, 0);
}

}  // namespace

namespace {

TEST_F(DataLoadTest, AsynchronousLoadEndsInTheCompletion) {
  // No file name is reported to this programmer.
  devsim::Config config;
  config.module_ver = "00FF";
  Begin(config);
  // start_result 1 makes the start engine report a run that ends later in a completion.
  start_result = 1;
  const fs::path file = Put("DATA.HEX");
  common::ProgramState& s = app->state();
  mainwin::Remote& r = app->remote();
  r.C_file.SetCaption("OLD.HEX");
  r.EDIT_List.AddItem("00000000 FF");

  // The operator's download: the dialog waits, disabled, for the answer.
  hostfile::File& d = Open("FUNC 41");
  d.Text1.SetText("DATA.HEX");
  d.File_RW.UserClick();
  ASSERT_EQ(calls.size(), 1u);
  // Async_Id 22 marks the run under way. The dialog stays open, with both buttons off and the
  // hourglass showing.
  EXPECT_EQ(s.Async_Id, 22);
  EXPECT_TRUE(d.IsLoaded());
  EXPECT_FALSE(d.File_RW.Enabled());
  EXPECT_FALSE(d.CANCEL.Enabled());
  EXPECT_EQ(d.MousePointer(), platform::kPointerHourglass);
  // The completion closes the dialog, clears the run's state, and empties the remote window's file
  // caption and edit list.
  d.FUNC41_EXECUTE_END();
  EXPECT_FALSE(d.IsLoaded());
  EXPECT_EQ(s.Async_Id, 0);
  EXPECT_EQ(s.Exec_Code, 0);
  EXPECT_EQ(s.Func_Name, "");
  EXPECT_EQ(r.C_file.Caption(), "");
  EXPECT_EQ(r.EDIT_List.ListCount(), 0);

  // START_file_download: the client polls until Async_Id says finished.
  EXPECT_TRUE(Automation_Load(file.string(), "START_file_download"));
  EXPECT_EQ(s.Async_Id, 22);
  EXPECT_EQ(s.Exec_Code, common::op::START_file_download);
  dlg().FUNC41_EXECUTE_END();
  // After a START_file_download the completion leaves 255, which the client reads as finished, and
  // not 0.
  EXPECT_EQ(s.Async_Id, 255);
  EXPECT_EQ(s.Exec_Code, 0);
}

}  // namespace
