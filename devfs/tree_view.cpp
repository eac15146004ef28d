#include "devfs/tree_view.h"

#include <algorithm>

#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "params/receive.h"

namespace devfs {

namespace {

constexpr const char* kUndefined = "CM UNDEFINED";

bool Ends_With(const std::string& text, const char* tail) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, tail) == 0;
}

}  // namespace

frmTreeView::frmTreeView(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "frmTreeView"), app_(app), remote_(app.remote()) {
  SetCaption("Folder / File List");
  Move(12720, 0, 4200, 9000);
  TreeView1.Move(120, 120, 3855, 7695);
  TreeView1.SetImageList(&remote_.ImageList1);
  cmdFind.SetCaption("Find");
  cmdFind.Move(120, 7980, 1815, 495);
  cmdAllView.SetCaption("All View");
  cmdAllView.Move(2160, 7980, 1815, 495);
  TreeView1.OnNodeClick = [this](platform::TreeNode node) { TreeView1_NodeClick(node); };
}

void frmTreeView::Form_QueryUnload(int& cancel, int unload_mode) {
  if (unload_mode == platform::kUnloadControlMenu) cancel = 1;
}

void frmTreeView::Add_Node(const std::string& parent, const std::string& key,
                           const std::string& text, const std::string& image) {
  try {
    TreeView1.Add(parent, platform::Relation::kChild, key, text, image);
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
  if (module.empty() || !common::Path_Split(":\\" + module, a, b, c)) return -1;
  return common::Find_Module(app_.tree_nodes(), a, b, c);
}

void frmTreeView::Tree_Disp() {
  common::TreeNodes& n = app_.tree_nodes();
  Tree_Root();
  for (auto* table : {&n.V_Node, &n.E_Node, &n.M_Node, &n.MF_Node})
    for (common::Node_data& entry : *table) entry.node_key.clear();

  const int e_limit = static_cast<int>(n.E_Node.size());
  const int m_limit = static_cast<int>(n.M_Node.size());
  const int f_limit = static_cast<int>(n.MF_Node.size());
  const int v_count = std::clamp(n.V_Count, 0, static_cast<int>(n.V_Node.size()));
  for (int v = 0; v < v_count; ++v) {
    common::Node_data& ve = n.V_Node[static_cast<std::size_t>(v)];
    ve.node_key = common::Node_Key(v, "V");
    Add_Node(kRootKey, ve.node_key, ve.node_text, "close");
    for (int i = 0; i < ve.child_count; ++i) {
      const int e = common::Child_Of(ve, i, e_limit);
      if (e < 0) continue;
      common::Node_data& ee = n.E_Node[static_cast<std::size_t>(e)];
      ee.node_key = common::Node_Key(e, "E");
      Add_Node(ve.node_key, ee.node_key, ee.node_text, "close");
      for (int j = 0; j < ee.child_count; ++j) {
        const int m = common::Child_Of(ee, j, m_limit);
        if (m < 0) continue;
        common::Node_data& me = n.M_Node[static_cast<std::size_t>(m)];
        me.node_key = common::Node_Key(m, "M");
        Add_Node(ee.node_key, me.node_key, me.node_text, "pramble");
        for (int k = 0; k < me.child_count; ++k) {
          const int f = common::Child_Of(me, k, f_limit);
          if (f < 0) continue;
          common::Node_data& fe = n.MF_Node[static_cast<std::size_t>(f)];
          fe.node_key = common::Node_Key(f, "MF");
          Add_Node(me.node_key, fe.node_key, fe.node_text, fe.folder_flag ? "close" : "text");
        }
      }
    }
  }
  TreeView1.Nodes(kRootKey).SetExpanded(true);

  const int module = Current_Module();
  if (module >= 0) {
    try {
      platform::TreeNode node = TreeView1.Nodes(common::Node_Key(module, "M"));
      node.SetSelected(true);
      node.EnsureVisible();
    } catch (const platform::ControlError&) {
    }
  }
  remote_.folder_disp(1, 0, 1, 1, 0, 0);
  remote_.obj_disp(1);
  remote_.bdl_disp(1);
  remote_.prm_disp(1);
  remote_.def_disp(1);
}

void frmTreeView::Flat_Tree_Disp() {
  const params::ParamImages& images = app_.images();
  if (images.Dev_Gen != 0 && images.Dev_Gen != 1) return;
  Tree_Root();
  const bool dos = images.Dev_Gen == 1 && params::Dev_Kind_Letter(images) == 'D';
  if (dos) {
    // Module folders first, as the device lists them, then the control files.
    for (int i = 0; i < remote_.M_list.ListCount(); ++i)
      Add_Node(kRootKey, "D_R1_" + std::to_string(i), remote_.M_list.List(i), "pramble");
    for (int i = 0; i < remote_.R_list.ListCount(); ++i)
      Add_Node(kRootKey, "D_R0_" + std::to_string(i), remote_.R_list.List(i), "text");
  } else {
    for (int i = 0; i < remote_.PC_file.ListCount(); ++i)
      Add_Node(kRootKey, "F_" + std::to_string(i), remote_.PC_file.List(i), "text");
  }
  TreeView1.Nodes(kRootKey).SetExpanded(true);
}

void frmTreeView::TreeView1_NodeClick(platform::TreeNode node) {
  if (app_.state().Exec_Code != 0 || Tree_Busy || !node) return;
  mainwin::Remote& r = remote_;
  const params::ParamImages& images = app_.images();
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
    if (undefined)
      groups(0, 1, 0, 1);
    else
      groups(1, 1, 1, 1);
  } else if (images.Dev_Gen == 1) {
    if (root) {
      r.folder_disp(0, 1, 0, 1, 1, 0);
      groups(0, 1, 0, 0);
    } else if (key.starts_with("D_R1") && !file) {
      r.folder_disp(1, 0, 1, 1, 1, 1);
      if (!module.empty() && text == module)
        undefined ? groups(0, 0, 0, 1) : groups(1, 1, 1, 1);
      else
        groups(0, 0, 0, 0);
    } else {
      r.folder_disp(0, 0, 0, 1, 0, 0);
      groups(0, 0, 0, 0);
      r.Command13(0).SetEnabled(true);
    }
  } else if (images.Dev_Gen == 2) {
    if (root) {
      r.folder_disp(0, 1, 0, 0, 0, 0);
      groups(0, 1, 0, 0);
    } else if (!file) {
      if (Ends_With(key, "_V") || Ends_With(key, "_E"))
        r.folder_disp(0, 1, 1, 1, 0, 0);
      else
        r.folder_disp(1, 0, 1, 1, 0, 0);
      const int on = module.empty() ? 0 : 1;
      groups(on, 1, on, on);
      r.Command13(0).SetEnabled(true);
      r.Command13(1).SetEnabled(true);
    } else {
      r.folder_disp(0, 0, 0, 0, 0, 0);
      groups(0, 0, 0, 0);
      r.Command13(0).SetEnabled(true);
      r.Command13(1).SetEnabled(true);
    }
  }
}

}  // namespace devfs
