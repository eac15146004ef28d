// "Purge All File" and "All File Purge": every file of one area of the
// programmer, then the window's lists and the folder tree brought in line
// with what the programmer accepted.
#include <algorithm>
#include <string>

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "mainwin/remote.h"
#include "params/records.h"

namespace mainwin {

using common::Has;

namespace {

constexpr int kConfirmStyle = platform::kMbOkCancel | platform::kMbExclamation;

}  // namespace

void Remote::Wire_Purge_Buttons() {
  All_Delete.OnClick = [this] { All_Delete_Click(); };
  R_all_del.OnClick = [this] { R_all_del_Click(); };
}

// Removes every node whose parent's text equals the selected node's text; files_only keeps
// non-"text" nodes. The selection is read again on each pass. Example: nodes 2 to 4 with node 3
// removed: i steps back, so the former node 4 is checked at position 3.
void Remote::Prune_Selected(bool files_only) {
  params::TreeAccess& t = tree();
  // Node 1 is never looked at; a removal brings the next node to the same
  // position.
  for (int i = 2; i <= t.Count(); ++i) {
    const int selected = t.Selected();
    const std::string selected_text = selected ? t.Text(selected) : std::string();
    if (purge_hooks_.Parent_Text(i) == selected_text && (!files_only || t.Image(i) == "text")) {
      purge_hooks_.Remove_Node(i);
      --i;
    }
  }
}

void Remote::All_Delete_Click() {
  // The purge's own operation code goes to the busy guard as admitted.
  if (Busy_Refused({common::op::file_all_purge})) return;
  // The confirmation is asked only when no operation code is set; a client's call purges without a
  // box.
  if (state_.Exec_Code == 0 &&
      boxes_.Show("DOS File All Purge ?", kConfirmStyle, "Function") != platform::kIdOk)
    return;
  common::OpClaim busy(state_, {common::op::file_all_purge});
  // A claim that was not taken ends the click with nothing changed.
  if (!busy) return;
  SetMousePointer(platform::kPointerHourglass);

  params::TreeAccess& t = tree();
  params::ParamTabsHooks& tabs = ParamTabs::hooks();
  const int kind = Dev_Kind_Letter();
  const bool full_read = state_.Read_State == 2 || state_.Full_Refresh;
  // On a generation-1 'D' device, the tree node named by the module caption is selected and
  // clicked before the purge, unless Module_Node_Sync was cleared; the flag is set again in every
  // case.
  if (Module_Node_Sync && images_.Dev_Gen == 1 && kind == 'D') {
    for (int i = 1; i <= t.Count(); ++i)
      if (t.Text(i) == C_module.Caption()) {
        t.Select(i);
        tabs.TreeView1_NodeClick(i);
        break;
      }
  }
  Module_Node_Sync = true;
  // After a full read on a 'P' device, a selected file node gives way to the root.
  if (full_read && kind == 'P' && t.Selected() && t.Image(t.Selected()) == "text") {
    t.Select(1);
    tabs.TreeView1_NodeClick(1);
  }
  All_Delete.SetEnabled(false);
  // Kept before the lock so a purge that did not happen can restore the tree's buttons.
  const bool tree_buttons = hooks_.TreeButtons_Enabled();
  Key_onoff(0);

  // Generation 2 under an operator purges the selected folder through the tree's hooks instead of
  // a device command.
  if (images_.Dev_Gen == 2 && !state_.Auto_Start) {
    std::string path;
    int index = 0;
    bool purged = false;
    if (purge_hooks_.Selected_Folder(path, index)) {
      // A refused purge leaves the tables as the programmer holds them.
      purged = purge_hooks_.Tree_File_AllPurge(path, index);
      purge_hooks_.Tree_Disp();
      // The module lists are emptied only when the purged folder is the shown module's own, e.g.
      // caption "M1" and path ":\\M1".
      if (purged && ":\\" + C_module.Caption() == path) {
        std::fill(purge_lists_.Mod_File_List.begin(), purge_lists_.Mod_File_List.end(),
                  std::string());
        PC_file.Clear();
      }
    }
    R_all_del.SetEnabled(true);
    All_Delete.SetEnabled(true);
    busy.Release();
    SetMousePointer(platform::kPointerDefault);
    Key_onoff(1);
    // The unlock leaves the tree's buttons off on this storage model; a
    // purge that did not happen gives them back as they were.
    if (!purged) hooks_.TreeButtons_Enable(tree_buttons);
    return;
  }

  bool failed = false;
  // A failed reset or an empty answer counts as a failure; an answer holding "%" changes no table
  // and reports nothing.
  if (link_.Reset_ESC() == 0) {
    failed = true;
  } else {
    const std::string answer = link_.Command_Send3("UF7\rU\r\r");
    if (answer.empty()) {
      failed = true;
    } else if (!Has(answer, "%") && images_.Dev_Gen != 2) {
      PC_file.Clear();
      // Generation 0: the name block that starts after kBlockLines * kLineChars characters gets
      // the end mark, padded with blanks to kU97NameChars, in its first slot, and blanks in all
      // the others.
      if (images_.Dev_Gen == 0) {
        if (full_read) {
          tabs.Tree_Root();
          t.Select(1);
          tabs.TreeView1_NodeClick(1);
        }
        const std::size_t at = params::kBlockLines * params::kLineChars;
        std::string end_mark = std::string("\x1a") + "[C]";
        end_mark.resize(params::kU97NameChars, ' ');
        images_.Rcv_Lines1.Assign(at, params::kU97NameChars, end_mark);
        for (std::size_t i = 1; i < params::kU97Names; ++i)
          images_.Rcv_Lines1.Assign(at + i * params::kU97NameChars, params::kU97NameChars,
                                    std::string(params::kU97NameChars, ' '));
      }
      if (images_.Dev_Gen == 1 && kind != 'D') R_list.Clear();
      std::fill(purge_lists_.Mod_File_List.begin(), purge_lists_.Mod_File_List.end(),
                std::string());
      // After a full read, every child node of the selected node leaves the tree.
      if (full_read && t.Count() > 1) Prune_Selected(false);
    }
  }
  if (failed) Report_Failure();
  // The link is reset again unless the error message reports a time out.
  if (!Has(state_.Err_Msg, "Movra Time Out")) link_.Reset_ESC();
  Key_onoff(1);
  All_Delete.SetEnabled(true);
  busy.Release();
  SetMousePointer(platform::kPointerDefault);
}

void Remote::R_all_del_Click() {
  if (Busy_Refused({common::op::ctrl_file_all_purge})) return;
  // With parameters being edited, a client gets the reason in Com_Err_Msg and an operator gets a
  // box.
  if (state_.Para_Edit != 0) {
    // A client is told why nothing was purged.
    if (state_.Exec_Code > 0)
      state_.Com_Err_Msg = common::msg::kParaAutomation;
    else
      boxes_.Show(kParaText, platform::kMbQuestion, "Parameter set");
    return;
  }
  if (state_.Exec_Code == 0 &&
      boxes_.Show("Control File All Purge ?", kConfirmStyle, "Function") != platform::kIdOk)
    return;
  common::OpClaim busy(state_, {common::op::ctrl_file_all_purge});
  if (!busy) return;
  SetMousePointer(platform::kPointerHourglass);
  R_all_del.SetEnabled(false);

  params::TreeAccess& t = tree();
  params::ParamTabsHooks& tabs = ParamTabs::hooks();
  // Generation 2 purges the root ":\\" through the tree's hooks; with no module shown, the node
  // keyed "R" is selected and clicked so the control list is drawn again.
  if (images_.Dev_Gen == 2) {
    // The control files are the root's, whatever node the tree shows.
    // The drawing fills the control file list from the tables the purge
    // left.
    int index = 0;
    purge_hooks_.Tree_File_AllPurge(":\\", index);
    purge_hooks_.Tree_Disp();
    if (C_module.Caption().empty()) {
      for (int i = 1; i <= t.Count(); ++i)
        if (t.Key(i) == "R") {
          t.Select(i);
          tabs.TreeView1_NodeClick(i);
          break;
        }
    }
    R_all_del.SetEnabled(true);
    busy.Release();
    SetMousePointer(platform::kPointerDefault);
    return;
  }

  bool failed = false;
  if (link_.Reset_ESC() == 0) {
    failed = true;
  } else {
    const std::string answer = link_.Command_Send3("UF9\rU\r\r");
    if (answer.empty()) {
      failed = true;
    } else if (!Has(answer, "%")) {
      R_list.Clear();
      std::fill(purge_lists_.Ctrl_File_List.begin(), purge_lists_.Ctrl_File_List.end(),
                std::string());
      // After a full read, the "R" node is selected only in display mode; then only the file nodes
      // under the selected node are pruned.
      if (state_.Read_State == 2 || state_.Full_Refresh) {
        if (state_.Disp_Mode)
          for (int i = 1; i <= t.Count(); ++i)
            if (t.Key(i) == "R") {
              t.Select(i);
              break;
            }
        if (t.Count() > 1) Prune_Selected(true);
      }
    }
  }
  if (failed) Report_Failure();
  R_all_del.SetEnabled(true);
  busy.Release();
  SetMousePointer(platform::kPointerDefault);
}

}  // namespace mainwin
