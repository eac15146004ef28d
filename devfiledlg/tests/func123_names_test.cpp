// Where the file and module dialog takes its names when the programmer does
// not step them: the folder tree's tables (their walks, the ring over three
// tables, the position record), the main window's lists, the typed names
// with their key filters, ".QIM" completion and length limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devfiledlg/tests/dlg_bench.h"

namespace devfiledlg {
namespace {

using appbench::DeviceOf;

// One row of the node tables that Tables() loads.
struct Entry {
  int level;  // 1 V_Node .. 4 MF_Node
  const char* name;
  bool folder;
  // Index of the parent in the previous level's table; Tables() ignores it on level 1.
  int parent;
};

// V: A/, R1.TXT, B/, R2.TXT   E (in A): G1/, G2/   M: M1/, M2/, F.TXT (in G1),
// M3/ (in G2)   MF (in M1): X.HEX, Y.HEX
const Entry kTables[] = {
    {1, "A", true, 0},       {1, "R1.TXT", false, 0}, {1, "B", true, 0},
    {1, "R2.TXT", false, 0}, {2, "G1", true, 0},      {2, "G2", true, 0},
    {3, "M1", true, 0},      {3, "M2", true, 0},      {3, "F.TXT", false, 0},
    {3, "M3", true, 1},      {4, "X.HEX", false, 0},  {4, "Y.HEX", false, 0},
};

// Fixture that loads a fixed set of node tables, selects nodes by key and records the names a
// dialog steps through.
class Names : public dlgtest::DlgBench {
 protected:
  // Replaces the node tables with kTables and redraws the tree.
  void Tables() {
    common::TreeNodes& n = app->tree_nodes();
    n.Clear();
    for (const Entry& e : kTables) {
      // A row's index within its level is its order in kTables. For example, M3 is the fourth
      // level-3 row, index 3, and its parent 1 is G2, the second level-2 row.
      const int i = n.Count(e.level)++;
      // Tables() fills rows in place and does not resize the level table.
      common::Node_data& d = n.Level(e.level)[static_cast<std::size_t>(i)];
      d.node_text = e.name;
      d.folder_flag = e.folder;
      // Marked loaded so the tree treats every child list as complete.
      d.child_loaded = true;
      d.parent_num = e.level == 1 ? 0 : e.parent;
      if (e.level > 1) {
        common::Node_data& p = n.Level(e.level - 1)[static_cast<std::size_t>(e.parent)];
        // Grows the parent's child list by one per child; child_count then stays equal to its
        // size.
        p.child_num.resize(static_cast<std::size_t>(p.child_count) + 1);
        p.child_num[static_cast<std::size_t>(p.child_count++)] = i;
      }
    }
    // Names the current module, so the tables have a current module A\G1\M1.
    remote().C_module.SetCaption("A\\G1\\M1");
    // Redraw so the tree's nodes, and the keys SelectKey uses, match the new tables.
    window().Tree_Disp();
  }
  // Selects by the tree's key, not by text, so two nodes with equal text cannot be confused.
  void SelectKey(const std::string& key) { window().TreeView1.Nodes(key).SetSelected(true); }
  // The names shown after opening and after each key ("+" UP, "-" DOWN).
  std::vector<std::string> Walk(FUNC123& f, const std::string& keys) {
    // The first entry is the name shown on opening, before any key.
    std::vector<std::string> out = {f.filename.Text()};
    for (char k : keys) {
      k == '+' ? f.UP_Click() : f.DOWN_Click();
      out.push_back(f.filename.Text());
    }
    return out;
  }
};

TEST_F(Names, FolderTreeWalks) {
  struct Case {
    const char* what;
    const char* mode;
    bool ctrl_area;
    const char* caption;
    const char* key;  // the selected node
    const char* keys;
    std::vector<std::string> shown;
    // OK is disabled exactly when the walk finds no name.
    bool ok_enabled;
  } cases[] = {
      {"control files of the root",
       "Purge",
       true,
       "Control File Name",
       "R",
       "++-",
       {":\\R1.TXT", ":\\R2.TXT", ":\\R1.TXT", ":\\R2.TXT"},
       true},
      {"modules only",
       "Select",
       true,
       "Module Name",
       " 0_M",
       "+++-",
       {":\\A\\G1\\M1", ":\\A\\G1\\M2", ":\\A\\G2\\M3", ":\\A\\G1\\M1", ":\\A\\G2\\M3"},
       true},
      {"folders of all three levels",
       "Delete",
       true,
       "Module Name",
       " 0_V",
       "+++++-",
       {":\\A", ":\\B", ":\\A\\G1", ":\\A\\G2", ":\\A\\G1\\M1", ":\\A\\G1\\M2", ":\\A\\G1\\M1"},
       true},
      {"the ring backwards",
       "Delete",
       true,
       "Module Name",
       " 0_V",
       "--",
       {":\\A", ":\\A\\G2\\M3", ":\\A\\G1\\M2"},
       true},
      {"a selected module file",
       "Purge",
       false,
       "File Name",
       " 0_MF",
       "++",
       {":\\A\\G1\\M1\\X.HEX", ":\\A\\G1\\M1\\Y.HEX", ":\\A\\G1\\M1\\X.HEX"},
       true},
      {"a folder of files and folders",
       "Purge",
       true,
       "Control File Name",
       " 0_E",
       "+",
       {":\\A\\G1\\F.TXT", ":\\A\\G1\\F.TXT"},
       true},
      {"a module of folders only",
       "Purge",
       true,
       "Control File Name",
       " 3_M",
       "",
       {"NO FILES"},
       false},
  };
  StartDlg();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reloaded per case so each walk starts from the same tables and tree, whatever the previous
    // case selected.
    Tables();
    SelectKey(c.key);
    FUNC123& f = Open(c.mode, c.ctrl_area, c.caption);
    // The module walk skips F.TXT because it is not a folder. From M1 it goes M2, M3 and then
    // wraps to M1; DOWN from M1 returns to M3.
    EXPECT_EQ(Walk(f, c.keys), c.shown);
    EXPECT_EQ(f.FL_OK.Enabled(), c.ok_enabled);
    // Closes the dialog so the next Open starts a fresh one.
    f.FL_CANCEL_Click();
  }
  // Copy keeps the source and lets the operator type the new name.
  Tables();
  SelectKey(" 1_E");
  FUNC123& f = Open("Copy", true, "Module Name");
  // Copy keeps the selected level-2 node's path as its source and leaves the name box unlocked,
  // without step buttons.
  EXPECT_EQ(f.copyname, ":\\A\\G2");
  EXPECT_FALSE(f.filename.Locked());
  EXPECT_FALSE(f.UP.Visible());
  f.FL_CANCEL_Click();
  // Walks over tables with nothing in use end without a name.
  app->tree_nodes().Clear();
  // After clearing, only the root is drawn, so both directions find no name.
  window().Tree_Root();
  FUNC123& g = Open("Delete", true, "Module Name");
  g.UP_Click();
  g.DOWN_Click();
  EXPECT_EQ(g.filename.Text(), "");
  g.FL_CANCEL_Click();
}

TEST_F(Names, MainWindowLists) {
  devsim::Config cfg = DeviceOf('D', 1);
  cfg.module_folders = {"M1.QIM", "M2.QIM", "M3.QIM"};
  cfg.control_files = {"C1.CMD", "C2.CMD"};
  StartDlg(cfg);
  // The walk starts at the selected entry, index 2 ("M3.QIM"). Then UP wraps to M1, and DOWN goes
  // back to M3 and then to M2.
  remote().M_list.SetListIndex(2);
  FUNC123& f = Open("Select", true, "Module Name");
  EXPECT_EQ(Walk(f, "+--"), (std::vector<std::string>{"M3.QIM", "M1.QIM", "M3.QIM", "M2.QIM"}));
  f.FL_CANCEL_Click();
  EXPECT_EQ(state().File_Mode, "Select");  // a control-area Cancel leaves the mode
  // With no selection the walk starts at the list's first entry.
  remote().R_list.SetListIndex(-1);
  FUNC123& g = Open("Purge", true, "Control File Name");
  EXPECT_EQ(Walk(g, "-"), (std::vector<std::string>{"C1.CMD", "C2.CMD"}));
  g.FL_CANCEL_Click();

  struct Empty {
    const char* mode;
    const char* shown;
    bool locked;
  } empties[] = {{"Select", "NO MODULES", true},
                 {"Delete", "NO MODULES", true},
                 {"Copy", "NO CURENT MODULE", true},
                 {"Purge", "NO FILES", true}};
  remote().M_list.Clear();
  remote().R_list.Clear();
  for (const Empty& e : empties) {
    SCOPED_TRACE(e.mode);
    // Purge is opened with the file caption; the other modes use the module caption.
    FUNC123& h = Open(e.mode, true, std::string(e.mode) == "Purge" ? "File Name" : "Module Name");
    EXPECT_EQ(h.filename.Text(), e.shown);
    EXPECT_EQ(h.filename.Locked(), e.locked);
    EXPECT_FALSE(h.FL_OK.Enabled());
    h.FL_CANCEL_Click();
  }
}

TEST_F(Names, TypedNamesOnTheListKinds) {
  StartDlg(DeviceOf('D', 1));
  struct Case {
    const char* what;
    const char* mode;
    std::string typed;
    std::string sent;  // the name the programmer got, "" nothing sent
    const char* box;   // "" none
  } cases[] = {
      {"extension completed", "Create", "NEW1", "NEW1.QIM", ""},
      {"extension kept", "Create", "NEW2.QIM", "NEW2.QIM", ""},
      {"255 characters with the extension", "Copy", std::string(251, 'C'),
       std::string(251, 'C') + ".QIM", ""},
      {"256 characters are too long", "Create", std::string(252, 'L'), "",
       "Module Name is too long."},
      {"an empty name", "Create", "", "", "Module Name ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    // Copied so that a refused name can be checked to leave the device's folders unchanged.
    const std::vector<std::string> before = device->config().module_folders;
    FUNC123& f = Open(c.mode, true, "Module Name");
    f.filename.SetText(c.typed);
    f.FL_OK_Click();
    std::vector<std::string> after = device->config().module_folders;
    if (c.sent.empty()) {
      EXPECT_EQ(after, before);
      ASSERT_EQ(BoxTexts().size(), 1u);
      EXPECT_EQ(BoxTexts()[0], c.box);
      // The dialog stays open for another try.
      EXPECT_TRUE(f.IsLoaded());
      EXPECT_TRUE(f.FL_OK.Enabled());
      f.FL_CANCEL_Click();
    } else {
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(after.back(), c.sent);
      EXPECT_FALSE(f.IsLoaded());
      // A created or copied folder also joins the end of the main window's module list.
      EXPECT_EQ(List(remote().M_list).back(), c.sent);
    }
  }
  // A client hears of a long name in its result instead.
  state().Exec_Code = common::op::create_module;
  state().Ctrl_Area = true;
  FUNC123& f = f123();
  // Load rather than Open, which would set the window claim.
  f.Load();
  f.filename.SetText(std::string(260, 'Z'));
  f.MODE.SetCaption("Create");
  f.FL_OK_Click();
  EXPECT_EQ(state().Com_Err_Msg, "203:Module Name is too long.");
  f.Unload();
}

// The key is passed by reference: 0 means it was swallowed, and otherwise it may be changed, as
// with 'a' becoming 'A' on the one-level kind.
TEST_F(Names, KeyFilters) {
  struct Case {
    char kind;
    int gen;
    const char* text;
    int caret;
    int key;
    int result;
  } cases[] = {
      {'P', 0, "", 0, '.', '.'},     {'D', 1, "", 0, 'a', 'A'},    {'D', 1, "", 0, '.', 0},
      {'D', 1, "", 0, '-', '-'},     {'C', 2, "", 0, ':', ':'},    {'C', 2, ":", 0, ':', 0},
      {'C', 2, "", 0, '\\', 0},      {'C', 2, ":\\", 2, '\\', 0},  {'C', 2, ":\\A", 3, '\\', '\\'},
      {'C', 2, ":A", 1, '\\', '\\'}, {'C', 2, ":\\A", 1, '\\', 0}, {'C', 2, "AB", 1, ':', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + c.text + " " + std::to_string(c.caret) + " " +
                 static_cast<char>(c.key));
    // Restarts only when the device kind changes, so consecutive cases of one kind share a single
    // application.
    if (!app || device->config().kind != c.kind) StartDlg(DeviceOf(c.kind, c.gen));
    FUNC123& f = Open("Create", true, "Module Name");
    f.filename.SetText(c.text);
    // The caret position matters: in ":\A" a backslash is taken at position 3 but refused at
    // position 1.
    f.filename.SetSelStart(c.caret);
    int key = c.key;
    f.filename_KeyPress(key);
    EXPECT_EQ(key, c.result);
    f.FL_CANCEL_Click();
  }
}

}  // namespace
}  // namespace devfiledlg
