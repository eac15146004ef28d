// A HEX file from the host into the programmer through the windows of
// `remote`, PROGRAM run on it and the buffer saved back, as an operator
// clicks them: `remote` on a private X display against `movra-sim` over
// loopback TCP, each its own process, pressed through xdotool. The test
// waits in poll on the simulator's trace, which it reads through a FIFO
// while the simulator writes it.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "devsim/devfunc_cmd.h"
#include "devsim/device.h"
#include "hostfile/host_file.h"
#include "mainwin/application.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/app_process.h"
#include "tests/support/object_files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::At;
using testsupport::ReadText;
using testsupport::Spot;

struct LoadSpots {
  Spot load, save, program;   // main window
  int tabs_top = 0;           // the tab control's top edge in the main window
  Spot first_file, name, ok;  // host-file dialog
};

LoadSpots Read_LoadSpots(const fs::path& scratch) {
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

TEST(HostFileProcess, HexFileGoesDownFromTheWindowsIsProgrammedAndComesBack) {
  if (!testsupport::OnPath("Xvfb") || !testsupport::OnPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "hostfile_process";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "host");
  fs::create_directories(dir / "back");
  const LoadSpots spots = Read_LoadSpots(dir);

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
  testsupport::SimOnTcp sim(MOVRA_SIM_PATH, dir / "sim.trace", {"--kind", "P", "--gen", "0"});
  ASSERT_NE(sim.port, 0) << sim.process.output;
  testsupport::TraceFifo& trace = sim.trace;
  testsupport::WriteRemoteIni(SHIPPED_INI, dir / "home", 1, sim.port);
  // The dialog opens on the folders the operator used last.
  std::ofstream(dir / "home" / "registry.ini", std::ios::binary)
      << "[Dir]\r\nfunc41_file=" << (dir / "host").string()
      << "\r\nfunc42_file=" << (dir / "back").string() << "\r\nData_Pattern=*.hex\r\n";

  testsupport::RemoteOnDisplay remote(x, REMOTE_PATH, dir / "home");
  ASSERT_FALSE(remote.main.empty()) << remote.process.output;
  trace.Drain();
  auto click = [&](const std::string& window, Spot s) { remote.Click(window, s); };
  // The dialog its button opens on the File Transfer tab.
  auto open_dialog = [&](Spot button, const std::string& title) {
    return remote.Open(testsupport::kFileTransferTab, spots.tabs_top, button, title, trace);
  };

  // Load Object Data: the file from the list, OK.
  const std::string load = open_dialog(spots.load, "Data Load from HD");
  ASSERT_FALSE(load.empty()) << remote.process.output;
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
  const std::string ask = remote.Open(testsupport::kBasicTab, spots.tabs_top, spots.program,
                                      "^Device FUNCTION$", trace);
  ASSERT_FALSE(ask.empty()) << remote.process.output;
  const std::size_t before_program = trace.text.size();
  x.Xdo({"windowfocus", "--sync", ask, "key", "--clearmodifiers", "Return"});
  const std::string done = x.Window("^Device Function$");
  ASSERT_FALSE(done.empty()) << remote.process.output;
  trace.Drain();
  EXPECT_NE(trace.Joined("H>D", before_program).find("VD\\rV\\r"), std::string::npos);
  x.Xdo({"windowfocus", "--sync", done, "key", "--clearmodifiers", "ctrl+c"});
  testsupport::QtOnDisplay<> qt(x);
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
  auto box_gone = [&] { return remote.Gone("^Device Function$"); };
  for (int attempt = 0; attempt < 5 && !box_gone(); ++attempt) {
    x.Xdo({"windowfocus", "--sync", done, "key", "--clearmodifiers", "Return"});
    trace.Wait_Until(box_gone, 3000);
  }
  ASSERT_TRUE(box_gone()) << remote.process.output;

  // Save Object Data: a name typed, OK; the dump comes back into a file.
  const std::string save = open_dialog(spots.save, "Data Save to HD");
  ASSERT_FALSE(save.empty()) << remote.process.output << trace.text.substr(before_program);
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
  ASSERT_TRUE(trace.Wait_Until([&] { return remote.Gone("Data Save to HD"); }))
      << remote.process.output;
  ASSERT_TRUE(fs::exists(back)) << remote.process.output;

  // What came back holds the file's bytes where the file put them.
  const std::optional<std::string> bytes = testsupport::ObjectFileBytes(back, true);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->substr(0, raw.size()), raw);
}

}  // namespace
