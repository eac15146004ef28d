// The data save ("FUNC 42"), the copy into the file area ("FUNC 43"), the
// control-module load ("FUNC 45") and save ("FUNC 4B") of the host-file
// dialog, on the window road and through the automation methods that drive
// them, with recording engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "hostfile/tests/dialog_bench.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the dialog-driven transfers: Automation clears Exec_Code, then makes one client call
// with a single string argument and returns its success flag, so an earlier window road cannot
// shadow the client's run.
class TransferModesTest : public dialogbench::DialogBench {
 public:
  // The client's method, called on an automation object.
  bool Automation(const char* method, const std::string& path) {
    // A window road opened before has ended.
    app->state().Exec_Code = 0;
    automation::testing::Client client(*app);
    return client.Call(method, {automation::testing::S(path)});
  }
  // Fills a list with "F0.BIN", "F1.BIN" and so on; a non-empty last replaces the final entry. For
  // example, count 3 with last "X.BIN" gives F0.BIN, F1.BIN, X.BIN, and count 0 leaves the list
  // empty.
  void Fill(platform::ListBox& list, int count, const std::string& last = "") {
    list.Clear();
    for (int i = 0; i < count; ++i)
      list.AddItem(i == count - 1 && !last.empty() ? last : "F" + std::to_string(i) + ".BIN");
  }
};

// ------------------------------------------------------------ FUNC 42 ---

TEST_F(TransferModesTest, SaveNameGetsTheExtensionOfTheFormat) {
  Begin();
  mainwin::Remote& r = app->remote();
  struct Case {
    const char* typed;
    int format;  // oFormat's index
    const char* file;
  };
  // Worked names: "DATA" with index 0 becomes DATA.HEX and with index 1 becomes DATA.S; a typed
  // extension is kept; the spaces around "  OUT  " are dropped before ".HEX" is added.
  const Case cases[] = {{"DATA", 0, "DATA.HEX"},
                        {"DATA", 1, "DATA.S"},
                        {"DATA.BIN", 0, "DATA.BIN"},
                        {"  OUT  ", 0, "OUT.HEX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Cleared on each pass because the check below wants exactly one engine call from this click.
    calls.clear();
    r.oFormat.SetListIndex(c.format);
    hostfile::File& d = Open("FUNC 42");
    d.Text1.SetText(c.typed);
    d.File_RW.UserClick();
    // One Command_Send5 with the folder-joined path, and a finished save unloads the dialog.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "Command_Send5 " + (folder / c.file).string());
    EXPECT_FALSE(d.IsLoaded());
  }
}

TEST_F(TransferModesTest, SaveAsksBeforeReplacingAndSpacesAreNoName) {
  Begin();
  const fs::path old = Put("OLD.HEX", "earlier");
  hostfile::File& d = Open("FUNC 42");
  // A name of only spaces counts as no name: the "File Name ?" box appears and nothing is sent.
  d.Text1.SetText("   ");
  d.File_RW.UserClick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "File Name ?");
  EXPECT_EQ(boxes.shown[0].title, "File Save");

  boxes.shown.clear();
  // The queued Cancel answers the overwrite question, so no engine runs, the dialog stays and the
  // old file keeps "earlier".
  boxes.answers = {platform::kIdCancel};
  d.Text1.SetText("OLD.HEX");
  d.File_RW.UserClick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, old.string() + "\rOver Write ?");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbExclamation | platform::kMbOkCancel);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(d.IsLoaded());
  EXPECT_EQ(dialogbench::ReadAll(old), "earlier");

  // A client replaces without a question (lists fresh: no check before).
  boxes.shown.clear();
  // The operator's dialog is closed first, so the client's call below runs without it.
  d.Unload();
  app->state().Read_State = 2;
  EXPECT_TRUE(Automation("file_upload", old.string()));
  EXPECT_TRUE(boxes.shown.empty()) << testing::PrintToString(Titles());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "Command_Send5 " + old.string());
}

TEST_F(TransferModesTest, SaveOutcomes) {
  Begin();
  struct Case {
    const char* what;
    std::string answer;
    std::string err_msg;  // what the dump left in Err_Msg
    std::string client_error;
  };
  // Each stub sets Err_Msg and returns an answer. A "[C]" answer succeeds; an empty answer reports
  // the link's message if Err_Msg holds one, else "101:File access error."; a device error already
  // shown by the dump still counts as success, with an empty Com_Err_Msg.
  const Case cases[] = {
      {"done", "\r\n[C]", "", ""},
      {"link failed", "", "111:Movra Time Out 01", "111:Movra Time Out 01"},
      // Nothing failed on the link: the file could not be written.
      {"file failed", "", "", "101:File access error."},
      // The device's own error was reported by the dump.
      {"device error", "12:BUFFER ERR%", "12:BUFFER ERR", ""},
  };
  const std::string path = (folder / "D.HEX").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The stub captures c by reference; this is valid because the stub only runs inside this
    // pass's Automation call.
    host->engines().Command_Send5 = [&](const std::string&, const std::string&) {
      app->state().Err_Msg = c.err_msg;
      return c.answer;
    };
    app->state().Err_Msg = "stale";
    EXPECT_EQ(Automation("file_upload", path), c.client_error.empty());
    EXPECT_EQ(app->state().Com_Err_Msg, c.client_error);
  }
  // Puts back a succeeding engine so the progress check below does not inherit the last case's
  // failure.
  host->engines().Command_Send5 = [](const std::string&, const std::string&) {
    return std::string("\r\n[C]");
  };
  // The bar reaches 100 at a finished dump.
  dump_answer = "\r\n[C]";
  hostfile::File& d = Open("FUNC 42");
  // The bar is set to 30 first, so reading 100 afterwards shows that Pro_Save_HD moved it.
  d.ProgressBar1.SetValue(30);
  d.Pro_Save_HD((folder / "BAR.HEX").string());
  EXPECT_EQ(d.ProgressBar1.Value(), 100);
}

TEST_F(TransferModesTest, SaveSerialErrorBeepsAndReports) {
  BeginSerial();
  mainwin::Remote& r = app->remote();
  r.Show();
  // The stub flags a serial error but still returns a finished answer, so the serial flag alone
  // must lead to the beeps and the box.
  host->engines().Command_Send5 = [this](const std::string&, const std::string&) {
    app->state().Serial_Err = true;
    app->state().Serial_Err_Text = "COMM ERROR : Framing Error";
    return std::string("\r\n[C]");
  };
  // Beeps are counted from this baseline; earlier sounds must not count toward the four.
  const int beeps = app->forms().BeepCount();
  hostfile::File& d = Open("FUNC 42");
  d.Text1.SetText("SER.HEX");
  boxes.shown.clear();
  d.File_RW.UserClick();
  EXPECT_EQ(app->forms().BeepCount() - beeps, 4);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "COMM ERROR : Framing Error");
  EXPECT_EQ(boxes.shown[0].title, "Movra ERR");
}

TEST_F(TransferModesTest, SaveFileErrorIsAFileAccessError) {
  Begin();
  // A throwing engine maps to "101:File access error." for a client, and to a critical
  // system-modal "is not accessible." box for the operator.
  host->engines().Command_Send5 = [](const std::string&, const std::string&) -> std::string {
    throw std::runtime_error("cannot create");
  };
  EXPECT_FALSE(Automation("file_upload", (folder / "X.HEX").string()));
  EXPECT_EQ(app->state().Com_Err_Msg, "101:File access error.");
  hostfile::File& d = Open("FUNC 42");
  d.Text1.SetText("Y.HEX");
  boxes.shown.clear();
  d.File_RW.UserClick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, (folder / "Y.HEX").string() + "\r\n is not accessible.");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical | platform::kMbSystemModal);
  EXPECT_EQ(boxes.shown[0].title, "Save");
}

// ------------------------------------------------------------ FUNC 43 ---

TEST_F(TransferModesTest, CopyEngineFollowsProgrammerAndCode) {
  struct Case {
    const char* what;
    bool serial;
    char kind;
    int gen;
    const char* module;
    const char* method;  // nullptr the operator's click
    const char* engine;
  };
  // Engine choice: a click on kind 'C' gen 2 with module "0100" uses File_bin_Send_start, while
  // module "00FF" falls back to File_Send; serial always uses File_Send; a client's
  // dosfile_download uses File_bin_Send, even on 'D' gen 1 with "0050".
  const Case cases[] = {
      {"operator binary", false, 'C', 2, "0100", nullptr, "File_bin_Send_start"},
      {"dosfile_download", false, 'C', 2, "0100", "dosfile_download", "File_bin_Send"},
      {"ctrl_dosfile_download", false, 'D', 1, "0100", "ctrl_dosfile_download", "File_bin_Send"},
      {"START_dosfile_download", false, 'C', 2, "0100", "START_dosfile_download",
       "File_bin_Send_start"},
      {"model 2 old module", false, 'C', 2, "00FF", nullptr, "File_Send"},
      {"model 1 old module", false, 'D', 1, "0050", "dosfile_download", "File_bin_Send"},
      {"serial", true, 'C', 2, "0100", nullptr, "File_Send"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts a new bench from its own device config, so module version and link type
    // come only from the row.
    devsim::Config config = appbench::DeviceOf(c.kind, c.gen);
    config.module_ver = c.module;
    if (c.serial)
      BeginSerial(config);
    else
      Begin(config);
    const fs::path file = Put("COPY.TXT", "text");
    if (!c.method) {
      hostfile::File& d = Open("FUNC 43");
      Pick(d, "COPY.TXT");
      d.File_RW.UserClick();
    } else {
      // The call's result is ignored: only the chosen engine is checked.
      Automation(c.method, file.string());
    }
    ASSERT_EQ(calls.size(), 1u) << testing::PrintToString(Titles());
    EXPECT_EQ(calls[0], std::string(c.engine) + " " + file.string());
    // A failed start leaves the client's poll at "finished".
    if (std::string(c.engine) == "File_bin_Send_start") {
      EXPECT_EQ(app->state().Async_Id, 255);
    }
  }
}

TEST_F(TransferModesTest, AsynchronousCopyEndsInTheCompletion) {
  // The control area is a client's on the one-level device.
  Begin(appbench::DeviceOf('D', 1));
  // Set before the START method runs; the client then sees success and Async_Id 61 while the
  // dialog and Exec_Code stay set until the completion.
  start_result = 1;
  const fs::path file = Put("ASYNC.TXT", "text");
  common::ProgramState& s = app->state();
  s.Ctrl_Area = true;
  EXPECT_TRUE(Automation("START_ctrl_dosfile_download", file.string()));
  EXPECT_EQ(s.Async_Id, 61);
  EXPECT_TRUE(dlg().IsLoaded());
  EXPECT_EQ(s.Exec_Code, common::op::START_ctrl_dosfile_download);
  // The completion undoes the client's start: Async_Id goes to 255, Ctrl_Area and Exec_Code are
  // cleared and the dialog is unloaded.
  dlg().FUNC43_EXECUTE_END();
  EXPECT_EQ(s.Async_Id, 255);
  EXPECT_FALSE(s.Ctrl_Area);
  EXPECT_EQ(s.Exec_Code, 0);
  EXPECT_FALSE(dlg().IsLoaded());

  // The operator's copy keeps the dialog, disabled, until the end.
  hostfile::File& d = Open("FUNC 43");
  Pick(d, "ASYNC.TXT");
  d.File_RW.UserClick();
  EXPECT_TRUE(d.IsLoaded());
  EXPECT_FALSE(d.File_RW.Enabled());
  EXPECT_FALSE(d.CANCEL.Enabled());
  EXPECT_EQ(d.MousePointer(), platform::kPointerHourglass);
  // For the operator's copy the same completion leaves Async_Id at 0, not 255, and unloads the
  // dialog it kept disabled.
  d.FUNC43_EXECUTE_END();
  EXPECT_EQ(s.Async_Id, 0);
  EXPECT_FALSE(d.IsLoaded());
}

TEST_F(TransferModesTest, RoomCheckCountsTheTargetList) {
  Begin();
  mainwin::Remote& r = app->remote();
  common::ProgramState& s = app->state();
  const fs::path file = Put("NEW.BIN", "x");
  // Two names differing only in case, so both rows can reach the disk and only the list comparison
  // decides.
  Put("F2047.BIN", "x");
  Put("f2047.bin", "x");
  struct Case {
    const char* what;
    bool ctrl;
    int count;
    const char* name;
    const char* refusal;  // nullptr: the copy goes ahead
  };
  // The limit is 2048 names: 2047 pass, and 2048 refuse with 206 unless the name is already listed
  // exactly. "F2047.BIN" matches the last fill, but "f2047.bin" does not, so this count compares
  // case-sensitively; the control area refuses with 205.
  const Case cases[] = {
      {"2047 names", false, 2047, "NEW.BIN", nullptr},
      {"full", false, 2048, "NEW.BIN", "206:Current Module File Full"},
      {"full, same name", false, 2048, "F2047.BIN", nullptr},
      {"full, other case", false, 2048, "f2047.bin", "206:Current Module File Full"},
      {"control area full", true, 2048, "NEW.BIN", "205:Control File Full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    s.Ctrl_Area = c.ctrl;
    // Only the list of the target area gets entries, so a pass shows the check reads the area that
    // Ctrl_Area selects.
    Fill(r.PC_file, c.ctrl ? 0 : c.count, "F2047.BIN");
    Fill(r.R_list, c.ctrl ? c.count : 0, "F2047.BIN");
    const bool ok = Automation("dosfile_download", (folder / c.name).string());
    if (c.refusal) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(s.Com_Err_Msg, c.refusal);
      // A refusal runs no engine and leaves no dialog loaded.
      EXPECT_TRUE(calls.empty());
      EXPECT_FALSE(dlg().IsLoaded());
    } else {
      EXPECT_EQ(calls.size(), 1u) << s.Com_Err_Msg;
    }
  }
  s.Ctrl_Area = false;
  // The operator sees the message, and the dialog stays.
  Fill(r.PC_file, 2048);
  hostfile::File& d = Open("FUNC 43");
  Pick(d, "NEW.BIN");
  boxes.shown.clear();
  // The operator's refusal is shown in a "File Load" box, and the dialog stays open for another
  // try.
  d.File_RW.UserClick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "206:Current Module File Full");
  EXPECT_EQ(boxes.shown[0].title, "File Load");
  EXPECT_TRUE(d.IsLoaded());
  (void)file;
}

TEST_F(TransferModesTest, OverwriteQuestionLooksAtTheTargetAreasList) {
  Begin();
  mainwin::Remote& r = app->remote();
  common::ProgramState& s = app->state();
  Put("SAME.BIN", "x");
  struct Case {
    const char* what;
    bool ctrl;
    const char* module_files;
    const char* control_files;
    bool asked;
  };
  // PC_file is read for the module area and R_list for the control area. The first row lists
  // "same.bin" and still asks, so this question ignores case, unlike the room check above.
  const Case cases[] = {
      {"module file", false, "same.bin", "OTHER.BIN", true},
      {"control file, module target", false, "OTHER.BIN", "SAME.BIN", false},
      {"control file, control target", true, "OTHER.BIN", "SAME.BIN", true},
      {"module file, control target", true, "SAME.BIN", "OTHER.BIN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    s.Ctrl_Area = c.ctrl;
    r.PC_file.Clear();
    r.PC_file.AddItem(c.module_files);
    r.R_list.Clear();
    r.R_list.AddItem(c.control_files);
    hostfile::File& d = Open("FUNC 43");
    Pick(d, "SAME.BIN");
    boxes.shown.clear();
    boxes.answers = {platform::kIdCancel};
    d.File_RW.UserClick();
    if (c.asked) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, (folder / "SAME.BIN").string() + "\rOver Write ?");
      EXPECT_EQ(boxes.shown[0].title, "File Save");
      EXPECT_TRUE(calls.empty());
      EXPECT_TRUE(d.IsLoaded());
      // Unloaded after the cancelled question so the next row opens a fresh dialog.
      d.Unload();
    } else {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(calls.size(), 1u);
    }
    boxes.answers.clear();
  }
  s.Ctrl_Area = false;
}

TEST_F(TransferModesTest, CopyRefusesAForbiddenName) {
  Begin();
  // "A;B.BIN" does not exist either, so getting 116 rather than 100 shows the name check runs
  // before the existence check.
  EXPECT_FALSE(Automation("dosfile_download", (folder / "A;B.BIN").string()));
  EXPECT_EQ(app->state().Com_Err_Msg, "116:File Name Error");
  EXPECT_FALSE(Automation("dosfile_download", (folder / "GONE.BIN").string()));
  EXPECT_EQ(app->state().Com_Err_Msg, "100:File not found.");
  EXPECT_TRUE(calls.empty());
}

// ------------------------------------------------------ FUNC 45 and 4B ---

TEST_F(TransferModesTest, ModuleEngineFollowsProgrammer) {
  struct Case {
    const char* what;
    bool serial;
    char kind;
    int gen;
    bool module_info;
    const char* module;
    const char* engine;
  };
  // Engine choice: 'P' gen 0 with "00FF" uses Cm_Send; module "0100", 'D' gen 1 with "0000" and
  // 'C' gen 2 with "00FF" all use Cm_Bin_Send; serial uses Cm_Send.
  const Case cases[] = {
      {"old module, model 0", false, 'P', 0, true, "00FF", "Cm_Send"},
      {"module 0100", false, 'P', 0, true, "0100", "Cm_Bin_Send"},
      {"model 1, no module", false, 'D', 1, true, "0000", "Cm_Bin_Send"},
      {"model 2, old module", false, 'C', 2, true, "00FF", "Cm_Bin_Send"},
      {"serial", true, 'C', 2, true, "0100", "Cm_Send"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config config = appbench::DeviceOf(c.kind, c.gen);
    config.module_ver = c.module;
    config.module_info = c.module_info;
    if (c.serial)
      BeginSerial(config);
    else
      Begin(config);
    const fs::path file = Put("M.CM", "module");
    EXPECT_TRUE(Automation("control_module_download", file.string()));
    ASSERT_EQ(calls.size(), 1u) << app->state().Com_Err_Msg;
    EXPECT_EQ(calls[0], std::string(c.engine) + " " + file.string());
    // After a client's module load, no dialog is left loaded and Func_Name is cleared.
    EXPECT_FALSE(dlg().IsLoaded());
    EXPECT_EQ(app->state().Func_Name, "");
  }
}

TEST_F(TransferModesTest, ModuleLoadRefusalsKeepTheOperatorsDialog) {
  Begin();
  hostfile::File& d = Open("FUNC 45");
  // The typed name holds non-ASCII bytes; the click shows two boxes, the first "File Name ?" and
  // the second titled "File Save", and sends nothing.
  d.Text1.SetText("N\xC3\xA4.CM");
  d.File_RW.UserClick();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "File Name ?");
  EXPECT_EQ(boxes.shown[1].title, "File Save");
  EXPECT_TRUE(d.IsLoaded());
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(Automation("control_module_download", (folder / "NONE.CM").string()));
  EXPECT_EQ(app->state().Com_Err_Msg, "100:File not found.");
}

TEST_F(TransferModesTest, ModuleSaveHandsOverToTheDeviceToHostDialog) {
  Begin();
  // The stub records the mode and the typed name it is handed, then marks a failure through
  // Com_Err_Msg.
  host->engines().MovraFile_File_RW_Click = [this] {
    calls.push_back("MovraFile " + app->state().Func_Name + " " + dlg().Text1.Text());
    app->state().Com_Err_Msg = "failed";
  };
  hostfile::File& d = Open("FUNC 4B");
  d.Text1.SetText("SAVE.CM");
  d.File_RW.UserClick();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "MovraFile FUNC 4B SAVE.CM");
  EXPECT_FALSE(d.IsLoaded());
  // The failed save keeps the mode for the next try.
  EXPECT_EQ(app->state().Func_Name, "FUNC 4B");
}

}  // namespace

namespace {

TEST_F(TransferModesTest, ParameterMethodsRunTheirModes) {
  Begin();
  const std::string path = (folder / "CLIENT.PRM").string();
  // The upload must create the file; the download and the failed download after it must leave its
  // bytes as saved.
  EXPECT_TRUE(Automation("parameter_upload", path)) << app->state().Com_Err_Msg;
  ASSERT_TRUE(fs::exists(path));
  const std::string saved = dialogbench::ReadAll(path);
  EXPECT_TRUE(Automation("parameter_download", path)) << app->state().Com_Err_Msg;
  EXPECT_FALSE(dlg().IsLoaded());
  EXPECT_FALSE(Automation("parameter_download", (folder / "NONE.PRM").string()));
  EXPECT_FALSE(app->state().Com_Err_Msg.empty());
  EXPECT_EQ(dialogbench::ReadAll(path), saved);
}

}  // namespace
