// The folder tree's popup items: each item's refusals and what it hands the
// dialog it runs, by node, storage model, busy state and unsent edits; and
// the purge's claim held until its asynchronous end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devfiledlg/tests/dlg_bench.h"
#include "devsim/devfile_cmd.h"

namespace devfiledlg {
namespace {

using appbench::DeviceOf;
using Item = void (devfs::frmTreeView::*)();

class Popup : public dlgtest::DlgBench {
 protected:
  // Record swaps each dialog and area hook for a logger, so a case can compare the order in which
  // dialogs were reached. Each entry also records the claim in force at that moment. The tests
  // call it right after StartDlg.
  void Record() {
    mainwin::DialogHooks& d = remote().dialog_hooks();
    auto note = [this](const std::string& what) {
      const common::ProgramState& s = state();
      // std::to_string turns the bool into "1" or "0". So Exec_Code -1 with Ctrl_Area true appends
      // "|-1|ctrl=1".
      seen.push_back(what + "|" + std::to_string(s.Exec_Code) +
                     "|ctrl=" + std::to_string(s.Ctrl_Area));
    };
    // Both the caption and the File_Mode at show time are kept, e.g. "FUNC123|Module
    // Name|Create|-1|ctrl=1".
    d.FUNC123_Show = [this, note](const std::string& caption) {
      note("FUNC123|" + caption + "|" + state().File_Mode);
    };
    d.FUNC123_OK = [note](const std::string& name, const std::string& mode) {
      note("FUNC123_OK|" + name + "|" + mode);
    };
    d.D_File_Purge = [note](const std::string& name) { note("D_File|" + name); };
    d.MovraFile_Show = [this, note] { note("MovraFile|" + state().Func_Name); };
    remote().hooks().LoadArea_Show = [note] { note("LoadArea"); };
    remote().hooks().SaveArea_Show = [note] { note("SaveArea"); };
    remote().hooks().LoadArea_Hide = [note] { note("LoadArea_Hide"); };
    remote().hooks().SaveArea_Hide = [note] { note("SaveArea_Hide"); };
    remote().hooks().Load_QIM_Button = [note] { note("Load_QIM"); };
    remote().hooks().Save_QIM_Button = [note] { note("Save_QIM"); };
    remote().hooks().File_Dialog = [this, note] { note("File|" + state().Func_Name); };
  }
  // On the one-level kind a module folder with one file below the root,
  // beside the device's own ".QIM" folders.
  void Module_Nodes() {
    // The cases and SelectNode find these nodes by their texts "MVR_SPARE" and "DATA0001.HEX", not
    // by their keys.
    platform::TreeView& tv = window().TreeView1;
    tv.Add("R", platform::Relation::kChild, "D_R1-7", "MVR_SPARE", "close", "open");
    tv.Add("D_R1-7", platform::Relation::kChild, "F_R1-9", "DATA0001.HEX", "text");
  }
  std::vector<std::string> seen;
};

// Each case is run three times: under another operation's claim, with unsent parameter edits, and
// free. Each run checks the refusal box or the dialog hooks reached, and that the claim is back
// afterwards.
TEST_F(Popup, GatingAndDispatch) {
  using W = devfs::frmTreeView;
  struct Case {
    const char* what;
    char kind;
    int gen;
    const char* node;
    Item item;
    std::vector<std::string> seen;
  } cases[] = {
      {"select a module",
       'D',
       1,
       "MVR_SPARE",
       &W::mnuFolder_Select_Click,
       {"FUNC123_OK|MVR_SPARE|Select|-1|ctrl=1"}},
      {"delete a module",
       'D',
       1,
       "MVR_SPARE",
       &W::mnuFolder_Delete_Click,
       {"FUNC123_OK|MVR_SPARE|Delete|-1|ctrl=1"}},
      {"create below a folder",
       'D',
       1,
       "MVR_SPARE",
       &W::mnuFolder_Create_Click,
       {"FUNC123|Module Name|Create|-1|ctrl=1"}},
      {"copy from the root",
       'D',
       1,
       "Control Module",
       &W::mnuRoot_Copy_Click,
       {"FUNC123|Module Name|Copy|-1|ctrl=1"}},
      {"copy a file into the control area",
       'D',
       1,
       "Control Module",
       &W::mnuRoot_FileLoad_Click,
       {"LoadArea|-1|ctrl=1", "File|FUNC 43|-1|ctrl=1", "LoadArea_Hide|-1|ctrl=1"}},
      {"copy a file into a module",
       'D',
       1,
       "MVR_SPARE",
       &W::mnuFolder_FileLoad_Click,
       {"LoadArea|-1|ctrl=0", "File|FUNC 43|-1|ctrl=0", "LoadArea_Hide|-1|ctrl=0"}},
      {"copy a file, folder tree",
       'C',
       2,
       "Control Module",
       &W::mnuRoot_NI_FileLoad_Click,
       {"File|FUNC 43|-1|ctrl=0", "LoadArea_Hide|-1|ctrl=0"}},
      {"copy a control file out",
       'D',
       1,
       "CONTROL.CMD",
       &W::mnuFile_FileSave_Click,
       {"SaveArea|-1|ctrl=1", "MovraFile|FUNC 44|-1|ctrl=1", "SaveArea_Hide|-1|ctrl=1"}},
      {"purge a control file",
       'D',
       1,
       "CONTROL.CMD",
       &W::mnuFile_Purge_Click,
       {"FUNC123_OK|CONTROL.CMD|Purge|-1|ctrl=1"}},
      {"purge a module's file",
       'D',
       1,
       "DATA0001.HEX",
       &W::mnuFile_Purge_Click,
       {"D_File|DATA0001.HEX|-1|ctrl=0"}},
      {"purge on the folder tree",
       'C',
       2,
       "DATA0001.HEX",
       &W::mnuFile_Purge_Click,
       {"D_File|DATA0001.HEX|-1|ctrl=0"}},
      {"load a QIM folder",
       'C',
       2,
       "Control Module",
       &W::mnuRoot_LoadQIM_Click,
       {"Load_QIM|0|ctrl=0"}},
      {"save a QIM folder",
       'C',
       2,
       "Control Module",
       &W::mnuFolder_SaveQIM_Click,
       {"Save_QIM|0|ctrl=0"}},
  };
  // The bench is restarted only when the device kind changes, so the cases stay grouped by kind.
  // Only the 'D' tree gets the extra module nodes.
  char kind = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (kind != c.kind) {
      StartDlg(DeviceOf(c.kind, c.gen));
      Record();
      if (c.kind == 'D') Module_Nodes();
      kind = c.kind;
    }
    // The QIM load and save items are not gated by busy state or unsent edits. They are told apart
    // by their first expected entry containing "QIM".
    const bool qim = c.seen[0].find("QIM") != std::string::npos;
    for (int step = 0; step < 3; ++step) {
      // 0: another operation runs, 1: unsent edits, 2: free.
      seen.clear();
      boxes.shown.clear();
      SelectNode(c.node);
      // Step 0 leaves a foreign START_program claim in place, and step 1 marks unsent edits. Step
      // 2 clears both.
      state().Exec_Code = step == 0 ? common::op::START_program : 0;
      state().Para_Edit = step == 1 ? 1 : 0;
      (window().*c.item)();
      std::vector<std::string> texts;
      std::vector<std::string> expected = c.seen;
      // Any other item is refused before dispatch. It gets kBusyText under a claim or kParaText
      // with edits, and nothing is logged.
      if (!qim && step == 0) {
        expected.clear();
        texts = {mainwin::kBusyText};
      } else if (!qim && step == 1) {
        expected.clear();
        texts = {mainwin::kParaText};
      } else if (c.item == &W::mnuFolder_Select_Click) {
        texts = {std::string(c.node) + "\r\nSelect OK?"};
      }
      // Under a claim the QIM item still runs but logs the foreign code. For example,
      // "Load_QIM|0|ctrl=0" becomes "Load_QIM|" followed by START_program and "|ctrl=0", keeping
      // only the text before the first '|'.
      if (qim && step == 0)
        expected = {c.seen[0].substr(0, c.seen[0].find('|')) + "|" +
                    std::to_string(common::op::START_program) + "|ctrl=0"};
      EXPECT_EQ(seen, expected) << "step " << step;
      EXPECT_EQ(BoxTexts(), texts) << "step " << step;
      // The item gives the claim back, and Ctrl_Area ends false every time, even where the dialog
      // ran with ctrl=1.
      EXPECT_EQ(state().Exec_Code, step == 0 ? common::op::START_program : 0);
      EXPECT_FALSE(state().Ctrl_Area);
    }
  }
  // The last case's step 2 already left both at zero; they are reset here so the cancel check
  // starts free.
  state().Exec_Code = 0;
  state().Para_Edit = 0;
  // Cancel on "Select OK?" sends nothing and gives the tree the focus back.
  seen.clear();
  // On Cancel no select dialog is logged and no claim stays behind.
  boxes.answers = {platform::kIdCancel};
  SelectNode("Control Module");
  window().mnuFolder_Select_Click();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(state().Exec_Code, 0);
}

// The purge answer is delayed 4000 ms, so the test can observe the claim while the purge is
// pending.
TEST_F(Popup, AsynchronousPurgeHoldsItsClaim) {
  devsim::Config cfg = DeviceOf('D', 1);
  cfg.keypad_files.purge_ms = 4000;
  StartDlg(cfg);
  dialogs->services().func_97 = [] { return true; };
  Module_Nodes();
  SelectNode("DATA0001.HEX");
  window().mnuFile_Purge_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"DATA0001.HEX\r\nPurge OK?"});
  // The window is unlocked, but no other operation reaches the programmer
  // before the purge's answer.
  EXPECT_EQ(state().Async_Id, 51);
  // Exec_Code holds the window's own claim of -1, and Async_Id 51 marks the pending purge.
  EXPECT_EQ(state().Exec_Code, -1);
  boxes.shown.clear();
  // A second operation during the wait is refused with the busy box rather than sent.
  remote().file_load_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{mainwin::kBusyText});
  // 4500 ms passes the 4000 ms delay. After that both claims are released and only DATA0002.MOT
  // remains on the device.
  RunFor(4500);
  EXPECT_EQ(state().Async_Id, 0);
  EXPECT_EQ(state().Exec_Code, 0);
  EXPECT_EQ(devsim::CurrentModuleFiles(*device), std::vector<std::string>{"DATA0002.MOT"});
  EXPECT_FALSE(dfile().IsLoaded());
}

}  // namespace
}  // namespace devfiledlg
