/*
 * Builds the Folder / File List window and connects it to the rest of the application. The
 * constructor creates the window through the form registry and gives it the Folders object. It
 * then fills the hook tables of the main remote window, the receiver, the parameter tabs and the
 * purge buttons with lambdas that act on the window or on folders_. Use_Transfers adds the
 * download hooks later. The destructor clears the window's folder pointer and puts the hooks it
 * set back to the values of default-constructed hook tables.
 */
#include "devfs/tree_service.h"

#include <cstdlib>

#include "devfs/find.h"
#include "devfunc/transfers.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"

namespace devfs {

namespace {

// The tree's node at position i (from 1), not valid when there is none.
platform::TreeNode Node_At(frmTreeView& w, int i) {
  // Positions run from 1 to Count(); an out-of-range position gives an empty node, which the hooks
  // below turn into an empty string, a 0 or no action.
  if (i < 1 || i > w.TreeView1.Count()) return {};
  return w.TreeView1.Nodes(i);
}

}  // namespace

bool TreeService::Selected_Folder(frmTreeView& w, std::string& path, int& index) {
  platform::TreeNode node = w.TreeView1.SelectedItem();
  if (!node) return false;
  // A selected file stands for its folder: the selection moves to the parent node, and the path is
  // built for that folder.
  if (node.Image() == "text") {
    platform::TreeNode parent = node.Parent();
    if (!parent) return false;
    parent.SetSelected(true);
    node = parent;
  }
  const std::string key = node.Key();
  // The last two characters name the kind and the number before them is the entry index: a key
  // "7_M" gives kind "_M" and index 7. A key shorter than two characters is compared whole, and
  // the root key gives index 0.
  const std::string kind = key.size() >= 2 ? key.substr(key.size() - 2) : key;
  index = key == kRootKey ? 0 : std::atoi(key.substr(0, key.size() - 2).c_str());
  const common::TreeNodes& n = app_.tree_nodes();
  auto text = [](const std::vector<common::Node_data>& table, int i) {
    return i >= 0 && i < static_cast<int>(table.size())
               ? table[static_cast<std::size_t>(i)].node_text
               : std::string();
  };
  auto parent_of = [](const std::vector<common::Node_data>& table, int i) {
    return i >= 0 && i < static_cast<int>(table.size())
               ? table[static_cast<std::size_t>(i)].parent_num
               : -1;
  };
  if (kind == kRootKey) {
    path = ":\\";
  } else if (kind == "_V") {
    path = ":\\" + text(n.V_Node, index);
  } else if (kind == "_E") {
    // Paths are rebuilt by following parent numbers up the tables. An "_M" key with index 7, whose
    // E parent is 3 and whose V parent is 1, gives ":\" + V 1's name + "\" + E 3's name + "\" + M
    // 7's name. A number outside a table adds an empty name.
    path = ":\\" + text(n.V_Node, parent_of(n.E_Node, index)) + "\\" + text(n.E_Node, index);
  } else if (kind == "_M") {
    const int e = parent_of(n.M_Node, index);
    path = ":\\" + text(n.V_Node, parent_of(n.E_Node, e)) + "\\" + text(n.E_Node, e) + "\\" +
           text(n.M_Node, index);
  } else {
    // Any other kind, such as a key ending in MF, is refused.
    return false;
  }
  return true;
}

TreeService::TreeService(mainwin::Application& app)
    : app_(app),
      folders_(app),
      qsv_(app),
      window_([&app]() -> frmTreeView& {
        app.forms().SetFactory<frmTreeView>(
            [&app] { return std::make_unique<frmTreeView>(app.forms(), app); });
        return app.forms().Get<frmTreeView>();
      }()),
      refresh_(app, window_),
      format_(app, window_) {
  frmTreeView& w = window_;
  mainwin::Remote& remote = app.remote();
  // The window reaches folder work through this pointer; the destructor sets it back to null.
  w.Use_Folders(&folders_);
  // Any Find dialog the registry builds from now on is given this window.
  app.forms().SetFactory<frmFind>(
      [&app, &w] { return std::make_unique<frmFind>(app.forms(), app, w); });
  remote.cm_format.Connect(&platform::CommandButton::OnClick,
                           [this](int index) { format_.cm_format_Click(index); });
  // A folder the device refused to list has been reported with the device's
  // text; the table read goes on over a good link.
  app.receiver().services().Folder_Level_Load = [this](const std::string& path,
                                                       const std::string& level, int& parent) {
    return folders_.Folder_Level_Load(path, level, parent) || folders_.Listing_Refused;
  };

  params::TreeAccess& t = remote.tree();
  // These hooks let the parameter tabs read and select tree nodes by position; Selected gives 0
  // when nothing is selected.
  t.Count = [&w] { return w.TreeView1.Count(); };
  t.Text = [&w](int i) {
    const platform::TreeNode n = Node_At(w, i);
    return n ? n.Text() : std::string();
  };
  t.Key = [&w](int i) {
    const platform::TreeNode n = Node_At(w, i);
    return n ? n.Key() : std::string();
  };
  t.Image = [&w](int i) {
    const platform::TreeNode n = Node_At(w, i);
    return n ? n.Image() : std::string();
  };
  t.Selected = [&w] {
    const platform::TreeNode n = w.TreeView1.SelectedItem();
    return n ? n.Index() : 0;
  };
  t.Select = [&w](int i) {
    if (platform::TreeNode n = Node_At(w, i)) n.SetSelected(true);
  };
  t.EnsureVisible = [&w](int i) {
    if (platform::TreeNode n = Node_At(w, i)) n.EnsureVisible();
  };

  params::ParamTabsHooks& p = static_cast<params::ParamTabs&>(remote).hooks();
  p.Tree_Root = [&w] { w.Tree_Root(); };
  p.Tree_Disp = [&w] { w.Tree_Disp(); };
  p.Flat_Tree_Disp = [&w] { w.Flat_Tree_Disp(); };
  p.TreeView1_NodeClick = [&w](int i) { w.TreeView1_NodeClick(Node_At(w, i)); };
  p.Tree_Buttons_Enable = [&w](bool on) {
    w.cmdAllView.SetEnabled(on);
    w.cmdFind.SetEnabled(on);
  };

  mainwin::PurgeHooks& purge = remote.purge_hooks();
  // The purge buttons resolve their folder through Selected_Folder, purge through folders_, and
  // then redraw or remove nodes by position.
  purge.Selected_Folder = [this, &w](std::string& path, int& index) {
    return Selected_Folder(w, path, index);
  };
  purge.Tree_File_AllPurge = [this](const std::string& path, int& index) {
    return folders_.Tree_File_AllPurge(path, index);
  };
  purge.Tree_Disp = [&w] { w.Tree_Disp(); };
  purge.Remove_Node = [&w](int i) {
    if (const platform::TreeNode n = Node_At(w, i)) w.TreeView1.Remove(n);
  };
  purge.Parent_Text = [&w](int i) {
    const platform::TreeNode n = Node_At(w, i);
    const platform::TreeNode p = n ? n.Parent() : platform::TreeNode();
    return p ? p.Text() : std::string();
  };

  mainwin::RemoteHooks& h = remote.hooks();
  h.Tree_Clear = [&w] {
    w.TreeView1.Clear();
    w.cmdFind.SetEnabled(false);
    w.cmdAllView.SetEnabled(false);
  };
  h.TreeWindow_Load = [&w] { w.Load(); };
  h.TreeWindow_Show = [&w] { w.Show(); };
  h.TreeWindow_Hide = [&w] { w.Hide(); };
  h.TreeButtons_Enable = [&w](bool on) {
    w.cmdFind.SetEnabled(on);
    w.cmdAllView.SetEnabled(on);
  };
  h.TreeButtons_Enabled = [&w] { return w.cmdFind.Enabled() && w.cmdAllView.Enabled(); };
  h.TreeView_Enable = [&w](bool on) { w.TreeView1.SetEnabled(on); };
}

void TreeService::Use_Transfers(devfunc::Transfers& transfers) {
  transfers_ = &transfers;
  devfunc::TransferServices& s = transfers.services();
  frmTreeView& w = window_;
  s.func_97 = [this] { return refresh_.func_97(); };
  // The first node whose text matches exactly is selected. The result is the position of whatever
  // is selected afterwards, so an unmatched text gives the earlier selection, or 0 if there is
  // none.
  s.Tree_Select_Text = [&w](const std::string& text) {
    for (const platform::TreeNode& n : w.TreeView1.AllNodes()) {
      if (n.Text() != text) continue;
      platform::TreeNode(n).SetSelected(true);
      break;
    }
    const platform::TreeNode selected = w.TreeView1.SelectedItem();
    return selected ? selected.Index() : 0;
  };
  s.Tree_File_Add = [&w](int index, int kind, const std::string& name) {
    // The window call is given locals, so anything it does to its arguments stays here.
    int parent = index, sort = kind;
    std::string text = name;
    w.Tree_File_Add(parent, sort, text);
  };
}

// The window stays with the application; what reaches it goes back to the
// stand-ins.
TreeService::~TreeService() {
  Use_Host_File_End();
  // Each format button loses its handler, because that handler captures this.
  for (platform::CommandButton& b : app_.remote().cm_format) b.OnClick = nullptr;
  if (transfers_) {
    const devfunc::TransferServices stand_in;
    devfunc::TransferServices& s = transfers_->services();
    // func_97 is cleared outright; the other two transfer hooks take the values of a
    // default-constructed TransferServices.
    s.func_97 = nullptr;
    s.Tree_Select_Text = stand_in.Tree_Select_Text;
    s.Tree_File_Add = stand_in.Tree_File_Add;
  }
  mainwin::Remote& remote = app_.remote();
  // Load_Selected checks this pointer, so the window stops loading folders once folders_ is gone.
  window_.Use_Folders(nullptr);
  app_.receiver().services().Folder_Level_Load = params::ReceiveServices{}.Folder_Level_Load;
  remote.tree() = params::TreeAccess{};
  remote.purge_hooks() = mainwin::PurgeHooks{};
  // Only the fields the constructor set in ParamTabsHooks and RemoteHooks are reset; any other
  // fields in those tables keep their values.
  params::ParamTabsHooks& p = static_cast<params::ParamTabs&>(remote).hooks();
  const params::ParamTabsHooks stand_in;
  p.Tree_Root = stand_in.Tree_Root;
  p.Tree_Disp = stand_in.Tree_Disp;
  p.Flat_Tree_Disp = stand_in.Flat_Tree_Disp;
  p.TreeView1_NodeClick = stand_in.TreeView1_NodeClick;
  p.Tree_Buttons_Enable = stand_in.Tree_Buttons_Enable;
  const mainwin::RemoteHooks remote_stand_in;
  mainwin::RemoteHooks& h = remote.hooks();
  h.Tree_Clear = remote_stand_in.Tree_Clear;
  h.TreeWindow_Load = remote_stand_in.TreeWindow_Load;
  h.TreeWindow_Show = remote_stand_in.TreeWindow_Show;
  h.TreeWindow_Hide = remote_stand_in.TreeWindow_Hide;
  h.TreeButtons_Enable = remote_stand_in.TreeButtons_Enable;
  h.TreeButtons_Enabled = remote_stand_in.TreeButtons_Enabled;
  h.TreeView_Enable = remote_stand_in.TreeView_Enable;
}

}  // namespace devfs
