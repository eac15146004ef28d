// The device file and module dialog: the operator picks one name on the
// programmer and confirms one operation on it (load, save or purge a file of
// the current module, purge a control file, select, create, delete or copy
// a module). On the flat device kinds the programmer steps through its own
// file list; elsewhere the names come from the folder tree's tables or the
// main window's lists.
#pragma once

#include <functional>
#include <string>

#include "common/tree_nodes.h"
#include "platform/forms.h"

namespace mainwin {
class Application;
class Remote;
}  // namespace mainwin
namespace devfs {
class TreeService;
}

namespace devfiledlg {

// The folder-tree operations and list refresh the dialogs run, from the
// subsystems that own them. Each stand-in reports "900:This function is not
// support." as its failure.
struct DevFileServices {
  // Re-reads the programmer's file lists and refreshes the window's lists
  // and tree; false (reason in Err_Msg) when they were not read.
  std::function<bool()> func_97;
  // Adds a node for name below the tree node at position node (1 the root),
  // kind 0 a file, 1 a folder.
  std::function<void(int node, int kind, const std::string& name)> Tree_File_Add;
  std::function<bool(std::string& path)> Tree_Folder_Select;
  std::function<bool(std::string& path, bool send)> Tree_Folder_Create;
  std::function<bool(std::string& path)> Tree_Folder_Delete;
  std::function<bool(std::string& source, std::string& destination)> Tree_Folder_Copy;
};

inline constexpr const char* kFileNumberOver = "1202:The number of files is over!";

class FUNC123 : public platform::Form {
 public:
  FUNC123(platform::FormRegistry& forms, mainwin::Application& app, devfs::TreeService& tree,
          DevFileServices& services);

  void Form_Activate() override;
  void UP_Click();
  void DOWN_Click();
  // Runs the operation the MODE caption names on the name in filename.
  void FL_OK_Click();
  void FL_CANCEL_Click();
  void filename_Change();
  void filename_KeyPress(int& key);

  // The operations behind OK on the current module's files.
  void LOAD();
  void SAVE();
  void PURGE();
  void Purge_F3();
  // Purge one file, or every file of a folder, by the full device path in
  // Com_Path (automation).
  bool com_PURGE();
  bool com_ALLPURGE();

  // The module operations: 1 select, 2 create, 3 delete, 4 copy, 5 purge a
  // control file.
  void exec_cmd(int cmd_mode);
  // The end of an asynchronous select (Async_Id 31).
  void exec_cmd_end();

  platform::TextBox filename{*this, "filename"};
  platform::CommandButton FL_CANCEL{*this, "FL_CANCEL"};
  platform::CommandButton FL_OK{*this, "FL_OK"};
  platform::CommandButton DOWN{*this, "DOWN"};
  platform::CommandButton UP{*this, "UP"};
  platform::Label filename_o{*this, "filename_o"};
  platform::Label MODE{*this, "MODE"};

  // Where the shown name lies: a list index or a node table index, the
  // table of that entry ("R", "_V", "_E", "_M", "MF"), the position of the
  // shown file among its folder's entries, and a copy's source path.
  int module_list_cnt = 0;
  std::string module_type;
  std::string copyname;
  int c_cnt = 0;

 private:
  mainwin::Remote& R();
  common::TreeNodes& Nodes();
  std::string Name_Step(const std::string& cmd);
  bool Stepping_Mode() const;
  bool Kind_C() const;
  int Kind_Letter() const;
  void Buttons(bool on, bool cancel_too);
  void No_Names(const char* text);
  // Err_Msg (default "111:Movra Time Out 01") to the box or to the client.
  void Report_A(int style = 48);
  // As Report_A, a pending list-full text going to the client first.
  void Report_B();
  void Close();
  void Step(bool up);

  // --- names from the tables and lists (func123_names.cpp) ---
  void Record_Selection();
  void First_Name();
  void Walk(bool up);
  // The full device path of entry i of a level (1 V_Node .. 4 MF_Node), ""
  // when a link leads outside the tables.
  std::string Full_Path(int level, int i);
  // The level (1..4) a module_type names, 0 for none.
  static int Level_Of(const std::string& type);
  // Entries of the folder a module_type and index name, as indexes into
  // the next level's table; the root's are V_Node 0 .. V_Count - 1.
  std::vector<int> Folder_Entries(const std::string& type, int index);
  void Purge_First_File(const std::string& type);
  // The key of the selected tree node, "" when none.
  std::string Selected_Key();

  // --- loads, saves, purges (func123_files.cpp) ---
  void Write_Cur_Name(bool both);
  void Clear_Editor_View();
  void Rebuild_Flat_Tree();
  int Find_Pc_File(const std::string& upper_name);

  // --- module operations (func123_modules.cpp) ---
  void Flat_Reply(int cmd_mode, const std::string& reply);
  void Tree_Kind(int cmd_mode);
  // The way out of a failed exchange (failed) and of the asynchronous
  // select's end.
  void Module_Exit(bool failed);
  // The connection check run by a module operation, whoever holds Exec_Code.
  void Comm_Check();

  mainwin::Application& app_;
  devfs::TreeService& tree_;
  DevFileServices& services_;
};

}  // namespace devfiledlg
