// The application against the simulated programmer on the virtual clock: the
// start's table read on both links, the connection check and its buttons,
// Remote.ini written back, the address announcement end to end, and the
// "Comm Break" button.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devsim/announce.h"
#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/echo_net.h"
#include "tests/support/pty.h"
#include "tests/support/trace_bytes.h"

namespace {

using appbench::AppBench;
using appbench::DeviceOf;
using appbench::ExpectImagesHold;

// The text of the box an operator's successful check shows; several tests look for it among the
// shown boxes rather than by position.
constexpr const char* kConnected = "Connected to Movra.";

// Scans every shown box in order and compares whole texts exactly, so a box whose text only
// contains the wanted words does not count; an empty list gives false.
bool Has(const std::vector<platform::ShownBox>& shown, const std::string& text) {
  for (const auto& b : shown)
    if (b.text == text) return true;
  return false;
}

// ---- The start ----

struct GenerationCase {
  // Passed to DeviceOf as the device's kind letter.
  char kind;
  int generation;
  // True serves the device on a pty as serial port 1; false serves it on a loopback TCP port.
  bool serial;
};

// Parameterised over GenerationCase so one test body runs once for each kind, generation and link
// in the list below.
class StartRead : public AppBench, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(StartRead, HoldsTheDeviceTableByteForByte) {
  const GenerationCase& c = GetParam();
  // Serving through either helper first unplugs any earlier application and transports, so the
  // case starts from a fresh device.
  if (c.serial)
    ServeSerial(DeviceOf(c.kind, c.generation));
  else
    Serve(DeviceOf(c.kind, c.generation));
  mainwin::Application& a = Start();
  EXPECT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
  EXPECT_TRUE(boxes.shown.empty());
  // A clean start leaves the tab control on the basic tab; a failed one would leave it on the host
  // tab.
  EXPECT_EQ(a.remote().SSTab1.Tab(), mainwin::kTabBasic);
  // ExpectImagesHold compares the second block only when the generation is not 0, so generation-0
  // cases check block 1 and the info lines only; the kind letter labels any failure.
  ExpectImagesHold(a.images(), DeviceTable(), c.generation, std::string(1, c.kind));
  EXPECT_TRUE(device->protocol_errors().empty());
  // Over serial, Start saved the pty path as port 1, so the caption names that port number; over
  // TCP it names the link kind instead.
  EXPECT_EQ(a.remote().P_NO_D.Caption(), c.serial ? "1" : "TCP/IP");
}

// Five cases: each kind over TCP, plus generations 2 and 0 again over serial, so both links are
// tried with and without a second block.
INSTANTIATE_TEST_SUITE_P(Generations, StartRead,
                         ::testing::Values(GenerationCase{'P', 0, false},
                                           GenerationCase{'D', 1, false},
                                           GenerationCase{'C', 2, false},
                                           GenerationCase{'C', 2, true},
                                           GenerationCase{'P', 0, true}));

// The table read at the start reaches the tabs: flash and buffer placed on
// the flash base the device reports, names and rates decoded.
TEST_F(AppBench, StartShowsTheDeviceTableInTheParameterTabs) {
  // A flash area of 0x00100000 to 0x0017FFFF is 0x80000 bytes, which is the size G_BSZ(0) must
  // show below.
  devsim::Config c = DeviceOf('P', 0);
  c.flash_first = 0x00100000;
  c.flash_last = 0x0017FFFF;
  // The buffer is reported at 0x00010000 to 0x0001FFFF, but the tabs place it on the flash base:
  // 0x00010000 + 0x00100000 gives the 00110000 expected in F_F5_F, and 0x0001FFFF gives 0011FFFF.
  c.buffer_first = 0x00010000;
  c.buffer_last = 0x0001FFFF;
  Serve(c);
  mainwin::Application& a = Start();
  ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
  mainwin::Remote& r = a.remote();
  EXPECT_EQ(r.MCU_NM.Caption(), "MVR-TARGET");
  EXPECT_EQ(r.MP_NM.Caption(), "MP-0001");
  EXPECT_EQ(r.F_F5_F.Text(), "00110000");
  EXPECT_EQ(r.F_F5_L.Text(), "0011FFFF");
  EXPECT_EQ(r.F_F0_L.Text(), "001000FF");
  EXPECT_EQ(r.MCU_Type.Text(), "MVR-TARGET");
  EXPECT_EQ(r.F_D6_F.Text(), "00100000");
  EXPECT_EQ(r.F_D6_S.Text(), "0017FFFF");
  EXPECT_EQ(r.G_STS(0).Text(), "00100000");
  // 0x0017FFFF - 0x00100000 + 1 = 0x00080000, the flash size as the group size box shows it.
  EXPECT_EQ(r.G_BSZ(0).Text(), "00080000");
  EXPECT_EQ(r.TVcc.Text(), "3.3");
  EXPECT_EQ(r.MCU_Freq.Text(), "20.0");
  EXPECT_EQ(r.WDT.Text(), "10");
  EXPECT_EQ(r.FUNC8_1(0).Text(), "00");
  // The BA_ pair shows the same placed buffer area as the F_F5 pair.
  EXPECT_EQ(r.BA_F5_F.Text(), "00110000");
  EXPECT_EQ(r.BA_F5_L.Text(), "0011FFFF");
}

TEST_F(AppBench, FailedStartsNameTheFailingStepOnBothLinks) {
  // Each case sets up one way for the start to fail and gives the Err_Suffix it must leave and the
  // single box text expected.
  struct Case {
    const char* what;
    std::function<void(AppBench&)> arrange;
    const char* suffix;
    std::string box;  // "" for the standard text
  };
  // Declared outside the cases so the silent pty outlives its lambda and stays open through the
  // start; it is reset at the end of each iteration.
  std::unique_ptr<testsupport::PtyPair> silent;
  // Injected so the device answers the handshake's escape with an error; locked does the same for
  // the table read, as the case names below say.
  const devsim::Refusal busy{"\x1b", "E10:Device busy", -1, -1};
  const devsim::Refusal locked{"U62", "E20:Table locked", -1, -1};
  // The suffixes as these cases require them: :02 when no connection is made, :40 for a refused
  // TCP handshake, :01 for a serial device that is silent or refuses, and :08 for a failed table
  // read on either link.
  const Case cases[] = {
      {"TCP, device off", [](AppBench& t) { t.PointAtNothing(); }, ":02", ""},
      {"TCP, handshake refused",
       [&](AppBench& t) {
         t.Serve();
         t.device->Inject(busy);
       },
       ":40", "E10:Device busy"},
      {"TCP, table read failed",
       [&](AppBench& t) {
         t.Serve();
         t.device->Inject(locked);
       },
       ":08", ""},
      {"serial, no such port", [](AppBench& t) { t.SerialOn("/dev/movra-no-such-port"); }, ":02",
       ""},
      {"serial, device off",
       [&silent](AppBench& t) {
         silent = std::make_unique<testsupport::PtyPair>();
         t.SerialOn(silent->slave_path());
       },
       ":01", ""},
      {"serial, handshake refused",
       [&](AppBench& t) {
         t.ServeSerial();
         t.device->Inject(busy);
       },
       ":01", ""},
      {"serial, table read failed",
       [&](AppBench& t) {
         t.ServeSerial();
         t.device->Inject(locked);
       },
       ":08", ""},
  };
  // Each iteration clears the shown boxes and serial_path and sets the link back to TCP, so a
  // serial case does not leak its port or link kind into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    serial_path.clear();
    Ini("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", "1");
    // A fatal failure while arranging stops the test here instead of starting against a half-built
    // bench.
    ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
    mainwin::Application& a = Start();
    EXPECT_EQ(a.state().Err_Suffix, c.suffix);
    EXPECT_EQ(a.state().Comm_Err, 1);
    // After any failed start only the host tab stays usable: the loop checks that every tab from 1
    // up is disabled.
    EXPECT_EQ(a.remote().SSTab1.Tab(), mainwin::kTabHost);
    for (int tab = 1; tab < mainwin::kTabCount; ++tab)
      EXPECT_FALSE(a.remote().SSTab1.TabEnabled(tab)) << "tab " << tab;
    // Exactly one box per failure: the device's own error text for a refused TCP handshake, the
    // standard cannot-connect text otherwise.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.box.empty() ? devlink::kCanNotConnected : c.box);
    // The listener stays up after a failed start, so an address announcement can still reach the
    // application on the fixture's port.
    EXPECT_TRUE(a.link().link_state().Listen_On);
    EXPECT_EQ(a.announcer().LocalPort(), listen_port);
    // The application goes before the transports, and the transports before the silent pty, as in
    // Unplug.
    app.reset();
    server.reset();
    pty.reset();
    silent.reset();
  }
}

// Another program binding a port between the fixture's choice and the start,
// as happens on a busy machine: the ports stay the test's, so the start still
// listens where it was told and finds nothing at the device's port.
TEST_F(AppBench, PortsChosenForTheStartStayItsOwn) {
  PointAtNothing();
  std::vector<int> taken;
  // Tries to bind and listen on both held ports over loopback; while the fixture holds them this
  // fails and the socket is closed, while success records a failure and keeps the socket until the
  // end.
  for (const std::uint16_t port : {listen_port, refusing.port()}) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0) {
      ADD_FAILURE() << "another listener took port " << port;
      taken.push_back(fd);
    } else {
      close(fd);
    }
  }
  mainwin::Application& a = Start();
  // With the refusing port still unanswered, the start fails with the same :02 as a device that is
  // off.
  EXPECT_EQ(a.state().Err_Suffix, ":02");
  EXPECT_TRUE(a.link().link_state().Listen_On);
  EXPECT_EQ(a.announcer().LocalPort(), listen_port);
  app.reset();
  // Closes only the sockets that managed to bind, after the application is gone.
  for (const int fd : taken) close(fd);
}

// The serial device pulled and another plugged in at the same port: the
// window's next operation reports the pull at once and the one after it
// reaches the new device, as over TCP.
TEST_F(AppBench, PulledSerialDeviceIsReportedAtOnceAndTheNextOperationReopens) {
  // The serial port is named by a symlink in the temp folder, so the same port path can later be
  // pointed at a new pty.
  ServeSerial(DeviceOf('C', 2));
  const std::filesystem::path port = dir.path() / "ttyMovra";
  std::filesystem::create_symlink(pty->slave_path(), port);
  SerialOn(port.string());
  mainwin::Application& a = Start();
  ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
  std::ostringstream text;
  devsim::Trace trace{*loop, text};
  // The trace records the bytes on the wire, so the reopen below can be shown to send a handshake.
  device->SetTrace(&trace);

  // Pulling the device: the pty closes and the port path disappears.
  pty.reset();
  std::filesystem::remove(port);
  boxes.shown.clear();
  auto t0 = loop->Now();
  a.remote().FUNC_3_Click();
  // The pull must be reported within 500 ms of the virtual clock, with no long timeout first.
  EXPECT_LE(loop->Now() - t0, 500);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The serial cannot-connect text ends in 01, like the :01 of a failed serial start.
  EXPECT_EQ(boxes.shown[0].text, "110:Can not Connected to Movra. 01");
  // The port is left closed, so the next operation has to open it again.
  EXPECT_FALSE(a.PDQComm1().IsOpen());

  // A new pty for the same simulated device, linked at the same path, as another device plugged
  // into the same port.
  pty = std::make_unique<devsim::PtyTransport>(*loop, *device);
  std::filesystem::create_symlink(pty->slave_path(), port);
  boxes.shown.clear();
  t0 = loop->Now();
  a.remote().FUNC_3_Click();
  EXPECT_LE(loop->Now() - t0, 5000);
  for (const auto& b : boxes.shown) EXPECT_NE(b.text, "110:Can not Connected to Movra. 01");
  // The host's bytes, with escaping undone, must include an escape and a U3 command followed by a
  // carriage return, which shows the reopened port carried a handshake and a command.
  const std::string sent = testsupport::HostToDevice(text.str(), testsupport::Escapes::kUndone);
  EXPECT_NE(sent.find("\x1b"), std::string::npos) << sent;
  EXPECT_NE(sent.find("U3\r"), std::string::npos) << sent;
  EXPECT_TRUE(device->protocol_errors().empty());
  device->SetTrace(nullptr);
}

TEST_F(AppBench, StartReadsTheOperatorsCopyOfTheGroupList) {
  // The last line is not in the form the loader accepts, which the 140 error below confirms.
  const char* const kBroken =
      "Control module group list\r\nGROUP,MEMBER\r\n1,2\r\nFFFFFFFFFFFFFFFF\r\n";
  // With the shipped copies unchanged, a start shows no box.
  Serve();
  Start();
  EXPECT_TRUE(boxes.shown.empty());
  // The copy beside the program is only where the per-user one comes from.
  std::ofstream(program / "remote2.ini", std::ios::trunc) << kBroken;
  // The broken file beside the program is not read again, so this start still shows no box.
  Start();
  EXPECT_TRUE(boxes.shown.empty());
  // The operator's copy is the list: editing it changes what is read.
  std::ofstream(user / "remote2.ini", std::ios::trunc) << kBroken;
  Start();
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The format error text ends in a space, and it is the only box.
  EXPECT_EQ(boxes.shown[0].text, "140:Remote2.ini File Format Error ");
}

// ---- The connection check ----

class Check : public AppBench {
 public:
  // Serves the given device, starts it, requires a clean start, marks the images and clears the
  // boxes, so each test sees only what its own check does.
  mainwin::Application& Started(devsim::Config config = DeviceOf('P', 0)) {
    Serve(std::move(config));
    mainwin::Application& a = Start();
    EXPECT_EQ(a.state().Comm_Err, 0);
    Scribble();
    boxes.shown.clear();
    return a;
  }
  // Marks the images so that a read shows.
  void Scribble() {
    // Both images are filled with 'Z', so any byte a read writes shows as a change; Read_State 0
    // lets a test tell a header read (1) from a whole-table read (2).
    app->images().Rcv_Lines1.AssignAll(std::string(params::kBlockLines * params::kLineChars, 'Z'));
    app->images().Mod_Info.AssignAll(std::string(2 * params::info::kBytes, 'Z'));
    app->state().Read_State = 0;
  }
};

TEST_F(Check, WithFullRefreshReadsTheWholeTable) {
  mainwin::Application& a = Started();
  mainwin::Remote& r = a.remote();
  // An ini value unlike the panel's choice, so writing the choice back shows in the file.
  Ini("HOST_BAUD", "HOST_BAUD_DEF", "4");
  r.Comm_Test_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, kConnected);
  EXPECT_EQ(boxes.shown[0].title, "Communication");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbInformation);
  ExpectImagesHold(a.images(), DeviceTable(), 0, "check");
  // 2 marks a whole-table read, and the images now hold the device's table again.
  EXPECT_EQ(a.state().Read_State, 2);
  EXPECT_EQ(a.state().Err_Suffix, "");
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_TRUE(r.Comm_Test.Enabled());
  for (int tab = 0; tab < mainwin::kTabCount; ++tab) EXPECT_TRUE(r.SSTab1.TabEnabled(tab)) << tab;
  EXPECT_TRUE(r.file_load.Enabled());
  EXPECT_EQ(r.SSTab1.Tab(), mainwin::kTabBasic);
  EXPECT_EQ(Ini("HOST_BAUD", "HOST_BAUD_DEF"), "0");  // the panel's choice written back
}

TEST_F(Check, WithoutFullRefreshReadsTheStatusHeaderOnly) {
  mainwin::Application& a = Started();
  a.state().Full_Refresh = false;
  a.remote().Comm_Test_Click();
  EXPECT_TRUE(Has(boxes.shown, kConnected));
  // The first block still starts with the marker Zs, so only the status header was read.
  EXPECT_EQ(a.images().Rcv_Lines1.Slice(0, 4), "ZZZZ");
  EXPECT_EQ(a.remote().C_module.Caption(), device->config().module_path);
  EXPECT_EQ(a.images().Mod_Info.Get(params::info::Pramble_Ver), device->config().firmware_ver);
  // 1 marks a header-only read.
  EXPECT_EQ(a.state().Read_State, 1);
  EXPECT_EQ(a.state().Comm_Err, 0);
}

// The header carries the buffer area: both pairs of boxes show it, not what
// they held before; and the transfers' progress reads its size from them.
TEST_F(Check, StatusHeaderShowsTheBufferAreaTheTransfersRead) {
  devsim::Config c = DeviceOf('P', 0);
  c.flash_first = 0x00100000;
  c.flash_last = 0x0017FFFF;
  c.buffer_first = 0x00010000;
  c.buffer_last = 0x0001FFFF;
  mainwin::Application& a = Started(c);
  mainwin::Remote& r = a.remote();
  // Stale values in both pairs, so the header read has to overwrite all four boxes.
  for (platform::TextBox* box : {&r.F_F5_F, &r.F_F5_L, &r.BA_F5_F, &r.BA_F5_L})
    box->SetText("0000ABCD");
  a.state().Full_Refresh = false;
  r.Comm_Test_Click();
  ASSERT_EQ(a.state().Read_State, 1);
  EXPECT_EQ(r.F_F5_F.Text(), "00110000");
  EXPECT_EQ(r.F_F5_L.Text(), "0011FFFF");
  EXPECT_EQ(r.BA_F5_F.Text(), "00110000");
  EXPECT_EQ(r.BA_F5_L.Text(), "0011FFFF");
  // The link services hand the transfers the same strings, which is where their progress reads the
  // buffer size.
  EXPECT_EQ(a.link().services().F_F5_F(), "00110000");
  EXPECT_EQ(a.link().services().F_F5_L(), "0011FFFF");
}

TEST_F(Check, TabsFollowTheDeviceGenerationAndItsModule) {
  struct Case {
    const char* what;
    devsim::Config config;
    // The tabs enabled after the button, starting from all tabs but the host tab disabled.
    std::vector<int> enabled;  // after the button, from all disabled
    int tab;
  };
  devsim::Config no_module = DeviceOf('D', 1);
  // A module version of 0000 stands for no control module in this case.
  no_module.module_ver = "0000";
  const Case cases[] = {
      {"basic programmer", DeviceOf('P', 0), {0, 1, 2, 3, 4, 5}, mainwin::kTabBasic},
      {"one-level storage", DeviceOf('D', 1), {0, 1, 2, 3, 4, 5}, mainwin::kTabBasic},
      // Without a control module the check leaves the tabs alone; the button
      // opens only those that need none.
      {"no control module", no_module, {0, 4, 5}, mainwin::kTabHost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mainwin::Application& a = Started(c.config);
    mainwin::Remote& r = a.remote();
    // Every case starts on the host tab with every other tab off, so the check alone decides what
    // opens.
    r.SSTab1.SetTab(mainwin::kTabHost);
    for (int tab = 1; tab < mainwin::kTabCount; ++tab) r.SSTab1.SetTabEnabled(tab, false);
    r.Comm_Test_Click();
    EXPECT_EQ(a.state().Comm_Err, 0);
    std::vector<int> enabled;
    for (int tab = 0; tab < mainwin::kTabCount; ++tab)
      if (r.SSTab1.TabEnabled(tab)) enabled.push_back(tab);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(r.SSTab1.Tab(), c.tab);
    // The next case's Started serves a new device and unplugs everything, which resets app again.
    app.reset();
  }
}

TEST_F(Check, FailuresReportLockAndNameTheStep) {
  struct Case {
    const char* what;
    std::function<void(Check&)> arrange;
    bool automation;
    const char* suffix;
    std::string box;      // operator: the box's text
    std::string com_err;  // automation: Com_Err_Msg
  };
  // Device gone gives :14, a refused handshake :15, a failed table read :08; automation gets no
  // box, and its text goes to Com_Err_Msg instead.
  const Case cases[] = {
      {"device gone", [](Check& t) { t.server.reset(); }, false, ":14", devlink::kCanNotConnected,
       ""},
      {"device gone, automation", [](Check& t) { t.server.reset(); }, true, ":14", "",
       "110:Can not Connected to Movra. 00"},
      {"handshake refused",
       [](Check& t) {
         t.device->Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, 1});
       },
       false, ":15", "E10:Device busy", ""},
      {"handshake refused, automation",
       [](Check& t) {
         t.device->Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, 1});
       },
       true, ":15", "", "E10:Device busy"},
      {"table read failed",
       [](Check& t) {
         t.device->Inject(devsim::Refusal{"U62", "E20:Table locked", -1, -1});
       },
       false, ":08", devlink::kCanNotConnected, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mainwin::Application& a = Started();
    mainwin::Remote& r = a.remote();
    ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
    // Set after Started, so the start itself was interactive and only this check runs as
    // automation.
    a.state().Auto_Start = c.automation;
    // Cleared so only this check's message can be found in it.
    a.state().Com_Err_Msg.clear();
    r.Comm_Test_Click();
    EXPECT_EQ(a.state().Err_Suffix, c.suffix);
    EXPECT_EQ(a.state().Comm_Err, 1);
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_EQ(r.Label62.BackColor(), 255u);
    // A failed check leaves only the host tab usable while the check button itself stays enabled.
    for (int tab = 1; tab < mainwin::kTabCount; ++tab) EXPECT_FALSE(r.SSTab1.TabEnabled(tab));
    EXPECT_TRUE(r.Comm_Test.Enabled());
    if (c.automation) {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(a.state().Com_Err_Msg, c.com_err);
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.box);
      EXPECT_EQ(boxes.shown[0].title, "Communication");
    }
    app.reset();
  }
}

// A check that fails locks the device's buttons; the next one that succeeds
// gives every control the state the device's answer gives it at a start.
TEST_F(Check, SuccessAfterAFailureRestoresTheStartLook) {
  // Collects the name and index of every enabled control, sorted, because set_difference needs
  // sorted ranges.
  auto look = [](mainwin::Remote& r) {
    std::vector<std::string> enabled;
    for (const platform::Control* c : r.Controls())
      if (c->Enabled()) enabled.push_back(c->Name() + "(" + std::to_string(c->Index()) + ")");
    std::sort(enabled.begin(), enabled.end());
    return enabled;
  };
  for (const devsim::Config& config : {DeviceOf('C', 2), DeviceOf('D', 1), DeviceOf('P', 0)}) {
    SCOPED_TRACE(config.kind);
    mainwin::Application& a = Started(config);
    mainwin::Remote& r = a.remote();
    const std::vector<std::string> at_start = look(r);
    // FUNC91 stands for the device's buttons: enabled at the start, off after the failed check.
    ASSERT_TRUE(r.FUNC91.Enabled());
    device->Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, 1});
    r.Comm_Test_Click();
    ASSERT_EQ(a.state().Comm_Err, 1);
    EXPECT_FALSE(r.FUNC91.Enabled());
    r.Comm_Test_Click();
    ASSERT_EQ(a.state().Comm_Err, 0);
    const std::vector<std::string> now = look(r);
    std::vector<std::string> lost, gained;
    // Empty lost and gained lists mean the enabled set after the recovery matches the start
    // exactly.
    std::set_difference(at_start.begin(), at_start.end(), now.begin(), now.end(),
                        std::back_inserter(lost));
    std::set_difference(now.begin(), now.end(), at_start.begin(), at_start.end(),
                        std::back_inserter(gained));
    EXPECT_EQ(lost, std::vector<std::string>());
    EXPECT_EQ(gained, std::vector<std::string>());
    app.reset();
  }
}

TEST_F(Check, DeviceErrorInTheHandshakeIsFollowedByOneEscape) {
  mainwin::Application& a = Started();
  std::ostringstream text;
  devsim::Trace trace(*loop, text);
  device->SetTrace(&trace);
  device->Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, 1});
  a.remote().Comm_Test_Click();
  // The predicate is never true, so this only lets 100 ms of virtual time pass for late bytes to
  // reach the trace.
  loop->WaitUntil([] { return false; }, 100);
  device->SetTrace(nullptr);
  const std::string t = text.str();
  std::size_t escapes = 0;
  // Counts host-to-device escape lines in the trace: the handshake's own escape plus exactly one
  // more after the device's error, so two.
  for (std::size_t at = t.find("H>D \"\\x1b\""); at != std::string::npos;
       at = t.find("H>D \"\\x1b\"", at + 1))
    ++escapes;
  EXPECT_EQ(escapes, 2u) << t;
}

TEST_F(Check, SuccessBoxOnlyForAnOperatorsOwnCheck) {
  struct Case {
    const char* what;
    std::function<void(common::ProgramState&)> set;
    bool box;
  };
  // Suppressing the box: the com_check and parameter_upload codes, Quiet_Check, the two Func_Name
  // values and an automation start; an unlisted code such as 66 still gets the box.
  const Case cases[] = {
      {"operator", [](common::ProgramState&) {}, true},
      {"com_check", [](common::ProgramState& s) { s.Exec_Code = common::op::com_check; }, false},
      {"parameter_upload",
       [](common::ProgramState& s) { s.Exec_Code = common::op::parameter_upload; }, false},
      {"file_select", [](common::ProgramState& s) { s.Exec_Code = 66; }, true},
      {"quiet", [](common::ProgramState& s) { s.Quiet_Check = true; }, false},
      {"FUNC B7", [](common::ProgramState& s) { s.Func_Name = "FUNC B7"; }, false},
      {"FUNC 45", [](common::ProgramState& s) { s.Func_Name = "FUNC 45"; }, false},
      {"client start", [](common::ProgramState& s) { s.Auto_Start = true; }, false},
  };
  mainwin::Application& a = Started();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    // All four fields are reset each iteration, so each case differs from the operator case in one
    // field only.
    a.state().Exec_Code = 0;
    a.state().Quiet_Check = false;
    a.state().Func_Name.clear();
    a.state().Auto_Start = false;
    c.set(a.state());
    // The check succeeds in every case; only whether the box appears changes.
    EXPECT_EQ(a.remote().COMM_TEST_GO(), mainwin::kCheckOk);
    EXPECT_EQ(Has(boxes.shown, kConnected), c.box);
  }
}

TEST_F(Check, SecondButtonReturnsToTheTabItCameFromOnlyAfterSuccess) {
  mainwin::Application& a = Started();
  mainwin::Remote& r = a.remote();
  a.state().Tab3_Open = 1;  // the second table's lock was given in this run
  r.SSTab1.SetTab(3);
  r.Command8_Click();
  EXPECT_TRUE(Has(boxes.shown, kConnected));
  EXPECT_EQ(r.SSTab1.Tab(), 3);
  EXPECT_TRUE(r.SSTab1.Enabled());

  // With the server gone the second check fails, and the window goes to the host tab instead of
  // back to tab 3.
  server.reset();
  r.Command8_Click();
  EXPECT_EQ(r.SSTab1.Tab(), mainwin::kTabHost);
  EXPECT_TRUE(r.SSTab1.Enabled());
}

TEST_F(Check, ButtonsRefuseWhileAnOperationRuns) {
  mainwin::Application& a = Started();
  mainwin::Remote& r = a.remote();
  r.SSTab1.SetTab(2);
  // A window operation gets the busy box; a client's operation must never
  // wait on one, so the click is refused silently.
  for (std::int16_t running : {std::int16_t{common::op::Window}, std::int16_t{7}}) {
    a.state().Exec_Code = running;
    for (auto click : {&mainwin::Remote::Comm_Test_Click, &mainwin::Remote::Command8_Click}) {
      SCOPED_TRACE(running);
      boxes.shown.clear();
      (r.*click)();
      if (running < 1) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Other command executing.\r\nMovra is busy.");
        EXPECT_EQ(boxes.shown[0].title, "Movra ERROR");
      } else {
        EXPECT_TRUE(boxes.shown.empty());
      }
      // Nothing changes: the running code stays, the tab stays at 2, and Read_State stays at the 0
      // Scribble set, so no read started.
      EXPECT_EQ(a.state().Exec_Code, running);
      EXPECT_EQ(r.SSTab1.Tab(), 2);
      EXPECT_EQ(a.state().Read_State, 0);
    }
  }
}

TEST_F(Check, RemoteIniWrittenBackKeepsTheOtherKeysAndSurvivesAReload) {
  mainwin::Application& a = Started();
  // A second device on its own port; the panel is pointed at it, so the check must use the panel's
  // values, not the ini's.
  devsim::Device other_device(*loop);
  devsim::TcpServer other(*loop, other_device, 0);
  mainwin::Remote& r = a.remote();
  r.Port.SetText(testsupport::HexPort(other.port()));
  // Index 2 in the rate list 9600,19200,38400,... is 38400, the text the reloaded window shows
  // below.
  r.Baud.SetListIndex(2);
  r.Comm_Test_Click();
  EXPECT_TRUE(other.HasClient());
  EXPECT_EQ(a.state().Comm_Err, 0);
  EXPECT_EQ(Ini("TARGET_ADDRESS", "TARGET_ADDRESS_PORT"), testsupport::HexPort(other.port()));
  EXPECT_EQ(Ini("HOST_BAUD", "HOST_BAUD_DEF"), "2");
  EXPECT_EQ(Ini("HOST_BAUD", "HOST_BAUD"), "9600,19200,38400,57600,115200,");
  EXPECT_EQ(Ini("TGT_CSI_BAUD", "TGT_CSI_BAUD_NUM"), "12");

  app.reset();
  // An automation start builds the panel from the written-back ini alone.
  mainwin::Application& b = Start(/*automation=*/true);
  EXPECT_EQ(b.remote().Port.Text(), testsupport::HexPort(other.port()));
  EXPECT_EQ(b.remote().Baud.Text(), "38400");
  EXPECT_EQ(b.remote().cmbAddress.Text(), "127.0.0.1");
  app.reset();
}

// ---- The address announcement ----

TEST_F(AppBench, AnnouncementOpensTheLinkAndReadsTheTable) {
  Serve(DeviceOf('C', 2));
  const std::uint16_t device_port = server->port();
  // The start finds nothing, so only the announcement can bring the link up.
  PointAtNothing();  // the start finds nothing
  mainwin::Application& a = Start();
  ASSERT_EQ(a.state().Comm_Err, 1);
  ASSERT_TRUE(a.link().link_state().Listen_On);
  boxes.shown.clear();

  // The announcer tells the application's listener the address and port of the serving device.
  devsim::Announcer announcer(*loop, device->config(), device_port);
  ASSERT_TRUE(announcer.Announce("127.0.0.1", listen_port));
  // Up to 60000 ms of virtual time for the announcement to open the link and read the table.
  ASSERT_TRUE(loop->WaitUntil([&] { return a.state().Comm_Err == 0; }, 60000));
  mainwin::Remote& r = a.remote();
  EXPECT_EQ(r.cmbAddress.Text(), "127.0.0.1");
  EXPECT_EQ(r.Port.Text(), testsupport::HexPort(device_port));
  EXPECT_EQ(a.state().Comm_Type, devlink::kEthernet);
  EXPECT_EQ(a.state().Err_Suffix, "");
  EXPECT_EQ(a.state().Read_State, 2);
  EXPECT_TRUE(Has(boxes.shown, kConnected));
  // After an announcement the window lands on the file transfer tab, not the basic one.
  EXPECT_EQ(r.SSTab1.Tab(), mainwin::kTabFileTransfer);
  ExpectImagesHold(a.images(), DeviceTable(), 2, "announced");
  // The announced port is saved, so a later start uses it.
  EXPECT_EQ(Ini("TARGET_ADDRESS", "TARGET_ADDRESS_PORT"), testsupport::HexPort(device_port));
}

// ---- The "Comm Break" button ----

TEST_F(AppBench, CommBreakButtonLocksTheWindowForThePing) {
  // Runs once with a ping that is answered and once with one that is not.
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "not answered");
    mainwin::Application& a = Start(/*automation=*/true);
    mainwin::Remote& r = a.remote();
    r.cmbAddress.SetText("127.0.0.1");
    // The automation start's link lock left these off; the click must
    // bring back whatever was on before it.
    for (platform::Control* c : {&r.Command1, &r.exec_si(1), &r.ALL_SEND, &r.CANCEL})
      c->SetEnabled(true);
    // HD_To_Save and Command11 start off and Menu_Go on, a mix the lock must handle.
    r.HD_To_Save.SetEnabled(false);
    r.Command11.SetEnabled(false);
    r.Menu_Go.SetEnabled(true);  // the automation start disabled it
    // Every one of these must be disabled while the ping is in flight.
    std::vector<platform::Control*> locked = {
        &r.Option1(0), &r.Option1(1), &r.SSTab1,       &r.Command8, &r.Command1,
        &r.exec_si(1), &r.ALL_SEND,   &r.CANCEL,       &r.Menu_Go,  &r.Command11,
        &r.HD_To_Save, &r.comm_break, &r.cmdSystemTime};
    std::vector<std::string> enabled_during;
    int pointer_during = -1;
    // The callback runs while the ping waits, recording which listed controls are still enabled
    // and the mouse pointer at that moment.
    testsupport::EchoNet net(
        *loop,
        answered ? testsupport::EchoNet::Answer::kReply : testsupport::EchoNet::Answer::kNothing,
        [&] {
          for (platform::Control* c : locked)
            if (c->Enabled()) enabled_during.push_back(c->Name());
          pointer_during = r.MousePointer();
        });
    // The application pings through the fake network instead of a real socket.
    a.Use_Icmp_Opener(net.Opener());

    const platform::Millis t0 = loop->Now();
    r.comm_break_Click();
    const platform::Millis took = loop->Now() - t0;
    EXPECT_EQ(net.requests.size(), 1u);
    // The streamed front() is evaluated only when the check fails, so it never reads an empty
    // vector.
    EXPECT_TRUE(enabled_during.empty()) << enabled_during.front();
    EXPECT_EQ(pointer_during, platform::kPointerHourglass);
    // An answered ping takes at least 15000 ms of virtual time; an unanswered one returns within
    // 1000 ms.
    if (answered)
      EXPECT_GE(took, 15000);
    else
      EXPECT_LT(took, 1000);
    // Afterwards every listed control is enabled except HD_To_Save, including Command11, which was
    // off before the click.
    for (platform::Control* c : locked) EXPECT_EQ(c->Enabled(), c != &r.HD_To_Save) << c->Name();
    EXPECT_EQ(r.MousePointer(), platform::kPointerDefault);
    app.reset();
  }
}

}  // namespace
