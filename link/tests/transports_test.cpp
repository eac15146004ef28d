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

// movra-sim serving loopback TCP, stopped with SIGTERM at the end.
class SimProcess {
 public:
  SimProcess() {
    std::vector<std::string> args = {MOVRA_SIM_EXE, "--tcp", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, MOVRA_SIM_EXE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // "tcp 127.0.0.1 PORT" once it listens.
    std::string line;
    while (pid_ > 0 && line.find('\n') == std::string::npos) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 10'000) <= 0) break;
      char buf[128];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const std::string prefix = "tcp 127.0.0.1 ";
    if (line.rfind(prefix, 0) == 0)
      port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
  }
  ~SimProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  std::uint16_t port = 0;

 private:
  pid_t pid_ = -1;
};

TEST(OverLoopbackTcp, HandshakeAndLogPurgeAgainstMovraSim) {
  SimProcess sim;
  ASSERT_NE(sim.port, 0) << "movra-sim did not start";
  LinkBench b({}, platform::EventLoop::CreateReal());
  b.OpenEthernetTo(sim.port);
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
