// The trees of storage models 0 and 1, built from the main window's lists,
// their name filter, and the insertion of one new node in name order.
#include "devfs/flat_tree.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/name_pattern.h"
#include "devfs/tree_view.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "params/receive.h"

namespace devfs {

namespace {

// The number a key carries after position `from`: leading blanks skipped,
// digits up to the first other character, 0 without digits.
double Key_Number(const std::string& key, std::size_t from) {
  // From position 5 in "F_R1- 12" the blank is skipped and 12 is returned; a key no longer than
  // from gives 0.
  if (from >= key.size()) return 0;
  std::size_t i = from;
  while (i < key.size() && key[i] == ' ') ++i;
  double n = 0;
  for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) n = n * 10 + (key[i] - '0');
  return n;
}

// The "text" image marks a file node; folders carry "close".
bool Is_File(const platform::TreeNode& n) { return n.Image() == "text"; }

}  // namespace

bool Name_Like(std::string_view text, std::string_view pattern) {
  // Case counts, "#" matches one digit, and bracket lists are allowed.
  const common::NamePattern p(pattern, {.fold_case = false, .digit = true, .lists = true});
  return !p.Well_Formed() || p.Matches(text);
}

// ---- builders ----

void frmTreeView::Flat_Tree_Disp() {
  // Dev_Gen 0 builds the file tree, and Dev_Gen 1 builds the folder tree of the one-level kind or
  // else the flat tree. Any other Dev_Gen builds nothing. Every pattern here is "*", and filter 0
  // is the folder choice.
  const params::ParamImages& images = app_.images();
  std::string all = "*";
  int folders = 0;
  if (images.Dev_Gen == 0) {
    Root_File_Tree_Disp(all);
  } else if (images.Dev_Gen == 1) {
    if (One_Level())
      Folder_Tree_Disp(folders, all);
    else
      Root_Tree_Disp(all);
  }
}

// A key is the prefix plus the item's list index, so a filtered item leaves a gap: with item 1
// filtered, the keys R-0 and R-2 remain.
void frmTreeView::Flat_Build(const std::string& prefix, const std::string& pattern) {
  SetMousePointer(platform::kPointerHourglass);
  Tree_Root();
  for (int i = 0; i < remote_.PC_file.ListCount(); ++i) {
    const std::string item = remote_.PC_file.List(i);
    if (Name_Like(item, pattern)) Add_Node(kRootKey, prefix + std::to_string(i), item, "text");
  }
  SetMousePointer(platform::kPointerDefault);
}

void frmTreeView::Root_Tree_Disp(std::string& pattern) { Flat_Build("R-", pattern); }

void frmTreeView::Root_File_Tree_Disp(std::string& pattern) { Flat_Build("F_R1-", pattern); }

// With filter 0 the pattern filters folders, the folder named by C_module always stays, and every
// file shows. With filter 1 every folder shows and the pattern filters the files. File keys carry
// a blank after the dash, which Key_Number skips.
void frmTreeView::Folder_Tree_Disp(int& filter, std::string& pattern) {
  mainwin::Remote& r = remote_;
  SetMousePointer(platform::kPointerHourglass);
  Tree_Root();
  const std::string module = r.C_module.Caption();
  for (int i = 0; i < r.M_list.ListCount(); ++i) {
    const std::string item = r.M_list.List(i);
    if (filter != 0 || Name_Like(item, pattern) || item == module)
      Add_Node(kRootKey, "D_R1-" + std::to_string(i), item, "close", "open");
  }
  for (int i = 0; i < r.R_list.ListCount(); ++i) {
    const std::string item = r.R_list.List(i);
    if (filter == 0 || Name_Like(item, pattern))
      Add_Node(kRootKey, "F_R1- " + std::to_string(i), item, "text");
  }

  platform::TreeNode root = TreeView1.Nodes(kRootKey);
  // The first node after the first one whose text equals the module is selected and clicked. It
  // then gets PC_file's items as children, each keyed as the folder key, a dash and the index.
  // Without a module, the root is selected instead.
  if (!module.empty()) {
    platform::TreeNode folder;
    const std::vector<platform::TreeNode> all = TreeView1.AllNodes();
    for (std::size_t k = 1; k < all.size(); ++k)
      if (all[k].Text() == module) {
        folder = all[k];
        break;
      }
    if (folder) {
      folder.SetSelected(true);
      TreeView1_NodeClick(folder);
      for (int j = 0; j < r.PC_file.ListCount(); ++j)
        Add_Node(folder.Key(), folder.Key() + "-" + std::to_string(j), r.PC_file.List(j), "text");
      folder.EnsureVisible();
    }
  } else {
    if (root.Children() > 0) root.Child().EnsureVisible();
    root.SetSelected(true);
  }
  SetMousePointer(platform::kPointerDefault);
}

// ---- insertion ----

double frmTreeView::Tree_Key_Next(int& parent, int& sort) {
  // Returns the highest number among the parent's child keys, or 0 for a parent index outside
  // 1..Count. Dev_Gen 0 reads from position 5 and flat Dev_Gen 1 from position 2. The one-level
  // kind reads after the last dash, counting folders when sort is 1, files when sort is 0, and
  // nothing otherwise. The children D_R1-0, D_R1-4 and F_R1- 7 give 4 with sort 1.
  const params::ParamImages& images = app_.images();
  if (parent < 1 || parent > TreeView1.Count()) return 0;
  const platform::TreeNode p = TreeView1.Nodes(parent);
  double highest = 0;
  platform::TreeNode child = p.Child();
  for (int k = 0; k < p.Children() && child; ++k, child = child.Next()) {
    const std::string key = child.Key();
    double n = 0;
    if (images.Dev_Gen == 0) {
      n = Key_Number(key, 5);
    } else if (images.Dev_Gen == 1 && One_Level()) {
      const bool counts = sort == 1 ? !Is_File(child) : sort == 0 ? Is_File(child) : false;
      if (!counts) continue;
      const std::size_t dash = key.rfind('-');
      n = dash == std::string::npos ? 0 : Key_Number(key, dash + 1);
    } else if (images.Dev_Gen == 1) {
      n = Key_Number(key, 2);
    } else {
      continue;
    }
    if (n > highest) highest = n;
  }
  return highest;
}

void frmTreeView::Tree_File_Add(int& parent, int& sort, std::string& name) {
  const params::ParamImages& images = app_.images();
  if (images.Dev_Gen != 0 && images.Dev_Gen != 1) return;
  if (parent < 1 || parent > TreeView1.Count()) return;
  const bool dos = images.Dev_Gen == 1 && One_Level();
  const bool folder = dos && sort == 1;
  const platform::TreeNode p = TreeView1.Nodes(parent);
  std::string prefix;
  if (images.Dev_Gen == 0)
    prefix = "F_R1-";
  else if (!dos)
    prefix = "R-";
  else if (folder)
    prefix = "D_R1-";
  else if (p.Key() == kRootKey)
    prefix = "F_R1-";
  else
    prefix = p.Key() + "-";
  const std::string image = folder ? "close" : "text";
  const std::string selected_image = folder ? "open" : "";
  // A ControlError from the tree ends the insertion without a report.
  try {
    // A first child always gets the number 0; later ones get the highest existing number plus one.
    if (p.Children() == 0) {
      TreeView1.Add(p.Key(), platform::Relation::kChild, prefix + "0", name, image, selected_image);
      return;
    }
    const long long n = static_cast<long long>(Tree_Key_Next(parent, sort)) + 1;
    const std::string key = prefix + std::to_string(n);
    platform::TreeNode child = p.Child();
    platform::TreeNode before, last;
    for (int k = 0; k < p.Children() && child; ++k, child = child.Next()) {
      last = child;
      // A folder goes before the first file or the first greater name, and a file goes before the
      // first greater file name; otherwise either goes after the last child, so folders stay ahead
      // of files. With folders A and C and files X and Z: folder B lands before C, folder D before
      // X, and file Y before Z.
      const bool file = Is_File(child);
      // Compared by character code, as the device orders names.
      if (folder ? (file || child.Text() > name) : (file && child.Text() > name)) {
        before = child;
        break;
      }
    }
    if (before)
      TreeView1.Add(before.Key(), platform::Relation::kPrevious, key, name, image, selected_image);
    else
      TreeView1.Add(last.Key(), platform::Relation::kNext, key, name, image, selected_image);
  } catch (const platform::ControlError&) {
  }
}

}  // namespace devfs
