// The Folder / File List window drawn offscreen after a start against a
// simulated storage-model-2 programmer; the picture lands in the build tree
// for a look.
#include <gtest/gtest.h>

#include <QImage>

#include "app/tests/screenshot_bench.h"

namespace {

using TreeScreenshot = guitest::ScreenshotBench;

TEST_F(TreeScreenshot, TheWindowShowsTheDevicesFolderTree) {
  devsim::Config config;
  config.kind = 'C';
  config.generation = 2;
  mainwin::Application& a = StartWithTree(config, [this](mainwin::Application& made) {
    view = std::make_unique<gui::FormsView>(made.forms());
  });
  ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
  ASSERT_GT(window().TreeView1.Count(), 1);
  window().Show();
  Settle();
  const QImage tree = Shot(window(), "folder_tree_model2");
  ASSERT_FALSE(tree.isNull());
  EXPECT_GT(Colours(tree), 8);

  // The same window with the root alone looks different: the nodes are drawn.
  window().Tree_Root();
  Settle();
  const QImage root = Shot(window(), "folder_tree_root_only");
  ASSERT_FALSE(root.isNull());
  EXPECT_NE(tree, root);
}

}  // namespace
