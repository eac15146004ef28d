// The control module saved from the programmer to the host through the
// windows of `remote`, as an operator clicks them: `remote` on a private X
// display against `movra-sim` over loopback TCP, each its own process,
// pressed through xdotool. The test waits in poll on the simulator's trace,
// which it reads through a FIFO while the simulator writes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "devsim/device.h"
#include "devsim/tables.h"
#include "hostfile/host_file.h"
#include "mainwin/application.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/app_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::At;
using testsupport::Spot;

struct SaveSpots {
  Spot save_module;  // main window
  int tabs_top = 0;
  Spot name, ok;  // host-file dialog
};

SaveSpots Read_SaveSpots(const fs::path& scratch) {
  auto loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  fs::create_directories(scratch / "model");
  mainwin::Application app(*loop, boxes, {scratch / "model", scratch / "model"});
  hostfile::HostFile host(app);
  hostfile::File& dlg = host.file();
  mainwin::Remote& r = app.remote();
  return {At(r.Command10), At(r.SSTab1, 0, 0).y, At(dlg.Text1), At(dlg.File_RW)};
}

TEST(DeviceSaveProcess, ControlModuleComesToTheHostByItsButton) {
  if (!testsupport::OnPath("Xvfb") || !testsupport::OnPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "device_save_process";
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "host");
  const SaveSpots spots = Read_SaveSpots(dir);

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
  testsupport::SimOnTcp sim(MOVRA_SIM_PATH, dir / "sim.trace",
                            {"--kind", "P", "--gen", "0", "--table", (dir / "table.txt").string()});
  ASSERT_NE(sim.port, 0) << sim.process.output;
  testsupport::TraceFifo& trace = sim.trace;
  testsupport::WriteRemoteIni(SHIPPED_INI, dir / "home", 1, sim.port);
  std::ofstream(dir / "home" / "registry.ini", std::ios::binary)
      << "[Dir]\r\nfunc4B_file=" << (dir / "host").string() << "\r\n";

  testsupport::RemoteOnDisplay remote(x, REMOTE_PATH, dir / "home");
  ASSERT_FALSE(remote.main.empty()) << remote.process.output;
  trace.Drain();
  auto click = [&](const std::string& window, Spot s) { remote.Click(window, s); };
  const std::string dlg = remote.Open(testsupport::kFileTransferTab, spots.tabs_top,
                                      spots.save_module, "Definition Program Save to HD", trace);
  ASSERT_FALSE(dlg.empty()) << remote.process.output;
  click(dlg, spots.name);
  x.Xdo({"type", "MODULE"});
  const std::size_t before = trace.text.size();
  click(dlg, spots.ok);
  const fs::path saved = dir / "host" / "MODULE.CM";
  ASSERT_TRUE(trace.Wait_Until([&] {
    return fs::exists(saved) && remote.Gone("Definition Program Save to HD");
  })) << remote.process.output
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
  EXPECT_TRUE(testsupport::ReadText(saved) == std::string(module.begin(), module.end()));
}

}  // namespace
