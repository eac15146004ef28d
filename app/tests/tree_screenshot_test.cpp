// The Folder / File List window drawn offscreen after a start against a
// simulated storage-model-2 programmer; the picture lands in the build tree
// for a look.
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <QString>
#include <memory>
#include <string>

#include "devfs/tests/tree_bench.h"
#include "gui/forms_view.h"
#include "gui/qt_loop.h"
#include "gui/screenshot.h"
#include "gui/tests/offscreen_app.h"

namespace {

class TreeScreenshot : public treetest::TreeBench {
 protected:
  TreeScreenshot() {
    guitest::StartOffscreenApp();
    loop->SetBackend(std::make_unique<gui::QtLoopBackend>());
  }
  ~TreeScreenshot() override {
    view.reset();
    Stop();
  }
  void Settle() {
    for (int i = 0; i < 10 && loop->DoEvents(); ++i) {
    }
    view->Flush();
  }
  QImage Shot(const platform::Form& form, const std::string& name) {
    const std::string path = std::string(TEST_OUTPUT_DIR) + "/" + name + ".png";
    if (!gui::SaveScreenshot(*view, form, path)) return {};
    return QImage(QString::fromStdString(path));
  }
  static int Colours(const QImage& shot) {
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    return static_cast<int>(colours.size());
  }
  std::unique_ptr<gui::FormsView> view;
};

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
