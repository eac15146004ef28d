// Pictures of the six tabs of the main window, and of the Folder / File
// List window, filled from the simulated programmer's default table and
// drawn offscreen; they land in the build tree for a look.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "app/tests/screenshot_bench.h"
#include "scripts/passwd.h"

namespace {

using TabsScreenshot = guitest::ScreenshotBench;

TEST_F(TabsScreenshot, EachTabShowsTheDefaultTable) {
  mainwin::Application& a = StartWithTree({}, [this](mainwin::Application& made) {
    view = std::make_unique<gui::FormsView>(made.forms());
  });
  ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
  mainwin::Remote& r = a.remote();
  r.Show();
  window().Show();
  Settle();

  a.state().Tab3_Open = 1;  // pictures of the tables, not of their lock
  QImage previous;
  for (int tab = 0; tab < mainwin::kTabCount; ++tab) {
    SCOPED_TRACE(tab);
    ASSERT_TRUE(r.SSTab1.TabEnabled(tab));
    r.SSTab1.SetTab(tab);
    Settle();
    ASSERT_EQ(r.SSTab1.Tab(), tab);
    const QImage shot = Shot(r, "tab" + std::to_string(tab));
    ASSERT_FALSE(shot.isNull());
    // Not blank: text, fields and frames in many shades.
    EXPECT_GT(Colours(shot), 8);
    // Each tab draws its own page.
    EXPECT_NE(shot, previous);
    previous = shot;
  }

  const QImage tree = Shot(window(), "folder_file_list");
  ASSERT_FALSE(tree.isNull());
  EXPECT_GT(Colours(tree), 8);
}

TEST_F(TabsScreenshot, ThePasswordBoxHidesTheTableItGuards) {
  mainwin::Application& a = StartWithTree({}, [this](mainwin::Application& made) {
    view = std::make_unique<gui::FormsView>(made.forms());
  });
  mainwin::Remote& r = a.remote();
  scripts::Install_passwd(a.forms(), a.settings(), r);
  r.Show();
  Settle();
  QImage behind, dialog;
  a.loop().Post([&] {
    Settle();
    behind = Shot(r, "tab3_locked");
    dialog = Shot(a.forms().Get<scripts::passwd>(), "passwd");
    a.forms().Get<scripts::passwd>().cmdCancel_Click();
  });
  r.SSTab1.UserClickTab(params::kTabTarget2);
  ASSERT_FALSE(dialog.isNull());
  EXPECT_GT(Colours(dialog), 8);
  ASSERT_FALSE(behind.isNull());
  // The tab that asks shows none of its byte boxes.
  a.state().Tab3_Open = 1;
  r.SSTab1.SetTab(params::kTabTarget2);
  Settle();
  EXPECT_GT(Colours(Shot(r, "tab3_open")), Colours(behind));
}

}  // namespace
