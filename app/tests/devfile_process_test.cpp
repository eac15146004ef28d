// A control module made and then selected through the module buttons of
// `remote`, as an operator clicks them: `remote` on a private X display
// against `movra-sim` (a flat kind on storage model 1) over loopback TCP,
// each its own process, pressed through xdotool. The simulator's trace,
// read through a FIFO while it is written, shows the commands; a picture of
// the window's module field shows that the window took the new module.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "devfiledlg/dialogs.h"
#include "devfiledlg/func123.h"
#include "devfs/tree_service.h"
#include "mainwin/application.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/remote_home.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The simulator's trace, read from a FIFO as it is written.
class TraceFifo {
 public:
  explicit TraceFifo(const fs::path& path) {
    mkfifo(path.c_str(), 0600);
    // Open before the writer, or the writer's open would wait for ever.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~TraceFifo() {
    if (fd_ >= 0) close(fd_);
  }
  // The bytes one way ("H>D" or "D>H") from position `from` on, joined and
  // still escaped.
  std::string Joined(const std::string& way, std::size_t from = 0) const {
    std::string out;
    std::istringstream lines(text.substr(std::min(from, text.size())));
    const std::string tag = " " + way + " \"";
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find(tag);
      if (at == std::string::npos || line.size() < at + tag.size() + 1) continue;
      out += line.substr(at + tag.size(), line.size() - at - tag.size() - 1);
    }
    return out;
  }
  // Reads until done() holds, or limit_ms.
  bool Wait_Until(const std::function<bool()>& done, int limit_ms = 60000) {
    const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 200))) <= 0) continue;
      Drain();
    }
  }
  void Drain() {
    char buf[65536];
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<std::size_t>(n));
  }

  std::string text;

 private:
  int fd_ = -1;
};

struct Spot {
  int x = 0, y = 0;
};

// Where a control lies, in pixels of its window, read from the window's own
// model.
Spot At(platform::Control& c, int dx = -1, int dy = -1) {
  int left = dx < 0 ? c.Width() / 2 : dx * platform::kTwipsPerPixel;
  int top = dy < 0 ? c.Height() / 2 : dy * platform::kTwipsPerPixel;
  for (platform::Control* at = &c; at; at = at->Container()) {
    left += at->Left();
    top += at->Top();
  }
  return {left / platform::kTwipsPerPixel, top / platform::kTwipsPerPixel};
}

struct Spots {
  Spot select, create;  // module buttons of the main window
  int tabs_top = 0;
  Spot module_at;  // the current module's field: top left corner
  int module_w = 0, module_h = 0;
  Spot name, ok;  // module-name dialog
};

Spots Read_Spots(const fs::path& scratch) {
  auto loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  fs::create_directories(scratch / "model");
  mainwin::Application app(*loop, boxes, {scratch / "model", scratch / "model"});
  devfs::TreeService tree(app);
  devfiledlg::DevFileDialogs dialogs(app, tree);
  devfiledlg::FUNC123& dlg = dialogs.func123();
  mainwin::Remote& r = app.remote();
  return {At(r.M_exchange),
          At(r.M_create),
          At(r.SSTab1, 0, 0).y,
          At(r.C_module, 0, 0),
          r.C_module.Width() / platform::kTwipsPerPixel,
          r.C_module.Height() / platform::kTwipsPerPixel,
          At(dlg.filename),
          At(dlg.FL_OK)};
}

// The tab headers as Qt draws them on this display, from the tab control's
// top edge: their width follows their captions' text.
constexpr int kBasicTab[] = {261, 13};
constexpr int kCardTab[] = {641, 13};

TEST(DevFileProcess, ModuleMadeAndSelectedFromTheButtonsReachesDeviceAndWindow) {
  if (!testsupport::OnPath("Xvfb") || !testsupport::OnPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "devfile_process";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  const Spots spots = Read_Spots(dir);

  testsupport::XDisplay x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  TraceFifo trace(dir / "sim.trace");
  // The flat kind whose module list the window keeps: its modules are the
  // ".QIM" folders.
  testsupport::Process sim(MOVRA_SIM_PATH, {"--kind", "D", "--gen", "1", "--module-ver", "1300",
                                            "--tcp", "0", "--trace", (dir / "sim.trace").string()});
  ASSERT_TRUE(sim.Read("\n", 10000)) << sim.output;
  int port = 0;
  ASSERT_EQ(std::sscanf(sim.output.c_str(), "tcp 127.0.0.1 %d", &port), 1) << sim.output;
  testsupport::WriteRemoteIni(SHIPPED_INI, dir / "home", 1, port);

  testsupport::Process remote(
      REMOTE_PATH, {},
      {x.Env(), "QT_QPA_PLATFORM=xcb", "MOVRA_REMOTE_HOME=" + (dir / "home").string()});
  const std::string main = x.Window("^Remote Control Mode");
  ASSERT_FALSE(main.empty()) << remote.output;
  trace.Drain();

  setenv("DISPLAY", x.name().c_str(), 1);
  int argc = 3;
  char arg0[] = "devfile_process_test", arg1[] = "-platform", arg2[] = "xcb";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  QGuiApplication qt(argc, argv);
  auto module_field = [&] {
    return QGuiApplication::primaryScreen()
        ->grabWindow(static_cast<WId>(std::stoul(main)), spots.module_at.x, spots.module_at.y,
                     spots.module_w, spots.module_h)
        .toImage();
  };
  // Text drawn over the field's background.
  auto written = [](const QImage& field) {
    if (field.isNull()) return false;
    const QRgb first = field.pixel(0, field.height() / 2);
    for (int i = 0; i < field.width(); ++i)
      if (field.pixel(i, field.height() / 2) != first) return true;
    return false;
  };

  auto click = [&](const std::string& window, Spot s) {
    x.Xdo(
        {"mousemove", "--window", window, std::to_string(s.x), std::to_string(s.y), "click", "1"});
  };
  auto click_tab = [&](const int* xy) { click(main, {xy[0], spots.tabs_top + xy[1]}); };
  auto gone = [&](const std::string& title) {
    return x.Xdo({"search", "--onlyvisible", "--name", title}).empty();
  };
  // The module dialog from its button on the card tab.
  auto open_dialog = [&](Spot button) {
    std::string w;
    // The buttons take clicks once the start has shown the device.
    for (int attempt = 0; attempt < 6 && w.empty(); ++attempt) {
      click_tab(kCardTab);
      click(main, button);
      trace.Drain();
      w = x.Window("^Module Name$", 5000);
    }
    if (w.empty())
      QGuiApplication::primaryScreen()
          ->grabWindow(static_cast<WId>(std::stoul(main)))
          .save(QString::fromStdString((dir / "main.png").string()));
    return w;
  };

  // Create: a name typed, OK; the device makes the module folder.
  const std::string create = open_dialog(spots.create);
  ASSERT_FALSE(create.empty()) << remote.output;
  click(create, spots.name);
  x.Xdo({"type", "SPARE2"});
  const std::size_t before_create = trace.text.size();
  click(create, spots.ok);
  ASSERT_TRUE(trace.Wait_Until([&] {
    return trace.Joined("H>D", before_create).find("UB1SPARE2.QIM\\rU\\r\\r") != std::string::npos;
  })) << trace.text.substr(before_create);
  ASSERT_TRUE(trace.Wait_Until([&] { return gone("^Module Name$"); })) << remote.output;

  // The module shown before the select.
  QImage before;
  click_tab(kBasicTab);
  ASSERT_TRUE(trace.Wait_Until(
      [&] {
        before = module_field();
        return written(before);
      },
      20000));

  // Select: the dialog offers the new module first; OK selects it.
  const std::string select = open_dialog(spots.select);
  ASSERT_FALSE(select.empty()) << remote.output;
  const std::size_t before_select = trace.text.size();
  click(select, spots.ok);
  ASSERT_TRUE(trace.Wait_Until([&] {
    return trace.Joined("H>D", before_select).find("UB0SPARE2.QIM\\rU\\r\\r") != std::string::npos;
  })) << trace.text.substr(before_select);
  ASSERT_TRUE(trace.Wait_Until([&] { return gone("^Module Name$"); })) << remote.output;
  const std::string answered = trace.Joined("D>H", before_select);
  EXPECT_EQ(answered.find("301:"), std::string::npos) << answered;
  // The window's module field now shows another name.
  QImage after;
  ASSERT_TRUE(trace.Wait_Until(
      [&] {
        click_tab(kBasicTab);
        after = module_field();
        return written(after) && after != before;
      },
      30000))
      << remote.output;
}

}  // namespace
