// The main window's file, module, log and settings buttons: for each,
// its guards and what it hands the dialog it opens (caption, mode, area,
// function, the claim it holds), with the dialogs replaced by recorders.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devfiledlg/tests/dlg_bench.h"

namespace devfiledlg {
namespace {

using appbench::DeviceOf;

// Fixture that swaps every dialog and area hook the buttons can reach for a recorder, so a press
// leaves a line in `seen` instead of opening a window.
class Buttons : public dlgtest::DlgBench {
 protected:
  // Must run after StartDlg: the hooks belong to the remote of the application that StartDlg
  // builds, and a restart would drop them.
  void Record() {
    mainwin::DialogHooks& d = remote().dialog_hooks();
    // Each record ends with the claim and the area flag as they stand when the dialog opens. At
    // step 2 the test sets Exec_Code to 0, so a recorded "|-1|" shows the button took the window
    // claim itself before opening, and "|0|" shows it did not.
    auto note = [this](const std::string& what) {
      const common::ProgramState& s = state();
      seen.push_back(what + "|" + std::to_string(s.Exec_Code) +
                     "|ctrl=" + std::to_string(s.Ctrl_Area));
    };
    // Also records the mode and purge-from-list flag the button set, so caption, mode and flag can
    // be checked in one string.
    d.FUNC123_Show = [this, note](const std::string& caption) {
      note("FUNC123|" + caption + "|" + state().File_Mode +
           "|pfl=" + std::to_string(state().Purge_From_List));
    };
    // When save_from_d_file is set, the recorder leaves File_Mode at "Save" as the named file
    // dialog's Save would. The double click then goes on to open the file and module dialog in
    // Save mode; otherwise the mode is left empty and nothing follows.
    d.D_File_Show = [this, note] {
      note("D_File|" + remote().PC_file.Text());
      state().File_Mode = save_from_d_file ? "Save" : "";
    };
    d.MovraFile_Show = [this, note] { note("MovraFile|" + state().Func_Name); };
    remote().hooks().LoadArea_Show = [note] { note("LoadArea"); };
    remote().hooks().SaveArea_Show = [note] { note("SaveArea"); };
    remote().hooks().Load_QIM_Button = [note] { note("Load_QIM"); };
    remote().hooks().Save_QIM_Button = [note] { note("Save_QIM"); };
    d.frmPurgeLogFile_Show = [note] { note("frmPurgeLogFile"); };
    d.frmTime_Show = [note](bool system) { note(system ? "frmTime|system" : "frmTime|writer"); };
    d.frmLogSetting_Show = [note] { note("frmLogSetting"); };
    d.frmProbeSelect_Show = [note] { note("frmProbeSelect"); };
    d.frmDIOFilter_Show = [note] { note("frmDIOFilter"); };
    // Records Func_Name, which tells apart the load copies ("FUNC 43", "FUNC C20") that share this
    // hook.
    remote().hooks().File_Dialog = [this, note] { note("File|" + state().Func_Name); };
  }
  // Records from one press only; cleared before each step.
  std::vector<std::string> seen;
  // Read by the D_File recorder at each call, so it can be changed between presses.
  bool save_from_d_file = false;
};

// Runs every button three times: busy, with unsent edits, and free. It checks which are refused,
// which box is shown, and that the claim and area flag are restored afterwards.
TEST_F(Buttons, GuardsAndDispatch) {
  // kBoth refuses while busy and while edits are unsent, kBusyOnly only while busy, and kNone
  // neither.
  enum Guard { kBoth, kBusyOnly, kNone };
  struct Case {
    const char* what;
    std::function<void(mainwin::Remote&)> press;
    Guard guard;
    // Records expected when free; the busy and edit steps derive their expectations from these.
    std::vector<std::string> seen;
  } cases[] = {
      {"Load File",
       [](mainwin::Remote& r) { r.file_load_Click(); },
       kBoth,
       {"FUNC123|File Name|Load|pfl=0|-1|ctrl=0"}},
      {"Save File",
       [](mainwin::Remote& r) { r.file_save_Click(); },
       kBoth,
       {"FUNC123|File Name|Save|pfl=0|-1|ctrl=0"}},
      {"Purge File",
       [](mainwin::Remote& r) { r.file_purge_Click(); },
       kBoth,
       {"FUNC123|File Name|Purge|pfl=1|-1|ctrl=0"}},
      {"control Copy (Load)",
       [](mainwin::Remote& r) { r.R_load_Click(); },
       kBoth,
       {"File|FUNC 43|-1|ctrl=1"}},
      {"control Copy (Save)",
       [](mainwin::Remote& r) { r.R_save_Click(); },
       kBoth,
       {"MovraFile|FUNC 44|-1|ctrl=1"}},
      {"control File Purge",
       [](mainwin::Remote& r) { r.R_purge_Click(); },
       kBoth,
       {"FUNC123|Control File Name|Purge|pfl=0|-1|ctrl=1"}},
      {"bundle Copy File (Load)",
       [](mainwin::Remote& r) { r.Command4_Click(); },
       kBoth,
       {"File|FUNC C20|-1|ctrl=0"}},
      {"bundle Copy File (Save)",
       [](mainwin::Remote& r) { r.Command5_Click(); },
       kBoth,
       {"MovraFile|FUNC C21|-1|ctrl=0"}},
      {"module Select",
       [](mainwin::Remote& r) { r.M_exchange_Click(); },
       kBoth,
       {"FUNC123|Module Name|Select|pfl=0|-1|ctrl=1"}},
      {"module Create",
       [](mainwin::Remote& r) { r.M_create_Click(); },
       kBoth,
       {"FUNC123|Module Name|Create|pfl=0|-1|ctrl=1"}},
      {"module Delete",
       [](mainwin::Remote& r) { r.M_delete_Click(); },
       kBoth,
       {"FUNC123|Module Name|Delete|pfl=0|-1|ctrl=1"}},
      {"module Copy",
       [](mainwin::Remote& r) { r.M_copy_Click(); },
       kBoth,
       {"FUNC123|Module Name|Copy|pfl=0|-1|ctrl=1"}},
      {"Select QIM folder",
       [](mainwin::Remote& r) { r.Command14_Click(0); },
       kBoth,
       {"FUNC123|Module Name|Select|pfl=0|-1|ctrl=1"}},
      {"Copy QIM folder",
       [](mainwin::Remote& r) { r.Command14_Click(3); },
       kBoth,
       {"FUNC123|Module Name|Copy|pfl=0|-1|ctrl=1"}},
      {"Load QIM folder",
       [](mainwin::Remote& r) { r.Command14_Click(4); },
       kNone,
       {"Load_QIM|0|ctrl=0"}},
      {"Save QIM folder",
       [](mainwin::Remote& r) { r.Command14_Click(5); },
       kNone,
       {"Save_QIM|0|ctrl=0"}},
      {"Save Log File",
       [](mainwin::Remote& r) { r.cmdSaveLog_Click(); },
       kBoth,
       {"MovraFile|FUNC CA4|-1|ctrl=0"}},
      {"Save All Log Files",
       [](mainwin::Remote& r) { r.cmdSaveAllLog_Click(); },
       kBoth,
       {"MovraFile|SAVE ALL LOG|-1|ctrl=0"}},
      {"Purge Log File",
       [](mainwin::Remote& r) { r.cmdPurgeLog_Click(); },
       kBoth,
       {"frmPurgeLogFile|-1|ctrl=0"}},
      {"SystemTime",
       [](mainwin::Remote& r) { r.cmdSystemTime_Click(); },
       kNone,
       {"frmTime|system|0|ctrl=0"}},
      {"Time Settings",
       [](mainwin::Remote& r) { r.cmdTime_Click(); },
       kNone,
       {"frmTime|writer|0|ctrl=0"}},
      {"Log Settings",
       [](mainwin::Remote& r) { r.cmdLogSetting_Click(); },
       kNone,
       {"frmLogSetting|0|ctrl=0"}},
      {"Probe Select",
       [](mainwin::Remote& r) { r.cmdProbeSelect_Click(); },
       kNone,
       {"frmProbeSelect|0|ctrl=0"}},
      {"DIO Filter",
       [](mainwin::Remote& r) { r.cmdDIOFilter_Click(); },
       kNone,
       {"frmDIOFilter|0|ctrl=0"}},
  };
  // One device for all cases; the hooks and state are reset per step instead.
  StartDlg();  // the folder-tree kind
  Record();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int step = 0; step < 3; ++step) {
      // 0: busy with another window operation, 1: unsent edits, 2: free.
      seen.clear();
      boxes.shown.clear();
      // Exec_Code -1 stands for another window operation in progress, and Para_Edit 1 for unsent
      // edits. The two never both hold, so each guard is tested alone.
      state().Exec_Code = step == 0 ? -1 : 0;
      state().Para_Edit = step == 1 ? 1 : 0;
      c.press(remote());
      std::vector<std::string> expected = c.seen;
      std::vector<std::string> texts;
      // A guarded button refuses while busy with the busy text and opens nothing, whatever its
      // edit guard.
      if (step == 0 && c.guard != kNone) {
        expected.clear();
        texts = {mainwin::kBusyText};
      } else if (step == 1 && c.guard == kBoth) {
        expected.clear();
        texts = {mainwin::kParaText};
      } else if (step == 0) {
        // Unguarded: the dialog guards its own exchanges.
        for (std::string& e : expected) e.replace(e.find("|0|ctrl"), 7, "|-1|ctrl");
      }
      EXPECT_EQ(seen, expected) << "step " << step;
      EXPECT_EQ(BoxTexts(), texts) << "step " << step;
      // A guarded button gives its claim back to 0 once its dialog returns; a refused or unguarded
      // one leaves the step's value untouched.
      EXPECT_EQ(state().Exec_Code, step == 0 ? -1 : 0) << "step " << step;
      // Buttons that raise Ctrl_Area for their dialog, such as the module ones with ctrl=1, must
      // lower it again afterwards.
      EXPECT_FALSE(state().Ctrl_Area);
    }
  }
  state().Para_Edit = 0;
}

TEST_F(Buttons, FlatKindsAndTheFileList) {
  devsim::Config cfg = DeviceOf('D', 1);
  cfg.control_files = {"RUN.QMN", "CTL.CMD"};
  cfg.module_files = {"A.HEX", "NOTE.TXT"};
  StartDlg(cfg);
  Record();
  // The bundle copy aims at the control area unless a module is selected.
  SelectNode("Control Module");
  remote().Command4_Click();
  EXPECT_EQ(seen, (std::vector<std::string>{"LoadArea|-1|ctrl=1", "File|FUNC 43|-1|ctrl=1"}));
  // The bundle's purge of a control file goes to the control-file purge.
  seen.clear();
  // Index 0 of the bundle purge reuses the control-file purge and must not ask for the module node
  // to be synchronised.
  remote().Command13_Click(0);
  EXPECT_EQ(seen, std::vector<std::string>{"FUNC123|Control File Name|Purge|pfl=0|-1|ctrl=1"});
  EXPECT_FALSE(remote().Module_Node_Sync);
  // A double click opens the named file dialog, and its Save the save.
  seen.clear();
  save_from_d_file = true;
  // Index 0 is "A.HEX", the first of the module files configured above.
  remote().PC_file.SetListIndex(0);
  remote().PC_file_DblClick();
  EXPECT_EQ(seen, (std::vector<std::string>{"D_File|A.HEX|-1|ctrl=0",
                                            "FUNC123|File Name|Save|pfl=0|-1|ctrl=0"}));
  // After the save the claim is back at 0 and the list selection is cleared to -1.
  EXPECT_EQ(state().Exec_Code, 0);
  EXPECT_EQ(remote().PC_file.ListIndex(), -1);
  // While another operation runs the double click is refused.
  seen.clear();
  // Any nonzero claim held by another operation blocks the double click; the claim must be left
  // exactly as it was.
  state().Exec_Code = common::op::START_select_module;
  remote().PC_file.SetListIndex(0);
  remote().PC_file_DblClick();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(state().Exec_Code, common::op::START_select_module);
  state().Exec_Code = 0;
}

TEST_F(Buttons, DoubleClickWithoutModuleInformation) {
  devsim::Config cfg = DeviceOf('P', 0);
  cfg.module_info = false;
  StartDlg(cfg);
  // Without module information the double click has to judge the name alone, which the cases below
  // exercise.
  ASSERT_FALSE(app->images().ModInfo_Valid);
  Record();
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {{"A.HEX", true}, {"B.BIN", true},  {"C.S", false},
               {"D.001", true}, {"E.TXT", false}, {"F.S  ", true}};
  // Replaces the device's listing so that list index i is cases[i].
  remote().PC_file.Clear();
  for (const Case& c : cases) remote().PC_file.AddItem(c.name);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].name);
    seen.clear();
    // Counted before each press so that a refusal must add exactly one beep and an opening none.
    const int beeps = app->forms().BeepCount();
    remote().PC_file.SetListIndex(i);
    remote().PC_file_DblClick();
    EXPECT_EQ(seen.size(), cases[i].opens ? 1u : 0u);
    EXPECT_EQ(app->forms().BeepCount(), beeps + (cases[i].opens ? 0 : 1));
  }
}

}  // namespace
}  // namespace devfiledlg
