// The buttons that act on the programmer's files and modules: load, save
// and purge of the current module's files, the control-file buttons, the
// bundle frame, the double click on the file list, the module buttons and
// the QIM folder buttons. Each guards, claims the window operation, tells
// the dialog what to do and opens it.
#include <cctype>
#include <string>
#include <vector>

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "mainwin/remote.h"

namespace mainwin {

namespace {

// True only for non-empty trimmed text made entirely of digits: "001" passes, "HEX" and "" do not.
bool Numeric(const std::string& text) {
  const std::string t = common::Trim(text);
  if (t.empty()) return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// A client run, with Exec_Code 1 or more, gets the message in Com_Err_Msg. The operator gets a
// box.
void Remote::Not_Supported() {
  if (state_.Exec_Code >= 1)
    state_.Com_Err_Msg = common::msg::kNotSupport;
  else
    boxes_.Show(common::msg::kNotSupport, platform::kMbExclamation, "Movra ERROR");
}

// Fills each listed dialog hook with an entry that carries the hook's name and whose action calls
// Not_Supported.
void Remote::Stand_In_Dialogs() {
  DialogHooks& d = dialog_hooks_;
  auto none = [this](const char* hook) { return StandIn{hook, [this] { Not_Supported(); }}; };
  d.FUNC123_Show = none("FUNC123_Show");
  d.FUNC123_OK = none("FUNC123_OK");
  d.D_File_Show = none("D_File_Show");
  d.D_File_Purge = none("D_File_Purge");
  d.MovraFile_Show = none("MovraFile_Show");
  d.frmPurgeLogFile_Show = none("frmPurgeLogFile_Show");
  d.frmTime_Show = none("frmTime_Show");
  d.frmLogSetting_Show = none("frmLogSetting_Show");
  d.frmProbeSelect_Show = none("frmProbeSelect_Show");
  d.frmDIOFilter_Show = none("frmDIOFilter_Show");
}

void Remote::Wire_Dialog_Buttons() {
  // Runs before the buttons are connected, so every listed dialog hook already has an action.
  Stand_In_Dialogs();
  file_load.OnClick = [this] { file_load_Click(); };
  file_save.OnClick = [this] { file_save_Click(); };
  file_purge.OnClick = [this] { file_purge_Click(); };
  R_load.OnClick = [this] { R_load_Click(); };
  R_save.OnClick = [this] { R_save_Click(); };
  R_purge.OnClick = [this] { R_purge_Click(); };
  Command4.OnClick = [this] { Command4_Click(); };
  Command5.OnClick = [this] { Command5_Click(); };
  Command13.Connect(&platform::CommandButton::OnClick, [this](int i) { Command13_Click(i); });
  PC_file.OnDblClick = [this] { PC_file_DblClick(); };
  PC_file.OnLostFocus = [this] { PC_file_LostFocus(); };
  PC_file.OnClick = [this] { PC_file.SetToolTipText(PC_file.Text()); };
  R_list.OnClick = [this] { R_list.SetToolTipText(R_list.Text()); };
  M_list.OnClick = [this] { M_list.SetToolTipText(M_list.Text()); };
  C_module.OnChange = [this] { C_module.SetToolTipText(C_module.Caption()); };
  M_exchange.OnClick = [this] { M_exchange_Click(); };
  M_create.OnClick = [this] { M_create_Click(); };
  M_delete.OnClick = [this] { M_delete_Click(); };
  M_copy.OnClick = [this] { M_copy_Click(); };
  Command14.Connect(&platform::CommandButton::OnClick, [this](int i) { Command14_Click(i); });
  cmdSaveLog.OnClick = [this] { cmdSaveLog_Click(); };
  cmdSaveAllLog.OnClick = [this] { cmdSaveAllLog_Click(); };
  cmdPurgeLog.OnClick = [this] { cmdPurgeLog_Click(); };
  cmdPurgeAllLog.OnClick = [this] { cmdPurgeAllLog_Click(); };
  cmdSystemTime.OnClick = [this] { cmdSystemTime_Click(); };
  cmdTime.OnClick = [this] { cmdTime_Click(); };
  cmdLogSetting.OnClick = [this] { cmdLogSetting_Click(); };
  cmdProbeSelect.OnClick = [this] { cmdProbeSelect_Click(); };
  cmdDIOFilter.OnClick = [this] { cmdDIOFilter_Click(); };
}

// True only for generation 1 with kind letter 'D'.
bool Remote::One_Level() const { return images_.Dev_Gen == 1 && Dev_Kind_Letter() == 'D'; }

// Walks nodes 1 to Count for the first whose text equals the module caption. It selects that node
// and runs the node-click hook as a click would. With no match, the selection is left as it was.
void Remote::Module_Node_Select() {
  params::TreeAccess& t = tree();
  const int count = t.Count();
  for (int i = 1; i <= count; ++i)
    if (t.Text(i) == C_module.Caption()) {
      t.Select(i);
      ParamTabs::hooks().TreeView1_NodeClick(i);
      return;
    }
}

// A refused click still closes the buffer editor. File_Mode is set only for the dialog and emptied
// afterwards.
void Remote::File_Button(const char* mode, bool purge) {
  if (Busy_Refused() || Para_Refused()) {
    hooks_.PC_Card(0);
    return;
  }
  SetMousePointer(platform::kPointerHourglass);
  common::OpClaim claim(state_);
  const std::string m = mode;
  if (purge) {
    // A 2, set by Command13 on a non-zero generation, becomes 0; any other value becomes 1.
    state_.Purge_From_List = state_.Purge_From_List == 2 ? 0 : 1;
    // The tree is synced only when Module_Node_Sync is set. Command13 clears that flag, and a
    // purge sets it again after the dialog.
    if (Module_Node_Sync && One_Level()) Module_Node_Select();
  } else if (m == "Save" && One_Level()) {
    Module_Node_Select();
  }
  state_.File_Mode = m;
  dialog_hooks_.FUNC123_Show("File Name");
  if (purge) Module_Node_Sync = true;
  claim.Release();
  SetMousePointer(platform::kPointerDefault);
  state_.File_Mode.clear();
  hooks_.PC_Card(0);
}

void Remote::file_load_Click() { File_Button("Load", false); }

void Remote::file_save_Click() { File_Button("Save", false); }

void Remote::file_purge_Click() { File_Button("Purge", true); }

// Ctrl_Area is set only while the dialog is open. Func_Name is left set afterwards.
void Remote::Control_Area_Button(const char* func, bool save) {
  if (Busy_Refused() || Para_Refused()) return;
  common::OpClaim claim(state_);
  state_.Ctrl_Area = true;
  state_.Func_Name = func;
  if (save)
    dialog_hooks_.MovraFile_Show();
  else
    hooks_.File_Dialog();
  state_.Ctrl_Area = false;
}

void Remote::R_load_Click() { Control_Area_Button("FUNC 43", false); }

void Remote::R_save_Click() { Control_Area_Button("FUNC 44", true); }

void Remote::R_purge_Click() {
  if (Busy_Refused() || Para_Refused()) return;
  // Purge_From_List is reset before the claim is taken.
  state_.Purge_From_List = 0;
  common::OpClaim claim(state_);
  state_.Ctrl_Area = true;
  state_.File_Mode = "Purge";
  dialog_hooks_.FUNC123_Show("Control File Name");
  state_.Ctrl_Area = false;
}

void Remote::Copy_Area_Button(bool save) {
  if (Busy_Refused() || Para_Refused()) return;
  common::OpClaim claim(state_);
  const bool one_level = One_Level();
  if (one_level) {
    const int selected = tree().Selected();
    const std::string key = selected ? tree().Key(selected) : std::string();
    // On a one-level device, Ctrl_Area is set unless the selected node's key starts with "D". With
    // no selection the key is empty, so Ctrl_Area is set.
    if (!key.starts_with("D")) state_.Ctrl_Area = true;
  }
  if (save) {
    // Generation 2 uses "FUNC C21" (save) and "FUNC C20" (load); the others use "FUNC 44" and
    // "FUNC 43".
    state_.Func_Name = images_.Dev_Gen == 2 ? "FUNC C21" : "FUNC 44";
    if (one_level) hooks_.SaveArea_Show();
    dialog_hooks_.MovraFile_Show();
    hooks_.SaveArea_Hide();
  } else {
    state_.Func_Name = images_.Dev_Gen == 2 ? "FUNC C20" : "FUNC 43";
    if (one_level) hooks_.LoadArea_Show();
    hooks_.File_Dialog();
    hooks_.LoadArea_Hide();
  }
  state_.Ctrl_Area = false;
}

void Remote::Command4_Click() { Copy_Area_Button(false); }

void Remote::Command5_Click() { Copy_Area_Button(true); }

void Remote::PC_file_DblClick() {
  // It opens an operation like any button: while another runs it is refused.
  if (Busy_Refused()) {
    hooks_.PC_Card(0);
    return;
  }
  SetMousePointer(platform::kPointerHourglass);
  common::OpClaim claim(state_);
  // The last three characters are upper-cased: "prog.hex" gives "HEX" and "data.001" gives "001".
  const std::string ext = common::Upper(common::Right(PC_file.Text(), 3));
  if (One_Level()) Module_Node_Select();
  if (images_.ModInfo_Valid || ext == "BIN" || ext == "HEX" || ext == "S  " || Numeric(ext)) {
    // While the dialog is open, losing focus does not clear the file list's selection.
    Keep_PC_File_Sel = 1;
    dialog_hooks_.D_File_Show();
    Keep_PC_File_Sel = 0;
    PC_file.SetListIndex(-1);
    // If the dialog left File_Mode at "Save", the file-name dialog follows.
    if (state_.File_Mode == "Save") dialog_hooks_.FUNC123_Show("File Name");
  } else {
    Beep();
  }
  claim.Release();
  hooks_.PC_Card(0);
  SetMousePointer(platform::kPointerDefault);
  state_.File_Mode.clear();
}

void Remote::PC_file_LostFocus() {
  if (Keep_PC_File_Sel != 1) PC_file.SetListIndex(-1);
}

// Index 0 purges and index 1 deletes all. Generations outside 0–2 do nothing.
void Remote::Command13_Click(int index) {
  Module_Node_Sync = false;
  const int gen = images_.Dev_Gen;
  if (gen < 0 || gen > 2) return;
  bool control = false;
  // The control-module route applies when the generation is not 0, the kind is not 'P', and the
  // selected node is "Control Module" or a "text" node under it.
  if (gen != 0 && Dev_Kind_Letter() != 'P') {
    params::TreeAccess& t = tree();
    const int selected = t.Selected();
    if (selected) {
      const std::string text = t.Text(selected);
      control =
          text == "Control Module" ||
          (t.Image(selected) == "text" && purge_hooks_.Parent_Text(selected) == "Control Module");
    }
  }
  if (control) {
    if (index == 0) R_purge_Click();
    if (index == 1) R_all_del_Click();
    return;
  }
  if (index == 0) {
    // File_Button turns this 2 into 0.
    if (gen != 0) state_.Purge_From_List = 2;
    file_purge_Click();
  } else if (index == 1) {
    All_Delete_Click();
  }
}

// Ctrl_Area is set only while the module-name dialog is open.
void Remote::Module_Button(const char* mode) {
  if (Busy_Refused() || Para_Refused()) return;
  common::OpClaim claim(state_);
  state_.Ctrl_Area = true;
  state_.File_Mode = mode;
  dialog_hooks_.FUNC123_Show("Module Name");
  state_.Ctrl_Area = false;
}

void Remote::M_exchange_Click() { Module_Button("Select"); }

void Remote::M_create_Click() { Module_Button("Create"); }

void Remote::M_delete_Click() { Module_Button("Delete"); }

void Remote::M_copy_Click() { Module_Button("Copy"); }

void Remote::Command14_Click(int index) {
  // Indexes 0–5 each run one button; any other index is ignored.
  switch (index) {
    case 0:
      M_exchange_Click();
      break;
    case 1:
      M_create_Click();
      break;
    case 2:
      M_delete_Click();
      break;
    case 3:
      M_copy_Click();
      break;
    case 4:
      hooks_.Load_QIM_Button();
      break;
    case 5:
      hooks_.Save_QIM_Button();
      break;
    default:
      break;
  }
}

}  // namespace mainwin
