// The log purge command against the simulated programmer on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/link_bench.h"

namespace devlink {
namespace {

using devsim::Command;
using devsim::Device;
using testsupport::LinkBench;

// Runs the link's log purge, FCA6_Exec, on a fresh LinkBench per case and checks what it reports
// and whether the device's log files are gone. Behave sets how the simulated device acts before
// the link opens over Ethernet. Each PurgeCase then sets Exec_Code and gives the message boxes
// expected in order, the Com_Err_Msg left for a client, and whether the purge happened. Code -1
// reports through boxes, 3238 through Com_Err_Msg with no box, and 0 shows no box after a purge. A
// second test leaves the link closed and checks that no byte reaches the device.
enum class Device_Does { kPurge, kRefuseLater, kRefuseAtOnce, kNothing, kRefuseReset };

// Replaces the purge command for the refusal and silence cases: the
// confirming SET is echoed, then the device fails or stays silent.
void Behave(Device& device, Device_Does what) {
  // kRefuseReset only injects a refusal into the handshake and keeps the device's own purge
  // handler, so the command still runs and the logs are purged.
  if (what == Device_Does::kRefuseReset)
    device.Inject(devsim::Refusal{"\x1b", "E12:Key locked", -1, 1});
  if (what == Device_Does::kPurge || what == Device_Does::kRefuseReset) return;
  // The other three cases replace the handler: kRefuseAtOnce fails together with the echo,
  // kRefuseLater fails 500 later on the virtual clock, and kNothing only echoes, so the link runs
  // into its time-out.
  device.Register('U', "CA6", [what](Device& d, const Command&) {
    d.Capture([&d, what](char c) {
      d.Echo(c);
      if (what == Device_Does::kRefuseAtOnce) d.Fail("E40:Log busy");
      if (what == Device_Does::kRefuseLater) d.After(500, [&d] { d.Fail("E40:Log busy"); });
    });
  });
}

struct PurgeCase {
  const char* name;
  Device_Does device;
  // -1, 0 or 3238; this selects between the operator's boxes and the client's Com_Err_Msg.
  std::int16_t exec_code;
  std::vector<platform::ShownBox> boxes;
  std::string com_err_msg;
  // True when the device's log file list is empty afterwards.
  bool purged;
};

TEST(FCA6Exec, OutcomesForTheOperatorAndForAClient) {
  const std::string kTitle = "Purge All Log Files";
  // The error box's title depends on when the refusal comes: a late one gets the generic error
  // title, one that arrives with the echo gets kTitle.
  const PurgeCase cases[] = {
      {"button, purged",
       Device_Does::kPurge,
       -1,
       {{"Purge of log files was finished.", platform::kMbOk, kTitle}},
       "",
       true},
      {"operator code 0, purged", Device_Does::kPurge, 0, {}, "", true},
      {"client, purged", Device_Does::kPurge, 3238, {}, "", true},
      {"handshake refused, command sent anyway",
       Device_Does::kRefuseReset,
       -1,
       {{"Purge of log files was finished.", platform::kMbOk, kTitle}},
       "",
       true},
      {"button, refused",
       Device_Does::kRefuseLater,
       -1,
       {{"E40:Log busy", platform::kMbCritical, "Movra ERROR"}},
       "",
       false},
      {"client, refused", Device_Does::kRefuseLater, 3238, {}, "E40:Log busy", false},
      {"button, refused with the echo",
       Device_Does::kRefuseAtOnce,
       -1,
       {{"E40:Log busy", platform::kMbCritical, kTitle}},
       "",
       false},
      {"button, no answer",
       Device_Does::kNothing,
       -1,
       {{"111:Movra Time Out 01", platform::kMbCritical, kTitle}},
       "",
       false},
      {"client, no answer", Device_Does::kNothing, 3238, {}, "111:Movra Time Out 01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkBench b;
    // Behave runs before OpenEthernet, so the injected refusal and the replaced handler are in
    // place before the first exchange.
    Behave(b.device, c.device);
    b.OpenEthernet();
    b.state.Exec_Code = c.exec_code;
    b.link.FCA6_Exec();
    // ASSERT stops this case before the loop below could index past the boxes that were actually
    // shown.
    ASSERT_EQ(b.boxes.shown.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(b.boxes.shown[i].text, c.boxes[i].text);
      EXPECT_EQ(b.boxes.shown[i].style, c.boxes[i].style);
      EXPECT_EQ(b.boxes.shown[i].title, c.boxes[i].title);
    }
    EXPECT_EQ(b.state.Com_Err_Msg, c.com_err_msg);
    EXPECT_EQ(b.device.state().log_files.empty(), c.purged);
    // Refusals and time-outs still have to follow the protocol as the simulated device sees it.
    EXPECT_TRUE(b.device.protocol_errors().empty());
  }
}

TEST(FCA6Exec, LinkDownSendsNoCommand) {
  for (std::int16_t exec_code : {std::int16_t{-1}, std::int16_t{3238}}) {
    SCOPED_TRACE(exec_code);
    LinkBench b;
    // Comm_Type is set with no port opened, so the purge finds the link down.
    b.state.Comm_Type = kRs232c;  // the port is not open
    b.state.Exec_Code = exec_code;
    b.link.FCA6_Exec();
    // A code below 1 is the operator's: one exclamation box. Otherwise the message goes to
    // Com_Err_Msg and no box is shown.
    if (exec_code < 1) {
      ASSERT_EQ(b.boxes.shown.size(), 1u);
      EXPECT_EQ(b.boxes.shown[0].text, "110:Can not Connected to Movra. 01");
      EXPECT_EQ(b.boxes.shown[0].style, platform::kMbExclamation);
      EXPECT_EQ(b.boxes.shown[0].title, "Movra ERROR");
    } else {
      EXPECT_TRUE(b.boxes.shown.empty());
      EXPECT_EQ(b.state.Com_Err_Msg, "110:Can not Connected to Movra. 01");
    }
    // No byte at all may reach the device side.
    EXPECT_EQ(b.HostBytes(), "");
  }
}

}  // namespace
}  // namespace devlink
