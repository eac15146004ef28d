// The device-to-host save of MovraFile against the simulated programmer:
// device files and the control module arrive identical over the raw-byte
// path (Ethernet) and the hex-record path (Ethernet with an older module,
// RS-232C); whatever fails leaves the host folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "devsim/file_xfer_cmd.h"
#include "devsim/log_cmd.h"
#include "devsim/trace.h"
#include "hostfile/tests/save_bench.h"
#include "platform/forms_files.h"

namespace {

namespace fs = std::filesystem;
using dialogbench::ReadAll;
using dialogbench::WriteAll;
using savebench::Bytes;
using testsupport::Listing;

// Adds nothing to SaveBench. Each test calls Begin, Begin(config) or BeginSerial itself before it
// touches device, app, folder or the dialog, so every test runs on a bench it started.
class DeviceSaveTest : public savebench::SaveBench {};

// The tests choose the road by how they start the bench: Flat("0100") for the raw-byte path,
// Flat("0099") for the text-record path over TCP, and BeginSerial for serial.
enum class Road { kTcpBinary, kTcpText, kSerialText };

// Gives a label for SCOPED_TRACE. Any value other than the two TCP roads reads as "serial text".
const char* Name(Road r) {
  return r == Road::kTcpBinary ? "tcp binary" : r == Road::kTcpText ? "tcp text" : "serial text";
}

// The bench restarts once per road, not once per case, so all five cases on a road share one
// device and one folder. Each case uses a different file name (F0.BIN, F1.BIN, F40000.BIN,
// F1025.BIN, MOD3000) so that they do not collide.
TEST_F(DeviceSaveTest, FilesArriveIdenticalOnEveryRoad) {
  // A client has no method for the flat device's control area or for the
  // control module: those are the operator's saves.
  struct Case {
    const char* func;
    bool control;
    std::size_t size;
    bool client;
  };
  // Sizes 0 and 1 test the empty and single-byte edges, and 40000 tests a long file. The 1025-byte
  // control-area file and the FUNC 4B module have no client method, so the operator saves them.
  const Case cases[] = {{"FUNC 44", false, 0, true},
                        {"FUNC 44", false, 1, true},
                        {"FUNC 44", false, 40000, true},
                        {"FUNC 44", true, 1025, false},
                        {"FUNC 4B", false, 3000, false}};
  for (Road road : {Road::kTcpBinary, Road::kTcpText, Road::kSerialText}) {
    if (road == Road::kSerialText)
      BeginSerial();
    else
      Begin(Flat(road == Road::kTcpBinary ? "0100" : "0099"));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(road)) + " " + c.func + " " + std::to_string(c.size));
      // The second argument is the size plus 7, for example 40007 for the large file. Cases of
      // different sizes therefore get different arguments, and each expected file is the exact
      // string stored on the device.
      const std::string bytes = Bytes(c.size, static_cast<unsigned>(c.size) + 7);
      std::string name = "F" + std::to_string(c.size) + ".BIN";
      std::string expect = bytes;
      // A control module is not a named device file. Its bytes go straight into the device's
      // control_module, and the name typed in the dialog becomes "MOD" plus the size, for example
      // MOD3000.
      if (std::string(c.func) == "FUNC 4B") {
        device->state().area.control_module = savebench::Vec(bytes);
        name = "MOD" + std::to_string(c.size);
      } else {
        Put(name, bytes, c.control);
      }
      // There are three ways in. A client call is used for the plain device files, the host-file
      // dialog for the control module, and SaveAsOperator for the control-area file.
      if (c.client) {
        ASSERT_TRUE(SaveAsClient("dosfile_upload", (folder / name).string()))
            << app->state().Com_Err_Msg;
      } else if (std::string(c.func) == "FUNC 4B") {
        // The operator names the module in the host-file dialog, which
        // hands over to the device-to-host one.
        common::ProgramState& s = app->state();
        // Window mode is set only around the dialog's show and click. Exec_Code goes back to 0
        // afterwards, so later cases on this road start from 0.
        s.Exec_Code = common::op::Window;
        s.Func_Name = c.func;
        s.Dir_Func4B = folder.string();
        hostfile::File& f = host->file();
        f.Show();
        f.Text1.SetText(name);
        f.File_RW.UserClick();
        s.Exec_Code = 0;
        ASSERT_TRUE(boxes.shown.empty()) << Boxes().front();
      } else {
        SaveAsOperator(c.func, name, c.control);
        ASSERT_TRUE(boxes.shown.empty()) << Boxes().front();
      }
      // For FUNC 4B the expected host file is MOD3000.CM. Every other case expects the name it was
      // stored under.
      const std::string saved = std::string(c.func) == "FUNC 4B" ? name + ".CM" : name;
      // The control module's name gets ".CM" in the host-file dialog; a
      // client's path names the file itself.
      const fs::path written = fs::exists(folder / saved) ? folder / saved : folder / name;
      EXPECT_TRUE(ReadAll(written) == expect);
      EXPECT_EQ(ReceiveFiles(), 0);
    }
  }
}

// The host already holds Data.bin and the operator types DATA.BIN. The question names Data.bin,
// and after OK only Data.bin is written, so the name comes from the device's header and not from
// the typed text.
TEST_F(DeviceSaveTest, OperatorSaveWritesTheHeadersNameAndAsksAboutIt) {
  Begin();
  Put("Data.bin", "new content");
  WriteAll(folder / "Data.bin", "old content");
  // Cancel keeps the old file and the dialog.
  boxes.answers = {platform::kIdCancel};
  SaveAsOperator("FUNC 44", "DATA.BIN");
  ASSERT_EQ(Boxes(), std::vector<std::string>{"File Save: " + (folder / "Data.bin").string() +
                                              "\rOver Write ?"});
  EXPECT_EQ(ReadAll(folder / "Data.bin"), "old content");
  EXPECT_TRUE(dlg().IsLoaded());
  EXPECT_TRUE(dlg().File_RW.Enabled());
  EXPECT_EQ(ReceiveFiles(), 0);
  // Unloads the dialog that the Cancel left open before the second save.
  dlg().Unload();

  // Clearing the shown boxes makes the size check below count only the second round's question.
  boxes.shown.clear();
  boxes.answers = {platform::kIdOk};
  SaveAsOperator("FUNC 44", "DATA.BIN");
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(ReadAll(folder / "Data.bin"), "new content");
  EXPECT_FALSE(fs::exists(folder / "DATA.BIN"));
  EXPECT_FALSE(dlg().IsLoaded());
  // A completed operator save remembers the folder in Dir_Func44.
  EXPECT_EQ(app->state().Dir_Func44, folder.string());
}

// Each name in the list would leave the folder, climb above it, be a dot name, hold the 0x7F
// character, carry a drive letter, a slash or a '%'. Every one must fail with the format error
// before anything is written.
TEST_F(DeviceSaveTest, HostileHeaderNamesWriteNothing) {
  const std::string names[] = {"..\\..\\x", "\\C:\\x", "/etc/x", "a/b", "..",
                               ".",         "A\x7FZ",  "C:x",    "a%b"};
  for (Road road : {Road::kTcpBinary, Road::kTcpText}) {
    for (const std::string& bad : names) {
      SCOPED_TRACE(std::string(Name(road)) + " " + bad);
      devsim::Config c = Flat(road == Road::kTcpBinary ? "0100" : "0099");
      c.sends.header_name = bad;
      Begin(c);
      Put("F.BIN", "payload");
      // This snapshot of the bench's whole directory is taken before the save. Comparing it
      // afterwards proves that nothing appeared beside the folder either.
      const auto outside = Listing(dir.path());
      EXPECT_FALSE(SaveAsClient("dosfile_upload", (folder / "F.BIN").string()));
      EXPECT_EQ(app->state().Com_Err_Msg, "133:Format error.");
      EXPECT_TRUE(Listing(folder).empty());
      EXPECT_EQ(Listing(dir.path()), outside);
      EXPECT_EQ(ReceiveFiles(), 0);
    }
  }
}

// The device holds 5000 bytes and the host holds the user's own file. Each fault must fail the
// save and leave that file untouched. Raw-byte cases hit command key U4A and text cases hit U44.
TEST_F(DeviceSaveTest, FailuresKeepTheEarlierFile) {
  struct Case {
    const char* what;
    std::function<void(devsim::Device&)> fault;
    Road road;
    const char* message;
  };
  using Action = devsim::ReplyFault::Action;
  // Each fault appears once per road where both apply. The stop and close cases cut at offset
  // 2000, part way into the 5000-byte file. The surplus-byte case applies only to the raw-byte
  // road.
  const Case cases[] = {
      {"refused",
       [](devsim::Device& d) {
         d.Inject(devsim::Refusal{"U4A", "330:No such"});
       },
       Road::kTcpBinary, "330:No such"},
      {"refused",
       [](devsim::Device& d) {
         d.Inject(devsim::Refusal{"U44", "330:No such"});
       },
       Road::kTcpText, "330:No such"},
      {"silent mid-file",
       [](devsim::Device& d) {
         d.Inject(devsim::ReplyFault{"U4A", 2000, Action::kStop});
       },
       Road::kTcpBinary, "111:Movra Time Out 01"},
      {"silent mid-file",
       [](devsim::Device& d) {
         d.Inject(devsim::ReplyFault{"U44", 2000, Action::kStop});
       },
       Road::kTcpText, "111:Movra Time Out 01"},
      {"closed mid-file",
       [](devsim::Device& d) {
         d.Inject(devsim::ReplyFault{"U4A", 2000, Action::kClose});
       },
       Road::kTcpBinary, "111:Movra Time Out 01"},
      {"closed mid-file",
       [](devsim::Device& d) {
         d.Inject(devsim::ReplyFault{"U44", 2000, Action::kClose});
       },
       Road::kTcpText, "111:Movra Time Out 0"},
      {"surplus byte", [](devsim::Device& d) { d.config().sends.extra_bytes = 1; },
       Road::kTcpBinary, "133:Format error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.road)) + " " + c.what);
    Begin(Flat(c.road == Road::kTcpBinary ? "0100" : "0099"));
    Put("F.BIN", Bytes(5000, 3));
    WriteAll(folder / "F.BIN", "the user's file");
    c.fault(*device);
    EXPECT_FALSE(SaveAsClient("dosfile_upload", (folder / "F.BIN").string()));
    // A closed connection may also cut the echo short.
    EXPECT_TRUE(app->state().Com_Err_Msg.starts_with(c.message)) << app->state().Com_Err_Msg;
    EXPECT_TRUE(ReadAll(folder / "F.BIN") == "the user's file");
    // The folder must hold only F.BIN afterwards, so a failed save leaves no second file beside
    // the user's.
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"F.BIN"});
    EXPECT_EQ(ReceiveFiles(), 0);
  }
}

// Splitting a reply at any offset, with a 300 ms pause between the parts, must still give a
// byte-identical 3000-byte file on both TCP roads.
TEST_F(DeviceSaveTest, RepliesCutAnywhereGiveTheSameFile) {
  const std::string bytes = Bytes(3000, 11);
  for (Road road : {Road::kTcpBinary, Road::kTcpText}) {
    // Through the header, at its end, in the data, inside the end mark.
    for (std::size_t at : {1u, 7u, 60u, 61u, 62u, 63u, 1500u, 3061u, 3062u, 3063u, 6500u}) {
      SCOPED_TRACE(std::string(Name(road)) + " at " + std::to_string(at));
      Begin(Flat(road == Road::kTcpBinary ? "0100" : "0099"));
      Put("F.BIN", bytes);
      const char* key = road == Road::kTcpBinary ? "U4A" : "U44";
      // The folder is emptied for each cut, so the check reads only this save's result and no file
      // left by an earlier cut.
      fs::remove_all(folder);
      fs::create_directories(folder);
      device->Inject(
          devsim::ReplyFault{key, at, devsim::ReplyFault::Action::kSplit, /*delay_ms=*/300});
      ASSERT_TRUE(SaveAsClient("dosfile_upload", (folder / "F.BIN").string()))
          << app->state().Com_Err_Msg;
      EXPECT_TRUE(ReadAll(folder / "F.BIN") == bytes);
    }
  }
}

// The device answers with a pending end mark that stays pending for 2000 ms. The first save must
// set D_Pending. The second save must still succeed with no protocol errors recorded by the
// device, on all three roads.
TEST_F(DeviceSaveTest, AcceptedEndMarkMakesTheNextSaveWait) {
  for (Road road : {Road::kTcpBinary, Road::kTcpText, Road::kSerialText}) {
    SCOPED_TRACE(Name(road));
    devsim::Config c = Flat(road == Road::kTcpBinary ? "0100" : "0099");
    c.sends.pending_end = true;
    c.sends.pending_ms = 2000;
    if (road == Road::kSerialText)
      BeginSerial(c);
    else
      Begin(c);
    Put("A.BIN", "first");
    Put("B.BIN", "second");
    ASSERT_TRUE(SaveAsClient("dosfile_upload", (folder / "A.BIN").string()))
        << app->state().Com_Err_Msg;
    EXPECT_TRUE(app->state().D_Pending);
    ASSERT_TRUE(SaveAsClient("dosfile_upload", (folder / "B.BIN").string()))
        << app->state().Com_Err_Msg;
    EXPECT_EQ(ReadAll(folder / "A.BIN"), "first");
    EXPECT_EQ(ReadAll(folder / "B.BIN"), "second");
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

// A log upload on serial must be refused in under 1000 ms of loop time. Both host-path failures
// below must give 123 and not a link error.
TEST_F(DeviceSaveTest, RefusalsBeforeAnyTraffic) {
  // A log file has no text command: refused at once, not after a minute.
  BeginSerial();
  const platform::Millis start = loop->Now();
  EXPECT_FALSE(SaveAsClient("logfile_upload", (folder / "LOG0001.TXT").string()));
  EXPECT_EQ(app->state().Com_Err_Msg, "900:This function is not support.");
  EXPECT_LT(loop->Now() - start, 1000);

  // A client's path without a folder never reaches the device, and is the
  // host folder's failure, not the link's.
  Begin();
  EXPECT_FALSE(SaveAsClient("dosfile_upload", "F.BIN"));
  EXPECT_EQ(app->state().Com_Err_Msg, "123:Folder Path Error");
  // A folder that does not exist counts the same as a bare file name with no folder.
  EXPECT_FALSE(SaveAsClient("dosfile_upload", (folder / "missing" / "F.BIN").string()));
  EXPECT_EQ(app->state().Com_Err_Msg, "123:Folder Path Error");
}

// A stale Err_Msg is planted first. The reported Com_Err_Msg must be the time-out from the stop
// after 10 bytes, not "999".
TEST_F(DeviceSaveTest, ErrMsgOfAnEarlierOperationIsNotReported) {
  Begin();
  app->state().Err_Msg = "999:an earlier fault";
  Put("F.BIN", "x");
  device->Inject(devsim::ReplyFault{"U4A", 10, devsim::ReplyFault::Action::kStop});
  EXPECT_FALSE(SaveAsClient("dosfile_upload", (folder / "F.BIN").string()));
  EXPECT_EQ(app->state().Com_Err_Msg, "111:Movra Time Out 01");
}

// A one-level device with an empty module path and name leaves the C_module caption blank. Saving
// from the module area fails with 200, while saving from the control area still works.
TEST_F(DeviceSaveTest, OneLevelDeviceWithoutCurrentModule) {
  devsim::Config c = appbench::DeviceOf('D', 1);
  c.module_path = "";
  c.module_name = "";
  Begin(c);
  ASSERT_EQ(app->remote().C_module.Caption(), "");
  Put("F.BIN", "module file");
  Put("C.BIN", "control file", true);
  EXPECT_FALSE(SaveAsClient("dosfile_upload", (folder / "F.BIN").string()));
  EXPECT_EQ(app->state().Com_Err_Msg, "200:Current Module Undefined.");
  // After a failed client save the dialog is still loaded, so it is unloaded before the operator
  // tries.
  EXPECT_TRUE(dlg().IsLoaded());
  dlg().Unload();
  SaveAsOperator("FUNC 44", "F.BIN");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"ERROR: 200:Current Module Undefined"});
  // For the operator, the same error appears as a message box and the dialog closes.
  EXPECT_FALSE(dlg().IsLoaded());
  // The control area has no current module to miss.
  EXPECT_TRUE(SaveAsClient("ctrl_dosfile_upload", (folder / "C.BIN").string()))
      << app->state().Com_Err_Msg;
  EXPECT_EQ(ReadAll(folder / "C.BIN"), "control file");
}

// An empty name is answered with a question box. The dialog and its button are left for the
// operator to try again.
TEST_F(DeviceSaveTest, OperatorWithoutName) {
  Begin();
  SaveAsOperator("FUNC 44", "");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"File Save: File Name ?"});
  EXPECT_TRUE(dlg().IsLoaded());
  EXPECT_TRUE(dlg().File_RW.Enabled());
}

// The module area lists PC_file (two names) and the control area lists R_list (one name). Only the
// control area with UNIV_CMD "1" leaves the name box unlocked, and FUNC 4B shows the module area's
// caption and list.
TEST_F(DeviceSaveTest, DialogModes) {
  Begin();
  mainwin::Remote& r = app->remote();
  r.PC_file.Clear();
  r.PC_file.AddItem("M1.BIN");
  r.PC_file.AddItem("M2.BIN");
  r.R_list.Clear();
  r.R_list.AddItem("R1.BIN");
  struct Case {
    const char* func;
    bool control;
    const char* univ_cmd;
    const char* caption;
    std::vector<std::string> list;
    bool locked;
  };
  const Case cases[] = {
      {"FUNC 44",
       false,
       "0",
       "File name (File Copy from DOS Area to HD)",
       {"M1.BIN", "M2.BIN"},
       true},
      {"FUNC 44", true, "", "File name", {"R1.BIN"}, true},
      {"FUNC 44", true, "1", "File name", {"R1.BIN"}, false},
      {"FUNC 4B",
       false,
       "2",
       "File name (File Copy from DOS Area to HD)",
       {"M1.BIN", "M2.BIN"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.func) + " " + c.univ_cmd);
    // The setting is written before each Show, so each case's dialog reads its own UNIV_CMD.
    app->settings().SaveSetting("Basic", "UNIV_CMD", c.univ_cmd);
    app->state().Func_Name = c.func;
    app->state().Ctrl_Area = c.control;
    app->state().Exec_Code = common::op::Window;
    hostfile::MovraFile& d = dlg();
    d.Show();
    EXPECT_EQ(d.Caption(), c.caption);
    std::vector<std::string> listed;
    for (int i = 0; i < d.List1.ListCount(); ++i) listed.push_back(d.List1.List(i));
    EXPECT_EQ(listed, c.list);
    EXPECT_EQ(d.Text1.Locked(), c.locked);
    d.List1.UserSelect(0);
    // Picking the first entry copies it into the name box even when the box is locked.
    EXPECT_EQ(d.Text1.Text(), c.list[0]);
    d.Unload();
  }
  // Resets the control-area flag left by the last control case, so the option checks below start
  // from the module area.
  app->state().Ctrl_Area = false;

  // The area options refill the list; the last folder falls back to the
  // folder the dialog starts in when it has gone.
  app->state().Func_Name = "FUNC 44";
  // The remembered folder no longer exists, so Dir1 must open at platform::StartFolder().
  app->state().Dir_Func44 = (folder / "gone").string();
  hostfile::MovraFile& d = dlg();
  d.Load();
  EXPECT_EQ(d.Dir1.Path(), platform::StartFolder());
  // Choosing option 1 sets Ctrl_Area and refills the list with R_list's single entry. Option 0
  // clears the flag and brings back PC_file's two entries.
  d.optSaveArea(1).SetValue(true);
  EXPECT_TRUE(app->state().Ctrl_Area);
  EXPECT_EQ(d.List1.ListCount(), 1);
  d.optSaveArea(0).SetValue(true);
  EXPECT_FALSE(app->state().Ctrl_Area);
  EXPECT_EQ(d.List1.ListCount(), 2);
  d.Unload();

  // All log files: the name box reads "All Files" and a pick leaves it.
  app->state().Func_Name = "SAVE ALL LOG";
  app->state().Exec_Code = common::op::logfile_allupload;  // hidden: no list is read
  d.Load();
  EXPECT_EQ(d.Caption(), "Save All Log Files");
  EXPECT_EQ(d.Text1.Text(), "All Files");
  EXPECT_EQ(d.List1.ListCount(), 0);
  // Close_On_Activate stays false for the save-all-logs mode.
  EXPECT_FALSE(d.Close_On_Activate);
  d.Unload();
  // Exec_Code is set back to 0 so that it does not carry over out of this test.
  app->state().Exec_Code = 0;
}

}  // namespace

namespace {

// Records as the device writes them, checked on the host's side against
// fixed lines: header A.BIN (3 bytes), data "x" "y" "z", end "3".
TEST_F(DeviceSaveTest, TextRecordsAsTheDeviceWritesThem) {
  const std::string header =
      "2401412E42494E20323032342F30312F30322030333A30343A30352030303030303030334A\r\n";
  const std::string x = "03027885\r\n", y = "03027984\r\n", z = "03027A83\r\n";
  std::string many;
  // The 31 copies of record x give the count 31, which is 1F in hex, as the case name says.
  for (int i = 0; i < 31; ++i) many += x;
  struct Case {
    const char* what;
    std::string reply;
    // An empty error means the save must succeed and the file must hold content. Any other error
    // means the older file must be left whole.
    const char* error;  // "" saved
    const char* content;
  } cases[] = {
      {"three records", header + x + y + z + "030333C9\r\n", "", "xyz"},
      {"count 1F ended by its leading digit", header + many + "030331CB\r\n", "",
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {"count with a leading zero", header + x + y + z + "0403303399\r\n", "133:Format error.", ""},
      {"a line one character too long", header + "030278850\r\n" + "030331CB\r\n",
       "133:Format error.", ""},
      {"a wrong check byte", header + "03027886\r\n" + "030331CB\r\n", "133:Format error.", ""},
      {"data before the header", x + header + "030331CB\r\n", "117:File Upload Error", ""},
      {"no end record", header + x, "117:File Upload Error", ""},
      {"a line that is not hex", header + "03027G85\r\n" + "030331CB\r\n", "117:File Upload Error",
       ""},
  };
  // Each case restarts on the text road and replaces the U44 handler. The handler sends the case's
  // fixed reply as it stands, then completes the command.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(Flat("0099"));
    const std::string reply = c.reply;
    device->RegisterText('U', "44", [reply](devsim::Device& d, const devsim::Command&) {
      d.Answer(reply);
      d.Complete();
    });
    // The older file is longer than any content a case expects. A save that did not replace the
    // whole file would leave its tail behind and fail the check.
    WriteAll(folder / "A.BIN", "an older and longer file");
    const bool ok = SaveAsClient("dosfile_upload", (folder / "A.BIN").string());
    EXPECT_EQ(app->state().Com_Err_Msg, c.error);
    // The save reports success exactly when no error is expected.
    EXPECT_EQ(ok, !*c.error);
    EXPECT_EQ(ReadAll(folder / "A.BIN"), *c.error ? "an older and longer file" : c.content);
    EXPECT_EQ(ReceiveFiles(), 0);
  }
}

// A refusal ends the text reception at once with the device's text, once,
// however it is cut over reads.
TEST_F(DeviceSaveTest, TextRefusalEndsAtOnce) {
  // A cut of 0 injects no split. Cuts 1, 6 and 17 split the refusal text, which is 18 characters
  // long.
  for (std::size_t cut : {0u, 1u, 6u, 17u}) {
    SCOPED_TRACE(cut);
    Begin(Flat("0099"));
    device->RegisterText(
        'U', "44", [](devsim::Device& d, const devsim::Command&) { d.Fail("330:File not found"); });
    if (cut)
      device->Inject(devsim::ReplyFault{"U44", cut, devsim::ReplyFault::Action::kSplit, 300});
    const platform::Millis start = loop->Now();
    EXPECT_FALSE(SaveAsClient("dosfile_upload", (folder / "A.BIN").string()));
    EXPECT_EQ(app->state().Com_Err_Msg, "330:File not found");
    // The 30000 ms bound shows that the refusal ends reception at once, not after waiting for the
    // reception to time out.
    EXPECT_LT(loop->Now() - start, 30000);
    EXPECT_TRUE(Listing(folder).empty());
    EXPECT_EQ(ReceiveFiles(), 0);
  }
}

}  // namespace

namespace {

// One log file: listed in the dialog, saved by a client and by the
// operator's pick, over the raw-byte path only.
TEST_F(DeviceSaveTest, LogFileSaves) {
  // BeginWithLogs returns the device's log names. The expected bytes are taken from the first log
  // as the device stores it.
  const std::vector<std::string> logs = BeginWithLogs();
  ASSERT_FALSE(logs.empty());
  const devsim::StoredFile& first = devsim::LogFile(device->state(), logs[0]);
  const std::string bytes(first.bytes.begin(), first.bytes.end());

  ASSERT_TRUE(SaveAsClient("logfile_upload", (folder / logs[0]).string()))
      << app->state().Com_Err_Msg;
  EXPECT_EQ(ReadAll(folder / logs[0]), bytes);
  // Removing the client's copy makes the check after the operator's pick read only the file that
  // the pick wrote.
  fs::remove(folder / logs[0]);

  common::ProgramState& s = app->state();
  hostfile::MovraFile& d = ShowLogDialog();
  EXPECT_EQ(d.Caption(), "Save Log File");
  std::vector<std::string> listed;
  for (int i = 0; i < d.List1.ListCount(); ++i) listed.push_back(d.List1.List(i));
  EXPECT_EQ(listed, logs);
  EXPECT_EQ(d.Dir1.Path(), folder.string());
  d.List1.UserSelect(0);
  d.File_RW.UserClick();
  // The operator's pick runs with the Exec_Code that ShowLogDialog left, which is then reset to 0.
  s.Exec_Code = 0;
  EXPECT_EQ(ReadAll(folder / logs[0]), bytes);
  // The operator's log save remembers the folder in Dir_FuncCA4, and the dialog closes.
  EXPECT_EQ(s.Dir_FuncCA4, folder.string());
  EXPECT_FALSE(d.IsLoaded());
}

}  // namespace

namespace {

// "[D]" cut between two reads still marks the command as running.
TEST_F(DeviceSaveTest, AcceptedMarkSplitOverReads) {
  devsim::Config c = Flat("0099");
  c.sends.pending_end = true;
  Begin(c);
  const std::string bytes = Bytes(600, 4);
  Put("A.BIN", bytes);
  // The number of records the device writes for this 600-byte file comes from FileRecords, called
  // with the same name and time stamp. The cuts are placed one and two beyond that count.
  const std::size_t records =
      devsim::FileRecords("A.BIN", "2024/01/02 03:04:05", savebench::Vec(bytes), false).size();
  for (std::size_t cut : {records + 1, records + 2}) {
    SCOPED_TRACE(cut);
    // Clearing D_Pending each round means the check below can only pass if this round's reply set
    // it again.
    app->state().D_Pending = false;
    device->Inject(devsim::ReplyFault{"U44", cut, devsim::ReplyFault::Action::kSplit, 200});
    ASSERT_TRUE(SaveAsClient("dosfile_upload", (folder / "A.BIN").string()))
        << app->state().Com_Err_Msg;
    EXPECT_TRUE(app->state().D_Pending);
    EXPECT_TRUE(ReadAll(folder / "A.BIN") == bytes);
    // Let the device finish before the next round.
    std::string m;
    // Prev_Cmd_Wait must return true, with its message in m, before the next round sends a
    // command.
    EXPECT_TRUE(app->link().Prev_Cmd_Wait(m)) << m;
  }
}

}  // namespace

namespace {

// The operator's overwrite question comes before the device is asked for
// anything, for the name typed; the header's name is asked about only when
// it names another file that is there.
class OverwriteQuestion : public savebench::SaveBench {
 protected:
  // Members are destroyed before the base, so trace goes before the device. Detaching the trace
  // here leaves the device holding no pointer to a destroyed Trace.
  ~OverwriteQuestion() override {
    if (device) device->SetTrace(nullptr);
  }
  // Starts recording from now on. Tests call it after setup, so any host-to-device tag found later
  // comes from the save itself.
  void Watch() {
    trace_text.str("");
    device->SetTrace(&trace);
  }
  // Looks for the " H>D " tag anywhere in the recorded text.
  bool DeviceHeardAnything() const { return trace_text.str().find(" H>D ") != std::string::npos; }

  // This member must be declared before trace, because trace is built holding a reference to it.
  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
};

TEST_F(OverwriteQuestion, AskedBeforeAnyTrafficForTheTypedName) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;  // host files, each holding "old"
    const char* header_name;            // "" the file's own
    std::deque<int> answers;
    std::vector<std::string> asked;  // the files each question named
    bool sent;
    const char* written;  // the file that got the device's content, "" none
  };
  // Answers are queued per case and used in order. The two header cases ask first about the typed
  // F.BIN, then about the header's G.BIN.
  const int ok = platform::kIdOk, cancel = platform::kIdCancel;
  const Case cases[] = {
      {"typed name there, Cancel", {"F.BIN"}, "", {cancel}, {"F.BIN"}, false, ""},
      {"typed name there, OK", {"F.BIN"}, "", {ok}, {"F.BIN"}, true, "F.BIN"},
      {"header names another file there, OK both",
       {"F.BIN", "G.BIN"},
       "G.BIN",
       {ok, ok},
       {"F.BIN", "G.BIN"},
       true,
       "G.BIN"},
      {"header names another file there, Cancel it",
       {"F.BIN", "G.BIN"},
       "G.BIN",
       {ok, cancel},
       {"F.BIN", "G.BIN"},
       true,
       ""},
      {"header names another file there, typed one not",
       {"G.BIN"},
       "G.BIN",
       {ok},
       {"G.BIN"},
       true,
       "G.BIN"},
      {"nothing there", {}, "", {}, {}, true, "F.BIN"},
  };
  // Every case runs on all three roads on a fresh bench, with the header's name set as the case
  // gives it. An empty header name sends the file's own name.
  for (Road road : {Road::kTcpBinary, Road::kTcpText, Road::kSerialText}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(road)) + ": " + c.what);
      devsim::Config config = Flat(road == Road::kTcpBinary ? "0100" : "0099");
      config.sends.header_name = c.header_name;
      if (road == Road::kSerialText)
        BeginSerial(config);
      else
        Begin(config);
      Put("F.BIN", "new content");
      // Each existing host file starts with "old", so only the file the device's content reached
      // will read "new content".
      for (const std::string& name : c.existing) WriteAll(folder / name, "old");
      // Recording starts after the files are in place, so DeviceHeardAnything reflects only the
      // save.
      Watch();
      boxes.answers = c.answers;
      SaveAsOperator("FUNC 44", "F.BIN");

      std::vector<std::string> asked;
      for (const std::string& name : c.asked)
        asked.push_back("File Save: " + (folder / name).string() + "\rOver Write ?");
      EXPECT_EQ(Boxes(), asked);
      EXPECT_EQ(DeviceHeardAnything(), c.sent) << trace_text.str();
      // The expected listing is the existing files plus the written one if it is new, sorted to
      // match Listing's order.
      std::vector<std::string> listing = c.existing;
      if (*c.written && std::find(listing.begin(), listing.end(), c.written) == listing.end())
        listing.push_back(c.written);
      std::sort(listing.begin(), listing.end());
      EXPECT_EQ(Listing(folder), listing);
      for (const std::string& name : listing)
        EXPECT_EQ(ReadAll(folder / name), name == c.written ? "new content" : "old") << name;
      EXPECT_EQ(ReceiveFiles(), 0);
      // Only a declined question leaves the dialog to the operator.
      const bool declined = !c.answers.empty() && c.answers.back() == cancel;
      EXPECT_EQ(dlg().IsLoaded(), declined);
      if (declined) {
        EXPECT_TRUE(dlg().File_RW.Enabled());
      }
    }
  }
}

// Cancelling a log save's overwrite question must send nothing to the device, keep the old log
// file and leave the dialog loaded.
TEST_F(OverwriteQuestion, LogSaveAsksBeforeAnyTraffic) {
  const std::vector<std::string> logs = BeginWithLogs();
  ASSERT_FALSE(logs.empty());
  WriteAll(folder / logs[0], "old");
  hostfile::MovraFile& d = ShowLogDialog();
  Watch();
  d.List1.UserSelect(0);
  boxes.answers = {platform::kIdCancel};
  d.File_RW.UserClick();
  // Exec_Code is set back to 0 after the click, as in the log save above.
  app->state().Exec_Code = 0;
  EXPECT_EQ(Boxes(), std::vector<std::string>{"File Save: " + (folder / logs[0]).string() +
                                              "\rOver Write ?"});
  EXPECT_FALSE(DeviceHeardAnything()) << trace_text.str();
  EXPECT_EQ(ReadAll(folder / logs[0]), "old");
  EXPECT_TRUE(d.IsLoaded());
}

}  // namespace
