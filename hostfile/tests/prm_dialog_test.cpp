// The host-file dialog in its parameter-file modes, on a whole application
// against the in-process simulated programmer: saving, loading for offline
// editing and downloading PRM files, and what a refused file leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/hexname.h"
#include "hostfile/host_file.h"
#include "mainwin/tests/app_bench.h"
#include "params/group_list.h"
#include "params/prm_file.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using params::kBlockLines;
using params::kLineChars;

using testsupport::ReadAll;

using testsupport::WriteAll;

// The PRM file of images as they stand (upload lines rebuilt on a copy).
std::string PrmOf(params::ParamImages images) {
  // images is a copy, so the caller's tables are not touched; the content is taken after the
  // upload lines are rebuilt.
  params::SendBuf_Make(images);
  return params::Prm_Content(images);
}

// The 68-byte record r (from 0) of a file content.
std::string Record(const std::string& content, std::size_t r) {
  // For example, r = 31 starts at 31 * 68 = 2108, one of the 64-line file's last block-one
  // records; substr stops short at the end of a cut content.
  return content.substr(r * kLineChars, kLineChars);
}

// A name padded to the 40-byte field form that the tables compare against.
std::string Name40(const std::string& name) { return common::MojiToByte(name, 40); }

// The send buffers of both blocks as they were when an upload was asked for.
struct Upload {
  std::array<std::string, kBlockLines> SendBuf1, SendBuf2;
};

class PrmDialogTest : public appbench::AppBench {
 public:
  // host is dropped before Serve and Start replace the application it was built on.
  void Begin(devsim::Config config) {
    host.reset();
    Serve(std::move(config));
    Start();
    host = std::make_unique<hostfile::HostFile>(*app);
    // Uploads are recorded and answered with upload_ok, so no parameters reach the device unless a
    // test puts the real upload back.
    host->prm().services().Para_Send = [this] {
      uploads.push_back({app->images().SendBuf1, app->images().SendBuf2});
      return upload_ok;
    };
    fs::create_directories(folder);
    boxes.shown.clear();
  }

  // The dialog shown in a mode, every folder of the modes set to `folder`.
  hostfile::File& Open(const std::string& mode, std::int16_t exec_code = common::op::Window) {
    common::ProgramState& s = app->state();
    s.Func_Name = mode;
    s.Exec_Code = exec_code;
    s.Dir_Func62 = s.Dir_Func61 = s.Dir_Prm_Load = folder.string();
    hostfile::File& dlg = host->file();
    dlg.Show();
    return dlg;
  }

  // Picks the file in the dialog's list, as the operator does.
  void Pick(hostfile::File& dlg, const std::string& name) {
    dlg.File1.Refresh();
    for (int i = 0; i < dlg.File1.ListCount(); ++i)
      if (dlg.File1.List(i) == name) dlg.File1.UserSelect(i);
    ASSERT_EQ(dlg.Text1.Text(), name);
  }

  params::ParamImages& images() { return app->images(); }

  fs::path folder = dir.path() / "prm";
  std::unique_ptr<hostfile::HostFile> host;
  std::vector<Upload> uploads;
  bool upload_ok = true;
};

// What the tables hold, to show that a refused operation left them alone.
struct Tables {
  // Text copies of every table a parameter operation might change, together with the device
  // generation.
  explicit Tables(const params::ParamImages& i)
      : rcv1(i.Rcv_Lines1.text()),
        rcv2(i.Rcv_Lines2.text()),
        blk1(i.Prm_Blk1.text()),
        blk2(i.Prm_Blk2.text()),
        send1(i.SendBuf1),
        send2(i.SendBuf2),
        gen(i.Dev_Gen) {}
  // The defaulted comparison covers every member, so one changed line or a changed generation
  // fails it.
  bool operator==(const Tables&) const = default;
  std::string rcv1, rcv2, blk1, blk2;
  std::array<std::string, kBlockLines> send1, send2;
  int gen;
};

// ------------------------------------------------------------ dispatch ---

TEST_F(PrmDialogTest, ModeSetsUpDialogAndOkRunsItsProcedure) {
  Begin(appbench::DeviceOf('P', 0));
  struct Case {
    const char* mode;
    const char* caption;
    bool locked;
    std::string common::ProgramState::*dir;
    const char* title;  // of the empty-name refusal: tells which procedure ran
  };
  const Case cases[] = {
      {"HD to Save", "Parameter Save to HD", false, &common::ProgramState::Dir_Func62, "File Save"},
      {"FUNC 62", "Parameter Save to HD", false, &common::ProgramState::Dir_Func62, "File Save"},
      {"FUNC 61", "Parameter Load from HD", true, &common::ProgramState::Dir_Func61, "File Send"},
      {"PRM_LOAD", "Parameter Load from HD", true, &common::ProgramState::Dir_Prm_Load,
       "Parameter File Load"},
  };
  // A folder distinct from folder, so each mode is seen to read its own last-folder member.
  const fs::path own = dir.path() / "own";
  fs::create_directories(own);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    common::ProgramState& s = app->state();
    s.Func_Name = c.mode;
    s.Exec_Code = common::op::Window;
    s.Dir_Func62 = s.Dir_Func61 = s.Dir_Prm_Load = folder.string();
    s.*c.dir = own.string();
    hostfile::File& dlg = host->file();
    dlg.Show();
    EXPECT_EQ(dlg.Caption(), std::string("File name (") + c.caption + ")");
    EXPECT_EQ(dlg.Text1.Locked(), c.locked);
    EXPECT_EQ(dlg.File1.Pattern(), "*.prm");
    EXPECT_EQ(fs::path(dlg.Dir1.Path()), own);
    EXPECT_EQ(fs::path(dlg.File1.Path()), own);

    // Cleared after showing so the assertion below can see OK write the folder back before running
    // the procedure.
    s.*c.dir = "";
    boxes.shown.clear();
    s.Para_Edit = 1;
    // OK with an empty name: the refusal box's title tells which procedure ran, and the dialog,
    // controls, mode and edit flag stay as they were.
    dlg.File_RW_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "File Name ?");
    EXPECT_EQ(boxes.shown[0].title, c.title);
    EXPECT_EQ(fs::path(s.*c.dir), own) << "the folder is recorded before the procedure runs";
    EXPECT_TRUE(dlg.IsLoaded());
    EXPECT_TRUE(dlg.File_RW.Enabled() && dlg.CANCEL.Enabled() && dlg.Text1.Enabled());
    EXPECT_EQ(s.Func_Name, c.mode);
    EXPECT_EQ(s.Para_Edit, 1);
    dlg.Unload();
  }
}

TEST_F(PrmDialogTest, CancelLeavesEditModeOnlyInOfflineLoad) {
  Begin(appbench::DeviceOf('P', 0));
  for (const char* mode : {"PRM_LOAD", "FUNC 61", "HD to Save"}) {
    SCOPED_TRACE(mode);
    app->state().Edit_Mode = 1;
    hostfile::File& dlg = Open(mode);
    dlg.CANCEL.UserClick();
    EXPECT_FALSE(dlg.IsLoaded());
    // Only the offline load's cancel drops EDIT mode; the other modes keep it.
    EXPECT_EQ(app->state().Edit_Mode, std::string(mode) == "PRM_LOAD" ? 0 : 1);
  }
}

// -------------------------------------------------- save and offline load ---

TEST_F(PrmDialogTest, SavedFileLoadsBackIntoEditMode) {
  struct Case {
    const char* what;
    devsim::Config device;
    std::size_t records;
  };
  // A one-block device saves 32 records and a two-block device 64, for example 64 * 68 = 4352
  // bytes.
  const Case cases[] = {{"one block", appbench::DeviceOf('P', 0), 32},
                        {"two blocks", appbench::DeviceOf('D', 1), 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(c.device);
    // Removed so the save asks no overwrite question.
    fs::remove(folder / "ROUND.PRM");
    const std::string blk1 = images().Prm_Blk1.text(), blk2 = images().Prm_Blk2.text();
    const int gen = images().Dev_Gen;

    hostfile::File& dlg = Open("FUNC 62");
    // Surrounding spaces are trimmed and ".PRM" added, so the file is ROUND.PRM.
    dlg.Text1.SetText("  ROUND  ");
    // A successful save clears the pending-edit flag.
    app->state().Para_Edit = 1;
    dlg.File_RW.UserClick();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(dlg.IsLoaded());
    EXPECT_EQ(app->state().Func_Name, "");
    EXPECT_EQ(app->state().Para_Edit, 0);
    const fs::path saved = folder / "ROUND.PRM";
    ASSERT_EQ(fs::file_size(saved), c.records * kLineChars);

    // Spoil what the load must rebuild.
    images().Rcv_Lines1.AssignAll("");
    images().Rcv_Lines2.AssignAll("");
    images().Prm_Blk1.AssignAll(std::string(blk1.size(), '0'));
    // The generation is flipped so it must come back from the file.
    images().Dev_Gen = gen == 0 ? 1 : 0;

    hostfile::File& load = Open("PRM_LOAD");
    Pick(load, "ROUND.PRM");
    load.File_RW.UserClick();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(load.IsLoaded());
    EXPECT_EQ(app->state().Edit_Mode, 1);
    EXPECT_EQ(images().Dev_Gen, gen);
    EXPECT_EQ(images().Prm_Blk1.text(), blk1);
    // Block 2 is only checked for the two-block device.
    if (gen != 0) {
      EXPECT_EQ(images().Prm_Blk2.text(), blk2);
    }
    EXPECT_EQ(app->remote().Caption(), "Edit Mode / " + (folder / "ROUND.PRM").string());
    EXPECT_EQ(app->remote().CNT_CD.Caption(), "MVR_SAMPLE");
  }
}

TEST_F(PrmDialogTest, FailedSaveKeepsOldFileAndDialog) {
  Begin(appbench::DeviceOf('P', 0));
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    bool refuse_commit;
  };
  const Case cases[] = {
      {"write abandoned before it takes the old file's place",
       [](const fs::path& p) { WriteAll(p, "old content"); }, true},
      {"target is a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = folder / "OLD.PRM";
    fs::remove_all(target);
    ASSERT_NO_FATAL_FAILURE(c.prepare(target));
    // The hook answers false to abandon the write just before it would replace the old file.
    host->prm().Save_Options.before_commit = [&c](const fs::path&) { return !c.refuse_commit; };

    hostfile::File& dlg = Open("HD to Save");
    dlg.Text1.SetText("OLD.PRM");
    app->state().Para_Edit = 1;
    boxes.shown.clear();
    // The overwrite question is answered yes.
    boxes.answers = {platform::kIdOk};  // overwrite
    dlg.File_RW_Click();

    // A folder is no file to overwrite: refused before the question.
    ASSERT_EQ(boxes.shown.size(), c.refuse_commit ? 2u : 1u);
    if (c.refuse_commit) {
      EXPECT_EQ(boxes.shown[0].text, target.string() + "\rOver Write ?");
      EXPECT_EQ(boxes.shown[0].style, 49);
    }
    EXPECT_EQ(boxes.shown.back().text, target.string() + "\r\n is not accessible.");
    EXPECT_EQ(boxes.shown.back().title, "Save");
    EXPECT_TRUE(dlg.IsLoaded());
    EXPECT_EQ(app->state().Para_Edit, 1);
    EXPECT_EQ(app->state().Func_Name, "HD to Save");
    if (c.refuse_commit)
      EXPECT_EQ(ReadAll(target), "old content");
    else
      EXPECT_TRUE(fs::is_directory(target / "inside"));
    dlg.Unload();
  }
  // Options reset so later tests save normally.
  host->prm().Save_Options = {};
}

TEST_F(PrmDialogTest, SaveDecodesTheWindowOnlyForTheSaveButton) {
  Begin(appbench::DeviceOf('P', 0));
  struct Case {
    const char* what;
    const char* mode;
    std::int16_t edit_mode;
    int tab;
    bool edited;  // the file holds the edit
  };
  const Case cases[] = {
      {"save button, edited tab on show", "HD to Save", 0, params::kTabTarget1, true},
      {"save button, another tab on show", "HD to Save", 0, params::kTabBasic, false},
      {"save button in EDIT mode", "HD to Save", 1, params::kTabBasic, true},
      {"parameter save", "FUNC 62", 0, params::kTabTarget1, false},
  };
  const std::string old_mcu = images().Prm_Blk1.Get(params::blk1::MCU_Type);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Block 1's MCU field is restored each case, so only this case's save can carry the edit.
    images().Prm_Blk1.Set(params::blk1::MCU_Type, old_mcu);
    app->state().Edit_Mode = c.edit_mode;
    // MCU_Type is edited on its own tab, and then the tab under test is brought up.
    app->remote().SSTab1.SetTab(params::kTabTarget1);
    app->remote().MCU_Type.SetText("EDITED");
    app->remote().SSTab1.SetTab(c.tab);
    // A new name each case, so no overwrite question arises.
    const std::string name = "S" + std::to_string(n++) + ".PRM";

    hostfile::File& dlg = Open(c.mode);
    dlg.Text1.SetText(name);
    dlg.File_RW_Click();
    EXPECT_FALSE(dlg.IsLoaded());
    // The saved file's block 1 is rebuilt to read back its MCU field.
    params::FixedText saved = params::HexRecord(params::blk1::kBytes);
    saved.AssignAll(params::AssembleImage(ReadAll(folder / name), kBlockLines));
    EXPECT_EQ(saved.Get(params::blk1::MCU_Type),
              c.edited ? common::MojiToByte("EDITED", 40) : old_mcu);
    if (c.edit_mode != 0) {
      EXPECT_EQ(app->remote().Caption(), "Edit Mode / " + (folder / name).string());
    }
  }
}

TEST_F(PrmDialogTest, NameWithoutDotGetsExtension) {
  Begin(appbench::DeviceOf('P', 0));
  const std::pair<const char*, const char*> cases[] = {
      {"PLAIN", "PLAIN.PRM"}, {"v1.2", "v1.2"}, {".prm", ".prm"}, {"A.B.C", "A.B.C"}};
  for (const auto& [typed, saved] : cases) {
    SCOPED_TRACE(typed);
    hostfile::File& dlg = Open("FUNC 62");
    dlg.Text1.SetText(typed);
    dlg.File_RW_Click();
    EXPECT_TRUE(fs::is_regular_file(folder / saved));
  }
}

TEST_F(PrmDialogTest, AutomationSaveTakesClientsPathAsItStands) {
  Begin(appbench::DeviceOf('D', 1));
  const fs::path target = folder / "client.bin";
  WriteAll(target, "replaced without a question");
  // On the automation road the client's path is used as given: no extension, no overwrite
  // question.
  app->state().Com_Path = target.string();
  hostfile::File& dlg = Open("FUNC 62", common::op::parameter_upload);
  dlg.File_RW_Click();
  EXPECT_TRUE(boxes.shown.empty());
  // The two-block device gives 64 records.
  EXPECT_EQ(fs::file_size(target), 64 * kLineChars);
  EXPECT_FALSE(dlg.IsLoaded());
  EXPECT_EQ(app->state().Func_Name, "");

  // A pending command that failed in the connection check ends the save
  // with the dialog as it is and nothing written.
  host->prm().services().COMM_TEST_GO = [] { return 3; };
  fs::remove(target);
  hostfile::File& again = Open("FUNC 62", common::op::parameter_upload);
  again.File_RW_Click();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(again.IsLoaded());
  EXPECT_EQ(app->state().Func_Name, "FUNC 62");
}

TEST_F(PrmDialogTest, OneBlockDeviceGetsOnlyBlockOne) {
  Begin(appbench::DeviceOf('P', 0));
  params::ParamImages copy = images();
  // A two-block file is offered to a one-block device.
  copy.Dev_Gen = 1;
  const std::string file = PrmOf(copy);
  WriteAll(folder / "TWO.PRM", file);
  const auto send2 = images().SendBuf2;
  hostfile::File& dlg = Open("FUNC 61");
  Pick(dlg, "TWO.PRM");
  dlg.File_RW_Click();
  ASSERT_EQ(uploads.size(), 1u);
  // Record 31 is block one's last line, and it is sent as the file holds it.
  EXPECT_EQ(uploads[0].SendBuf1[31], Record(file, 31));
  // Block 2 of the file is not sent, and the device generation stays one-block.
  EXPECT_EQ(uploads[0].SendBuf2, send2);
  EXPECT_EQ(images().Dev_Gen, 0);
}

TEST_F(PrmDialogTest, OverwriteCancelledWritesNothing) {
  Begin(appbench::DeviceOf('P', 0));
  WriteAll(folder / "KEEP.PRM", "kept");
  hostfile::File& dlg = Open("FUNC 62");
  dlg.Text1.SetText("KEEP");
  boxes.answers = {platform::kIdCancel};
  dlg.File_RW_Click();
  // The name box shows the name with ".PRM" added, even though cancelling the overwrite wrote
  // nothing.
  EXPECT_EQ(dlg.Text1.Text(), "KEEP.PRM");
  EXPECT_TRUE(dlg.IsLoaded());
  EXPECT_EQ(ReadAll(folder / "KEEP.PRM"), "kept");
  EXPECT_EQ(app->state().Func_Name, "FUNC 62");
}

TEST_F(PrmDialogTest, RefusedOfflineLoadLeavesTablesAlone) {
  Begin(appbench::DeviceOf('D', 1));
  std::string good = PrmOf(images());
  good.resize(32 * kLineChars);  // a one-block file would change the generation
  auto replace = [](std::string s, std::size_t pos, const std::string& with) {
    return s.replace(pos, with.size(), with);
  };
  // Record 31 with a check byte one off.
  std::string bad_sum = good;
  // Character 65 of a record is part of its check; flipping it between '0' and '1' keeps it a hex
  // digit with the wrong value.
  bad_sum[31 * kLineChars + 65] = bad_sum[31 * kLineChars + 65] == '0' ? '1' : '0';
  // A 'G' in record 3's data.
  std::string not_hex = replace(good, 3 * kLineChars + 10, "G");
  std::string long_line = good;
  // A space before record 4's line end makes a 67-character line.
  long_line.insert(4 * kLineChars + 66, " ");
  std::string gap = good;
  // An empty line before record 5.
  gap.insert(5 * kLineChars, "\r\n");

  struct Case {
    const char* what;
    const char* name;
    std::string content;  // not written for "NONE.PRM"
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {"check byte wrong in the last record", "SUM.PRM", bad_sum, "Wrong File", "Error"},
      {"digit that is not hex", "HEX.PRM", not_hex, params::kIrregularParameters, "File Open"},
      {"truncated inside a record", "CUT.PRM", good.substr(0, 31 * kLineChars + 40),
       params::kIrregularParameters, "File Open"},
      {"line of 67 characters", "LONG.PRM", long_line, params::kIrregularParameters, "File Open"},
      {"empty line between records", "GAP.PRM", gap, params::kIrregularParameters, "File Open"},
      {"no data line", "EMPTY.PRM", "", params::kIrregularParameters, "File Open"},
      {"no such file", "NONE.PRM", "", "File Name ?", "Parameter File Load"},
  };
  const std::string caption = app->remote().Caption();
  // One snapshot for all cases: no refusal may change any table.
  const Tables before(images());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.name) != "NONE.PRM") WriteAll(folder / c.name, c.content);
    hostfile::File& dlg = Open("PRM_LOAD");
    dlg.Text1.SetText(c.name);
    boxes.shown.clear();
    dlg.File_RW_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].title, c.title);
    EXPECT_TRUE(dlg.IsLoaded());
    EXPECT_TRUE(Tables(images()) == before);
    EXPECT_EQ(app->state().Edit_Mode, 0);
    EXPECT_EQ(app->remote().Caption(), caption);
    dlg.Unload();
  }
}

TEST_F(PrmDialogTest, OfflineLoadOfPartialSecondBlockKeepsTheRest) {
  Begin(appbench::DeviceOf('P', 0));
  params::ParamImages copy = images();
  copy.Dev_Gen = 1;
  copy.Prm_Blk2.AssignAll(std::string(copy.Prm_Blk2.size(), 'a'));
  std::string content = PrmOf(copy);
  // 40 records are block 1 plus the first eight lines of block 2.
  content.resize(40 * kLineChars);  // block 1 and eight lines of block 2, lower case
  // Hex letters turned to lower case must still be accepted.
  for (char& ch : content)
    if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
  WriteAll(folder / "PART.PRM", content);
  const std::string rcv2 = images().Rcv_Lines2.text();

  hostfile::File& dlg = Open("PRM_LOAD");
  Pick(dlg, "PART.PRM");
  dlg.File_RW_Click();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(app->state().Edit_Mode, 1);
  EXPECT_EQ(images().Dev_Gen, 1);
  for (std::size_t i = 0; i < kBlockLines; ++i) {
    const std::string slot = images().Rcv_Lines2.Slice(i * kLineChars, 66);
    if (i < 8)
      EXPECT_EQ(slot, Record(content, 32 + i).substr(0, 66)) << i;
    else
      EXPECT_EQ(slot, rcv2.substr(i * kLineChars, 66)) << i;
  }
}

// ----------------------------------------------------------- download ---

class PrmDownloadTest : public PrmDialogTest {
 public:
  // A device with two blocks and a file of its own table with another MCU
  // name, so that a taken file shows in the images.
  void SetUp() override {
    Begin(appbench::DeviceOf('D', 1));
    params::ParamImages copy = images();
    // A different MCU name, so a taken file shows in the images and the window.
    copy.Prm_Blk1.Set(params::blk1::MCU_Type, common::MojiToByte("NEW MCU", 40));
    file = PrmOf(copy);
  }

  // Writes the file, opens the download mode, picks it and presses OK with no boxes left from
  // before.
  hostfile::File& Download(const std::string& name, const std::string& content) {
    WriteAll(folder / name, content);
    hostfile::File& dlg = Open("FUNC 61");
    Pick(dlg, name);
    boxes.shown.clear();
    dlg.File_RW_Click();
    return dlg;
  }

  std::string file;
};

TEST_F(PrmDownloadTest, FileOfDevicesModuleIsUploadedAndShown) {
  hostfile::File& dlg = Download("SAME.PRM", file);
  EXPECT_TRUE(boxes.shown.empty());
  ASSERT_EQ(uploads.size(), 1u);
  for (std::size_t i = 0; i < kBlockLines; ++i) {
    EXPECT_EQ(uploads[0].SendBuf1[i], Record(file, i)) << i;
    // Block 2's lines are the file's records 32 to 63.
    EXPECT_EQ(uploads[0].SendBuf2[i], Record(file, 32 + i)) << i;
  }
  EXPECT_FALSE(dlg.IsLoaded());
  EXPECT_EQ(app->state().Func_Name, "");
  EXPECT_EQ(app->state().Para_Edit, 0);
  EXPECT_EQ(fs::path(app->state().Dir_Func61), folder);
  EXPECT_EQ(app->remote().MCU_NM.Caption(), "NEW MCU");
  // The received lines of block 2 assemble to the block table itself.
  EXPECT_EQ(params::AssembleImage(images().Rcv_Lines2.text(), kBlockLines),
            images().Prm_Blk2.text());
}

TEST_F(PrmDownloadTest, IncompleteFileIsRefusedBeforeAnythingIsSent) {
  std::string long_line = file;
  long_line.insert(7 * kLineChars + 66, " ");
  std::string gap = file;
  // Record 40 is replaced by an empty line.
  gap.replace(40 * kLineChars, kLineChars, "\r\n");
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"line of 67 characters", long_line},
      {"one block for a device with two", file.substr(0, 32 * kLineChars)},
      {"empty line in block 2", gap},
      {"more than 64 lines", file + Record(file, 0)},
  };
  const Tables before(images());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hostfile::File& dlg = Download("BAD.PRM", c.content);
    EXPECT_TRUE(uploads.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "202:Download File Unmatching.");
    EXPECT_EQ(boxes.shown[0].title, "File Send");
    EXPECT_TRUE(dlg.IsLoaded());
    EXPECT_EQ(app->state().Func_Name, "FUNC 61");
    EXPECT_TRUE(Tables(images()) == before);
    dlg.Unload();
  }

  // The automation path reports the same refusal to the client.
  app->state().Com_Path = (folder / "BAD.PRM").string();
  hostfile::File& dlg = Open("FUNC 61", common::op::parameter_download);
  boxes.shown.clear();
  dlg.File_RW_Click();
  EXPECT_TRUE(uploads.empty());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(app->state().Com_Err_Msg, "202:Download File Unmatching.");
  EXPECT_FALSE(dlg.IsLoaded());
}

TEST_F(PrmDownloadTest, ProgrammerDecidesOnTheUpload) {
  // The real upload goes to the simulated device, so the device decides whether the file is taken.
  host->prm().services().Para_Send = [this] { return app->upload().Para_Send(); };
  std::string bad_check = file;
  // Character 64 of record 5 is flipped, giving that line a wrong check.
  bad_check[5 * kLineChars + 64] = bad_check[5 * kLineChars + 64] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string content;
    bool taken;
  };
  const Case cases[] = {{"good file", file, true}, {"a line with a wrong check", bad_check, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tables before(images());
    // The device's block 1 as hex, compared after the download.
    const std::string device_before = appbench::Hex(DeviceTable().block1.data(), 1024);
    hostfile::File& dlg = Download("UP.PRM", c.content);
    EXPECT_FALSE(dlg.IsLoaded());
    const std::string device_after = appbench::Hex(DeviceTable().block1.data(), 1024);
    if (c.taken) {
      EXPECT_TRUE(boxes.shown.empty());
      // A taken file leaves the device holding the file's assembled block 1, and the images follow
      // it.
      EXPECT_EQ(device_after, params::AssembleImage(file, kBlockLines));
      EXPECT_EQ(images().Prm_Blk1.text(), device_after);
      EXPECT_EQ(app->state().Func_Name, "");
    } else {
      ASSERT_FALSE(boxes.shown.empty());
      EXPECT_EQ(boxes.shown[0].text, "205:Parameter Sum Error");
      EXPECT_EQ(device_after, device_before);
      EXPECT_TRUE(Tables(images()) == before);
      EXPECT_EQ(app->state().Func_Name, "FUNC 61");
    }
  }
}

TEST_F(PrmDownloadTest, FailedUploadKeepsTables) {
  // The upload is asked for but fails, so the tables, the mode name and the edit flag stay, and
  // the dialog still closes.
  upload_ok = false;
  const Tables before(images());
  app->state().Para_Edit = 1;
  hostfile::File& dlg = Download("SAME.PRM", file);
  EXPECT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(Tables(images()) == before);
  EXPECT_FALSE(dlg.IsLoaded());
  EXPECT_EQ(app->state().Func_Name, "FUNC 61");
  EXPECT_EQ(app->state().Para_Edit, 1);
}

TEST_F(PrmDialogTest, HostLinkSwitchReopensWithDownloadedSettings) {
  struct Case {
    const char* what;
    std::int16_t exec_code;
  };
  const Case cases[] = {{"operator", common::op::Window},
                        {"automation client", common::op::parameter_download}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.reset();
    ServeSerial(appbench::DeviceOf('P', 0));
    // With the default at 0 the host link opens at 9600.
    Ini("HOST_BAUD", "HOST_BAUD_DEF", "0");
    Start();
    host = std::make_unique<hostfile::HostFile>(*app);
    host->prm().services().Para_Send = [] { return true; };
    fs::create_directories(folder);
    ASSERT_EQ(app->remote().Baud.Text(), "9600");

    params::ParamImages copy = images();
    // This file's baud setting ends as 57600 in the window and as 3 in the ini, and the link is
    // open again afterwards.
    copy.Prm_Blk1.Set(params::blk1::Baud, "0003");
    WriteAll(folder / "FAST.PRM", PrmOf(copy));
    app->state().Com_Path = (folder / "FAST.PRM").string();
    hostfile::File& dlg = Open("FUNC 61", c.exec_code);
    dlg.Text1.SetText("FAST.PRM");
    boxes.shown.clear();
    dlg.File_RW_Click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(app->state().Com_Err_Msg, "");
    EXPECT_EQ(app->state().Func_Name, "");
    EXPECT_FALSE(dlg.IsLoaded());
    EXPECT_EQ(app->remote().Baud.Text(), "57600");
    EXPECT_EQ(Ini("HOST_BAUD", "HOST_BAUD_DEF"), "3");
    EXPECT_TRUE(app->PDQComm1().IsOpen());
  }
}

// A group list in which the device's module and another share files.
class PrmGroupTest : public PrmDialogTest {
 public:
  // Writes a group list of two records, each the first 14 characters of a padded name followed by
  // a two-character tag, plus its check line.
  void Group(const std::string& head, const std::string& member) {
    const std::vector<std::string> records = {Name40(head).substr(0, 14) + "3A",
                                              Name40(member).substr(0, 14) + "3B"};
    WriteAll(user / "remote2.ini", "Control module group list\r\nGROUP,MEMBER\r\n" + records[0] +
                                       "\r\n" + records[1] + "\r\n" + params::GrLst_Check(records) +
                                       "2A\r\n");
  }
};

TEST_F(PrmGroupTest, FileOfGroupMemberTakesDevicesModuleName) {
  struct Case {
    const char* what;
    const char* head;
    const char* member;
    bool taken;
  };
  const Case cases[] = {
      {"device heads the group", "MVR_SAMPLE", "OTHER_MODULE", true},
      {"device only a member", "OTHER_MODULE", "MVR_SAMPLE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Group(c.head, c.member);
    uploads.clear();
    Begin(appbench::DeviceOf('P', 0));
    const std::string device_name = images().Prm_Blk1.Get(params::blk1::Cm_Name);
    params::ParamImages copy = images();
    // A file whose module name is the other member of the group.
    copy.Prm_Blk1.Set(params::blk1::Cm_Name, Name40("OTHER_MODULE"));
    const std::string other = PrmOf(copy);
    WriteAll(folder / "OTHER.PRM", other);

    hostfile::File& dlg = Open("FUNC 61");
    Pick(dlg, "OTHER.PRM");
    boxes.shown.clear();
    dlg.File_RW_Click();
    // When the device's module is only a member, the file is refused with no upload.
    if (!c.taken) {
      EXPECT_TRUE(uploads.empty());
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, params::kIrregularParameters);
      EXPECT_EQ(boxes.shown[0].style, platform::kMbExclamation);
      EXPECT_TRUE(dlg.IsLoaded());
      continue;
    }
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(uploads.size(), 1u);
    const std::string line1 = uploads[0].SendBuf1[1];
    // The device's module name replaces the file's in record 1, and that line is rebuilt with its
    // own check.
    EXPECT_EQ(line1.substr(8, 40), device_name);
    EXPECT_EQ(line1, params::Param_Line_Make(line1.substr(0, 64)));
    // Every other record is sent as the file holds it.
    EXPECT_EQ(uploads[0].SendBuf1[2], Record(other, 2));
    EXPECT_EQ(app->remote().CNT_CD.Caption(), "MVR_SAMPLE");
  }
}

}  // namespace
