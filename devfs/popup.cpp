// The popup items of the Folder / File List window: module operations on
// the selected folder, the host-file copies, the file purge and the QIM
// folders. Each refuses while another operation runs or parameter edits are
// unsent, marks its operation, runs its dialog and restores the shared
// state on every way out.
#include <exception>

#include "common/claim.h"
#include "devfs/tree_view.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"

namespace devfs {

namespace {

// Runs a step; one that fails is skipped and the command goes on.
template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

bool frmTreeView::Popup_Refused() {
  common::ProgramState& s = app_.state();
  // The operator clicked: whoever runs the operation, the operator is told.
  if (common::Busy(s)) {
    app_.boxes().Show(mainwin::kBusyText, platform::kMbCritical, "Movra ERROR");
    return true;
  }
  if (s.Para_Edit != 0) {
    app_.boxes().Show(mainwin::kParaText, platform::kMbQuestion, "Parameter set");
    return true;
  }
  return false;
}

std::string frmTreeView::Selected_Text() {
  const platform::TreeNode node = TreeView1.SelectedItem();
  return node ? node.Text() : std::string();
}

void frmTreeView::Windows_Busy(bool busy) {
  const int pointer = busy ? platform::kPointerHourglass : platform::kPointerDefault;
  SetMousePointer(pointer);
  remote_.SetMousePointer(pointer);
  remote_.Key_onoff(busy ? 0 : 1);
}

void frmTreeView::Module_Name_Dialog(const char* mode) {
  if (Popup_Refused()) return;
  common::ProgramState& s = app_.state();
  common::OpClaim claim(s);
  s.Ctrl_Area = true;
  s.File_Mode = mode;
  Step([&] { remote_.dialog_hooks().FUNC123_Show("Module Name"); });
  s.Ctrl_Area = false;
}

void frmTreeView::mnuFolder_Create_Click() { Module_Name_Dialog("Create"); }
void frmTreeView::mnuRoot_Create_Click() { Module_Name_Dialog("Create"); }
void frmTreeView::mnuFolder_Copy_Click() { Module_Name_Dialog("Copy"); }
void frmTreeView::mnuRoot_Copy_Click() { Module_Name_Dialog("Copy"); }

void frmTreeView::Copy_File_Load() {
  if (Popup_Refused()) return;
  common::ProgramState& s = app_.state();
  common::OpClaim claim(s);
  const bool one_level = One_Level();
  if (one_level && Selected_Text() == kRootText) s.Ctrl_Area = true;
  s.Func_Name = "FUNC 43";
  if (one_level) Step([&] { remote_.hooks().LoadArea_Show(); });
  Step([&] { remote_.hooks().File_Dialog(); });
  Step([&] { remote_.hooks().LoadArea_Hide(); });
  s.Ctrl_Area = false;
}

void frmTreeView::mnuFolder_FileLoad_Click() { Copy_File_Load(); }
void frmTreeView::mnuRoot_FileLoad_Click() { Copy_File_Load(); }
void frmTreeView::mnuRoot_NI_FileLoad_Click() { Copy_File_Load(); }

void frmTreeView::mnuFile_FileSave_Click() {
  if (Popup_Refused()) return;
  common::ProgramState& s = app_.state();
  common::OpClaim claim(s);
  const bool one_level = One_Level();
  if (one_level) {
    const platform::TreeNode node = TreeView1.SelectedItem();
    const platform::TreeNode parent = node ? node.Parent() : platform::TreeNode();
    if (parent && parent.Key() == kRootKey) s.Ctrl_Area = true;
  }
  s.Func_Name = "FUNC 44";
  mainwin::DialogHooks& d = remote_.dialog_hooks();
  if (one_level) Step([&] { remote_.hooks().SaveArea_Show(); });
  Step([&] { d.MovraFile_Show(); });
  Step([&] { remote_.hooks().SaveArea_Hide(); });
  s.Ctrl_Area = false;
}

void frmTreeView::Named_Module_Op(bool select) {
  if (Popup_Refused()) return;
  common::ProgramState& s = app_.state();
  Windows_Busy(true);
  {
    common::OpClaim claim(s);
    const std::string name = Selected_Text();
    bool go = true;
    if (!select) {
      s.Ctrl_Area = true;
    } else {
      go = app_.boxes().Show(name + "\r\nSelect OK?", platform::kMbOkCancel | platform::kMbQuestion,
                             "Select") == platform::kIdOk;
      if (go) s.Ctrl_Area = true;
    }
    if (go) {
      Step([&] { remote_.dialog_hooks().FUNC123_OK(name, select ? "Select" : "Delete"); });
      s.Ctrl_Area = false;
    }
    // A select over Ethernet finishes in its completion, which gives the
    // code back: nothing else may reach the programmer until then.
    if (s.Async_Id == 31) claim.Keep();
  }
  Windows_Busy(false);
  TreeView1.SetFocus();
}

void frmTreeView::mnuFolder_Select_Click() { Named_Module_Op(true); }
void frmTreeView::mnuFolder_Delete_Click() { Named_Module_Op(false); }

void frmTreeView::mnuFile_Purge_Click() {
  if (Popup_Refused()) return;
  common::ProgramState& s = app_.state();
  Windows_Busy(true);
  {
    // The purge's own exchanges run under this claim; an asynchronous purge
    // keeps it until its completion.
    common::OpClaim claim(s);
    const std::string name = Selected_Text();
    mainwin::DialogHooks& d = remote_.dialog_hooks();
    if (One_Level()) {
      const platform::TreeNode node = TreeView1.SelectedItem();
      const platform::TreeNode parent = node ? node.Parent() : platform::TreeNode();
      if (parent && parent.Key() == kRootKey) {
        s.Ctrl_Area = true;
        Step([&] { d.FUNC123_OK(name, "Purge"); });
        s.Ctrl_Area = false;
      } else {
        Step([&] { d.D_File_Purge(name); });
      }
      Step([&] { TreeView1_NodeClick(TreeView1.SelectedItem()); });
    } else {
      Step([&] { d.D_File_Purge(name); });
    }
    if (s.Async_Id == 51) claim.Keep();
  }
  Windows_Busy(false);
}

void frmTreeView::mnuFolder_LoadQIM_Click() { remote_.hooks().Load_QIM_Button(); }
void frmTreeView::mnuRoot_LoadQIM_Click() { remote_.hooks().Load_QIM_Button(); }
void frmTreeView::mnuFolder_SaveQIM_Click() { remote_.hooks().Save_QIM_Button(); }
void frmTreeView::mnuRoot_SaveQIM_Click() { remote_.hooks().Save_QIM_Button(); }

}  // namespace devfs
