// The trees of storage models 0 and 1: the name pattern of their filter,
// the builders with their keys, the single-node insertion in name order,
// and the Find dialog that filters the one-level tree.
#include "devfs/flat_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "devfs/find.h"
#include "devfs/tests/tree_bench.h"
#include "params/fields.h"

namespace devfs {
namespace {

using Names = std::vector<std::string>;

TEST(NamePattern, Language) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"A.QIM", "*", true},
      {"", "*", true},
      {"A.QIM", "*.QIM", true},
      {"A.QIM", "*.qim", false},  // case counts
      {"a.qim", "A.QIM", false},
      {"AB.QIM", "A?.QIM", true},
      {"A.QIM", "A?.QIM", false},  // "?" is exactly one character
      {"ABC.QIM", "A?.QIM", false},
      {"F1.HEX", "F#.HEX", true},
      {"FX.HEX", "F#.HEX", false},
      {"F12.HEX", "F#.HEX", false},
      {"B.QIM", "[ABC].QIM", true},
      {"D.QIM", "[ABC].QIM", false},
      {"D.QIM", "[!ABC].QIM", true},
      {"B.QIM", "[!ABC].QIM", false},
      {"M.QIM", "[A-Z].QIM", true},
      {"m.QIM", "[A-Z].QIM", false},
      {"5X", "[0-3A]X", false},
      {"AX", "[0-3A]X", true},
      {"-X", "[-A]X", true},  // a "-" that starts a list is itself
      {"!X", "[A!]X", true},  // "!" inside a list is itself
      {"A*B", "A[*]B", true},
      {"AZB", "A[*]B", false},
      {"ABCD", "A*C*D", true},
      {"ABCDE", "A*C*D", false},
      {"AXXB", "A**B", true},
      {"A", "A[]", true},  // an empty list stands for nothing
      // A malformed pattern shows everything.
      {"ANY.HEX", "[AB", true},
      {"ANY.HEX", "*.[QIM", true},
      {"ANY.HEX", "[Z-A]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
    EXPECT_EQ(Name_Like(c.text, c.pattern), c.match);
  }
}

class FlatTree : public treetest::TreeBench {
 protected:
  void SetUp() override {
    devsim::Config c;
    c.kind = 'D';
    c.generation = 1;
    c.level = '-';
    c.module_path = "B.QIM";
    c.module_folders = {"A.QIM", "B.QIM", "C.QIM"};
    c.module_files = {"F1.HEX", "F2.HEX"};
    c.control_files = {"CTRL.CMD", "RUN.HEX"};
    StartWithTree(c);
    ASSERT_EQ(app->state().Comm_Err, 0) << app->state().Err_Suffix;
    window().Show();
    boxes.shown.clear();
  }
  // "key|text" of every node but the root, in collection order.
  Names Tree() {
    Names out;
    for (const platform::TreeNode& n : window().TreeView1.AllNodes())
      if (n.Key() != "R") out.push_back(n.Key() + "|" + n.Text());
    return out;
  }
  // Sibling order below a node: the texts from its first child on.
  Names Children(const std::string& key) {
    Names out;
    const platform::TreeNode p = window().TreeView1.Nodes(key);
    for (platform::TreeNode c = p.Child(); c; c = c.Next()) out.push_back(c.Key() + "|" + c.Text());
    return out;
  }
  void Flat(int gen, const char* kind_hex) {
    app->images().Dev_Gen = static_cast<std::int16_t>(gen);
    app->images().Mod_Info.Set(params::info::Dev_Kind, kind_hex);
  }
};

TEST_F(FlatTree, OneLevelKeysAndCurrentModule) {
  // After the start: folders, control files keyed with a blank, then the
  // current module's files under its folder, which is selected.
  EXPECT_EQ(Tree(), (Names{"D_R1-0|A.QIM", "D_R1-1|B.QIM", "D_R1-2|C.QIM", "F_R1- 0|CTRL.CMD",
                           "F_R1- 1|RUN.HEX", "D_R1-1-0|F1.HEX", "D_R1-1-1|F2.HEX"}));
  EXPECT_EQ(window().TreeView1.SelectedItem().Key(), "D_R1-1");
}

TEST_F(FlatTree, FilterTargets) {
  struct Case {
    const char* what;
    int filter;
    const char* pattern;
    Names nodes;
  } cases[] = {
      {"folders, none match: the current module stays",
       0,
       "X*.QIM",
       {"D_R1-1|B.QIM", "F_R1- 0|CTRL.CMD", "F_R1- 1|RUN.HEX", "D_R1-1-0|F1.HEX",
        "D_R1-1-1|F2.HEX"}},
      {"folders, one matches",
       0,
       "C.QIM",
       {"D_R1-1|B.QIM", "D_R1-2|C.QIM", "F_R1- 0|CTRL.CMD", "F_R1- 1|RUN.HEX", "D_R1-1-0|F1.HEX",
        "D_R1-1-1|F2.HEX"}},
      {"files, none match: folders and module files stay",
       1,
       "*.XYZ",
       {"D_R1-0|A.QIM", "D_R1-1|B.QIM", "D_R1-2|C.QIM", "D_R1-1-0|F1.HEX", "D_R1-1-1|F2.HEX"}},
      {"files, keys keep their list index",
       1,
       "*.HEX",
       {"D_R1-0|A.QIM", "D_R1-1|B.QIM", "D_R1-2|C.QIM", "F_R1- 1|RUN.HEX", "D_R1-1-0|F1.HEX",
        "D_R1-1-1|F2.HEX"}},
      {"malformed pattern shows every file",
       1,
       "[*.HEX",
       {"D_R1-0|A.QIM", "D_R1-1|B.QIM", "D_R1-2|C.QIM", "F_R1- 0|CTRL.CMD", "F_R1- 1|RUN.HEX",
        "D_R1-1-0|F1.HEX", "D_R1-1-1|F2.HEX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int filter = c.filter;
    std::string pattern = c.pattern;
    window().Folder_Tree_Disp(filter, pattern);
    EXPECT_EQ(Tree(), c.nodes);
    EXPECT_EQ(pattern, c.pattern);
  }
}

TEST_F(FlatTree, NoCurrentModuleSelectsTheRoot) {
  remote().C_module.SetCaption("");
  int filter = 0;
  std::string pattern = "*";
  window().Folder_Tree_Disp(filter, pattern);
  EXPECT_EQ(window().TreeView1.SelectedItem().Key(), "R");
  EXPECT_EQ(window().TreeView1.LastEnsured().Key(), "D_R1-0");
  // A caption naming no node: nothing of the module is shown or clicked.
  remote().C_module.SetCaption("GONE.QIM");
  window().TreeView1.Clear();
  window().Folder_Tree_Disp(filter, pattern);
  EXPECT_FALSE(window().TreeView1.SelectedItem());
  EXPECT_EQ(Tree().size(), 5u);
}

TEST_F(FlatTree, FlatModelsAndTheDispatcher) {
  mainwin::Remote& r = remote();
  r.PC_file.Clear();
  for (const char* f : {"P1.HEX", "P2.HEX", "P1.HEX"}) r.PC_file.AddItem(f);
  Flat(0, "50");
  window().Flat_Tree_Disp();
  EXPECT_EQ(Tree(), (Names{"F_R1-0|P1.HEX", "F_R1-1|P2.HEX", "F_R1-2|P1.HEX"}));
  Flat(1, "50");
  window().Flat_Tree_Disp();
  EXPECT_EQ(Tree(), (Names{"R-0|P1.HEX", "R-1|P2.HEX", "R-2|P1.HEX"}));
  // All View on the flat kind draws every file again.
  std::string only = "P2*";
  window().Root_Tree_Disp(only);
  EXPECT_EQ(Tree(), (Names{"R-1|P2.HEX"}));
  window().Label1.SetCaption("View : P2* (File)");
  window().cmdAllView_Click();
  EXPECT_EQ(Tree().size(), 3u);
  EXPECT_EQ(window().Label1.Caption(), "View : All Files and Folders");
  // Storage model 2 keeps its own tree.
  Flat(2, "43");
  window().Flat_Tree_Disp();
  window().cmdAllView_Click();
  EXPECT_EQ(Tree().size(), 3u);
}

TEST_F(FlatTree, InsertionKeepsNameOrder) {
  frmTreeView& w = window();
  auto add = [&w](int parent, int sort, std::string name) { w.Tree_File_Add(parent, sort, name); };
  auto index_of = [&w](const std::string& key) { return w.TreeView1.Nodes(key).Index(); };
  const int before = w.TreeView1.Count();

  add(1, 1, "B0.QIM");  // "." sorts before "0": between B.QIM and C.QIM, number 3
  add(1, 1, "D.QIM");   // after C.QIM, before the first file
  add(1, 0, "BOOT.CMD");
  add(1, 0, "RUN.HEX");  // equal to a sibling: after it
  add(1, 0, "a.txt");    // lower case sorts after upper case and digits
  add(index_of("D_R1-1"), 0, "F0.HEX");
  add(index_of("D_R1-1"), 0, "F9.HEX");
  EXPECT_EQ(Children("R"), (Names{"D_R1-0|A.QIM", "D_R1-1|B.QIM", "D_R1-3|B0.QIM", "D_R1-2|C.QIM",
                                  "D_R1-4|D.QIM", "F_R1-2|BOOT.CMD", "F_R1- 0|CTRL.CMD",
                                  "F_R1- 1|RUN.HEX", "F_R1-3|RUN.HEX", "F_R1-4|a.txt"}));
  EXPECT_EQ(Children("D_R1-1"),
            (Names{"D_R1-1-2|F0.HEX", "D_R1-1-0|F1.HEX", "D_R1-1-1|F2.HEX", "D_R1-1-3|F9.HEX"}));
  // Nothing rebuilt: the nodes that were there are the same nodes.
  EXPECT_EQ(w.TreeView1.Count(), before + 7);
  EXPECT_EQ(index_of("D_R1-0"), 2);

  // A freed number below the highest is not given again.
  w.TreeView1.Remove("D_R1-1-3");
  add(index_of("D_R1-1"), 0, "F5.HEX");
  EXPECT_EQ(Children("D_R1-1").back(), "D_R1-1-3|F5.HEX");
  w.TreeView1.Remove("D_R1-1-0");
  add(index_of("D_R1-1"), 0, "F3.HEX");
  EXPECT_EQ(w.TreeView1.Nodes("D_R1-1-4").Text(), "F3.HEX");
}

TEST_F(FlatTree, InsertionFirstChildAndOtherModels) {
  frmTreeView& w = window();
  w.Tree_Root();
  int root = 1, folder = 1, file = 0;
  std::string name = "NEW.QIM";
  w.Tree_File_Add(root, folder, name);
  name = "ONLY.CMD";
  w.Tree_File_Add(root, file, name);  // only folders: one more than the 0 found
  EXPECT_EQ(Children("R"), (Names{"D_R1-0|NEW.QIM", "F_R1-1|ONLY.CMD"}));
  int module = w.TreeView1.Nodes("D_R1-0").Index();
  name = "FIRST.HEX";
  w.Tree_File_Add(module, file, name);
  EXPECT_EQ(Children("D_R1-0"), (Names{"D_R1-0-0|FIRST.HEX"}));

  struct Case {
    int gen;
    const char* kind;
    Names keys;
  } cases[] = {
      {0, "50", {"F_R1-0|B.HEX", "F_R1-2|C.HEX", "F_R1-1|D.HEX"}},
      {1, "50", {"R-0|B.HEX", "R-2|C.HEX", "R-1|D.HEX"}},
      {2, "43", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gen);
    Flat(c.gen, c.kind);
    w.Tree_Root();
    for (const char* n : {"B.HEX", "D.HEX", "C.HEX"}) {
      name = n;
      w.Tree_File_Add(root, file, name);
    }
    EXPECT_EQ(Children("R"), c.keys);
  }
  // A parent beyond the tree adds nothing.
  int beyond = 99;
  w.Tree_File_Add(beyond, file, name);
}

// ---- Find ----

class FindDialog : public FlatTree {
 protected:
  frmFind& Find() { return app->forms().Get<frmFind>(); }
  // Opens the dialog as the button does; `act` runs once it is up.
  void Open(const std::function<void(frmFind&)>& act) {
    loop->Post([this, act] {
      act(Find());
      if (Find().IsLoaded()) {
        ADD_FAILURE() << "the dialog stayed open";
        Find().Unload();
      }
    });
    window().cmdFind_Click();
    EXPECT_FALSE(Find().IsLoaded());
  }
  void Search(const std::string& text, bool folders = true) {
    Open([&](frmFind& f) {
      f.optFolderFile(folders ? 0 : 1).SetValue(true);
      f.cmbFind.SetText(text);
      f.cmdFindOK.UserClick();
    });
  }
  Names History() {
    Names out;
    for (const std::string& h : window().Find_History)
      if (!h.empty()) out.push_back(h);
    return out;
  }
};

TEST_F(FindDialog, OpeningAndTheFindButton) {
  Open([](frmFind& f) {
    EXPECT_EQ(f.Caption(), "Find");
    EXPECT_EQ(f.Label1.Caption(), "Find What:");
    EXPECT_EQ(f.Frame1.Caption(), "Select");
    EXPECT_EQ(f.optFolderFile(0).Caption(), "Folder");
    EXPECT_EQ(f.optFolderFile(1).Caption(), "File");
    EXPECT_TRUE(f.optFolderFile(0).Value());
    EXPECT_FALSE(f.cmdFindOK.Enabled());
    f.cmbFind.SetText("   ");
    EXPECT_FALSE(f.cmdFindOK.Enabled());
    f.cmbFind.SetText(" A ");
    EXPECT_TRUE(f.cmdFindOK.Enabled());
    f.cmdFindCancel.UserClick();
  });
  EXPECT_TRUE(History().empty());
}

TEST_F(FindDialog, KeyFilter) {
  Open([](frmFind& f) {
    struct Case {
      int typed, left;
    } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'Q', 'Q'}, {'7', '7'}, {8, 8},     {'-', '-'},
                 {'_', '_'}, {'.', '.'}, {'?', '?'}, {'*', '*'}, {'[', '['}, {']', ']'},
                 {'!', '!'}, {' ', 0},   {'#', 0},   {'/', 0},   {'%', 0}};
    for (const Case& c : cases) {
      int key = c.typed;
      const int beeps = f.registry().BeepCount();
      f.cmbFind_KeyPress(key);
      EXPECT_EQ(key, c.left) << c.typed;
      EXPECT_EQ(f.registry().BeepCount(), beeps + (c.left == 0 ? 1 : 0)) << c.typed;
    }
    // Typed on the box, a changed letter lands in the text.
    f.cmbFind.UserFocus();
    f.cmbFind.UserKeyPress('a');
    f.cmbFind.UserKeyPress('#');
    EXPECT_EQ(f.cmbFind.Text(), "A");
    EXPECT_TRUE(f.cmdFindOK.Enabled());
    // Esc closes without a search.
    f.cmbFind.UserKeyPress(27);
  });
  EXPECT_TRUE(History().empty());
  EXPECT_EQ(window().Label1.Caption(), "View : All Files and Folders");
}

TEST_F(FindDialog, FolderPatternsGetTheQimEnding) {
  struct Case {
    const char* typed;
    bool folders;
    const char* caption;
    Names shown_folders;
  } cases[] = {
      {"A", true, "View : A (Folder)", {"A.QIM", "B.QIM"}},
      {"C*", true, "View : C* (Folder)", {"B.QIM", "C.QIM"}},
      {" A.QIM ", true, "View :  A.QIM  (Folder)", {"A.QIM", "B.QIM"}},
      {".QIM", true, "View : .QIM (Folder)", {"B.QIM"}},  // four characters: ".QIM.QIM"
      {"RUN*", false, "View : RUN* (File)", {"A.QIM", "B.QIM", "C.QIM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Search(c.typed, c.folders);
    EXPECT_EQ(window().Label1.Caption(), c.caption);
    Names folders, files;
    for (const platform::TreeNode& n : window().TreeView1.AllNodes()) {
      const platform::TreeNode p = n.Parent();
      if (!p || p.Key() != "R") continue;
      (n.Image() == "text" ? files : folders).push_back(n.Text());
    }
    EXPECT_EQ(folders, c.shown_folders);
    EXPECT_EQ(files, c.folders ? (Names{"CTRL.CMD", "RUN.HEX"}) : (Names{"RUN.HEX"}));
  }
  EXPECT_EQ(History(), (Names{"RUN*", ".QIM", " A.QIM ", "C*", "A"}));
}

TEST_F(FindDialog, HistoryOfTen) {
  for (int i = 0; i < 11; ++i) Search("N" + std::to_string(i));
  Names expected;
  for (int i = 10; i >= 1; --i) expected.push_back("N" + std::to_string(i));
  EXPECT_EQ(History(), expected);
  // A repeated text moves to the front without a copy.
  Search("N5");
  const Names now = History();
  EXPECT_EQ(now.front(), "N5");
  EXPECT_EQ(now.size(), 10u);
  EXPECT_EQ(std::count(now.begin(), now.end(), "N5"), 1);
  // The next opening offers the history, newest first.
  Open([](frmFind& f) {
    ASSERT_EQ(f.cmbFind.ListCount(), 10);
    EXPECT_EQ(f.cmbFind.List(0), "N5");
    EXPECT_EQ(f.cmbFind.List(1), "N10");
    f.cmdFindCancel.UserClick();
  });
}

TEST_F(FindDialog, OtherModelsKeepTheirTree) {
  for (const int gen : {0, 2}) {
    SCOPED_TRACE(gen);
    Flat(gen, gen == 0 ? "50" : "43");
    const Names before = Tree();
    Search("ZZZ");
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(window().Label1.Caption(), "View : ZZZ (Folder)");
    EXPECT_EQ(History().front(), "ZZZ");
  }
}

}  // namespace
}  // namespace devfs
