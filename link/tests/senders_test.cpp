// Echoed sending and reply collection against the simulated programmer on
// the virtual clock, over Ethernet in "@" mode unless a test says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/end_shapes.h"
#include "tests/support/link_bench.h"

namespace devlink {
namespace {

using namespace std::string_literals;
using devsim::Command;
using devsim::Device;
using testsupport::LinkBench;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Commands of the tests: "U3C" completes at once, "U3D" answers a sum
// without an end mark, "U3E" never answers, "U40" is accepted and completes
// 30 seconds later, "U45" is refused a second after its echo.
void RegisterTestCommands(Device& device) {
  device.Register('U', "3C", [](Device& d, const Command&) { d.Complete(); });
  device.Register('U', "3D", [](Device& d, const Command&) {
    d.Answer("[SUM 0012ABCD]\r\n");
    d.Finish();
  });
  device.Register('U', "3E", [](Device&, const Command&) {});
  device.Register('U', "40", [](Device& d, const Command&) {
    d.Accept();
    d.After(30'000, [&d] { d.Complete(); });
  });
  device.Register('U', "45", [](Device& d, const Command&) {
    d.After(1000, [&d] { d.Fail("E50:Not ready"); });
  });
}

class EthernetLink : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestCommands(b.device);
    b.OpenEthernet();
    ASSERT_EQ(b.link.Reset_ESC(), 1);
    ASSERT_TRUE(b.state.At_Mode);
    mark = b.HostBytes().size();
  }
  void TearDown() override { EXPECT_TRUE(b.device.protocol_errors().empty()); }
  // What the device received since the handshake of SetUp.
  std::string Sent() {
    b.RunFor(1);  // the device reads what was last handed to the kernel
    return b.HostBytes().substr(mark);
  }

  LinkBench b;
  std::size_t mark = 0;
};

// ---- Echoed senders ----

using Sender = int (Link::*)(std::string_view);

struct EchoCase {
  const char* name;
  Sender sender;
  std::string line;
  int status;
  std::string err_msg;     // when status is 1
  std::string echo_rest;   // when status is 0
  std::string sent_first;  // what the device got before any handshake
  friend void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }
};

class EchoRules : public EthernetLink, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoRules, StatusMessageAndWhatFollowsTheEcho) {
  const EchoCase& c = GetParam();
  if (c.name == "refusal in place of an echo"s)
    b.device.Inject(devsim::Refusal{"UCA6", "E21:Refused", 4, 1});
  if (std::string(c.name).rfind("refusal of the whole line", 0) == 0)
    b.device.Inject(devsim::Refusal{"U3C", "E30:No log", -1, 1});
  if (std::string(c.name).rfind("missing echo", 0) == 0)
    b.device.Inject(devsim::EchoFault{'A', 0, -1});
  b.state.Err_Msg = "untouched";
  const auto t0 = b.loop->Now();
  EXPECT_EQ((b.link.*c.sender)(c.line), c.status);
  if (c.status == 0) {
    EXPECT_EQ(b.link.link_state().Echo_Rest, c.echo_rest);
    EXPECT_EQ(b.state.Err_Msg, "untouched");
  } else {
    EXPECT_EQ(b.state.Err_Msg, c.err_msg);
  }
  if (c.status == 1 && c.sender == &Link::Command_Send2)
    EXPECT_EQ(Sent(), c.sent_first);  // no handshake after a failure
  else
    EXPECT_EQ(Sent().substr(0, c.sent_first.size()), c.sent_first);
  if (c.err_msg == "111:Movra Time Out 00") {
    EXPECT_GE(b.loop->Now() - t0, 5000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothSenders, EchoRules,
    ::testing::Values(
        EchoCase{"answer sharing a read with the last echo", &Link::Command_Send2, "U3C\rU\r", 0,
                 "", "[C]\r\n", "U3C\rU\r"},
        EchoCase{"answer sharing a read with the whole echo", &Link::Command_Send2A, "U3C\rU\r", 0,
                 "", "[C]\r\n", "U3C\rU\r"},
        EchoCase{"CR alone is echoed as CR LF", &Link::Command_Send2, "\r", 0, "", "", "\r"},
        EchoCase{"CR alone, whole line", &Link::Command_Send2A, "\r", 0, "", "", "\r"},
        EchoCase{"\"<\" in the middle stops the line", &Link::Command_Send2, "UD5\rU\r", 1,
                 "999:Unspported Command.", "", "UD"},
        EchoCase{"\"<\" after the whole line, then the handshake", &Link::Command_Send2A,
                 "UD5\rU\r", 1, "999:Unspported Command.", "", "UD5\rU\r\x1b"},
        EchoCase{"refusal in place of an echo", &Link::Command_Send2, "UCA6\rU\r\r", 1,
                 "E21:Refused", "", "UCA6\r@"},
        EchoCase{"refusal of the whole line", &Link::Command_Send2A, "U3C\rU\r", 1, "E30:No log",
                 "", "U3C\rU\r@\x1b"},
        // The last echo and the refusal behind it arrive in one read.
        EchoCase{"refusal of the whole line, echo by echo", &Link::Command_Send2, "U3C\rU\r", 1,
                 "E30:No log", "", "U3C\rU\r@"},
        EchoCase{"missing echo", &Link::Command_Send2, "UCA6\rU\r\r", 1, "111:Movra Time Out 00",
                 "", "UCA"},
        EchoCase{"missing echo, whole line", &Link::Command_Send2A, "UCA6\rU\r\r", 1,
                 "111:Movra Time Out 00", "", "UCA6\rU\r\r"}),
    [](const auto& info) {
      std::string name;
      for (char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(EthernetLink, OneCharacterLineKeepsTheBlockBehindItsEcho) {
  b.device.config().level = '1';  // the block follows the echo without a NUL
  ASSERT_EQ(b.link.Command_Send2("~"), 0);
  EXPECT_EQ(b.link.link_state().Echo_Rest.size(), 512u);
}

// ---- Collectors: main path, refusal, time-out ----

using Collector = std::string (Link::*)(std::string_view);

struct CollectorCase {
  const char* name;
  Collector collector;
};

const CollectorCase kEchoedCollectors[] = {
    {"Command_Send", &Link::Command_Send},
    {"Command_SendA", &Link::Command_SendA},
    {"Command_Send3", &Link::Command_Send3},
};

TEST_F(EthernetLink, EchoedCollectorsReturnAnAnswerThatCameWithTheEcho) {
  for (const auto& c : kEchoedCollectors) {
    SCOPED_TRACE(c.name);
    const auto t0 = b.loop->Now();
    std::string answer = (b.link.*c.collector)("U3C\rU\r");
    EXPECT_TRUE(Contains(answer, "[C]")) << answer;
    EXPECT_LT(b.loop->Now() - t0, 1000);  // found on the first pass
    EXPECT_FALSE(b.state.D_Pending);
    EXPECT_FALSE(b.link.Timer1.Enabled());
    EXPECT_TRUE(b.boxes.shown.empty());
  }
  // Every end mark was acknowledged (the device checks it) and nothing else.
  EXPECT_EQ(Sent(), "U3C\rU\r@U3C\rU\r@U3C\rU\r@");
}

TEST_F(EthernetLink, CollectorsReportARefusalThenRunTheHandshake) {
  struct Case {
    const char* name;
    Collector collector;
    std::int16_t exec_code;
  } cases[] = {
      {"Command_Send, operator", &Link::Command_Send, -1},
      {"Command_SendA, automation client", &Link::Command_SendA, 65},
      {"Command_Send3, operator", &Link::Command_Send3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.boxes.shown.clear();
    b.state.Com_Err_Msg.clear();
    b.state.Exec_Code = c.exec_code;
    std::size_t before = b.HostBytes().size();
    std::string answer = (b.link.*c.collector)("U45\rU\r");
    EXPECT_TRUE(Contains(answer, "E50:Not ready%")) << answer;
    if (c.exec_code < 1) {
      ASSERT_EQ(b.boxes.shown.size(), 1u);
      EXPECT_EQ(b.boxes.shown[0].text, "E50:Not ready");
      EXPECT_EQ(b.boxes.shown[0].style, platform::kMbCritical);
      EXPECT_EQ(b.boxes.shown[0].title, "Movra ERROR");
    } else {
      EXPECT_TRUE(b.boxes.shown.empty());
      EXPECT_EQ(b.state.Com_Err_Msg, "E50:Not ready");
    }
    // "@" for the refusal, then the handshake.
    EXPECT_EQ(b.HostBytes().substr(before, 8), "U45\rU\r@\x1b");
    EXPECT_TRUE(b.state.At_Mode);
  }
}

TEST_F(EthernetLink, CollectorsTimeOutAfterFuncTimeOutMinutesOfSilence) {
  for (const auto& c : kEchoedCollectors) {
    SCOPED_TRACE(c.name);
    b.state.Err_Msg.clear();
    const auto t0 = b.loop->Now();
    EXPECT_EQ((b.link.*c.collector)("U3E\rU\r"), "");
    EXPECT_EQ(b.loop->Now() - t0, 5 * 60'000);
    EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
    EXPECT_FALSE(b.link.Timer1.Enabled());
    EXPECT_TRUE(b.boxes.shown.empty());
    ASSERT_EQ(b.link.Reset_ESC(), 1);  // ends the silent command on the device
  }
}

// ---- The answer collector ----

TEST(AnswerCollector, EndsOnAMarkEvenSplitAcrossPiecesAndKeepsItsBound) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::size_t bound;
    int ended_after;  // pieces taken when the mark is seen, -1 never
    bool overflow;
  } cases[] = {
      {"mark in one piece", {"12", "3[C]\r\n"}, kAnswerBound, 2, false},
      {"mark split", {"data[", "C", "]"}, kAnswerBound, 3, false},
      {"mark split after a long piece",
       {std::string(5000, 'x') + "[", "D]"},
       kAnswerBound,
       2,
       false},
      {"a lone bracket is no mark", {"[", "X]"}, kAnswerBound, -1, false},
      {"percent", {"E50:Not ready", "%"}, kAnswerBound, 2, false},
      {"no mark", {"abc", "def"}, kAnswerBound, -1, false},
      {"past the bound", {"abcd", "efgh", "[C]"}, 10, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    AnswerCollector answer(text, {"[C]", "[D]", "%"}, c.bound);
    int ended_after = -1;
    bool added = true;
    for (std::size_t i = 0; i < c.pieces.size() && added; ++i) {
      added = answer.Add(c.pieces[i]);
      if (added && ended_after < 0 && answer.Ended()) ended_after = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(ended_after, c.ended_after);
    EXPECT_EQ(answer.Overflowed(), c.overflow);
    EXPECT_LE(text.size(), c.bound);
  }
  // A caller that cuts the text scans it again from its start.
  std::string text = "[C]";
  AnswerCollector answer(text, {"[C]"});
  ASSERT_TRUE(answer.Ended());
  text = "rest";
  answer.Restart();
  EXPECT_FALSE(answer.Ended());
  answer.Add("[C]");
  EXPECT_TRUE(answer.Ended());
}

// A peer that streams without an end mark: the answer stops at its bound,
// the wait ends at once as its time-out (not after the minutes of silence
// that follow the stream) and the device is reset.
TEST_F(EthernetLink, AnAnswerPastItsBoundEndsAsATimeOutAndResetsTheDevice) {
  constexpr std::size_t kChunk = 512 * 1024;
  b.device.Register('U', "3F", [](Device& d, const Command&) {
    for (std::size_t i = 0; i <= kAnswerBound / kChunk + 8; ++i)
      d.After(static_cast<platform::Millis>(10 * (i + 1)),
              [&d] { d.Answer(std::string(kChunk, 'x')); });
  });
  for (const auto& c : kEchoedCollectors) {
    SCOPED_TRACE(c.name);
    b.state.Err_Msg.clear();
    mark = b.HostBytes().size();
    const auto t0 = b.loop->Now();
    EXPECT_EQ((b.link.*c.collector)("U3F\rU\r"), "");
    EXPECT_LT(b.loop->Now() - t0, 60'000);
    EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
    EXPECT_FALSE(b.link.Timer1.Enabled());
    EXPECT_TRUE(Contains(Sent(), "\x1b")) << "no reset sent";
    // The link is usable at once.
    EXPECT_TRUE(Contains((b.link.*c.collector)("U3C\rU\r"), "[C]"));
  }
}

TEST_F(EthernetLink, DataAnswerWithoutEndMarkIsNotAcknowledged) {
  std::string answer = b.link.Command_Send3("U3D\rU\r");
  EXPECT_EQ(answer, "[SUM 0012ABCD]\r\n");
  EXPECT_EQ(Sent(), "U3D\rU\r");
}

TEST_F(EthernetLink, ProgressBarFollowsADeviceToHostTransfer) {
  b.device.Register('U', "42", [](Device& d, const Command&) {
    d.After(1000, [&d] { d.Answer("012345678"); });
    d.After(2000, [&d] { d.Answer("9ABCDEFGH"); });
    d.After(3000, [&d] { d.Complete(); });
  });
  b.state.Func_Name = "FUNC 42";
  b.f5_first = "00001000";
  b.f5_last = "00001009";  // 9 bytes make 27 characters
  std::string answer = b.link.Command_Send("U42\rU\r");
  EXPECT_EQ(answer,
            "012345678"
            "9ABCDEFGH"
            "[C]\r\n");
  EXPECT_EQ(b.progress, (std::vector<int>{0, 33, 67, 85, 100}));
}

TEST_F(EthernetLink, AWindowTimerThatThrowsDoesNotEndTheCollection) {
  b.device.Register('U', "46",
                    [](Device& d, const Command&) { d.After(2000, [&d] { d.Complete(); }); });
  std::vector<std::string> reports;
  b.loop->OnHandlerError = [&](const std::string& what) { reports.push_back(what); };
  int ticks = 0;
  platform::Timer window_timer(*b.loop, 500);
  window_timer.OnTick = [&] {
    if (++ticks == 1) throw std::runtime_error("control error");
  };
  window_timer.SetEnabled(true);
  b.state.Err_Msg.clear();
  EXPECT_EQ(b.link.Command_Send("U46\rU\r"), "[C]\r\n");
  EXPECT_EQ(b.state.Err_Msg, "");
  EXPECT_FALSE(b.link.Timer1.Enabled());
  EXPECT_EQ(reports, std::vector<std::string>{"control error"});
  // The timer that threw goes on ticking.
  const int before = ticks;
  b.RunFor(1000);
  EXPECT_GE(ticks, before + 2);
}

// ---- Un-echoed key strokes ----

TEST_F(EthernetLink, KeyStrokesCollectEchoesAndAnswer) {
  EXPECT_EQ(b.link.Command_Send4("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[C]\r\n");
  EXPECT_EQ(Sent(), "UCA6\rU\r\r@");
}

TEST_F(EthernetLink, RefusedKeyEndsTheWaitOnlyForAnAutomationClient) {
  b.state.Exec_Code = 3088;
  EXPECT_EQ(b.link.Command_Send4("UD"), "");
  EXPECT_EQ(b.state.Com_Err_Msg, "901:Folder is not selected.");
  EXPECT_FALSE(b.link.Timer1.Enabled());

  b.state.Exec_Code = -1;
  const auto t0 = b.loop->Now();
  EXPECT_EQ(b.link.Command_Send4("UD"), "");
  EXPECT_EQ(b.loop->Now() - t0, 5 * 60'000);
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
}

TEST_F(EthernetLink, KeyStrokeRefusalShowsTheDevicesText) {
  struct Case {
    const char* refusal;
    std::int16_t exec_code;
    std::string shown;  // "" when nothing is shown
    std::string com_err;
  } cases[] = {
      {"/E60:Folder missing", -1, "E60:Folder missing", ""},
      {"E61:Busy", 0, "E61:Busy", ""},
      {"/E60:Folder missing", 3088, "", "/E60:Folder missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    b.boxes.shown.clear();
    b.state.Com_Err_Msg.clear();
    b.state.Exec_Code = c.exec_code;
    b.device.Inject(devsim::Refusal{"U", c.refusal, 0, 1});
    EXPECT_EQ(b.link.Command_Send4("U"), std::string(c.refusal) + "%");
    if (c.shown.empty()) {
      EXPECT_TRUE(b.boxes.shown.empty());
    } else {
      ASSERT_EQ(b.boxes.shown.size(), 1u);
      EXPECT_EQ(b.boxes.shown[0].text, c.shown);
      EXPECT_EQ(b.boxes.shown[0].title, "Movra ERROR");
    }
    EXPECT_EQ(b.state.Com_Err_Msg, c.com_err);
  }
}

// ---- A command that was only accepted ----

TEST_F(EthernetLink, AcceptedCommandIsCompletedByTheNextCommand) {
  std::string first = b.link.Command_Send("U40\rU\r");
  EXPECT_TRUE(Contains(first, "[D]"));
  EXPECT_TRUE(b.state.D_Pending);

  const auto t0 = b.loop->Now();
  std::size_t before = b.HostBytes().size();
  std::string second = b.link.Command_Send("U3C\rU\r");
  EXPECT_TRUE(Contains(second, "[C]"));
  EXPECT_FALSE(b.state.D_Pending);
  EXPECT_GE(b.loop->Now() - t0, 30'000);
  // "@" for the late "[C]", the handshake, then the new command.
  std::string sent = b.HostBytes().substr(before);
  EXPECT_EQ(sent.substr(0, 2), "@\x1b");
  EXPECT_EQ(sent.substr(sent.size() - 7), "U3C\rU\r@");
}

// A reader that takes marks without the pending wait (a status poll, the key
// pad): the last mark decides whether a command is still pending.
TEST_F(EthernetLink, MarksTakenByAReaderFollowThePendingCommand) {
  const struct {
    bool before;
    const char* taken;
    bool after;
  } cases[] = {
      {true, "", true},           {true, "[0102]", true},    {false, "[D]", true},
      {true, "[C]", false},       {true, "E1:Late%", false}, {false, "[D][C]", false},
      {false, "[D]E1:x%", false}, {true, "[C][D]", true},    {true, "%[D]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before ? "pending, " : "") + c.taken);
    b.state.D_Pending = c.before;
    b.link.Take_Marks(c.taken, Link::Ack::kNone);
    EXPECT_EQ(b.state.D_Pending, c.after);
  }
}

TEST_F(EthernetLink, FailureOfTheAcceptedCommandStopsTheNextOne) {
  struct Case {
    const char* name;
    std::string before_failure;
    std::string result;
  } cases[] = {
      {"plain failure", "", "(Previous Command)E55:Late failure%"},
      {"after a data answer", "[SUM 00000001]", "(Previous Command)E55:Late failure%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.boxes.shown.clear();
    b.device.Register('U', "41", [&c](Device& d, const Command&) {
      d.Accept();
      d.After(10'000, [&d, &c] {
        d.Answer(c.before_failure);
        d.Fail("E55:Late failure");
      });
    });
    ASSERT_TRUE(Contains(b.link.Command_Send("U41\rU\r"), "[D]"));
    std::size_t before = b.HostBytes().size();
    EXPECT_EQ(b.link.Command_Send("U3C\rU\r"), c.result);
    EXPECT_FALSE(b.state.D_Pending);
    EXPECT_EQ(b.state.Err_Msg, "(Previous Command)E55:Late failure");
    ASSERT_EQ(b.boxes.shown.size(), 1u);
    EXPECT_EQ(b.boxes.shown[0].text, "(Previous Command)E55:Late failure");
    EXPECT_EQ(b.boxes.shown[0].title, "Movra ERROR");
    EXPECT_FALSE(Contains(b.HostBytes().substr(before), "U3C"));
  }
}

TEST_F(EthernetLink, AcceptedCommandThatNeverEndsTimesOutAfterDevTimeOut) {
  b.device.Register('U', "43", [](Device& d, const Command&) { d.Accept(); });
  ASSERT_TRUE(Contains(b.link.Command_Send("U43\rU\r"), "[D]"));
  const auto t0 = b.loop->Now();
  EXPECT_EQ(b.link.Command_Send("U3C\rU\r"), "");
  EXPECT_EQ(b.loop->Now() - t0, 15 * 60'000);
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
  EXPECT_FALSE(b.state.D_Pending);
  EXPECT_TRUE(b.boxes.shown.empty());
  ASSERT_EQ(b.link.Reset_ESC(), 1);
}

// ---- RS-232C ----

TEST(SerialLink, NeverAcknowledgesAnEndMark) {
  LinkBench b;
  RegisterTestCommands(b.device);
  b.OpenSerial();
  ASSERT_EQ(b.link.Reset_ESC(), 1);
  ASSERT_TRUE(b.state.At_Mode);
  EXPECT_TRUE(Contains(b.link.Command_Send("U3C\rU\r"), "[C]"));
  EXPECT_TRUE(Contains(b.link.Command_Send3("U3C\rU\r"), "[C]"));
  EXPECT_TRUE(Contains(b.link.Command_Send("U40\rU\r"), "[D]"));
  EXPECT_TRUE(Contains(b.link.Command_Send("U3C\rU\r"), "[C]"));
  EXPECT_FALSE(Contains(b.HostBytes(), "@"));
  EXPECT_TRUE(b.device.protocol_errors().empty());
}

TEST(SerialLink, LineErrorEndsTheCollectionAtTheNextChunk) {
  LinkBench b;
  RegisterTestCommands(b.device);
  b.device.Register('U', "46", [](Device& d, const Command&) {
    d.After(1000, [&d] { d.Answer("[SUM"); });
    d.After(2000, [&d] { d.Complete(); });
  });
  b.OpenSerial();
  b.state.Serial_Err = true;  // an error of an earlier command is forgotten
  platform::Timer line_error(*b.loop, 500);
  line_error.OnTick = [&] {  // what the serial error event does
    b.state.Serial_Err = true;
    line_error.SetEnabled(false);
  };
  line_error.SetEnabled(true);
  const auto t0 = b.loop->Now();
  EXPECT_EQ(b.link.Command_Send("U46\rU\r"), "");
  EXPECT_EQ(b.loop->Now() - t0, 1000);
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
}

// ---- End marks taken together or apart ----

// Every collector hands the end marks it took to the link, whichever reads
// brought them: "[D]" with its "[C]" in one read ends the command, "[D]"
// alone leaves it for the next command to wait for, "[C]" alone ends it.
// In "@" mode each mark has its own "@"; the next command never waits out
// the device's time-out.
TEST(EndMarks, EveryCollectorOnBothLinksLeavesTheNextCommandFree) {
  using Collector = std::string (Link::*)(std::string_view);
  const struct {
    const char* name;
    Collector collect;
  } collectors[] = {
      {"Command_Send", &Link::Command_Send},
      {"Command_SendA", &Link::Command_SendA},
      {"Command_Send3", &Link::Command_Send3},
      {"Command_Send4", &Link::Command_Send4},
  };
  for (const bool ethernet : {true, false}) {
    for (const auto& c : collectors) {
      for (const testsupport::EndCase& shape : testsupport::kEndCases) {
        SCOPED_TRACE(std::string(ethernet ? "Ethernet, " : "RS-232C, ") + c.name + ", " +
                     shape.name);
        LinkBench b(testsupport::WithShape({}, shape.shape));
        b.device.Register('U', "3C", [](Device& d, const Command&) { d.Complete(); });
        b.device.Register('U', "50", testsupport::AnswerIn(shape.shape));
        if (ethernet)
          b.OpenEthernet();
        else
          b.OpenSerial();
        ASSERT_EQ(b.link.Reset_ESC(), 1);
        const std::size_t mark = b.HostBytes().size();

        const std::string answer = (b.link.*c.collect)("U50\rU\r");
        EXPECT_TRUE(Contains(answer, shape.shape == testsupport::EndShape::kAlone ? "[C]" : "[D]"))
            << answer;
        EXPECT_EQ(b.state.D_Pending, shape.shape == testsupport::EndShape::kLater);

        const platform::Millis t0 = b.loop->Now();
        EXPECT_TRUE(Contains(b.link.Command_Send("U3C\rU\r"), "[C]")) << b.state.Err_Msg;
        EXPECT_LT(b.loop->Now() - t0, 60'000);
        EXPECT_FALSE(b.state.D_Pending);
        b.RunFor(1);
        const std::string sent = b.HostBytes().substr(mark);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'), ethernet ? shape.marks + 1 : 0);
        EXPECT_TRUE(b.device.protocol_errors().empty())
            << ::testing::PrintToString(b.device.protocol_errors());
      }
    }
  }
}

// What the device gets for the end marks a reader took: one "@" for each
// "[D]", "[C]" and "%", the last mark deciding whether the command is still
// pending; a data answer's bracket gets none, and a reader that ends on a
// "]" of its own acknowledges that "]" only where the answer holds no other
// mark. Outside "@" mode it gets none. The next command then runs at once
// and the device is owed nothing.
TEST(EndMarks, EachMarkAReaderTookHasItsOwnAcknowledgementOnTheWire) {
  enum class Reader {
    kCollector,   // Command_Send: ends on "[D]", "[C]" or "%"
    kBracket,     // Command_Send3: ends on a data answer's "]" or "%"
    kOwnBracket,  // the handed-off Command_Send3_start: a "]" of its own is a mark
  };
  using Answer = std::function<void(Device&)>;
  const Answer sum = [](Device& d) { d.Answer("[SUM 0012ABCD]\r\n"); };
  const struct {
    const char* name;
    Reader reader;
    Answer answer;
    bool together;  // the device sends its marks as they come
    bool at_mode;
    int acks;
    bool pending;
  } cases[] = {
      {"[D][C] in one read", Reader::kCollector,
       [](Device& d) {
         d.Accept();
         d.Complete();
       },
       true, true, 2, false},
      {"[D], [C] later", Reader::kCollector,
       [](Device& d) {
         d.Accept();
         d.After(2000, [&d] { d.Complete(); });
       },
       false, true, 1, true},
      {"a sum, then [C]", Reader::kCollector,
       [sum](Device& d) {
         sum(d);
         d.Complete();
       },
       false, true, 1, false},
      {"a verify error's cell, then its text", Reader::kCollector,
       [](Device& d) {
         d.Answer("[000100 AA55]\r\n");
         d.Fail("132:Verify Error CONT");
       },
       false, true, 1, false},
      {"a data answer", Reader::kBracket,
       [](Device& d) {
         d.Answer("[0102]\r\n");
         d.Finish();
       },
       false, true, 0, false},
      {"a data answer that is its end", Reader::kOwnBracket, [](Device& d) { d.End("[0102]"); },
       false, true, 1, false},
      {"a \"]\" alone", Reader::kOwnBracket, [](Device& d) { d.End("]"); }, false, true, 1, false},
      {"a sum, then [C], ending on a \"]\"", Reader::kOwnBracket,
       [sum](Device& d) {
         sum(d);
         d.Complete();
       },
       false, true, 1, false},
      {"a sum, then [D], ending on a \"]\"", Reader::kOwnBracket,
       [sum](Device& d) {
         sum(d);
         d.Accept();
         d.After(2000, [&d] { d.Complete(); });
       },
       false, true, 1, true},
      {"[D][C] in one read, no \"@\" mode", Reader::kCollector,
       [](Device& d) {
         d.Accept();
         d.Complete();
       },
       true, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devsim::Config config;
    config.marks_together = c.together;
    // A device below the level that offers "@" mode.
    if (!c.at_mode) config.level = '+';
    LinkBench b(config);
    b.device.Register('U', "3C", [](Device& d, const Command&) { d.Complete(); });
    b.device.Register('U', "50", [&c](Device& d, const Command&) { c.answer(d); });
    b.OpenEthernet();
    ASSERT_EQ(b.link.Reset_ESC(), 1);
    ASSERT_EQ(b.state.At_Mode, c.at_mode);
    const std::size_t mark = b.HostBytes().size();
    switch (c.reader) {
      case Reader::kCollector:
        b.link.Command_Send("U50\rU\r");
        break;
      case Reader::kBracket:
        EXPECT_TRUE(Contains(b.link.Command_Send3("U50\rU\r"), "[0102]"));
        break;
      case Reader::kOwnBracket: {
        bool ended = false;
        b.link.Register_Send3_Async(41, [&ended] { ended = true; });
        b.state.Async_Id = 41;
        ASSERT_TRUE(b.link.Command_Send3_start("U50\rU\r"));
        ASSERT_TRUE(b.loop->WaitUntil([&ended] { return ended; }, 60'000));
        break;
      }
    }
    b.RunFor(1);
    const std::string sent = b.HostBytes().substr(mark);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'), c.acks) << ::testing::PrintToString(sent);
    EXPECT_EQ(b.state.D_Pending, c.pending);

    const platform::Millis t0 = b.loop->Now();
    EXPECT_TRUE(Contains(b.link.Command_Send("U3C\rU\r"), "[C]")) << b.state.Err_Msg;
    EXPECT_LT(b.loop->Now() - t0, 60'000);
    EXPECT_FALSE(b.state.D_Pending);
    EXPECT_TRUE(b.device.protocol_errors().empty())
        << ::testing::PrintToString(b.device.protocol_errors());
  }
}

}  // namespace
}  // namespace devlink
