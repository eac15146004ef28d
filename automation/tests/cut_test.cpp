// A break from another connection beside a running operation: the operation
// keeps its claim until it has unwound, ends through its own failure exit
// within seconds of the break's pause, sends nothing after the break but
// that exit's reset, and every other call meanwhile answers "Busy" or
// serves what it holds. In this process on the virtual clock against the
// simulated programmer, whose trace shows what reached it; the break is the
// program's own, its ping answered at once.
#include <gtest/gtest.h>

#include <stdexcept>

#include "automation/tests/cut_bench.h"
#include "common/text.h"

namespace {

using namespace cutbench;

const std::vector<Exchange>& Exchanges() {
  static const std::vector<Exchange> table = {
      {.name = "DeviceEraseOverTcp",
       .road = Road::kTcp,
       .device = Tree_Device,
       .run = [](CutBench& t) { return t.Call(t.a, "device_erase", {}); }},
      {.name = "BlankOverRs232c",
       .road = Road::kSerial,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             for (auto& b : t.device->state().memory.flash_image()) b = 0xFF;
           },
       .run = [](CutBench& t) { return t.Call(t.a, "blank", {}); }},
      {.name = "FileAreaWrite",
       .road = Road::kTcp,
       .device = Area_Device,
       .prepare = [](CutBench& t) { Host_File(t, "Big.bin"); },
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "dosfile_download", {S(Host(t, "Big.bin").string())});
           },
       .next = "device_erase"},
      File_Area_Read(Plain_Bulk, true),
      {.name = "FullPathWrite",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare = [](CutBench& t) { Host_File(t, "Big.bin"); },
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "file_fullpath_download",
                           {S(Host(t, "Big.bin").string()), S(":\\D\\NEW.BIN")});
           }},
      Full_Path_Read(Plain_Bulk, true),
      Qim_Folder_Save(Plain_Bulk, true),
      {.name = "UniversalCommand",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             devsim::PutModuleFile(*t.device, "JOB.UCM", "OUT first\r\nWAIT 3000\r\nOUT last\r\n");
           },
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "univ_cmd", {S("JOB.UCM"), S("OUT.TXT")});
           }},
      {.name = "QsvRun",
       .road = Road::kTcp,
       .device = Tree_Device,
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "qsv_exec", {S(":\\Q\\RUN.QSV"), S("1")});
           }},
      {.name = "FileListRefresh",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare = [](CutBench& t) { t.st().Read_State = 1; },
       .run = [](CutBench& t) { return t.Call(t.a, "file_select", {S("*")}); }},
      // Over TCP the window's device function is handed off, its dialog
      // waiting for the end; over RS-232C it is polled to its end.
      Window_Erase(Road::kTcp),
      Window_Erase(Road::kSerial),
      Window_Clear(Road::kSerial),
      Window_Clear(Road::kTcp),
      Window_Purge("WindowFileAreaPurge", Area_Device, params::kTabBasic, "UF7",
                   &mainwin::Remote::All_Delete, "device_erase"),
      Window_Purge("WindowControlFilePurge", Tree_Device, params::kTabCard, "UC23",
                   &mainwin::Remote::R_all_del),
      // The operator's connection check; the device takes its time over the
      // header it asks for.
      {.name = "WindowConnectionCheck",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             t.app->remote().Show();
             Slow_Answer(t, "\x1a");
           },
       .run =
           [](CutBench& t) {
             t.boxes.shown.clear();
             t.app->remote().Command8.UserClick();
             return t.boxes.shown.size() == 1 && t.boxes.shown[0].text == "Connected to Movra.";
           },
       .told =
           [](CutBench& t) {
             return t.boxes.shown.empty() || t.boxes.shown.back().text == "Connected to Movra."
                        ? std::string()
                        : t.boxes.shown.back().text;
           }},
      // A click on a folder whose contents were never read lists it.
      {.name = "WindowTreeFolderClick",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             // The root's listing, as a start reads it.
             t.tree->folders().Folder_Level_Load(":\\", "R", 0);
             t.tree->window().Show();
             t.tree->window().Tree_Disp();
             Slow_Answer(t, "UC00");
           },
       .run =
           [](CutBench& t) {
             t.boxes.shown.clear();
             devfs::frmTreeView& w = t.tree->window();
             for (const platform::TreeNode& n : w.TreeView1.AllNodes())
               if (n.Text() == "D") {
                 w.TreeView1.UserClickNode(n);
                 break;
               }
             return t.boxes.shown.empty();
           },
       .told = Any_Box},
      // Load Object Data: the hex records, then the file's name for the
      // device's display.
      {.name = "WindowLoadObjectDataOverRs232c",
       .road = Road::kSerial,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             On_Tab(t, params::kTabTransfer);
             std::ofstream(Host(t, kObjectFile), std::ios::binary) << kObjectRecords;
             t.st().Dir_Func41 = t.dir.path().string();
             In_Modal(t, t.app->remote().hooks().File_Dialog, [&t] {
               hostfile::File& d = t.host->file();
               d.Text1.SetText(kObjectFile);
               d.File_RW.UserClick();
             });
           },
       .run =
           [](CutBench& t) {
             t.boxes.shown.clear();
             t.app->remote().FUNC_41.UserClick();
             return t.boxes.shown.empty();
           },
       .told = Any_Box},
      // The key pad: FUNC 91 SET, the beep, then OFF; the window reads the
      // tables again.
      {.name = "WindowKeyPad",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare =
           [](CutBench& t) {
             t.app->remote().Show();
             In_Modal(t, t.app->remote().hooks().KEY10_Show, [&t] {
               devfunc::KEY10& pad = t.app->forms().Get<devfunc::KEY10>();
               for (int k : {16, 13, 1, 5, 16, 5}) pad.Key(k).UserClick();
               pad.Command1.UserClick();
             });
           },
       .run =
           [](CutBench& t) {
             t.boxes.shown.clear();
             t.app->remote().Command1.UserClick();
             return t.boxes.shown.empty() && t.device->state().beeps == 1;
           },
       .told = Any_Box},
      {.name = "BufferClear",
       .road = Road::kTcp,
       .device = Tree_Device,
       .prepare = [](CutBench& t) { Slow_Answer(t, "U2"); },
       .run = [](CutBench& t) { return t.Call(t.a, "buffer_clear", {}); }},
      // A command file the device does not have: its failure exit reports
      // the refusal and resets the device.
      {.name = "UniversalCommandRefused",
       .road = Road::kTcp,
       .device = Tree_Device,
       .run =
           [](CutBench& t) {
             return t.Call(t.a, "univ_cmd", {S("NONE.UCM"), S("OUT.TXT")});
           },
       .refusal = "U1:COMMAND FILE NOT FOUND"},
  };
  return table;
}

// When b's break comes, and c's call during its pause.
struct Moment {
  const char* name;
  Request third;
};

const Moment kMoments[] = {
    {"AsTheDeviceTookTheFirstBytes", {"led_disp1", {S("RACE LINE 123456")}}},
    {"HalfwayThroughTheBytes", {"device_erase", {}}},
    {"NearTheEnd", {"led_disp1", {S("RACE LINE 123456")}}},
};

std::string Row_Name(const std::tuple<Exchange, int>& row) {
  return std::string(std::get<0>(row).name) + "_" + kMoments[std::get<1>(row)].name;
}

// Rows that do not hold yet, each with what stands in the way. A transfer cut
// in the middle of its data leaves the device inside that data: no reset can
// reach it at once, and nothing but the rest of the data would end it.
struct Pending {
  const char* row;
  const char* why;
};

constexpr const char* kInsideAWrite =
    "the device takes the rest of the block the connection already held and then counts the "
    "reset's attention as file data: the reset is answered only after its fourth attempt "
    "reconnects, about 20 s after the pause";
constexpr const char* kInsideARead =
    "the device waits for the NUL that asks for its next block; the cut operation asks for "
    "no more, so the reset's attention comes where the device waits for that NUL";

const Pending kPending[] = {
    {"FileAreaWrite_HalfwayThroughTheBytes", kInsideAWrite},
    {"FullPathWrite_HalfwayThroughTheBytes", kInsideAWrite},
    {"FileAreaRead_HalfwayThroughTheBytes", kInsideARead},
    {"FullPathRead_HalfwayThroughTheBytes", kInsideARead},
    {"WindowConnectionCheck_HalfwayThroughTheBytes", kInsideARead},
    {"UniversalCommandRefused_NearTheEnd",
     "the refusal's failure exit ends in a pause that serves nothing: no call comes in its "
     "last tenth"},
};

// Why this row or exchange is skipped; nullptr when it runs.
const char* Pending_Why(const std::string& row) {
  for (const Pending& p : kPending)
    if (row == p.row) return p.why;
  return nullptr;
}

class CutRow : public CutBench, public ::testing::WithParamInterface<std::tuple<Exchange, int>> {};

// A's exchange is cut by b's break; c calls during the break's pause.
TEST_P(CutRow, TheCutOperationEndsAloneThroughItsFailureExit) {
  const Exchange& x = std::get<0>(GetParam());
  const int m = std::get<1>(GetParam());
  if (const char* why = Pending_Why(Row_Name(GetParam()))) GTEST_SKIP() << why;
  Open(x);
  const Outcome alone = Go(x, {});
  ASSERT_EQ(alone.result, !x.refusal) << alone.text;
  if (x.refusal) {
    ASSERT_EQ(alone.text, x.refusal);
  }
  ASSERT_GE(alone.bursts, 4);
  No_Protocol_Errors();
  const std::string reset = Reset();

  Open(x);
  Plan p;
  p.cut = true;
  p.alone_ms = alone.took;
  if (m == 1) p.burst = alone.bursts / 2;
  if (m == 2) {
    // By the clock when the exchange lasts, else at its last bursts.
    p.burst = alone.took >= 100 ? 0 : alone.bursts - 1;
    p.at = alone.took * 9 / 10;
  }
  p.during_pause = {kMoments[m].third};
  p.in_box = {{"led_disp1", {S("RACE LINE 123456")}}};
  const Outcome o = Go(x, p);
  ASSERT_TRUE(o.broke);
  ASSERT_TRUE(o.running) << "the break came after the exchange";
  EXPECT_TRUE(o.break_result);
  EXPECT_EQ(o.boxes_in_break, 0u);
  EXPECT_FALSE(o.result);
  if (!x.refusal || o.text != x.refusal) {
    EXPECT_EQ(o.text, kTimeOut);
  }
  EXPECT_LE(o.unwound, kUnwound);
  ASSERT_EQ(o.answers.size(), 1u);
  EXPECT_TRUE(o.answers[0].during);
  Expect_Busy_Beside(o.answers[0]);
  // A box the cut operation shows after the break is still its own.
  for (const Answer& an : o.in_box) {
    EXPECT_FALSE(an.result) << "served while a box of the cut operation stood open";
    EXPECT_EQ(an.text, "Busy");
    EXPECT_EQ(an.sent, "");
  }
  EXPECT_TRUE(Only_Resets(o.after, reset));
  EXPECT_EQ(Whole_Resets(o.after, reset), 1u) << o.after;
  EXPECT_EQ(st().Exec_Code, 0);
  Next_Runs(x);
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Exchanges, CutRow,
                         ::testing::Combine(::testing::ValuesIn(Exchanges()),
                                            ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<Exchange, int>>& i) {
                           return Row_Name(i.param);
                         });

class CutExchange : public CutBench, public ::testing::WithParamInterface<Exchange> {};

// Every other call that can reach the link, queued as the device took the
// exchange's first bytes or during a break's pause: each answers "Busy" or
// serves what its client holds, and the device takes what it takes without
// them.
TEST_P(CutExchange, EveryOtherCallMeanwhileIsBusyOrServesWhatItHolds) {
  const Exchange& x = GetParam();
  if (const char* why = Pending_Why(x.name)) GTEST_SKIP() << why;
  // The readers first: select_status notes its own text.
  std::vector<Request> calls;
  for (const char* m : {"status", "END_status", "univ_cmd2_status", "select_status"})
    calls.push_back({m, {}});
  for (const automation::MethodEntry& m : automation::Method_Table()) {
    const std::string name = m.name;
    // power_check answers the same whatever runs; comm_break is the break.
    if (Reader(name) || name == "power_check" || name == "comm_break") continue;
    calls.push_back({name, {}});
  }
  const auto check = [&](const std::vector<Answer>& answers) {
    ASSERT_EQ(answers.size(), calls.size());
    for (const Answer& an : answers) {
      SCOPED_TRACE(an.method);
      EXPECT_TRUE(an.during) << "served after the exchange";
      EXPECT_EQ(an.sent, "");
      if (an.method == "status") {
        EXPECT_TRUE(an.result);
        EXPECT_EQ(an.text, r_text);
      } else if (Reader(an.method)) {
        EXPECT_FALSE(an.result);
        EXPECT_EQ(an.text, an.method == "select_status" ? "Not Execute" : "");
      } else {
        EXPECT_FALSE(an.result);
        EXPECT_EQ(an.text, "Busy");
      }
    }
  };
  {
    SCOPED_TRACE("beside the exchange");
    Open(x);
    const Outcome alone = Go(x, {});
    ASSERT_EQ(alone.result, !x.refusal) << alone.text;
    const std::string sent = bytes.sent;
    Open(x);
    Plan p;
    p.beside = calls;
    const Outcome o = Go(x, p);
    EXPECT_EQ(o.result, alone.result) << o.text;
    EXPECT_EQ(o.text, alone.text);
    EXPECT_EQ(bytes.sent, sent);
    check(o.answers);
    No_Protocol_Errors();
  }
  {
    SCOPED_TRACE("during a break's pause");
    Plan p;
    p.cut = true;
    Open(x);
    const Outcome alone = Go(x, p);
    ASSERT_TRUE(alone.running);
    const std::string sent = bytes.sent;
    Open(x);
    p.during_pause = calls;
    const Outcome o = Go(x, p);
    EXPECT_EQ(o.result, alone.result);
    EXPECT_EQ(o.text, alone.text);
    EXPECT_EQ(bytes.sent, sent);
    check(o.answers);
  }
}

// A second break and a third client's call delivered with the break: the
// first break's ping serves them. The operation is cut once: the second
// break finds it cut, the third call is "Busy", and no box of the cut
// operation opens inside a break's call.
TEST_P(CutExchange, TwoBreaksCloseTogetherCutItOnce) {
  const Exchange& x = GetParam();
  Open(x);
  const Outcome alone = Go(x, {});
  ASSERT_EQ(alone.result, !x.refusal) << alone.text;
  const std::string reset = Reset();
  Open(x);
  Plan p;
  p.cut = true;
  p.with_break = {{"comm_break", {S("127.0.0.1")}}, {"led_disp1", {S("RACE LINE 123456")}}};
  p.in_box = {{"led_disp1", {S("RACE LINE 123456")}}};
  const Outcome o = Go(x, p);
  ASSERT_TRUE(o.running);
  EXPECT_FALSE(o.result);
  if (!x.refusal || o.text != x.refusal) {
    EXPECT_EQ(o.text, kTimeOut);
  }
  EXPECT_EQ(o.boxes_in_break, 0u);
  EXPECT_LE(o.unwound, kUnwound);
  ASSERT_EQ(o.with_break.size(), 2u);
  EXPECT_TRUE(o.with_break[0].result) << "the second break";
  Expect_Busy_Beside(o.with_break[1]);
  for (const Answer& an : o.in_box) EXPECT_EQ(an.text, "Busy");
  EXPECT_TRUE(Only_Resets(o.after, reset));
  EXPECT_EQ(Whole_Resets(o.after, reset), 1u) << o.after;
  EXPECT_EQ(st().Exec_Code, 0);
  Next_Runs(x);
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Exchanges, CutExchange, ::testing::ValuesIn(Exchanges()),
                         [](const ::testing::TestParamInfo<Exchange>& i) {
                           return std::string(i.param.name);
                         });

using Cut = CutBench;

const Exchange kStartedBlank = {.name = "StartedBlankOverTcp",
                                .road = Road::kTcp,
                                .device = Tree_Device,
                                .prepare =
                                    [](CutBench& t) {
                                      for (auto& b : t.device->state().memory.flash_image())
                                        b = 0xFF;
                                    },
                                .run = [](CutBench& t) { return t.Call(t.a, "START_blank", {}); }};

// Where the cut operation's own steps give the code back before it has
// unwound (a client's buffer_clear, a univ_cmd the device refused), a call
// served inside the reset after the cut is still "Busy" and sends nothing:
// the reset belongs to the cut operation.
TEST_F(Cut, ACallServedInsideTheResetAfterTheCutIsBusy) {
  const struct {
    const char* exchange;
    const char* upon;  // the break comes as the device takes these bytes
    const char* text;  // what the operation held when the break came
  } cases[] = {
      {"BufferClear", "U2\\r", kTimeOut},
      // The failure exit's own reset, after the device's refusal.
      {"UniversalCommandRefused", "OUT.TXT\\rV\\r@\\x1b", "U1:COMMAND FILE NOT FOUND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exchange);
    const Exchange* x = nullptr;
    for (const Exchange& e : Exchanges())
      if (std::string(e.name) == c.exchange) x = &e;
    ASSERT_NE(x, nullptr);
    Open(*x);
    const std::string reset = Reset();
    Plan p;
    p.cut = true;
    p.burst = -1;
    p.upon = c.upon;
    p.in_reset = {{"led_disp1", {S("RACE LINE 123456")}}};
    const Outcome o = Go(*x, p);
    ASSERT_TRUE(o.broke);
    ASSERT_TRUE(o.running);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.text, c.text);
    EXPECT_LE(o.unwound, kUnwound);
    ASSERT_EQ(o.answers.size(), 1u) << "no reset after the cut";
    EXPECT_TRUE(o.answers[0].during);
    Expect_Busy_Beside(o.answers[0]);
    EXPECT_TRUE(Only_Resets(o.after, reset));
    EXPECT_EQ(Whole_Resets(o.after, reset), 1u) << o.after;
    EXPECT_EQ(st().Exec_Code, 0);
    No_Protocol_Errors();
    Next_Runs(*x);
    No_Protocol_Errors();
  }
}

// With no operation running a break only pings: it answers True and leaves
// the code free. A code nobody on the stack will give back is freed.
TEST_F(Cut, ABreakWithNothingRunningAnswersTrueAndLeavesTheCodeFree) {
  Open(kStartedBlank);
  platform::Millis start = loop->Now();
  EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
  EXPECT_GE(loop->Now() - start, kPingPause);
  EXPECT_EQ(Status(b), "");
  EXPECT_EQ(st().Exec_Code, 0);

  st().Exec_Code = common::op::blank;
  EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_EQ(bytes.sent, "");
  Next_Runs(kStartedBlank);
  No_Protocol_Errors();
}

// A handed-off run a break cuts ends with its own time-out once the break
// has answered, which its client collects with END_status. It keeps its code
// and its claim until then, so a third client's call is Busy, whether it
// comes during the pause or with the break (beside a second break, which
// finds the run cut); the end the device sent meanwhile is taken and
// acknowledged, and the device is reset before anything else reaches it.
TEST_F(Cut, AHandedOffRunCutByABreakEndsWithItsOwnTimeOutAndResetsTheDevice) {
  for (const bool two_breaks : {false, true}) {
    SCOPED_TRACE(two_breaks ? "two breaks and a call delivered together" : "one break");
    Open(kStartedBlank);
    const std::string reset = Reset();
    ASSERT_TRUE(kStartedBlank.run(*this));
    EXPECT_EQ(st().Exec_Code, common::op::START_blank);
    loop->WaitUntil([] { return false; }, 500);
    const std::size_t from = bytes.sent.size();
    const Request third = {"led_disp1", {S("RACE LINE 123456")}};
    std::vector<Answer> answers;
    if (two_breaks) loop->Post([&] { Calls({{"comm_break", {S("127.0.0.1")}}, third}, answers); });
    boxes.shown.clear();
    // The device ends the blank check during the break's pause.
    EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
    EXPECT_EQ(boxes.shown.size(), 0u) << "a box inside the break's call";
    if (!two_breaks) Calls({third}, answers);
    ASSERT_EQ(answers.size(), two_breaks ? 2u : 1u);
    if (two_breaks) {
      EXPECT_TRUE(answers[0].result) << "the second break";
    }
    EXPECT_FALSE(answers.back().result);
    EXPECT_EQ(answers.back().text, "Busy");
    EXPECT_EQ(answers.back().sent, "");
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0 && !st().Op_Held; }, kUnwound));
    // Its end acknowledged the device's end mark and reset the device, before
    // anything else reached it.
    const std::string after = bytes.sent.substr(from);
    EXPECT_EQ(after.rfind("@" + reset, 0), 0u) << after;
    std::vector<Value> end = {S("")};
    EXPECT_TRUE(Call(a, "END_status", end));
    EXPECT_EQ(end[0].s, kTimeOut);
    No_Protocol_Errors();
    Next_Runs(kStartedBlank);
    No_Protocol_Errors();
  }
}

// However the cut operation's end fails (a box's control error, memory),
// its claim and its code are given back: the next calls run.
TEST_F(Cut, AnEndThatThrowsStillGivesTheClaimBack) {
  for (const char* name : {"DeviceEraseOverTcp", "WindowClearBufferOverRs232c"}) {
    SCOPED_TRACE(name);
    Exchange x;
    for (const Exchange& e : Exchanges())
      if (std::string(e.name) == name) x = e;
    ASSERT_TRUE(x.run);
    const auto run = x.run;
    x.run = [run](CutBench& t) {
      try {
        return run(t);
      } catch (const std::runtime_error&) {
        return false;
      }
    };
    Open(x);
    const std::function<void()> unwind = st().Unwind_Cut;
    st().Unwind_Cut = [unwind] {
      unwind();
      throw std::runtime_error("the end failed");
    };
    Plan p;
    p.cut = true;
    const Outcome o = Go(x, p);
    ASSERT_TRUE(o.running);
    EXPECT_FALSE(o.result);
    EXPECT_FALSE(st().Op_Held);
    EXPECT_EQ(st().Exec_Code, 0);
    Next_Runs(x);
  }
}

// A connection check a break cuts, the operator's own or one a client's call
// drives: the operator is told once, a client's call answers False with the
// time-out and shows nothing, and the windows are as the check found them.
struct CheckCut {
  const char* name;
  bool operators = false;  // the operator's button, else a client's display_type
  bool interactive = false;
  const char* upon;  // the break comes as the device takes these bytes
};

void PrintTo(const CheckCut& c, std::ostream* os) { *os << c.name; }

// Whether each control of the main window and of the tree window takes
// clicks.
std::vector<std::pair<std::string, bool>> Enabled_Controls(CutBench& t) {
  std::vector<std::pair<std::string, bool>> controls;
  for (platform::Form* f : {static_cast<platform::Form*>(&t.app->remote()),
                            static_cast<platform::Form*>(&t.tree->window())})
    for (const platform::Control* c : f->Controls())
      controls.emplace_back(c->Name() + "(" + std::to_string(c->Index()) + ")", c->Enabled());
  return controls;
}

// The controls whose state changed, as "name on" or "name off" now.
std::string Changed(const std::vector<std::pair<std::string, bool>>& before,
                    const std::vector<std::pair<std::string, bool>>& now) {
  std::string changed;
  for (std::size_t i = 0; i < before.size() && i < now.size(); ++i)
    if (before[i] != now[i]) changed += now[i].first + (now[i].second ? " on " : " off ");
  return changed;
}

class CutCheck : public CutBench, public ::testing::WithParamInterface<CheckCut> {};

TEST_P(CutCheck, TellsTheOperatorOnceAndLeavesTheWindowsAsFound) {
  const CheckCut& c = GetParam();
  Exchange x{.name = c.name, .road = Road::kTcp, .device = Tree_Device};
  x.prepare = [](CutBench& t) {
    // The windows as a full check left them: the tree drawn, its Find and
    // All View on.
    t.app->remote().Show();
    t.tree->window().Show();
    t.st().Full_Refresh = true;
    t.app->remote().Command8.UserClick();
    ASSERT_TRUE(t.app->remote().hooks().TreeButtons_Enabled());
    t.st().Read_State = 1;
    t.boxes.shown.clear();
  };
  x.run = [&c](CutBench& t) {
    t.st().Full_Refresh = true;
    if (!c.operators) return t.Call(t.a, "display_type", {S("ON")});
    t.app->remote().Command8.UserClick();
    return t.boxes.shown.size() == 1 && t.boxes.shown[0].text == "Connected to Movra.";
  };
  if (c.operators || c.interactive)
    x.told = [&c](CutBench& t) {
      if (!c.operators) return t.Status(t.a);
      return t.boxes.shown.empty() ? std::string() : t.boxes.shown.back().text;
    };
  Open(x);
  const auto windows = Enabled_Controls(*this);
  const int tab = app->remote().SSTab1.Tab();
  const std::string reset = Reset();
  Plan p;
  p.cut = true;
  p.burst = -1;
  p.upon = c.upon;
  const Outcome o = Go(x, p);
  ASSERT_TRUE(o.running);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.text, kTimeOut);
  if (c.operators) {
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Communication");
  } else {
    for (const platform::ShownBox& b : boxes.shown)
      ADD_FAILURE() << "a box for a client's call: " << b.title << " / " << b.text;
  }
  EXPECT_EQ(Changed(windows, Enabled_Controls(*this)), "");
  EXPECT_EQ(app->remote().SSTab1.Tab(), tab);
  EXPECT_TRUE(Only_Resets(o.after, reset));
  EXPECT_EQ(st().Exec_Code, 0);
  Next_Runs(x);
  No_Protocol_Errors();
}

const CheckCut kCheckCuts[] = {
    {"TheOperatorsCheckInItsFolderListing", true, true, "UC00\\rU\\r"},
    {"TheOperatorsCheckAsItReadsTheTables", true, true, "U62\\rU\\r"},
    {"AClientsDisplayOnInItsFolderListing", false, false, "UC00\\rU\\r"},
    {"AClientsDisplayOnInAnInteractiveStart", false, true, "UC00\\rU\\r"},
};

INSTANTIATE_TEST_SUITE_P(Checks, CutCheck, ::testing::ValuesIn(kCheckCuts),
                         [](const ::testing::TestParamInfo<CheckCut>& i) {
                           return std::string(i.param.name);
                         });

// The operator's table save into a host file, cut by a client's break in
// its dialog or in its "Over Write ?" box: the save's reset after the cut
// still reaches the device, but the cut save writes nothing. In Edit mode
// the save asks nothing of the device, and writes nothing all the same.
TEST_F(Cut, AWindowTableSaveCutInItsDialogWritesNoFile) {
  const struct {
    const char* where;
    bool edit_mode;
    bool over_write;
  } rows[] = {
      {"in its dialog", false, false},
      {"in its Over Write box", false, true},
      {"in Edit mode, in its dialog", true, false},
      {"in Edit mode, in its Over Write box", true, true},
  };
  for (const auto& [where, edit_mode, over_write] : rows) {
    SCOPED_TRACE(where);
    const Exchange x{
        .name = "WindowTableSave", .road = Road::kTcp, .device = Tree_Device, .told = Any_Box};
    Open(x);
    On_Tab(*this, params::kTabBasic);
    st().Edit_Mode = edit_mode ? 1 : 0;
    const fs::path file = Host(*this, "T.PRM");
    fs::remove(file);
    if (over_write) std::ofstream(file, std::ios::binary) << "KEPT";
    st().Dir_Func62 = dir.path().string();
    const std::string reset = Reset();
    const auto the_break = [this] { EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")})); };
    In_Modal(*this, app->remote().hooks().File_Dialog, [this, over_write = over_write, the_break] {
      if (!over_write) the_break();
      hostfile::File& d = host->file();
      d.Text1.SetText("T.PRM");
      d.File_RW.UserClick();
      // A save that failed leaves its dialog to the operator.
      if (d.IsLoaded()) d.CANCEL.UserClick();
    });
    boxes.shown.clear();
    boxes.while_open = [&](const platform::ShownBox& box) {
      if (common::Has(box.text, "Over Write")) the_break();
    };
    const std::size_t from = bytes.sent.size();
    app->remote().HD_To_Save.UserClick();
    boxes.while_open = nullptr;
    loop->WaitUntil([] { return false; }, 10);
    EXPECT_TRUE(Only_Resets(bytes.sent.substr(from), reset));
    if (over_write) {
      EXPECT_TRUE(testsupport::ReadAll(file) == "KEPT") << "the host file was replaced";
    } else {
      EXPECT_FALSE(fs::exists(file)) << "a host file was written";
    }
    EXPECT_EQ(Any_Box(*this), kTimeOut);
    EXPECT_FALSE(st().Op_Held);
    EXPECT_EQ(st().Exec_Code, 0);
    // The clients' calls run on a window in REMOTE mode.
    st().Edit_Mode = 0;
    Next_Runs(x);
    No_Protocol_Errors();
  }
}

// A file read whose device file is Marks_Bulk(): the exchange, its command
// as the device takes it, and where the host keeps the file.
struct MarksRead {
  Exchange x;
  const char* command;
  std::function<fs::path(CutBench&)> kept;
};

void PrintTo(const MarksRead& r, std::ostream* os) { *os << r.x.name; }

const MarksRead kMarksReads[] = {
    {Full_Path_Read(Marks_Bulk, false), "UC21", [](CutBench& t) { return Host(t, "Old.bin"); }},
    {File_Area_Read(Marks_Bulk, false), "U4A",
     [](CutBench& t) { return Host(t, "back") / "BIG.BIN"; }},
    {Qim_Folder_Save(Marks_Bulk, false), "UB8",
     [](CutBench& t) { return Host(t, "saved") / "ABC.QIM" / "A.HEX"; }},
};

std::size_t Acks(const std::string& sent) {
  return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), '@'));
}

class CutRead : public CutBench, public ::testing::WithParamInterface<MarksRead> {};

// A read cut as the device starts sending the file: what arrives meanwhile is
// the file's data, not the device's answer, and none of it is acknowledged.
TEST_P(CutRead, AcknowledgesNoneOfTheFilesBytes) {
  const MarksRead& r = GetParam();
  Open(r.x);
  const Outcome alone = Go(r.x, {});
  ASSERT_TRUE(alone.result) << alone.text;
  EXPECT_TRUE(testsupport::ReadAll(r.kept(*this)) == Marks_Bulk());
  No_Protocol_Errors();
  const std::string reset = Reset();

  Open(r.x);
  Plan p;
  p.cut = true;
  p.burst = -1;
  p.upon = r.command;
  p.alone_ms = alone.took;
  p.during_pause = {{"led_disp1", {S("RACE LINE 123456")}}};
  const Outcome o = Go(r.x, p);
  ASSERT_TRUE(o.running);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.text, kTimeOut);
  EXPECT_LE(o.unwound, kUnwound);
  ASSERT_EQ(o.answers.size(), 1u);
  EXPECT_EQ(o.answers[0].text, "Busy");
  EXPECT_TRUE(Only_Resets(o.after, reset));
  // Once: the attention is answered whatever the file's bytes read as.
  EXPECT_EQ(Whole_Resets(o.after, reset), 1u) << o.after;
  // Beyond the reset's own, only the answer's end mark is owed its "@", when
  // the rest of the file reached the host before the reset.
  EXPECT_LE(Acks(o.after), Acks(reset) + 1) << o.after.substr(0, 200);
  No_Protocol_Errors();
  Next_Runs(r.x);
}

INSTANTIATE_TEST_SUITE_P(Reads, CutRead, ::testing::ValuesIn(kMarksReads),
                         [](const ::testing::TestParamInfo<MarksRead>& i) {
                           return std::string(i.param.x.name);
                         });

}  // namespace
