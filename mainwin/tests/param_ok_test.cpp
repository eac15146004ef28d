// The parameter OK button and the tab lock on a whole application against
// the simulated programmer.
#include <gtest/gtest.h>

#include <string>

#include "mainwin/tests/app_bench.h"
#include "params/fields.h"
#include "params/tabs.h"

namespace {

using appbench::AppBench;

class ParamOk : public AppBench {
 protected:
  mainwin::Application& Ready() {
    Serve();
    mainwin::Application& a = Start();
    EXPECT_EQ(a.state().Comm_Err, 0);
    a.remote().Show();
    boxes.shown.clear();
    params::ParamTabsHooks& h = a.remote().ParamTabs::hooks();
    h.Para_Execute = [this, &a] {
      ++executed;
      pointer = a.remote().MousePointer();
    };
    auto read = h.Para_Rcv;
    h.Para_Rcv = [this, &a, read] {
      info_skipped = a.receiver().No_Info_Read;
      return read();
    };
    return a;
  }

  int executed = 0;
  int pointer = -1;
  bool info_skipped = false;
};

TEST_F(ParamOk, ReadsTheDeviceBlockAndHandsOverForTheSameModule) {
  mainwin::Application& a = Ready();
  a.state().Para_Edit = 1;
  a.remote().ALL_SEND.UserClick();  // "Set parameter to Movra." answered OK

  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Parameter set");
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(pointer, platform::kPointerHourglass);
  EXPECT_TRUE(info_skipped);
  EXPECT_FALSE(a.receiver().No_Info_Read);
  const devsim::ParamTable t = DeviceTable();
  EXPECT_EQ(a.images().Prm_Save1.text(), appbench::Hex(t.block1.data(), t.block1.size()));
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_EQ(a.remote().MousePointer(), platform::kPointerDefault);
}

TEST_F(ParamOk, RefusesATableOfAnotherModuleBeforeSending) {
  mainwin::Application& a = Ready();
  a.images().Prm_Blk1.Set(params::blk1::Cm_Name, std::string(40, 'F'));
  a.state().Para_Edit = 1;
  a.remote().ALL_SEND.UserClick();

  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].title, "Para Set to Movra");
  EXPECT_EQ(executed, 0);
  EXPECT_EQ(a.state().Para_Edit, 1);
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_FALSE(a.receiver().No_Info_Read);
}

// A dropped link leaves the tabs selectable; the second table stays locked.
TEST_F(ParamOk, SecondTableStaysLockedAfterTheLinkDrops) {
  mainwin::Application& a = Ready();
  int asked = 0;
  a.remote().ParamTabs::hooks().passwd = [&] {
    ++asked;
    return false;
  };
  a.remote().SSTab1.UserClickTab(params::kTabTarget1);
  server.reset();
  ASSERT_TRUE(loop->WaitUntil([&] { return a.state().Comm_Err == 1; }, 5000));
  ASSERT_TRUE(a.remote().SSTab1.TabEnabled(params::kTabTarget2));

  a.remote().SSTab1.UserClickTab(params::kTabTarget2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(a.remote().SSTab1.Tab(), params::kTabTarget1);
  EXPECT_EQ(a.state().Tab3_Open, 0);
}

}  // namespace
