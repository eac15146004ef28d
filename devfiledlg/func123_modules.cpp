// The module operations: select, create, delete and copy a module and purge
// a control file; a key-pad command with the name on the flat kinds, the
// folder-tree operations on the folder-tree kind. A select over Ethernet
// ends in its completion (Async_Id 31).
#include <algorithm>
#include <cstdlib>
#include <exception>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "devfiledlg/func123.h"
#include "devfiledlg/names.h"
#include "devfs/tree_service.h"
#include "mainwin/application.h"
#include "params/fields.h"

namespace devfiledlg {

using common::Has;

namespace {

// Create and copy are refused once M_list holds this many names; a client gets kQimFolderFull in
// Com_Err_Msg, the operator a box.
constexpr int kModuleListLimit = 2048;
// Pramble_Ver is read as hex. Any value below this makes a successful select wait kSelectPause
// before the communication check, and text that does not parse gives 0, so it waits too.
constexpr long kSlowSelectBelow = 0x1270;
constexpr platform::Millis kSelectPause = 2200;

// Only the operator is asked; a client's request stands as given.
bool Confirmed(mainwin::Application& app, const std::string& name, const char* question) {
  // For Exec_Code 0 or below, only kIdOk from the OK/Cancel box confirms; Cancel refuses.
  return app.state().Exec_Code >= 1 ||
         app.boxes().Show(name + "\r\n" + question, platform::kMbOkCancel | platform::kMbQuestion,
                          kAppTitle) == platform::kIdOk;
}

}  // namespace

void FUNC123::Comm_Check() {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  if (s.Exec_Code > 0) {
    // The client's code stays: nothing else starts during the check, and
    // its failure is the client's result.
    r.Comm_Test_For_Client();
    return;
  }
  // Exec_Code is 0 or negative here. It is held at 0 for the operator's test and put back
  // afterwards, so a negative code outlives the click.
  const std::int16_t kept = s.Exec_Code;
  s.Exec_Code = 0;
  r.Comm_Test_Click();
  s.Exec_Code = kept;
}

// On failure this reports Err_Msg, using the time-out text when nothing was set. It then clears
// Quiet_Check, settles Async_Id and closes the dialog.
void FUNC123::Module_Exit(bool failed) {
  common::ProgramState& s = app_.state();
  if (failed) {
    if (s.Err_Msg.empty()) s.Err_Msg = common::msg::kTimeOut01;
    common::Report_Error(s, app_.boxes(), "Movra ERROR", platform::kMbExclamation);
  }
  s.Quiet_Check = false;
  // An asynchronous select ends here, started or not, and gives back the code
  // its caller kept for it; a synchronous one leaves its caller's claim.
  const bool handed_off = s.Async_Id == 31;
  // Worked cases: Exec_Code 0 with Async_Id 31 gives Async_Id 0 and Exec_Code 0. Exec_Code 3 with
  // Async_Id 31 gives Async_Id 255, Ctrl_Area false and Exec_Code 0. Exec_Code 3 with any other
  // Async_Id leaves both as they are.
  if (s.Exec_Code < 1) {
    s.Async_Id = 0;
  } else if (handed_off) {
    s.Async_Id = 255;
    s.Ctrl_Area = false;
  }
  if (handed_off) s.Exec_Code = 0;
  Close();
}

void FUNC123::exec_cmd(int cmd_mode) {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  // Sel_Phase 2 sends nothing. It replays the reply and the error that phase 1 stored below as a
  // select (mode 1), whatever cmd_mode is.
  if (s.Sel_Phase == 2) {
    s.Com_Err_Msg = s.Sel_Err_Msg;
    Flat_Reply(1, s.Sel_Reply);
    return;
  }
  const std::string name = filename.Text();
  if (name.empty()) {
    app_.boxes().Show(cmd_mode == 5 ? "File Name ?" : "Module Name ?", platform::kMbCritical,
                      "No Select");
    return;
  }
  // Only create (2) and copy (4) add a name, so only they meet the limit. The check runs before
  // the folder-tree branch, so it applies there too.
  if ((cmd_mode == 2 || cmd_mode == 4) && r.M_list.ListCount() >= kModuleListLimit) {
    if (s.Exec_Code >= 1)
      s.Com_Err_Msg = common::msg::kQimFolderFull;
    else
      app_.boxes().Show("204:QIM Folder Full.", platform::kMbCritical,
                        cmd_mode == 2 ? "Create" : "Copy");
    return;
  }
  if (Kind_Letter() == 'C') {
    Tree_Kind(cmd_mode);
    return;
  }

  devlink::Link& link = app_.link();
  // Every key-pad command needs Reset_ESC to return 1; any other result ends as a failed
  // operation.
  if (link.Reset_ESC() != 1) {
    Module_Exit(true);
    return;
  }
  std::string cmd;
  // Each command is its code, the name, then "\rU\r\r": UB0 select, UB1 create, UB2 delete, UB3
  // copy, UF8 purge.
  switch (cmd_mode) {
    case 1:
      s.Quiet_Check = true;
      cmd = "UB0" + name + "\rU\r\r";
      // A select over Comm_Type 1 that is not a select_module client request only starts the send.
      // exec_cmd_end later repeats Flat_Reply's select steps on Async_Reply. A start that fails
      // ends at once.
      if (s.Comm_Type == 1 && s.Exec_Code != common::op::select_module) {
        s.Async_Id = 31;
        if (!link.Command_Send3_start(cmd)) Module_Exit(true);
        return;
      }
      break;
    case 2:
      cmd = "UB1" + name + "\rU\r\r";
      break;
    case 3:
      // Quiet_Check is lowered again on Cancel, because the early return skips the reset in
      // Flat_Reply.
      s.Quiet_Check = true;
      if (!Confirmed(app_, name, "Delete OK?")) {
        s.Quiet_Check = false;
        Close();
        return;
      }
      cmd = "UB2" + name + "\rU\r\r";
      break;
    case 4:
      cmd = "UB3" + name + "\rU\r\r";
      break;
    case 5:
      if (!Confirmed(app_, name, "Purge OK?")) {
        Close();
        return;
      }
      cmd = "UF8" + name + "\rU\r\r";
      break;
    default:
      Close();
      return;
  }
  const std::string reply = link.Command_Send3(cmd);
  // Phase 1 keeps the reply and the error for the Sel_Phase 2 call and leaves the dialog open.
  if (s.Sel_Phase == 1) {
    s.Sel_Reply = reply;
    s.Sel_Err_Msg = s.Com_Err_Msg;
    return;
  }
  Flat_Reply(cmd_mode, reply);
}

// An empty reply is a failed operation, and any "%" closes without touching the lists or the tree.
// Otherwise the main window follows the command.
void FUNC123::Flat_Reply(int cmd_mode, const std::string& reply) {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  if (reply.empty()) {
    Module_Exit(true);
    return;
  }
  if (Has(reply, "%")) {
    s.Quiet_Check = false;
    Close();
    return;
  }
  const std::string name = filename.Text();
  platform::TreeView& tv = tree_.window().TreeView1;
  // A step that fails is skipped; the operation goes on with the next.
  auto step = [](const auto& fn) {
    try {
      fn();
    } catch (const std::exception&) {
    }
  };
  switch (cmd_mode) {
    case 1: {
      const long ver =
          std::strtol(app_.images().Mod_Info.Get(params::info::Pramble_Ver).c_str(), nullptr, 16);
      if (ver < kSlowSelectBelow) app_.loop().Pause(kSelectPause);
      if (s.Exec_Code != 0 && s.Disp_Mode) s.Full_Refresh = true;
      Comm_Check();
      r.SSTab1.SetTab(mainwin::kTabFileTransfer);
      break;
    }
    case 2:
    case 4: {
      bool listed = false;
      for (int i = 0; i < r.M_list.ListCount(); ++i)
        if (r.M_list.List(i) == name) listed = true;
      if (!listed) r.M_list.AddItem(name);
      // j0 ends as the 1-based index of the last node whose image is not "text". Example: a root
      // plus three text files gives j0 1 and Count 4, so the module goes in before node 2, ahead
      // of the files. A lone root gets it as a child.
      int j0 = 0;
      for (int i = 1; i <= tv.Count(); ++i)
        if (tv.Nodes(i).Image() != "text") j0 = i;
      step([&] {
        if (j0 == 1) {
          if (tv.Count() == 1)
            tv.Add(devfs::kRootKey, platform::Relation::kChild, "D_R1-1", name, "close", "open");
          else
            tv.Add(tv.Nodes(2).Key(), platform::Relation::kPrevious, "D_R1-1", name, "close",
                   "open");
        } else {
          services_.Tree_File_Add(1, 1, name);
        }
      });
      step([&] {
        if (j0 + 1 <= tv.Count()) tv.Nodes(j0 + 1).EnsureVisible();
      });
      break;
    }
    case 3: {
      // Deleting the module shown in C_module reruns the communication check and shows the file
      // transfer tab.
      if (name == r.C_module.Caption()) {
        Comm_Check();
        r.SSTab1.SetTab(mainwin::kTabFileTransfer);
      }
      for (int i = 0; i < r.M_list.ListCount(); ++i)
        if (r.M_list.List(i) == name) {
          r.M_list.RemoveItem(i);
          break;
        }
      for (platform::TreeNode node : tv.AllNodes())
        if (node.Text() == name) {
          tv.Remove(node);
          break;
        }
      r.CRTset_Transfer();
      s.Para_Edit = 0;
      break;
    }
    case 5: {
      for (int i = 0; i < r.R_list.ListCount(); ++i)
        if (r.R_list.List(i) == name) {
          r.R_list.RemoveItem(i);
          break;
        }
      std::vector<std::string>& ctrl = app_.lists().Ctrl_File_List;
      const auto at = std::find(ctrl.begin(), ctrl.end(), name);
      if (at != ctrl.end()) {
        // The erased name is replaced by an empty string at the end, so Ctrl_File_List keeps its
        // length.
        ctrl.erase(at);
        ctrl.push_back(std::string());
      }
      step([&] {
        if (s.Exec_Code >= 1 && s.Disp_Mode) tv.Nodes(devfs::kRootKey).SetSelected(true);
      });
      step([&] {
        const platform::TreeNode selected = tv.SelectedItem();
        if (!selected) return;
        // A selected file stands for its parent folder. The node removed must have the name and a
        // parent whose text matches that folder; after the removal the root is selected and
        // clicked.
        const bool folder = selected.Image() != "text";
        const platform::TreeNode home = folder ? selected : selected.Parent();
        const std::string home_text = home ? home.Text() : std::string();
        for (platform::TreeNode node : tv.AllNodes()) {
          const platform::TreeNode parent = node.Parent();
          if (node.Text() == name && parent && parent.Text() == home_text) {
            tv.Remove(node);
            platform::TreeNode root = tv.Nodes(devfs::kRootKey);
            root.SetSelected(true);
            tree_.window().TreeView1_NodeClick(root);
            break;
          }
        }
      });
      break;
    }
    default:
      break;
  }
  s.Quiet_Check = false;
  Close();
}

// Each case ends by clearing Quiet_Check and closing, including a failed folder select.
void FUNC123::Tree_Kind(int cmd_mode) {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  std::string name = filename.Text();
  auto tabs_1_to_4 = [&r](bool on) {
    for (int t = 1; t <= 4; ++t) r.SSTab1.SetTabEnabled(t, on);
  };
  switch (cmd_mode) {
    case 1: {
      s.Quiet_Check = true;
      std::string path = Full_Path(3, module_list_cnt);
      // The module is the level-3 path of module_list_cnt. A failed Tree_Folder_Select skips the
      // check and the tab changes.
      if (!services_.Tree_Folder_Select(path)) break;
      app_.receiver().No_Drive_Scan = true;
      Comm_Check();
      app_.receiver().No_Drive_Scan = false;
      r.SSTab1.SetTab(mainwin::kTabFileTransfer);
      if (r.C_module.Caption().empty()) {
        platform::TreeView& tv = tree_.window().TreeView1;
        if (tv.Count() > 0) {
          platform::TreeNode root = tv.Nodes(1);
          root.SetSelected(true);
          tree_.window().TreeView1_NodeClick(root);
        }
      }
      // An MCU_Type that reads "CM UNDEFINED" keeps tabs 1 to 4 disabled; load and save are
      // enabled either way.
      const bool defined =
          common::ByteToMoji(app_.images().Prm_Blk1.Get(params::blk1::MCU_Type)) != "CM UNDEFINED";
      tabs_1_to_4(defined);
      if (!defined) r.SSTab1.SetTab(mainwin::kTabFileTransfer);
      r.file_save.SetEnabled(true);
      r.file_load.SetEnabled(true);
      break;
    }
    case 2: {
      if (name.starts_with(":")) {
        app_.boxes().Show("1066:Full Path Error", platform::kMbCritical, "Create");
        s.Quiet_Check = false;
        Close();
        return;
      }
      const common::TreeNodes& n = Nodes();
      std::string path;
      if (module_type == "R") {
        path = ":\\" + name;
      } else if (module_type == "_V") {
        const std::string v = Full_Path(1, module_list_cnt);
        if (!v.empty()) path = v + "\\" + name;
      } else if (module_type == "_E") {
        const std::string e = Full_Path(2, module_list_cnt);
        if (!e.empty()) path = e + "\\" + name;
      }
      (void)n;
      // Parts are the backslashes plus one and must stay under 5. Example: under an _E folder,
      // ":\V\E" + "\N" has 3 backslashes and 4 parts, so it is created; one level deeper fails.
      const auto parts = std::count(path.begin(), path.end(), '\\') + 1;
      if (parts < 5) {
        services_.Tree_Folder_Create(path, true);
        tree_.window().Tree_Disp();
      } else {
        app_.boxes().Show("1066:Full Path Error", platform::kMbCritical, "Create");
      }
      break;
    }
    case 3: {
      // The folder goes with its sub-folders and their files.
      if (!Confirmed(app_, name, "Delete OK?")) break;
      s.Quiet_Check = true;
      services_.Tree_Folder_Delete(name);
      tree_.window().Tree_Disp();
      // name carries the two-character ":\" prefix that C_module's caption lacks, and substr(2)
      // drops it for the comparison.
      if (name.size() >= 2 && name.substr(2) == r.C_module.Caption()) {
        Comm_Check();
        r.SSTab1.SetTab(mainwin::kTabFileTransfer);
      }
      std::string a, b, c;
      common::Path_Split(":\\" + r.C_module.Caption(), a, b, c);
      // If the current module no longer resolves in the node tables, its caption is cleared and
      // the module tabs, load and save are turned off.
      if (common::Find_Module(Nodes(), a, b, c) < 0) {
        r.C_module.SetCaption("");
        tabs_1_to_4(false);
        r.SSTab1.SetTab(mainwin::kTabFileTransfer);
        r.file_load.SetEnabled(false);
        r.file_save.SetEnabled(false);
      }
      break;
    }
    case 4:
      services_.Tree_Folder_Copy(copyname, name);
      tree_.window().Tree_Disp();
      break;
    case 5:
      PURGE();
      break;
    default:
      break;
  }
  s.Quiet_Check = false;
  Close();
}

// Completes the asynchronous select with Flat_Reply's select steps, then calls Module_Exit, which
// reports only an empty reply and settles Async_Id. A "%" reply still exits, unlike Flat_Reply.
void FUNC123::exec_cmd_end() {
  common::ProgramState& s = app_.state();
  const std::string reply = s.Async_Reply;
  if (!reply.empty() && !Has(reply, "%")) {
    const long ver =
        std::strtol(app_.images().Mod_Info.Get(params::info::Pramble_Ver).c_str(), nullptr, 16);
    if (ver < kSlowSelectBelow) app_.loop().Pause(kSelectPause);
    if (s.Exec_Code != 0 && s.Disp_Mode) s.Full_Refresh = true;
    Comm_Check();
    R().SSTab1.SetTab(mainwin::kTabFileTransfer);
  }
  Module_Exit(reply.empty());
}

}  // namespace devfiledlg
