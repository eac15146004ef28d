// PROGRAM run as an operator runs it: `remote` and `movra-sim` each their own
// process over loopback TCP, the window on a private X display, pressed with
// the mouse and the keyboard through xdotool. The simulator's trace shows the
// command; the finishing box, copied with Ctrl+C as on the original
// platform, shows the simulator's sum.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <string>

#include "devsim/devfunc_cmd.h"
#include "devsim/device.h"
#include "mainwin/application.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/app_process.h"
#include "tests/support/remote_home.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HostToDevice;
using testsupport::ReadText;

using testsupport::At;
using testsupport::Spot;

Spot ProgramButton(const fs::path& scratch) {
  auto loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  fs::create_directories(scratch / "model");
  mainwin::Application app(*loop, boxes, {scratch / "model", scratch / "model"});
  return At(app.remote().program);
}

TEST(DevFuncProcess, ProgramFromTheButtonShowsTheSimulatorsSum) {
  if (!testsupport::OnPath("Xvfb") || !testsupport::OnPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "devfunc_program";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  const fs::path trace = dir / "sim.trace";

  testsupport::XDisplay x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  // Long enough for the running dialog to be seen before the result box.
  testsupport::Process sim(MOVRA_SIM_PATH,
                           {"--tcp", "0", "--trace", trace.string(), "--func-time", "1500"});
  ASSERT_TRUE(sim.Read("\n", 10000)) << sim.output;
  int port = 0;
  ASSERT_EQ(std::sscanf(sim.output.c_str(), "tcp 127.0.0.1 %d", &port), 1) << sim.output;
  testsupport::WriteRemoteIni(SHIPPED_INI, dir / "home", 1, port);

  testsupport::Process remote(
      REMOTE_PATH, {},
      {"MOVRA_REMOTE_HOME=" + (dir / "home").string(), x.Env(), "QT_QPA_PLATFORM=xcb"});
  // The window is shown once the start has read the device's table.
  const std::string main = x.Window("^Remote Control Mode");
  ASSERT_FALSE(main.empty()) << remote.output;

  const Spot program = ProgramButton(dir);
  const std::string ask =
      x.ClickFor("^Remote Control Mode", program.x, program.y, "^Device FUNCTION$");
  ASSERT_FALSE(ask.empty()) << remote.output;
  x.Xdo({"windowfocus", "--sync", ask, "key", "--clearmodifiers", "Return"});
  ASSERT_FALSE(x.Window("^PROGRAM$").empty()) << remote.output;
  const std::string done = x.Window("^Device Function$");
  ASSERT_FALSE(done.empty()) << remote.output;
  x.Xdo({"windowfocus", "--sync", done, "key", "--clearmodifiers", "ctrl+c"});

  setenv("DISPLAY", x.name().c_str(), 1);
  int argc = 3;
  char arg0[] = "devfunc_process_test", arg1[] = "-platform", arg2[] = "xcb";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  QGuiApplication qt(argc, argv);
  const std::string copied = QGuiApplication::clipboard()->text().toStdString();

  // The simulator's own sum of what PROGRAM wrote: its erased buffer.
  auto loop = platform::EventLoop::CreateVirtual();
  devsim::Device model(*loop);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%04X",
                static_cast<unsigned>(devsim::SumOfFunctionArea(model).sum));
  EXPECT_NE(copied.find("Device Function"), std::string::npos) << copied;
  EXPECT_NE(copied.find("PROGRAM is finished.\r\nSUM = 0000" + std::string(sum)), std::string::npos)
      << copied;

  x.Xdo({"windowfocus", "--sync", done, "key", "--clearmodifiers", "Return"});
  const std::string sent = HostToDevice(ReadText(trace));
  EXPECT_NE(sent.find("VD\\rV\\r"), std::string::npos) << sent;
  EXPECT_LT(sent.find("\\x1b"), sent.find("VD\\rV\\r")) << sent;
}

}  // namespace
