// The Folder / File List window: the device's folder tree beside the main
// window, and the tree builders and node-click handler that keep it and the
// main window's transfer buttons in line with the device's storage.
#pragma once

#include <array>
#include <string>

#include "common/tree_nodes.h"
#include "platform/forms.h"

namespace mainwin {
class Application;
class Remote;
}  // namespace mainwin

namespace devfs {

class Folders;

inline constexpr const char* kRootKey = "R";
inline constexpr const char* kRootText = "Control Module";
inline constexpr const char* kAllView = "View : All Files and Folders";

class frmTreeView : public platform::Form {
 public:
  frmTreeView(platform::FormRegistry& forms, mainwin::Application& app);

  // The folder tree's device work; the window does nothing with the
  // device without it.
  void Use_Folders(Folders* folders) { folders_ = folders; }
  // Where the script-run button's device path is kept (the QSV dialog's
  // QSV_path once that dialog exists).
  void Use_QSV_path(std::string* path) { qsv_path_ = path ? path : &own_qsv_path_; }
  const std::string& QSV_path() const { return *qsv_path_; }

  void Form_Load() override;
  // The operator cannot close it: it lives as long as the main window.
  void Form_QueryUnload(int& cancel, int unload_mode) override;
  void cmdAllView_Click();
  void cmdFind_Click();
  void TreeView1_MouseUp(int button, int shift, int x, int y);
  void TreeView1_KeyUp(int key_code, int shift);
  void TreeView1_DblClick();
  void Popup_Enable_All();

  // Removes every node and adds the root.
  void Tree_Root();
  // The tree of storage model 2 from the node tables, with the current
  // module's node selected again.
  void Tree_Disp();
  // The tree of storage models 0 and 1 from the main window's lists: the
  // builder by storage model and device kind, with every entry shown.
  void Flat_Tree_Disp();
  // The one-level kind: module folders, then the control files, then the
  // current module's files under its folder, which is selected and clicked.
  // Filter 0 shows only the folders that match (and the current module),
  // any other filter only the control files that match.
  void Folder_Tree_Disp(int& filter, std::string& pattern);
  // The flat trees of storage model 1 (keys "R-") and 0 (keys "F_R1-").
  void Root_Tree_Disp(std::string& pattern);
  void Root_File_Tree_Disp(std::string& pattern);
  // Adds one node below the node at parent (its position, 1 the root) in
  // name order, without a rebuild: sort 1 a module folder, else a file.
  // Storage models 0 and 1 only.
  void Tree_File_Add(int& parent, int& sort, std::string& name);
  // The highest number the keys of the parent's children of that sort carry.
  double Tree_Key_Next(int& parent, int& sort);
  // Loads a storage-model-2 folder on its first click, and sets the main
  // window's transfer button groups for the selected node. Also run from
  // code after selecting a node; the node given is not used.
  void TreeView1_NodeClick(platform::TreeNode node);

  // The popup items' commands: each refuses while another operation runs
  // or parameter edits are unsent, then opens its dialog on the selected
  // node (popup.cpp).
  void mnuFolder_Select_Click();
  void mnuFolder_Create_Click();
  void mnuFolder_Delete_Click();
  void mnuFolder_Copy_Click();
  void mnuFolder_FileLoad_Click();
  void mnuFolder_LoadQIM_Click();
  void mnuFolder_SaveQIM_Click();
  void mnuFile_Purge_Click();
  void mnuFile_FileSave_Click();
  void mnuRoot_Create_Click();
  void mnuRoot_Copy_Click();
  void mnuRoot_FileLoad_Click();
  void mnuRoot_LoadQIM_Click();
  void mnuRoot_SaveQIM_Click();
  void mnuRoot_NI_FileLoad_Click();

  // Set while a key or double-click handler runs.
  bool TV_Key_Flg = false;
  // Set while a node click loads a folder from the device.
  bool Node_Busy = false;
  // The Find dialog's last ten texts, the newest first ("" unused); kept
  // for as long as the program runs.
  std::array<std::string, 10> Find_History;

  platform::CommandButton cmdFind{*this, "cmdFind"};
  platform::CommandButton cmdAllView{*this, "cmdAllView"};
  platform::Label Label1{*this, "Label1"};
  platform::TreeView TreeView1{*this, "TreeView1"};

  platform::Menu mnuFolder{*this, "mnuFolder"};
  platform::Menu mnuFolder_Select{mnuFolder, "mnuFolder_Select"};
  platform::Menu mnuFolder_Create{mnuFolder, "mnuFolder_Create"};
  platform::Menu mnuFolder_Delete{mnuFolder, "mnuFolder_Delete"};
  platform::Menu mnuFolder_Copy{mnuFolder, "mnuFolder_Copy"};
  platform::Menu mnuFolder_FileLoad{mnuFolder, "mnuFolder_FileLoad"};
  platform::Menu mnuFolder_LoadQIM{mnuFolder, "mnuFolder_LoadQIM"};
  platform::Menu mnuFolder_SaveQIM{mnuFolder, "mnuFolder_SaveQIM"};
  platform::Menu mnuFile{*this, "mnuFile"};
  platform::Menu mnuFile_Purge{mnuFile, "mnuFile_Purge"};
  platform::Menu mnuFile_FileSave{mnuFile, "mnuFile_FileSave"};
  platform::Menu mnuRoot{*this, "mnuRoot"};
  platform::Menu mnuRoot_Create{mnuRoot, "mnuRoot_Create"};
  platform::Menu mnuRoot_Copy{mnuRoot, "mnuRoot_Copy"};
  platform::Menu mnuRoot_FileLoad{mnuRoot, "mnuRoot_FileLoad"};
  platform::Menu mnuRoot_LoadQIM{mnuRoot, "mnuRoot_LoadQIM"};
  platform::Menu mnuRoot_SaveQIM{mnuRoot, "mnuRoot_SaveQIM"};
  platform::Menu mnuRoot_NI{*this, "mnuRoot_NI"};
  platform::Menu mnuRoot_NI_FileLoad{mnuRoot_NI, "mnuRoot_NI_FileLoad"};

 private:
  // Adds a node, skipping one the tree refuses (a key seen twice).
  void Add_Node(const std::string& parent, const std::string& key, const std::string& text,
                const std::string& image, const std::string& selected_image = "");
  int Current_Module() const;
  // The storage-model-2 lazy load of the selected folder.
  void Load_Selected();
  // The firmware version gate of the QIM folder items.
  bool Qim_Version() const;
  bool One_Level() const;
  // --- popup commands ---
  bool Popup_Refused();
  std::string Selected_Text();
  void Module_Name_Dialog(const char* mode);
  void Copy_File_Load();
  void Named_Module_Op(bool select);
  void Windows_Busy(bool busy);
  // A flat tree: the root and the matching PC_file items keyed prefix and index.
  void Flat_Build(const std::string& prefix, const std::string& pattern);

  mainwin::Application& app_;
  mainwin::Remote& remote_;
  Folders* folders_ = nullptr;
  std::string own_qsv_path_;
  std::string* qsv_path_ = &own_qsv_path_;
};

}  // namespace devfs
