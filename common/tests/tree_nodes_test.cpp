// Device paths split into the three folder levels, and the module search
// through the node tables with links that may point anywhere.
#include "common/tree_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace common {
namespace {

// Every path starts with ":\"; a name may be empty, and any fourth name, even the empty one after
// a trailing separator, fails with the first two names kept.
TEST(PathSplit, NamesOfUpToThreeLevels) {
  struct Case {
    const char* path;
    bool ok;
    const char* a;
    const char* b;
    const char* c;
  } cases[] = {
      {":\\", true, "", "", ""},
      {":\\QIM", true, "QIM", "", ""},
      {":\\QIM\\GROUP1", true, "QIM", "GROUP1", ""},
      {":\\QIM\\GROUP1\\MVR_SAMPLE", true, "QIM", "GROUP1", "MVR_SAMPLE"},
      {":\\QIM\\\\MOD", true, "QIM", "", "MOD"},
      {":\\A\\B\\", true, "A", "B", ""},
      {":\\A\\B\\C\\D", false, "A", "B", ""},
      {":\\A\\B\\C\\", false, "A", "B", ""},
      {"QIM\\GROUP1\\MOD", false, "", "", ""},
      {"\\QIM", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starting each output at "old" shows that every name is overwritten, failed splits included.
    std::string a = "old", b = "old", n3 = "old";
    EXPECT_EQ(Path_Split(c.path, a, b, n3), c.ok);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(n3, c.c);
  }
}

TEST(NodeKey, NumberWithASignBlankAndTheLevel) {
  // The blank stands where a minus sign would be, so a non-negative number gets one leading space.
  EXPECT_EQ(Node_Key(0, "M"), " 0_M");
  EXPECT_EQ(Node_Key(500, "V"), " 500_V");
  EXPECT_EQ(Node_Key(5000, "MF"), " 5000_MF");
}

class FindModule : public ::testing::Test {
 protected:
  // V0 "A" > E0 "B" > M0 "C"; V1 "X" > E1 "B" > M1 "C": the same name under
  // another top folder.
  FindModule() {
    n.V_Count = n.E_Count = n.M_Count = 2;
    n.V_Node[0].node_text = "A";
    n.V_Node[1].node_text = "X";
    // Fields in order: parent_num, child_num, child_count, node_text, folder_flag, child_loaded,
    // node_key; E1 hangs under V1 and M1 under E1.
    n.E_Node[0] = {0, {0}, 1, "B", true, false, ""};
    n.E_Node[1] = {1, {1}, 1, "B", true, false, ""};
    n.M_Node[0] = {0, {}, 0, "C", true, false, ""};
    n.M_Node[1] = {1, {}, 0, "C", true, false, ""};
  }
  TreeNodes n;
};

TEST_F(FindModule, AllThreeLevelsMustMatch) {
  EXPECT_EQ(Find_Module(n, "A", "B", "C"), 0);
  EXPECT_EQ(Find_Module(n, "X", "B", "C"), 1);
  EXPECT_EQ(Find_Module(n, "Y", "B", "C"), -1);
  EXPECT_EQ(Find_Module(n, "A", "B", "D"), -1);
  EXPECT_EQ(Find_Module(n, "a", "B", "C"), -1);  // names compare exactly
}

TEST_F(FindModule, LinksOutsideTheTablesAreNotFollowed) {
  // 900 lies past the 501-entry E table and -1 before it, so each module loses its path and
  // neither search succeeds.
  n.M_Node[0].parent_num = 900;
  n.E_Node[1].parent_num = -1;
  EXPECT_EQ(Find_Module(n, "A", "B", "C"), -1);
  EXPECT_EQ(Find_Module(n, "X", "B", "C"), -1);
  // A count beyond the table is read as the table's end.
  n.M_Count = 100000;
  // The count is clamped to the 501 table entries, so the search stays inside the table and still
  // meets only broken links.
  EXPECT_EQ(Find_Module(n, "A", "B", "C"), -1);
  // Entries past the count are not searched.
  n.M_Node[0].parent_num = 0;
  n.M_Count = 0;
  EXPECT_EQ(Find_Module(n, "A", "B", "C"), -1);
}

TEST(ChildOf, IndexesOutsideTheListOrTheTableGiveNone) {
  Node_data m;
  m.child_num = {3, 6000, -2};
  m.child_count = 5;  // more than the list holds
  // Only the first three list slots are in use: 3 is valid, 6000 lies past the 5001-entry file
  // table and -2 is negative; k of 3 and -1 fall outside the list.
  EXPECT_EQ(Child_Of(m, 0, kFileNodeEntries), 3);
  EXPECT_EQ(Child_Of(m, 1, kFileNodeEntries), -1);
  EXPECT_EQ(Child_Of(m, 2, kFileNodeEntries), -1);
  EXPECT_EQ(Child_Of(m, 3, kFileNodeEntries), -1);
  EXPECT_EQ(Child_Of(m, -1, kFileNodeEntries), -1);
}

TEST(TreeNodesClear, EmptiesEveryTableAndCount) {
  TreeNodes n;
  n.M_Count = 3;
  n.MF_Node[5000].node_text = "X";
  n.Clear();
  EXPECT_EQ(n.M_Count, 0);
  EXPECT_EQ(n.MF_Node[5000].node_text, "");
  EXPECT_EQ(n.MF_Node.size(), static_cast<std::size_t>(kFileNodeEntries));
}

TEST(TreeTableClear, FreesEveryEntryAndLeavesTheCounts) {
  TreeNodes n;
  n.V_Count = 2;
  n.MF_Count = 7;
  n.E_Node[3] = {1, {4, 5}, 2, "X", false, true, " 3_E"};
  n.Tree_Table_Clear();
  EXPECT_EQ(n.V_Count, 2);
  EXPECT_EQ(n.MF_Count, 7);
  const Node_data& e = n.E_Node[3];
  EXPECT_EQ(e.parent_num, kFreeEntry);
  EXPECT_EQ(e.child_count, 0);
  EXPECT_EQ(e.node_text, "");
  EXPECT_TRUE(e.folder_flag);
  EXPECT_FALSE(e.child_loaded);
  // A sort with nothing counted moves nothing.
  n.V_Count = 0;
  // An entry in use behind a zero count: the level-1 pass runs only while i is below the count, so
  // it never starts.
  n.V_Node[4].parent_num = 0;
  n.Tree_Table_Sort();
  EXPECT_EQ(n.V_Node[4].parent_num, 0);
}

// Each case fills the tables, sorts, and reads texts and links back.
TEST(TreeTableSort, CompactsAndKeepsTheLinks) {
  // One entry to place: level 1 to 4, its table index, its parent and name, and the indexes it
  // lists as children.
  struct Entry {
    int level, index, parent;
    const char* text;
    std::vector<int> children;
  };
  struct Case {
    const char* what;
    int counts[4];
    std::vector<Entry> entries;
    // level: texts of entries 0..count-1, "text<parent" each
    std::vector<std::string> v, e;
    // children of the V entries, by text
    std::vector<std::string> v_children;
  } cases[] = {
      {"level 1 with gaps",
       {3, 2, 0, 0},
       {{1, 0, 0, "A", {}},
        {1, 2, 0, "B", {0}},
        {1, 4, 0, "C", {1}},
        {2, 0, 2, "B1", {}},
        {2, 1, 4, "C1", {}}},
       {"A<0", "B<0", "C<0"},
       {"B1<1", "C1<2"},
       {"A:", "B:B1", "C:C1"}},
      {"siblings change places",
       {3, 3, 0, 0},
       {{1, 0, 0, "A", {}},
        {1, 1, 0, "P", {2}},
        {1, 2, 0, "Q", {0, 1}},
        {2, 0, 2, "Q1", {}},
        {2, 1, 2, "Q2", {}},
        {2, 2, 1, "P1", {}}},
       {"A<0", "P<0", "Q<0"},
       {"P1<1", "Q2<2", "Q1<2"},
       {"A:", "P:P1", "Q:Q1,Q2"}},
      {"free entries between",
       {1, 2, 0, 0},
       {{1, 0, 0, "A", {3, 7}}, {2, 3, 0, "A1", {}}, {2, 7, 0, "A2", {}}},
       {"A<0"},
       {"A1<0", "A2<0"},
       {"A:A1,A2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeNodes n;
    for (int l = 1; l <= 4; ++l) n.Count(l) = c.counts[l - 1];
    for (const Entry& e : c.entries) {
      Node_data& d = n.Level(e.level)[static_cast<std::size_t>(e.index)];
      d.parent_num = e.parent;
      d.node_text = e.text;
      d.child_num = e.children;
      d.child_count = static_cast<int>(e.children.size());
    }
    // Trace of "siblings change places" at level 2: Q1 at 0 has parent 2 and P1 at 2 has parent 1,
    // so they swap; Q's list {0,1} becomes {2,1} and P's {2} becomes {0}, giving P1, Q2, Q1 with Q
    // still listing Q1 then Q2.
    n.Tree_Table_Sort();
    auto texts = [&n](int level) {
      std::vector<std::string> out;
      for (int i = 0; i < n.Count(level); ++i) {
        const Node_data& d = n.Level(level)[static_cast<std::size_t>(i)];
        out.push_back(d.node_text + "<" + std::to_string(d.parent_num));
      }
      return out;
    };
    EXPECT_EQ(texts(1), c.v);
    EXPECT_EQ(texts(2), c.e);
    std::vector<std::string> children;
    // Rebuilds each V entry's children from its list and checks that every child names that V
    // entry back as its parent.
    for (int i = 0; i < n.V_Count; ++i) {
      const Node_data& v = n.V_Node[static_cast<std::size_t>(i)];
      std::string line = v.node_text + ":";
      for (int k = 0; k < v.child_count; ++k) {
        const Node_data& e =
            n.E_Node[static_cast<std::size_t>(v.child_num[static_cast<std::size_t>(k)])];
        EXPECT_EQ(e.parent_num, i);
        line += (k ? "," : "") + e.node_text;
      }
      children.push_back(line);
    }
    EXPECT_EQ(children, c.v_children);
    // Behind the count only free entries.
    for (int l = 1; l <= 2; ++l)
      for (std::size_t i = static_cast<std::size_t>(n.Count(l)); i < n.Level(l).size(); ++i)
        ASSERT_EQ(n.Level(l)[i].parent_num, kFreeEntry) << l << " " << i;
  }
}

// Modules listed in one order and their files in another: after the sort
// every entry's parent lists it, every listed child names that parent, and
// each file still sits under the module it was listed for, wherever the
// file's entry lies in its table.
TEST(TreeTableSort, FilesFollowTheirModuleBeyondTheModuleTable) {
  // Two modules A and B under different E folders, with the given numbers of files; 600 files per
  // module put file entries past index 500, beyond the size of the module table.
  struct Case {
    int files_a, files_b;
    const char* order;  // modules in the order their folders were expanded
  } cases[] = {
      {300, 300, "BA"}, {600, 1, "BA"}, {1, 600, "BA"}, {600, 600, "BA"}, {300, 300, "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.files_a) + " " + std::to_string(c.files_b) + " " + c.order);
    TreeNodes n;
    // Appends an entry at the end of its level, bumps the count and appends the new index to the
    // parent's child list, returning the index.
    auto add = [&n](int level, int parent, const std::string& text) {
      const int i = n.Count(level)++;
      Node_data& d = n.Level(level)[static_cast<std::size_t>(i)];
      d.parent_num = parent;
      d.node_text = text;
      if (level > 1) {
        Node_data& up = n.Level(level - 1)[static_cast<std::size_t>(parent)];
        up.child_num.push_back(i);
        up.child_count = static_cast<int>(up.child_num.size());
      }
      return i;
    };
    add(1, 0, "R");
    add(2, 0, "EA");
    add(2, 0, "EB");
    // With "BA", module B takes M entry 0 with parent 1 and A takes entry 1 with parent 0, so the
    // level-3 pass swaps them and must renumber every file's parent, files above index 500
    // included.
    for (const char* m = c.order; *m; ++m) {
      const bool a = *m == 'A';
      const int module = add(3, a ? 0 : 1, a ? "A" : "B");
      for (int k = 0; k < (a ? c.files_a : c.files_b); ++k)
        add(4, module, std::string(1, *m) + "." + std::to_string(k));
    }
    n.Tree_Table_Sort();
    for (int level = 1; level <= 4; ++level) {
      for (int i = 0; i < n.Count(level); ++i) {
        const Node_data& d = n.Level(level)[static_cast<std::size_t>(i)];
        // Downward check: each listed child of an entry names that entry as its parent.
        for (int k = 0; k < d.child_count; ++k) {
          const int child = d.child_num[static_cast<std::size_t>(k)];
          ASSERT_EQ(n.Level(level + 1)[static_cast<std::size_t>(child)].parent_num, i)
              << "level " << level << " entry " << i << " child " << child;
        }
        if (level == 1) continue;
        // Upward check: the parent lists the entry exactly once among its in-use children, so no
        // link was rewritten twice or lost.
        const Node_data& up = n.Level(level - 1)[static_cast<std::size_t>(d.parent_num)];
        const auto listed =
            std::count(up.child_num.begin(), up.child_num.begin() + up.child_count, i);
        ASSERT_EQ(listed, 1) << "level " << level << " entry " << i;
        if (level == 4) {
          // Files are named after their module's letter, so a file that followed the wrong module
          // shows a different letter.
          ASSERT_EQ(d.node_text.substr(0, 1), up.node_text) << "file entry " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace common
