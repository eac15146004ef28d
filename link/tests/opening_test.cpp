// Opening the link against the simulated programmer on the virtual clock:
// over its loopback TCP server and over its pseudo-terminal.
#include "link/opening.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "link/tests/panel_form.h"
#include "tests/support/link_bench.h"

namespace {

using linktest::PanelForm;
using testsupport::HexPort;

// A loopback port whose connections are queued but never answered.
class SilentListener {
 public:
  // Tests LinkOpening, which opens, reopens and checks the link, against the simulated device over
  // its loopback TCP server or its pseudo-terminal, on the virtual clock. Each OpeningTest builds
  // a panel from the sample settings and replaces three link services. These hooks count listener
  // closes, swap in a fresh socket on renewal, and return a chosen result from the connection
  // check. The tests drive Comm_Init_Set, Comm_RESET, ComPort_Click, Com_Chg_Send and the serial
  // event handler. They then check return codes, Err_Suffix, panel captions and tabs, message
  // boxes and the device's protocol errors. SilentListener gives a port that queues connections
  // and never answers, and ClosedPort gives one that has just been released.
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // Port zero lets the kernel choose a free loopback port, and getsockname reads it back into a.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("silent listener");
    port_ = ntohs(a.sin_port);
  }
  // Closing the socket frees the port, and queued connections then see it closed.
  ~SilentListener() { close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A port nothing listens on.
std::uint16_t ClosedPort() {
  // The listener is destroyed on return, so the port it was given has nothing listening on it.
  SilentListener l;
  return l.port();
}

// Members are initialised in declaration order, and each uses the ones above it: forms needs b,
// ini needs b.home, the panel needs forms and ini, and op needs the link and the panel.
class OpeningTest : public ::testing::Test {
 public:
  OpeningTest() {
    // The settings file must exist before Load, and Load, Init_Set and Comm_Init run in that order
    // so the panel's lists are filled before the link uses them.
    linktest::WriteText(ini, linktest::kSampleIni);
    panel.Load();
    panel.Init_Set();
    panel.Comm_Init();
    // Counts each listener close and passes the port last chosen by UseEthernet to NoDelayTowards.
    b.link.services().Winsock2_Close = [this] {
      ++b.listener_closes;
      testsupport::link_bench_detail::NoDelayTowards(tcp_port);
    };
    // Detaches the old socket before creating its replacement, so the link never points at a
    // socket being replaced. The fixture owns the fresh socket.
    op.services().Renew_Winsock1 = [this] {
      ++renewals;
      b.link.SetWinsock1(nullptr);
      fresh = std::make_unique<platform::TcpConnection>(*b.loop);
      b.link.SetWinsock1(fresh.get());
    };
    // Returns comm_test_result, 1 by default. A test sets 2 to make the connection check fail.
    op.services().COMM_TEST_GO = [this] { return comm_test_result; };
  }
  // fresh is destroyed before b, so the link must stop pointing at it first.
  ~OpeningTest() override { b.link.SetWinsock1(nullptr); }

  // Selects Ethernet on the panel and enters the loopback address, with the port written by
  // HexPort.
  void UseEthernet(std::uint16_t port) {
    tcp_port = port;
    panel.CommIF2_Click();
    panel.cmbAddress.SetText("127.0.0.1");
    panel.Port.SetText(HexPort(port));
  }
  void UseDeviceOverTcp() {
    // Port 0 lets the simulated server take any free port, which is then read back for the panel.
    b.server = std::make_unique<devsim::TcpServer>(*b.loop, b.device, 0);
    UseEthernet(b.server->port());
  }
  void UseDeviceOverPty() {
    b.pty = std::make_unique<devsim::PtyTransport>(*b.loop, b.device);
    // Selects RS-232C, then adds the pseudo-terminal's path to the port list and chooses it.
    panel.CommIF_Click();
    panel.ComPort.AddItem(b.pty->slave_path());
    panel.ComPort.SetText(b.pty->slave_path());
  }

  testsupport::LinkBench b;
  platform::FormRegistry forms{*b.loop, b.boxes};
  std::filesystem::path ini = b.home.path() / "Remote.ini";
  PanelForm& panel = linktest::MakePanel(forms, b.state, ini);
  devlink::LinkOpening op{b.link, panel, b.boxes};
  std::unique_ptr<platform::TcpConnection> fresh;
  std::uint16_t tcp_port = 0;
  int renewals = 0;
  int comm_test_result = 1;
};

TEST_F(OpeningTest, EthernetOpensAndWakesTheDevice) {
  UseDeviceOverTcp();
  // Set to 1 so the test can see that a successful open clears it.
  b.state.Para_Edit = 1;
  // 1 means opened; the caption shows TCP/IP and the panel moves to tab 1.
  EXPECT_EQ(op.Comm_Init_Set(), 1);
  EXPECT_EQ(b.winsock1.State(), platform::kTcpConnected);
  EXPECT_EQ(panel.P_NO_D.Caption(), "TCP/IP");
  EXPECT_EQ(panel.SSTab1.Tab(), 1);
  EXPECT_EQ(b.state.Para_Edit, 0);
  EXPECT_TRUE(b.boxes.shown.empty());
  EXPECT_TRUE(b.device.protocol_errors().empty());
}

// Each case leaves its own return code and Err_Suffix. For example, a refused connection gives 3
// and ":02", and a device that never answers the handshake gives 2 and ":01".
TEST_F(OpeningTest, FailuresLeaveTheirCode) {
  struct Case {
    const char* what;
    std::function<void(OpeningTest&)> arrange;
    int want;
    const char* suffix;
    const char* p_no_d;
  };
  // Static, so one listener serves the case list for the whole run and its port stays silent.
  static SilentListener silent;
  const Case cases[] = {
      {"connection refused", [](OpeningTest& t) { t.UseEthernet(ClosedPort()); }, 3, ":02",
       "TCP/IP"},
      {"device off: no answer to the handshake",
       [](OpeningTest& t) { t.UseEthernet(silent.port()); }, 2, ":01", "TCP/IP"},
      {"handshake refused over Ethernet",
       [](OpeningTest& t) {
         t.b.device.Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, -1});
         t.UseDeviceOverTcp();
       },
       4, ":40", "TCP/IP"},
      {"handshake refused over RS-232C",
       [](OpeningTest& t) {
         t.b.device.Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, -1});
         t.UseDeviceOverPty();
       },
       2, ":01", nullptr},
      {"serial port that does not open",
       [](OpeningTest& t) {
         t.panel.CommIF_Click();
         t.panel.ComPort.SetText("/nonexistent/ttyMOVRA");
       },
       3, ":02", "0"},
  };
  // All cases share one fixture, so the cleanup at the end of the loop must undo each case's
  // transport before the next one starts.
  for (const Case& c : cases) {
    OpeningTest* t = this;
    ASSERT_NO_FATAL_FAILURE(c.arrange(*t));
    // Preset to ":00" and tab 3, so each failure has to overwrite the suffix and switch the panel
    // to tab 0.
    b.state.Err_Suffix = ":00";
    panel.SSTab1.SetTab(3);
    EXPECT_EQ(op.Comm_Init_Set(), c.want) << c.what;
    EXPECT_EQ(b.state.Err_Suffix, c.suffix) << c.what;
    EXPECT_EQ(panel.SSTab1.Tab(), 0) << c.what;
    if (c.p_no_d) {
      EXPECT_EQ(panel.P_NO_D.Caption(), c.p_no_d) << c.what;
    }
    // Clears the injected refusal, closes the socket and drops the pseudo-terminal and server, so
    // the next case starts with no transport.
    b.device.ClearFaults();
    b.winsock1.Close();
    b.pty.reset();
    b.server.reset();
  }
}

TEST_F(OpeningTest, SerialOpensOnThePtyWithThePanelSettings) {
  UseDeviceOverPty();
  // The sample settings' default entries give baud 19200 (index 1 of 9600,19200,38400), no parity,
  // 8 data bits and 1 stop bit.
  EXPECT_EQ(op.Serial_Settings(), "19200,N,8,1");
  EXPECT_EQ(op.Comm_Init_Set(), 1);
  EXPECT_TRUE(b.pdqcomm1.IsOpen());
  EXPECT_EQ(b.pdqcomm1.Settings(), "19200,N,8,1");
  EXPECT_EQ(op.Open_Port, b.pty->slave_path());
  EXPECT_EQ(panel.P_NO_D.Caption(), b.pty->slave_path());
}

TEST_F(OpeningTest, SerialSettingsTakeTheParityLetterByPosition) {
  const std::pair<int, const char*> cases[] = {
      {0, "19200,N,8,1"}, {1, "19200,O,8,1"}, {2, "19200,E,8,1"}, {3, "19200,,8,1"}};
  for (auto [parity, want] : cases) {
    panel.Parity.SetListIndex(parity);
    EXPECT_EQ(op.Serial_Settings(), want);
  }
}

TEST_F(OpeningTest, PortNamesReadAsNumbersOrDevicePaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"3", "3"}, {"03", "3"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COM", "0"}, {"", "0"}};
  for (auto [name, want] : cases) {
    panel.ComPort.SetText(name);
    EXPECT_EQ(op.Selected_Port(), want) << name;
  }
}

TEST_F(OpeningTest, UsbOpensNothing) {
  panel.CommIF3_Click();
  panel.P_NO_D.SetCaption("x");
  // USB returns 0 and leaves the caption as it was.
  EXPECT_EQ(op.Comm_Init_Set(), 0);
  EXPECT_EQ(panel.P_NO_D.Caption(), "x");
}

TEST_F(OpeningTest, AfterAFailedSerialOpenAPortPickOnlyShowsIt) {
  panel.CommIF_Click();
  panel.ComPort.SetText("/nonexistent/ttyMOVRA");
  // 3 is the code for a serial port that does not open.
  ASSERT_EQ(op.Comm_Init_Set(), 3);
  panel.ComPort.SetText("2");
  // After the failed open, picking a port only updates the caption: the port stays closed and
  // Comm_Err stays 0.
  op.ComPort_Click();
  EXPECT_EQ(panel.P_NO_D.Caption(), "2");
  EXPECT_FALSE(b.pdqcomm1.IsOpen());
  EXPECT_EQ(b.state.Comm_Err, 0);
}

TEST_F(OpeningTest, PortPickReopensAndChecksTheConnection) {
  UseDeviceOverPty();
  ASSERT_EQ(op.Comm_Init_Set(), 1);
  // The new port does not open.
  panel.ComPort.SetText("/nonexistent/ttyMOVRA");
  // A port that fails to reopen gives ":16", Comm_Err 1, tab 1 disabled and one box titled
  // Communication.
  op.ComPort_Click();
  EXPECT_EQ(b.state.Err_Suffix, ":16");
  EXPECT_EQ(b.state.Comm_Err, 1);
  EXPECT_FALSE(panel.SSTab1.TabEnabled(1));
  ASSERT_EQ(b.boxes.shown.size(), 1u);
  EXPECT_EQ(b.boxes.shown[0].text, devlink::kCanNotConnected);
  EXPECT_EQ(b.boxes.shown[0].title, "Communication");
  // It opens, but the check fails.
  b.state.Err_Suffix = "";
  // Now the port opens but the connection check returns 2, which gives ":17".
  comm_test_result = 2;
  panel.ComPort.SetText(b.pty->slave_path());
  op.ComPort_Click();
  EXPECT_TRUE(b.pdqcomm1.IsOpen());
  EXPECT_EQ(b.state.Err_Suffix, ":17");
  EXPECT_EQ(panel.P_NO_D.Caption(), b.pty->slave_path());
}

TEST_F(OpeningTest, ResetKeepsALiveConnectionToTheSameAddress) {
  UseDeviceOverTcp();
  ASSERT_EQ(op.Comm_Init_Set(), 1);
  const platform::Millis before = b.loop->Now();
  // The same address with a live connection returns 0 at once: no renewal, the same socket, and
  // less than 500 of virtual time.
  EXPECT_EQ(op.Comm_RESET(), 0);
  EXPECT_EQ(renewals, 0);
  EXPECT_EQ(b.link.Winsock1(), &b.winsock1);
  EXPECT_LT(b.loop->Now() - before, 500);
}

TEST_F(OpeningTest, ResetToAnotherAddressUsesAFreshSocket) {
  UseDeviceOverTcp();
  ASSERT_EQ(op.Comm_Init_Set(), 1);
  // A different address renews the socket once. The connection then fails with 1 and ":14".
  panel.cmbAddress.SetText("127.0.0.2");  // the simulator serves 127.0.0.1 only
  EXPECT_EQ(op.Comm_RESET(), 1);
  EXPECT_EQ(renewals, 1);
  EXPECT_EQ(b.winsock1.State(), platform::kTcpClosed);
  EXPECT_EQ(b.state.Err_Suffix, ":14");
  EXPECT_EQ(panel.P_NO_D.Caption(), "TCP/IP");
  panel.cmbAddress.SetText("127.0.0.1");
  // Going back to the served address connects on the fresh socket, not on b.winsock1.
  EXPECT_EQ(op.Comm_RESET(), 0);
  EXPECT_EQ(fresh->State(), platform::kTcpConnected);
}

TEST_F(OpeningTest, AConnectionWaitGivesTheMinuteTimerBackToTheWaitUnderneath) {
  UseDeviceOverTcp();
  ASSERT_EQ(op.Comm_Init_Set(), 1);
  // An outer wait of 5 with empty callbacks is armed before the reset, so Comm_RESET's connection
  // wait runs inside it.
  b.link.Register_Async(11, [] {}, [] {});
  b.state.Async_Id = 11;
  b.link.Async_Arm(5, false);
  panel.cmbAddress.SetText("127.0.0.2");  // nothing answers there: the wait runs out
  EXPECT_EQ(op.Comm_RESET(), 1);
  // Afterwards Timer1 runs again at one minute, the outer count stands at 4 and Op_TimeUp is still
  // false, so the outer wait goes on.
  EXPECT_TRUE(b.link.Timer1.Enabled());
  EXPECT_EQ(b.link.Timer1.Interval(), 60'000);
  EXPECT_EQ(b.state.Op_Minutes, 4);
  EXPECT_FALSE(b.state.Op_TimeUp);
}

TEST_F(OpeningTest, ResetReopensTheSerialPort) {
  UseDeviceOverPty();
  // On serial, the reset reopens the pseudo-terminal and returns 0. A path that does not exist
  // gives 1 and ":13".
  EXPECT_EQ(op.Comm_RESET(), 0);
  EXPECT_TRUE(b.pdqcomm1.IsOpen());
  panel.ComPort.SetText("/nonexistent/ttyMOVRA");
  EXPECT_EQ(op.Comm_RESET(), 1);
  EXPECT_EQ(b.state.Err_Suffix, ":13");
}

TEST_F(OpeningTest, SettingsChangeReturnsTheFirstAnswer) {
  // The answer behind the last echo, and one that follows seconds later.
  for (platform::Millis delay : {-1, 3000}) {
    UseDeviceOverPty();
    ASSERT_EQ(op.Comm_Init_Set(), 1);
    if (delay >= 0)
      b.device.Inject(devsim::ReplyFault{"U7", 0, devsim::ReplyFault::Action::kSplit, delay});
    std::string answer = op.Com_Chg_Send("U7\rU\r");
    EXPECT_NE(answer, "") << delay;
    // rfind at position 0 only matches when answer is a prefix of "[C]\r\n".
    EXPECT_EQ(std::string("[C]\r\n").rfind(answer, 0), 0u) << answer;
    EXPECT_TRUE(b.boxes.shown.empty());
    EXPECT_TRUE(b.device.protocol_errors().empty());
    b.pdqcomm1.Close();
    b.pty.reset();
  }
}

TEST_F(OpeningTest, SettingsChangeWithoutAnswerEndsAfterTheFunctionTimeOut) {
  for (std::int16_t exec : {0, 97}) {
    UseDeviceOverPty();
    ASSERT_EQ(op.Comm_Init_Set(), 1);
    // The device stops answering U7, so only the function time-out ends the wait.
    b.device.Inject(devsim::ReplyFault{"U7", 0, devsim::ReplyFault::Action::kStop, 0});
    b.boxes.shown.clear();
    b.state.Exec_Code = exec;
    b.state.Err_Msg = "stale";
    const platform::Millis before = b.loop->Now();
    EXPECT_EQ(op.Com_Chg_Send("U7\rU\r"), "");
    const platform::Millis waited = b.loop->Now() - before;
    // Between five minutes and six minutes plus ten seconds of virtual time.
    EXPECT_GE(waited, 5 * 60000);
    EXPECT_LT(waited, 6 * 60000 + 10000);
    // Exec code 0 gets one box; 97 gets Com_Err_Msg instead.
    if (exec == 0) {
      ASSERT_EQ(b.boxes.shown.size(), 1u);
      EXPECT_EQ(b.boxes.shown[0].text, "111:Movra Time Out 01");
      EXPECT_EQ(b.boxes.shown[0].title, "Movra ERROR");
      EXPECT_EQ(b.boxes.shown[0].style, platform::kMbExclamation);
    } else {
      EXPECT_TRUE(b.boxes.shown.empty());
      EXPECT_EQ(b.state.Com_Err_Msg, "111:Movra Time Out 01");
    }
    // Reset so the later loop steps and the fixture start as an operator again.
    b.state.Exec_Code = 0;
    b.pdqcomm1.Close();
    b.pty.reset();
  }
}

TEST_F(OpeningTest, SettingsChangeOnADeadLinkReportsTheHandshakeFailure) {
  // Serial is selected but no port is opened, so the handshake fails before U7 is sent.
  panel.CommIF_Click();
  b.state.Err_Msg.clear();
  EXPECT_EQ(op.Com_Chg_Send("U7\rU\r"), "");
  ASSERT_EQ(b.boxes.shown.size(), 1u);
  EXPECT_FALSE(b.boxes.shown[0].text.empty());
}

TEST_F(OpeningTest, SerialErrorEventsRaiseTheTimeOutFlags) {
  struct Case {
    int event;
    const char* text;  // nullptr: Serial_Err untouched
    bool flags;
  };
  const Case cases[] = {
      {platform::kCommEventBreak, "COMM ERROR : Break Receive", true},
      {platform::kCommEventFrame, nullptr, true},
      {platform::kCommEventTimeout, "COMM ERROR :Time Out Error", true},
      {platform::kCommEventOverrun, "COMM ERROR : Over Run Error", true},
      {platform::kCommEventRxOver, "COMM ERROR : Buffer Overflow", true},
      {platform::kCommEventParity, "COMM ERROR : Parity Error", true},
      {platform::kCommEventTxFull, "COMM ERROR : Buffer Full", true},
      {2, nullptr, false},
  };
  for (const Case& c : cases) {
    // Reset before each event, so each flag seen was set by that event alone.
    b.state.Op_TimeUp = b.state.Rcv_TimeUp = b.state.Snd_TimeUp = false;
    b.state.Serial_Err = false;
    b.state.Serial_Err_Text = "before";
    op.PDQComm1_OnComm(c.event);
    EXPECT_EQ(b.state.Op_TimeUp, c.flags) << c.event;
    EXPECT_EQ(b.state.Rcv_TimeUp, c.flags) << c.event;
    EXPECT_EQ(b.state.Snd_TimeUp, c.flags) << c.event;
    EXPECT_EQ(b.state.Serial_Err, c.text != nullptr) << c.event;
    EXPECT_EQ(b.state.Serial_Err_Text, c.text ? c.text : "before") << c.event;
  }
}

}  // namespace
