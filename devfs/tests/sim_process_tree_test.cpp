// The folder tree after a headless start on the real clock against movra-sim
// running as its own process, with the tree described in a file.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devfs/tree_service.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/sim_process.h"

namespace {

// The simulator runs as its own process on the real clock, with its files and current module path
// taken from its command line.
TEST(SimProcessTree, AStartFillsTheTreeFromTheDevicesListing) {
  testsupport::LinkTempDir dir;
  const std::filesystem::path files = dir.path() / "tree.txt";
  // The listing file gives the device A\B\MOD\F.HEX, A\SCRIPT.QSV and the root file ROOT.CMD.
  // A\B\MOD is made the current module.
  std::ofstream(files) << "A\\B\\MOD\\F.HEX\nA\\SCRIPT.QSV\nROOT.CMD\n";
  testsupport::SimProcess sim(
      MOVRA_SIM_PATH, {"--tcp", "0", "--files", files.string(), "--module-path", "A\\B\\MOD"});
  const int port = sim.Port();
  // When no port is read, the failure message shows the simulator's first line of output.
  ASSERT_NE(port, 0) << sim.first_line;

  const std::filesystem::path user = dir.path() / "user";
  std::filesystem::copy(appbench::kResources / "Remote.ini", dir.path() / "Remote.ini");
  std::filesystem::copy(appbench::kResources / "remote2.ini", dir.path() / "remote2.ini");
  std::filesystem::create_directories(user);
  std::filesystem::copy(dir.path() / "Remote.ini", user / "Remote.ini");
  // Only the user's copy of Remote.ini gets the simulator's port, written in hex, under
  // TARGET_ADDRESS.
  platform::WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_PORT",
                           testsupport::HexPort(static_cast<unsigned>(port)), user / "Remote.ini");

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateReal();
  platform::ScriptedMessageBoxes boxes;
  mainwin::Application app(*loop, boxes, mainwin::AppPaths{dir.path(), user}, std::string(),
                           "127.0.0.1");
  devfs::TreeService service(app);
  app.settings().SaveSetting("WINSOCK2", "No", std::to_string(appbench::FreePort()));
  // Full_Refresh makes the load also fill the folder tree from the device's listing, which the
  // path check below depends on.
  app.state().Full_Refresh = true;
  app.remote().Load();
  ASSERT_EQ(app.state().Comm_Err, 0) << app.state().Err_Suffix;
  EXPECT_TRUE(boxes.shown.empty());

  platform::TreeView& tree = service.window().TreeView1;
  std::vector<std::string> paths;
  for (const platform::TreeNode& n : tree.AllNodes()) paths.push_back(n.FullPath());
  // In collection order the nodes of the module's branch come before the root file ROOT.CMD, and
  // the module's file F.HEX comes last.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"Control Module", "Control Module\\A", "Control Module\\A\\B",
                                      "Control Module\\A\\B\\MOD", "Control Module\\ROOT.CMD",
                                      "Control Module\\A\\B\\MOD\\F.HEX"}));
  EXPECT_EQ(tree.SelectedItem().Key(), " 0_M");

  // Opening A lists it on the device.
  service.window().Show();
  // A user click on A (" 0_V") makes the window ask the device for A's contents. The nodes below
  // it must then be B and SCRIPT.QSV, in that order, with no box shown.
  tree.UserClickNode(tree.Nodes(" 0_V"));
  std::vector<std::string> below;
  for (platform::TreeNode k = tree.Nodes(" 0_V").Child(); k; k = k.Next())
    below.push_back(k.Text());
  EXPECT_EQ(below, (std::vector<std::string>{"B", "SCRIPT.QSV"}));
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
