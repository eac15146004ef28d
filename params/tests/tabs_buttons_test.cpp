// The OK and Cancel buttons and the tab control's click: what is asked,
// what is sent or kept, and the lock of the second parameter table.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

using paramtest::Hex;
using Calls = std::vector<std::string>;

// Shown in a critical box when OK or Cancel is clicked while an operation is running.
constexpr const char* kBusy = "Other command executing.\r\nMovra is busy.";
// Asked with Yes/No when leaving a tab whose edits were not sent.
constexpr const char* kUnsent = "Parameters are not set into Movra.\r\nReturn to previous window.";

// A shown window with a table on display; every service the handlers use is
// recorded in calls.
struct ButtonsTest : ::testing::Test {
  // Builds the window the way its load would: build, display, clear the edit flag, show. The
  // device tables are copied after the build, so unless a test changes device, Para_Rcv hands back
  // the same tables.
  ButtonsTest() {
    t.Name(blk1::Cm_Name, "MODEL-A");
    t.Name(blk1::MCU_Type, "UPD78F0547");
    t.blk1.Set(blk1::FUNC8_1_0, Hex("ABC", blk1::FUNC8_1_0));
    t.Into(bench.images);
    form.Para_Set();
    form.CRT_Set();
    bench.state.Para_Edit = 0;  // as the window's load leaves it
    form.Show();
    device = t;

    ParamTabsHooks& h = form.hooks();
    // Every hook records its name, so each test can compare the exact sequence of services a
    // handler used.
    h.Reset_ESC = [this] {
      calls.push_back("Reset_ESC");
      return reset_status;
    };
    // A successful read copies the device tables into the images as a real receive would. With
    // read_ok false the read fails and the images stay untouched.
    h.Para_Rcv = [this] {
      calls.push_back("Para_Rcv");
      if (!read_ok) return false;
      device.Into(bench.images);
      return true;
    };
    // Records the mouse pointer during the send, to show that the hourglass is up while it runs.
    h.Para_Execute = [this] {
      calls.push_back("Para_Execute");
      pointer_in_execute = form.MousePointer();
      return true;
    };
    h.No_Info_Read = [this](bool on) { calls.push_back(on ? "No_Info_Read 1" : "No_Info_Read 0"); };
    h.Key_onoff = [this](int mode) { calls.push_back("Key_onoff " + std::to_string(mode)); };
    h.PC_Card = [this](int mode) { calls.push_back("PC_Card " + std::to_string(mode)); };
    h.Buf_Edit_On = [this] { return buf_edit_on; };
    // Each prompt consumes one queued answer. An empty queue counts as a refusal.
    h.passwd = [this] {
      calls.push_back("passwd");
      pointer_in_passwd = form.MousePointer();
      if (logins.empty()) return false;
      const bool ok = logins.front();
      logins.pop_front();
      return ok;
    };
  }

  std::vector<platform::ShownBox>& boxes() { return bench.boxes.shown; }
  // The operator edits a field of "Parameter Table 1" with that tab on top,
  // REMOTE mode, the link up.
  void Edit_Tab2() {
    // A default state gives the asserts below a window where an edit on the target tab is counted.
    bench.state = common::ProgramState{};
    form.SSTab1.UserClickTab(kTabTarget1);
    // Every call writes a new text, so a kept edit can be told apart from an earlier one.
    edited = "EDITED" + std::to_string(++edits);
    form.MCU_Type.SetText(edited);
    ASSERT_EQ(bench.state.Para_Edit, 1);
    ASSERT_EQ(bench.state.Para_Edit_Tab, kTabTarget1);
    // Clears the record so the test sees only the calls made by the click under test.
    calls.clear();
  }

  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
  paramtest::Tables t;
  paramtest::Tables device;  // what the device answers to a read
  Calls calls;
  int reset_status = 1;
  bool read_ok = true;
  bool buf_edit_on = false;
  std::deque<bool> logins;
  std::string edited;
  int edits = 0;
  int pointer_in_execute = -1;
  int pointer_in_passwd = -1;
};

// Cancelling the question still runs the paired set-up and tear-down calls around the send, with
// PC_Card 0 before Key_onoff 1. Nothing is sent, and the edit flag stays 1.
TEST_F(ButtonsTest, OkAnsweredCancelLocksUnlocksAndSendsNothing) {
  Edit_Tab2();
  bench.boxes.answers = {platform::kIdCancel};
  form.ALL_SEND.UserClick();

  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, "Set parameter to Movra.");
  EXPECT_EQ(boxes()[0].style, platform::kMbOkCancel | platform::kMbQuestion);
  EXPECT_EQ(boxes()[0].title, "Parameter set");
  EXPECT_EQ(calls,
            (Calls{"No_Info_Read 1", "Key_onoff 0", "PC_Card 0", "Key_onoff 1", "No_Info_Read 0"}));
  EXPECT_EQ(bench.state.Exec_Code, 0);
  EXPECT_EQ(bench.state.Para_Edit, 1);
  EXPECT_EQ(form.MousePointer(), platform::kPointerDefault);
}

// No answer is queued, so the question lets the send go on. The sequence is handshake, read, send,
// all inside the same paired calls.
TEST_F(ButtonsTest, OkSendsWhenTheModuleMatches) {
  Edit_Tab2();
  // Block 1 as the device holds it, apart from what the operator edits.
  device.Name(blk1::MCU_Type, "FROM-DEVICE");
  form.ALL_SEND.UserClick();

  EXPECT_EQ(calls, (Calls{"No_Info_Read 1", "Key_onoff 0", "Reset_ESC", "Para_Rcv", "Para_Execute",
                          "PC_Card 0", "Key_onoff 1", "No_Info_Read 0"}));
  EXPECT_EQ(pointer_in_execute, platform::kPointerHourglass);
  // The saved image is assembled from the received lines and carries the device's MCU_Type, not
  // the edited text.
  EXPECT_EQ(bench.images.Prm_Save1.text(),
            AssembleImage(bench.images.Rcv_Lines1.text(), kBlockLines));
  EXPECT_EQ(bench.images.Prm_Save1.Get(blk1::MCU_Type), Hex("FROM-DEVICE", blk1::MCU_Type));
  EXPECT_EQ(bench.state.Exec_Code, 0);
}

// A device reporting another Cm_Name stops the send after the read. The warning is the second box,
// after the question.
TEST_F(ButtonsTest, OkRefusesATableOfAnotherControlModule) {
  Edit_Tab2();
  device.Name(blk1::Cm_Name, "MODEL-B");
  form.ALL_SEND.UserClick();

  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[1].text,
            "Warning\r\nIrregular parameters !\r\nThis parameter pack can not be used\r\nwith the "
            "control module in Movra");
  EXPECT_EQ(boxes()[1].style, platform::kMbExclamation);
  EXPECT_EQ(boxes()[1].title, "Para Set to Movra");
  EXPECT_EQ(calls, (Calls{"No_Info_Read 1", "Key_onoff 0", "Reset_ESC", "Para_Rcv", "PC_Card 0",
                          "Key_onoff 1", "No_Info_Read 0"}));
  EXPECT_EQ(bench.state.Para_Edit, 1);
  EXPECT_EQ(bench.state.Exec_Code, 0);
  EXPECT_EQ(form.MousePointer(), platform::kPointerDefault);
}

// A handshake status of 0 or 2 skips the read; 0 and a failed read both show timeout 01. Status 2
// shows Err_Msg. A non-empty List_Full_Msg wins over Err_Msg and is emptied afterwards. None of
// these paths calls PC_Card.
TEST_F(ButtonsTest, OkReportsAFailedHandshakeOrRead) {
  const struct {
    const char* what;
    int reset;
    bool read;
    const char* err_msg;
    const char* list_full;
    const char* shown;
    Calls calls;
  } cases[] = {
      {"handshake failed",
       0,
       true,
       "",
       "",
       "111:Movra Time Out 01",
       {"No_Info_Read 1", "Key_onoff 0", "Reset_ESC", "Key_onoff 1", "No_Info_Read 0"}},
      {"device error",
       2,
       true,
       "E01:Device error",
       "",
       "E01:Device error",
       {"No_Info_Read 1", "Key_onoff 0", "Reset_ESC", "Key_onoff 1", "No_Info_Read 0"}},
      {"read failed",
       1,
       false,
       "",
       "",
       "111:Movra Time Out 01",
       {"No_Info_Read 1", "Key_onoff 0", "Reset_ESC", "Para_Rcv", "Key_onoff 1", "No_Info_Read 0"}},
      {"list full",
       1,
       false,
       "110:x",
       "205:Control File Full",
       "205:Control File Full",
       {"No_Info_Read 1", "Key_onoff 0", "Reset_ESC", "Para_Rcv", "Key_onoff 1", "No_Info_Read 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    boxes().clear();
    reset_status = c.reset;
    read_ok = c.read;
    bench.state.Err_Msg = c.err_msg;
    bench.lists.List_Full_Msg = c.list_full;
    // Restored each case, because the test checks that no failure clears the edit flag.
    bench.state.Para_Edit = 1;
    form.ALL_SEND.UserClick();
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].text, c.shown);
    EXPECT_EQ(boxes()[1].style, platform::kMbExclamation);
    EXPECT_EQ(boxes()[1].title, "Movra ERROR");
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(bench.lists.List_Full_Msg, "");
    EXPECT_EQ(bench.state.Para_Edit, 1);
    EXPECT_EQ(bench.state.Exec_Code, 0);
    EXPECT_EQ(form.MousePointer(), platform::kPointerDefault);
  }
}

// Both operation codes refuse both buttons the same way, calling no hook and changing neither
// Exec_Code nor the edit flag.
TEST_F(ButtonsTest, BusyRefusesOkAndCancel) {
  for (std::int16_t code : {common::op::Window, common::op::parameter_download}) {
    for (platform::CommandButton* b : {&form.ALL_SEND, &form.CANCEL}) {
      SCOPED_TRACE(b->Name() + " with Exec_Code " + std::to_string(code));
      calls.clear();
      boxes().clear();
      bench.state.Exec_Code = code;
      bench.state.Para_Edit = 1;
      b->UserClick();
      ASSERT_EQ(boxes().size(), 1u);
      EXPECT_EQ(boxes()[0].text, kBusy);
      EXPECT_EQ(boxes()[0].style, platform::kMbCritical);
      EXPECT_EQ(boxes()[0].title, "Movra ERROR");
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(bench.state.Exec_Code, code);
      EXPECT_EQ(bench.state.Para_Edit, 1);
    }
  }
}

// EDIT mode redisplays every tab; REMOTE mode only the one on top.
TEST_F(ButtonsTest, CancelRedisplaysFromTheImages) {
  const std::string mcu_type = form.MCU_Type.Text();
  const std::string func8 = form.FUNC8_1(0).Text();
  ASSERT_EQ(mcu_type, "UPD78F0547");
  for (std::int16_t edit_mode : {0, 1}) {
    SCOPED_TRACE(edit_mode ? "EDIT" : "REMOTE");
    bench.state.Edit_Mode = edit_mode;
    // In both modes, Cancel restores MCU_Type from the images. The FUNC8_1(0) check shows the
    // rest: EDIT mode restores that field too, while REMOTE mode leaves it at FF.
    bench.state.Tab3_Open = 1;
    form.SSTab1.UserClickTab(kTabTarget1);
    form.MCU_Type.SetText("EDITED");
    form.FUNC8_1(0).SetText("FF");
    calls.clear();
    int during = -1;
    // Looks at Cancel_Redisplay while PC_Card runs, to show that the flag is 1 only during the
    // redisplay.
    form.hooks().PC_Card = [&](int mode) {
      calls.push_back("PC_Card " + std::to_string(mode));
      during = form.Cancel_Redisplay;
    };
    form.CANCEL.UserClick();
    EXPECT_EQ(form.MCU_Type.Text(), mcu_type);
    EXPECT_EQ(form.FUNC8_1(0).Text(), edit_mode ? func8 : "FF");
    EXPECT_EQ(bench.state.Para_Edit, 0);
    EXPECT_EQ(calls, Calls{"PC_Card 0"});
    EXPECT_EQ(during, 1);
    EXPECT_EQ(form.Cancel_Redisplay, 0);
    EXPECT_EQ(bench.state.Exec_Code, 0);
    EXPECT_TRUE(boxes().empty());
    // Puts the field back so that the next mode starts from the displayed value.
    form.FUNC8_1(0).SetText(func8);
  }
}

// Yes keeps the operator on the edited tab with the edit and the flag. No moves to the clicked
// tab, drops the edit and redisplays the image value. Neither answer calls a hook.
TEST_F(ButtonsTest, LeavingAnEditedTabAsks) {
  const struct {
    int answer;
    int tab_after;
    int para_edit;
    bool kept;
  } cases[] = {
      {platform::kIdYes, kTabTarget1, 1, true},
      {platform::kIdNo, kTabTransfer, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer == platform::kIdYes ? "Yes" : "No");
    Edit_Tab2();
    boxes().clear();
    bench.boxes.answers = {c.answer};
    form.SSTab1.UserClickTab(kTabTransfer);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, kUnsent);
    EXPECT_EQ(boxes()[0].style, platform::kMbYesNo | platform::kMbQuestion);
    EXPECT_EQ(boxes()[0].title, "Parameter set");
    EXPECT_EQ(form.SSTab1.Tab(), c.tab_after);
    EXPECT_EQ(bench.state.Para_Edit, c.para_edit);
    EXPECT_EQ(form.MCU_Type.Text(), c.kept ? edited : "UPD78F0547");
    EXPECT_TRUE(calls.empty());
  }
}

// Leaving the basic tab's edits also leaves the buffer edit window.
TEST_F(ButtonsTest, DroppingBasicTabEditsLeavesTheBufferEditor) {
  // An edit on the basic tab records that tab as the edited one.
  form.SSTab1.UserClickTab(kTabBasic);
  form.F_F5_F.SetText("00000010");
  ASSERT_EQ(bench.state.Para_Edit_Tab, kTabBasic);
  calls.clear();
  bench.boxes.answers = {platform::kIdNo};
  form.SSTab1.UserClickTab(kTabTransfer);
  EXPECT_EQ(calls, Calls{"PC_Card 0"});
  EXPECT_EQ(bench.state.Para_Edit, 0);
}

// EDIT mode, a lost link or a running automation operation changes the tab with no question and
// keeps the edit.
TEST_F(ButtonsTest, TabsChangeWithoutAQuestion) {
  const struct {
    const char* what;
    std::int16_t edit_mode;
    std::int16_t comm_err;
    std::int16_t exec_code;
  } cases[] = {
      {"EDIT mode", 1, 0, 0},
      {"EDIT mode, link down", 1, 1, 0},
      {"REMOTE mode, link down", 0, 1, 0},
      {"automation operation", 0, 0, common::op::parameter_download},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Edit_Tab2();
    boxes().clear();
    bench.state.Edit_Mode = c.edit_mode;
    bench.state.Comm_Err = c.comm_err;
    bench.state.Exec_Code = c.exec_code;
    form.SSTab1.UserClickTab(kTabTransfer);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(form.SSTab1.Tab(), kTabTransfer);
    EXPECT_EQ(bench.state.Para_Edit, 1);
    EXPECT_EQ(form.MCU_Type.Text(), edited);
  }
}

// Once the operator is on another tab with the edits kept, going back
// must not bounce between the two tabs.
TEST_F(ButtonsTest, PuttingTheTabBackAsksOnce) {
  Edit_Tab2();
  // Link down at the first change, so the tab moves with the edits kept and no question.
  bench.state.Comm_Err = 1;  // edits survive a tab change while the link is down
  form.SSTab1.UserClickTab(kTabTransfer);
  bench.state.Comm_Err = 0;
  boxes().clear();
  // Yes means staying, so the tab remains on the transfer tab. Exactly one box proves there is no
  // loop back and forth.
  form.SSTab1.UserClickTab(kTabBasic);  // every box answers Yes
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_EQ(form.SSTab1.Tab(), kTabTransfer);
  EXPECT_EQ(bench.state.Para_Edit, 1);
}

// With the buffer editor on, a tab change with the link up calls PC_Card 0 and then the handshake.
// With the link down it calls nothing.
TEST_F(ButtonsTest, BufferEditWindowLeftOnATabChange) {
  const struct {
    std::int16_t comm_err;
    Calls calls;
  } cases[] = {
      {0, {"PC_Card 0", "Reset_ESC"}},
      {1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comm_err);
    bench.state.Comm_Err = c.comm_err;
    buf_edit_on = true;
    calls.clear();
    // Alternates between two tabs, so that every click is a real change.
    form.SSTab1.UserClickTab(form.SSTab1.Tab() == kTabBasic ? kTabTransfer : kTabBasic);
    EXPECT_EQ(calls, c.calls);
  }
}

// The second table asks for the password in every mode and link state
// until it was given once; a refusal puts the previous tab back.
TEST_F(ButtonsTest, SecondTableAsksForThePasswordOncePerRun) {
  const struct {
    const char* what;
    std::int16_t edit_mode;
    std::int16_t comm_err;
  } cases[] = {
      {"REMOTE", 0, 0},
      {"REMOTE, link down", 0, 1},
      {"EDIT", 1, 0},
      {"EDIT, link down", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case, so that each mode and link state has to ask again.
    bench.state.Tab3_Open = 0;
    bench.state.Edit_Mode = c.edit_mode;
    bench.state.Comm_Err = c.comm_err;
    form.SSTab1.UserClickTab(kTabTarget1);
    calls.clear();

    logins = {false};  // wrong or cancelled
    form.SSTab1.UserClickTab(kTabTarget2);
    // A refusal puts the previous tab back and keeps the table shut. The hourglass shows only
    // while the prompt is up.
    EXPECT_EQ(form.SSTab1.Tab(), kTabTarget1);
    EXPECT_EQ(bench.state.Tab3_Open, 0);
    EXPECT_EQ(pointer_in_passwd, platform::kPointerHourglass);
    EXPECT_EQ(form.MousePointer(), platform::kPointerDefault);

    logins = {true};
    form.SSTab1.UserClickTab(kTabTarget2);
    EXPECT_EQ(form.SSTab1.Tab(), kTabTarget2);
    EXPECT_EQ(bench.state.Tab3_Open, 1);

    // Leaving and returning after a successful login asks nothing more: exactly two prompts in the
    // whole case.
    form.SSTab1.UserClickTab(kTabBasic);
    form.SSTab1.UserClickTab(kTabTarget2);
    EXPECT_EQ(form.SSTab1.Tab(), kTabTarget2);
    EXPECT_EQ(calls, (Calls{"passwd", "passwd"}));
    EXPECT_TRUE(boxes().empty());
  }
}

// With the window hidden, a move to the second table is undone without prompting, and the table
// stays shut.
TEST_F(ButtonsTest, SecondTableStaysShutWhenNobodyCanAnswer) {
  form.SSTab1.UserClickTab(kTabTarget1);
  form.Hide();
  calls.clear();
  form.SSTab1.SetTab(kTabTarget2);
  EXPECT_EQ(form.SSTab1.Tab(), kTabTarget1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(bench.state.Tab3_Open, 0);
}

// During an automation operation a tab change only moves the enabled frames.
TEST_F(ButtonsTest, AutomationTabChangeOnlySetsTheFrames) {
  // An edit pending on another tab and an open buffer editor are set up, to show that neither is
  // acted on during an upload.
  bench.state.Para_Edit = 1;
  bench.state.Para_Edit_Tab = kTabTarget1;
  buf_edit_on = true;
  bench.state.Exec_Code = common::op::parameter_upload;
  form.SSTab1.SetTab(kTabCard);
  form.SSTab1.SetTab(kTabTarget2);
  EXPECT_EQ(form.SSTab1.Tab(), kTabTarget2);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(bench.state.Tab3_Open, 0);

  // On the card tab only Frame28 and Frame27 are enabled.
  form.SSTab1.SetTab(kTabCard);
  EXPECT_TRUE(form.Frame28.Enabled());
  EXPECT_TRUE(form.Frame27.Enabled());
  EXPECT_FALSE(form.Frame10.Enabled());
  EXPECT_FALSE(form.Frame2.Enabled());
  EXPECT_FALSE(form.Frame16.Enabled());
  EXPECT_FALSE(form.Frame24.Enabled());
}

// The link tab enables Frame24 for the serial interface or Frame16 for the other. Frame2 stays off
// either way.
TEST_F(ButtonsTest, LinkTabEnablesTheGroupOfTheChosenInterface) {
  for (bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "RS232C" : "Ethernet");
    (serial ? form.CommIF : form.CommIF2).SetValue(true);
    // Moving away first makes the click on tab 0 a real change.
    form.SSTab1.UserClickTab(kTabTransfer);
    form.SSTab1.UserClickTab(0);
    EXPECT_EQ(form.Frame24.Enabled(), serial);
    EXPECT_EQ(form.Frame16.Enabled(), !serial);
    EXPECT_FALSE(form.Frame2.Enabled());
  }
}

}  // namespace
}  // namespace params
