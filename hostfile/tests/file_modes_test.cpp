// The host-file dialog's modes and the main window's buttons that open it:
// what each mode shows and what its OK runs; each button's guards and the
// mode it opens; the parameter file written from the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hostfile/tests/dialog_bench.h"
#include "params/prm_file.h"

namespace {

using dialogbench::ReadAll;
namespace fs = std::filesystem;

class FileModesTest : public dialogbench::DialogBench {
 public:
  // The window on the screen (its checks' boxes show) with tables that pass
  // the parameter checks.
  void Window() {
    // The window is shown so its checks' boxes appear, and the boxes shown while doing so are
    // dropped.
    mainwin::Remote& r = app->remote();
    r.Show();
    r.TVcc.SetText("3.3");
    boxes.shown.clear();
  }
};

TEST_F(FileModesTest, ModeSetsUpDialogAndOkRunsItsOperation) {
  Begin();
  // With this setting saved, FUNC 41 opens its list on "*.hex", as the table below expects.
  app->settings().SaveSetting("Dir", "Data_Pattern", "*.hex");
  Put("DATA.HEX");
  Put("MOD.CM", "module");
  Put("other.txt", "x");
  struct Case {
    const char* func;
    const char* caption;
    bool locked;
    const char* pattern;  // of the file list
    bool filter;          // filter box shown
    bool list;            // file list shown
    const char* pick;     // picked from the list, or typed when the box is open
    std::string ok;       // what OK ran: an engine with its file, or a box's title
  };
  // Engines receive the folder and name joined with "/", so the expected call texts are built the
  // same way.
  const std::string f = folder.string() + "/";
  const Case cases[] = {
      {"FUNC 41", "Data Load from HD", true, "*.hex", true, true, "DATA.HEX",
       "Pro_Send_start " + f + "DATA.HEX"},
      {"FUNC 42", "Data Save to HD", false, "*.*", false, true, "SAVED.HEX",
       "Command_Send5 " + f + "SAVED.HEX"},
      {"FUNC 43", "File Copy from HD to DOS Area", true, "*.*", true, true, "DATA.HEX",
       "File_bin_Send_start " + f + "DATA.HEX"},
      {"FUNC 45", "Definition Program Load from HD", true, "*.cm", false, true, "MOD.CM",
       "Cm_Bin_Send " + f + "MOD.CM"},
      {"FUNC 4B", "Definition Program Save to HD", false, "*.cm", false, true, "NEW.CM",
       "MovraFile.File_RW_Click"},
      {"FUNC 61", "Parameter Load from HD", true, "*.prm", false, true, "", "box File Send"},
      {"FUNC 62", "Parameter Save to HD", false, "*.prm", false, true, "", "box File Save"},
      {"HD to Save", "Parameter Save to HD", false, "*.prm", false, true, "", "box File Save"},
      {"PRM_LOAD", "Parameter Load from HD", true, "*.prm", false, true, "",
       "box Parameter File Load"},
      {"FUNC C20", "File Copy from HD to DOS Area", true, "*.*", true, true, "", "FUNCC20_EXECUTE"},
      {"FUNC B7", "QIM Folder Load", true, "*.prm;*.hex;*.s", false, false, "", "FUNCB7_EXECUTE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.func);
    calls.clear();
    boxes.shown.clear();
    // Each case opens afresh, so the mode alone decides caption, lock, pattern and visibility.
    hostfile::File& d = Open(c.func);
    EXPECT_EQ(d.Caption(), std::string("File name (") + c.caption + ")");
    EXPECT_EQ(d.Text1.Locked(), c.locked);
    EXPECT_EQ(d.File1.Pattern(), c.pattern);
    EXPECT_EQ(d.Text2.Visible(), c.filter);
    EXPECT_EQ(d.Label2.Visible(), c.filter);
    if (c.filter) {
      EXPECT_EQ(d.Text2.Text(), c.pattern);
    }
    EXPECT_EQ(d.File1.Visible(), c.list);
    EXPECT_EQ(fs::path(d.Dir1.Path()), folder);
    EXPECT_EQ(d.ProgressBar1.Value(), 0);
    if (!c.list) {
      EXPECT_EQ(fs::path(d.Text1.Text()), folder);
    }
    // A locked name box can only be filled from the list; an open one is typed into. An empty pick
    // leaves the name blank, so those modes' OK shows a refusal box whose title names the
    // procedure that ran.
    if (*c.pick) {
      if (c.locked)
        Pick(d, c.pick);
      else
        d.Text1.SetText(c.pick);
    }
    d.File_RW.UserClick();
    // Engine calls come first and box titles after, and only the first thing OK ran is compared.
    std::vector<std::string> ran = calls;
    for (const auto& b : boxes.shown) ran.push_back("box " + b.title);
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.front(), c.ok);
    // Unloaded so the next case's Show starts from a new dialog.
    d.Unload();
  }
}

TEST_F(FileModesTest, OpeningStartsFromTheFilterOfTheLastAcceptedOne) {
  Begin();
  Put("DATA.HEX");
  // A starting engine answering 1 leaves the FUNC 41 and FUNC 43 dialogs loaded, so each case's
  // end is what closes them.
  start_result = 1;
  struct Case {
    const char* func;
    const char* key;
    const char* other_key;
    // What ends the accepted opening after its OK.
    std::function<void(hostfile::File&)> end;
  };
  const Case cases[] = {
      // The transfers' ends close the dialog after clearing Func_Name.
      {"FUNC 41", "Data_Pattern", "File_Pattern",
       [](hostfile::File& d) { d.FUNC41_EXECUTE_END(); }},
      {"FUNC 43", "File_Pattern", "Data_Pattern",
       [](hostfile::File& d) { d.FUNC43_EXECUTE_END(); }},
      // OK left the dialog open; what is typed afterwards is not accepted.
      {"FUNC C20", "File_Pattern", "Data_Pattern",
       [](hostfile::File& d) {
         d.Text2.SetText("c*.*");
         d.CANCEL.UserClick();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.func);
    // Both keys are emptied so the dialog falls back to "*.*" and only the accepted opening can
    // write one.
    app->settings().SaveSetting("Dir", "Data_Pattern", "");
    app->settings().SaveSetting("Dir", "File_Pattern", "");
    hostfile::File& d = Open(c.func);
    EXPECT_EQ(d.Text2.Text(), "*.*");
    // The filter box takes effect on the list at once.
    d.Text2.SetText("*.hex");
    EXPECT_EQ(d.File1.Pattern(), "*.hex");
    Pick(d, "DATA.HEX");
    d.File_RW.UserClick();
    if (d.IsLoaded()) c.end(d);
    ASSERT_FALSE(d.IsLoaded());
    // Only the key of the mode's own family is written; the other stays empty.
    EXPECT_EQ(app->settings().GetSetting("Dir", c.key), "*.hex");
    EXPECT_EQ(app->settings().GetSetting("Dir", c.other_key), "");

    // Openings cancelled or closed by the close box leave it as it was.
    for (const bool close_box : {false, true}) {
      hostfile::File& again = Open(c.func);
      EXPECT_EQ(again.Text2.Text(), "*.hex");
      again.Text2.SetText("a*.*");
      if (close_box)
        again.UserClose();
      else
        again.CANCEL.UserClick();
      ASSERT_FALSE(again.IsLoaded());
    }
    hostfile::File& last = Open(c.func);
    EXPECT_EQ(last.Text2.Text(), "*.hex");
    EXPECT_EQ(last.File1.Pattern(), "*.hex");
    last.File1.Refresh();
    // The stored filter is applied to the list too: of the files in the folder, only DATA.HEX
    // matches.
    EXPECT_EQ(last.File1.ListCount(), 1);
    last.Unload();
    EXPECT_EQ(app->settings().GetSetting("Dir", c.key), "*.hex");
  }
}

TEST_F(FileModesTest, ChangingFolderEmptiesTheNameExceptForAFolderLoad) {
  Begin();
  fs::create_directories(folder / "sub");
  Put("DATA.HEX");
  hostfile::File& d = Open("FUNC 41");
  Pick(d, "DATA.HEX");
  // Changing folder in a file mode empties the name, so a name picked in one folder is never sent
  // from another.
  d.Dir1.SetPath((folder / "sub").string());
  EXPECT_EQ(d.Text1.Text(), "");
  d.Unload();
  hostfile::File& b7 = Open("FUNC B7");
  // In the folder-load mode the name box holds the folder itself.
  b7.Dir1.SetPath((folder / "sub").string());
  EXPECT_EQ(fs::path(b7.Text1.Text()), folder / "sub");
}

TEST_F(FileModesTest, UnknownModeDoesNothingAndGivesTheControlsBack) {
  Begin();
  hostfile::File& d = Open("FUNC 99");
  EXPECT_EQ(d.Caption(), "File name");
  // An unknown mode runs nothing and shows no box, but still hands the buttons and the pointer
  // back.
  d.File_RW.UserClick();
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(d.IsLoaded());
  EXPECT_TRUE(d.File_RW.Enabled());
  EXPECT_TRUE(d.CANCEL.Enabled());
  EXPECT_EQ(d.MousePointer(), platform::kPointerDefault);
}

TEST_F(FileModesTest, LastFolderIsTheFolderOfTheOperation) {
  Begin();
  Put("DATA.HEX");
  hostfile::File& d = Open("FUNC 41");
  // Emptied after opening, so only OK can write the folder back.
  app->state().Dir_Func41 = "";
  Pick(d, "DATA.HEX");
  d.File_RW.UserClick();
  EXPECT_EQ(fs::path(app->state().Dir_Func41), folder);
}

// ------------------------------------------------------------ buttons ---

struct ButtonCase {
  const char* name;
  void (mainwin::Remote::*click)();
  // The mode the dialog is expected to open in when the button is clicked.
  const char* func;  // the mode the dialog opens in
  bool para_guard;   // refused while parameters are unsent
};

const ButtonCase kButtons[] = {
    {"FUNC_41", &mainwin::Remote::FUNC_41_Click, "FUNC 41", true},
    {"FUNC_42", &mainwin::Remote::FUNC_42_Click, "FUNC 42", true},
    {"Command6", &mainwin::Remote::Command6_Click, "FUNC 45", true},
    {"Command10", &mainwin::Remote::Command10_Click, "FUNC 4B", true},
    {"FUNC_61", &mainwin::Remote::FUNC_61_Click, "FUNC 61", true},
    {"FUNC_62", &mainwin::Remote::FUNC_62_Click, "FUNC 62", true},
    {"HD_To_Save", &mainwin::Remote::HD_To_Save_Click, "HD to Save", false},
};

TEST_F(FileModesTest, ButtonsOpenTheirModeUnderTheGuards) {
  Begin();
  Window();
  mainwin::Remote& r = app->remote();
  common::ProgramState& s = app->state();
  struct Seen {
    std::string func;
    std::int16_t exec_code;
    std::string caption;
  };
  std::vector<Seen> seen;
  // The operator cancels each dialog once it stands.
  r.hooks().File_Dialog = [&] {
    loop->Post([&] {
      hostfile::File& d = dlg();
      seen.push_back({s.Func_Name, s.Exec_Code, d.Caption()});
      d.CANCEL.UserClick();
    });
    dlg().ShowModal();
  };
  for (const ButtonCase& b : kButtons) {
    SCOPED_TRACE(b.name);
    // Busy: a window operation, and a client's operation, which sees no box.
    for (std::int16_t busy : {common::op::Window, common::op::file_download}) {
      seen.clear();
      boxes.shown.clear();
      s.Exec_Code = busy;
      (r.*b.click)();
      EXPECT_TRUE(seen.empty());
      // A refused click leaves the busy code as it found it.
      EXPECT_EQ(s.Exec_Code, busy);
      if (busy < 1) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, mainwin::kBusyText);
        EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
        EXPECT_EQ(boxes.shown[0].title, "Movra ERROR");
      } else {
        EXPECT_TRUE(boxes.shown.empty());
      }
    }
    s.Exec_Code = 0;

    // Unsent parameter edits.
    seen.clear();
    boxes.shown.clear();
    // Unsent edits refuse every button except HD_To_Save, which saves them.
    s.Para_Edit = 1;
    (r.*b.click)();
    s.Para_Edit = 0;
    if (b.para_guard) {
      EXPECT_TRUE(seen.empty());
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, mainwin::kParaText);
      EXPECT_EQ(boxes.shown[0].style, platform::kMbQuestion);
      EXPECT_EQ(boxes.shown[0].title, "Parameter set");
    } else {
      EXPECT_EQ(seen.size(), 1u);
    }
    EXPECT_EQ(s.Exec_Code, 0);

    seen.clear();
    boxes.shown.clear();
    // The basic tab is set before each click, so any change of tab comes from the click itself.
    r.SSTab1.SetTab(mainwin::kTabBasic);
    (r.*b.click)();
    ASSERT_EQ(seen.size(), 1u) << testing::PrintToString(Titles());
    EXPECT_EQ(seen[0].func, b.func);
    // While the dialog stands the code is Window, and it is back to 0 after the cancel.
    EXPECT_EQ(seen[0].exec_code, common::op::Window);
    EXPECT_NE(seen[0].caption, "File name");
    EXPECT_EQ(s.Exec_Code, 0);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    EXPECT_EQ(r.MousePointer(), platform::kPointerDefault);
    // Only the definition program's load brings the File Transfer tab up.
    EXPECT_EQ(r.SSTab1.Tab(),
              std::string(b.name) == "Command6" ? mainwin::kTabFileTransfer : mainwin::kTabBasic);
  }
}

TEST_F(FileModesTest, ParameterSaveWithAFailedCheckOpensNoDialog) {
  Begin();
  Window();
  mainwin::Remote& r = app->remote();
  int opened = 0;
  r.hooks().File_Dialog = [&] { ++opened; };
  // A buffer area whose last address lies before its first.
  r.SSTab1.SetTab(params::kTabTransfer);
  r.BA_F5_F.SetText("00001000");
  r.BA_F5_L.SetText("00000010");
  for (void (mainwin::Remote::*click)() :
       {&mainwin::Remote::FUNC_62_Click, &mainwin::Remote::HD_To_Save_Click}) {
    boxes.shown.clear();
    // No edits pending, so only the failed check can refuse.
    app->state().Para_Edit = 0;
    (r.*click)();
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(boxes.shown.empty());
    EXPECT_EQ(app->state().Exec_Code, 0);
  }
}

TEST_F(FileModesTest, SaveToHdAndSaveParameterWriteAParameterFileFromTheWindow) {
  Begin();
  Window();
  mainwin::Remote& r = app->remote();
  app->state().Dir_Func62 = folder.string();
  struct Case {
    const char* name;
    void (mainwin::Remote::*click)();
    bool pending_edit;  // "Save to HD" saves while edits are pending
  };
  const Case cases[] = {{"SAVEPRM", &mainwin::Remote::FUNC_62_Click, false},
                        {"TOHD", &mainwin::Remote::HD_To_Save_Click, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->state().Para_Edit = c.pending_edit ? 1 : 0;
    // Posted before the click; it runs once the modal dialog is up, names the file and presses OK.
    loop->Post([&] {
      hostfile::File& d = dlg();
      ASSERT_TRUE(d.IsModal());
      d.Text1.SetText(c.name);
      d.File_RW.UserClick();
    });
    (r.*c.click)();
    // A name typed without a dot is saved with ".PRM" added.
    const fs::path saved = folder / (std::string(c.name) + ".PRM");
    ASSERT_TRUE(fs::exists(saved)) << testing::PrintToString(Titles());
    const std::string content = ReadAll(saved);
    EXPECT_FALSE(content.empty());
    // The file is made of whole parameter records.
    EXPECT_EQ(content.size() % params::kPrmRecord, 0u);
    EXPECT_FALSE(dlg().IsLoaded());
    EXPECT_EQ(app->state().Exec_Code, 0);
  }
}

}  // namespace
