// The handshake and a command over real transports: the simulator's
// pseudo-terminal with the serial pacing, and movra-sim as its own process
// over loopback TCP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/link_bench.h"
#include "tests/support/sim_process.h"

extern char** environ;

namespace devlink {
namespace {

using namespace std::string_literals;
using testsupport::LinkBench;

TEST(OverPty, HandshakeAndCommandsWithTheSerialPacing) {
  LinkBench b;
  b.OpenSerial();
  ASSERT_EQ(b.link.Reset_ESC(), 1);
  EXPECT_TRUE(b.state.At_Mode);
  EXPECT_TRUE(b.state.Ln_Mode);
  EXPECT_TRUE(b.state.Bar_Mode);
  EXPECT_TRUE(b.state.Over64M_Mode);
  EXPECT_EQ(b.link.link_state().Ln_Block.size(), 512u);
  EXPECT_EQ(b.HostBytes(), "\x1b\x7f~|}");  // no NUL before the block on a serial line

  // Key strokes go out one every 75 ms.
  const auto t0 = b.loop->Now();
  EXPECT_EQ(b.link.Command_Send4("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[C]\r\n");
  EXPECT_GE(b.loop->Now() - t0, 8 * 75);
  EXPECT_TRUE(b.device.state().log_files.empty());

  b.device.state().log_files = {"LOG0003.TXT"};
  b.state.Exec_Code = -1;
  b.link.FCA6_Exec();
  ASSERT_EQ(b.boxes.shown.size(), 1u);
  EXPECT_EQ(b.boxes.shown[0].text, "Purge of log files was finished.");
  EXPECT_TRUE(b.device.state().log_files.empty());
  EXPECT_EQ(b.HostBytes().find('@'), std::string::npos);
  EXPECT_TRUE(b.device.protocol_errors().empty());
}

TEST(OverLoopbackTcp, HandshakeAndLogPurgeAgainstMovraSim) {
  testsupport::SimProcess sim(MOVRA_SIM_EXE, {"--tcp", "0"});
  ASSERT_NE(sim.Port(), 0) << "movra-sim did not start";
  LinkBench b({}, platform::EventLoop::CreateReal());
  b.OpenEthernetTo(sim.Port());
  ASSERT_EQ(b.link.Reset_ESC(), 1);
  EXPECT_TRUE(b.state.At_Mode);
  EXPECT_TRUE(b.state.Esc_Level2);
  EXPECT_EQ(b.link.link_state().Ln_Block.size(), 512u);

  b.state.Exec_Code = -1;
  b.link.FCA6_Exec();
  ASSERT_EQ(b.boxes.shown.size(), 1u);
  EXPECT_EQ(b.boxes.shown[0].text, "Purge of log files was finished.");
  EXPECT_EQ(b.boxes.shown[0].title, "Purge All Log Files");
}

}  // namespace
}  // namespace devlink
