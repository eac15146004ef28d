// The tree view: building, finding, removing and selecting nodes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/sample_form.h"

namespace platform {
namespace {

using testsupport::SampleForm;

// Control Module (R)
//   A (D1)
//     A1 (F1)
//     A2 (F2)
//   B (D2)
//     B1 (F3)
class TreeTest : public ::testing::Test {
 protected:
  // SetUp builds the tree in the picture above, parents before children, because each Add names
  // its relative by a key that must already exist. The last strings are the image and then the
  // selected image, which tests NodesKnowTheirPlace reads back.
  void SetUp() override {
    t.Add("", Relation::kChild, "R", "Control Module", "close", "open");
    t.Add("R", Relation::kChild, "D1", "A", "close", "open");
    t.Add("R", Relation::kChild, "D2", "B", "close", "open");
    t.Add("D1", Relation::kChild, "F1", "A1", "text");
    t.Add("D1", Relation::kChild, "F2", "A2", "text");
    t.Add("D2", Relation::kChild, "F3", "B1", "text");
    // Building the tree may log events, so the log is cleared here and each test sees only what
    // its own steps raise.
    f.log.clear();
  }

  // Keys walks the collection by 1-based index up to Count, so it lists nodes in collection order
  // (insertion order), not in their order in the tree.
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 1; i <= t.Count(); ++i) keys.push_back(t.Nodes(i).Key());
    return keys;
  }

  // The members are built in the order they are declared. The loop and boxes exist before the
  // registry that takes them by reference, and f and t bind to the form the registry hands out.
  std::unique_ptr<EventLoop> loop = EventLoop::CreateVirtual();
  ScriptedMessageBoxes boxes;
  FormRegistry forms{*loop, boxes};
  SampleForm& f = forms.Get<SampleForm>();
  TreeView& t = f.TreeView1;
};

TEST_F(TreeTest, NodesKnowTheirPlace) {
  EXPECT_EQ(t.Count(), 6);
  TreeNode a = t.Nodes("D1");
  // Index is the node's 1-based place in the collection: R is 1 and D1 is 2.
  EXPECT_EQ(a.Index(), 2);
  EXPECT_EQ(a.Text(), "A");
  EXPECT_EQ(a.Parent().Key(), "R");
  EXPECT_EQ(a.Children(), 2);
  EXPECT_EQ(a.Child().Key(), "F1");
  EXPECT_EQ(a.Child().Next().Key(), "F2");
  EXPECT_FALSE(a.Child().Next().Next().Valid());
  EXPECT_EQ(a.Next().Key(), "D2");
  EXPECT_FALSE(t.Nodes("R").Parent().Valid());
  EXPECT_EQ(t.Nodes("F3").FullPath(), "Control Module\\B\\B1");
  // F3 was the sixth node added, so index 6 and key "F3" reach the same node.
  EXPECT_EQ(t.Nodes(6), t.Nodes("F3"));
  EXPECT_EQ(t.Nodes("F3").Image(), "text");
  EXPECT_EQ(t.Nodes("D2").SelectedImage(), "open");
}

TEST_F(TreeTest, SiblingsGoBeforeOrAfterTheirRelativeWhileTheCollectionAppends) {
  // kPrevious puts F9 just before F2 under F2's parent, and kNext puts F8 just after it. Both
  // still append to the collection, so F9 gets index 7 and F8 index 8.
  t.Add("F2", Relation::kPrevious, "F9", "A0", "text");
  t.Add("F2", Relation::kNext, "F8", "A3", "text");
  std::vector<std::string> under_a;
  for (TreeNode n = t.Nodes("D1").Child(); n; n = n.Next()) under_a.push_back(n.Text());
  EXPECT_EQ(under_a, (std::vector<std::string>{"A1", "A0", "A2", "A3"}));
  EXPECT_EQ(t.Nodes("F9").Index(), 7);
  EXPECT_EQ(t.Nodes("F8").Parent().Key(), "D1");
}

TEST_F(TreeTest, BadKeysAndRelativesThrow) {
  EXPECT_THROW(t.Add("R", Relation::kChild, "D1", "again"), ControlError);
  EXPECT_THROW(t.Add("nope", Relation::kChild, "X", "x"), ControlError);
  EXPECT_THROW(t.Add("R", Relation::kChild, "X", "x", "pramble"), ControlError);  // not listed
  EXPECT_THROW(t.Nodes("nope"), ControlError);
  // Valid indexes run from 1 to Count, so both 0 and 7 are out of range.
  EXPECT_THROW(t.Nodes(0), ControlError);
  EXPECT_THROW(t.Nodes(7), ControlError);
  EXPECT_EQ(t.Count(), 6);
}

TEST_F(TreeTest, RemovingANodeTakesItsChildrenAndShiftsTheIndexes) {
  TreeNode a1 = t.Nodes("F1");
  // Removing D1 takes F1 and F2 with it, so the handle a1 goes invalid and reading through it
  // throws.
  t.Remove("D1");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"R", "D2", "F3"}));
  EXPECT_FALSE(a1.Valid());
  EXPECT_THROW(a1.Text(), ControlError);
  EXPECT_THROW(t.Nodes("F1"), ControlError);
  EXPECT_EQ(t.Nodes("R").Children(), 1);
  // After D1 is gone the indexes are R=1, D2=2 and F3=3, so this removes F3.
  t.Remove(3);
  EXPECT_EQ(t.Nodes("D2").Children(), 0);
  // A key may be used again once its node is gone.
  t.Add("R", Relation::kChild, "D1", "A again");
  // The collection now holds only R and D2, so the new D1 is appended at index 3.
  EXPECT_EQ(t.Nodes("D1").Index(), 3);
}

TEST_F(TreeTest, PruningByIndexWithAFreshCountEachPass) {
  // Remove every file node, re-examining the same index after a removal.
  for (int i = 2; i <= t.Count();) {
    // i moves on only past a kept node, because a removal shifts the next node into index i, and
    // the loop bound reads Count afresh. Trace: i=2 keeps D1; F1, then F2, are removed at 3; D2 at
    // 3 is kept; F3 at 4 is removed; Count is then 3.
    if (t.Nodes(i).Image() == "text")
      t.Remove(i);
    else
      ++i;
  }
  EXPECT_EQ(Keys(), (std::vector<std::string>{"R", "D1", "D2"}));
}

TEST_F(TreeTest, SelectingOpensTheAncestorsWithoutANodeClick) {
  EXPECT_FALSE(t.SelectedItem().Valid());
  // Selecting from code expands each ancestor of F3 (D2 and R) but not D1, and raises no
  // NodeClick.
  t.Nodes("F3").SetSelected(true);
  EXPECT_EQ(t.SelectedItem().Key(), "F3");
  EXPECT_TRUE(t.Nodes("D2").Expanded());
  EXPECT_TRUE(t.Nodes("R").Expanded());
  EXPECT_FALSE(t.Nodes("D1").Expanded());
  EXPECT_TRUE(f.log.empty());
  t.Nodes("D1").SetSelected(true);
  // Only one node is selected at a time, so selecting D1 deselects F3.
  EXPECT_FALSE(t.Nodes("F3").Selected());
}

TEST_F(TreeTest, RemovingTheSelectedNodeOrClearingLeavesNothingSelected) {
  t.Nodes("F1").SetSelected(true);
  // The selected F1 goes with D1, so nothing is left selected.
  t.Remove("D1");
  EXPECT_FALSE(t.SelectedItem().Valid());
  t.Nodes("F3").SetSelected(true);
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_FALSE(t.SelectedItem().Valid());
}

TEST_F(TreeTest, OperatorClickSelectsThenRaisesNodeClick) {
  // Show comes before the log is cleared so that load-time events stay out of the expected list.
  f.Show();
  f.log.clear();
  t.UserClickNode(t.Nodes("F2"));
  EXPECT_EQ(t.SelectedItem().Key(), "F2");
  t.UserKeyUp(46, 0);
  t.UserDblClick();
  EXPECT_EQ(f.log, (std::vector<std::string>{"TreeView1_NodeClick F2", "TreeView1_KeyUp 46 0",
                                             "TreeView1_DblClick"}));
  // While the tree is disabled, an operator click does not change the selection.
  t.SetEnabled(false);
  t.UserClickNode(t.Nodes("F1"));
  EXPECT_EQ(t.SelectedItem().Key(), "F2");
}

TEST_F(TreeTest, EnsureVisibleOpensTheBranchAndTellsTheView) {
  // EnsureVisible expands the parent D1 and records F1 as the node most recently ensured.
  t.Nodes("F1").EnsureVisible();
  EXPECT_TRUE(t.Nodes("D1").Expanded());
  FormRegistry::Peek peek(forms);
  EXPECT_EQ(t.LastEnsured().Key(), "F1");
}

TEST_F(TreeTest, UnloadEmptiesTheTreeAndItsHandles) {
  // A handle taken before Unload goes invalid when the form unloads.
  TreeNode r = t.Nodes("R");
  f.Unload();
  EXPECT_FALSE(r.Valid());
  EXPECT_EQ(t.Count(), 0);  // reloaded, as designed: empty
}

}  // namespace
}  // namespace platform
