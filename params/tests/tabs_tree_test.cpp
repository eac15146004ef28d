// The end of the image building: the device tree, the module and file
// lists and the buttons of each storage model, on a window whose folder
// tree is a recording stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

using paramtest::Hex;
using Names = std::vector<std::string>;

// Reads a list box's entries in order.
Names Items(const platform::ListBox& box) {
  Names out;
  for (int i = 0; i < box.ListCount(); ++i) out.push_back(box.List(i));
  return out;
}

// What the tree window is asked to do, and the nodes it would then hold.
struct FakeTree {
  // Tree nodes as the form sees them are 1-based: node i is nodes[i - 1], and selected 0 means
  // none. log keeps the order of the hook calls.
  struct Node {
    std::string text, key, image;
  };
  std::vector<Node> nodes;
  int selected = 0;
  Names log;

  // Points the form's tree access and build hooks at this object. The hooks keep this object and n
  // by reference, so both must stay alive for as long as the form may call them.
  void Wire(ParamTabs& form, const common::TreeNodes& n) {
    TreeAccess& t = form.tree();
    // Bounds-checked lookup: index 0 or an index past the end gives null, and the readers then
    // return an empty string.
    auto at = [this](int i) -> const Node* {
      return i >= 1 && i <= static_cast<int>(nodes.size()) ? &nodes[i - 1] : nullptr;
    };
    t.Count = [this] { return static_cast<int>(nodes.size()); };
    t.Text = [at](int i) { return at(i) ? at(i)->text : std::string(); };
    t.Key = [at](int i) { return at(i) ? at(i)->key : std::string(); };
    t.Image = [at](int i) { return at(i) ? at(i)->image : std::string(); };
    t.Selected = [this] { return selected; };
    t.Select = [this](int i) { selected = i; };
    ParamTabsHooks& h = form.hooks();
    // Each build starts from the root alone, key R, with nothing selected, so nodes and selection
    // from an earlier Run do not carry over.
    h.Tree_Root = [this] {
      log.push_back("root");
      nodes = {{"Control Module", "R", "pramble"}};
      selected = 0;
    };
    // Only the module nodes matter to the set-up.
    h.Tree_Disp = [this, &n] {
      log.push_back("disp");
      // Clamped to the table size, so an M_Count past the table adds no nodes beyond it. The
      // selections below expect keys such as " 1_M" for module 1.
      for (int i = 0; i < std::min<int>(n.M_Count, n.M_Node.size()); ++i)
        nodes.push_back({n.M_Node[i].node_text, common::Node_Key(i, "M"), "pramble"});
    };
    h.Flat_Tree_Disp = [this] { log.push_back("flat"); };
    // Logs the key clicked, or ? for an index that has no node.
    h.TreeView1_NodeClick = [this, at](int i) {
      log.push_back("click " + (at(i) ? at(i)->key : std::string("?")));
    };
    h.Tree_Buttons_Enable = [this](bool on) { log.push_back(on ? "buttons on" : "buttons off"); };
  }
  // Returns the key of the selected node, or empty when nothing or an out-of-range node is
  // selected.
  std::string SelectedKey() const {
    return selected >= 1 && selected <= static_cast<int>(nodes.size()) ? nodes[selected - 1].key
                                                                       : "";
  }
};

class TreeSetup : public ::testing::Test {
 protected:
  TreeSetup() {
    t.blk1.Set(blk1::Prm_Head, "80");
    t.blk1.Set(blk1::Def_Load_Code, "00010000");
    t.blk1.Set(blk1::Def_Save_Code, "00100000");
    t.info.Set(info::Battery_State, "0000");
    bench.images.ModInfo_Valid = true;
    bench.state.SI_Flag = "1";
    bench.lists.Mod_File_List[0] = "A.HEX";
    bench.lists.Mod_File_List[1] = "B.MOT";
    bench.lists.Ctrl_File_List[0] = "CONTROL.CMD";
    bench.lists.Mod_Folder_List[0] = "A.QIM";
    bench.lists.Mod_Folder_List[1] = "B.qim";
    bench.lists.Mod_Folder_List[2] = "C.DAT";
    paramtest::AddModule(nodes, "QIM", "GROUP1", "OTHER", {"X.HEX"});
    paramtest::AddModule(nodes, "QIM", "GROUP1", "MOD", {"F1.HEX", "SUB\\", "F2.MOT"});
    // The form holds a pointer to nodes, which is declared before bench and so outlives it.
    form.Use_Tree_Nodes(&nodes);
    tree.Wire(form, nodes);
  }

  // Sets the device fields and encodes the module path into the hex form of the Mod_Path field. It
  // then copies the tables into the images, and only after that runs Para_Set, whose results
  // follow these inputs.
  void Run(std::int16_t gen, const char* kind, const char* module_ver, const char* firmware,
           const char* mod_path, const char* mcu_type) {
    t.info.Set(info::Dev_Kind, kind);
    t.info.Set(info::Module_Ver, module_ver);
    t.info.Set(info::Pramble_Ver, firmware);
    t.info.Set(info::Mod_Path, Hex(mod_path, info::Mod_Path));
    t.Name(blk1::MCU_Type, mcu_type);
    bench.images.Dev_Gen = gen;
    t.Into(bench.images);
    form.Para_Set();
  }

  // Collects the numbers of the enabled tabs among 0 to 5, as strings for a direct compare.
  Names EnabledTabs() const {
    Names out;
    for (int tab = 0; tab < 6; ++tab)
      if (form.SSTab1.TabEnabled(tab)) out.push_back(std::to_string(tab));
    return out;
  }

  common::TreeNodes nodes;
  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
  paramtest::Tables t;
  FakeTree tree;
};

TEST_F(TreeSetup, EachStorageModelSetsItsListsTreeAndButtons) {
  const Names all_tabs = {"0", "1", "2", "3", "4", "5"};
  // Kind 50 with generation 0 is model 0. Kinds 44 and 50 with generation 1 are model 1, with a
  // flat tree. Kind 43 with generation 1 is model 2, with a module tree.
  struct Case {
    const char* what;
    std::int16_t gen;
    const char* kind;  // device kind letter as hex
    std::int16_t edit;
    const char* module_ver;
    const char* firmware;
    const char* mod_path;
    const char* mcu_type;
    // after the build
    Names log;
    const char* c_module;
    bool cyan;
    Names pc_file, r_list, m_list;
    const char* selected;
    bool cmd6, cmd10, cmd13_0, cmd4, exec_si1;
    const char* exec_caption;
    bool log_buttons, fat32, file_load;
    int tab;
    Names tabs;
    std::int16_t para_edit;
  } cases[] = {
      // clang-format off
      {"model 0", 0, "50", 0, "0370", "1300", "", "UPD78F",
       {"root", "buttons off"}, "", false, {}, {}, {}, "",
       true, true, false, true, false, "OLD", false, false, true, 1, all_tabs, 1},
      {"model 1 kind D", 1, "44", 0, "0370", "1300", "A.QIM", "UPD78F",
       {"root", "flat", "buttons on"}, "A.QIM", true, {"A.HEX", "B.MOT"}, {"CONTROL.CMD"},
       {"A.QIM", "B.qim"}, "",
       true, true, true, true, true, "Execute QMN", true, true, true, 1, all_tabs, 1},
      {"model 1 kind D, undefined module, older firmware", 1, "44", 0, "0370", "1238", "A.QIM",
       "CM UNDEFINED",
       {"root", "flat", "buttons on"}, "A.QIM", true, {"A.HEX", "B.MOT"}, {"CONTROL.CMD"},
       {"A.QIM", "B.qim"}, "",
       true, false, false, true, true, "Execute QMN", false, false, true, 1, all_tabs, 1},
      {"model 1 kind D, no current module", 1, "44", 0, "0370", "1300", "", "UPD78F",
       {"root", "flat", "buttons on"}, "", true, {"A.HEX", "B.MOT"}, {"CONTROL.CMD"},
       {"A.QIM", "B.qim"}, "",
       false, false, false, true, true, "Execute QMN", true, true, true, 1, all_tabs, 1},
      // EDIT mode shows the files only; the rest stays as the reset left it.
      {"model 1 kind D, EDIT mode", 1, "44", 1, "0370", "1300", "A.QIM", "UPD78F",
       {"root"}, "", false, {"A.HEX", "B.MOT"}, {}, {}, "",
       true, true, false, true, false, "Execute QMN", true, false, true, 1, all_tabs, 1},
      {"model 1 kind P", 1, "50", 0, "0370", "1300", "A.QIM", "UPD78F",
       {"root", "flat", "click R", "buttons off"}, "", false, {"A.HEX", "B.MOT"},
       {"A.HEX", "B.MOT"}, {}, "R",
       true, true, true, true, false, "Execute QMN", true, false, true, 1, all_tabs, 1},
      {"model 1 without a control module", 1, "50", 0, "0000", "1300", "", "UPD78F",
       {"root", "flat", "click R", "buttons off"}, "", false, {"A.HEX", "B.MOT"},
       {"A.HEX", "B.MOT"}, {}, "R",
       true, false, true, true, false, "Execute QMN", true, false, true, 5, {"0", "4", "5"}, 0},
      {"model 2 with its module", 1, "43", 0, "0370", "1300", "QIM\\GROUP1\\MOD", "UPD78F",
       {"root", "disp", "buttons on"}, "QIM\\GROUP1\\MOD", true, {"F1.HEX", "F2.MOT"}, {}, {},
       " 1_M",
       false, false, true, true, false, "EXECUTE QSV", true, true, true, 1, all_tabs, 1},
      {"model 2 without a current module", 1, "43", 0, "0370", "1300", "", "UPD78F",
       {"root", "disp", "buttons on"}, "", true, {}, {}, {}, "R",
       false, false, true, true, false, "EXECUTE QSV", true, true, false, 5, {"0", "5"}, 1},
      {"model 2, module not in the tree", 1, "43", 0, "0370", "1300", "QIM\\GROUP2\\MOD",
       "UPD78F",
       {"root", "disp", "buttons on"}, "QIM\\GROUP2\\MOD", true, {}, {}, {}, "R",
       false, false, true, true, false, "EXECUTE QSV", true, true, true, 1, all_tabs, 1},
      {"model 2, undefined module", 1, "43", 0, "0370", "1238", "QIM\\GROUP1\\MOD",
       "CM UNDEFINED",
       {"root", "disp", "buttons on"}, "QIM\\GROUP1\\MOD", true, {"F1.HEX", "F2.MOT"}, {}, {},
       " 1_M",
       false, false, true, true, false, "EXECUTE QSV", true, false, false, 5, {"0", "5"}, 1},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a state the build must change to pass: all tabs on, tab 1 showing,
    // Command13(0) off, a caption OLD, the log and load buttons on, an edit mark and an empty file
    // list. Model 0 keeps OLD, showing that it leaves that caption alone.
    tree.log.clear();
    bench.state.Edit_Mode = c.edit;
    bench.state.Para_Edit = 1;
    bench.state.Para_Edit_Tab = 1;  // edited on the tab set up below
    for (int tab = 0; tab < 6; ++tab) form.SSTab1.SetTabEnabled(tab, true);
    form.SSTab1.SetTab(1);
    form.Command13(0).SetEnabled(false);
    form.exec_si(1).SetCaption("OLD");
    form.cmdTime.SetEnabled(true);
    form.cmdPurgeAllLog.SetEnabled(true);
    form.file_load.SetEnabled(true);
    form.PC_file.Clear();

    Run(c.gen, c.kind, c.module_ver, c.firmware, c.mod_path, c.mcu_type);

    EXPECT_EQ(tree.log, c.log);
    EXPECT_EQ(form.C_module.Caption(), c.c_module);
    EXPECT_EQ(form.C_module.BackColor(), c.cyan ? colour::kCyan : colour::kButtonFace);
    EXPECT_EQ(Items(form.PC_file), c.pc_file);
    EXPECT_EQ(Items(form.R_list), c.r_list);
    EXPECT_EQ(Items(form.M_list), c.m_list);
    EXPECT_EQ(tree.SelectedKey(), c.selected);
    EXPECT_EQ(form.Command6.Enabled(), c.cmd6);
    EXPECT_EQ(form.Command10.Enabled(), c.cmd10);
    EXPECT_EQ(form.Command13(0).Enabled(), c.cmd13_0);
    EXPECT_EQ(form.Command4.Enabled(), c.cmd4);
    EXPECT_EQ(form.exec_si(1).Enabled(), c.exec_si1);
    EXPECT_EQ(form.exec_si(1).Caption(), c.exec_caption);
    EXPECT_EQ(form.cmdTime.Enabled(), c.log_buttons);
    EXPECT_EQ(form.cmdPurgeAllLog.Enabled(), c.log_buttons);
    EXPECT_EQ(form.cm_format(1).Enabled(), c.fat32);
    EXPECT_EQ(form.file_load.Enabled(), c.file_load);
    EXPECT_EQ(form.SSTab1.Tab(), c.tab);
    EXPECT_EQ(EnabledTabs(), c.tabs);
    EXPECT_EQ(bench.state.Para_Edit, c.para_edit);
  }
}

// Model 2 overwrites the module file list with MOD's files and blanks every later entry through to
// the last; Dev_Gen, given as 1, reads 2 afterwards.
TEST_F(TreeSetup, ModelTwoListsTheModulesFilesAndDropsTheOldList) {
  bench.lists.Mod_File_List.assign(kListNames, "OLD.HEX");
  Run(1, "43", "0370", "1300", "QIM\\GROUP1\\MOD", "UPD78F");
  EXPECT_EQ(bench.images.Dev_Gen, 2);
  EXPECT_EQ(bench.lists.Mod_File_List[0], "F1.HEX");
  EXPECT_EQ(bench.lists.Mod_File_List[1], "F2.MOT");
  EXPECT_EQ(bench.lists.Mod_File_List[2], "");
  EXPECT_EQ(bench.lists.Mod_File_List.back(), "");
  // The transfer groups of a module: bundle on, the rest off.
  for (platform::Control* c : std::initializer_list<platform::Control*>{
           &form.FUNC_41, &form.FUNC_42, &form.ld_chk, &form.FUNC_61, &form.FUNC_62})
    EXPECT_FALSE(c->Enabled()) << c->Name();
  for (platform::Control* c : std::initializer_list<platform::Control*>{
           &form.Command4, &form.Command5, &form.Command13(1), &form.M_copy, &form.R_all_del})
    EXPECT_TRUE(c->Enabled()) << c->Name();
}

TEST_F(TreeSetup, ModelTwoLeavesTheHostTabWhereItIs) {
  // Tab 0 stays showing even though the build turns tab 4 off.
  form.SSTab1.SetTab(0);
  Run(1, "43", "0370", "1300", "", "UPD78F");
  EXPECT_EQ(form.SSTab1.Tab(), 0);
  EXPECT_FALSE(form.SSTab1.TabEnabled(4));
}

TEST_F(TreeSetup, FullListsAreShownWholeAndNoFurther) {
  // With every entry filled, each list shows 2048 names, the last one included.
  for (std::size_t i = 0; i < kListNames; ++i) {
    bench.lists.Mod_File_List[i] = "F" + std::to_string(i);
    bench.lists.Ctrl_File_List[i] = "C" + std::to_string(i);
    bench.lists.Mod_Folder_List[i] = "M" + std::to_string(i) + ".QIM";
  }
  Run(1, "50", "0370", "1300", "", "UPD78F");
  EXPECT_EQ(form.PC_file.ListCount(), 2048);
  EXPECT_EQ(form.R_list.ListCount(), 2048);
  EXPECT_EQ(form.PC_file.List(2047), "F2047");

  // Kind 44 with M0.QIM as the current module puts the folder names in M_list and the control
  // files in R_list.
  Run(1, "44", "0370", "1300", "M0.QIM", "UPD78F");
  EXPECT_EQ(form.M_list.ListCount(), 2048);
  EXPECT_EQ(form.R_list.ListCount(), 2048);
  EXPECT_EQ(form.R_list.List(2047), "C2047");
}

TEST_F(TreeSetup, NodeLinksOutsideTheTablesAreNotFollowed) {
  // The current module lists a child past the file table and one inside.
  common::Node_data& mod = nodes.M_Node[1];
  // Children 6000 and -1 fall outside the file table and are passed over. Child 0 names the first
  // file stored, X.HEX, so it alone is listed.
  mod.child_num = {6000, -1, 0};
  mod.child_count = 3;
  Run(1, "43", "0370", "1300", "QIM\\GROUP1\\MOD", "UPD78F");
  EXPECT_EQ(Items(form.PC_file), Names{"X.HEX"});

  // Its parent lies past the folder table: it is no module of that path.
  mod.parent_num = 900;
  // With its parent out of range, MOD matches no path: the selection falls back to the root R and
  // no files are listed.
  Run(1, "43", "0370", "1300", "QIM\\GROUP1\\MOD", "UPD78F");
  EXPECT_EQ(tree.SelectedKey(), "R");
  EXPECT_EQ(form.PC_file.ListCount(), 0);

  // A count past the table is read as the table's end.
  nodes.M_Count = 100000;
  // The clamped count still finds OTHER at node 0, key " 0_M".
  Run(1, "43", "0370", "1300", "QIM\\GROUP1\\OTHER", "UPD78F");
  EXPECT_EQ(tree.SelectedKey(), " 0_M");
}

TEST_F(TreeSetup, AFailingTreeDoesNotStopTheSetUp) {
  form.hooks().Tree_Root = [] { throw platform::ControlError("Invalid key"); };
  form.hooks().Tree_Disp = [] { throw platform::ControlError("Element not found"); };
  // Both tree hooks throw ControlError, yet the caption, the module's files and the QSV caption
  // are all set. No such error leaves Para_Set, and the rest of the build goes on.
  Run(1, "43", "0370", "1300", "QIM\\GROUP1\\MOD", "UPD78F");
  EXPECT_EQ(form.C_module.Caption(), "QIM\\GROUP1\\MOD");
  EXPECT_EQ(Items(form.PC_file), (Names{"F1.HEX", "F2.MOT"}));
  EXPECT_EQ(form.exec_si(1).Caption(), "EXECUTE QSV");
}

TEST_F(TreeSetup, UnknownStorageModelKeepsOnlyTheRoot) {
  // Generation 3 gets the root and nothing else: no tree display, no button hook and an empty
  // caption.
  Run(3, "50", "0370", "1300", "A.QIM", "UPD78F");
  EXPECT_EQ(tree.log, Names{"root"});
  EXPECT_EQ(form.C_module.Caption(), "");
}

}  // namespace
}  // namespace params
