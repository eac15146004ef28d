// The parameter OK button and the tab lock on a whole application against
// the simulated programmer.
#include <gtest/gtest.h>

#include <string>

#include "common/hexname.h"
#include "mainwin/tests/app_bench.h"
#include "params/fields.h"
#include "params/tabs.h"

namespace {

using appbench::AppBench;

// Ready serves the simulated programmer, starts the application, shows the remote window and wraps
// two parameter-tab hooks that the tests then inspect.
class ParamOk : public AppBench {
 protected:
  // stub_upload: the upload only counts its calls.
  mainwin::Application& Ready(bool stub_upload = true) {
    Serve();
    mainwin::Application& a = Start();
    // The start must have found the programmer served just before; a nonzero Comm_Err here makes
    // the later checks meaningless.
    EXPECT_EQ(a.state().Comm_Err, 0);
    a.remote().Show();
    // Cleared so each test sees only the boxes raised by its own click.
    boxes.shown.clear();
    params::ParamTabsHooks& h = a.remote().ParamTabs::hooks();
    if (stub_upload) {
      // Stands in for the upload: it counts calls and samples the mouse pointer at that moment,
      // which the first test expects to be the hourglass.
      h.Para_Execute = [this, &a] {
        ++executed;
        pointer = a.remote().MousePointer();
        return true;
      };
    }
    // The previous Para_Rcv is captured by value, so the real read still runs and the wrapper only
    // records No_Info_Read as it stood during the read.
    auto read = h.Para_Rcv;
    h.Para_Rcv = [this, &a, read] {
      info_skipped = a.receiver().No_Info_Read;
      return read();
    };
    return a;
  }

  int executed = 0;
  // -1 until the stubbed upload records a pointer.
  int pointer = -1;
  bool info_skipped = false;
};

TEST_F(ParamOk, ReadsTheDeviceBlockAndHandsOverForTheSameModule) {
  mainwin::Application& a = Ready();
  a.state().Para_Edit = 1;
  // Para_Edit set to 1 makes the click ask for confirmation, and the scripted box answers OK.
  a.remote().ALL_SEND.UserClick();  // "Set parameter to Movra." answered OK

  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Parameter set");
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(pointer, platform::kPointerHourglass);
  EXPECT_TRUE(info_skipped);
  // True during the read but false afterwards, so the flag is reset once the read has finished.
  EXPECT_FALSE(a.receiver().No_Info_Read);
  const devsim::ParamTable t = DeviceTable();
  EXPECT_EQ(a.images().Prm_Save1.text(), appbench::Hex(t.block1.data(), t.block1.size()));
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_EQ(a.remote().MousePointer(), platform::kPointerDefault);
}

TEST_F(ParamOk, RefusesATableOfAnotherModuleBeforeSending) {
  mainwin::Application& a = Ready();
  // Forty 'F' characters in Cm_Name make the table name another module, so a second box refuses
  // before any upload: executed stays 0 and Para_Edit stays 1.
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

TEST_F(ParamOk, EditedFieldReachesTheDevice) {
  mainwin::Application& a = Ready(false);
  mainwin::Remote& r = a.remote();
  r.SSTab1.UserClickTab(params::kTabTarget1);
  r.TVcc.SetText("3.0");
  r.MCU_Type.SetText("NEWMCU");
  ASSERT_EQ(a.state().Para_Edit, 1);
  r.ALL_SEND.UserClick();

  const devsim::ParamTable t = DeviceTable();
  const params::Field f = params::blk1::MCU_Type;
  // The device block as hex, cut at MCU_Type's character range, must equal "NEWMCU" encoded to
  // that field's width.
  EXPECT_EQ(appbench::Hex(t.block1.data(), t.block1.size()).substr(f.first_char(), f.chars()),
            common::MojiToByte("NEWMCU", static_cast<int>(f.chars())));
  EXPECT_EQ(a.state().Para_Edit, 0);
  EXPECT_EQ(a.state().Exec_Code, 0);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[0].text, "Set parameter to Movra.");
  for (std::size_t i = 1; i < boxes.shown.size(); ++i)
    ADD_FAILURE() << boxes.shown[i].title << ": " << boxes.shown[i].text;
}

// The simulator's own table passes the window's checks: OK without an edit
// sends it back unchanged from every tab that has a check.
TEST_F(ParamOk, UneditedDeviceTablePassesTheChecks) {
  // false keeps the real upload, so the device's own table can be compared before and after each
  // send.
  mainwin::Application& a = Ready(false);
  for (int tab : {mainwin::kTabBasic, params::kTabTarget1, mainwin::kTabFileTransfer}) {
    SCOPED_TRACE(tab);
    const devsim::ParamTable before = DeviceTable();
    a.remote().SSTab1.UserClickTab(tab);
    boxes.shown.clear();
    a.remote().ALL_SEND.UserClick();
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown[0].text, "Set parameter to Movra.");
    for (std::size_t i = 1; i < boxes.shown.size(); ++i)
      ADD_FAILURE() << boxes.shown[i].title << ": " << boxes.shown[i].text;
    // A send with no edit must leave the device table exactly as it was.
    EXPECT_EQ(DeviceTable(), before);
    EXPECT_EQ(a.state().Exec_Code, 0);
  }
}

// A dropped link leaves the tabs selectable; the second table stays locked.
TEST_F(ParamOk, SecondTableStaysLockedAfterTheLinkDrops) {
  mainwin::Application& a = Ready();
  int asked = 0;
  // Counts password requests and refuses each one.
  a.remote().ParamTabs::hooks().passwd = [&] {
    ++asked;
    return false;
  };
  a.remote().SSTab1.UserClickTab(params::kTabTarget1);
  server.reset();
  // Dropping the server ends the link; the virtual clock gets up to 5000 to report Comm_Err 1.
  ASSERT_TRUE(loop->WaitUntil([&] { return a.state().Comm_Err == 1; }, 5000));
  ASSERT_TRUE(a.remote().SSTab1.TabEnabled(params::kTabTarget2));

  a.remote().SSTab1.UserClickTab(params::kTabTarget2);
  EXPECT_EQ(asked, 1);
  // The refused password keeps the tab on the first target table and Tab3_Open at 0.
  EXPECT_EQ(a.remote().SSTab1.Tab(), params::kTabTarget1);
  EXPECT_EQ(a.state().Tab3_Open, 0);
}

}  // namespace
