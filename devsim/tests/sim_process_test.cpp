// movra-sim as a separate process, reached over loopback TCP and over its
// pseudo-terminal. The host side is plain POSIX code that waits in poll.
#include "tests/support/sim_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

// Reads from fd until pred holds for what arrived, or the limit passes.
template <typename Pred>
bool ReadUntil(int fd, std::string& got, Pred pred, int limit_ms = 5000) {
  // The deadline is fixed once, and each poll waits only for the time left, so the whole wait
  // stays within limit_ms however many reads it takes.
  const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (!pred(got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    // Once the deadline passes, this returns false even if some bytes did arrive.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A poll timeout or error goes back to re-check the predicate and the time left instead of
    // failing at once.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf);
    // A read of 0 (the peer closed) or an error ends the wait; the result is then whether what
    // already arrived satisfies pred.
    if (n <= 0) return pred(got);
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// True once text appears anywhere in got, including bytes left in got by earlier reads.
bool ReadFor(int fd, std::string& got, const std::string& text) {
  return ReadUntil(fd, got,
                   [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

void SendAll(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// One running movra-sim with its first stdout line.
struct SimProcess : testsupport::SimProcess {
  // Starts the binary at MOVRA_SIM_PATH with args; first_line and Stop, used below, come from the
  // base class.
  explicit SimProcess(std::vector<std::string> args)
      : testsupport::SimProcess(MOVRA_SIM_PATH, std::move(args)) {}
};

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  // The pid suffix keeps test processes that run at the same time from sharing one trace file;
  // TMPDIR replaces /tmp when it is set.
  return std::string(dir ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(SimProcessTest, TcpServerWithTraceAndRefusal) {
  const std::string trace_path = TempPath("movra-sim-trace");
  // With port 0 the simulator picks a free port and reports it on its first stdout line; --refuse
  // makes UCA6 answer with the given text.
  SimProcess sim({"--tcp", "0", "--trace", trace_path, "--level", "1", "--refuse",
                  "UCA6=126:Log file access error."});
  int port = 0;
  // sscanf must fill exactly one field; on failure the line it got is printed.
  ASSERT_EQ(std::sscanf(sim.first_line.c_str(), "tcp 127.0.0.1 %d", &port), 1) << sim.first_line;

  int fd = ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  std::string got;
  SendAll(fd, "\x1b");
  // The handshake answer is the echoed ESC, CR LF, then the level digit, here 1 as set by --level.
  ASSERT_TRUE(ReadFor(fd, got, "\x1b\r\n1"));
  SendAll(fd, "\x7f~");  // level 1: the block follows the echo without a NUL
  got.clear();
  // 514 bytes are the two echoed bytes plus a 512-byte block.
  ASSERT_TRUE(ReadUntil(fd, got, [](const std::string& s) { return s.size() >= 514; }));
  EXPECT_EQ(got.substr(0, 2), "\x7f~");
  SendAll(fd, "UCA6\rU\r\r");
  got.clear();
  ASSERT_TRUE(ReadFor(fd, got, "%"));
  // Only the text up to the refusal's closing '%' is compared.
  EXPECT_EQ(got.substr(0, got.find('%') + 1), "UCA6\r\nU\r\n126:Log file access error.%");
  // The "@" after the refusal must not be logged as unexpected, which the last trace check
  // verifies.
  SendAll(fd, "@");
  close(fd);

  // The next host is served once the first has gone.
  fd = ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  got.clear();
  SendAll(fd, "\x1b");
  ASSERT_TRUE(ReadFor(fd, got, "\x1b\r\n1"));
  close(fd);

  // SIGTERM must make the simulator exit normally with status 0, after it writes "-- stopped" to
  // the trace.
  const int status = sim.Stop(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream file(trace_path);
  std::stringstream text;
  text << file.rdbuf();
  // The file is removed as soon as it has been read, so failing checks below do not leave it
  // behind.
  std::remove(trace_path.c_str());
  const std::string t = text.str();
  // Trace events appear as " -- ..." lines and traffic as H>D or D>H followed by the bytes as an
  // escaped, quoted string.
  EXPECT_NE(t.find(" -- connected (Ethernet)\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" H>D \"\\x1b\"\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" D>H \"\\x1b\\r\\n1\"\n"), std::string::npos) << t;
  EXPECT_NE(t.find("126:Log file access error.%"), std::string::npos) << t;
  EXPECT_NE(t.find(" -- disconnected\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" -- stopped\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("no \\\"@\\\""), std::string::npos) << t;
}

TEST(SimProcessTest, PtyCarriesTheSerialLink) {
  SimProcess sim({"--pty", "--kind", "P", "--firmware", "0102"});
  // rfind at position 0 is a starts-with test; the device path follows the four-character "pty "
  // prefix.
  ASSERT_EQ(sim.first_line.rfind("pty /dev/", 0), 0u) << sim.first_line;
  const std::string path = sim.first_line.substr(4);

  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  termios tio{};
  tcgetattr(fd, &tio);
  // Raw mode stops the line discipline from echoing or translating CR, NUL and the control bytes
  // sent here.
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);

  std::string got;
  SendAll(fd, "\x1b");
  // Without --level the handshake reports level 2.
  ASSERT_TRUE(ReadFor(fd, got, "\x1b\r\n2"));
  // On the serial link the long-name block follows the echo at once.
  SendAll(fd, "~");
  got.clear();
  ASSERT_TRUE(ReadUntil(fd, got, [](const std::string& s) { return s.size() >= 513; }));
  EXPECT_EQ(got[0], '~');
  // The status header at level 2 waits for its NUL.
  SendAll(fd, "\x1a");
  got.clear();
  ASSERT_TRUE(ReadFor(fd, got, "\x1a"));
  SendAll(fd, std::string(1, '\0'));
  // "0000005E" is hex for 94, the number of bytes awaited after the echo and the eight length
  // digits.
  ASSERT_TRUE(ReadUntil(fd, got, [](const std::string& s) { return s.size() >= 1 + 8 + 94; }));
  EXPECT_EQ(got.substr(1, 8), "0000005E");
  // Offsets are counted after the echo and the length: the firmware digits are at 16 and the kind
  // letter at 24.
  EXPECT_EQ(got.substr(9 + 16, 4), "0102");
  EXPECT_EQ(got.substr(9 + 24, 2), "P!");

  // The line survives the host closing and reopening the port.
  close(fd);
  // A fresh open of the same path must still reach the simulator.
  fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  got.clear();
  SendAll(fd, "\x19");
  ASSERT_TRUE(ReadFor(fd, got, "\x19"));
  close(fd);

  const int status = sim.Stop(SIGINT);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SimProcessTest, RefusesInconsistentSettings) {
  // Kind C with generation 1 is refused: the simulator prints no first line and exits with status
  // 2.
  SimProcess sim({"--tcp", "0", "--kind", "C", "--gen", "1"});
  EXPECT_EQ(sim.first_line, "");
  const int status = sim.Stop(0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
