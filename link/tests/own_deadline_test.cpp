// The link's waits keep deadlines of their own, on the virtual clock: an
// exchange served inside a wait that re-arms, stops or runs out the shared
// timers neither moves nor removes the wait's end, and a wait of an
// operation a break cut ends at its next look.
#include "tests/support/own_deadline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"
#include "link/opening.h"
#include "link/tests/panel_form.h"
#include "tests/support/link_bench.h"

namespace devlink {
namespace {

using testsupport::InsideTheWait;
using testsupport::LastResort;
using testsupport::Nested;
using Millis = platform::Millis;

constexpr Millis kMinute = 60'000;

// The link with its panel and opening, as the main window has them.
struct Bench {
  Bench() {
    linktest::WriteText(ini, linktest::kSampleIni);
    panel.Load();
    panel.Init_Set();
    panel.Comm_Init();
    // "U21" is never answered.
    b.device.Register('U', "21", [](devsim::Device&, const devsim::Command&) {});
  }
  ~Bench() { b.link.SetWinsock1(nullptr); }

  common::ProgramState& st() { return b.state; }

  testsupport::LinkBench b;
  platform::FormRegistry forms{*b.loop, b.boxes};
  std::filesystem::path ini = b.home.path() / "Remote.ini";
  linktest::PanelForm& panel = linktest::MakePanel(forms, b.state, ini);
  LinkOpening op{b.link, panel, b.boxes};
  std::string recorded;
};

struct Row {
  const char* wait;
  std::function<void(Bench&)> setup;
  // The wait under test is under way.
  std::function<bool(Bench&)> began;
  // Runs the operation; the text it ended with.
  std::function<std::string(Bench&)> run;
  Millis bound;  // the wait's own time, counted from the operation's start
  Millis slack;  // the steps around the wait
  std::string text;
  bool cut_row;  // a row of the cut table too
};

bool Minutes_Armed(Bench& x) { return x.b.link.Timer1.Enabled(); }
bool Receiving(Bench& x) { return x.b.link.Timer2.Enabled(); }

std::string Receive(Bench& x, int type) {
  std::string buffer;
  return x.b.link.Comm_Receive(type, 10, buffer) ? "received " + buffer : "silent";
}

std::vector<Row> Rows() {
  return {
      {"Comm_Receive (Ethernet)", [](Bench& x) { x.b.OpenEthernet(); }, Receiving,
       [](Bench& x) { return Receive(x, kEthernet); }, 5000, 100, "silent", true},
      {"Comm_Receive (RS-232C)", [](Bench& x) { x.b.OpenSerial(); }, Receiving,
       [](Bench& x) { return Receive(x, kRs232c); }, 5000, 100, "silent", true},
      {"Wait_Answer (a collector)",
       [](Bench& x) {
         x.b.OpenEthernet();
         ASSERT_EQ(x.b.link.Reset_ESC(), 1);
       },
       Minutes_Armed,
       [](Bench& x) {
         const std::string answer = x.b.link.Command_Send3("U21\rU\r");
         return answer.empty() ? x.st().Err_Msg : answer;
       },
       5 * kMinute, 6000, common::msg::kTimeOut01, true},
      // With no socket to send on, the handshake reconnects after its fourth
      // attempt and waits out the reconnection's 20 seconds.
      {"Reconnect",
       [](Bench& x) {
         x.b.OpenEthernet();
         x.b.link.SetWinsock1(nullptr);
       },
       Minutes_Armed,
       [](Bench& x) {
         x.b.link.Reset_ESC();
         return x.st().Err_Msg;
       },
       4 * 5100 + 500 + 20000, 100, common::msg::kNotConnected01, false},
      {"Connect_Wait",
       [](Bench& x) {
         x.panel.CommIF2_Click();
         x.b.link.SetWinsock1(nullptr);
       },
       Minutes_Armed,
       [](Bench& x) { return std::to_string(x.op.Comm_RESET()) + x.st().Err_Suffix; }, 500 + 20000,
       100, "1:14", false},
      {"Com_Chg_Send",
       [](Bench& x) {
         x.b.pty = std::make_unique<devsim::PtyTransport>(*x.b.loop, x.b.device);
         x.panel.CommIF_Click();
         x.panel.ComPort.AddItem(x.b.pty->slave_path());
         x.panel.ComPort.SetText(x.b.pty->slave_path());
         ASSERT_EQ(x.op.Comm_Init_Set(), 1);
         x.b.device.Inject(devsim::ReplyFault{"U7", 0, devsim::ReplyFault::Action::kStop, 0});
       },
       Minutes_Armed,
       [](Bench& x) {
         const std::string answer = x.op.Com_Chg_Send("U7\rU\r");
         return answer.empty() ? x.st().Err_Msg : answer;
       },
       // A look every pause and receive interval.
       5 * kMinute, 1000 + 5000 + 500, common::msg::kTimeOut01, true},
      // Every attempt waits the handshake's own receive interval, whatever
      // an exchange inside an earlier one put back.
      {"Reset_ESC",
       [](Bench& x) {
         x.b.settings.SaveSetting("TIMEOUT", "RESET", "2000");
         x.b.OpenSerial();
         for (int i = 0; i < 5; ++i)
           x.b.device.Inject(devsim::ReplyFault{"\x1b", 0, devsim::ReplyFault::Action::kStop, 0});
       },
       Receiving,
       [](Bench& x) {
         x.b.link.Reset_ESC();
         return x.st().Err_Msg;
       },
       5 * (100 + 2000), 500, common::msg::kNotConnected01, false},
      {"a handed-off collection",
       [](Bench& x) {
         x.b.OpenEthernet();
         ASSERT_EQ(x.b.link.Reset_ESC(), 1);
         x.b.link.Register_Async(
             11, [&x] { x.recorded = "answer"; }, [&x] { x.recorded = "time-out"; });
         x.st().Async_Id = 11;
       },
       [](Bench& x) { return x.st().Async_Wait; },
       [](Bench& x) {
         if (x.b.link.Command_Send2("U21\rU\r") != 0) return std::string("not sent");
         x.b.link.Async_Arm(5, true);
         x.b.loop->WaitUntil([&x] { return !x.recorded.empty(); }, 60 * kMinute);
         return x.recorded;
       },
       5 * kMinute, 1000, "time-out", false},
  };
}

TEST(OwnDeadline, ANestedExchangeNeitherMovesNorRemovesAWaitsEnd) {
  for (const Row& row : Rows()) {
    for (Nested kind : testsupport::kNestedExchanges) {
      SCOPED_TRACE(std::string(row.wait) + ", " + testsupport::NestedName(kind));
      auto x = std::make_unique<Bench>();
      row.setup(*x);
      if (::testing::Test::HasFatalFailure()) return;
      LastResort last(*x->b.loop, x->st(), 2 * row.bound + 10 * kMinute);
      InsideTheWait inside(
          *x->b.loop, [&] { return row.began(*x); },
          [&] { testsupport::Serve_Nested(x->b.link, x->st(), kind); });
      const Millis t0 = x->b.loop->Now();
      const std::string text = row.run(*x);
      const Millis took = x->b.loop->Now() - t0;
      EXPECT_TRUE(inside.done());
      EXPECT_GE(took, row.bound);
      EXPECT_LE(took, row.bound + row.slack);
      EXPECT_EQ(text, row.text);
    }
  }
}

TEST(OwnDeadline, AWaitOfACutOperationEndsAtItsNextLook) {
  for (const Row& row : Rows()) {
    if (!row.cut_row) continue;
    SCOPED_TRACE(row.wait);
    auto x = std::make_unique<Bench>();
    row.setup(*x);
    if (::testing::Test::HasFatalFailure()) return;
    // A client's operation holds the claim, and a break cuts it.
    x->st().Exec_Code = 97;
    LastResort last(*x->b.loop, x->st(), 2 * row.bound + 10 * kMinute);
    InsideTheWait inside(
        *x->b.loop, [&] { return row.began(*x); }, [&] { x->st().Op_Cut = true; });
    const std::string text = row.run(*x);
    ASSERT_TRUE(inside.done());
    // At the wait's next look: a pause of the settings change at most.
    EXPECT_LE(x->b.loop->Now() - inside.at(), 1000 + 100);
    EXPECT_EQ(text, row.text == "silent" ? row.text : common::msg::kTimeOut01);
  }
}

}  // namespace
}  // namespace devlink
