// The Folder / File List window: its tree built from the node tables and
// from the main window's lists, the node click's transfer button groups,
// and the window's hooks into the main window.
#include "devfs/tree_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devfs/tests/tree_bench.h"
#include "params/fields.h"

namespace devfs {
namespace {

using appbench::DeviceOf;
using Names = std::vector<std::string>;

class TreeView : public treetest::TreeBench {
 protected:
  void SetUp() override {
    StartWithTree(DeviceOf('C', 2));
    ASSERT_EQ(app->state().Comm_Err, 0) << app->state().Err_Suffix;
    ASSERT_EQ(app->state().Exec_Code, 0);
    // The operator clicks only a shown window.
    window().Show();
  }
  void Device(std::int16_t gen, const char* kind_hex, const char* firmware = "1300") {
    app->images().Dev_Gen = gen;
    app->images().Mod_Info.Set(params::info::Dev_Kind, kind_hex);
    app->images().Mod_Info.Set(params::info::Pramble_Ver, firmware);
  }
  platform::TreeNode Add(const std::string& parent, const std::string& key, const std::string& text,
                         const std::string& image) {
    return window().TreeView1.Add(parent, platform::Relation::kChild, key, text, image);
  }
};

TEST_F(TreeView, NodeClickSetsTheTransferGroupsByNodeAndStorageModel) {
  // Folder buttons Select..Save as six digits, then object, bundle,
  // parameter and definition groups, then Purge File and Purge All File.
  struct Case {
    const char* what;
    std::int16_t gen;
    const char* kind;
    const char* c_module;
    bool undefined;
    const char* key;
    const char* folder;
    const char* groups;
    const char* purge;
  } cases[] = {
      {"model 0, a file", 0, "50", "", false, "F_0", "000000", "0000", "10"},
      {"model 0, the root", 0, "50", "", false, "R", "000000", "1111", "11"},
      {"flat device, undefined module", 1, "50", "", true, "F_0", "000000", "0101", "11"},
      {"flat device", 1, "50", "", false, "F_0", "000000", "1111", "11"},
      {"one-level, the root", 1, "44", "A.QIM", false, "R", "010110", "0100", "11"},
      {"one-level, the current module", 1, "44", "A.QIM", false, "D_R1-0", "101111", "1111", "11"},
      {"one-level, the current undefined module", 1, "44", "A.QIM", true, "D_R1-0", "101111",
       "0001", "00"},
      {"one-level, another module", 1, "44", "A.QIM", false, "D_R1-1", "101111", "0000", "00"},
      {"one-level, no current module", 1, "44", "", false, "D_R1-0", "101011", "0000", "00"},
      {"one-level, a file", 1, "44", "A.QIM", false, "F_R1- 0", "000000", "0000", "10"},
      {"tree, the root", 2, "43", "Q\\G\\M", false, "R", "010000", "0100", "11"},
      {"tree, a first-level folder", 2, "43", "Q\\G\\M", false, " 0_V", "011100", "1111", "11"},
      {"tree, a second-level folder, no module", 2, "43", "", false, " 0_E", "011100", "0100",
       "11"},
      {"tree, a module", 2, "43", "Q\\G\\M", false, " 0_M", "101100", "1111", "11"},
      {"tree, a folder in a module", 2, "43", "Q\\G\\M", false, " 1_MF", "101100", "1111", "11"},
      {"tree, a file", 2, "43", "Q\\G\\M", false, " 0_MF", "000000", "0000", "11"},
  };
  mainwin::Remote& r = remote();
  // The node tables are not those of these nodes: no folder is loaded.
  window().Node_Busy = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device(c.gen, c.kind);
    r.C_module.SetCaption(c.c_module);
    r.MCU_NM.SetCaption(c.undefined ? "CM UNDEFINED" : "UPD78F");
    window().Tree_Root();
    Add("R", "F_0", "X.HEX", "text");
    Add("R", "D_R1-0", "A.QIM", "pramble");
    Add("R", "D_R1-1", "B.QIM", "pramble");
    Add("R", "F_R1- 0", "CONTROL.CMD", "text");
    Add("R", " 0_V", "Q", "close");
    Add(" 0_V", " 0_E", "G", "close");
    Add(" 0_E", " 0_M", "M", "pramble");
    Add(" 0_M", " 0_MF", "F.HEX", "text");
    Add(" 0_M", " 1_MF", "SUB", "close");
    // Every button the click decides starts in the state it must leave.
    for (int i = 0; i < 6; ++i) r.Command14(i).SetEnabled(c.folder[i] == '0');
    r.Command13(0).SetEnabled(false);
    r.Command13(1).SetEnabled(false);

    window().TreeView1.UserClickNode(window().TreeView1.Nodes(c.key));

    std::string folder, groups, purge;
    for (int i = 0; i < 6; ++i) folder += r.Command14(i).Enabled() ? '1' : '0';
    for (platform::Control* b : std::initializer_list<platform::Control*>{&r.FUNC_41, &r.Command4,
                                                                          &r.FUNC_61, &r.Command6})
      groups += b->Enabled() ? '1' : '0';
    for (int i = 0; i < 2; ++i) purge += r.Command13(i).Enabled() ? '1' : '0';
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(purge, c.purge);
    // Each group moves as one.
    EXPECT_EQ(r.FUNC_42.Enabled(), r.FUNC_41.Enabled());
    // A tree file can be copied to the host on its own.
    if (std::string(c.what) == "tree, a file")
      EXPECT_TRUE(r.Command5.Enabled());
    else
      EXPECT_EQ(r.Command5.Enabled(), r.Command4.Enabled());
    EXPECT_EQ(r.FUNC_62.Enabled(), r.FUNC_61.Enabled());
    // Without a defined module nothing is saved from it.
    if (c.undefined)
      EXPECT_FALSE(r.Command10.Enabled());
    else
      EXPECT_EQ(r.Command10.Enabled(), r.Command6.Enabled());
  }
}

TEST_F(TreeView, NodeClickWaitsWhileAnOperationRuns) {
  Device(2, "43");
  mainwin::Remote& r = remote();
  window().Tree_Root();
  platform::TreeNode file = Add("R", " 0_MF", "F.HEX", "text");
  r.FUNC_41.SetEnabled(true);
  app->state().Exec_Code = 3;
  window().TreeView1.UserClickNode(file);
  EXPECT_TRUE(r.FUNC_41.Enabled());
  EXPECT_EQ(window().TreeView1.ToolTipText(), "");
  app->state().Exec_Code = 0;
  window().TreeView1_NodeClick(file);
  EXPECT_FALSE(r.FUNC_41.Enabled());
  EXPECT_EQ(window().TreeView1.ToolTipText(), "Control Module\\F.HEX");
}

// Q > G > M with a file and a folder, and Q > G > OTHER: the node tables
// as the device listing leaves them.
void FillTables(common::TreeNodes& n) {
  n.V_Count = 1;
  n.V_Node[0] = {0, {0}, 1, "Q", true, true, ""};
  n.E_Count = 1;
  n.E_Node[0] = {0, {0, 1}, 2, "G", true, true, ""};
  n.M_Count = 2;
  n.M_Node[0] = {0, {0}, 1, "OTHER", true, true, ""};
  n.M_Node[1] = {0, {1, 2}, 2, "M", true, true, ""};
  n.MF_Count = 3;
  n.MF_Node[0] = {0, {}, 0, "X.HEX", false, false, ""};
  n.MF_Node[1] = {1, {}, 0, "F.HEX", false, false, ""};
  n.MF_Node[2] = {1, {}, 0, "SUB", true, false, ""};
}

TEST_F(TreeView, TreeDispBuildsTheNodeTablesAndSelectsTheCurrentModule) {
  common::TreeNodes& n = app->tree_nodes();
  FillTables(n);
  Device(2, "43");
  remote().C_module.SetCaption("Q\\G\\M");
  window().Tree_Disp();
  // Folders level by level, then the files: under a folder its sub-folders
  // come first.
  EXPECT_EQ(Nodes(), (Names{"R|Control Module|pramble|", " 0_V|Q|close|R", " 0_E|G|close| 0_V",
                            " 0_M|OTHER|close| 0_E", " 1_M|M|close| 0_E", " 2_MF|SUB|close| 1_M",
                            " 0_MF|X.HEX|text| 0_M", " 1_MF|F.HEX|text| 1_M"}));
  EXPECT_EQ(window().TreeView1.Nodes(" 1_M").SelectedImage(), "open");
  EXPECT_EQ(window().TreeView1.SelectedItem().Key(), " 1_M");
  EXPECT_EQ(window().TreeView1.LastEnsured().Key(), " 1_M");
  EXPECT_EQ(n.M_Node[1].node_key, " 1_M");
  EXPECT_EQ(n.MF_Node[2].node_key, " 2_MF");
  // It ends with Select, Delete, Copy and every other group on.
  mainwin::Remote& r = remote();
  std::string folder;
  for (int i = 0; i < 6; ++i) folder += r.Command14(i).Enabled() ? '1' : '0';
  EXPECT_EQ(folder, "101100");
  for (platform::Control* b : std::initializer_list<platform::Control*>{
           &r.FUNC_41, &r.Command4, &r.Command13(1), &r.FUNC_61, &r.Command6})
    EXPECT_TRUE(b->Enabled()) << b->Name();
}

TEST_F(TreeView, TreeDispWithoutTheCurrentModuleLeavesTheButtons) {
  common::TreeNodes& n = app->tree_nodes();
  FillTables(n);
  Device(2, "43");
  mainwin::Remote& r = remote();
  struct Case {
    const char* module;
    const char* selected;  // "" nothing
  } cases[] = {
      {"Q\\G\\NONE", ""}, {"Q\\X\\M", ""}, {"", "R"},  // the root, with its node click
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    r.C_module.SetCaption(c.module);
    r.FUNC_41.SetEnabled(true);
    r.Command4.SetEnabled(false);
    window().Tree_Disp();
    const platform::TreeNode sel = window().TreeView1.SelectedItem();
    EXPECT_EQ(sel ? sel.Key() : "", c.selected);
    // Untouched, or the root's groups.
    EXPECT_TRUE(r.FUNC_41.Enabled() == (*c.selected == 0));
    EXPECT_EQ(r.Command4.Enabled(), *c.selected != 0);
  }
}

TEST_F(TreeView, FlatTreeFollowsTheWindowsLists) {
  mainwin::Remote& r = remote();
  r.PC_file.Clear();
  r.PC_file.AddItem("A.HEX");
  r.PC_file.AddItem("B.MOT");
  r.M_list.Clear();
  r.M_list.AddItem("A.QIM");
  r.R_list.Clear();
  r.R_list.AddItem("CONTROL.CMD");
  struct Case {
    std::int16_t gen;
    const char* kind;
    Names nodes;
  } cases[] = {
      {0, "50", {"R|Control Module|pramble|", "F_R1-0|A.HEX|text|R", "F_R1-1|B.MOT|text|R"}},
      {1, "50", {"R|Control Module|pramble|", "R-0|A.HEX|text|R", "R-1|B.MOT|text|R"}},
      {1,
       "44",
       {"R|Control Module|pramble|", "D_R1-0|A.QIM|close|R", "F_R1- 0|CONTROL.CMD|text|R"}},
      // The folder tree is not built from the lists: what was there stays.
      {2,
       "43",
       {"R|Control Module|pramble|", "D_R1-0|A.QIM|close|R", "F_R1- 0|CONTROL.CMD|text|R"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gen) + c.kind);
    Device(c.gen, c.kind);
    window().Flat_Tree_Disp();
    EXPECT_EQ(Nodes(), c.nodes);
  }
}

TEST_F(TreeView, WindowRefusesTheOperatorsCloseAndFollowsTheMainWindow) {
  mainwin::RemoteHooks& h = remote().hooks();
  frmTreeView& w = window();
  EXPECT_EQ(w.Caption(), "Folder / File List");
  EXPECT_EQ(w.cmdFind.Caption(), "Find");
  EXPECT_EQ(w.cmdAllView.Caption(), "All View");
  EXPECT_EQ(w.TreeView1.ImageListOf(), &remote().ImageList1);
  for (const char* key : {"open", "close", "text", "pramble"})
    EXPECT_TRUE(remote().ImageList1.HasKey(key)) << key;

  h.TreeWindow_Show();
  EXPECT_TRUE(w.Visible());
  w.UserClose();
  EXPECT_TRUE(w.IsLoaded());
  EXPECT_TRUE(w.Visible());
  h.TreeWindow_Hide();
  EXPECT_FALSE(w.Visible());
  EXPECT_TRUE(w.IsLoaded());

  h.TreeButtons_Enable(true);
  EXPECT_TRUE(w.cmdFind.Enabled());
  EXPECT_TRUE(w.cmdAllView.Enabled());
  // The window's lock reaches the tree itself.
  remote().Key_onoff(0);
  EXPECT_FALSE(w.TreeView1.Enabled());
  remote().Key_onoff(1);
  EXPECT_TRUE(w.TreeView1.Enabled());
  h.Tree_Clear();
  EXPECT_EQ(w.TreeView1.Count(), 0);
  EXPECT_FALSE(w.cmdFind.Enabled());
  EXPECT_FALSE(w.cmdAllView.Enabled());
}

TEST_F(TreeView, TheTabsSeeTheTreeThroughTheService) {
  window().Tree_Root();
  platform::TreeNode file = Add("R", "F_0", "A.HEX", "text");
  params::TreeAccess& t = remote().tree();
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Key(2), "F_0");
  EXPECT_EQ(t.Text(1), "Control Module");
  EXPECT_EQ(t.Image(2), "text");
  EXPECT_EQ(t.Text(3), "");
  t.Select(2);
  EXPECT_TRUE(file.Selected());
  EXPECT_EQ(t.Selected(), 2);
  t.Select(7);  // no such node: nothing happens
  EXPECT_EQ(t.Selected(), 2);

  // Without the service the tabs see no tree.
  service.reset();
  EXPECT_EQ(remote().tree().Count(), 0);
}

}  // namespace
}  // namespace devfs
