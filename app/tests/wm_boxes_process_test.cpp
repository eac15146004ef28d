// The real program under a window manager, as an operator starts it: a box
// raised from the main window must be on the screen as a dump of the whole
// screen (xwd -root) shows it, not a black rectangle with a title bar.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "gui/tests/x_display.h"
#include "mainwin/application.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/remote_home.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;

void WriteHome(const fs::path& home, int port) {
  testsupport::WriteRemoteIni(SHIPPED_INI, home, 1, port);
  // REMOTE mode at once, without the mode question.
  std::ofstream(home / "registry.ini", std::ios::binary) << "[Basic]\nStart_Mode=True\n";
}

// The centre of a control in pixels of its window, from the window's model.
std::pair<int, int> CentreOf(platform::Control& c) {
  int left = c.Width() / 2, top = c.Height() / 2;
  for (platform::Control* at = &c; at; at = at->Container()) {
    left += at->Left();
    top += at->Top();
  }
  return {left / platform::kTwipsPerPixel, top / platform::kTwipsPerPixel};
}

std::pair<int, int> ExitButton(const fs::path& scratch) {
  auto loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  fs::create_directories(scratch / "model");
  mainwin::Application app(*loop, boxes, {scratch / "model", scratch / "model"});
  return CentreOf(app.remote().Menu_Go);
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the window lies on the screen, asked of the X server.
Rect OnScreen(std::uint32_t window) {
  Rect r;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return r;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  auto* at =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
  if (geo && at) r = {at->dst_x, at->dst_y, geo->width, geo->height};
  std::free(geo);
  std::free(at);
  xcb_disconnect(c);
  return r;
}

// The distinct colours of a rectangle of an xwd dump of 24- or 32-bit
// pixels; -1 when the dump is not one.
int ColoursIn(const std::string& xwd, const Rect& r) {
  auto field = [&xwd](int i) {
    const auto* p = reinterpret_cast<const unsigned char*>(xwd.data()) + 4 * i;
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  if (xwd.size() < 100) return -1;
  const std::uint32_t header = field(0), width = field(4), height = field(5), byte_order = field(7),
                      bytes = field(11) / 8, line = field(12), ncolors = field(19);
  if (bytes != 3 && bytes != 4) return -1;
  const std::size_t data = header + 12ull * ncolors;
  if (xwd.size() < data + std::size_t{line} * height) return -1;
  std::set<std::uint32_t> colours;
  for (int y = r.y; y < r.y + r.height && y < static_cast<int>(height); ++y)
    for (int x = r.x; x < r.x + r.width && x < static_cast<int>(width); ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(xwd.data()) + data +
                      std::size_t{line} * y + bytes * x;
      const std::uint32_t v = byte_order == 0 || bytes == 3 ? p[0] | p[1] << 8 | p[2] << 16
                                                            : p[1] << 16 | p[2] << 8 | p[3];
      colours.insert(v);
    }
  return static_cast<int>(colours.size());
}

TEST(WindowManagerProcess, TheExitQuestionIsOnTheScreen) {
  for (const char* tool : {"xdotool", "xwd"})
    if (!testsupport::OnPath(tool)) GTEST_SKIP() << "needs " << tool;
  guitest::XDisplay display;
  if (const std::string why = display.Start(); !why.empty()) GTEST_SKIP() << why;
  const std::string env = std::string("DISPLAY=") + std::getenv("DISPLAY");
  auto run = [&env](const std::vector<std::string>& args, int limit_ms = 20000) {
    testsupport::Process p(args.front(), {args.begin() + 1, args.end()}, {env});
    return p.Finish(limit_ms) < 0 ? std::string() : p.output;
  };

  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "wm_boxes_process";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  testsupport::Process sim(MOVRA_SIM_PATH, {"--tcp", "0"});
  ASSERT_TRUE(sim.Read("\n", 10000)) << sim.output;
  int port = 0;
  ASSERT_EQ(std::sscanf(sim.output.c_str(), "tcp 127.0.0.1 %d", &port), 1) << sim.output;
  WriteHome(dir / "home", port);

  testsupport::Process remote(
      REMOTE_PATH, {},
      {"MOVRA_REMOTE_HOME=" + (dir / "home").string(), env, "QT_QPA_PLATFORM=xcb"});
  auto window = [&env](const std::string& pattern, int limit_ms = 30000) {
    return testsupport::FindWindow(env, pattern, limit_ms);
  };
  // The start brings its main window in front of the folder tree; hidden and
  // shown again for that, it was now and then left withdrawn under openbox.
  const std::string main = window("^Remote Control Mode", 30000);
  ASSERT_FALSE(main.empty()) << remote.output;

  // Exit takes clicks once the start's connection check has given the
  // buttons back.
  const auto [x, y] = ExitButton(dir);
  const std::string box =
      testsupport::ClickFor(env, "^Remote Control Mode", x, y, "^confirmation$");
  ASSERT_FALSE(box.empty()) << remote.output << "\nwindows shown: "
                            << run({"xdotool", "search", "--onlyvisible", "--name", ".",
                                    "getwindowname", "%@"});
  const Rect where = OnScreen(static_cast<std::uint32_t>(std::stoul(box)));
  ASSERT_GT(where.width, 50);

  // The box paints inside the program's wait; its window can be dumped once
  // it is, and then the screen must show the same.
  int own = 0;
  for (int round = 0; round < 50 && own <= 8; ++round)
    own = ColoursIn(run({"xwd", "-silent", "-id", box}), {0, 0, where.width, where.height});
  ASSERT_GT(own, 8) << "the box never painted";
  const std::string screen = run({"xwd", "-silent", "-root"});
  std::ofstream(dir / "screen.xwd", std::ios::binary) << screen;  // for a look
  EXPECT_GT(ColoursIn(screen, where), 8)
      << "the box at " << where.x << "," << where.y << " is a black rectangle on the screen";

  run({"xdotool", "windowfocus", "--sync", box, "key", "--clearmodifiers", "Escape"});
}

}  // namespace
