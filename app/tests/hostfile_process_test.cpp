// A HEX file from the host into the programmer through the windows of
// `remote`, PROGRAM run on it and the buffer saved back, as an operator
// clicks them: `remote` on a private X display against `movra-sim` over
// loopback TCP, each its own process, pressed through xdotool. The test
// waits in poll on the simulator's trace, which it reads through a FIFO
// while the simulator writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "devsim/devfunc_cmd.h"
#include "devsim/device.h"
#include "hostfile/host_file.h"
#include "mainwin/application.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/object_files.h"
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
  Spot load, save, program;   // main window
  int tabs_top = 0;           // the tab control's top edge in the main window
  Spot first_file, name, ok;  // host-file dialog
};

Spots Read_Spots(const fs::path& scratch) {
  auto loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  fs::create_directories(scratch / "model");
  mainwin::Application app(*loop, boxes, {scratch / "model", scratch / "model"});
  hostfile::HostFile host(app);
  hostfile::File& dlg = host.file();
  mainwin::Remote& r = app.remote();
  return {At(r.FUNC_41),        At(r.FUNC_42), At(r.program),  At(r.SSTab1, 0, 0).y,
          At(dlg.File1, 20, 6), At(dlg.Text1), At(dlg.File_RW)};
}

// The tab headers as Qt draws them on this display, from the tab control's
// top edge: their width follows their captions' text.
constexpr int kBasicTab[] = {261, 13};
constexpr int kFileTransferTab[] = {775, 13};

TEST(HostFileProcess, HexFileGoesDownFromTheWindowsIsProgrammedAndComesBack) {
  if (!testsupport::OnPath("Xvfb") || !testsupport::OnPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "hostfile_process";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "host");
  fs::create_directories(dir / "back");
  const Spots spots = Read_Spots(dir);

  // The data: made by GNU objcopy from random bytes, at the start of the
  // buffer so that the device-function area covers it.
  std::string raw(700, '\0');
  unsigned seed = 12345;
  for (char& c : raw) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  std::ofstream(dir / "data.bin", std::ios::binary) << raw;
  const std::string objcopy = "objcopy -I binary -O ihex '" + (dir / "data.bin").string() + "' '" +
                              (dir / "host" / "DATA.HEX").string() + "'";
  ASSERT_EQ(std::system(objcopy.c_str()), 0);
  const std::string hex = ReadText(dir / "host" / "DATA.HEX");

  testsupport::XDisplay x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  TraceFifo trace(dir / "sim.trace");
  testsupport::Process sim(MOVRA_SIM_PATH, {"--kind", "P", "--gen", "0", "--tcp", "0", "--trace",
                                            (dir / "sim.trace").string()});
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
  // The dialog opens on the folders the operator used last.
  std::ofstream(dir / "home" / "registry.ini", std::ios::binary)
      << "[Dir]\r\nfunc41_file=" << (dir / "host").string()
      << "\r\nfunc42_file=" << (dir / "back").string() << "\r\nData_Pattern=*.hex\r\n";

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
  auto click_at = [&](const int* xy) { click(main, {xy[0], spots.tabs_top + xy[1]}); };
  // The dialog its button opens on the File Transfer tab.
  auto open_dialog = [&](Spot button, const std::string& title) {
    std::string w;
    // The buttons take clicks once the start has shown the device.
    for (int attempt = 0; attempt < 6 && w.empty(); ++attempt) {
      click_at(kFileTransferTab);
      click(main, button);
      trace.Drain();
      w = x.Window(title, 5000);
    }
    return w;
  };

  // Load Object Data: the file from the list, OK.
  const std::string load = open_dialog(spots.load, "Data Load from HD");
  ASSERT_FALSE(load.empty()) << remote.output;
  click(load, spots.first_file);
  const std::size_t before_load = trace.text.size();
  click(load, spots.ok);
  // The records went down and the programmer took the file's name.
  ASSERT_TRUE(trace.Wait_Until([&] {
    return trace.Joined("D>H", before_load).find("UF6DATA.HEX\\r\\nU\\r\\n[C]") !=
           std::string::npos;
  })) << trace.text.substr(before_load);
  const std::string load_part = trace.Joined("H>D", before_load);
  EXPECT_NE(load_part.find("U41\\rU\\r"), std::string::npos) << load_part;
  std::string escaped;
  for (char c : hex)
    escaped += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  EXPECT_NE(load_part.find(escaped), std::string::npos) << load_part;

  // PROGRAM on the Basic Operation tab; the finishing box, copied with
  // Ctrl+C, shows the sum of what the file put into the buffer.
  click_at(kBasicTab);
  click(main, spots.program);
  const std::string ask = x.Window("^Device FUNCTION$");
  ASSERT_FALSE(ask.empty()) << remote.output;
  const std::size_t before_program = trace.text.size();
  x.Xdo({"windowfocus", "--sync", ask, "key", "--clearmodifiers", "Return"});
  const std::string done = x.Window("^Device Function$");
  ASSERT_FALSE(done.empty()) << remote.output;
  trace.Drain();
  EXPECT_NE(trace.Joined("H>D", before_program).find("VD\\rV\\r"), std::string::npos);
  x.Xdo({"windowfocus", "--sync", done, "key", "--clearmodifiers", "ctrl+c"});
  setenv("DISPLAY", x.name().c_str(), 1);
  int argc = 3;
  char arg0[] = "hostfile_process_test", arg1[] = "-platform", arg2[] = "xcb";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  QGuiApplication qt(argc, argv);
  const std::string copied = QGuiApplication::clipboard()->text().toStdString();
  // The simulator's own sum of a flash ROM programmed from a buffer that
  // holds the file's bytes.
  auto loop = platform::EventLoop::CreateVirtual();
  devsim::Config config;
  config.kind = 'P';
  config.generation = 0;
  devsim::Device model(*loop, config);
  for (std::size_t i = 0; i < raw.size(); ++i)
    model.state().memory.flash(static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(raw[i]);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%04X",
                static_cast<unsigned>(devsim::SumOfFunctionArea(model).sum));
  EXPECT_NE(copied.find("PROGRAM is finished.\r\nSUM = 0000" + std::string(sum)), std::string::npos)
      << copied;
  // Return closes the box; on a loaded machine a key can reach the box
  // before it takes keys, so it is pressed again while the box stays.
  auto box_gone = [&] {
    return x.Xdo({"search", "--onlyvisible", "--name", "^Device Function$"}).empty();
  };
  for (int attempt = 0; attempt < 5 && !box_gone(); ++attempt) {
    x.Xdo({"windowfocus", "--sync", done, "key", "--clearmodifiers", "Return"});
    trace.Wait_Until(box_gone, 3000);
  }
  ASSERT_TRUE(box_gone()) << remote.output;

  // Save Object Data: a name typed, OK; the dump comes back into a file.
  const std::string save = open_dialog(spots.save, "Data Save to HD");
  ASSERT_FALSE(save.empty()) << remote.output;
  click(save, spots.name);
  x.Xdo({"type", "BACK"});
  const std::size_t before_save = trace.text.size();
  click(save, spots.ok);
  ASSERT_TRUE(trace.Wait_Until([&] {
    const std::string back = trace.Joined("D>H", before_save);
    const std::size_t dump = back.find("U42");
    return dump != std::string::npos && back.find("[C]", dump) != std::string::npos;
  })) << trace.text.substr(before_save);
  // The dialog closes once the file is complete.
  const fs::path back = dir / "back" / "BACK.HEX";
  ASSERT_TRUE(trace.Wait_Until([&] {
    return x.Xdo({"search", "--onlyvisible", "--name", "Data Save to HD"}).empty();
  })) << remote.output;
  ASSERT_TRUE(fs::exists(back)) << remote.output;

  // What came back holds the file's bytes where the file put them.
  const std::optional<std::string> bytes = testsupport::ObjectFileBytes(back, true);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->substr(0, raw.size()), raw);
}

}  // namespace
