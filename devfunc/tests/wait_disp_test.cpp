// The wait window stands in front during the interactive start and is gone
// once the main window is shown.
#include "devfunc/wait_disp.h"

#include <gtest/gtest.h>

#include <vector>

#include "mainwin/entry.h"
#include "mainwin/tests/app_bench.h"

namespace {

// Records only show and unload notifications, as "<name> shown" or "<name> gone", in the order
// they arrive, so the test can check the sequence of windows during the start.
class Watch : public platform::FormObserver {
 public:
  void FormChanged(platform::Form& form, platform::FormChange what) override {
    if (what == platform::FormChange::kShown || what == platform::FormChange::kUnloaded)
      events.push_back(form.Name() + (what == platform::FormChange::kShown ? " shown" : " gone"));
  }
  std::vector<std::string> events;
};

class WaitWindowTest : public appbench::AppBench {};

TEST_F(WaitWindowTest, StandsDuringTheStartOnly) {
  Serve();
  app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                               std::string(), "127.0.0.1");
  // Wired before Main runs, so the wait window can be raised during the interactive start that
  // Main performs.
  devfunc::Wire_Wait_Window(*app);
  Watch watch;
  app->forms().AddObserver(watch);
  mainwin::Main(*app, false);
  app->forms().RemoveObserver(watch);
  // At least three events are required, and only the order of the first three is checked, because
  // more may follow after the wait window is unloaded.
  ASSERT_GE(watch.events.size(), 3u);
  EXPECT_EQ(watch.events[0], "WAIT_DISP shown");
  EXPECT_EQ(watch.events[1], "Remote shown");
  EXPECT_EQ(watch.events[2], "WAIT_DISP gone");
  devfunc::WAIT_DISP& wait = app->forms().Get<devfunc::WAIT_DISP>();
  EXPECT_FALSE(wait.IsLoaded());
  EXPECT_EQ(wait.Caption(), "WAIT ");
  EXPECT_TRUE(app->remote().IsShown());
  EXPECT_EQ(app->state().Comm_Err, 0);
}

}  // namespace
