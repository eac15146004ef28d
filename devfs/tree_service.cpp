#include "devfs/tree_service.h"

#include "mainwin/application.h"
#include "mainwin/remote.h"

namespace devfs {

namespace {

// The tree's node at position i (from 1), not valid when there is none.
platform::TreeNode Node_At(frmTreeView& w, int i) {
  if (i < 1 || i > w.TreeView1.Count()) return {};
  return w.TreeView1.Nodes(i);
}

}  // namespace

TreeService::TreeService(mainwin::Application& app)
    : app_(app), window_([&app]() -> frmTreeView& {
        app.forms().SetFactory<frmTreeView>(
            [&app] { return std::make_unique<frmTreeView>(app.forms(), app); });
        return app.forms().Get<frmTreeView>();
      }()) {
  frmTreeView& w = window_;
  mainwin::Remote& remote = app.remote();

  params::TreeAccess& t = remote.tree();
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
  h.TreeView_Enable = [&w](bool on) { w.TreeView1.SetEnabled(on); };
}

// The window stays with the application; what reaches it goes back to the
// stand-ins.
TreeService::~TreeService() {
  mainwin::Remote& remote = app_.remote();
  remote.tree() = params::TreeAccess{};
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
  h.TreeView_Enable = remote_stand_in.TreeView_Enable;
}

}  // namespace devfs
