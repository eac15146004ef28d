// The program as an operator starts it: `remote` against `movra-sim` over
// loopback TCP, on Qt's offscreen display, each its own process. The test
// waits in poll on the processes' output, never on a clock of its own.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/remote_home.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;
using Child = testsupport::Process;
using testsupport::HostToDevice;
using testsupport::ReadText;
using testsupport::WriteRemoteIni;

// A fresh scratch folder in the build tree for one test.
fs::path Scratch(const std::string& name) {
  fs::path dir = fs::path(TEST_OUTPUT_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  return dir;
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
    WriteRemoteIni(SHIPPED_INI, dir / "home", 1, port);
  } else {
    char pty[256] = {};
    ASSERT_EQ(std::sscanf(sim.output.c_str(), "pty %255s", pty), 1) << sim.output;
    WriteRemoteIni(SHIPPED_INI, dir / "home", 2, 0);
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
