// Device-side universal commands against the simulated programmer in this
// process, on the virtual clock, over TCP and over a pty: the dialog's runs,
// the synchronous and handed-off forms an automation method drives, their
// results, failures and time-outs, and the program's claim around them.
#include "scripts/univ_cmd.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "devsim/univ_cmd.h"
#include "link/answer.h"
#include "mainwin/tests/app_bench.h"

namespace scripts {
namespace {

enum class Road { kEthernet, kSerial };
const char* RoadName(Road r) { return r == Road::kEthernet ? "TCP" : "serial"; }

const char kJob[] = "OUT job $1\r\nRET R-$1 R-$2\r\n";

class UnivTest : public appbench::AppBench {
 protected:
  mainwin::Application& Ready(Road road, devsim::Config config = {}) {
    univ.reset();
    app.reset();
    pty.reset();
    server.reset();
    if (road == Road::kEthernet)
      Serve(std::move(config));
    else
      ServeSerial(std::move(config));
    devsim::PutModuleFile(*device, "JOB.UCM", kJob);
    devsim::PutModuleFile(*device, "SLOW.UCM", "WAIT 1200000\r\nOUT late\r\n");
    mainwin::Application& a = Start();
    univ = std::make_unique<UnivCmd>(a);
    a.remote().Show();
    EXPECT_EQ(a.state().Comm_Err, 0) << RoadName(road);
    boxes.shown.clear();
    return a;
  }
  ~UnivTest() override { univ.reset(); }

  univ_cmd& Dialog() { return app->forms().Get<univ_cmd>(); }
  // What the operator does once the dialog is up.
  void While_Open(std::function<void(univ_cmd&)> act) {
    loop->Post([this, act] {
      ASSERT_TRUE(Dialog().IsModal());
      act(Dialog());
    });
  }
  void Type(univ_cmd& d, const std::string& cmd, const std::string& res, const std::string& o1 = "",
            const std::string& o2 = "") {
    d.Text1.SetText(cmd);
    d.Text2.SetText(res);
    d.Text3.SetText(o1);
    d.Text4.SetText(o2);
  }
  // An automation method's run: its code claimed, its result text cleared.
  bool Client_Run(std::int16_t code, std::string cmd, std::string res, std::string& o1,
                  std::string& o2, std::int16_t mode, std::int16_t id = kUnivAsyncId) {
    app->state().Exec_Code = code;
    app->state().Com_Err_Msg.clear();
    if (id == kUniv2AsyncId) app->state().Async_Id = id;
    return univ->univ_cmd_exec(cmd, res, o1, o2, mode, id);
  }
  void Settle() {
    loop->WaitUntil([&] { return app->state().Exec_Code == 0; }, 60 * 60 * 1000);
  }
  void Expect_Dialog_Usable(bool shown) {
    univ_cmd& d = Dialog();
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             &d.Text1, &d.Text2, &d.Text3, &d.Text4, &d.exec, &d.CANCEL})
      EXPECT_TRUE(c->Enabled()) << c->Name();
    EXPECT_EQ(d.MousePointer(), platform::kPointerDefault);
    EXPECT_EQ(d.IsShown(), shown);
  }
  void Expect_Device_Clean() {
    for (const std::string& e : device->protocol_errors()) ADD_FAILURE() << e;
  }

  std::unique_ptr<UnivCmd> univ;
};

class UnivRoads : public UnivTest, public ::testing::WithParamInterface<Road> {};

// The operator's run: the command goes out, the device runs it and writes
// its result file, the dialog hides and the program is free again. Over TCP
// the answer comes through the asynchronous receiver.
TEST_P(UnivRoads, DialogRunsACommandFile) {
  mainwin::Application& a = Ready(GetParam());
  int opened = 0;
  While_Open([&](univ_cmd& d) {
    ++opened;
    EXPECT_EQ(d.Caption(), "Univ_cmd");
    Type(d, "job.ucm", "res.txt", "  a1 ", "b2");
    d.exec.UserClick();
    if (GetParam() == Road::kEthernet) {
      // Handed off: disabled and claimed until the completion.
      EXPECT_FALSE(d.exec.Enabled());
      EXPECT_EQ(a.state().Exec_Code, -1);
      EXPECT_EQ(a.state().Async_Id, kUnivAsyncId);
    }
  });
  a.remote().Command11.SetVisible(true);
  a.remote().Command11.UserClick();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(devsim::ModuleFileText(*device, "RES.TXT"), "job A1\r\n");
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_EQ(a.state().Async_Id, 0);
  Expect_Dialog_Usable(false);
  // The fields keep their entries for the next time.
  EXPECT_EQ(Dialog().Text1.Text(), "job.ucm");
  Expect_Device_Clean();
}

// The synchronous automation form (255) waits on either road; the
// two-argument form brings its results back in the options.
TEST_P(UnivRoads, SynchronousClientRunsReturnTheirResults) {
  mainwin::Application& a = Ready(GetParam());
  std::string o1 = "x1", o2 = "y2";
  EXPECT_TRUE(Client_Run(common::op::univ_cmd, "JOB.UCM", "OUT1.TXT", o1, o2, 1));
  EXPECT_EQ(o1, "R-X1");
  EXPECT_EQ(o2, "R-Y2");
  EXPECT_EQ(a.state().Com_Err_Msg, "");
  EXPECT_EQ(devsim::ModuleFileText(*device, "OUT1.TXT"), "job X1\r\n");

  // Both options empty: the one-argument line, and the mode comes back 0.
  std::string e1, e2;
  std::int16_t mode = 1;
  a.state().Exec_Code = common::op::univ_cmd;
  std::string cmd = "JOB.UCM", res = "OUT2.TXT";
  EXPECT_TRUE(univ->univ_cmd_exec(cmd, res, e1, e2, mode));
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(e1, "");
  EXPECT_EQ(devsim::ModuleFileText(*device, "OUT2.TXT"), "job \r\n");
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_EQ(a.state().Async_Id, 0);
  EXPECT_TRUE(boxes.shown.empty());
  Expect_Device_Clean();
}

INSTANTIATE_TEST_SUITE_P(Roads, UnivRoads, ::testing::Values(Road::kEthernet, Road::kSerial),
                         [](const auto& info) { return std::string(RoadName(info.param)); });

// A "%" inside a result is no failure once the answer holds "[C]".
TEST_F(UnivTest, FinishedAnswerHoldingAPercentIsASuccess) {
  mainwin::Application& a = Ready(Road::kSerial);
  devsim::PutModuleFile(*device, "PCT.UCM", "RET 50% done\r\n");
  std::string o1 = "a", o2 = "b";
  EXPECT_TRUE(Client_Run(common::op::univ_cmd, "PCT.UCM", "P.TXT", o1, o2, 1));
  EXPECT_EQ(o1, "50%");
  EXPECT_EQ(o2, "done");
  EXPECT_EQ(a.state().Com_Err_Msg, "");
}

// Handed-off client runs end in their done markers: 71 becomes 255, the
// two-argument form's 81 becomes 82 with its results in Univ_Arg1 and 2.
TEST_F(UnivTest, HandedOffClientRunsLeaveTheirDoneMarkers) {
  mainwin::Application& a = Ready(Road::kEthernet);
  std::string o1 = "p", o2 = "q";
  EXPECT_TRUE(Client_Run(common::op::univ_cmd2, "JOB.UCM", "A.TXT", o1, o2, 1, kUniv2AsyncId));
  EXPECT_EQ(a.state().Async_Id, kUniv2AsyncId);
  EXPECT_EQ(o1, "p");  // unchanged until the completion
  Settle();
  EXPECT_EQ(a.state().Async_Id, kUniv2DoneId);
  EXPECT_EQ(univ->Univ_Arg1, "R-P");
  EXPECT_EQ(univ->Univ_Arg2, "R-Q");
  EXPECT_EQ(a.state().Com_Err_Msg, "");

  a.state().Async_Id = 0;
  std::string n1, n2;
  EXPECT_TRUE(Client_Run(common::op::START_univ_cmd, "JOB.UCM", "B.TXT", n1, n2, 0));
  EXPECT_EQ(a.state().Async_Id, kUnivAsyncId);
  Settle();
  EXPECT_EQ(a.state().Async_Id, kUnivDoneId);
  EXPECT_EQ(devsim::ModuleFileText(*device, "B.TXT"), "job \r\n");
  EXPECT_TRUE(boxes.shown.empty());
  Expect_Device_Clean();
}

// Each failure: the text a client reads (the stored text less its last
// character), the options emptied, the program free; the device's own
// refusals come with their text.
TEST_F(UnivTest, FailuresAsAClientReadsThem) {
  const struct {
    const char* what;
    std::string cmd, res;
    std::function<void(UnivTest&)> arrange;
    std::string text;
  } cases[] = {
      {"command file name too long", "ABCDEFGHI.TXT", "R.TXT", nullptr,
       "U1:COMMAND FILE NOT FOUND "},
      {"result file name with a long extension", "JOB.UCM", "R.TEXT", nullptr, "63:NEW FILE ERR "},
      {"a control character would split the line", "JOB.UCM", "R\rV\r", nullptr,
       "63:NEW FILE ERR "},
      {"the device has no such command file", "NONE.UCM", "R.TXT", nullptr,
       "U1:COMMAND FILE NOT FOUND"},
      {"the device fails the run", "BAD.UCM", "R.TXT",
       [](UnivTest& t) { devsim::PutModuleFile(*t.device, "BAD.UCM", "FAIL 812:WRITE ERROR\n"); },
       "812:WRITE ERROR"},
      {"the device does not know the command", "JOB.UCM", "R.TXT",
       [](UnivTest& t) {
         t.device->Unregister("V00");
         t.device->Unregister("V01");
       },
       "121:Command Not Support "},
      {"the result list is full and the name is new", "JOB.UCM", "NEW.TXT",
       [](UnivTest& t) {
         for (int i = t.app->remote().PC_file.ListCount(); i < 2048; ++i)
           t.app->remote().PC_file.AddItem("F" + std::to_string(i));
       },
       "206:Current Module File Full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mainwin::Application& a = Ready(Road::kEthernet);
    if (c.arrange) {
      ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
    }
    std::string o1 = "a", o2 = "b";
    EXPECT_FALSE(Client_Run(common::op::univ_cmd, c.cmd, c.res, o1, o2, 1));
    EXPECT_EQ(a.state().Com_Err_Msg, c.text);
    EXPECT_EQ(o1, "");
    EXPECT_EQ(o2, "");
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(devsim::ModuleFileExists(*device, "R.TXT"));
  }
}

// A name listed in a full result list may be written again; the comparison
// is exact, so its lower-case form is a new name.
TEST_F(UnivTest, FullResultListTakesOnlyAListedName) {
  mainwin::Application& a = Ready(Road::kSerial);
  for (int i = a.remote().PC_file.ListCount(); i < 2047; ++i)
    a.remote().PC_file.AddItem("F" + std::to_string(i));
  a.remote().PC_file.AddItem("LOG.TXT");
  std::string o1, o2;
  EXPECT_TRUE(Client_Run(common::op::univ_cmd, "JOB.UCM", "LOG.TXT", o1, o2, 0));
  EXPECT_FALSE(Client_Run(common::op::univ_cmd, "JOB.UCM", "log.txt", o1, o2, 0));
  EXPECT_EQ(a.state().Com_Err_Msg, "206:Current Module File Full");
}

// The operator sees a failure in a box, without its last character, and
// the dialog is usable again.
TEST_F(UnivTest, DialogFailureIsShownInABox) {
  for (Road road : {Road::kEthernet, Road::kSerial}) {
    SCOPED_TRACE(RoadName(road));
    mainwin::Application& a = Ready(road);
    While_Open([&](univ_cmd& d) {
      Type(d, "NONE.UCM", "R.TXT");
      d.exec.UserClick();
    });
    a.remote().Command11_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "U1:COMMAND FILE NOT FOUND");
    EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
    EXPECT_EQ(boxes.shown[0].title, "Movra Error");
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_EQ(a.state().Async_Id, 0);
    Expect_Dialog_Usable(false);
  }
}

// No end mark within Dev_TimeOut minutes: the synchronous form reports the
// time-out with its blank (after an "@" in "@" mode), the handed-off form
// through the minute timer's procedure, leaving the dialog shown and usable.
TEST_F(UnivTest, TimeOuts) {
  mainwin::Application& a = Ready(Road::kEthernet);
  ASSERT_TRUE(a.state().At_Mode);
  const platform::Millis start = loop->Now();
  std::string o1, o2;
  EXPECT_FALSE(Client_Run(common::op::univ_cmd, "SLOW.UCM", "R.TXT", o1, o2, 0));
  EXPECT_EQ(a.state().Com_Err_Msg, "111:Movra Time Out 01 ");
  EXPECT_GE(loop->Now() - start, a.state().Dev_TimeOut * 60000);
  EXPECT_EQ(a.state().Exec_Code, 0);

  Ready(Road::kEthernet);
  While_Open([&](univ_cmd& d) {
    Type(d, "SLOW.UCM", "R.TXT");
    d.exec.UserClick();
    loop->WaitUntil([&] { return d.exec.Enabled(); }, 60 * 60 * 1000);
    // Still shown after the time-out, usable again: the operator closes it.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "111:Movra Time Out 01");
    EXPECT_EQ(boxes.shown[0].title, "Movra Error");
    EXPECT_EQ(app->state().Exec_Code, 0);
    EXPECT_EQ(app->state().Async_Id, 0);
    Expect_Dialog_Usable(true);
    d.CANCEL.UserClick();
  });
  app->remote().Command11_Click();
  EXPECT_FALSE(Dialog().IsShown());
}

// A device that streams its answer without an end mark: the run ends as a
// time-out once the answer passes its bound, long before the minutes of
// silence after the stream would end it, and the device is reset, so the
// next command runs.
TEST_F(UnivTest, AnswerPastItsBoundEndsAsATimeOut) {
  mainwin::Application& a = Ready(Road::kEthernet);
  constexpr std::size_t kChunk = 512 * 1024;
  device->RegisterText('V', "00", [](devsim::Device& d, const devsim::Command&) {
    for (std::size_t i = 0; i <= devlink::kAnswerBound / kChunk + 8; ++i)
      d.After(static_cast<platform::Millis>(10 * (i + 1)),
              [&d] { d.Answer(std::string(kChunk, 'x')); });
  });
  const platform::Millis start = loop->Now();
  std::string o1, o2;
  EXPECT_FALSE(Client_Run(common::op::univ_cmd, "JOB.UCM", "R.TXT", o1, o2, 0));
  EXPECT_EQ(a.state().Com_Err_Msg, "111:Movra Time Out 01 ");
  EXPECT_LT(loop->Now() - start, 60000);
  EXPECT_FALSE(a.link().Timer1.Enabled());
  EXPECT_EQ(a.state().Exec_Code, 0);

  devsim::RegisterUnivCommands(*device);
  EXPECT_TRUE(Client_Run(common::op::univ_cmd, "JOB.UCM", "R.TXT", o1, o2, 0));
  EXPECT_EQ(devsim::ModuleFileText(*device, "R.TXT"), "job \r\n");
}

// A handed-off client run holds its code: the operator's Exec is refused
// and leaves it alone, and the run still ends as the client's.
TEST_F(UnivTest, ClickDuringAClientRunKeepsItsClaim) {
  devsim::Config c;
  mainwin::Application& a = Ready(Road::kEthernet, c);
  devsim::PutModuleFile(*device, "MID.UCM", "WAIT 3000\r\nOUT mid\r\n");
  std::string o1, o2;
  ASSERT_TRUE(Client_Run(common::op::START_univ_cmd, "MID.UCM", "M.TXT", o1, o2, 0));
  While_Open([&](univ_cmd& d) {
    Type(d, "JOB.UCM", "MINE.TXT");
    d.exec.UserClick();
    EXPECT_EQ(a.state().Exec_Code, common::op::START_univ_cmd);
    EXPECT_EQ(a.state().Async_Id, kUnivAsyncId);
    d.CANCEL.UserClick();
  });
  a.remote().Command11_Click();
  Settle();
  EXPECT_EQ(a.state().Async_Id, kUnivDoneId);
  EXPECT_EQ(devsim::ModuleFileText(*device, "M.TXT"), "mid\r\n");
  EXPECT_FALSE(devsim::ModuleFileExists(*device, "MINE.TXT"));
  EXPECT_TRUE(boxes.shown.empty());  // a client's run is never held up by a box
}

// A done marker nobody collected does not stop the dialog's hand-off: it
// takes its own id and the completion gives the dialog back.
TEST_F(UnivTest, StaleDoneMarkerDoesNotStrandTheDialog) {
  mainwin::Application& a = Ready(Road::kEthernet);
  a.state().Async_Id = kUnivDoneId;
  While_Open([&](univ_cmd& d) {
    Type(d, "JOB.UCM", "R.TXT");
    d.exec.UserClick();
    EXPECT_EQ(a.state().Async_Id, kUnivAsyncId);
  });
  a.remote().Command11_Click();
  EXPECT_EQ(a.state().Exec_Code, 0);
  Expect_Dialog_Usable(false);
  EXPECT_EQ(devsim::ModuleFileText(*device, "R.TXT"), "job \r\n");
}

// An accepted command ("[D]") is a success; the next command first waits
// for its final answer.
TEST_F(UnivTest, AcceptedCommandIsCompletedBeforeTheNext) {
  mainwin::Application& a = Ready(Road::kSerial);
  devsim::PutModuleFile(*device, "ACC.UCM", "ACCEPT\r\nWAIT 2000\r\nOUT acc\r\n");
  std::string o1, o2;
  EXPECT_TRUE(Client_Run(common::op::univ_cmd, "ACC.UCM", "A.TXT", o1, o2, 0));
  EXPECT_TRUE(a.state().D_Pending);
  EXPECT_TRUE(Client_Run(common::op::univ_cmd, "JOB.UCM", "B.TXT", o1, o2, 0));
  EXPECT_EQ(devsim::ModuleFileText(*device, "A.TXT"), "acc\r\n");
  EXPECT_EQ(devsim::ModuleFileText(*device, "B.TXT"), "job \r\n");
  EXPECT_EQ(a.state().Com_Err_Msg, "");
  Expect_Device_Clean();
}

}  // namespace
}  // namespace scripts
