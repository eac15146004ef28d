// Answers that reach the host in two pieces, cut at each place of their end
// marks and line endings, on both links: every reader takes what a piece
// leaves of a mark or of its line ending with the next one, and a collector
// ended on "[D]" takes the "[C]" sent with it, so the next command never
// waits for a mark that already came, the device is owed no "@", and a
// refusal keeps its whole text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "common/text.h"
#include "tests/support/link_bench.h"

namespace devlink {
namespace split_reads {
namespace {

using devsim::Command;
using devsim::Device;
using testsupport::LinkBench;

struct Row {
  const char* name;
  // The device's answer to "U50", as the split counts its bytes.
  std::string answer;
  Device::Handler handler;
  // Runs the reader; false when what it returned is wrong.
  std::function<bool(LinkBench&)> read;
  int acks;  // "@" the reader and the next command owe on Ethernet
  // How long after the cut the rest comes.
  platform::Millis gap = 2;
  bool serial = true;  // the reader runs over RS-232C too
};

const Device::Handler kDoneTogether = [](Device& d, const Command&) {
  d.Accept();
  d.Complete();
};

bool Collected(LinkBench& b, std::string (Link::*collect)(std::string_view)) {
  return common::Has((b.link.*collect)("U50\rU\r"), "[D]");
}

// A collector takes the "[C]" sent with the "[D]" as on one whole read:
// the command no longer waits.
bool Ended_Together(LinkBench& b, std::string (Link::*collect)(std::string_view)) {
  return Collected(b, collect) && !b.state.D_Pending;
}

// A command handed off with Command_Send3_start, its answer collected by
// the link's data arrivals; the reply its end procedure was given.
std::string Handed_Off(LinkBench& b) {
  constexpr int kId = 77;
  bool ended = false;
  b.link.Register_Send3_Async(kId, [&ended] { ended = true; });
  b.state.Async_Id = kId;
  if (!b.link.Command_Send3_start("U50\rU\r")) return "not started";
  b.loop->WaitUntil([&ended] { return ended; }, 10 * 60'000);
  b.link.Unregister_Async(kId);
  b.state.Async_Id = 0;
  return ended ? b.state.Async_Reply : "not ended";
}

const Row kRows[] = {
    {"Command_Send, [D] and [C] in one answer", "[D]\r\n[C]\r\n", kDoneTogether,
     [](LinkBench& b) { return Ended_Together(b, &Link::Command_Send); }, 3},
    {"Command_SendA, [D] and [C] in one answer", "[D]\r\n[C]\r\n", kDoneTogether,
     [](LinkBench& b) { return Ended_Together(b, &Link::Command_SendA); }, 3},
    {"Command_Send3, [D] and [C] in one answer", "[D]\r\n[C]\r\n", kDoneTogether,
     [](LinkBench& b) { return Ended_Together(b, &Link::Command_Send3); }, 3},
    {"Command_Send4, [D] and [C] in one answer", "[D]\r\n[C]\r\n", kDoneTogether,
     [](LinkBench& b) { return Ended_Together(b, &Link::Command_Send4); }, 3},
    // The previous-command wait takes the late "[C]", its drain what
    // follows, and the handshake after it its own answer only.
    {"the previous-command wait, [C] later", "[D]\r\n[C]\r\n",
     [](Device& d, const Command&) {
       d.Accept();
       d.After(2000, [&d] { d.Complete(); });
     },
     [](LinkBench& b) { return Collected(b, &Link::Command_Send) && b.state.D_Pending; }, 3},
    // The line ending behind the "[D]" comes long after the collector ended:
    // the previous-command wait drops it, and the device's text that ends
    // the command is reported as it is.
    {"the previous-command wait, a refusal later", "[D]\r\n",
     [](Device& d, const Command&) {
       d.Accept();
       d.After(2000, [&d] { d.Fail("E51:Busy"); });
     },
     [](LinkBench& b) {
       b.boxes.shown.clear();
       const bool accepted = Collected(b, &Link::Command_Send) && b.state.D_Pending;
       const bool refused = b.link.Command_Send("U3C\rU\r") == "(Previous Command)E51:Busy%";
       return accepted && refused && b.boxes.shown.size() == 1 &&
              b.boxes.shown[0].text == "(Previous Command)E51:Busy";
     },
     3, 200},
    {"a handshake right after an answer", "[C]\r\n",
     [](Device& d, const Command&) { d.Complete(); },
     [](LinkBench& b) {
       return common::Has(b.link.Command_Send("U50\rU\r"), "[C]") && b.link.Reset_ESC() == 1;
     },
     2},
    {"a refusal and its text", "E50:Not ready%",
     [](Device& d, const Command&) { d.Fail("E50:Not ready"); },
     [](LinkBench& b) {
       b.boxes.shown.clear();
       return b.link.Command_Send("U50\rU\r") == "E50:Not ready%" && b.boxes.shown.size() == 1 &&
              b.boxes.shown[0].text == "E50:Not ready";
     },
     2},
    // Handed off to the link's data arrivals (over TCP only): the end
    // procedure gets the answer up to its mark, the next command what is
    // left of it.
    {"a handed-off Command_Send3, [D] and [C] in one answer", "[D]\r\n[C]\r\n", kDoneTogether,
     [](LinkBench& b) { return common::Has(Handed_Off(b), "[D]"); }, 3, 2, false},
    {"a handed-off Command_Send3, a refusal and its text", "E50:Not ready%",
     [](Device& d, const Command&) { d.Fail("E50:Not ready"); },
     [](LinkBench& b) {
       b.boxes.shown.clear();
       return Handed_Off(b) == "E50:Not ready%" && b.boxes.shown.size() == 1 &&
              b.boxes.shown[0].text == "E50:Not ready";
     },
     2, 2, false},
};

TEST(Pieces, EveryReaderTakesAMarkOrLineEndingSplitAnywhere) {
  for (const bool ethernet : {true, false}) {
    for (const Row& row : kRows) {
      if (!ethernet && !row.serial) continue;
      devsim::Config config;
      config.marks_together = true;
      LinkBench b(config);
      b.device.Register('U', "3C", [](Device& d, const Command&) { d.Complete(); });
      b.device.Register('U', "50", row.handler);
      if (ethernet)
        b.OpenEthernet();
      else
        b.OpenSerial();
      ASSERT_EQ(b.link.Reset_ESC(), 1);
      for (std::size_t at = 1; at < row.answer.size(); ++at) {
        SCOPED_TRACE(std::string(ethernet ? "Ethernet, " : "RS-232C, ") + row.name + ", cut at " +
                     std::to_string(at));
        b.RunFor(10);
        const std::size_t mark = b.HostBytes().size();
        const std::size_t errors = b.device.protocol_errors().size();
        b.device.Inject(devsim::ReplyFault{"U50", at, devsim::ReplyFault::Action::kSplit, row.gap});
        EXPECT_TRUE(row.read(b)) << b.state.Err_Msg;

        const platform::Millis t0 = b.loop->Now();
        EXPECT_TRUE(common::Has(b.link.Command_Send("U3C\rU\r"), "[C]")) << b.state.Err_Msg;
        EXPECT_LT(b.loop->Now() - t0, 60'000);
        EXPECT_FALSE(b.state.D_Pending);
        b.RunFor(10);
        const std::string sent = b.HostBytes().substr(mark);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'), ethernet ? row.acks : 0)
            << ::testing::PrintToString(sent);
        // Each ESC had its answer taken at once: none was sent again.
        EXPECT_LE(std::count(sent.begin(), sent.end(), '\x1b'), 1)
            << ::testing::PrintToString(sent);
        EXPECT_EQ(b.device.protocol_errors().size(), errors)
            << ::testing::PrintToString(b.device.protocol_errors());
      }
    }
  }
}

}  // namespace
}  // namespace split_reads
}  // namespace devlink
