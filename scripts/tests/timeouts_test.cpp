// The time-out dialog: filled once by the main window's load, opened by the
// "Time Out" button with the minutes in force, kept loaded when closed.
#include "scripts/timeouts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "mainwin/tests/app_bench.h"
#include "scripts/tests/when_active.h"

namespace scripts {
namespace {

class TimeOuts : public appbench::AppBench {
 protected:
  void SetUp() override {
    Serve();
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                 std::string(), "127.0.0.1");
    app->settings().SaveSetting("WINSOCK2", "No", std::to_string(listen_port));
    app->settings().SaveSetting("TIMEOUT", "DEV", "15");
    app->settings().SaveSetting("TIMEOUT", "FUNC", "5");
    Install_Time_Out_Frm(*app);
    app->state().Full_Refresh = true;
    app->remote().Load();
  }
  Time_Out_Frm& dlg() { return app->forms().Get<Time_Out_Frm>(); }
  // The "Time Out" button, with what the operator does once it shows.
  void Press(const std::function<void(Time_Out_Frm&)>& operator_does) {
    WhenActive when(app->forms(), *loop, [&] { operator_does(dlg()); });
    app->remote().Command7.OnClick();  // the window itself stays hidden here
  }
  std::string Reg(const char* key) { return app->settings().GetSetting("TIMEOUT", key, ""); }
};

TEST_F(TimeOuts, LoadFillsBothLists) {
  ASSERT_TRUE(dlg().IsLoaded());
  EXPECT_FALSE(dlg().IsShown());
  ASSERT_EQ(dlg().Combo1.ListCount(), 300);
  EXPECT_EQ(dlg().Combo1.List(0), "1");
  EXPECT_EQ(dlg().Combo1.List(299), "300");
  ASSERT_EQ(dlg().Combo2.ListCount(), 1000);
  EXPECT_EQ(dlg().Combo2.List(999), "1000");
}

TEST_F(TimeOuts, OkKeepsTheChoiceCancelAndCloseDoNot) {
  struct Step {
    const char* what;
    int expect1, expect2;  // the entries selected when it shows
    int choose1, choose2;
    int how;  // 0 OK, 1 Cancel, 2 the title bar
    std::int16_t dev, func;
  } steps[] = {
      {"OK", 14, 4, 0, 999, 0, 1, 1000},
      {"Cancel", 0, 999, 299, 0, 1, 1, 1000},
      {"title bar", 0, 999, 10, 10, 2, 1, 1000},
      {"OK again", 0, 999, 299, 1, 0, 300, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    int seen1 = -2, seen2 = -2;
    Press([&](Time_Out_Frm& d) {
      seen1 = d.Combo1.ListIndex();
      seen2 = d.Combo2.ListIndex();
      d.Combo1.SetListIndex(s.choose1);
      d.Combo2.SetListIndex(s.choose2);
      if (s.how == 0) d.Command1.UserClick();
      if (s.how == 1) d.Command2.UserClick();
      if (s.how == 2) d.UserClose();
    });
    EXPECT_EQ(seen1, s.expect1);
    EXPECT_EQ(seen2, s.expect2);
    EXPECT_EQ(app->state().Dev_TimeOut, s.dev);
    EXPECT_EQ(app->state().Func_TimeOut, s.func);
    EXPECT_EQ(Reg("DEV"), std::to_string(s.dev));
    EXPECT_EQ(Reg("FUNC"), std::to_string(s.func));
    // Hidden, never unloaded: the lists stay filled.
    EXPECT_FALSE(dlg().IsShown());
    EXPECT_TRUE(dlg().IsLoaded());
    EXPECT_EQ(dlg().Combo2.ListCount(), 1000);
  }
}

}  // namespace
}  // namespace scripts
