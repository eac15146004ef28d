// The program as an operator starts it: `remote` against `movra-sim` over
// loopback TCP, on Qt's offscreen display, each its own process. The test
// waits in poll on the processes' output, never on a clock of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads fd until text arrives, the writer closes it, or limit_ms passes.
// True when text arrived.
bool ReadFor(int fd, std::string& got, const std::string& text, int limit_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (got.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// A child process with its stdout (and stderr, for the failure messages) on
// one pipe.
class Child {
 public:
  Child(const std::string& path, std::vector<std::string> args,
        const std::vector<std::string>& extra_env = {}) {
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    // An extra entry replaces the inherited one of the same name.
    auto name_of = [](std::string_view e) { return e.substr(0, e.find('=') + 1); };
    for (char** e = environ; *e; ++e) {
      bool replaced = false;
      for (const std::string& x : extra_env) replaced = replaced || name_of(x) == name_of(*e);
      if (!replaced) env_strings.emplace_back(*e);
    }
    for (const std::string& e : extra_env) env_strings.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    fd_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Wait();
    if (fd_ >= 0) close(fd_);
  }

  bool Read(const std::string& text, int limit_ms = 60000) {
    return ReadFor(fd_, output, text, limit_ms);
  }
  // Reads to the end of the output, then reaps the process. -1 when the
  // output did not end within the limit.
  int Finish(int limit_ms = 60000) {
    const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return -1;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return Wait();
      output.append(buf, static_cast<std::size_t>(n));
    }
  }
  int Wait() {
    if (pid_ <= 0) return status_;
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }

  std::string output;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the host sent, joined from the trace's H>D lines, still escaped: the
// link sends some commands one character at a time.
std::string HostToDevice(const std::string& trace) {
  std::string sent;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(" H>D \"");
    if (at == std::string::npos || line.size() < at + 7) continue;
    sent += line.substr(at + 6, line.size() - at - 7);
  }
  return sent;
}

// A fresh scratch folder in the build tree for one test.
fs::path Scratch(const std::string& name) {
  fs::path dir = fs::path(TEST_OUTPUT_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  return dir;
}

// The shipped Remote.ini with the link type and, for Ethernet, the address
// 127.0.0.1 and port (written in hex).
void WriteRemoteIni(const fs::path& home, int comm, int port) {
  std::string ini = ReadText(SHIPPED_INI);
  auto set = [&ini](const std::string& key, const std::string& value) {
    ini = std::regex_replace(ini, std::regex(key + "=[^\r\n]*"), key + "=" + value);
  };
  set("TARGET_ADDRESS_COMM", std::to_string(comm));
  if (comm == 1) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", port);
    set("TARGET_ADDRESS", "127.0.0.1");
    set("TARGET_ADDRESS_PORT", hex);
  }
  std::ofstream(home / "Remote.ini", std::ios::binary) << ini;
}

struct LinkCase {
  std::string name;
  bool tcp;  // else the simulator's pseudo-terminal, named on the command line
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class RemoteProcessTest : public testing::TestWithParam<LinkCase> {};

TEST_P(RemoteProcessTest, ConnectsToTheSimulatorAndShowsTheMainWindow) {
  const LinkCase& c = GetParam();
  const fs::path dir = Scratch("connects_" + c.name);
  const fs::path trace = dir / "sim.trace";
  const fs::path png = dir / "remote.png";

  std::vector<std::string> sim_args = {"--trace", trace.string()};
  if (c.tcp)
    sim_args.insert(sim_args.begin(), {"--tcp", "0"});
  else
    sim_args.insert(sim_args.begin(), "--pty");
  Child sim(MOVRA_SIM_PATH, sim_args);
  ASSERT_TRUE(sim.Read("\n", 10000)) << sim.output;
  std::vector<std::string> remote_args = {"--screenshot", png.string()};
  if (c.tcp) {
    int port = 0;
    ASSERT_EQ(std::sscanf(sim.output.c_str(), "tcp 127.0.0.1 %d", &port), 1) << sim.output;
    WriteRemoteIni(dir / "home", 1, port);
  } else {
    char pty[256] = {};
    ASSERT_EQ(std::sscanf(sim.output.c_str(), "pty %255s", pty), 1) << sim.output;
    WriteRemoteIni(dir / "home", 2, 0);
    remote_args.push_back(pty);
  }

  Child remote(REMOTE_PATH, remote_args,
               {"MOVRA_REMOTE_HOME=" + (dir / "home").string(), "QT_QPA_PLATFORM=offscreen"});
  const int status = remote.Finish();
  ASSERT_TRUE(WIFEXITED(status)) << remote.output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << remote.output;
  EXPECT_NE(remote.output.find("screenshot " + png.string()), std::string::npos) << remote.output;
  // A failed start would have shown the "Communication" box instead.
  EXPECT_EQ(remote.output.find("Can not Connected"), std::string::npos) << remote.output;

  const std::string sent = HostToDevice(ReadText(trace));
  const std::size_t handshake = sent.find("\\x1b");
  const std::size_t table_read = sent.find("U62\\r");
  EXPECT_NE(handshake, std::string::npos) << sent;
  EXPECT_NE(table_read, std::string::npos) << sent;
  EXPECT_LT(handshake, table_read) << sent;

  // Leaving by the window saves the registry in the per-user folder.
  const std::string reg = ReadText(dir / "home" / "registry.ini");
  EXPECT_NE(reg.find("Start_Mode=True"), std::string::npos) << reg;
  EXPECT_NE(reg.find("App_Path=" + fs::path(REMOTE_PATH).parent_path().string()), std::string::npos)
      << reg;

  // The folder tree's pictures ship beside the program.
  for (const char* picture : {"open.png", "close.png", "text.png", "pramble.png"})
    EXPECT_TRUE(QImage().load(
        QString::fromStdString((fs::path(REMOTE_PATH).parent_path() / picture).string())))
        << picture;

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(png.string()))) << png;
  std::set<QRgb> colours;
  for (int y = 0; y < image.height() && colours.size() < 2; y += 4)
    for (int x = 0; x < image.width() && colours.size() < 2; x += 4)
      colours.insert(image.pixel(x, y));
  EXPECT_GE(colours.size(), 2u) << "the screenshot is blank";
}

INSTANTIATE_TEST_SUITE_P(Links, RemoteProcessTest,
                         testing::Values(LinkCase{"tcp", true}, LinkCase{"serial", false}),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                           return info.param.name;
                         });

struct ArgsCase {
  std::vector<std::string> args;
  int exit_code;
  std::string output;
};

void PrintTo(const ArgsCase& c, std::ostream* os) {
  *os << "remote";
  for (const std::string& a : c.args) *os << ' ' << a;
}

class RemoteArgsTest : public testing::TestWithParam<ArgsCase> {};

TEST_P(RemoteArgsTest, EndsWithoutStarting) {
  const ArgsCase& c = GetParam();
  // ctest runs the cases side by side: each needs its own folder.
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const fs::path dir = Scratch(name);
  Child remote(REMOTE_PATH, c.args, {"MOVRA_REMOTE_HOME=" + (dir / "home").string()});
  const int status = remote.Finish();
  ASSERT_TRUE(WIFEXITED(status)) << remote.output;
  EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << remote.output;
  EXPECT_NE(remote.output.find(c.output), std::string::npos) << remote.output;
}

// Nobody could answer the windows of an interactive start without a display:
// it would wait for ever, so it refuses to start.
TEST(RemoteProcess, InteractiveStartNeedsADisplay) {
  const fs::path dir = Scratch("nodisplay");
  Child remote(REMOTE_PATH, {},
               {"MOVRA_REMOTE_HOME=" + (dir / "home").string(),
                "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
  const int status = remote.Finish();
  ASSERT_TRUE(WIFEXITED(status)) << remote.output;
  EXPECT_EQ(WEXITSTATUS(status), 2) << remote.output;
  EXPECT_NE(remote.output.find("no display"), std::string::npos) << remote.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteArgsTest,
    testing::Values(ArgsCase{{"--version"}, 0, "remote "},
                    ArgsCase{{"--bogus"}, 2, "unexpected argument: --bogus"},
                    ArgsCase{{"1", "2"}, 2, "unexpected argument: 2"},
                    // A picture needs a window: the automation start shows none.
                    ArgsCase{{"--automation", "--screenshot", "x.png"}, 2, "--screenshot needs"}),
    [](const testing::TestParamInfo<ArgsCase>& info) {
      return "case" + std::to_string(info.index);
    });

}  // namespace
