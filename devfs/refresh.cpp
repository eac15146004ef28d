/*
 * Rebuilds the device file lists from one list command. func_97 sends "U97", "U971" or "U972",
 * chosen by Dev_Gen and Ctrl_Area, and passes the answer to Flat_Refresh (generation 0, fixed
 * 13-character pieces), Module_Refresh or Control_Refresh. Those parse through the receiver in
 * Bar_Mode, or through Fixed_Section otherwise, then fill the Remote list boxes and DeviceLists
 * and add tree nodes. On generation 2 the nodes are left alone: Tables_Follow edits the TreeNodes
 * tables through Files_Follow and redraws the tree. A ControlError from the tree stops the refresh
 * with false, and whatever was built up to that point stays.
 */
#include "devfs/refresh.h"

#include <algorithm>
#include <set>
#include <string>

#include "common/messages.h"
#include "common/text.h"
#include "common/tree_nodes.h"
#include "devfs/tree_view.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "params/display.h"
#include "params/receive.h"

namespace devfs {

namespace {

using common::Has;
using common::Trim;

// Flat_Refresh cuts the answer into pieces of this width; the first piece is the current file's
// name.
constexpr std::size_t kPiece = 13;  // one entry of the storage-model-0 table
// Module_Refresh takes this many leading characters of the answer as the current file caption.
constexpr std::size_t kCurrentFile = 255;
// Cap on the names taken from one section: Fixed_Section stops at this count, and the receiver
// loops read no further.
constexpr int kNames = static_cast<int>(params::kListNames);

// The module list's closing line has no full stop, the control list's has.
const ListSection kQimSection{"/QIM-FILE-LIST S/", "/QIM-FILE-LIST E/",
                              common::msg::kModuleFileFull, "Please Purge some Files"};
const ListSection kRootSection{"/ROOT-FILE-LIST S/", "/ROOT-FILE-LIST E/",
                               common::msg::kControlFileFull, "Please Purge some Files."};

// The file entries of one folder (the root at level 1, else entry `parent`
// of the level above) made to hold exactly the names the device listed: a
// file it no longer lists goes, a new one is added. Folders stay.
void Files_Follow(common::TreeNodes& n, int level, int parent,
                  const std::vector<std::string>& listed) {
  // Count(level) may disagree with the vector's size, so the loops below are clamped to both.
  std::vector<common::Node_data>& table = n.Level(level);
  common::Node_data* up = nullptr;
  // A parent index outside the level above leaves the tables untouched.
  if (level > 1) {
    std::vector<common::Node_data>& parents = n.Level(level - 1);
    if (parent < 0 || parent >= static_cast<int>(parents.size())) return;
    up = &parents[static_cast<std::size_t>(parent)];
  }
  // Free entries never count; at level 1 every used entry is in the root, so parent is ignored
  // there.
  auto in_folder = [&](const common::Node_data& e) {
    return e.parent_num != common::kFreeEntry && (level == 1 || e.parent_num == parent);
  };
  // Names already kept. It makes a duplicate entry of a listed name get freed, and it stops the
  // add loop from adding a name twice.
  std::set<std::string> held;
  int freed = 0;
  // Example: Count 5 with a table of 3 entries scans only 3; a negative count scans none.
  const int count = std::clamp(n.Count(level), 0, static_cast<int>(table.size()));
  for (int i = 0; i < count; ++i) {
    const common::Node_data& e = table[static_cast<std::size_t>(i)];
    if (!in_folder(e)) continue;
    const bool wanted = std::find(listed.begin(), listed.end(), e.node_text) != listed.end();
    // Folders stay; of a listed name the first entry stays.
    if (e.folder_flag || (wanted && held.insert(e.node_text).second)) continue;
    // The freed index is also dropped from the parent's children, searching only its first
    // child_count slots.
    if (up) {
      auto& list = up->child_num;
      const auto end =
          list.begin() +
          std::min<std::ptrdiff_t>(up->child_count, static_cast<std::ptrdiff_t>(list.size()));
      const auto it = std::find(list.begin(), end, i);
      if (it != end) {
        list.erase(it);
        --up->child_count;
      }
    }
    // Entries are freed in place, so the indices the loop reads stay valid; the count is lowered
    // once, after the sort.
    n.Free(level, i);
    ++freed;
  }
  n.Tree_Table_Sort();
  n.Count(level) -= freed;
  // The file level (4) has its own room limit; the other levels share kLevelRoom.
  const int room = level == 4 ? common::kFileLevelRoom : common::kLevelRoom;
  for (const std::string& name : listed) {
    // Example: listed {A, B, A} with A already kept adds only B.
    if (!held.insert(name).second) continue;
    const int at = n.Count(level);
    // When the level, the table or the parent's children are full, the rest of the listed names
    // are dropped without a report.
    if (at >= room || at >= static_cast<int>(table.size())) break;
    if (up && up->child_count >= common::kChildEntries) break;
    n.Free(level, at);
    common::Node_data& e = table[static_cast<std::size_t>(at)];
    e.node_text = name;
    e.folder_flag = false;
    e.parent_num = up ? parent : 0;
    if (up) {
      // Trimming to child_count first puts the new index exactly at position child_count.
      up->child_num.resize(static_cast<std::size_t>(up->child_count));
      up->child_num.push_back(at);
      ++up->child_count;
    }
    ++n.Count(level);
  }
  n.Tree_Table_Sort();
}

// The device lists are padded with empty strings after the names, so the first empty one ends the
// list.
std::vector<std::string> Names_Of(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const std::string& name : list) {
    if (name.empty()) break;
    out.push_back(name);
  }
  return out;
}

// Example: full_client "X" gives "X.\r\nSome Files are not Displayed.\r\n" followed by full_box.
std::string Full_Box(const ListSection& s) {
  return std::string(s.full_client) + ".\r\nSome Files are not Displayed.\r\n" + s.full_box;
}

}  // namespace

FileListRefresh::FileListRefresh(mainwin::Application& app, frmTreeView& window)
    : app_(app), window_(window) {}

char FileListRefresh::Kind() const { return params::Dev_Kind_Letter(app_.images()); }

// An empty answer or one holding "%" has already been reported by the sender. On generation 2,
// Tables_Follow runs even when the list was not shown.
bool FileListRefresh::func_97() {
  const common::ProgramState& st = app_.state();
  const int gen = app_.images().Dev_Gen;
  const char* word = gen == 0 ? "U97" : st.Ctrl_Area ? "U972" : "U971";
  const std::string answer = app_.link().Command_Send(std::string(word) + "\rU\r");
  if (answer.empty() || Has(answer, "%")) return false;
  try {
    if (gen == 0) return Flat_Refresh(answer);
    const bool shown = st.Ctrl_Area ? Control_Refresh(answer) : Module_Refresh(answer);
    if (gen == 2) Tables_Follow(st.Ctrl_Area);
    return shown;
  } catch (const platform::ControlError&) {
    // A node key already in the tree, or a node that went away: what was
    // built so far stays.
    return false;
  }
}

// The +2 skips the CR LF after the start marker; a start that lands past the end marker means
// there is no body.
bool FileListRefresh::Fixed_Section(const std::string& answer, const ListSection& section,
                                    std::vector<std::string>& names) {
  names.clear();
  const std::size_t start = answer.find(section.start);
  const std::size_t end = answer.find(section.end);
  // Without either marker there is no section to cut out.
  if (start == std::string::npos || end == std::string::npos) return false;
  const std::size_t first = start + std::char_traits<char>::length(section.start) + 2;
  if (first > end) return false;
  const std::string body = answer.substr(first, end - first);
  const common::ProgramState& st = app_.state();
  const std::size_t width = st.Ln_Mode ? 255 : 32;
  // The stride is name width plus separator. Example: without Ln_Mode, entries start at 0, 34 and
  // 68. A trailing single character starts no entry.
  for (std::size_t at = 0; at + 1 < body.size(); at += width + 2) {
    // In a client's run a full list fails and leaves List_Full_Msg set. The operator gets a box
    // instead, and the names taken so far count as a success.
    if (names.size() == static_cast<std::size_t>(kNames)) {
      if (st.Exec_Code > 0) {
        app_.lists().List_Full_Msg = section.full_client;
        return false;
      }
      app_.boxes().Show(Full_Box(section), platform::kMbCritical, "File List");
      break;
    }
    names.push_back(Trim(body.substr(at, width)));
  }
  return true;
}

// The tree is cut back to its root, which is selected and clicked so the window reacts as to a
// click.
void FileListRefresh::Lone_Root() {
  window_.Tree_Root();
  platform::TreeNode root = window_.TreeView1.Nodes(kRootKey);
  root.SetSelected(true);
  window_.TreeView1_NodeClick(root);
}

// After a removal i is not advanced, because the following node moves into position i. Position 1
// is never tested.
template <class Pick>
void FileListRefresh::Remove_Nodes(Pick pick) {
  platform::TreeView& tree = window_.TreeView1;
  for (int i = 2; i <= tree.Count();) {
    const platform::TreeNode n = tree.Nodes(i);
    if (pick(n))
      tree.Remove(n);
    else
      ++i;
  }
}

// Pieces 2 to kU97Names go into Rcv_Lines1 from offset kBlockLines*kLineChars, each padded with
// spaces to 13. Example: piece 2 lands at that offset and piece 3 13 characters later. Slots past
// the answer become blanks.
bool FileListRefresh::Flat_Refresh(const std::string& answer) {
  params::ParamImages& images = app_.images();
  mainwin::Remote& r = app_.remote();
  const std::size_t at = params::kBlockLines * params::kLineChars;
  const std::size_t pieces = answer.size() / kPiece;
  r.C_file.SetCaption(params::Short_Name(answer.substr(0, kPiece)));
  r.C_file.SetToolTipText(r.C_file.Caption());
  // Slot k holds piece k + 1; the last slot is left as it is.
  for (std::size_t i = 1; i < params::kU97Names; ++i) {
    std::string slot = i <= pieces ? answer.substr(kPiece * i, kPiece) : std::string();
    slot.resize(kPiece, ' ');
    images.Rcv_Lines1.Assign(at + (i - 1) * kPiece, kPiece, slot);
  }

  r.PC_file.Clear();
  std::vector<std::string>& names = app_.lists().Mod_File_List;
  std::fill(names.begin(), names.end(), std::string());
  Lone_Root();

  // Slots are read back through U97_Name; the list is valid only if some slot holds an end mark
  // "[D]" or "[C]". Without one, the names are left filled but false is returned.
  bool ended = false;
  for (std::size_t slot = 0; slot < params::kU97Names; ++slot) {
    app_.loop().DoEvents();
    const std::string entry = images.U97_Name(slot);
    if (Has(entry, "[D]") || Has(entry, "[C]")) {
      ended = true;
      break;
    }
    const std::string name = params::Short_Name(entry);
    r.PC_file.AddItem(name);
    names[slot] = name;
  }
  if (!ended) return false;

  window_.Flat_Tree_Disp();
  platform::TreeNode root = window_.TreeView1.Nodes(kRootKey);
  // The first child is selected, then node 1, so node 1 ends up selected.
  if (root.Children() > 0) root.Child().SetSelected(true);
  window_.TreeView1.Nodes(1).SetSelected(true);
  return true;
}

// Kind 'D' leaves R_list alone. With ModInfo_Valid and own nodes, the children of the selected
// node are removed first; kind 'P' rebuilds a lone root before that, so the root is the one
// emptied.
bool FileListRefresh::Module_Refresh(const std::string& answer) {
  const params::ParamImages& images = app_.images();
  mainwin::Remote& r = app_.remote();
  params::DeviceLists& lists = app_.lists();
  const char kind = Kind();
  platform::TreeView& tree = window_.TreeView1;

  r.PC_file.Clear();
  std::fill(lists.Mod_File_List.begin(), lists.Mod_File_List.end(), std::string());
  if (kind != 'D') r.R_list.Clear();
  // The folder tree is drawn from its tables (Tables_Follow).
  const bool own_nodes = images.Dev_Gen != 2;
  if (images.ModInfo_Valid && own_nodes) {
    if (kind == 'P') Lone_Root();
    const platform::TreeNode selected = tree.SelectedItem();
    // With nothing selected there is no parent for the new nodes, so the refresh stops here.
    if (!selected) return false;
    const std::string text = selected.Text();
    Remove_Nodes([&text](const platform::TreeNode& n) {
      const platform::TreeNode p = n.Parent();
      return p && p.Text() == text;
    });
  }
  r.C_file.SetCaption(Trim(answer.substr(0, kCurrentFile)));

  if (app_.state().Bar_Mode) {
    if (!app_.receiver().QimFileList_Rcv(answer)) return false;
    for (int i = 0; i < kNames && !lists.Mod_File_List[i].empty(); ++i)
      r.PC_file.AddItem(lists.Mod_File_List[i]);
  } else {
    std::vector<std::string> names;
    if (!Fixed_Section(answer, kQimSection, names)) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
      r.PC_file.AddItem(names[i]);
      lists.Mod_File_List[i] = names[i];
      if (kind != 'D') r.R_list.AddItem(names[i]);
    }
  }

  if (!own_nodes) return true;
  // Each name becomes a child of the selected node, keyed by the parent's key plus "-" and the
  // index. Kind 'P' reselects the root after each add, so every name hangs from the root.
  for (int i = 0; i < r.PC_file.ListCount(); ++i) {
    const platform::TreeNode parent = tree.SelectedItem();
    if (!parent) return false;
    tree.Add(parent.Key(), platform::Relation::kChild, parent.Key() + "-" + std::to_string(i),
             r.PC_file.List(i), "text");
    if (kind == 'P') tree.Nodes(kRootKey).SetSelected(true);
  }
  if (kind == 'P' && r.PC_file.ListCount() > 0) tree.Nodes(kRootKey).Child().SetSelected(true);
  return true;
}

// Only the root's file children (image "text") are removed; folders under the root stay.
bool FileListRefresh::Control_Refresh(const std::string& answer) {
  const common::ProgramState& st = app_.state();
  mainwin::Remote& r = app_.remote();
  params::DeviceLists& lists = app_.lists();
  platform::TreeView& tree = window_.TreeView1;

  r.R_list.Clear();
  std::fill(lists.Ctrl_File_List.begin(), lists.Ctrl_File_List.end(), std::string());
  const bool own_nodes = app_.images().Dev_Gen != 2;
  if (own_nodes) {
    if (st.Exec_Code > 0 && st.Disp_Mode) tree.Nodes(kRootKey).SetSelected(true);
    Remove_Nodes([](const platform::TreeNode& n) {
      const platform::TreeNode p = n.Parent();
      return p && p.Key() == kRootKey && n.Image() == "text";
    });
  }

  if (st.Bar_Mode) {
    if (!app_.receiver().RootFileList_Rcv(answer)) return false;
    for (int i = 0; i < kNames && !lists.Ctrl_File_List[i].empty(); ++i)
      r.R_list.AddItem(lists.Ctrl_File_List[i]);
  } else {
    std::vector<std::string> names;
    if (!Fixed_Section(answer, kRootSection, names)) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
      r.R_list.AddItem(names[i]);
      lists.Ctrl_File_List[i] = names[i];
    }
  }
  // A client's run without Disp_Mode, or generation 2, gets the lists but no new nodes.
  if ((st.Exec_Code > 0 && !st.Disp_Mode) || !own_nodes) return true;

  for (int i = 0; i < r.R_list.ListCount(); ++i)
    tree.Add(kRootKey, platform::Relation::kChild, "F_R1-" + std::to_string(i), r.R_list.List(i),
             "text");
  return true;
}

// The module caption is split as a full path with ":\\" prefixed, and its index m is the parent at
// level 4. An empty caption, a failed split or an unknown module returns without redrawing.
void FileListRefresh::Tables_Follow(bool control) {
  common::TreeNodes& n = app_.tree_nodes();
  const params::DeviceLists& lists = app_.lists();
  if (control) {
    Files_Follow(n, 1, 0, Names_Of(lists.Ctrl_File_List));
  } else {
    std::string a, b, c;
    const std::string module = app_.remote().C_module.Caption();
    if (module.empty() || !common::Path_Split(":\\" + module, a, b, c)) return;
    const int m = common::Find_Module(n, a, b, c);
    if (m < 0) return;
    Files_Follow(n, 4, m, Names_Of(lists.Mod_File_List));
  }
  // Drawn again from the tables, with the node that was selected.
  platform::TreeView& tree = window_.TreeView1;
  // The selection is remembered by full path and found again after Tree_Disp; with nothing
  // selected, nothing is reselected.
  const platform::TreeNode selected = tree.SelectedItem();
  const std::string path = selected ? selected.FullPath() : std::string();
  window_.Tree_Disp();
  for (platform::TreeNode node : tree.AllNodes())
    if (!path.empty() && node.FullPath() == path) {
      node.SetSelected(true);
      break;
    }
}

}  // namespace devfs
