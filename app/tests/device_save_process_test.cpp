// The control module saved from the programmer to the host through the
// windows of `remote`, as an operator clicks them: `remote` on a private X
// display against `movra-sim` over loopback TCP, each its own process,
// pressed through xdotool. The test waits in poll on the simulator's trace,
// which it reads through a FIFO while the simulator writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "devsim/device.h"
#include "devsim/tables.h"
#include "hostfile/host_file.h"
#include "mainwin/application.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  // still escaped: the link sends and echoes some lines a character at a
  // time.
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
  // Reads what is there now.
  void Drain() {
    char buf[65536];
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<std::size_t>(n));
  }

  std::string text;

 private:
  int fd_ = -1;
};

// Where a control lies, in pixels of its window, read from the window's own
// model.
struct Spot {
  int x = 0, y = 0;
};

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
  Spot save_module;  // main window
  int tabs_top = 0;
  Spot name, ok;  // host-file dialog
};

Spots Read_Spots(const fs::path& scratch) {
  auto loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  fs::create_directories(scratch / "model");
  mainwin::Application app(*loop, boxes, {scratch / "model", scratch / "model"});
  hostfile::HostFile host(app);
  hostfile::File& dlg = host.file();
  mainwin::Remote& r = app.remote();
  return {At(r.Command10), At(r.SSTab1, 0, 0).y, At(dlg.Text1), At(dlg.File_RW)};
}

constexpr int kFileTransferTab[] = {775, 13};

TEST(DeviceSaveProcess, ControlModuleComesToTheHostByItsButton) {
  if (!testsupport::OnPath("Xvfb") || !testsupport::OnPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "device_save_process";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "host");
  const Spots spots = Read_Spots(dir);

  testsupport::XDisplay x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  // A device whose table offers the save of its control module.
  {
    devsim::Config c;
    c.kind = 'P';
    c.generation = 0;
    c.module_ver = "0370";
    devsim::ParamTable table = devsim::DefaultTable(c);
    for (std::size_t i = 0x20; i < 0x24; ++i) table.block1[i] = 0;
    std::ofstream(dir / "table.txt", std::ios::binary) << devsim::TableText(table);
  }
  TraceFifo trace(dir / "sim.trace");
  testsupport::Process sim(MOVRA_SIM_PATH,
                           {"--kind", "P", "--gen", "0", "--table", (dir / "table.txt").string(),
                            "--tcp", "0", "--trace", (dir / "sim.trace").string()});
  ASSERT_TRUE(sim.Read("\n", 10000)) << sim.output;
  int port = 0;
  ASSERT_EQ(std::sscanf(sim.output.c_str(), "tcp 127.0.0.1 %d", &port), 1) << sim.output;

  std::string ini = ReadText(SHIPPED_INI);
  auto set = [&ini](const std::string& key, const std::string& value) {
    ini = std::regex_replace(ini, std::regex(key + "=[^\r\n]*"), key + "=" + value);
  };
  char port_hex[16];
  std::snprintf(port_hex, sizeof port_hex, "%04X", port);
  set("TARGET_ADDRESS_COMM", "1");
  set("TARGET_ADDRESS", "127.0.0.1");
  set("TARGET_ADDRESS_PORT", port_hex);
  std::ofstream(dir / "home" / "Remote.ini", std::ios::binary) << ini;
  std::ofstream(dir / "home" / "registry.ini", std::ios::binary)
      << "[Dir]\r\nfunc4B_file=" << (dir / "host").string() << "\r\n";

  testsupport::Process remote(
      REMOTE_PATH, {},
      {x.Env(), "QT_QPA_PLATFORM=xcb", "MOVRA_REMOTE_HOME=" + (dir / "home").string()});
  const std::string main = x.Window("^Remote Control Mode");
  ASSERT_FALSE(main.empty()) << remote.output;
  trace.Drain();
  auto click = [&](const std::string& window, Spot s) {
    x.Xdo(
        {"mousemove", "--window", window, std::to_string(s.x), std::to_string(s.y), "click", "1"});
  };
  std::string dlg;
  // The buttons take clicks once the start has shown the device.
  for (int attempt = 0; attempt < 6 && dlg.empty(); ++attempt) {
    click(main, {kFileTransferTab[0], spots.tabs_top + kFileTransferTab[1]});
    click(main, spots.save_module);
    trace.Drain();
    dlg = x.Window("Definition Program Save to HD", 5000);
  }
  ASSERT_FALSE(dlg.empty()) << remote.output;
  click(dlg, spots.name);
  x.Xdo({"type", "MODULE"});
  const std::size_t before = trace.text.size();
  click(dlg, spots.ok);
  const fs::path saved = dir / "host" / "MODULE.CM";
  ASSERT_TRUE(trace.Wait_Until([&] {
    return fs::exists(saved) &&
           x.Xdo({"search", "--onlyvisible", "--name", "Definition Program Save to HD"}).empty();
  })) << remote.output
      << trace.text.substr(before);
  EXPECT_NE(trace.Joined("H>D", before).find("U4CMODULE.CM\\rU\\r"), std::string::npos)
      << trace.Joined("H>D", before);

  // The device's own control module, byte for byte.
  auto loop = platform::EventLoop::CreateVirtual();
  devsim::Config config;
  config.kind = 'P';
  config.generation = 0;
  devsim::Device model(*loop, config);
  const std::vector<std::uint8_t>& module = model.state().area.control_module;
  EXPECT_TRUE(ReadText(saved) == std::string(module.begin(), module.end()));
}

}  // namespace
