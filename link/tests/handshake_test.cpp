// The attention handshake against the simulated programmer on the virtual
// clock: capability levels, refusals, retries and the TCP reconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/free_port.h"
#include "tests/support/link_bench.h"
#include "tests/support/pty.h"

namespace devlink {
namespace {

using namespace std::string_literals;
using testsupport::LinkBench;

// Seven program-state switches compared as one value; the defaulted == compares every member in
// declaration order.
struct Flags {
  bool at, ln, bar, over64m, level0, level2, full_refresh;
  bool operator==(const Flags&) const = default;
};

// The brace order must follow the member order of Flags, or the switches would be compared against
// the wrong expectations.
Flags FlagsOf(const common::ProgramState& s) {
  return {s.At_Mode,    s.Ln_Mode,    s.Bar_Mode,    s.Over64M_Mode,
          s.Esc_Level0, s.Esc_Level2, s.Full_Refresh};
}

// Lets gtest print both Flags values when they differ, one labelled switch each.
std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << "at " << f.at << " ln " << f.ln << " bar " << f.bar << " 64m " << f.over64m
            << " lv0 " << f.level0 << " lv2 " << f.level2 << " full " << f.full_refresh;
}

struct LevelCase {
  const char* name;
  // The capability level character the simulated device reports in its answer to ESC.
  char level;
  // Set on the link state before the handshake; with SI_Flag "0" it holds DEL back, as the
  // "connecting" case shows.
  bool conn_start;
  std::string si_flag;
  std::string module_ver;
  std::string sent;  // every byte of the handshake
  Flags flags;
};

TEST(ResetEsc, EachLevelTurnsOnItsSwitchesInOrder) {
  // The expected strings with an embedded NUL use the s suffix so the NUL is kept. Without it, the
  // string would stop before the NUL. For example, level 2 sends ESC, DEL, '~', NUL, '|', '}';
  // levels '+' and '*' send only ESC.
  const LevelCase cases[] = {
      {"level 2", '2', false, "0", "0100", "\x1b\x7f~\0|}"s, {1, 1, 1, 1, 1, 1, 0}},
      {"level 1", '1', false, "0", "0100", "\x1b\x7f~}", {1, 1, 0, 1, 1, 0, 0}},
      {"level 0", '0', false, "0", "0100", "\x1b\x7f~", {1, 1, 0, 0, 1, 0, 0}},
      {"level -", '-', false, "0", "0100", "\x1b\x7f", {1, 0, 0, 0, 0, 0, 0}},
      {"level ,", ',', false, "0", "0100", "\x1b\x7f", {1, 0, 0, 0, 0, 0, 1}},
      {"level +", '+', false, "0", "0100", "\x1b", {0, 0, 0, 0, 0, 0, 0}},
      {"level *", '*', false, "0", "0100", "\x1b", {0, 0, 0, 0, 0, 0, 1}},
      {"below *", ')', false, "0", "0100", "\x1b", {0, 0, 0, 0, 0, 0, 0}},
      {"connecting holds DEL back", '1', true, "0", "0100", "\x1b~}", {0, 1, 0, 1, 1, 0, 0}},
      {"SI flag 1 lets DEL through", '1', true, "1", "0100", "\x1b\x7f~}", {1, 1, 0, 1, 1, 0, 0}},
      {"module 043x holds DEL back", '-', false, "0", "0431", "\x1b", {0, 0, 0, 0, 0, 0, 0}},
      {"module 044x holds DEL back", '2', false, "0", "0442", "\x1b~\0|}"s, {0, 1, 1, 1, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devsim::Config config;
    config.level = c.level;
    config.module_path = "QIM\\GROUP1";
    LinkBench b(config);
    b.OpenEthernet();
    b.link.link_state().Conn_Start = c.conn_start;
    b.state.SI_Flag = c.si_flag;
    b.module_ver = c.module_ver;
    // Flags of an earlier programmer must not survive.
    b.state.Bar_Mode = b.state.Over64M_Mode = b.state.Esc_Level2 = true;

    // The handshake succeeds at every level. Preset switches that a level does not turn on must
    // read false afterwards.
    EXPECT_EQ(b.link.Reset_ESC(), 1);
    EXPECT_EQ(FlagsOf(b.state), c.flags);
    b.RunFor(1);
    EXPECT_EQ(b.HostBytes(), c.sent);
    EXPECT_EQ(b.device.state().at_mode, c.flags.at);
    EXPECT_EQ(b.device.state().bar_mode, c.flags.bar);
    if (c.flags.ln) {
      // When Ln_Mode is on, the link keeps a 512-character block that starts with the module path
      // in hex.
      EXPECT_EQ(b.link.link_state().Ln_Block.size(), 512u);
      EXPECT_EQ(b.link.link_state().Ln_Block.substr(0, 6), "51494D");  // "QIM"
    }
    // Every way out of the handshake, success included, must leave the receive and second timers
    // at 5000 and 10000 ms.
    EXPECT_EQ(b.link.Timer2.Interval(), 5000);
    EXPECT_EQ(b.link.Timer3.Interval(), 10000);
    EXPECT_TRUE(b.device.protocol_errors().empty());
  }
}

TEST(ResetEsc, DeviceErrorEndsAtOnceWithItsText) {
  LinkBench b;
  b.OpenEthernet();
  b.device.Inject(devsim::Refusal{"\x1b", "E10:Device busy", -1, -1});
  // An ESC refused with a device error returns 2 at once, with the device's text, and nothing
  // after the ESC is sent.
  EXPECT_EQ(b.link.Reset_ESC(), 2);
  EXPECT_EQ(b.state.Err_Msg, "E10:Device busy");
  b.RunFor(1);
  EXPECT_EQ(b.HostBytes(), "\x1b");
  EXPECT_EQ(b.link.Timer2.Interval(), 5000);
  EXPECT_EQ(b.link.Timer3.Interval(), 10000);
}

TEST(ResetEsc, ModeSwitchRefusedInEveryAttemptFails) {
  LinkBench b;
  b.OpenEthernet();
  b.device.Inject(devsim::Refusal{"\x7f", "E11:No acknowledgement", -1, -1});
  EXPECT_EQ(b.link.Reset_ESC(), 0);
  EXPECT_EQ(b.state.Err_Msg, "E11:No acknowledgement");
  b.RunFor(1);
  // A DEL refused every time gives five ESC+DEL attempts and then 0, with the last refusal kept in
  // Err_Msg.
  EXPECT_EQ(b.HostBytes(), "\x1b\x7f\x1b\x7f\x1b\x7f\x1b\x7f\x1b\x7f");
}

TEST(ResetEsc, AnswerCutBeforeTheLevelIsNotTaken) {
  LinkBench b;
  b.OpenEthernet();
  // The answer to ESC is cut before its level character, so the first attempt must not take a
  // level. A later ESC completes the handshake, with bar mode on.
  b.device.Inject(devsim::ReplyFault{"\x1b", 3, devsim::ReplyFault::Action::kSplit, 200});
  EXPECT_EQ(b.link.Reset_ESC(), 1);
  const std::string sent = b.HostBytes();
  EXPECT_GE(std::count(sent.begin(), sent.end(), '\x1b'), 2);
  EXPECT_TRUE(b.state.Bar_Mode);
}

// A link over a serial line nobody answers: what was sent is read and dropped.
struct SilentSerial {
  // Opens the slave end of a pty at 9600,N,8,1 as the program's serial port. It throws when the
  // open fails, so a test cannot run against an unopened port.
  SilentSerial() {
    b.pdqcomm1.SetSettings("9600,N,8,1");
    b.pdqcomm1.SetCommPort(line.slave_path());
    if (!b.pdqcomm1.Open()) throw std::runtime_error(b.pdqcomm1.ErrorText());
    b.state.Comm_Type = kRs232c;
    // Reads and drops whatever reaches the master side, so the program's writes never back up
    // while no device answers.
    sink.OnReady = [this](short) { line.ReadAvailable(); };
  }

  // Declared before b and sink so the pty exists before the port is opened and is destroyed last;
  // sink needs b's loop, so it comes after b.
  testsupport::PtyPair line;
  LinkBench b;
  platform::FdWatch sink{*b.loop, line.master()};
};

// A serial device the test can pull: the program opens a fixed path that
// names a silent line first, and after the pull a simulated programmer on
// a pty of its own.
struct PulledSerial {
  PulledSerial() {
    // The program opens a symlink in the bench's home directory, so the device behind it can be
    // swapped without changing the port setting.
    std::filesystem::create_symlink(line.slave_path(), port);
    b.pdqcomm1.SetSettings("9600,N,8,1");
    b.pdqcomm1.SetCommPort(port.string());
    if (!b.pdqcomm1.Open()) throw std::runtime_error(b.pdqcomm1.ErrorText());
    b.state.Comm_Type = kRs232c;
    sink.emplace(*b.loop, line.master());
    sink->OnReady = [this](short) { line.ReadAvailable(); };
  }
  void Pull() {
    // The watch is destroyed before the master closes, so it never waits on a closed descriptor.
    sink.reset();
    line.CloseMaster();
  }
  // A new device on a new pty, at the path the program opens.
  void PlugIn() {
    // A fresh simulated device on a new pty, then the symlink is pointed at its slave, so the next
    // open finds a working device at the same path.
    b.pty = std::make_unique<devsim::PtyTransport>(*b.loop, b.device);
    std::filesystem::remove(port);
    std::filesystem::create_symlink(b.pty->slave_path(), port);
  }

  testsupport::PtyPair line;
  LinkBench b;
  std::filesystem::path port = b.home.path() / "ttyMovra";
  std::optional<platform::FdWatch> sink;
};

TEST(ResetEscSerialPulled, EndsAtOnceAndTheNextHandshakeOpensThePortAgain) {
  struct Case {
    const char* name;
    platform::Millis pulled_at;  // 0: before the handshake
    bool short_attention;        // the next operation starts with EM
  } cases[] = {
      {"pulled while idle", 0, false},
      {"pulled during the first attempt", 2000, false},
      {"pulled while idle, next with EM", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PulledSerial s;
    LinkBench& b = s.b;
    platform::Timer pull(*b.loop);
    pull.OnTick = [&] {
      pull.SetEnabled(false);
      s.Pull();
    };
    // A pulled_at of 0 pulls before the handshake starts; otherwise a one-shot timer pulls 2000 ms
    // into the first attempt.
    if (c.pulled_at == 0) {
      s.Pull();
      b.RunFor(10);
    } else {
      pull.SetInterval(c.pulled_at);
      pull.SetEnabled(true);
    }
    const auto t0 = b.loop->Now();
    EXPECT_EQ(b.link.Reset_ESC(), 0);
    // The handshake ends within 200 ms of the pull instead of running through its retries, and
    // leaves the port closed.
    EXPECT_LE(b.loop->Now() - t0, c.pulled_at + 200);
    EXPECT_EQ(b.state.Err_Msg, "110:Can not Connected to Movra. 01");
    EXPECT_FALSE(b.pdqcomm1.IsOpen());
    EXPECT_EQ(b.link.Timer2.Interval(), 5000);

    // Nothing at the path yet: the attempt to open it fails at once.
    std::filesystem::remove(s.port);
    const auto t1 = b.loop->Now();
    EXPECT_EQ(b.link.Reset_ESC(), 0);
    EXPECT_LE(b.loop->Now() - t1, 200);
    EXPECT_EQ(b.state.Err_Msg, "110:Can not Connected to Movra. 01");

    s.PlugIn();
    b.state.Err_Msg.clear();
    // With the port closed, the next attempt reopens the path. Reset_ESC2 starts with EM, and
    // since the new device answers it, no ESC handshake follows and At_Mode stays off.
    EXPECT_EQ(c.short_attention ? b.link.Reset_ESC2() : b.link.Reset_ESC(), 1);
    EXPECT_TRUE(b.pdqcomm1.IsOpen());
    // The device answers the EM: no handshake needed.
    EXPECT_EQ(b.HostBytes().substr(0, 1), c.short_attention ? "\x19" : "\x1b");
    EXPECT_EQ(b.state.At_Mode, !c.short_attention);
    EXPECT_TRUE(b.device.protocol_errors().empty());
  }
}

// Elapsed time is retries × (time-out + 100 ms). For example, stored "2000" and "2" give 2 × 2100
// = 4200. Invalid or non-positive stored values fall back to 5000 ms and 5 retries, or 10 retries
// under "FUNC 45", and the values used are written back.
TEST(ResetEscSilent, RetriesAsTheSettingsSayAndWritesThemBack) {
  struct Case {
    const char* name;
    std::string func_name;
    std::string stored_reset;  // "": not stored
    std::string stored_retry;
    const char* retry_key;
    platform::Millis elapsed;
    std::string reset_after, retry_after;
  } cases[] = {
      {"defaults", "", "", "", "NORMAL", 5 * 5100, "5000", "5"},
      {"control-module download", "FUNC 45", "", "", "FUNC45", 10 * 5100, "5000", "10"},
      {"stored zero time-out", "", "0", "", "NORMAL", 5 * 5100, "5000", "5"},
      {"stored values", "", "2000", "2", "NORMAL", 2 * 2100, "2000", "2"},
      {"stored negative retries", "FUNC 45", "", "-3", "FUNC45", 10 * 5100, "5000", "10"},
      // Not whole numbers: each once switched the receive timer off or
      // wrote a nonsense value back.
      {"fractional time-out", "", "0.5", "", "NORMAL", 5 * 5100, "5000", "5"},
      {"time-out nan", "", "nan", "", "NORMAL", 5 * 5100, "5000", "5"},
      {"time-out with a tail", "", "2000ms", "", "NORMAL", 5 * 5100, "5000", "5"},
      {"time-out beyond int", "", "4294967296", "", "NORMAL", 5 * 5100, "5000", "5"},
      {"fractional retries", "", "", "2.5", "NORMAL", 5 * 5100, "5000", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SilentSerial s;
    LinkBench& b = s.b;
    b.state.Func_Name = c.func_name;
    // An empty case field means nothing is stored, so the link must supply and save the default
    // itself.
    if (!c.stored_reset.empty()) b.settings.SaveSetting("TIMEOUT", "RESET", c.stored_reset);
    if (!c.stored_retry.empty()) b.settings.SaveSetting("RESET_RETRY", c.retry_key, c.stored_retry);
    const auto t0 = b.loop->Now();
    EXPECT_EQ(b.link.Reset_ESC(), 0);
    EXPECT_EQ(b.loop->Now() - t0, c.elapsed);
    EXPECT_EQ(b.state.Err_Msg, "110:Can not Connected to Movra. 01");
    EXPECT_EQ(b.settings.GetSetting("TIMEOUT", "RESET"), c.reset_after);
    EXPECT_EQ(b.settings.GetSetting("RESET_RETRY", c.retry_key), c.retry_after);
    EXPECT_EQ(b.link.Timer2.Interval(), 5000);
    EXPECT_EQ(b.link.Timer3.Interval(), 10000);
  }
}

TEST(ResetEscSilent, ShortAttentionFallsBackToTheHandshake) {
  SilentSerial s;
  s.b.settings.SaveSetting("RESET_RETRY", "NORMAL", "1");
  const auto t0 = s.b.loop->Now();
  EXPECT_EQ(s.b.link.Reset_ESC2(), 0);
  // With one retry allowed, the EM is given 1000 ms before a single ESC attempt takes its 5100 ms.
  EXPECT_EQ(s.b.loop->Now() - t0, 1000 + 5100);  // the EM answer, then one ESC attempt
  EXPECT_EQ(s.b.state.Err_Msg, "110:Can not Connected to Movra. 01");
  EXPECT_EQ(s.b.link.Timer2.Interval(), 5000);
}

TEST(ResetEsc2, AnsweredEmNeedsNoHandshake) {
  LinkBench b;
  b.OpenEthernet();
  ASSERT_EQ(b.link.Reset_ESC(), 1);
  const std::size_t mark = b.HostBytes().size();
  EXPECT_EQ(b.link.Reset_ESC2(), 1);
  b.device.Inject(devsim::EchoFault{0x19, 0, -1});  // the next EM goes unanswered
  EXPECT_EQ(b.link.Reset_ESC2(), 1);
  b.link.Dummy_Cmd();
  b.RunFor(1);
  // The second EM goes unanswered, so a full handshake follows it; the last byte comes from
  // Dummy_Cmd.
  EXPECT_EQ(b.HostBytes().substr(mark), "\x19\x19\x1b\x7f~\0|}\x18"s);
  EXPECT_EQ(b.link.Timer2.Interval(), 5000);
  EXPECT_EQ(b.link.Timer3.Interval(), 10000);
  EXPECT_TRUE(b.device.protocol_errors().empty());
}

// The first four ESC attempts get no answer. The link then reconnects the TCP socket, and the
// attempt after that succeeds, taking at least 4 × 5100 + 500 ms.
TEST(ResetEscReconnect, SilentEthernetDeviceIsReconnectedFromTheFourthAttempt) {
  LinkBench b;
  b.OpenEthernet();
  for (int i = 0; i < 4; ++i)
    b.device.Inject(devsim::ReplyFault{"\x1b", 0, devsim::ReplyFault::Action::kStop, 0});
  const auto t0 = b.loop->Now();
  EXPECT_EQ(b.link.Reset_ESC(), 1);
  EXPECT_GE(b.loop->Now() - t0, 4 * 5100 + 500);
  EXPECT_EQ(b.winsock1.State(), platform::kTcpConnected);
  EXPECT_EQ(b.listener_closes, 2);  // the second connect event
  EXPECT_FALSE(b.link.Timer1.Enabled());
  EXPECT_TRUE(b.state.At_Mode);
}

TEST(ResetEscReconnect, ReconnectThatFailsEndsTheHandshake) {
  LinkBench b;
  b.OpenEthernet();
  // The held port refuses connections for the whole test; pointing port_text at it makes the
  // reconnect fail.
  const testsupport::HeldPort nothing;  // refuses for the whole test
  b.port_text = testsupport::HexPort(nothing.port());
  for (int i = 0; i < 4; ++i)
    b.device.Inject(devsim::ReplyFault{"\x1b", 0, devsim::ReplyFault::Action::kStop, 0});
  const auto t0 = b.loop->Now();
  EXPECT_EQ(b.link.Reset_ESC(), 0);
  // A failed reconnect ends the handshake with 0 before a fifth attempt could finish, and leaves
  // Timer1 off.
  EXPECT_LT(b.loop->Now() - t0, 5 * 5100);  // no fifth attempt
  EXPECT_EQ(b.state.Err_Msg, "110:Can not Connected to Movra. 01");
  EXPECT_FALSE(b.link.Timer1.Enabled());
}

}  // namespace
}  // namespace devlink
