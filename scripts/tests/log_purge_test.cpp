// The log file purge dialog against the simulated programmer's log area:
// the listing at load, purges of several files in list order, a refusal
// part way, a client's purge, and the claim.
#include "scripts/log_purge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hostfile/host_file.h"
#include "mainwin/tests/app_bench.h"
#include "scripts/tests/traced_bench.h"
#include "scripts/tests/when_active.h"

namespace scripts {
namespace {

using Lines = std::vector<std::string>;

class LogPurge : public TracedBench {
 protected:
  void SetUp() override { Begin({"A.LOG", "B.LOG", "C.LOG", "D.LOG"}); }
  void Begin(std::vector<std::string> logs) {
    host.reset();
    devsim::Config c;
    c.log_files = std::move(logs);
    Start_Traced(c);
    ASSERT_EQ(app->state().Comm_Err, 0);
    host = std::make_unique<hostfile::HostFile>(*app);
    Install_frmPurgeLogFile(*app);
    boxes.shown.clear();
  }
  ~LogPurge() override { host.reset(); }
  frmPurgeLogFile& dlg() { return app->forms().Get<frmPurgeLogFile>(); }
  Lines Listed() {
    Lines out;
    for (int i = 0; i < dlg().lstLogFile.ListCount(); ++i) out.push_back(dlg().lstLogFile.List(i));
    return out;
  }
  // The purge commands among what the host sent, in order.
  Lines Purges() {
    Lines out;
    const std::string sent = Sent();
    for (std::size_t at = sent.find("UCA5"); at != std::string::npos;
         at = sent.find("UCA5", at + 1))
      out.push_back(sent.substr(at, sent.find("\\r\\r", at) + 4 - at));
    return out;
  }

  std::unique_ptr<hostfile::HostFile> host;
};

TEST_F(LogPurge, SelectedFilesGoInListOrder) {
  dlg().Load();
  ASSERT_EQ(Listed(), (Lines{"A.LOG", "B.LOG", "C.LOG", "D.LOG"}));
  trace_text.str("");
  for (int i : {3, 0, 2}) dlg().lstLogFile.SetSelected(i, true);
  dlg().cmdPurge_Click();
  EXPECT_EQ(Purges(), (Lines{"UCA5A.LOG\\rU\\r\\r", "UCA5C.LOG\\rU\\r\\r", "UCA5D.LOG\\rU\\r\\r"}));
  EXPECT_EQ(Boxes(), (Lines{"Purge Log File: Purge of log files was finished."}));
  EXPECT_EQ(boxes.shown[0].style, platform::kMbOk);
  EXPECT_EQ(Listed(), (Lines{"B.LOG"}));
  EXPECT_EQ(device->state().log_files, (Lines{"B.LOG"}));
  EXPECT_TRUE(dlg().IsLoaded());
  EXPECT_TRUE(dlg().cmdPurge.Enabled());
  EXPECT_EQ(state().Exec_Code, 0);
  EXPECT_TRUE(device->protocol_errors().empty());
}

// A refusal of the second file closes the dialog: the first stays
// deleted, the third is not tried. The device refuses in place of the last
// echo, so the text comes as the sender's failure.
TEST_F(LogPurge, RefusalPartWayClosesTheDialog) {
  dlg().Load();
  std::erase(device->state().log_files, "B.LOG");  // gone since the listing
  trace_text.str("");
  for (int i : {0, 1, 2}) dlg().lstLogFile.SetSelected(i, true);
  dlg().cmdPurge_Click();
  EXPECT_EQ(Purges(), (Lines{"UCA5A.LOG\\rU\\r\\r", "UCA5B.LOG\\rU\\r\\r"}));
  EXPECT_EQ(Boxes(), (Lines{"Purge Log File: 330:Log File not found"}));
  EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
  EXPECT_FALSE(dlg().IsLoaded());
  EXPECT_EQ(device->state().log_files, (Lines{"C.LOG", "D.LOG"}));
  EXPECT_EQ(state().Exec_Code, 0);
}

TEST_F(LogPurge, NothingSelectedSendsNothing) {
  dlg().Load();
  trace_text.str("");
  dlg().cmdPurge_Click();
  EXPECT_EQ(Purges(), Lines{});
  EXPECT_EQ(Boxes(), (Lines{"Purge Log File: Select Log File!"}));
  EXPECT_EQ(boxes.shown[0].style, platform::kMbExclamation);
  EXPECT_TRUE(dlg().cmdPurge.Enabled());
  EXPECT_TRUE(dlg().cmdCancel.Enabled());
}

TEST_F(LogPurge, FullListingFillsTheList) {
  Lines logs;
  for (int i = 0; i < 2048; ++i) logs.push_back("L" + std::to_string(i) + ".LOG");
  Begin(logs);
  dlg().Load();
  ASSERT_EQ(dlg().lstLogFile.ListCount(), 2048);
  EXPECT_EQ(dlg().lstLogFile.List(2047), "L2047.LOG");
}

// A client loads it hidden and deletes a named file: no listing, no box.
TEST_F(LogPurge, ClientDeletesWithoutListing) {
  state().Exec_Code = 3237;
  state().Disp_Mode = false;
  trace_text.str("");
  dlg().Load();
  EXPECT_EQ(dlg().lstLogFile.ListCount(), 0);
  EXPECT_EQ(Sent().find("UCA3"), std::string::npos);
  struct Case {
    const char* name;
    bool ok;
    const char* result;
  } cases[] = {
      {"C.LOG", true, ""},
      {"C.LOG", false, "330:Log File not found"},
      // A CR would end the line and start another command.
      {"A.LOG\rUCA6", false, "126:Log file access error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state().Com_Err_Msg.clear();
    bool ok = !c.ok;
    dlg().FCA5_Exec(c.name, ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(state().Com_Err_Msg, c.result);
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(device->state().log_files, (Lines{"A.LOG", "B.LOG", "D.LOG"}));
  EXPECT_EQ(state().Exec_Code, 3237);
}

// Purge pressed while a client's operation runs sends nothing and leaves
// its code; the dialog stays ready.
TEST_F(LogPurge, PurgeDuringAClientsOperationKeepsItsClaim) {
  dlg().Load();
  dlg().lstLogFile.SetSelected(0, true);
  While_Client_Holds(3237, [&] { dlg().cmdPurge_Click(); });
  EXPECT_EQ(Purges(), Lines{});
  EXPECT_TRUE(dlg().IsLoaded());
  EXPECT_TRUE(dlg().cmdPurge.Enabled());
}

// Shown by the operator's button, which holds the code for the showing:
// the dialog never gives it back itself.
TEST_F(LogPurge, ShownUnderTheOpenersClaim) {
  state().Exec_Code = -1;
  WhenActive when(app->forms(), *loop, [this] {
    EXPECT_EQ(Listed().size(), 4u);
    dlg().lstLogFile.SetSelected(1, true);
    dlg().cmdPurge.UserClick();
    EXPECT_EQ(state().Exec_Code, -1);
    dlg().cmdCancel.UserClick();
  });
  Show_frmPurgeLogFile(*app);
  EXPECT_EQ(state().Exec_Code, -1);
  EXPECT_EQ(device->state().log_files, (Lines{"A.LOG", "C.LOG", "D.LOG"}));
}

}  // namespace
}  // namespace scripts
