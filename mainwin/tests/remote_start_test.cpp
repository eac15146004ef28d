// The application object and the main window's load: Remote.ini from the
// shipped files, the link panel, and the link opening at start against the
// simulated programmer on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "devsim/trace.h"
#include "devsim/transport.h"
#include "mainwin/application.h"
#include "mainwin/remote.h"
#include "platform/ini.h"
#include "tests/support/free_port.h"
#include "tests/support/link_bench.h"

namespace {

// Three parent steps lead from this file through tests and mainwin to the folder holding
// resources.
const std::filesystem::path kResources =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources";

class StartTest : public ::testing::Test {
 public:
  StartTest() {
    // Only the program folder gets the shipped files; the user folder starts without them, so App
    // must copy them there.
    std::filesystem::copy(kResources / "Remote.ini", program / "Remote.ini");
    std::filesystem::copy(kResources / "remote2.ini", program / "remote2.ini");
  }

  // Each call replaces the application. Its listen hook records the port instead of opening a
  // socket, and the table read is counted and returns read_ok.
  mainwin::Application& App(std::string command_line = {}) {
    app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                 command_line);
    devlink::LinkServices& s = app->link().services();
    s.Winsock2_Listen = [this](std::int32_t port) {
      listens.push_back(port);
      return true;
    };
    s.Winsock2_Close = [this] { testsupport::link_bench_detail::NoDelayTowards(tcp_port); };
    app->remote().hooks().Para_Rcv = [this] {
      ++reads;
      return read_ok;
    };
    return *app;
  }
  void PointAtDevice() {
    // Port 0 lets the server pick a free port, and PointAt then writes that port into the user's
    // Remote.ini.
    server = std::make_unique<devsim::TcpServer>(*loop, device, 0);
    PointAt(server->port());
  }
  void PointAt(std::uint16_t port) {
    tcp_port = port;
    std::filesystem::create_directories(user);
    // Copying the program file to the user folder ahead of App means the written port is the one
    // found there.
    std::filesystem::copy(program / "Remote.ini", user / "Remote.ini",
                          std::filesystem::copy_options::overwrite_existing);
    platform::WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_PORT", testsupport::HexPort(port),
                             user / "Remote.ini");
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  testsupport::LinkTempDir dir;
  std::filesystem::path program = dir.path();
  std::filesystem::path user = dir.path() / "user";
  devsim::Device device{*loop};
  // Declared after loop and device, so it is destroyed first, and app is destroyed before all
  // three.
  std::unique_ptr<devsim::TcpServer> server;
  std::unique_ptr<mainwin::Application> app;
  std::vector<std::int32_t> listens;
  std::uint16_t tcp_port = 0;
  // Nothing listens here, and nothing else can start to meanwhile.
  testsupport::HeldPort refusing;
  int reads = 0;
  bool read_ok = true;
};

std::vector<std::string> Items(const platform::ComboBox& box) {
  std::vector<std::string> out;
  for (int i = 0; i < box.ListCount(); ++i) out.push_back(box.List(i));
  return out;
}

TEST_F(StartTest, ShippedSettingsAreCopiedAndFillThePanel) {
  mainwin::Application& a = App();
  EXPECT_TRUE(std::filesystem::exists(user / "Remote.ini"));
  EXPECT_TRUE(std::filesystem::exists(user / "remote2.ini"));
  EXPECT_EQ(a.Ini_Path(), user / "Remote.ini");
  a.state().Auto_Start = true;  // no connection attempt
  mainwin::Remote& r = a.remote();
  r.Load();
  EXPECT_EQ(a.state().Comm_Type, devlink::kEthernet);
  EXPECT_TRUE(r.CommIF2.Value());
  EXPECT_EQ(r.Comm_IF.Text(), "Ethernet");
  EXPECT_EQ(r.cmbAddress.Text(), "127.0.0.1");
  EXPECT_EQ(Items(r.Baud), (std::vector<std::string>{"9600", "19200", "38400", "57600", "115200"}));
  EXPECT_EQ(r.Baud.Text(), "9600");
  EXPECT_EQ(r.Bit.Text(), "8");
  EXPECT_EQ(r.Parity.Text(), "NONE");
  EXPECT_EQ(r.oFormat.ListCount(), 3);
  // Codes as the parameter table stores them: baud i, data bits i + 7,
  // format (i + 5) * 10.
  for (int i = 0; i < r.Baud.ListCount(); ++i) EXPECT_EQ(std::stoi(r.Host_Tables.Baud_Code[i]), i);
  for (int i = 0; i < r.Bit.ListCount(); ++i)
    EXPECT_EQ(std::stoi(r.Host_Tables.Bit_Code[i]), i + 7);
  for (int i = 0; i < r.oFormat.ListCount(); ++i)
    EXPECT_EQ(std::stoi(r.Host_Tables.Format_Code[i]), (i + 5) * 10);
  EXPECT_EQ(Items(r.ComPort), (std::vector<std::string>{"1", "2", "3", "4", "/dev/ttyUSB0"}));
  EXPECT_EQ(r.SSTab1.TabCaption(4), "CF Card Infomation");
  EXPECT_EQ(r.Label1(0).Container(), &r.Frame24);
}

TEST_F(StartTest, AddressHistoryFollowsTheIniAddress) {
  mainwin::Application& a = App();
  a.settings().SaveSetting("IP", "IP1", "127.0.0.7");
  a.settings().SaveSetting("IP", "IP3", "127.0.0.9");
  a.state().Auto_Start = true;
  a.remote().Load();
  // The ini address comes first, then the history in key order with the gap at IP2 skipped.
  EXPECT_EQ(Items(a.remote().cmbAddress),
            (std::vector<std::string>{"127.0.0.1", "127.0.0.7", "127.0.0.9"}));
}

TEST_F(StartTest, InteractiveStartOpensTheLinkAndReadsTheTables) {
  PointAtDevice();
  mainwin::Application& a = App();
  a.remote().Load();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(a.state().Comm_Err, 0);
  EXPECT_EQ(a.state().Err_Suffix, ":00");
  EXPECT_EQ(a.remote().SSTab1.Tab(), 1);
  EXPECT_EQ(a.remote().P_NO_D.Caption(), "TCP/IP");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(listens.empty());
  EXPECT_EQ(a.state().Para_Edit, 0);
}

// Each failure leaves its own suffix: ":02" for a refused connection, ":40" for a refused
// handshake and ":10" for a failed read. All of them lock every tab but the first, show one
// Communication box and listen on 4096.
TEST_F(StartTest, FailedStartsLockTheWindowReportAndListen) {
  struct Case {
    const char* what;
    std::function<void(StartTest&)> arrange;
    const char* suffix;
    std::string box;  // "" for the standard text
  };
  const Case cases[] = {
      {"connection refused", [](StartTest& t) { t.PointAt(t.refusing.port()); }, ":02", ""},
      {"handshake refused",
       [](StartTest& t) {
         t.device.Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, -1});
         t.PointAtDevice();
       },
       ":40", "E10:Device busy"},
      {"table read failed",
       [](StartTest& t) {
         t.read_ok = false;
         t.PointAtDevice();
       },
       ":10", ""},
  };
  for (const Case& c : cases) {
    boxes.shown.clear();
    listens.clear();
    read_ok = true;
    ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
    mainwin::Application& a = App();
    a.remote().Load();
    EXPECT_EQ(a.state().Err_Suffix, c.suffix) << c.what;
    EXPECT_EQ(a.state().Comm_Err, 1) << c.what;
    EXPECT_EQ(a.remote().SSTab1.Tab(), 0) << c.what;
    for (int tab = 1; tab < mainwin::kTabCount; ++tab)
      EXPECT_FALSE(a.remote().SSTab1.TabEnabled(tab)) << c.what << " tab " << tab;
    ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
    EXPECT_EQ(boxes.shown[0].text, c.box.empty() ? devlink::kCanNotConnected : c.box) << c.what;
    EXPECT_EQ(boxes.shown[0].title, "Communication");
    EXPECT_EQ(listens, std::vector<std::int32_t>{4096}) << c.what;
    // The app is dropped before the server, and the faults are cleared, so the next case starts
    // from a fresh device.
    app.reset();
    server.reset();
    device.ClearFaults();
  }
}

TEST_F(StartTest, HandshakeRefusalIsFollowedByAnEscape) {
  std::ostringstream text;
  devsim::Trace trace(*loop, text);
  device.SetTrace(&trace);
  device.Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, 1});
  PointAtDevice();
  mainwin::Application& a = App();
  a.remote().Load();
  // A predicate that never holds simply runs the virtual clock for 100, giving the escape that
  // follows the box time to reach the device.
  loop->WaitUntil([] { return false; }, 100);
  device.SetTrace(nullptr);
  const std::string t = text.str();
  std::size_t escapes = 0;
  // Counts every trace entry of the host sending the escape to the device.
  for (std::size_t at = t.find("H>D \"\\x1b\""); at != std::string::npos;
       at = t.find("H>D \"\\x1b\"", at + 1))
    ++escapes;
  EXPECT_EQ(escapes, 2u) << t;  // the handshake's, then the one after the box
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(StartTest, UnsetSuffixAfterAFailedOpeningBecomesStartUpCode) {
  // An opening that leaves no code of its own: the start records ":09".
  PointAtDevice();
  mainwin::Application& a = App();
  // COMM 3 is written into the user's ini that App has already copied, so Load opens nothing and
  // the start records ":09".
  platform::WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", "3", a.Ini_Path());
  a.remote().Load();  // USB: nothing is opened
  EXPECT_EQ(a.state().Err_Suffix, ":09");
  EXPECT_EQ(a.state().Comm_Err, 1);
}

TEST_F(StartTest, AutomationStartOnlyListens) {
  PointAtDevice();
  mainwin::Application& a = App();
  a.state().Auto_Start = true;
  a.remote().Load();
  EXPECT_EQ(reads, 0);
  // An automation start reads no tables, shows no box, listens on 4096 and never connects to the
  // server.
  EXPECT_EQ(a.state().Err_Suffix, ":11");
  EXPECT_EQ(a.state().Comm_Err, 1);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(listens, std::vector<std::int32_t>{4096});
  EXPECT_FALSE(server->HasClient());
}

TEST_F(StartTest, PortBoxTakesHexDigitsAndPadsOnLeaving) {
  mainwin::Application& a = App();
  a.state().Auto_Start = true;
  mainwin::Remote& r = a.remote();
  r.Show();
  r.Port.SetText("");
  r.Port.UserFocus();
  // 'g' is refused with one beep, and leaving the box then pads "1F" to four digits.
  for (char c : std::string("1fg")) r.Port.UserKeyPress(c);
  EXPECT_EQ(r.Port.Text(), "1F");
  EXPECT_EQ(a.forms().BeepCount(), 1);
  r.Port_LostFocus();
  EXPECT_EQ(r.Port.Text(), "001F");
}

TEST_F(StartTest, CommandLinePortWinsInAnInteractiveStart) {
  // COMM 3 is written into the program ini before App copies it, and the "3" on the command line
  // must then appear in ComPort.
  platform::WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", "3", program / "Remote.ini");
  mainwin::Application& a = App("3");
  a.remote().Load();
  EXPECT_EQ(a.remote().ComPort.Text(), "3");
}

}  // namespace
