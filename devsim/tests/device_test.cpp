// The device model fed bytes directly, on the virtual clock.
#include "devsim/device.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "devsim/tests/buffer_link.h"
#include "devsim/trace.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using namespace std::string_literals;

using testlink::BufferLink;

// Fixture that gives each test a fresh device on a virtual clock starting at zero, with the
// default Config and, unless a subclass passes another kind through the constructor, an Ethernet
// link.
class DeviceTest : public ::testing::Test {
 protected:
  // The device is connected in the constructor body, so every Send in a test body already goes
  // through the link.
  explicit DeviceTest(Config config = {}, LinkKind kind = LinkKind::kEthernet)
      : device(*loop, std::move(config)) {
    device.Connect(&link, kind);
  }

  // Feeds the bytes and returns what the device wrote in reply. The tests rely on each Take
  // yielding only the output since the previous Take, so replies sent later by timers are
  // collected with link.Take after RunFor.
  std::string Send(std::string_view bytes) {
    device.Feed(bytes);
    return link.Take();
  }
  // Lets virtual time pass so the device's timers run.
  void RunFor(platform::Millis ms) {
    // The predicate never holds, so WaitUntil returns only once the ms timeout has passed, running
    // any timers that fall due on the way.
    loop->WaitUntil([] { return false; }, ms);
  }
  // ESC with its answer, then DEL: the "@" mode is on.
  void EnterAtMode() {
    // The answer to ESC is its echo, CR LF and the configured level character; the default level
    // accepts DEL, which is echoed and turns at_mode on.
    ASSERT_EQ(Send("\x1b"), "\x1b\r\n"s + device.config().level);
    ASSERT_EQ(Send("\x7f"), "\x7f");
    ASSERT_TRUE(device.state().at_mode);
  }

  // Declared before device because the device constructor takes *loop and members are built in
  // declaration order; device, declared last, is also destroyed first, before the link it writes
  // to.
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual(0, 0);
  BufferLink link;
  Device device;
};

// ---- Command framing and echo ----

struct FrameCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST_F(DeviceTest, FramesAndEchoes) {
  // Each input is fed after a fresh ESC, so no half-typed line carries from one case to the next.
  // "<" stands where a refused key's echo would be, and a line ended by a refused SET gets no CR
  // LF, as "UCA\r" giving "UCA<" shows.
  const FrameCase cases[] = {
      {"log purge, whole line", "UCA6\rU\r\r", "UCA6\r\nU\r\n\r\n[C]\r\n"},
      {"SET alone", "\r", "\r\n"},
      {"lone digit key", "5", "5"},
      {"unknown function number", "UD\r", "U<\r\n"},
      {"incomplete word at SET", "UCA\r", "UCA<"},
      {"repeat letter differs", "UCA6\rV", "UCA6\r\n<"},
      {"final SET missing", "UCA6\rUX", "UCA6\r\nU<"},
      {"not a key", "a", "<"},
      {"control character inside a line", "UC~", "UC<"},
      {"letter inside a line", "UCU", "UC<"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "2" is the level of the default Config.
    EXPECT_EQ(Send("\x1b"), "\x1b\r\n2");
    EXPECT_EQ(Send(c.in), c.out);
  }
  // Refused keys are ordinary answers, not protocol errors, so the list stays empty after all ten
  // cases.
  EXPECT_TRUE(device.protocol_errors().empty());
}

TEST_F(DeviceTest, CommandWordsMatchLongestRegisteredPrefix) {
  std::vector<std::string> seen;
  // Each handler run records "key|args" and completes, so the device is idle again for the next
  // line.
  auto record = [&](Device& d, const Command& cmd) {
    seen.push_back(cmd.key() + "|" + cmd.args);
    d.Complete();
  };
  // With both "97" and "971" registered, "U971" picks the longer word, "U97" the shorter, and
  // "U9730" falls back to "97" with "30" as its arguments.
  device.Register('U', "97", record);
  device.Register('U', "971", record);
  device.Register('V', "D", record);
  Send("U971\rU\r");
  Send("U97\rU\r");
  Send("U9730\rU\r");  // "U972" is a word of its own
  Send("VD\rV\r");
  Send("UF5\rU\r");  // nothing starts with F
  // "UF5" adds nothing, since no handler ran for it.
  EXPECT_EQ(seen, (std::vector<std::string>{"U971|", "U97|", "U97|30", "VD|"}));
}

TEST_F(DeviceTest, EchoArrivesTogetherWithTheAnswer) {
  device.Feed("UCA6\rU\r\r");
  ASSERT_EQ(link.writes.size(), 1u);  // one burst: the host finds "[C]" behind the echo
}

TEST_F(DeviceTest, CharacterByCharacterSendingIsEchoedPerCharacter) {
  std::string all;
  // The "s" suffix makes this a std::string, so the loop does not visit the trailing NUL that a
  // plain array literal would include.
  for (char c : "UCA6\rU\r\r"s) {
    std::string echo = Send(std::string(1, c));
    ASSERT_FALSE(echo.empty());
    EXPECT_EQ(echo[0], c);
    all += echo;
  }
  // Fed one byte at a time, the pieces join to the same answer the burst gives in FramesAndEchoes.
  EXPECT_EQ(all, "UCA6\r\nU\r\n\r\n[C]\r\n");
}

// ---- Log purge ----

TEST_F(DeviceTest, LogPurgeErasesEveryLogOnlyWhenConfirmed) {
  // The default state must start with log files, or the empty check at the end would prove
  // nothing.
  ASSERT_FALSE(device.state().log_files.empty());
  // A "5" where the confirming SET belongs is refused, and the logs stay.
  EXPECT_EQ(Send("UCA6\rU\r5"), "UCA6\r\nU\r\n<");
  EXPECT_FALSE(device.state().log_files.empty());
  // With the extra argument "1" the line is echoed but refused after the repeat line, so nothing
  // is purged.
  EXPECT_EQ(Send("UCA61\rU\r"), "UCA61\r\nU\r\n<");
  EXPECT_FALSE(device.state().log_files.empty());
  // Only the third CR, the confirming SET, runs the purge and yields "[C]".
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[C]\r\n");
  EXPECT_TRUE(device.state().log_files.empty());
}

TEST_F(DeviceTest, UnregisteredCommandIsUnsupported) {
  // After Unregister, the "6" that would complete "UCA6" is refused, so the echo stops at "UCA".
  device.Unregister("UCA6");
  EXPECT_EQ(Send("UCA6"), "UCA<");
  EXPECT_FALSE(device.Registered("UCA6"));
}

// ---- Refusals ----

TEST_F(DeviceTest, RefusalInPlaceOfTheAnswer) {
  // As used here, the refusal replaces the answer to the repeat line and, as the later purge
  // shows, applies once.
  device.Inject(Refusal{"UCA6", "126:Log file access error.", -1, 1});
  EXPECT_EQ(Send("UCA6\rU\r"), "UCA6\r\nU\r\n126:Log file access error.%");
  EXPECT_EQ(Send("\r"), "\r\n");  // the confirming SET finds the device idle
  EXPECT_FALSE(device.state().log_files.empty());
  // Used up: the next purge runs.
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[C]\r\n");
}

TEST_F(DeviceTest, RefusalInPlaceOfAnEcho) {
  // With 4 the refusal text comes after four echoed keys, in place of the CR echo, and it stays
  // until ClearFaults.
  device.Inject(Refusal{"UCA6", "205:Busy", 4});
  EXPECT_EQ(Send("UCA6\r"), "UCA6205:Busy%");
  // Persistent until cleared.
  EXPECT_EQ(Send("UCA6\r"), "UCA6205:Busy%");
  device.ClearFaults();
  EXPECT_EQ(Send("UCA6\r"), "UCA6\r\n");
}

TEST_F(DeviceTest, RefusedResetLeavesTheModesAlone) {
  EnterAtMode();
  device.Inject(Refusal{"\x1b", "150:Device busy", -1, 1});
  // The refusal replaces the whole handshake answer, echo included, and the modes stay as they
  // were.
  EXPECT_EQ(Send("\x1b"), "150:Device busy%");
  EXPECT_TRUE(device.state().at_mode);
  // The refusal was used up, so this ESC resets and clears at_mode.
  EXPECT_EQ(Send("\x1b"), "\x1b\r\n2");
  EXPECT_FALSE(device.state().at_mode);
  EXPECT_TRUE(device.protocol_errors().empty());  // the handshake owes no "@"
}

// ---- Attention handshake ----

struct LevelCase {
  char level;
  // Whether DEL, "~", "|" and "}" are accepted at this level.
  bool del, tilde, bar, brace;
};

TEST(DeviceLevels, EachLevelOffersItsSwitches) {
  // A refused switch answers "<" and leaves its mode off.
  const LevelCase cases[] = {
      {')', false, false, false, false}, {'*', false, false, false, false},
      {'+', false, false, false, false}, {',', true, false, false, false},
      {'-', true, false, false, false},  {'/', true, false, false, false},
      {'0', true, true, false, false},   {'1', true, true, false, true},
      {'2', true, true, true, true},     {'3', true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("level ") + c.level);
    auto loop = platform::EventLoop::CreateVirtual(0, 0);
    Config config;
    config.level = c.level;
    Device device(*loop, config);
    BufferLink link;
    // A serial link sends the "~" block at once, so each level gets the same steps.
    device.Connect(&link, LinkKind::kSerial);  // no NUL wait before the block
    device.Feed("\x1b");
    EXPECT_EQ(link.Take(), "\x1b\r\n"s + c.level);
    device.Feed("\x7f");
    EXPECT_EQ(link.Take(), c.del ? "\x7f" : "<");
    device.Feed("~");
    std::string block = link.Take();
    // An accepted "~" answers with itself and a 512-character block, 513 bytes in all; refused, it
    // is the single "<".
    EXPECT_EQ(block.size(), c.tilde ? 513u : 1u);
    EXPECT_EQ(block[0], c.tilde ? '~' : '<');
    device.Feed("|");
    EXPECT_EQ(link.Take(), c.bar ? "|" : "<");
    device.Feed("}");
    EXPECT_EQ(link.Take(), c.brace ? "}" : "<");
    // Each mode flag follows exactly whether its switch was accepted.
    EXPECT_EQ(device.state().at_mode, c.del);
    EXPECT_EQ(device.state().ln_mode, c.tilde);
    EXPECT_EQ(device.state().bar_mode, c.bar);
    EXPECT_EQ(device.state().over64m_mode, c.brace);
  }
}

TEST_F(DeviceTest, ResetClearsModesAndForgetsTheHalfTypedLine) {
  EnterAtMode();
  // Turns on the bar and over-64M modes, then leaves "UC" half typed.
  Send("|}");
  Send("UC");
  EXPECT_EQ(Send("\x1b"), "\x1b\r\n2");
  EXPECT_FALSE(device.state().at_mode);
  EXPECT_FALSE(device.state().bar_mode);
  EXPECT_FALSE(device.state().over64m_mode);
  // The purge works from the start of the line, so the "UC" typed before the reset was dropped.
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[C]\r\n");
}

TEST(DeviceAtMode, DelRefusedWhenTheFirmwareLacksIt) {
  auto loop = platform::EventLoop::CreateVirtual(0, 0);
  Config config;
  // Even at the default level, a firmware without the "@" mode refuses DEL.
  config.at_mode = false;
  Device device(*loop, config);
  BufferLink link;
  device.Connect(&link, LinkKind::kEthernet);
  device.Feed("\x1b\x7f");
  // The "<" follows the level character directly in the same reply.
  EXPECT_EQ(link.Take(), "\x1b\r\n2<");
  EXPECT_FALSE(device.state().at_mode);
}

TEST_F(DeviceTest, ShortAttentionAndDummyCommandEchoTheirCharacter) {
  EXPECT_EQ(Send("\x19"), "\x19");
  EXPECT_EQ(Send("\x18"), "\x18");
}

// ---- Long-name block ----

std::string HexOf(std::string_view text) {
  // Uppercase digits, high nibble first: ':' (0x3A) becomes "3A".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : text) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

TEST(DeviceLongNames, BlockWaitsForNulOnlyOnEthernetAtLevelTwo) {
  struct Case {
    LinkKind kind;
    char level;
    bool waits;
  } cases[] = {
      {LinkKind::kEthernet, '2', true},
      {LinkKind::kEthernet, '1', false},
      {LinkKind::kSerial, '2', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("level ") + c.level);
    auto loop = platform::EventLoop::CreateVirtual(0, 0);
    Config config;
    config.level = c.level;
    config.module_path = ":\\QIM\\LONG_MODULE_NAME";
    Device device(*loop, config);
    BufferLink link;
    device.Connect(&link, c.kind);
    device.Feed("\x1b");
    // Discards the handshake answer.
    link.Take();
    device.Feed("~");
    std::string got = link.Take();
    // When it waits, the device sends "~" alone, and the block follows only the NUL.
    if (c.waits) {
      EXPECT_EQ(got, "~");
      device.Feed(std::string(1, '\0'));
      got += link.Take();
    }
    std::string expected = HexOf(config.module_path);
    // The block is 512 characters: the path's hex, padded on the right with '0'.
    expected.resize(512, '0');
    EXPECT_EQ(got, "~" + expected);
    EXPECT_TRUE(device.protocol_errors().empty());
  }
}

TEST_F(DeviceTest, MissingNulBeforeTheBlockIsAProtocolError) {
  // On the default Ethernet link at level '2' the device waits for a NUL after "~", but the host
  // sends ESC instead.
  Send("\x1b~");
  EXPECT_EQ(Send("\x1b"), "\x1b\r\n2");
  ASSERT_EQ(device.protocol_errors().size(), 1u);
  EXPECT_NE(device.protocol_errors()[0].find("NUL"), std::string::npos);
}

// ---- Status header ----

struct HeaderCase {
  char kind;
  int generation;
  bool module_info;
  char mark;
};

TEST(DeviceStatusHeader, CarriesIdentityAndGenerationMark) {
  // The mark depends on kind, generation and module_info, as the rows show; with module_info false
  // it is "-".
  const HeaderCase cases[] = {
      {'P', 0, true, '!'},
      {'D', 1, true, '#'},
      {'C', 2, true, '!'},
      {'P', 0, false, '-'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("kind ") + c.kind);
    auto loop = platform::EventLoop::CreateVirtual(0, 0);
    Config config;
    config.kind = c.kind;
    config.generation = c.generation;
    config.module_info = c.module_info;
    config.level = '1';
    // Versions and addresses are chosen so that each header field can be told apart by its offset.
    config.firmware_ver = "0215";
    config.module_ver = "0430";
    config.module_name = "EXACTLY_TWENTY_CHARS";
    config.module_path = ":\\A";
    config.flash_first = 0x10000;
    config.flash_last = 0x1FFFF;
    config.buffer_first = 0x100;
    config.buffer_last = 0x1FF;
    // Check returns an empty string for a valid configuration.
    ASSERT_EQ(config.Check(), "");
    Device device(*loop, config);
    BufferLink link;
    // Serial at level '1', so the header comes at once with no NUL wait.
    device.Connect(&link, LinkKind::kSerial);
    device.Feed("\x1a");
    const std::string got = link.Take();
    // The 0x1a echo, an 8-digit hex length and 94 bytes of fields; "0000005E" is 94 in hex.
    ASSERT_EQ(got.size(), 1u + 8 + 94);
    EXPECT_EQ(got.substr(0, 9),
              "\x1a"
              "0000005E");
    // Field offsets: 0-15 flash first and last as 8 hex digits each, 16-23 firmware and module
    // version, 24 kind, 25 mark, 26-45 name, 46-77 path, 78-93 buffer first and last;
    // 16+8+1+1+20+32+16 = 94.
    const std::string f = got.substr(9);
    EXPECT_EQ(f.substr(0, 16), "000100000001FFFF");
    EXPECT_EQ(f.substr(16, 8), "02150430");
    EXPECT_EQ(f[24], c.kind);
    EXPECT_EQ(f[25], c.mark);
    EXPECT_EQ(f.substr(26, 20), "EXACTLY_TWENTY_CHARS");
    // The 3-character path is padded with 29 NULs to fill 32.
    EXPECT_EQ(f.substr(46, 32), ":\\A" + std::string(29, '\0'));
    EXPECT_EQ(f.substr(78), "00000100000001FF");
  }
}

TEST_F(DeviceTest, StatusHeaderAtLevelTwoWaitsForItsAcknowledgement) {
  Send("\x1b");
  // On Ethernet at level '2' only the echo comes first; the length and fields follow the host's
  // NUL.
  EXPECT_EQ(Send("\x1a"), "\x1a");
  std::string rest = Send(std::string(1, '\0'));
  EXPECT_EQ(rest.substr(0, 8), "0000005E");
  EXPECT_EQ(rest.size(), 8u + 94);
  EXPECT_EQ(Send(std::string(1, '\0')), "");  // the host's second NUL is harmless
  EXPECT_TRUE(device.protocol_errors().empty());
}

TEST(DeviceConfig, RejectsGenerationsTheWireCannotCarry) {
  struct Case {
    char kind;
    int generation;
    bool module_info;
    bool ok;
  } cases[] = {
      {'C', 2, true, true},  {'P', 0, true, true},   {'D', 1, true, true},  {'C', 1, true, false},
      {'P', 2, true, false}, {'P', 1, false, false}, {'X', 0, true, false},
  };
  for (const auto& c : cases) {
    Config config;
    config.kind = c.kind;
    config.generation = c.generation;
    config.module_info = c.module_info;
    EXPECT_EQ(config.Check().empty(), c.ok) << c.kind << c.generation;
  }
}

// ---- "@" acknowledgement ----

TEST_F(DeviceTest, AtModeExpectsAnAcknowledgementAfterEachEndMark) {
  EnterAtMode();
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[C]\r\n");
  // The "@" after an end mark gets no reply.
  EXPECT_EQ(Send("@"), "");
  EXPECT_TRUE(device.protocol_errors().empty());
  // A "]"-only answer may be acknowledged as well; that is no error.
  Send("@");
  EXPECT_TRUE(device.protocol_errors().empty());

  device.Inject(Refusal{"UCA6", "126:Log file access error.", -1, 1});
  // This answer ends with "%", which in the "@" mode is owed an "@" as well.
  Send("UCA6\rU\r");
  Send("\x1b");  // no "@" for the "%"
  ASSERT_EQ(device.protocol_errors().size(), 1u);
  EXPECT_NE(device.protocol_errors()[0].find("no \"@\""), std::string::npos);
}

TEST_F(DeviceTest, RefusedModeSwitchIsAcknowledgedLikeAnyEndMark) {
  EnterAtMode();
  device.Inject(Refusal{"~", "900:No long names", -1, 1});
  // Injected on "~", the refusal replaces the block, and its "%" is still acknowledged by the "@"
  // that follows.
  EXPECT_EQ(Send("~"), "900:No long names%");
  EXPECT_EQ(Send("@"), "");
  EXPECT_TRUE(device.protocol_errors().empty());
}

class SerialDeviceTest : public DeviceTest {
 protected:
  // The same fixture with the default Config, on the serial link.
  SerialDeviceTest() : DeviceTest(Config{}, LinkKind::kSerial) {}
};

TEST_F(SerialDeviceTest, NoAcknowledgementOnTheSerialLink) {
  EnterAtMode();
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[C]\r\n");
  // After the "[C]" answer, an ESC with no "@" before it is no error on serial.
  EXPECT_EQ(Send("\x1b"), "\x1b\r\n2");
  EXPECT_TRUE(device.protocol_errors().empty());
  // On the serial link no "@" is expected, so sending one is noted as a protocol error.
  Send("@");
  EXPECT_EQ(device.protocol_errors().size(), 1u);
}

TEST_F(DeviceTest, AtSignOutsideTheModeIsAProtocolError) {
  // ESC leaves the "@" mode off, so the "@" is unexpected.
  Send("\x1b@");
  EXPECT_EQ(device.protocol_errors().size(), 1u);
}

// A break that comes when no script runs any more is refused key by key and
// noted, on either link.
TEST_F(SerialDeviceTest, BreakWithNoCommandRunningIsRefused) {
  // Several keys are refused, but only one protocol error is noted, and it names "[".
  EXPECT_EQ(Send("[BREAK]"), "<B<EA<<");
  ASSERT_EQ(device.protocol_errors().size(), 1u);
  EXPECT_NE(device.protocol_errors()[0].find("\"[\""), std::string::npos);
}

// ---- Pending "[D]" ----

class PendingCommandTest : public DeviceTest {
 protected:
  void SetUp() override {
    // "VD": accepted at once, finished 2 s later.
    device.Register('V', "D", [this](Device& d, const Command&) {
      d.Accept();
      // The timer captures the device and the fixture, so it reads fail_with when it fires, and a
      // test can set fail_with before sending the line.
      d.After(2000, [&d, this] {
        if (fail_with.empty())
          d.Complete();
        else
          d.Fail(fail_with);
      });
    });
  }
  // Empty: the delayed step completes; otherwise its text becomes the failure answer.
  std::string fail_with;
};

TEST_F(PendingCommandTest, FinalAnswerFollowsTheAcknowledgedAccept) {
  EnterAtMode();
  EXPECT_EQ(Send("VD\rV\r"), "VD\r\nV\r\n[D]\r\n");
  // Between Accept and the final answer the device counts as running.
  EXPECT_TRUE(device.Running());
  // This "@" acknowledges "[D]" and gets no reply.
  EXPECT_EQ(Send("@"), "");
  RunFor(2000);
  EXPECT_EQ(link.Take(), "[C]\r\n");
  EXPECT_FALSE(device.Running());
  // Acknowledges the "[C]" end mark, so no error is owed.
  Send("@");
  EXPECT_TRUE(device.protocol_errors().empty());
}

TEST_F(PendingCommandTest, FinalAnswerIsHeldUntilTheAcceptIsAcknowledged) {
  EnterAtMode();
  Send("VD\rV\r");
  // Without the "@" for "[D]", nothing comes, even well past the 2000 ms.
  RunFor(5000);
  EXPECT_EQ(link.Take(), "");
  // The held "[C]" goes out as the reply to the "@".
  EXPECT_EQ(Send("@"), "[C]\r\n");
}

TEST_F(PendingCommandTest, LateFailureEndsWithPercent) {
  fail_with = "140:Verify error";
  // Not in the "@" mode here, so the final answer needs no acknowledgement of "[D]".
  EXPECT_EQ(Send("VD\rV\r"), "VD\r\nV\r\n[D]\r\n");
  RunFor(2000);
  EXPECT_EQ(link.Take(), "140:Verify error%");
}

TEST_F(PendingCommandTest, KeysWhileRunningAreIgnoredAndReported) {
  Send("VD\rV\r");
  // Each of the four keys is swallowed with no echo and counts as one protocol error.
  EXPECT_EQ(Send("UCA6"), "");
  EXPECT_EQ(device.protocol_errors().size(), 4u);
  RunFor(2000);
  EXPECT_EQ(link.Take(), "[C]\r\n");
}

TEST_F(PendingCommandTest, ResetAbortsTheRunningCommand) {
  Send("VD\rV\r");
  EXPECT_EQ(Send("\x1b"), "\x1b\r\n2");
  RunFor(5000);
  // The aborted command's timer writes nothing.
  EXPECT_EQ(link.Take(), "");
  EXPECT_FALSE(device.Running());
}

// ---- Fault injection ----

TEST_F(DeviceTest, DroppedEcho) {
  // The first "A" echo is dropped, but the command still runs to "[C]".
  device.Inject(EchoFault{'A', 0, -1});
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UC6\r\nU\r\n\r\n[C]\r\n");
  // Once only.
  EXPECT_EQ(Send("UCA"), "UCA");
}

TEST_F(DeviceTest, DroppedEchoAfterSkippingSome) {
  // Skips one CR echo and drops the next one, the second CR's, so the reply ends after "U".
  device.Inject(EchoFault{'\r', 1, -1});
  EXPECT_EQ(Send("UCA6\rU\r"), "UCA6\r\nU");
}

TEST_F(DeviceTest, LateEchoHoldsBackEverythingBehindIt) {
  // The "C" echo comes 300 ms late, and the "A6" echoes behind it wait too, keeping their order.
  device.Inject(EchoFault{'C', 0, 300});
  EXPECT_EQ(Send("UCA6"), "U");
  RunFor(299);
  EXPECT_EQ(link.Take(), "");
  RunFor(1);
  EXPECT_EQ(link.Take(), "CA6");
}

TEST_F(DeviceTest, SplitReplyComesInTwoWrites) {
  // The answer "[C]\r\n" is cut after its first 2 characters, and the rest is sent 500 ms later.
  device.Inject(ReplyFault{"UCA6", 2, ReplyFault::Action::kSplit, 500});
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[C");
  const platform::Millis start = loop->Now();
  // Returns as soon as the link holds output, so the elapsed virtual time measures the delay
  // exactly.
  loop->WaitUntil([&] { return !link.out.empty(); });
  EXPECT_EQ(loop->Now() - start, 500);
  EXPECT_EQ(link.Take(), "]\r\n");
}

TEST_F(DeviceTest, SplitResetAnswerDeliversTwoCharactersFirst) {
  // Here the cut falls after the ESC echo and CR; the LF and the level come after 6000 ms.
  device.Inject(ReplyFault{"\x1b", 2, ReplyFault::Action::kSplit, 6000});
  EXPECT_EQ(Send("\x1b"), "\x1b\r");
  RunFor(6000);
  EXPECT_EQ(link.Take(), "\n2");
}

TEST_F(DeviceTest, AcknowledgementOwedOnceTheMarkIsOut) {
  EnterAtMode();
  // "[C]" CR now, LF later: the host may acknowledge before the LF comes.
  device.Inject(ReplyFault{"UCA6", 4, ReplyFault::Action::kSplit, 100});
  // Cut after 4 characters, so "[C]\r" goes out now.
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[C]\r");
  // The "@" arrives before the LF; the "]" mark is already out, so it counts as the
  // acknowledgement.
  Send("@");
  RunFor(100);
  EXPECT_EQ(link.Take(), "\n");
  Send("\x1b");
  EXPECT_TRUE(device.protocol_errors().empty());
}

TEST_F(DeviceTest, ReplyThatStopsHalfWay) {
  // With an empty key the stop still hits the purge's answer, which breaks off after "[".
  device.Inject(ReplyFault{"", 1, ReplyFault::Action::kStop, 0});
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n[");
  // Even a minute later the rest never comes.
  RunFor(60000);
  EXPECT_EQ(link.Take(), "");
  EXPECT_TRUE(device.state().log_files.empty());  // the command itself ran
  EXPECT_EQ(Send("\x1b"), "\x1b\r\n2");           // and the device goes on
}

TEST_F(DeviceTest, ConnectionClosedMidReply) {
  device.Inject(ReplyFault{"UCA6", 1, ReplyFault::Action::kClose, 0});
  // The trailing ESC in the same feed gets no answer, because the link is already closed.
  EXPECT_EQ(Send("UCA6\rU\r\r\x1b"), "UCA6\r\nU\r\n\r\n[");
  EXPECT_TRUE(link.closed);
  EXPECT_FALSE(device.Connected());
  // Input after the close is ignored.
  device.Feed("\x1b");
  EXPECT_EQ(link.Take(), "");
}

// A device that dies mid-answer: the piece it was sending comes with the
// close, not before it.
TEST_F(DeviceTest, DeviceDyingMidReplySendsItsLastPieceWithTheClose) {
  // Nothing of the answer comes at once; the "[" and the close follow 100 ms later.
  device.Inject(ReplyFault{"UCA6", 1, ReplyFault::Action::kDie, 100});
  EXPECT_EQ(Send("UCA6\rU\r\r"), "UCA6\r\nU\r\n\r\n");
  EXPECT_FALSE(link.closed);
  RunFor(100);
  EXPECT_EQ(link.Take(), "[");
  EXPECT_TRUE(link.closed);
  EXPECT_FALSE(device.Connected());
}

TEST_F(DeviceTest, TraceShowsBothDirectionsWithTimeStamps) {
  std::ostringstream text;
  Trace trace(*loop, text);
  device.SetTrace(&trace);
  // Delays the echo 1250 ms, so the two trace lines get different time stamps.
  device.Inject(EchoFault{'U', 0, 1250});
  Send("U");
  RunFor(1250);
  // Time stamps are virtual seconds with three decimals; H>D marks bytes from the host, D>H bytes
  // from the device.
  EXPECT_EQ(text.str(), "0.000 H>D \"U\"\n1.250 D>H \"U\"\n");
  // Control bytes become \x and two lowercase hex digits, CR and LF become \r and \n, and quotes
  // and backslashes get a backslash.
  EXPECT_EQ(Trace::Escape("\x1b\r\n\"\\\x7f"), "\\x1b\\r\\n\\\"\\\\\\x7f");
}

// A one-level device keeps its modules as "NAME.QIM" folders under its
// root and names the current one by its folder; the defaults describe the
// folder-tree kind, so a one-level device takes its own forms of them, and
// what a caller set stays as set.
TEST(DeviceModules, OneLevelDeviceNamesItsModulesAsQimFolders) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    char kind;
    int generation;
    Names folders;  // empty: the default
    std::string path;
    Names want_folders;
    std::string want_path;
  } cases[] = {
      {"one-level, defaults",
       'D',
       1,
       {},
       "",
       {"MVR_SAMPLE.QIM", "MVR_SPARE.QIM"},
       "MVR_SAMPLE.QIM"},
      {"one-level, set", 'D', 1, {"A.QIM"}, "A.QIM", {"A.QIM"}, "A.QIM"},
      {"folder tree", 'C', 2, {}, "", {"MVR_SAMPLE", "MVR_SPARE"}, "QIM\\GROUP1\\MVR_SAMPLE"},
      {"flat kind D", 'D', 0, {}, "", {"MVR_SAMPLE", "MVR_SPARE"}, "QIM\\GROUP1\\MVR_SAMPLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto loop = platform::EventLoop::CreateVirtual();
    Config config;
    config.kind = c.kind;
    config.generation = c.generation;
    // Only non-empty case values override Config, so in the other rows the defaults reach the
    // constructor untouched.
    if (!c.folders.empty()) config.module_folders = c.folders;
    if (!c.path.empty()) config.module_path = c.path;
    Device device(*loop, config);
    // The constructor turns the defaults into their one-level forms for kind D at generation 1,
    // and keeps values a caller set.
    EXPECT_EQ(device.config().module_folders, c.want_folders);
    EXPECT_EQ(device.config().module_path, c.want_path);
  }
}

}  // namespace
}  // namespace devsim
