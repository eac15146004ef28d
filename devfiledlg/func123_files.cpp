// The current module's files: load and save of the name the programmer's
// listing shows, the purges, and the two full-path purges of automation.
// Afterwards the window's current data name, file list and folder tree are
// brought in line with what the programmer accepted.
#include <algorithm>
#include <cstdlib>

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
using common::Upper;

namespace {

// A new name cannot be saved once PC_file holds this many entries; overwriting a listed one still
// can.
constexpr std::size_t kPcFileLimit = 2048;
// Caps the module-file table for generation-2 saves made outside a client call.
constexpr int kModuleFileLimit = 5000;

}  // namespace

void FUNC123::Write_Cur_Name(bool both) {
  Write_Current_Name(app_.images(), R().C_file.Caption(), both);
}

void FUNC123::Clear_Editor_View() {
  mainwin::Remote& r = R();
  r.EDIT_List.Clear();
  r.EDIT_Addr.SetText("");
  r.ED_DT.SetText("");
  r.ED_ROM.SetCaption("");
}

// The match ignores case: callers pass the name already upper-cased. Returns the first match, or
// -1.
int FUNC123::Find_Pc_File(const std::string& upper_name) {
  platform::ListBox& list = R().PC_file;
  for (int i = 0; i < list.ListCount(); ++i)
    if (Upper(list.List(i)) == upper_name) return i;
  return -1;
}

void FUNC123::Rebuild_Flat_Tree() { Rebuild_Tree_From_List(tree_.window(), R().PC_file); }

void FUNC123::LOAD() {
  const std::string name = filename.Text();
  // The same exchange confirms whatever the listing shows; the mode was chosen when the listing
  // was opened.
  const std::string reply = app_.link().Command_Send3("\rU\r");
  // A warning may come so close behind the echo that the echo check took it.
  const bool warned = Warned(reply, app_.state());
  // An empty reply is reported, yet a warning taken by the echo check still lets the name become
  // current.
  if (reply.empty()) Report_A();
  if (reply.empty() && !warned) {
    Close();
    return;
  }
  // A "%" reply without a warning leaves the current name unchanged.
  if (!Has(reply, "%") || warned) Set_Current_Name(R(), app_.images(), name);
  Close();
  Clear_Editor_View();
}

void FUNC123::SAVE() {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  const std::string name = filename.Text();
  bool listed = false;
  // This check is case-sensitive, unlike Find_Pc_File.
  for (int i = 0; i < r.PC_file.ListCount(); ++i)
    if (r.PC_file.List(i) == name) listed = true;

  std::string a, b, c;
  // The current module's path is split to find its index in the tables; a negative index means it
  // is not there.
  common::Path_Split(":\\" + r.C_module.Caption(), a, b, c);
  const int module = common::Find_Module(Nodes(), a, b, c);
  const int gen = app_.images().Dev_Gen;
  if (listed) {
    // Cancelling the overwrite returns without closing, and FL_OK_Click then re-enables the
    // dialog.
    if (app_.boxes().Show("Over Write?", platform::kMbOkCancel | platform::kMbQuestion,
                          kAppTitle) != platform::kIdOk)
      return;
  } else if (static_cast<std::size_t>(r.PC_file.ListCount()) >= kPcFileLimit) {
    app_.boxes().Show(common::msg::kModuleFileFull, platform::kMbCritical, "Save");
    // The programmer is reset because its listing is left unconfirmed.
    app_.link().Reset_ESC();
    Close();
    return;
  } else if (gen == 2 && s.Exec_Code < 0 &&
             (Nodes().MF_Count >= kModuleFileLimit ||
              (module >= 0 && Nodes().M_Node[static_cast<std::size_t>(module)].child_count >=
                                  common::kChildEntries))) {
    // The module's node holds no more files than its child list has room for.
    app_.boxes().Show(kFileNumberOver, platform::kMbCritical, "Save");
    Close();
    return;
  }

  const std::string reply = app_.link().Command_Send3("\rU\r");
  const bool warned = Warned(reply, s);
  if (reply.empty()) Report_B();
  if (reply.empty() && !warned) {
    Close();
    return;
  }
  // A refusal is not a save; a warning the programmer sends with a done
  // save is.
  if (Has(reply, "%") && !warned) {
    Close();
    return;
  }
  Set_Current_Name(r, app_.images(), name);

  // How the lists follow a save: no module info adds a new name to the list and the tree root
  // (node 1, kind 0 a file). Generation 1, or module version 0x100 or above, refreshes from the
  // programmer, except on generation 2, which updates the local tables. Any other generation below
  // 0x100 updates nothing.
  const bool info = app_.images().ModInfo_Valid;
  const long module_ver =
      std::strtol(app_.images().Mod_Info.Get(params::info::Module_Ver).c_str(), nullptr, 16);
  if (!info) {
    if (!listed) {
      r.PC_file.AddItem(name);
      services_.Tree_File_Add(1, 0, name);
    }
  } else if (gen == 1 || module_ver >= 0x100) {
    if (gen != 2) {
      if (!services_.func_97()) Report_B();
    } else {
      bool held = false;
      // The add is skipped when the current name's caption is already listed.
      for (int i = 0; i < r.PC_file.ListCount(); ++i)
        if (r.PC_file.List(i) == r.C_file.Caption()) held = true;
      if (!held) r.PC_file.AddItem(name);
      // Only a new name outside a client call gets a table entry: it is appended to MF_Node,
      // linked as the module's next child, counted, sorted and redrawn.
      if (s.Exec_Code < 0 && !listed) {
        common::TreeNodes& n = Nodes();
        if (module >= 0 && n.MF_Count < common::kFileNodeEntries) {
          common::Node_data& entry = n.MF_Node[static_cast<std::size_t>(n.MF_Count)];
          entry = common::Node_data{};
          entry.child_loaded = false;
          entry.folder_flag = false;
          entry.node_text = name;
          entry.parent_num = module;
          common::Node_data& m = n.M_Node[static_cast<std::size_t>(module)];
          // child_num grows so that slot child_count exists before it is written.
          if (static_cast<int>(m.child_num.size()) <= m.child_count)
            m.child_num.resize(static_cast<std::size_t>(m.child_count) + 1);
          m.child_num[static_cast<std::size_t>(m.child_count)] = n.MF_Count;
          ++m.child_count;
          ++n.MF_Count;
          n.Tree_Table_Sort();
          tree_.window().Tree_Disp();
        } else {
          // The programmer has already accepted the save; only the local tables miss the entry.
          app_.boxes().Show(common::msg::kFullPathError, platform::kMbCritical, "Save");
        }
      }
    }
  }
  Close();
}

void FUNC123::PURGE() {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  const std::string name = filename.Text();
  // A client has no one to answer the question: its call is the answer.
  if (s.Exec_Code < 1 &&
      app_.boxes().Show(name + "\r\nPurge OK?", platform::kMbOkCancel | platform::kMbQuestion,
                        kAppTitle) != platform::kIdOk) {
    // A declined purge still rewrites the current name record before closing.
    Write_Cur_Name(false);
    Close();
    return;
  }
  const int gen = app_.images().Dev_Gen;
  if (gen != 2) {
    const std::string reply = app_.link().Command_Send3("\rU\r\r");
    if (reply.empty()) {
      Report_B();
      Close();
      return;
    }
    if (Has(reply, "%")) {
      Close();
      return;
    }
    const bool info = app_.images().ModInfo_Valid;
    const long module_ver =
        std::strtol(app_.images().Mod_Info.Get(params::info::Module_Ver).c_str(), nullptr, 16);
    if (!info) {
      const int at = Find_Pc_File(Upper(name));
      if (at >= 0) r.PC_file.RemoveItem(at);
      Rebuild_Flat_Tree();
    } else if (gen != 1 && module_ver < 0x100) {
      const int at = Find_Pc_File(Upper(name));
      if (at >= 0) r.PC_file.RemoveItem(at);
    } else {
      platform::TreeView& tv = tree_.window().TreeView1;
      const platform::TreeNode selected = tv.SelectedItem();
      // When a text node is selected on a 'D' kind, the current module's node is selected and
      // clicked before the refresh.
      if (selected && selected.Image() == "text" && Kind_Letter() == 'D') {
        for (platform::TreeNode node : tv.AllNodes())
          if (node.Text() == r.C_module.Caption()) {
            node.SetSelected(true);
            tree_.window().TreeView1_NodeClick(node);
            break;
          }
      }
      if (!services_.func_97()) {
        Report_B();
        Close();
        return;
      }
    }
    // The shown name came upper-cased from the listing, so the current name is compared
    // upper-cased. Clearing it also rewrites the record with both set.
    if (name == Upper(r.C_file.Caption())) {
      r.C_file.SetCaption("");
      r.C_file.SetToolTipText("");
      Write_Cur_Name(true);
    }
    Write_Cur_Name(false);
    Close();
    return;
  }

  // The folder-tree kind: the entry the position record addresses.
  common::TreeNodes& n = Nodes();
  int k = -1;
  std::string own;
  // Resolves child c_cnt of entry module_list_cnt in one table into an index into the next table;
  // the next table's count bounds the result. Out-of-range input gives -1.
  auto child = [&](const std::vector<common::Node_data>& table, int count, int limit) {
    if (module_list_cnt < 0 || module_list_cnt >= count) return -1;
    return common::Child_Of(table[static_cast<std::size_t>(module_list_cnt)], c_cnt, limit);
  };
  // "R" indexes V_Node directly. Example: "_M" with module_list_cnt 3 and c_cnt 0 is the first
  // child of M_Node[3], an MF_Node index. Any other type leaves k at -1 and own empty.
  if (module_type == "R") {
    if (c_cnt >= 0 && c_cnt < n.V_Count) k = c_cnt;
    if (k >= 0) own = n.V_Node[static_cast<std::size_t>(k)].node_text;
  } else if (module_type == "_V") {
    k = child(n.V_Node, n.V_Count, n.E_Count);
    if (k >= 0) own = n.E_Node[static_cast<std::size_t>(k)].node_text;
  } else if (module_type == "_E") {
    k = child(n.E_Node, n.E_Count, n.M_Count);
    if (k >= 0) own = n.M_Node[static_cast<std::size_t>(k)].node_text;
  } else if (module_type == "_M") {
    k = child(n.M_Node, n.M_Count, n.MF_Count);
    if (k >= 0) own = n.MF_Node[static_cast<std::size_t>(k)].node_text;
  }
  // The purge takes a path it may change, so it gets a copy of the shown name.
  std::string path = name;
  const bool purged = tree_.folders().Tree_File_Purge(path, k);
  tree_.window().Tree_Disp();
  // What the programmer refused to purge stays listed and current.
  if (purged) {
    // The row is only dropped when the purged path is the current module's own file: module
    // "A\B\C" with own "F1" needs ":\A\B\C\F1".
    if (name == ":\\" + r.C_module.Caption() + "\\" + own) {
      const int at = Find_Pc_File(Upper(own));
      if (at >= 0) r.PC_file.RemoveItem(at);
    }
    if (Upper(r.C_file.Caption()) == own) r.C_file.SetCaption("");
  }
  Close();
}

void FUNC123::Purge_F3() {
  mainwin::Remote& r = R();
  const std::string name = filename.Text();
  std::string a, b, c;
  common::Path_Split(":\\" + r.C_module.Caption(), a, b, c);
  const std::string path = ":\\" + r.C_module.Caption() + "\\" + name;
  const common::TreeNodes& n = Nodes();
  const int module = common::Find_Module(n, a, b, c);
  int file = -1;
  // The file is matched by name and by its parent module; with no module found, the loop does not
  // run.
  for (int i = 0; i < n.MF_Count && i < common::kFileNodeEntries && module >= 0; ++i) {
    const common::Node_data& e = n.MF_Node[static_cast<std::size_t>(i)];
    if (e.node_text == name && e.parent_num == module) {
      file = i;
      break;
    }
  }
  // No match returns without closing, and FL_OK_Click then re-enables the dialog.
  if (file < 0) return;
  std::string p = path;
  const bool purged = tree_.folders().Tree_File_Purge(p, file);
  tree_.window().Tree_Disp();
  if (purged) {
    // On this path, module_list_cnt is the list row of the shown name.
    if (module_list_cnt >= 0 && module_list_cnt < r.PC_file.ListCount())
      r.PC_file.RemoveItem(module_list_cnt);
    if (name == Upper(r.C_file.Caption())) r.C_file.SetCaption("");
  }
  Write_Current_Name(app_.images(), r.C_file.Caption(), false, 2);
  Close();
}

bool FUNC123::com_PURGE() {
  common::ProgramState& s = app_.state();
  const std::string p = s.Com_Path;
  const std::size_t last = p.rfind('\\');
  // A path ending in "\" names no file, and a control character would end
  // the command line early.
  if (last == std::string::npos || last == 0 || last + 1 == p.size() || common::Has_Control(p)) {
    s.Com_Err_Msg = common::msg::kFullPathError;
    return false;
  }
  std::string folder = last == 1 ? p.substr(0, 2) : p.substr(0, last);
  std::string n1, n2, n3;
  // The folder must pass the full-path check before the purge command runs on the whole path.
  if (!tree_.folders().Full_Path_Check(folder, n1, n2, n3)) return false;
  return tree_.folders().UC22_Exec(p);
}

bool FUNC123::com_ALLPURGE() {
  common::ProgramState& s = app_.state();
  std::string n1, n2, n3;
  // Here the whole Com_Path is checked as the folder whose files are purged.
  if (!tree_.folders().Full_Path_Check(s.Com_Path, n1, n2, n3)) return false;
  return tree_.folders().UC23_Exec(s.Com_Path);
}

}  // namespace devfiledlg
