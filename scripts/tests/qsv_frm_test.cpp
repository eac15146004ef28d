// The QSV dialog against the simulated programmer on the virtual clock:
// runs with status polling at the chosen interval, the power checks, the
// break, the run time-out, the log entry in the tree and the claim.
#include "scripts/qsv_frm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "devfs/qsv.h"
#include "devfs/tests/folder_bench.h"

namespace scripts {
namespace {

using Lines = std::vector<std::string>;

class QsvDialog : public foldertest::FolderBench {
 protected:
  void SetUp() override { Begin(); }
  void Begin(devsim::QsvPace pace = {}) {
    devsim::Config c;
    c.qsv = pace;
    StartTree(foldertest::kTree, c);
    ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
    Install_QSV_frm(*app, *service);
    boxes.shown.clear();
  }
  QSV_frm& dlg() { return app->forms().Get<QSV_frm>(); }
  // The operator opened the script's folder in the tree.
  void Open_Q() {
    common::TreeNodes& n = nodes();
    for (int i = 0; i < n.V_Count; ++i)
      if (n.V_Node[static_cast<std::size_t>(i)].node_text == "Q") {
        ASSERT_TRUE(folders().Folder_Level_Load(":\\Q", "V", i));
        window().Tree_Disp();
        return;
      }
    FAIL() << "no folder Q";
  }
  // The script clicked in the tree.
  void Pick(const std::string& path) { dlg().QSV_path = path; }
  Lines List() {
    Lines out;
    for (int i = 0; i < dlg().List1.ListCount(); ++i) out.push_back(dlg().List1.List(i));
    return out;
  }
  // Runs fn once at ms from now, while a handler waits.
  void At(platform::Millis ms, std::function<void()> fn) {
    auto t = std::make_shared<platform::Timer>(*loop, ms);
    // The list owns the timer; a copy in its own callback would keep it alive for good.
    t->OnTick = [raw = t.get(), fn] {
      raw->SetEnabled(false);
      fn();
    };
    t->SetEnabled(true);
    timers_.push_back(t);
  }
  // Runs fn as soon as the device has started a script.
  void After_Start(std::function<void()> fn) {
    auto t = std::make_shared<platform::Timer>(*loop, 10);
    t->OnTick = [this, raw = t.get(), fn] {
      if (device->state().qsv.starts == 0) return;
      raw->SetEnabled(false);
      fn();
    };
    t->SetEnabled(true);
    timers_.push_back(t);
  }
  int Count(const std::string& what) {
    const std::string host = HostBytes();
    int n = 0;
    for (std::size_t at = host.find(what); at != std::string::npos; at = host.find(what, at + 1))
      ++n;
    return n;
  }
  // The trace's bursts in order: who sent them and their bytes, escaped.
  struct Burst {
    bool host;
    std::string bytes;
  };
  using Bursts = std::vector<Burst>;
  Bursts Trace_Bursts() const {
    Bursts out;
    std::istringstream lines(trace_text.str());
    for (std::string line; std::getline(lines, line);) {
      for (const bool host : {true, false}) {
        const std::string tag = host ? "H>D \"" : "D>H \"";
        const std::size_t at = line.find(tag);
        if (at != std::string::npos && line.size() > at + tag.size())
          out.push_back({host, line.substr(at + tag.size(), line.size() - at - tag.size() - 1)});
      }
    }
    return out;
  }
  bool FileSystem_Has(const std::string& folder, const std::string& name) {
    for (const devsim::FsNode& n : device->state().files.Folder({folder})->children)
      if (n.name == name) return true;
    return false;
  }
  static bool Host_Sent_Before(const Bursts& b, std::size_t i, const std::string& what) {
    std::string host;
    for (std::size_t k = 0; k < i; ++k)
      if (b[k].host) host += b[k].bytes;
    return host.find(what) != std::string::npos;
  }
  std::vector<std::shared_ptr<platform::Timer>> timers_;
};

TEST_F(QsvDialog, LoadPreparesTheControls) {
  QSV_frm& d = dlg();
  d.Load();
  EXPECT_EQ(d.Caption(), "QSV");
  ASSERT_EQ(d.Combo1.ListCount(), 20);
  EXPECT_EQ(d.Combo1.List(0), "0.5sec");
  EXPECT_EQ(d.Combo1.List(1), "1.0sec");
  EXPECT_EQ(d.Combo1.List(19), "10.0sec");
  EXPECT_EQ(d.Combo1.ListIndex(), 0);
  EXPECT_FALSE(d.Break_btn.Enabled());
  EXPECT_EQ(d.Check1.Value(), 0);
  EXPECT_EQ(d.Text1.Text(), "");
}

TEST_F(QsvDialog, RunShowsUnitsAndAddsTheLogToTheTree) {
  Open_Q();
  Pick(":\\Q\\RUN.QSV");
  dlg().Exec_btn_Click();
  EXPECT_TRUE(boxes.shown.empty()) << Boxes()[0];
  EXPECT_EQ(List(), (Lines{"ECU-1:Pass", "ECU-2:Pass"}));
  // An empty index box sends a blank.
  EXPECT_EQ(device->state().qsv.last_index, " ");
  EXPECT_EQ(Count("UC60") + Count("UC61"), 0);
  // The tree holds the log the device wrote, and the script stays selected.
  std::vector<std::string> files;
  for (const devsim::FsNode& n : device->state().files.Folder({"Q"})->children)
    files.push_back(n.name);
  EXPECT_NE(std::find(files.begin(), files.end(), "00000000.LOG"), files.end());
  const std::vector<std::string> level2 = Level(2);
  EXPECT_NE(std::find(level2.begin(), level2.end(), "00000000.LOG"), level2.end());
  const platform::TreeNode sel = window().TreeView1.SelectedItem();
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel.Text(), "RUN.QSV");
  EXPECT_TRUE(dlg().Exec_btn.Enabled());
  EXPECT_FALSE(dlg().Break_btn.Enabled());
  EXPECT_TRUE(device->protocol_errors().empty());
}

// The log name is the first number no file of the folder carries exactly.
TEST_F(QsvDialog, LogNameSkipsNumbersTaken) {
  struct Case {
    std::vector<std::string> present;
    const char* added;
  } cases[] = {
      {{}, "00000000.LOG"},
      {{"00000000.LOG", "00000002.LOG"}, "00000001.LOG"},
      // Lower case takes no number; nor does a name of another length.
      {{"00000000.LOG", "0000000a.LOG", "00000001.LOGX"}, "00000001.LOG"},
  };
  for (const Case& c : cases) {
    std::string tree = foldertest::kTree;
    for (const std::string& f : c.present) tree += "Q\\" + f + "\n";
    StartTree(tree);
    Install_QSV_frm(*app, *service);
    Pick(":\\Q\\RUN.QSV");
    common::TreeNodes& n = nodes();
    int q = -1;
    for (int i = 0; i < n.V_Count; ++i)
      if (n.V_Node[static_cast<std::size_t>(i)].node_text == "Q") q = i;
    ASSERT_GE(q, 0);
    // Give the folder its listed files without a device listing.
    for (const std::string& f : c.present) {
      common::Node_data& e = n.E_Node[static_cast<std::size_t>(n.E_Count)];
      e = common::Node_data{};
      e.node_text = f;
      e.folder_flag = false;
      e.parent_num = q;
      n.V_Node[static_cast<std::size_t>(q)].child_num.resize(
          static_cast<std::size_t>(n.V_Node[static_cast<std::size_t>(q)].child_count));
      n.V_Node[static_cast<std::size_t>(q)].child_num.push_back(n.E_Count);
      ++n.V_Node[static_cast<std::size_t>(q)].child_count;
      ++n.E_Count;
    }
    const std::vector<std::string> before = Level(2);
    dlg().qsv_log();
    std::vector<std::string> after = Level(2);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(std::find(after.begin(), after.end(), c.added), after.end()) << c.added;
  }
}

TEST_F(QsvDialog, StatusLinesNameEachUnit) {
  struct Case {
    const char* results;
    Lines lines;
  } cases[] = {
      {"0102", {"ECU-1:Executing", "ECU-2:Pass"}},
      {"05", {"ECU-1:"}},
      {"030402", {"ECU-1:Error", "ECU-2:Retry", "ECU-3:Pass"}},
      {"020202020202020202020204",
       {"ECU-1:Pass", "ECU-2:Pass", "ECU-3:Pass", "ECU-4:Pass", "ECU-5:Pass", "ECU-6:Pass",
        "ECU-7:Pass", "ECU-8:Pass", "ECU-9:Pass", "ECU-10:Pass", "ECU-11:Pass", "ECU-12:Retry"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.results);
    devsim::QsvPace pace;
    pace.results = c.results;
    Begin(pace);
    Pick(":\\Q\\RUN.QSV");
    dlg().Exec_btn_Click();
    EXPECT_EQ(List(), c.lines);
  }
}

// The poll comes every (entry + 2) half-seconds. A run that ends at once
// sends its last piece and end mark together: the first poll takes the
// piece, the second the end mark.
TEST_F(QsvDialog, PollIntervalFollowsTheList) {
  struct Case {
    int entry;
    platform::Millis end_seen;
  } cases[] = {{0, 2000}, {1, 3000}, {19, 21000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    devsim::QsvPace pace;
    pace.run_ms = 0;
    Begin(pace);
    Pick(":\\Q\\RUN.QSV");
    dlg().Load();
    dlg().Combo1.SetListIndex(c.entry);
    const platform::Millis start = loop->Now();
    dlg().Exec_btn_Click();
    const platform::Millis took = loop->Now() - start;
    EXPECT_GE(took, c.end_seen);
    EXPECT_LT(took, c.end_seen + 600);
  }
}

TEST_F(QsvDialog, BreakIsSentOnceAndTheRunEndsOnTheDevicesMark) {
  devsim::QsvPace pace;
  pace.run_ms = 60000;
  Begin(pace);
  Pick(":\\Q\\RUN.QSV");
  dlg().Load();
  At(2000, [this] {
    EXPECT_TRUE(dlg().Break_btn.Enabled());
    EXPECT_FALSE(dlg().Close_btn.Enabled());
    dlg().Break_btn_Click();
    EXPECT_FALSE(dlg().Break_btn.Enabled());
    dlg().Break_btn_Click();
  });
  const platform::Millis start = loop->Now();
  dlg().Exec_btn_Click();
  EXPECT_LT(loop->Now() - start, 5000);
  RunFor(50);
  EXPECT_EQ(Count("[BREAK]"), 1);
  EXPECT_EQ(device->state().qsv.breaks, 1);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(dlg().Close_btn.Enabled());
}

// The device takes a break only while its run goes on, and wants its end
// mark's "@" before anything else: the break goes out within one poll of
// the press, and a press that comes after the end mark arrived sends none.
TEST_F(QsvDialog, BreakNeverFollowsTheEndMark) {
  struct Case {
    const char* what;
    platform::Millis run_ms;
    platform::Millis press;  // after the device started the run
    bool sent;
  } cases[] = {
      {"mid-run", 60000, 1500, true},
      // Polls come every second; the end mark arrives at 2.5 s.
      {"end mark arrived, not yet polled", 2500, 2750, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::QsvPace pace;
    pace.run_ms = c.run_ms;
    Begin(pace);
    trace_text.str("");
    Open_Q();
    Pick(":\\Q\\RUN.QSV");
    dlg().Load();
    // The device wrote the run's log when it sent the end mark.
    bool ended_at_press = false;
    int breaks_a_poll_later = -1;
    After_Start([&] {
      At(c.press, [&] {
        ended_at_press = FileSystem_Has("Q", "00000000.LOG");
        dlg().Break_btn_Click();
      });
      // One poll interval ("0.5sec": a poll every second) after the press.
      At(c.press + 1000, [&] { breaks_a_poll_later = device->state().qsv.breaks; });
    });
    dlg().Exec_btn_Click();
    RunFor(1500);
    EXPECT_EQ(ended_at_press, !c.sent);
    EXPECT_EQ(Count("[BREAK]"), c.sent ? 1 : 0);
    EXPECT_EQ(breaks_a_poll_later, c.sent ? 1 : 0);
    EXPECT_TRUE(device->protocol_errors().empty()) << device->protocol_errors()[0];
    EXPECT_TRUE(boxes.shown.empty());
    // The run's end mark, then its "@" before any other byte.
    const Bursts b = Trace_Bursts();
    std::size_t end = 0;
    while (end < b.size() && (b[end].host || b[end].bytes.find("[C]") == std::string::npos ||
                              !Host_Sent_Before(b, end, "UC30")))
      ++end;
    ASSERT_LT(end, b.size()) << trace_text.str();
    std::size_t next = end + 1;
    while (next < b.size() && !b[next].host) ++next;
    ASSERT_LT(next, b.size());
    EXPECT_EQ(b[next].bytes.substr(0, 1), "@") << trace_text.str();
    // A normal end: the log entry is in the tree.
    const std::vector<std::string> level2 = Level(2);
    EXPECT_EQ(std::count(level2.begin(), level2.end(), "00000000.LOG"), 1);
  }
}

TEST_F(QsvDialog, RunOutlastingTheDeviceMinutesIsBroken) {
  devsim::QsvPace pace;
  pace.run_ms = 60 * 60000;
  Begin(pace);
  state().Dev_TimeOut = 1;
  Pick(":\\Q\\RUN.QSV");
  const int beeps = app->forms().BeepCount();
  const platform::Millis start = loop->Now();
  dlg().Exec_btn_Click();
  // Broken when the minute count passes Dev_TimeOut + 1.
  EXPECT_GE(loop->Now() - start, 3 * 60000);
  EXPECT_LT(loop->Now() - start, 3 * 60000 + 2000);
  RunFor(50);
  EXPECT_EQ(Count("[BREAK]"), 1);
  EXPECT_EQ(Boxes(), (Lines{"Movra ERROR: 111:Movra Time Out 01"}));
  EXPECT_EQ(boxes.shown[0].style, platform::kMbExclamation);
  EXPECT_EQ(app->forms().BeepCount() - beeps, 1);
  // No power-off check, no log entry.
  const std::vector<std::string> level2 = Level(2);
  EXPECT_EQ(std::count(level2.begin(), level2.end(), "00000000.LOG"), 0);
}

TEST_F(QsvDialog, PowerChecksBracketTheRun) {
  struct Case {
    const char* what;
    bool on, off;
    std::string refusal;  // the power checks' answer
    bool never;           // the power-on check never answers
    int uc60, uc30, uc61;
    Lines boxes;
  } cases[] = {
      {"both", true, true, "", false, 1, 1, 1, {}},
      {"neither", false, false, "", false, 0, 1, 0, {}},
      // An error answer is not judged: the run goes on.
      {"refused", true, false, "330:No Power", false, 1, 1, 0, {}},
      // The wait ends after the function minutes without an answer.
      {"silent", true, true, "", true, 1, 0, 0, {"Movra ERROR: 111:Movra Time Out 01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::QsvPace pace;
    pace.power_refusal = c.refusal;
    Begin(pace);
    trace_text.str("");
    if (c.never) device->Inject(devsim::ReplyFault{"UC60", 0, devsim::ReplyFault::Action::kStop});
    Pick(":\\Q\\RUN.QSV");
    dlg().Load();
    dlg().Check1.SetValue(c.on ? 1 : 0);
    dlg().Check2.SetValue(c.off ? 1 : 0);
    const platform::Millis start = loop->Now();
    dlg().Exec_btn_Click();
    if (c.never) {
      EXPECT_GE(loop->Now() - start, state().Func_TimeOut * 60000);
    }
    EXPECT_EQ(Count("UC60"), c.uc60);
    EXPECT_EQ(Count("UC30"), c.uc30);
    EXPECT_EQ(Count("UC61"), c.uc61);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_TRUE(dlg().Exec_btn.Enabled());
    if (!c.never) {
      EXPECT_TRUE(device->protocol_errors().empty());
    }
  }
}

// Break during the power-on wait ends it; the run starts and is broken at
// its first cycle.
TEST_F(QsvDialog, BreakDuringThePowerOnCheck) {
  devsim::QsvPace pace;
  pace.power_ms = 30000;
  pace.run_ms = 60000;
  Begin(pace);
  Pick(":\\Q\\RUN.QSV");
  dlg().Load();
  dlg().Check1.SetValue(1);
  At(1000, [this] { dlg().Break_btn_Click(); });
  dlg().Exec_btn_Click();
  RunFor(50);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Count("UC30"), 1);
  EXPECT_EQ(Count("[BREAK]"), 2);
  EXPECT_GE(device->state().qsv.breaks, 1);
}

TEST_F(QsvDialog, CheckIsSilentWhenPassed) {
  struct Case {
    const char* path;
    const char* index;
    Lines boxes;
  } cases[] = {
      {":\\Q\\RUN.QSV", "3", {}},
      {":\\Q\\GONE.QSV", "", {"Movra ERROR: 310:Script not found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.shown.clear();
    Pick(c.path);
    dlg().Load();
    dlg().Text1.SetText(c.index);
    dlg().Cehck_btn_Click();
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(device->state().qsv.last_index, *c.index ? c.index : " ");
    EXPECT_TRUE(dlg().Cehck_btn.Enabled());
    EXPECT_TRUE(dlg().Close_btn.Enabled());
  }
  EXPECT_EQ(device->state().qsv.starts, 0);
}

// The opener's claim holds for the whole showing and the dialog gives
// nothing back itself; closing from the title bar while a run polls is
// refused.
TEST_F(QsvDialog, ShowingKeepsTheOpenersClaim) {
  Pick(":\\Q\\RUN.QSV");
  state().Exec_Code = -1;
  bool closed_early = true;
  loop->Post([&] {
    At(1500, [&] {
      dlg().UserClose();
      closed_early = !dlg().IsShown();
    });
    dlg().Exec_btn_Click();
    EXPECT_EQ(state().Exec_Code, -1);
    dlg().UserClose();
  });
  Show_QSV_frm(*app);
  EXPECT_FALSE(closed_early);
  EXPECT_FALSE(dlg().IsLoaded());
  EXPECT_EQ(state().Exec_Code, -1);
}

}  // namespace
}  // namespace scripts
