// The device address announcement on the virtual clock: the listener, the
// collection of the text, the checks on what it names, and the handler's
// two continuations (window start and automation start).
#include "link/announce.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/link_bench.h"
#include "tests/support/own_deadline.h"

// posix_spawn takes the environment explicitly, and the spawned simulator gets this process's
// environment.
extern char** environ;

namespace devlink {
namespace {

using testsupport::LinkBench;

TEST(ParseAnnouncement, ReadsTheFieldsOfTheExactForm) {
  Announcement a;
  ASSERT_TRUE(Parse_Announcement("[C0A801641F90C0102]", a));
  EXPECT_EQ(a.addr, "192.168.1.100");
  EXPECT_EQ(a.port, "1F90");
  EXPECT_EQ(a.mode, 'C');
  EXPECT_EQ(a.ver, "0102");
  // Hex digits of either case are accepted, in the address and in the version.
  ASSERT_TRUE(Parse_Announcement("[00ff00FF0000P12ab]", a));
  EXPECT_EQ(a.addr, "0.255.0.255");
  // Whatever follows the closing bracket is not part of the announcement.
  for (const char* tail : {"\r\n", "x", "]]", "[C0A801641F90C0102]"}) {
    ASSERT_TRUE(Parse_Announcement(std::string("[C0A801641F90C0102]") + tail, a)) << tail;
    EXPECT_EQ(a.addr, "192.168.1.100");
    EXPECT_EQ(a.ver, "0102");
  }

  // Every one of these must be rejected, the empty string included.
  const char* bad[] = {
      "",
      "[C0A801641F90C0102",    // no end mark
      "C0A801641F90C0102]",    // no start mark
      "[C0A801641F90C010]",    // short
      "[C0A801641F90C01020]",  // the bracket not at the 19th character
      "[C0A801641F90C0102\r\n]",
      "[C0A8016G1F90C0102]",  // not hex
      "[C0A801641F9 C0102]",
      "[C0A801641F90 0102]",  // mode is a blank
      "[C0A801641F90]0102]",
      "[C0A801641F90C01Z2]",
  };
  for (const char* text : bad) EXPECT_FALSE(Parse_Announcement(text, a)) << text;
}

// Records what the handler asks of the windows above the link.
struct Calls {
  // Lines passed to Log; the refused cases expect one line each.
  std::vector<std::string> log;
  std::vector<std::string> addresses, ports, events;
  std::string dev_kind, pramble_ver;
  // How many times the handler asked for the three-level model: once for mode C and not at all for
  // mode P in these tests.
  int three_level = 0;
};

class AnnounceTest : public ::testing::Test {
 protected:
  // The third argument is the only address an announcement may name; one naming another loopback
  // address is refused.
  AnnounceTest() : ann(*b.loop, b.link, "127.0.0.1") {
    AnnounceServices& s = ann.services();
    s.Log = [this](const std::string& t) { calls.log.push_back(t); };
    s.Set_cmbAddress = [this](const std::string& t) { calls.addresses.push_back(t); };
    s.Set_Port = [this](const std::string& t) { calls.ports.push_back(t); };
    s.Set_Three_Level = [this] { ++calls.three_level; };
    s.Set_Mod_Info = [this](const std::string& kind, const std::string& ver) {
      calls.dev_kind = kind;
      calls.pramble_ver = ver;
    };
    s.WAIT_DISP_Show = [this] { calls.events.push_back("show wait"); };
    s.WAIT_DISP_Unload = [this] { calls.events.push_back("unload wait"); };
    // The returned value is the check result: 1 leads on to the file transfer tab, and a test that
    // sets 2 sees listening resume.
    s.COMM_TEST_GO = [this] {
      calls.events.push_back("check");
      return check_result;
    };
    // Returning 0 means the link reopened, so the fake opens the bench's Ethernet link to match;
    // any other value leaves it closed.
    s.Comm_RESET = [this] {
      calls.events.push_back("reset");
      if (reset_result == 0) b.OpenEthernet();
      return reset_result;
    };
    s.Show_File_Transfer = [this] { calls.events.push_back("file transfer tab"); };
    // Keep counting the listener closes the bench waits for.
    auto close = b.link.services().Winsock2_Close;
    b.link.services().Winsock2_Close = [this, close] {
      ++b.listener_closes;
      close();
    };

    // Port 0 lets the system choose a free port.
    b.link.link_state().Listen_Port = 0;
    EXPECT_TRUE(ann.Winsock2_Listen(0));
    // Listening again later must find the same port.
    b.link.link_state().Listen_Port = static_cast<std::int32_t>(ann.LocalPort());
  }

  // Connects to the listener and sends the pieces, each `gap` ms apart.
  // The peer is a plain socket off the loop: a peer on the loop would have
  // its connect event queued behind the request that the handler is
  // serving, and be starved while it waits.
  void Send(std::vector<std::string> pieces, platform::Millis gap = 1000) {
    // Drops any earlier peer first, so one fixture can send several announcements in a row.
    Disconnect();
    pieces_ = std::move(pieces);
    next_ = 0;
    peer_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer_fd_, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(ann.LocalPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(peer_fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    auto send_next = [this] {
      if (peer_fd_ < 0 || next_ >= pieces_.size()) return;
      const std::string& p = pieces_[next_++];
      // The kClose marker closes the peer instead of being sent.
      if (p == kClose) return Disconnect();
      ::send(peer_fd_, p.data(), p.size(), MSG_NOSIGNAL);
    };
    // The first piece goes out at once; the feeder runs only when more pieces remain.
    send_next();
    feeder.SetInterval(gap);
    feeder.OnTick = send_next;
    feeder.SetEnabled(pieces_.size() > 1);
  }
  void Disconnect() {
    if (peer_fd_ >= 0) close(peer_fd_);
    peer_fd_ = -1;
  }
  ~AnnounceTest() override { Disconnect(); }

  static constexpr const char* kClose = "(close)";

  // The state after a refused or failed announcement: listening on the same port, the parsed
  // fields cleared, no address passed up and no window called.
  void ExpectListeningAgain() {
    EXPECT_EQ(b.state.Err_Suffix, ":30");
    EXPECT_TRUE(b.link.link_state().Listen_On);
    EXPECT_EQ(ann.Winsock2_State(), platform::kTcpListening);
    EXPECT_EQ(ann.LocalPort(), b.link.link_state().Listen_Port);
    EXPECT_EQ(ann.Ann_Addr, "");
    EXPECT_EQ(ann.Ann_Port, "");
    EXPECT_FALSE(ann.Announce_Rcvd);
    EXPECT_TRUE(calls.addresses.empty());
    EXPECT_TRUE(calls.events.empty());
  }

  LinkBench b;
  Announcer ann;
  platform::Timer feeder{*b.loop};
  Calls calls;
  // 1 lets the check pass.
  int check_result = 1;
  int reset_result = 0;

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
  int peer_fd_ = -1;
};

TEST_F(AnnounceTest, WindowStartTakesTheAnnouncementInTwoPiecesAndRunsTheCheck) {
  // The link starts as serial, so the switch to Ethernet checked below comes from the
  // announcement.
  b.state.Comm_Type = kRs232c;
  // The address and the rest arrive a second apart, to show the text is collected across reads.
  Send({"[7F000001", "1F90C0102]"});
  b.RunFor(2000);

  EXPECT_EQ(calls.addresses, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(calls.ports, std::vector<std::string>{"1F90"});
  EXPECT_EQ(calls.three_level, 1);
  // The kind is the mode character's code in hex (C gives 43), and the mode is kept with a
  // trailing blank.
  EXPECT_EQ(calls.dev_kind, "43");
  EXPECT_EQ(calls.pramble_ver, "0102");
  EXPECT_EQ(ann.Ann_Mode, "C ");
  EXPECT_TRUE(ann.Announce_Rcvd);
  EXPECT_EQ(b.state.Comm_Type, kEthernet);
  EXPECT_EQ(b.state.Err_Suffix, ":20");
  EXPECT_EQ(calls.events,
            (std::vector<std::string>{"show wait", "check", "unload wait", "file transfer tab"}));
  EXPECT_TRUE(calls.log.empty());
  // No longer listening: the socket is the connection to the programmer.
  EXPECT_TRUE(b.link.link_state().Listen_On);
  EXPECT_EQ(ann.Winsock2_State(), platform::kTcpConnected);
  // A second client is not taken while the programmer's connection is held.
  platform::TcpConnection other(*b.loop);
  other.Connect("127.0.0.1", ann.LocalPort());
  b.RunFor(100);
  EXPECT_NE(other.State(), platform::kTcpConnected);

  // The programmer closing it leaves nothing listening.
  Disconnect();
  // Gives the peer's close a second to reach the handler.
  b.RunFor(1000);
  EXPECT_FALSE(b.link.link_state().Listen_On);
  EXPECT_EQ(ann.Winsock2_State(), platform::kTcpClosed);
}

TEST_F(AnnounceTest, ALineEndInTheSameReadAsTheBracketIsIgnored) {
  Send({"[7F0000011F90C0102]\r\n"});
  b.RunFor(2000);
  EXPECT_TRUE(calls.log.empty());
  EXPECT_TRUE(ann.Announce_Rcvd);
  EXPECT_EQ(calls.ports, std::vector<std::string>{"1F90"});
  EXPECT_EQ(calls.events,
            (std::vector<std::string>{"show wait", "check", "unload wait", "file transfer tab"}));
}

// A programmer that reboots drops its connection and announces itself while
// the operation on the old connection still waits for its answer.
TEST_F(AnnounceTest, AnAnnouncementDuringAnAsynchronousOperationWaitsForItsEnd) {
  // Opens and resets the Ethernet link so an operation can be armed on it.
  b.OpenEthernet();
  ASSERT_EQ(b.link.Reset_ESC(), 1);
  bool link_busy_at_check = false;
  ann.services().COMM_TEST_GO = [this, &link_busy_at_check] {
    calls.events.push_back("check");
    link_busy_at_check = b.state.Exec_Code != 0 || b.state.Async_Wait;
    return check_result;
  };
  int completions = 0, timeouts = 0;
  b.link.Register_Async(
      11, [&] { ++completions; },
      [&] {
        ++timeouts;
        b.state.Exec_Code = 0;
      });
  // Marks the link busy with operation 11, so its registered handlers run when it ends.
  b.state.Exec_Code = 130;
  b.state.Async_Id = 11;
  const auto t0 = b.loop->Now();
  // Arms it with a five-minute limit, which the elapsed-time check below confirms.
  b.link.Async_Arm(5, false);
  // Ten seconds pass, so the operation is well under way before the announcement arrives.
  b.RunFor(10'000);
  // The programmer announces itself while the connection still carries the
  // operation (a close would end the operation at once).
  b.link.link_state().Listen_On = false;
  ASSERT_TRUE(ann.Winsock2_Listen(b.link.link_state().Listen_Port));

  Send({"[7F0000011F90C0102]"});
  b.RunFor(2000);
  // The announcement was collected but held: no window is called while the operation waits.
  EXPECT_TRUE(ann.Announce_Pending());
  EXPECT_TRUE(calls.events.empty());
  EXPECT_TRUE(calls.addresses.empty());
  EXPECT_TRUE(b.state.Async_Wait);
  EXPECT_TRUE(b.link.Timer1.Enabled());

  // The operation ends by its own time-out, then the programmer is taken.
  ASSERT_TRUE(b.loop->WaitUntil([&] { return timeouts == 1; }, 10 * 60'000));
  // The announcement did not cut the wait short: it ended at its own five-minute limit, with no
  // completion.
  EXPECT_EQ(b.loop->Now() - t0, 5 * 60'000);
  EXPECT_EQ(completions, 0);
  b.RunFor(2000);
  EXPECT_FALSE(ann.Announce_Pending());
  EXPECT_EQ(calls.addresses, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(calls.events,
            (std::vector<std::string>{"show wait", "check", "unload wait", "file transfer tab"}));
  // The check ran only after the time-out handler had cleared Exec_Code and the wait was over.
  EXPECT_FALSE(link_busy_at_check);
}

TEST_F(AnnounceTest, AnAnnouncementDuringASerialCollectionLeavesItsLinkAlone) {
  // The device takes U3E and never answers, so the collection below runs to its time-out.
  b.device.Register('U', "3E", [](devsim::Device&, const devsim::Command&) {});
  b.OpenSerial();
  int comm_type_at_check = 0;
  ann.services().COMM_TEST_GO = [this, &comm_type_at_check] {
    calls.events.push_back("check");
    comm_type_at_check = b.state.Comm_Type;
    return check_result;
  };
  Send({"[7F0000011F90C0102]"});
  const auto t0 = b.loop->Now();
  // Returns only when the collection times out; the announcement arrives during the wait.
  EXPECT_EQ(b.link.Command_Send3("U3E\rU\r"), "");
  // Taking the announcement's connection pauses half a second on the way.
  EXPECT_GE(b.loop->Now() - t0, 5 * 60'000);
  EXPECT_LE(b.loop->Now() - t0, 5 * 60'000 + 1000);
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
  EXPECT_TRUE(b.pdqcomm1.IsOpen());
  // The serial link stays open and selected until the collection ends.
  EXPECT_EQ(b.state.Comm_Type, kRs232c);
  EXPECT_TRUE(calls.events.empty());
  EXPECT_TRUE(ann.Announce_Pending());

  // Once the collection is over, the held announcement is taken.
  b.RunFor(1500);
  EXPECT_EQ(calls.events,
            (std::vector<std::string>{"show wait", "check", "unload wait", "file transfer tab"}));
  // The held announcement switched the link to Ethernet before the check ran.
  EXPECT_EQ(comm_type_at_check, kEthernet);
}

// A collection whose timers an exchange served inside it stopped is still
// under way: the announcement waits for its end all the same.
class AnnounceBesideNested : public AnnounceTest,
                             public ::testing::WithParamInterface<testsupport::Nested> {};

TEST_P(AnnounceBesideNested, AnAnnouncementWaitsForACollectionWhoseTimersANestedExchangeStopped) {
  b.device.Register('U', "3E", [](devsim::Device&, const devsim::Command&) {});
  b.OpenSerial();
  // Once Timer1 is on, runs inside the collection's wait: a nested exchange first, then the
  // announcement.
  testsupport::InsideTheWait inside(
      *b.loop, [this] { return b.link.Timer1.Enabled(); },
      [this] {
        testsupport::Serve_Nested(b.link, b.state, GetParam());
        Send({"[7F0000011F90C0102]"});
      });
  const auto t0 = b.loop->Now();
  EXPECT_EQ(b.link.Command_Send3("U3E\rU\r"), "");
  EXPECT_TRUE(inside.done());
  EXPECT_GE(b.loop->Now() - t0, 5 * 60'000);
  // The bound is wider than in the plain serial case, to leave room for the nested exchange.
  EXPECT_LE(b.loop->Now() - t0, 5 * 60'000 + 6000);
  EXPECT_EQ(b.state.Err_Msg, "111:Movra Time Out 01");
  EXPECT_EQ(b.state.Comm_Type, kRs232c);
  EXPECT_TRUE(calls.events.empty());
  EXPECT_TRUE(ann.Announce_Pending());

  b.RunFor(1500);
  EXPECT_EQ(calls.events,
            (std::vector<std::string>{"show wait", "check", "unload wait", "file transfer tab"}));
}

// The name generator gives the instances readable suffixes.
INSTANTIATE_TEST_SUITE_P(Nested, AnnounceBesideNested,
                         ::testing::Values(testsupport::Nested::kStops,
                                           testsupport::Nested::kTimedOut),
                         [](const auto& info) {
                           return info.param == testsupport::Nested::kStops ? "Stops" : "TimedOut";
                         });

TEST_F(AnnounceTest, ARenewedConnectionDoesNotFeedTheOperationArmedOnTheOldOne) {
  b.OpenEthernet();
  ASSERT_EQ(b.link.Reset_ESC(), 1);
  b.link.Register_Async(
      11, [] {}, [] {});
  b.state.Async_Id = 11;
  b.link.Async_Arm(5, false);
  // The program drops the connection itself (no close event) and opens a
  // new one; the handshake on it reads its own answers.
  b.winsock1.Close();
  b.RunFor(1000);
  b.OpenEthernet();
  EXPECT_EQ(b.link.Reset_ESC(), 1);
  // Nothing from the new handshake reached the old operation's buffer, and that operation still
  // waits.
  EXPECT_EQ(b.state.Async_Buf, "");
  EXPECT_TRUE(b.state.Async_Wait);
}

TEST_F(AnnounceTest, OtherModeKeepsTheStorageModelAndAFailedCheckListensAgain) {
  check_result = 2;
  Send({"[7F000001ABCDP0300]"});
  b.RunFor(2000);
  EXPECT_EQ(calls.three_level, 0);
  // Mode P gives kind 50 and no three-level model; the failed check ends without the file transfer
  // tab and returns to listening.
  EXPECT_EQ(calls.dev_kind, "50");
  EXPECT_EQ(b.state.Err_Suffix, ":30");
  EXPECT_EQ(calls.events, (std::vector<std::string>{"show wait", "check", "unload wait"}));
  EXPECT_TRUE(b.link.link_state().Listen_On);
  EXPECT_EQ(ann.Winsock2_State(), platform::kTcpListening);
  EXPECT_EQ(ann.Ann_Addr, "");
}

TEST_F(AnnounceTest, AutomationStartReopensTheLinkAndRunsTheHandshake) {
  // With Auto_Start the handler reopens the link through Comm_RESET instead of running the window
  // check.
  b.state.Auto_Start = true;
  b.state.Comm_Err = 1;
  Send({"[7F0000011F90C0300]"});
  b.RunFor(3000);
  EXPECT_EQ(calls.events, std::vector<std::string>{"reset"});
  EXPECT_EQ(b.state.Err_Suffix, "");
  // The Comm_Err set before is cleared by the successful reopening.
  EXPECT_EQ(b.state.Comm_Err, 0);
  EXPECT_TRUE(b.state.At_Mode);  // the handshake ran against the programmer
  // The link's connect event closed the announcement socket.
  EXPECT_GT(b.listener_closes, 0);
  EXPECT_EQ(ann.Winsock2_State(), platform::kTcpClosed);
  EXPECT_TRUE(b.link.link_state().Listen_On);

  // When the link closes, listening starts again.
  b.link.Winsock1_Close();
  EXPECT_TRUE(b.link.link_state().Listen_On);
  EXPECT_EQ(ann.Winsock2_State(), platform::kTcpListening);
}

TEST_F(AnnounceTest, AutomationStartWhoseLinkDoesNotOpenListensAgain) {
  b.state.Auto_Start = true;
  // A nonzero reset means the link did not open.
  reset_result = 1;
  Send({"[7F0000011F90C0300]"});
  b.RunFor(2000);
  EXPECT_EQ(b.state.Err_Suffix, ":30");
  EXPECT_EQ(ann.Winsock2_State(), platform::kTcpListening);
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> pieces;
  platform::Millis within;  // refused this soon
};

TEST_F(AnnounceTest, RefusedAnnouncementsAreLoggedAndListeningRestarts) {
  // Single-piece cases are refused within about a second. Two-piece cases wait for the second
  // piece, sent 1000 ms later, hence 2100. The 80 characters without an end mark are refused
  // before the three-second limit.
  const RefusedCase cases[] = {
      {"names another host", {"[C0A801641F90C0102]"}, 1100},
      {"names another loopback address", {"[7F0000021F90C0102]"}, 1100},
      {"short", {"[7F0000011F90C01]"}, 1100},
      {"bracket not at the 19th character", {"[7F0000011F90C01020]"}, 1100},
      {"control character as mode", {"[7F0000011F90\x01", "0102]"}, 2100},
      {"over-long without end mark", {std::string(40, 'A'), std::string(40, 'A')}, 2100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty calls and an empty suffix, so the one log line and the ":30"
    // belong to it alone.
    calls = {};
    b.state.Err_Suffix.clear();
    const auto t0 = b.loop->Now();
    Send(c.pieces);
    // Waits on the virtual clock, for at most ten seconds, until the suffix shows that listening
    // resumed.
    b.loop->WaitUntil([&] { return b.state.Err_Suffix == ":30"; }, 10000);
    EXPECT_LE(b.loop->Now() - t0, c.within);
    EXPECT_EQ(calls.log.size(), 1u);
    ExpectListeningAgain();
  }
}

TEST_F(AnnounceTest, NoEndMarkWithinThreeSecondsOrAClosedConnectionListensAgain) {
  const auto t0 = b.loop->Now();
  Send({"[7F000001"});
  b.loop->WaitUntil([&] { return b.state.Err_Suffix == ":30"; }, 10000);
  // An opening bracket with no close is given up after three seconds and, unlike a malformed text,
  // logs nothing.
  EXPECT_GE(b.loop->Now() - t0, 3000);
  EXPECT_TRUE(calls.log.empty());
  ExpectListeningAgain();

  b.state.Err_Suffix.clear();
  const auto t1 = b.loop->Now();
  // A close after part of the text ends the collection before the three seconds run out.
  Send({"[7F00", kClose});
  b.loop->WaitUntil([&] { return b.state.Err_Suffix == ":30"; }, 10000);
  EXPECT_LT(b.loop->Now() - t1, 3000);
  ExpectListeningAgain();
}

TEST_F(AnnounceTest, ListenWhileListeningChangesNothingAndABoundPortFails) {
  ann.Ann_Addr = "kept";
  // Listening again while already listening returns true and keeps the collected fields.
  EXPECT_TRUE(ann.Winsock2_Listen(1));
  EXPECT_EQ(ann.Ann_Addr, "kept");

  platform::TcpListener other(*b.loop);
  // Holds a port, so the announcer's listen on that port must fail.
  ASSERT_TRUE(other.Listen(0, "127.0.0.1"));
  ann.Winsock2_Close();
  EXPECT_FALSE(b.link.link_state().Listen_On);
  // The failed listen leaves the state closed and clears Ann_Addr.
  EXPECT_FALSE(ann.Winsock2_Listen(static_cast<std::int32_t>(other.LocalPort())));
  EXPECT_FALSE(b.link.link_state().Listen_On);
  EXPECT_EQ(ann.Winsock2_State(), platform::kTcpClosed);
  EXPECT_EQ(ann.Ann_Addr, "");
}

// movra-sim started with --announce on the real clock.
TEST(AnnounceProcess, MovraSimAnnouncesAtStart) {
  // Uses the real clock, since the simulator runs as a separate process.
  LinkBench b(devsim::Config{}, platform::EventLoop::CreateReal());
  Announcer ann(*b.loop, b.link, "127.0.0.1");
  std::vector<std::string> addresses, ports;
  ann.services().Set_cmbAddress = [&](const std::string& t) { addresses.push_back(t); };
  ann.services().Set_Port = [&](const std::string& t) { ports.push_back(t); };
  bool checked = false;
  ann.services().COMM_TEST_GO = [&] {
    checked = true;
    return 1;
  };
  b.link.link_state().Listen_Port = 0;
  ASSERT_TRUE(ann.Winsock2_Listen(0));

  std::string target = "127.0.0.1:" + std::to_string(ann.LocalPort());
  // --announce gives the simulator the listener's address and port; its standard output goes to
  // /dev/null.
  std::vector<std::string> args = {MOVRA_SIM_EXE, "--tcp", "0", "--announce", target};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(posix_spawn(&pid, MOVRA_SIM_EXE, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Allows up to ten seconds for the simulator to start and announce.
  EXPECT_TRUE(b.loop->WaitUntil([&] { return checked; }, 10000));
  EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});
  ASSERT_EQ(ports.size(), 1u);
  // The simulator's port is chosen at start, so only its four-digit width is checked.
  EXPECT_EQ(ports[0].size(), 4u);
  EXPECT_EQ(ann.Ann_Ver, "0300");
  // Stops the simulator and reaps it, so no child outlives the test.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace devlink
