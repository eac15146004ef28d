// The commands of a QSV script run against the simulated programmer: check
// and start, the status poll with its pieces, end marks and refusals, and
// the break.
#include "devfs/qsv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devfs/tests/folder_bench.h"

namespace devfs {
namespace {

using Msgs = std::vector<std::string>;

class QsvRun : public foldertest::FolderBench {
 protected:
  void SetUp() override { Begin(); }
  void Begin(devsim::QsvPace pace = {}) {
    devsim::Config c;
    c.qsv = pace;
    StartTree(foldertest::kTree, c);
    ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
    boxes.shown.clear();
    state().Exec_Code = -1;
  }
  QsvCommands& qsv() { return service->qsv(); }
  // Polls every `every` ms until the end mark or a failure; the pieces seen.
  Msgs PollToEnd(platform::Millis every, int limit = 200) {
    Msgs seen;
    for (int i = 0; i < limit; ++i) {
      RunFor(every);
      if (!qsv().QSV_Status_Get()) {
        seen.push_back("false:" + qsv().QSV_Msg);
        return seen;
      }
      if (!qsv().QSV_Msg.empty()) seen.push_back(qsv().QSV_Msg);
      if (qsv().QSV_Msg == "[C]" || qsv().QSV_Msg == "[D]") return seen;
    }
    return seen;
  }
  // Attention handshakes (ESC) among the escaped host bytes.
  static int Escapes(const std::string& host) {
    int n = 0;
    for (std::size_t at = host.find("\\x1b"); at != std::string::npos;
         at = host.find("\\x1b", at + 1))
      ++n;
    return n;
  }
  std::vector<std::string> Files(const char* folder) {
    std::vector<std::string> out;
    for (const devsim::FsNode& n : device->state().files.Folder({folder})->children)
      if (!n.folder) out.push_back(n.name);
    return out;
  }
};

TEST_F(QsvRun, LinesGoOutAsTyped) {
  struct Case {
    const char* what;
    bool check;  // UC31, else UC30
    const char* path;
    const char* index;
    bool ok;
    const char* sent;  // "" nothing
    const char* box;
  } cases[] = {
      {"start", false, ":\\Q\\RUN.QSV", "1", true, "UC30:\\Q\\RUN.QSV/1\rU\r", ""},
      {"check", true, ":\\Q\\RUN.QSV", " ", true, "UC31:\\Q\\RUN.QSV/ \rU\r", ""},
      {"check of a missing script", true, ":\\Q\\NONE.QSV", "1", false, "UC31:\\Q\\NONE.QSV/1\rU\r",
       "Movra ERROR: 310:Script not found"},
      // A CR would end the line early and type the rest as a new command.
      {"CR in the path", false, ":\\Q\\RUN.QSV\rUC12:\\Q", "1", false, "",
       "Movra ERROR: 1066:Full Path Error!"},
      {"LF in the index", true, ":\\Q\\RUN.QSV", "1\n", false, "",
       "Movra ERROR: 1066:Full Path Error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    trace_text.str("");
    state().Err_Msg.clear();
    const bool ok = c.check ? qsv().UC31_Exec(c.path, c.index) : qsv().UC30_Exec(c.path, c.index);
    EXPECT_EQ(ok, c.ok);
    const std::string host = HostBytes();
    if (*c.sent)
      EXPECT_NE(host.find(devsim::Trace::Escape(c.sent)), std::string::npos) << host;
    else
      EXPECT_EQ(host.find("UC3"), std::string::npos) << host;
    EXPECT_EQ(Boxes(), *c.box ? Msgs{c.box} : Msgs{});
    if (!c.check && ok) PollToEnd(500);
  }
  EXPECT_EQ(device->state().qsv.starts, 1);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QsvRun, PollsFollowTheRunToItsEnd) {
  ASSERT_TRUE(qsv().UC30_Exec(":\\Q\\RUN.QSV", "1"));
  EXPECT_EQ(device->state().qsv.last_index, "1");
  // The first unit finishes half way, the second at the end; the device
  // writes the run's log into the script's folder.
  const Msgs seen = PollToEnd(500);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "[0101]");
  EXPECT_EQ(seen[seen.size() - 2], "[0202]");
  EXPECT_EQ(seen.back(), "[C]");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "[0201]"), seen.end());
  EXPECT_EQ(Files("Q"), (Msgs{"NOTE.TXT", "RUN.QSV", "00000000.LOG"}));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(device->protocol_errors().empty());
}

// All pieces in one read: the last is taken and the end mark waits for the
// next poll; later polls find nothing and acknowledge nothing more.
TEST_F(QsvRun, CoalescedPiecesLeaveTheEndMarkForTheNextPoll) {
  ASSERT_TRUE(qsv().UC30_Exec(":\\Q\\RUN.QSV", "1"));
  trace_text.str("");
  RunFor(5000);
  ASSERT_TRUE(qsv().QSV_Status_Get());
  EXPECT_EQ(qsv().QSV_Msg, "[0202]");
  EXPECT_EQ(qsv().QSV_Reply, "[C]\r\n");
  for (const char* next : {"[C]", "", "", ""}) {
    RunFor(500);
    EXPECT_TRUE(qsv().QSV_Status_Get());
    EXPECT_EQ(qsv().QSV_Msg, next);
  }
  RunFor(50);
  EXPECT_EQ(HostBytes(), "@");
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QsvRun, PieceCutInTwoWaitsForItsEnd) {
  devsim::QsvPace pace;
  pace.status_ms = 1000;
  Begin(pace);
  device->Inject(devsim::ReplyFault{"UC30", 3, devsim::ReplyFault::Action::kSplit, 300});
  ASSERT_TRUE(qsv().UC30_Exec(":\\Q\\RUN.QSV", "1"));
  RunFor(1100);
  ASSERT_TRUE(qsv().QSV_Status_Get());
  EXPECT_EQ(qsv().QSV_Msg, "");
  EXPECT_EQ(qsv().QSV_Reply, "[01");
  RunFor(400);
  ASSERT_TRUE(qsv().QSV_Status_Get());
  EXPECT_EQ(qsv().QSV_Msg, "[0101]");
  EXPECT_EQ(PollToEnd(500).back(), "[C]");
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QsvRun, EndMarkSplitAcrossReadsIsAcknowledgedOnce) {
  devsim::QsvPace pace;
  pace.run_ms = 1000;
  pace.status_ms = 1000;
  Begin(pace);
  // "[0202][C]": cut inside the end mark.
  device->Inject(devsim::ReplyFault{"UC30", 7, devsim::ReplyFault::Action::kSplit, 600});
  ASSERT_TRUE(qsv().UC30_Exec(":\\Q\\RUN.QSV", "1"));
  trace_text.str("");
  EXPECT_EQ(PollToEnd(400), (Msgs{"[0202]", "[C]"}));
  RunFor(1000);
  EXPECT_TRUE(qsv().QSV_Status_Get());
  RunFor(50);
  EXPECT_EQ(HostBytes(), "@");
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QsvRun, RefusalIsReportedOnce) {
  struct Case {
    const char* what;
    std::int16_t exec_code;
    Msgs boxes;
    const char* client;
  } cases[] = {
      {"operator", -1, {"Movra ERR: 320:Unit Abort"}, ""},
      {"client", 3120, {}, "320:Unit Abort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::QsvPace pace;
    pace.run_refusal = "320:Unit Abort";
    Begin(pace);
    state().Exec_Code = c.exec_code;
    state().Com_Err_Msg.clear();
    const int beeps = app->forms().BeepCount();
    ASSERT_TRUE(qsv().UC30_Exec(":\\Q\\RUN.QSV", "1"));
    const std::size_t resets = HostBytes().size();
    for (int i = 0; i < 3; ++i) {
      RunFor(500);
      EXPECT_FALSE(qsv().QSV_Status_Get());
      EXPECT_EQ(qsv().QSV_Msg, "320:Unit Abort");
      EXPECT_EQ(state().Com_Err_Msg, c.client);
    }
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(app->forms().BeepCount() - beeps, c.exec_code < 0 ? 1 : 0);
    // One attention handshake after the refusal, none for the later polls.
    const std::string after = HostBytes().substr(resets);
    EXPECT_EQ(Escapes(after), 1) << after;
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

TEST_F(QsvRun, BreakEndsTheRunEarly) {
  ASSERT_TRUE(qsv().UC30_Exec(":\\Q\\RUN.QSV", " "));
  RunFor(600);
  ASSERT_TRUE(qsv().QSV_Status_Get());
  EXPECT_EQ(qsv().QSV_Msg, "[0101]");
  RunFor(50);
  trace_text.str("");
  qsv().QSV_Break_Send();
  RunFor(50);
  EXPECT_EQ(HostBytes(), "[BREAK]");
  // The device's "[BREAK]" is a piece of odd length: dropped.
  EXPECT_EQ(PollToEnd(300), (Msgs{"[C]"}));
  EXPECT_EQ(device->state().qsv.breaks, 1);
  EXPECT_EQ(Files("Q"), (Msgs{"NOTE.TXT", "RUN.QSV", "00000000.LOG"}));
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QsvRun, PowerChecksAnswerAfterTheirCommand) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    RunFor(50);
    trace_text.str("");
    ASSERT_TRUE(on ? qsv().UC60_Exec() : qsv().UC61_Exec());
    EXPECT_EQ(HostBytes(), devsim::Trace::Escape(on ? "UC60\rU\r" : "UC61\rU\r"));
    EXPECT_EQ(PollToEnd(100), (Msgs{"[C]"}));
  }
  EXPECT_EQ(device->state().qsv.power_checks, 2);
  EXPECT_TRUE(device->protocol_errors().empty());
}

// A device that keeps sending without closing a piece or refusing: what is
// kept between polls stays bounded, and the poll gives up with a time-out
// and the attention handshake, which ends the command.
TEST_F(QsvRun, ReplyWithoutAnEndIsCutOff) {
  const std::string chunk(64 * 1024, '0');
  device->RegisterText('U', "C30", [chunk](devsim::Device& d, const devsim::Command&) {
    auto more = std::make_shared<std::function<void()>>();
    *more = [&d, chunk, weak = std::weak_ptr<std::function<void()>>(more)] {
      d.Answer(chunk);
      if (auto again = weak.lock()) d.After(100, *again);
    };
    d.After(100, *more);
    // The command owns the loop until the host ends it.
    d.Capture([more](char) {});
  });
  ASSERT_TRUE(qsv().UC30_Exec(":\\Q\\RUN.QSV", "1"));
  const int beeps = app->forms().BeepCount();
  const std::size_t sent = HostBytes().size();
  std::size_t longest = 0;
  bool failed = false;
  for (int i = 0; i < 20 && !failed; ++i) {
    RunFor(1000);
    failed = !qsv().QSV_Status_Get();
    longest = std::max(longest, qsv().QSV_Reply.size());
    if (!failed) {
      EXPECT_EQ(qsv().QSV_Msg, "");
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_LE(longest, kQsvReplyBound);
  EXPECT_EQ(qsv().QSV_Msg, "111:Movra Time Out 01");
  EXPECT_EQ(Boxes(), (Msgs{"Movra ERR: 111:Movra Time Out 01"}));
  EXPECT_EQ(app->forms().BeepCount() - beeps, 1);
  EXPECT_GE(Escapes(HostBytes().substr(sent)), 1);
  EXPECT_FALSE(device->Running());
}

TEST_F(QsvRun, LostLinkFailsThePoll) {
  ASSERT_TRUE(qsv().UC30_Exec(":\\Q\\RUN.QSV", "1"));
  app->Winsock1().Close();
  RunFor(500);
  EXPECT_FALSE(qsv().QSV_Status_Get());
  EXPECT_EQ(qsv().QSV_Msg, "110:Can not Connected to Movra. 01");
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes()[0], "Movra ERR: 110:Can not Connected to Movra. 01");
}

}  // namespace
}  // namespace devfs
