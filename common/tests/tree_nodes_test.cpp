// Device paths split into the three folder levels, and the module search
// through the node tables with links that may point anywhere.
#include "common/tree_nodes.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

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
    std::string a = "old", b = "old", n3 = "old";
    EXPECT_EQ(Path_Split(c.path, a, b, n3), c.ok);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(n3, c.c);
  }
}

TEST(NodeKey, NumberWithASignBlankAndTheLevel) {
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
  n.M_Node[0].parent_num = 900;
  n.E_Node[1].parent_num = -1;
  EXPECT_EQ(Find_Module(n, "A", "B", "C"), -1);
  EXPECT_EQ(Find_Module(n, "X", "B", "C"), -1);
  // A count beyond the table is read as the table's end.
  n.M_Count = 100000;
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

}  // namespace
}  // namespace common
