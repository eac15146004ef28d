#include "devfs/refresh.h"

#include <algorithm>
#include <string>

#include "common/messages.h"
#include "common/text.h"
#include "devfs/tree_view.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "params/display.h"
#include "params/receive.h"

namespace devfs {

namespace {

using common::Has;
using common::Trim;

constexpr std::size_t kPiece = 13;  // one entry of the storage-model-0 table
constexpr std::size_t kCurrentFile = 255;
constexpr int kNames = static_cast<int>(params::kListNames);

// The module list's closing line has no full stop, the control list's has.
const ListSection kQimSection{"/QIM-FILE-LIST S/", "/QIM-FILE-LIST E/",
                              common::msg::kModuleFileFull, "Please Purge some Files"};
const ListSection kRootSection{"/ROOT-FILE-LIST S/", "/ROOT-FILE-LIST E/",
                               common::msg::kControlFileFull, "Please Purge some Files."};

std::string Full_Box(const ListSection& s) {
  return std::string(s.full_client) + ".\r\nSome Files are not Displayed.\r\n" + s.full_box;
}

}  // namespace

FileListRefresh::FileListRefresh(mainwin::Application& app, frmTreeView& window)
    : app_(app), window_(window) {}

char FileListRefresh::Kind() const { return params::Dev_Kind_Letter(app_.images()); }

bool FileListRefresh::func_97() {
  const common::ProgramState& st = app_.state();
  const int gen = app_.images().Dev_Gen;
  const char* word = gen == 0 ? "U97" : st.Ctrl_Area ? "U972" : "U971";
  const std::string answer = app_.link().Command_Send(std::string(word) + "\rU\r");
  if (answer.empty() || Has(answer, "%")) return false;
  try {
    if (gen == 0) return Flat_Refresh(answer);
    return st.Ctrl_Area ? Control_Refresh(answer) : Module_Refresh(answer);
  } catch (const platform::ControlError&) {
    // A node key already in the tree, or a node that went away: what was
    // built so far stays.
    return false;
  }
}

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
  for (std::size_t at = 0; at + 1 < body.size(); at += width + 2) {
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

void FileListRefresh::Lone_Root() {
  window_.Tree_Root();
  platform::TreeNode root = window_.TreeView1.Nodes(kRootKey);
  root.SetSelected(true);
  window_.TreeView1_NodeClick(root);
}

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
  if (root.Children() > 0) root.Child().SetSelected(true);
  window_.TreeView1.Nodes(1).SetSelected(true);
  return true;
}

bool FileListRefresh::Module_Refresh(const std::string& answer) {
  const params::ParamImages& images = app_.images();
  mainwin::Remote& r = app_.remote();
  params::DeviceLists& lists = app_.lists();
  const char kind = Kind();
  platform::TreeView& tree = window_.TreeView1;

  r.PC_file.Clear();
  std::fill(lists.Mod_File_List.begin(), lists.Mod_File_List.end(), std::string());
  if (kind != 'D') r.R_list.Clear();
  if (images.ModInfo_Valid) {
    if (kind == 'P') Lone_Root();
    const platform::TreeNode selected = tree.SelectedItem();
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

bool FileListRefresh::Control_Refresh(const std::string& answer) {
  const common::ProgramState& st = app_.state();
  mainwin::Remote& r = app_.remote();
  params::DeviceLists& lists = app_.lists();
  platform::TreeView& tree = window_.TreeView1;

  r.R_list.Clear();
  std::fill(lists.Ctrl_File_List.begin(), lists.Ctrl_File_List.end(), std::string());
  if (st.Exec_Code > 0 && st.Disp_Mode) tree.Nodes(kRootKey).SetSelected(true);
  Remove_Nodes([](const platform::TreeNode& n) {
    const platform::TreeNode p = n.Parent();
    return p && p.Key() == kRootKey && n.Image() == "text";
  });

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
  if (st.Exec_Code > 0 && !st.Disp_Mode) return true;

  for (int i = 0; i < r.R_list.ListCount(); ++i)
    tree.Add(kRootKey, platform::Relation::kChild, "F_R1-" + std::to_string(i), r.R_list.List(i),
             "text");
  return true;
}

}  // namespace devfs
