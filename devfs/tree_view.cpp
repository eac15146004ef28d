/*
 * Runs the Folder / File List window. It draws the device tree from the node tables, picks the
 * right-click menu, and sets which groups and buttons of the main remote window are enabled for
 * the clicked node. Tree_Disp rebuilds every node from app_.tree_nodes() level by level and writes
 * each entry's node_key, which later lookups use to find nodes. For Dev_Gen 2, a click first loads
 * an unloaded folder's children through the Folders object the service hands in, then redraws. Key
 * and double-click handlers call the menu handlers, and TV_Key_Flg makes any nested call return at
 * once.
 */
#include "devfs/tree_view.h"

#include <algorithm>
#include <cstdlib>

#include "common/claim.h"
#include "devfs/find.h"
#include "devfs/folders.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "params/fields.h"
#include "params/receive.h"

namespace devfs {

namespace {

constexpr const char* kUndefined = "CM UNDEFINED";
constexpr int kRightButton = 2;
constexpr int kKeyEnter = 13;
constexpr int kKeyDelete = 46;
// The QIM menu items stay enabled only when the Pramble_Ver value, read as hexadecimal, is at
// least this.
constexpr int kQimVersion = 0x1270;

bool Ends_With(const std::string& text, const char* tail) {
  const std::size_t n = std::char_traits<char>::length(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The entry index a storage-model-2 key names: the number before its last
// two characters ("R" gives 0).
int Key_Index(const std::string& key) {
  // For example, "12_E" gives 12; a key shorter than two characters gives 0.
  if (key.size() < 2) return 0;
  return std::atoi(key.substr(0, key.size() - 2).c_str());
}

// A first-level folder of the one-level kind: key "D..." under the root.
bool First_Level(const platform::TreeNode& node) {
  const platform::TreeNode parent = node.Parent();
  return node.Key().starts_with("D") && parent && parent.Key() == kRootKey;
}

}  // namespace

frmTreeView::frmTreeView(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "frmTreeView"), app_(app), remote_(app.remote()) {
  SetCaption("Folder / File List");
  Move(12720, 0, 5925, 9315);
  cmdFind.SetCaption("Find");
  cmdFind.Move(2640, 240, 1215, 375);
  cmdAllView.SetCaption("All View");
  cmdAllView.Move(4320, 240, 1215, 375);
  Label1.SetCaption(kAllView);
  Label1.Move(240, 600, 5055, 495);
  TreeView1.Move(240, 960, 5295, 7575);
  TreeView1.SetImageList(&remote_.ImageList1);
  TreeView1.SetPathSeparator("\\");

  // Each menu is paired with its caption and handler. The lambda keeps its own copy of the member
  // pointer, so every menu calls its own handler.
  struct Item {
    platform::Menu& menu;
    const char* caption;
    void (frmTreeView::*click)();
  };
  const Item items[] = {
      {mnuFolder_Select, "Select", &frmTreeView::mnuFolder_Select_Click},
      {mnuFolder_Create, "Create", &frmTreeView::mnuFolder_Create_Click},
      {mnuFolder_Delete, "Delete", &frmTreeView::mnuFolder_Delete_Click},
      {mnuFolder_Copy, "Copy", &frmTreeView::mnuFolder_Copy_Click},
      {mnuFolder_FileLoad, "Copy File (Load)", &frmTreeView::mnuFolder_FileLoad_Click},
      {mnuFolder_LoadQIM, "Load QIM Folder", &frmTreeView::mnuFolder_LoadQIM_Click},
      {mnuFolder_SaveQIM, "Save QIM Folder", &frmTreeView::mnuFolder_SaveQIM_Click},
      {mnuFile_Purge, "Purge", &frmTreeView::mnuFile_Purge_Click},
      {mnuFile_FileSave, "Copy File (Save)", &frmTreeView::mnuFile_FileSave_Click},
      {mnuRoot_Create, "Create", &frmTreeView::mnuRoot_Create_Click},
      {mnuRoot_Copy, "Copy", &frmTreeView::mnuRoot_Copy_Click},
      {mnuRoot_FileLoad, "Copy File (Load)", &frmTreeView::mnuRoot_FileLoad_Click},
      {mnuRoot_LoadQIM, "Load QIM Folder", &frmTreeView::mnuRoot_LoadQIM_Click},
      {mnuRoot_SaveQIM, "Save QIM Folder", &frmTreeView::mnuRoot_SaveQIM_Click},
      {mnuRoot_NI_FileLoad, "Copy File (Load)", &frmTreeView::mnuRoot_NI_FileLoad_Click},
  };
  for (const Item& item : items) {
    item.menu.SetCaption(item.caption);
    item.menu.OnClick = [this, click = item.click] { (this->*click)(); };
  }
  // Shown only as popups.
  for (platform::Menu* m : {&mnuFolder, &mnuFile, &mnuRoot, &mnuRoot_NI}) m->SetVisible(false);

  TreeView1.OnNodeClick = [this](platform::TreeNode node) { TreeView1_NodeClick(node); };
  TreeView1.OnMouseUp = [this](int b, int s, int x, int y) { TreeView1_MouseUp(b, s, x, y); };
  TreeView1.OnKeyUp = [this](int k, int s) { TreeView1_KeyUp(k, s); };
  TreeView1.OnDblClick = [this] { TreeView1_DblClick(); };
  cmdAllView.OnClick = [this] { cmdAllView_Click(); };
  cmdFind.OnClick = [this] { cmdFind_Click(); };
}

void frmTreeView::Form_Load() {
  TV_Key_Flg = false;
  cmdFind.SetEnabled(false);
  cmdAllView.SetEnabled(false);
}

void frmTreeView::Form_QueryUnload(int& cancel, int unload_mode) {
  // A close from the control menu is cancelled, so the form is never unloaded that way; other
  // unload modes go through.
  if (unload_mode == platform::kUnloadControlMenu) cancel = 1;
}

bool frmTreeView::One_Level() const {
  return app_.images().Dev_Gen == 1 && params::Dev_Kind_Letter(app_.images()) == 'D';
}

bool frmTreeView::Qim_Version() const {
  const std::string ver = app_.images().Mod_Info.Get(params::info::Pramble_Ver);
  // strtol reads the text as hexadecimal. An empty or non-hex text gives 0, which is below
  // kQimVersion, so the QIM items get disabled.
  return std::strtol(ver.c_str(), nullptr, 16) >= kQimVersion;
}

void frmTreeView::cmdAllView_Click() {
  // Only Dev_Gen 1 redraws, with the filter "*", using Folder_Tree_Disp for the one-level tree;
  // other generations only get the label reset.
  if (app_.images().Dev_Gen == 1) {
    std::string all = "*";
    int folders = 0;
    if (One_Level())
      Folder_Tree_Disp(folders, all);
    else
      Root_Tree_Disp(all);
  }
  Label1.SetCaption(kAllView);
}

void frmTreeView::cmdFind_Click() { registry().Get<frmFind>().ShowModal(); }

void frmTreeView::Popup_Enable_All() {
  for (platform::Menu* top : {&mnuFolder, &mnuFile, &mnuRoot, &mnuRoot_NI})
    for (platform::Menu* item : top->Items()) item->SetEnabled(true);
}

void frmTreeView::TreeView1_MouseUp(int button, int, int, int) {
  if (button != kRightButton) return;
  // All popup items are enabled again first. The branches below disable items for the node at
  // hand, and those would otherwise stay disabled for the next popup.
  Popup_Enable_All();
  const int gen = app_.images().Dev_Gen;
  const platform::TreeNode node = TreeView1.SelectedItem();
  const bool root = node && node.Key() == kRootKey;
  // Dev_Gen 0 and Dev_Gen 1 trees that are not one-level use the plain menus; any other generation
  // than 0 or 1 shows no popup.
  if (gen == 0 || (gen == 1 && !One_Level())) {
    PopupMenu(root ? mnuRoot_NI : mnuFile);
  } else if (gen == 1) {
    if (root) {
      if (!Qim_Version()) {
        mnuRoot_LoadQIM.SetEnabled(false);
        mnuRoot_SaveQIM.SetEnabled(false);
      }
      PopupMenu(mnuRoot);
    } else if (node && First_Level(node)) {
      // Copy and file load are offered only on the folder whose text equals the current module
      // caption.
      if (node.Text() != remote_.C_module.Caption()) {
        mnuFolder_Copy.SetEnabled(false);
        mnuFolder_FileLoad.SetEnabled(false);
      }
      if (!Qim_Version()) {
        mnuFolder_LoadQIM.SetEnabled(false);
        mnuFolder_SaveQIM.SetEnabled(false);
      }
      PopupMenu(mnuFolder);
    } else {
      PopupMenu(mnuFile);
    }
  }
}

void frmTreeView::TreeView1_KeyUp(int key_code, int) {
  if (TV_Key_Flg) return;
  TV_Key_Flg = true;
  const int gen = app_.images().Dev_Gen;
  const platform::TreeNode node = TreeView1.SelectedItem();
  if (node && node.Key() != kRootKey) {
    if (key_code == kKeyEnter && One_Level() && First_Level(node)) {
      // The tree stays disabled while the handler runs. The lines after the branch enable it again
      // on every path, including keys that do nothing.
      TreeView1.SetEnabled(false);
      mnuFolder_Select_Click();
    } else if (key_code == kKeyDelete && gen != 2) {
      TreeView1.SetEnabled(false);
      if (One_Level() && First_Level(node))
        mnuFolder_Delete_Click();
      else
        mnuFile_Purge_Click();
    }
  }
  TV_Key_Flg = false;
  TreeView1.SetEnabled(true);
}

void frmTreeView::TreeView1_DblClick() {
  if (TV_Key_Flg) return;
  TV_Key_Flg = true;
  const platform::TreeNode node = TreeView1.SelectedItem();
  if (node && node.Key() != kRootKey && One_Level() && First_Level(node)) mnuFolder_Select_Click();
  TV_Key_Flg = false;
}

void frmTreeView::Add_Node(const std::string& parent, const std::string& key,
                           const std::string& text, const std::string& image,
                           const std::string& selected_image) {
  try {
    // A node the control refuses is left out, and drawing goes on with the rest.
    TreeView1.Add(parent, platform::Relation::kChild, key, text, image, selected_image);
  } catch (const platform::ControlError&) {
  }
}

void frmTreeView::Tree_Root() {
  TreeView1.Clear();
  TreeView1.Add("", platform::Relation::kChild, kRootKey, kRootText, "pramble");
}

int frmTreeView::Current_Module() const {
  const std::string module = remote_.C_module.Caption();
  std::string a, b, c;
  // The caption is read as a path under the root: ":\" + caption is split and looked up. An empty
  // caption, or one that does not split, gives -1.
  if (module.empty() || !common::Path_Split(":\\" + module, a, b, c)) return -1;
  return common::Find_Module(app_.tree_nodes(), a, b, c);
}

void frmTreeView::Tree_Disp() {
  common::TreeNodes& n = app_.tree_nodes();
  Tree_Root();
  // Keys are cleared first, so an entry not drawn in this pass keeps no key from an earlier one.
  for (int level = 1; level <= 4; ++level)
    for (common::Node_data& entry : n.Level(level)) entry.node_key.clear();

  static const char* const kSuffix[] = {"", "V", "E", "M", "MF"};
  // All folders level by level, then all files: under each folder the
  // sub-folders come first.
  for (const bool folders : {true, false}) {
    for (int level = 1; level <= 4; ++level) {
      std::vector<common::Node_data>& table = n.Level(level);
      const int count = std::clamp(n.Count(level), 0, static_cast<int>(table.size()));
      for (int i = 0; i < count; ++i) {
        common::Node_data& e = table[static_cast<std::size_t>(i)];
        if (e.folder_flag != folders) continue;
        const std::string parent =
            level == 1 ? std::string(kRootKey) : common::Node_Key(e.parent_num, kSuffix[level - 1]);
        e.node_key = common::Node_Key(i, kSuffix[level]);
        if (folders)
          Add_Node(parent, e.node_key, e.node_text, "close", "open");
        else
          Add_Node(parent, e.node_key, e.node_text, "text");
      }
    }
  }

  mainwin::Remote& r = remote_;
  // The control file list shows the same root the tree was drawn from.
  if (app_.images().Dev_Gen == 2) r.Control_Files_Disp();
  // With no current module, each drawn V node is selected in turn, passing over keys the tree
  // lacks. Then the root is selected, and its click handler sets the main window's controls.
  if (r.C_module.Caption().empty()) {
    for (int i = 0; i < std::min(n.V_Count, common::kNodeEntries); ++i) {
      try {
        TreeView1.Nodes(common::Node_Key(i, "V")).SetSelected(true);
      } catch (const platform::ControlError&) {
      }
    }
    platform::TreeNode root = TreeView1.Nodes(kRootKey);
    root.SetSelected(true);
    TreeView1_NodeClick(root);
    return;
  }
  const int module = Current_Module();
  // A module the tables do not hold, or whose node is not drawn, leaves the main window's controls
  // unchanged.
  if (module < 0) return;
  try {
    platform::TreeNode node = TreeView1.Nodes(common::Node_Key(module, "M"));
    node.SetSelected(true);
    node.EnsureVisible();
  } catch (const platform::ControlError&) {
    return;
  }
  r.obj_disp(1);
  r.bdl_disp(1);
  r.prm_disp(1);
  r.def_disp(1);
  r.folder_disp(1, 0, 1, 1, 0, 0);
  r.Command13(0).SetEnabled(true);
  r.Command13(1).SetEnabled(true);
  r.exec_si(1).SetEnabled(false);
}

void frmTreeView::Load_Selected() {
  const platform::TreeNode node = TreeView1.SelectedItem();
  if (!node || !folders_) return;
  const std::string key = node.Key();
  const std::string suffix = key.size() >= 2 ? key.substr(key.size() - 2) : key;
  const std::string full = node.FullPath();
  // The device path is ":" plus the full path past its first 14 characters, or ":\" when nothing
  // lies past them.
  const std::string path = ":" + (full.size() > 14 ? full.substr(14) : std::string("\\"));
  const int index = Key_Index(key);
  int level = 0;
  const char* letter = "";
  // Only V, E and M folder keys are loaded; the root, keys ending in MF and any other kind return
  // here.
  if (suffix == "_V") level = 1, letter = "V";
  if (suffix == "_E") level = 2, letter = "E";
  if (suffix == "_M" && !Ends_With(key, "_MF")) level = 3, letter = "M";
  if (level == 0) return;
  common::TreeNodes& n = app_.tree_nodes();
  if (index < 0 || index >= static_cast<int>(n.Level(level).size())) return;
  const common::Node_data& e = n.Level(level)[static_cast<std::size_t>(index)];
  // A folder whose children were loaded before is not asked again, and a file has nothing to load.
  if (e.child_loaded || !e.folder_flag) return;
  folders_->Folder_Level_Load(path, letter, index);
  // The redraw rebuilds every node, so the loaded folder is found again by its key and selected.
  Tree_Disp();
  try {
    TreeView1.Nodes(common::Node_Key(index, letter)).SetSelected(true);
  } catch (const platform::ControlError&) {
  }
}

void frmTreeView::TreeView1_NodeClick(platform::TreeNode) {
  common::ProgramState& st = app_.state();
  if (common::Busy(st)) return;
  const params::ParamImages& images = app_.images();
  // Tree_Disp, which Load_Selected calls, can call this handler again. The load runs only when the
  // claim on Node_Busy converts to true, and the OpClaim lasts for the whole load.
  if (common::Claim node_busy(Node_Busy, true); node_busy) {
    common::OpClaim busy(st);
    if (images.Dev_Gen == 2) Load_Selected();
  }

  // The rest works on the selection as it stands after any load and redraw.
  const platform::TreeNode node = TreeView1.SelectedItem();
  if (!node) return;
  mainwin::Remote& r = remote_;
  const std::string text = node.Text();
  const std::string key = node.Key();
  const bool file = node.Image() == "text";
  const bool root = text == kRootText;
  const std::string module = r.C_module.Caption();
  const bool undefined = r.MCU_NM.Caption() == kUndefined;
  auto groups = [&r](int obj, int bdl, int prm, int def) {
    r.obj_disp(obj);
    r.bdl_disp(bdl);
    r.prm_disp(prm);
    r.def_disp(def);
  };

  // Each branch below picks the folder_disp and group values for one generation and node kind.
  if (images.Dev_Gen == 0) {
    r.folder_disp(0, 0, 0, 0, 0, 0);
    if (file) {
      groups(0, 0, 0, 0);
      r.Command13(0).SetEnabled(true);
    } else {
      groups(1, 1, 1, 1);
    }
  } else if (images.Dev_Gen == 1 && params::Dev_Kind_Letter(images) == 'P') {
    r.folder_disp(0, 0, 0, 0, 0, 0);
    // An undefined MCU name keeps only the second and fourth groups on and disables Command10.
    if (undefined) {
      groups(0, 1, 0, 1);
      r.Command10.SetEnabled(false);
    } else {
      groups(1, 1, 1, 1);
    }
  } else if (images.Dev_Gen == 1) {
    if (root) {
      r.folder_disp(0, 1, 0, 1, 1, 0);
      groups(0, 1, 0, 0);
    } else if (key.starts_with("D_R1") && !file) {
      r.folder_disp(1, 0, 1, 1, 1, 1);
      if (!module.empty() && text == module) {
        if (undefined) {
          groups(0, 0, 0, 1);
          r.Command10.SetEnabled(false);
        } else {
          groups(1, 1, 1, 1);
        }
      } else {
        groups(0, 0, 0, 0);
      }
      // The module list moves to the entry with the folder's text, if there is one.
      for (int i = 0; i < r.M_list.ListCount(); ++i)
        if (r.M_list.List(i) == text) {
          r.M_list.SetListIndex(i);
          break;
        }
    } else {
      r.folder_disp(0, 0, 0, 1, 0, 0);
      groups(0, 0, 0, 0);
      r.Command13(0).SetEnabled(true);
    }
  } else if (images.Dev_Gen == 2) {
    if (root) {
      r.folder_disp(0, 1, 0, 0, 0, 0);
      groups(0, 1, 0, 0);
      r.exec_si(1).SetEnabled(false);
      *qsv_path_ = "";
    } else if (!file) {
      // The first, third and fourth groups follow whether a module is current; the second is
      // always on for a folder.
      const int on = module.empty() ? 0 : 1;
      groups(on, 1, on, on);
      if (Ends_With(key, "_V") || Ends_With(key, "_E"))
        r.folder_disp(0, 1, 1, 1, 0, 0);
      else
        r.folder_disp(1, 0, 1, 1, 0, 0);
      r.Command13(0).SetEnabled(true);
      r.Command13(1).SetEnabled(true);
      r.exec_si(1).SetEnabled(false);
      *qsv_path_ = "";
      r.Command14(3).SetEnabled(true);
    } else {
      r.folder_disp(0, 0, 0, 0, 0, 0);
      groups(0, 0, 0, 0);
      r.Command13(0).SetEnabled(true);
      r.Command13(1).SetEnabled(true);
      r.Command5.SetEnabled(true);
      const common::TreeNodes& n = app_.tree_nodes();
      const int k = Key_Index(key);
      bool runnable = false;
      // Only a .QSV file directly under a V folder (key ending _E) can be run. For example,
      // "RUN.QSV" whose E entry has parent V 0 named A sets the path ":\A\RUN.QSV" and enables
      // exec_si(1). Any other file leaves exec_si(1) disabled.
      if (Ends_With(text, ".QSV") && Ends_With(key, "_E") && k >= 0 && k < common::kNodeEntries) {
        const int v = n.E_Node[static_cast<std::size_t>(k)].parent_num;
        if (v >= 0 && v < common::kNodeEntries) {
          *qsv_path_ = ":\\" + n.V_Node[static_cast<std::size_t>(v)].node_text + "\\" + text;
          runnable = true;
        }
      }
      r.exec_si(1).SetEnabled(runnable);
    }
  }
  // The tooltip is set to the selected node's full path for any generation.
  TreeView1.SetToolTipText(node.FullPath());
}

}  // namespace devfs
