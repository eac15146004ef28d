// Where the dialog's names come from when the programmer does not step
// them: the folder tree's node tables on the folder-tree kind, the main
// window's lists elsewhere. Every search and walk ends within the entries
// in use, whatever the links say.
#include <cstdlib>

#include "devfiledlg/func123.h"
#include "devfs/tree_service.h"
#include "mainwin/application.h"

namespace devfiledlg {

namespace {

// Entries in use per level: 1 is V_Node, 2 is E_Node, 3 is M_Node, 4 is MF_Node; any other level
// has none.
int Count_Of(const common::TreeNodes& n, int level) {
  switch (level) {
    case 1:
      return n.V_Count;
    case 2:
      return n.E_Count;
    case 3:
      return n.M_Count;
    case 4:
      return n.MF_Count;
    default:
      return 0;
  }
}

const std::vector<common::Node_data>* Table_Of(const common::TreeNodes& n, int level) {
  switch (level) {
    case 1:
      return &n.V_Node;
    case 2:
      return &n.E_Node;
    case 3:
      return &n.M_Node;
    case 4:
      return &n.MF_Node;
    default:
      return nullptr;
  }
}

// Entry i of a level when it lies among the entries in use.
const common::Node_data* Entry(const common::TreeNodes& n, int level, int i) {
  // Both the level's count and its table's size bound i, so a count larger than the table, or an
  // index from a stale selection, gives nullptr.
  const std::vector<common::Node_data>* table = Table_Of(n, level);
  if (!table || i < 0 || i >= Count_Of(n, level) || i >= static_cast<int>(table->size()))
    return nullptr;
  return &(*table)[static_cast<std::size_t>(i)];
}

}  // namespace

// "R", the root, and any unknown type give 0, which Table_Of and Folder_Entries treat as no level.
int FUNC123::Level_Of(const std::string& type) {
  if (type == "_V") return 1;
  if (type == "_E") return 2;
  if (type == "_M") return 3;
  if (type == "MF") return 4;
  return 0;
}

// Follows parent_num up from entry i to level 1, putting each node_text in front. Example: M_Node
// "M" under E_Node "E" under V_Node "V" gives ":\V\E\M". Any link outside the entries in use gives
// "", and level 0 gives ":".
std::string FUNC123::Full_Path(int level, int i) {
  const common::TreeNodes& n = Nodes();
  std::string path;
  for (int l = level; l >= 1; --l) {
    const common::Node_data* e = Entry(n, l, i);
    if (!e) return "";
    path = "\\" + e->node_text + path;
    i = e->parent_num;
  }
  return ":" + path;
}

// Indices, in the next level's table, of a folder's entries. For "R" this is every V entry in use,
// up to kNodeEntries. For _V, _E and _M it is what Child_Of yields, up to child_count and stopping
// at the first negative. MF and unknown types give none.
std::vector<int> FUNC123::Folder_Entries(const std::string& type, int index) {
  const common::TreeNodes& n = Nodes();
  std::vector<int> out;
  if (type == "R") {
    for (int i = 0; i < n.V_Count && i < common::kNodeEntries; ++i) out.push_back(i);
    return out;
  }
  const int level = Level_Of(type);
  if (level < 1 || level > 3) return out;
  const common::Node_data* folder = Entry(n, level, index);
  if (!folder) return out;
  const int limit = Count_Of(n, level + 1);
  for (int k = 0; k < folder->child_count; ++k) {
    const int child = common::Child_Of(*folder, k, limit);
    if (child < 0) break;
    out.push_back(child);
  }
  return out;
}

std::string FUNC123::Selected_Key() {
  const platform::TreeNode node = tree_.window().TreeView1.SelectedItem();
  return node ? node.Key() : std::string();
}

void FUNC123::Record_Selection() {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  auto from_key = [this] {
    const std::string key = Selected_Key();
    if (key.empty() || key == "R") {
      module_type = "R";
      module_list_cnt = 0;
      return;
    }
    // A key ends in its two-letter type and starts with its index: "12_M" gives "_M" and 12. A key
    // without leading digits gives 0.
    module_type = key.size() >= 2 ? key.substr(key.size() - 2) : key;
    module_list_cnt = std::atoi(key.c_str());
  };
  if (!Stepping_Mode()) {
    if (Kind_C()) from_key();
    return;
  }
  if (!Kind_C()) {
    // The list index is stored as given, even when negative.
    module_list_cnt = s.File_Mode == "Purge" ? r.R_list.ListIndex() : r.M_list.ListIndex();
    return;
  }
  if (s.File_Mode != "Load") {
    from_key();
    return;
  }
  std::string a, b, c;
  // Load starts at the first file under the current module. A module that does not resolve has no
  // entries and ends in NO FILES. filename gets the bare node_text here, not the full path.
  common::Path_Split(":\\" + r.C_module.Caption(), a, b, c);
  module_list_cnt = common::Find_Module(Nodes(), a, b, c);
  c_cnt = 0;
  const std::vector<int> entries = Folder_Entries("_M", module_list_cnt);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const common::Node_data* e = Entry(Nodes(), 4, entries[k]);
    if (e && !e->folder_flag) {
      c_cnt = static_cast<int>(k);
      filename.SetText(e->node_text);
      return;
    }
  }
  No_Names("NO FILES");
}

void FUNC123::Purge_First_File(const std::string& type) {
  if (type != "R" && Level_Of(type) < 1) return;
  if (type != "R" && Level_Of(type) > 3) return;
  // A root's files sit in V_Node; a folder's files sit in the next level's table, so "_E" looks in
  // M_Node.
  const int level = type == "R" ? 1 : Level_Of(type) + 1;
  const std::vector<int> entries = Folder_Entries(type, module_list_cnt);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const common::Node_data* e = Entry(Nodes(), level, entries[k]);
    if (e && !e->folder_flag) {
      c_cnt = static_cast<int>(k);
      filename.SetText(Full_Path(level, entries[k]));
      return;
    }
  }
  No_Names("NO FILES");
}

// Puts the first name for File_Mode in filename and sets the indices that Walk steps from.
void FUNC123::First_Name() {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  const std::string& mode = s.File_Mode;
  if (!s.Ctrl_Area) {
    // The current module's files on the folder-tree storage model.
    if (s.Purge_From_List != 0) {
      module_list_cnt = 0;
      if (r.PC_file.List(0).empty())
        No_Names("NO FILES");
      else
        filename.SetText(r.PC_file.List(0));
      return;
    }
    c_cnt = 0;
    const int level = Level_Of(module_type);
    if (module_type == "R") {
      Purge_First_File("R");
      return;
    }
    const common::Node_data* e = Entry(Nodes(), level, module_list_cnt);
    if (!e) return;
    // A folder at levels 1 to 3 starts at its first file. An MF folder or an unresolved entry
    // leaves filename unchanged.
    if (level >= 1 && level <= 3 && e->folder_flag) {
      Purge_First_File(module_type);
      return;
    }
    if (e->folder_flag) return;
    // A file is selected: its folder becomes the context.
    const int parent = level == 1 ? 0 : e->parent_num;
    const std::string parent_type = level == 1 ? "R" : level == 2 ? "_V" : level == 3 ? "_E" : "_M";
    const std::vector<int> siblings = Folder_Entries(parent_type, parent);
    int position = -1;
    for (std::size_t k = 0; k < siblings.size(); ++k)
      if (siblings[k] == module_list_cnt) position = static_cast<int>(k);
    if (position < 0) return;
    filename.SetText(Full_Path(level, module_list_cnt));
    module_type = parent_type;
    c_cnt = position;
    module_list_cnt = parent;
    return;
  }

  if (Kind_C()) {
    const int level = Level_Of(module_type);
    if (mode == "Select") {
      if (module_type == "_M") filename.SetText(Full_Path(3, module_list_cnt));
    } else if (mode == "Delete") {
      if (level >= 1 && level <= 3) filename.SetText(Full_Path(level, module_list_cnt));
    } else if (mode == "Copy") {
      // copyname is the copy's source; filename stays for the destination.
      if (level >= 1 && level <= 3) copyname = Full_Path(level, module_list_cnt);
    } else if (mode == "Purge") {
      c_cnt = 0;
      Purge_First_File(module_type);
    }
    return;
  }

  if (mode == "Purge" || mode == "Select" || mode == "Delete") {
    platform::ListBox& list = mode == "Purge" ? r.R_list : r.M_list;
    if (list.ListCount() == 0) {
      No_Names(mode == "Purge" ? "NO FILES" : "NO MODULES");
      return;
    }
    // A list with nothing selected starts at entry 0.
    module_list_cnt = list.ListIndex() >= 0 ? list.ListIndex() : 0;
    filename.SetText(list.List(module_list_cnt));
  } else if (mode == "Create" || mode == "Copy") {
    if (r.M_list.ListCount() == 0 && mode == "Copy") {
      filename.SetText("NO CURENT MODULE");
      filename.SetLocked(true);
      FL_OK.SetEnabled(false);
      return;
    }
    filename.SetText(r.M_list.Text());
    filename.SetFocus();
    filename.SetSelStart(0);
    filename.SetSelLength(static_cast<int>(filename.Text().size()));
  }
}

void FUNC123::Walk(bool up) {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  const std::string mode = MODE.Caption();
  // Up adds one and down subtracts one, both modulo count. With count 3, up from 2 gives 0 and
  // down from 0 gives 2.
  auto next = [up](int i, int count) { return up ? (i + 1) % count : (i + count - 1) % count; };

  auto list_walk = [&](platform::ListBox& list) {
    const int count = list.ListCount();
    if (count == 0) return;
    // A stale index is clamped into the list first.
    module_list_cnt = next(std::clamp(module_list_cnt, 0, count - 1), count);
    filename.SetText(list.List(module_list_cnt));
  };
  if (mode == "Purge" && s.Purge_From_List != 0 && app_.images().Dev_Gen == 2) {
    list_walk(r.PC_file);
    return;
  }
  if (s.Ctrl_Area && !Kind_C()) {
    list_walk(mode == "Purge" ? r.R_list : r.M_list);
    return;
  }
  const common::TreeNodes& n = Nodes();
  if (mode == "Purge") {
    if (module_type != "R" && (Level_Of(module_type) < 1 || Level_Of(module_type) > 3)) return;
    const int level = module_type == "R" ? 1 : Level_Of(module_type) + 1;
    const std::vector<int> entries = Folder_Entries(module_type, module_list_cnt);
    const int count = static_cast<int>(entries.size());
    if (count == 0) return;
    int k = std::clamp(c_cnt, 0, count - 1);
    // At most count+1 steps: a lone file comes back to itself, and a folder without files changes
    // nothing.
    for (int moves = 0; moves <= count; ++moves) {
      k = next(k, count);
      const common::Node_data* e = Entry(n, level, entries[static_cast<std::size_t>(k)]);
      if (e && !e->folder_flag) {
        c_cnt = k;
        filename.SetText(Full_Path(level, entries[static_cast<std::size_t>(k)]));
        return;
      }
    }
    return;
  }
  if (mode == "Select" && Kind_C()) {
    if (module_type != "_M" || n.M_Count == 0) return;
    int i = std::clamp(module_list_cnt, 0, n.M_Count - 1);
    for (int moves = 0; moves < n.M_Count; ++moves) {
      i = next(i, n.M_Count);
      const common::Node_data* e = Entry(n, 3, i);
      if (e && e->folder_flag) {
        module_list_cnt = i;
        filename.SetText(Full_Path(3, i));
        return;
      }
    }
    return;
  }
  if (mode == "Delete" && Kind_C()) {
    int level = Level_Of(module_type);
    if (level < 1 || level > 3) return;
    int i = module_list_cnt;
    const int total = n.V_Count + n.E_Count + n.M_Count;
    // Empty levels are passed within a step or two, so total+3 moves allow a full round before
    // giving up.
    for (int moves = 0; moves <= total + 3; ++moves) {
      // One step along the ring V_Node, E_Node, M_Node.
      if (up) {
        if (++i >= Count_Of(n, level)) {
          // Up past the last entry goes to the next level (1 to 2, 2 to 3, 3 to 1) at index 0;
          // down below 0 goes back (1 to 3, 3 to 2, 2 to 1) at its last index. Example: V_Count 2,
          // level 1, i 1, up gives level 2, i 0.
          level = level % 3 + 1;
          i = 0;
        }
      } else if (--i < 0) {
        level = (level + 1) % 3 + 1;
        i = Count_Of(n, level) - 1;
      }
      const common::Node_data* e = Entry(n, level, i);
      if (e && e->folder_flag) {
        module_list_cnt = i;
        module_type = level == 1 ? "_V" : level == 2 ? "_E" : "_M";
        filename.SetText(Full_Path(level, i));
        return;
      }
    }
  }
}

}  // namespace devfiledlg
