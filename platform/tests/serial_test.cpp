/*
 * Tests SerialPort and its helpers in two parts. Pure functions parse "baud,parity,bits,stop"
 * text, map port names or numbers to device paths, and turn changes in the line error counters
 * into event numbers. A real port then opens the slave of a PtyPair, and a real EventLoop moves
 * the bytes. What the device side writes reaches the port's input buffer while the loop is served.
 * Output only queues bytes, and they leave when the loop finds the line writable. The pty tests
 * cover raw line mode, settings reaching termios, clearing both buffers, open failures, one owner
 * per line, overflow events and hang-up.
 */
#include "platform/serial.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pty.h"

namespace platform {
namespace {

// ---- Settings, port names and event numbers -------------------------------

TEST(ParseSerialSettingsTest, AcceptsEveryFormTheLineCanRun) {
  struct Case {
    const char* text;
    int baud;
    char parity;
    int bits;
    StopBits stop;
  };
  // Parity letters are case-folded, spaces around each field are allowed, and 1.5 stop bits is
  // accepted here with 5 data bits.
  const Case cases[] = {
      {"9600,N,8,1", 9600, 'N', 8, StopBits::kOne},
      {"115200,e,7,2", 115200, 'E', 7, StopBits::kTwo},
      {" 19200 , O , 8 , 1 ", 19200, 'O', 8, StopBits::kOne},
      {"4800,M,6,1", 4800, 'M', 6, StopBits::kOne},
      {"300,S,5,1.5", 300, 'S', 5, StopBits::kOneAndHalf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<SerialSettings> s = ParseSerialSettings(c.text);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->baud, c.baud);
    EXPECT_EQ(s->parity, c.parity);
    EXPECT_EQ(s->data_bits, c.bits);
    EXPECT_EQ(s->stop_bits, c.stop);
  }
}

TEST(ParseSerialSettingsTest, RejectsEmptyMissingAndUnknownParts) {
  // Beside missing, extra and empty fields, this rejects a rate outside the accepted list (12345),
  // a parity word instead of a letter, data bits outside 5 to 8, and 1.5 stop bits with 8 data
  // bits.
  for (const char* text :
       {"", "9600", "9600,N,8", "9600,N,8,1,1", "9600,,8,1", ",N,8,1", "9600,N,,1", "9600,N,8,",
        "9600,X,8,1", "9600,NO,8,1", "9600,N,9,1", "9600,N,4,1", "9600,N,8,3", "9600,N,8,1.5",
        "12345,N,8,1", "-9600,N,8,1", "96OO,N,8,1", "9600;N;8;1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseSerialSettings(text).has_value());
  }
}

TEST(SerialDevicePathTest, NumbersMapThroughTheLookupOrToTtyS) {
  std::vector<int> asked;
  PortLookup lookup = [&](int n) -> std::optional<std::string> {
    asked.push_back(n);
    if (n == 4) return "/dev/ttyUSB0";
    if (n == 5) return "";  // an empty entry maps nothing
    return std::nullopt;
  };
  // A number n becomes /dev/ttyS(n-1) unless the lookup names a device: "1" gives ttyS0, " 12 " is
  // trimmed to ttyS11, "4" gives the lookup's path, and "5"'s empty entry falls back to ttyS4.
  // Zero, negative, non-numeric and overflowing numbers and a relative path are refused.
  const std::map<std::string, std::optional<std::string>> cases = {
      {"1", "/dev/ttyS0"},         {"3", "/dev/ttyS2"},  {" 12 ", "/dev/ttyS11"},
      {"4", "/dev/ttyUSB0"},       {"5", "/dev/ttyS4"},  {"/dev/pts/7", "/dev/pts/7"},
      {"0", std::nullopt},         {"-1", std::nullopt}, {"", std::nullopt},
      {"COM3", std::nullopt},      {"3a", std::nullopt}, {"99999999999", std::nullopt},
      {"dev/ttyS0", std::nullopt},
  };
  for (const auto& [port, want] : cases) {
    SCOPED_TRACE(port);
    EXPECT_EQ(SerialDevicePath(port, lookup), want);
  }
  // A null lookup goes straight to the ttyS mapping.
  EXPECT_EQ(SerialDevicePath("2", nullptr), "/dev/ttyS1");
  // A path never goes through the lookup; only valid numbers do.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<int>{1, 3, 4, 5, 12}));
}

TEST(CommEventsForTest, EachChangedCounterRaisesItsEventOnce) {
  const LineErrorCounts base{3, 4, 5, 6, 7};
  struct Case {
    const char* name;
    LineErrorCounts after;
    std::vector<int> events;
  };
  // The counters are ordered break, framing, overrun, buffer overrun, parity. A change of any size
  // raises one event, as framing going from 4 to 9 shows, and several changes raise their events
  // in that same order.
  const Case cases[] = {
      {"unchanged", base, {}},
      {"break", {4, 4, 5, 6, 7}, {kCommEventBreak}},
      {"framing", {3, 9, 5, 6, 7}, {kCommEventFrame}},
      {"overrun", {3, 4, 6, 6, 7}, {kCommEventOverrun}},
      {"buffer overrun", {3, 4, 5, 7, 7}, {kCommEventRxOver}},
      {"parity", {3, 4, 5, 6, 8}, {kCommEventParity}},
      {"all at once",
       {5, 5, 6, 7, 8},
       {kCommEventBreak, kCommEventFrame, kCommEventOverrun, kCommEventRxOver, kCommEventParity}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommEventsFor(base, c.after), c.events);
  }
  LineErrorCounts near_wrap{};
  near_wrap.frame = INT_MAX;
  LineErrorCounts wrapped = near_wrap;
  wrapped.frame = INT_MIN;
  // A counter that wraps from INT_MAX to INT_MIN still counts as a change.
  EXPECT_EQ(CommEventsFor(near_wrap, wrapped), std::vector<int>{kCommEventFrame});
}

// ---- A real line over a pty ------------------------------------------------

constexpr Millis kLimit = 5000;  // only reached when a test fails

class SerialPtyTest : public ::testing::Test {
 protected:
  void OpenPort(SerialPort& p, const std::string& settings = "9600,N,8,1") {
    p.SetCommPort(pty.slave_path());
    p.SetSettings(settings);
    // A failed ASSERT here returns only from OpenPort, and the caller goes on with a closed port.
    ASSERT_TRUE(p.Open()) << p.ErrorText();
  }

  // What the device side receives, read as it arrives.
  std::string ReadMaster(std::size_t n) {
    std::string got;
    // The watch lives only while ReadMaster runs. When the limit runs out first, the shorter
    // string is returned, and the caller's comparison fails.
    FdWatch watch(*loop, pty.master());
    watch.OnReady = [&](short) { got += pty.ReadAvailable(); };
    loop->WaitUntil([&] { return got.size() >= n; }, kLimit);
    return got;
  }

  termios LineTermios() {
    termios tio{};
    // On a pty master this reports the slave's settings.
    EXPECT_EQ(tcgetattr(pty.master(), &tio), 0);
    return tio;
  }

  std::unique_ptr<EventLoop> loop = EventLoop::CreateReal();
  testsupport::PtyPair pty;
  SerialPort port{*loop};
};

TEST_F(SerialPtyTest, DeviceDataRaisesTheCountAndIsReadWhole) {
  OpenPort(port);
  int arrivals = 0;
  port.OnReceive = [&] { ++arrivals; };
  ASSERT_EQ(pty.Write("[C]\r\n"), 5u);
  ASSERT_TRUE(loop->WaitUntil([&] { return port.InBufferCount() >= 5; }, kLimit));
  EXPECT_GE(arrivals, 1);
  EXPECT_EQ(port.Input(), "[C]\r\n");
  EXPECT_EQ(port.InBufferCount(), 0);
  EXPECT_EQ(port.Input(), "");
}

TEST_F(SerialPtyTest, OutputLeavesAndTheUnsentCountReachesZero) {
  OpenPort(port);
  ASSERT_TRUE(port.Output("VD\r"));
  ASSERT_TRUE(port.Output("V\r"));
  // 3 + 2 bytes are queued, and none has left yet because the loop has not run.
  EXPECT_EQ(port.OutBufferCount(), 5);  // queued until the line is writable
  ASSERT_TRUE(loop->WaitUntil([&] { return port.OutBufferCount() <= 0; }, kLimit));
  EXPECT_EQ(ReadMaster(5), "VD\rV\r");
}

TEST_F(SerialPtyTest, LineIsRaw8BitWithoutEchoOrFlowControl) {
  OpenPort(port);
  termios tio = LineTermios();
  EXPECT_EQ(cfgetospeed(&tio), B9600);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  // Any of these input flags would alter or consume bytes such as CR, LF or the flow-control
  // characters before the port saw them.
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);

  // Every byte value both ways, unchanged; an echo would reach the master
  // ahead of the reply and spoil it.
  std::string up, down;
  // up runs 0 to 255 and down 255 to 0, so every byte value, control characters included, crosses
  // the line in each direction.
  for (int i = 0; i < 256; ++i) {
    up.push_back(static_cast<char>(i));
    down.push_back(static_cast<char>(255 - i));
  }
  ASSERT_EQ(pty.Write(up), up.size());
  ASSERT_TRUE(loop->WaitUntil([&] { return port.InBufferCount() >= 256; }, kLimit));
  EXPECT_EQ(port.Input(), up);
  ASSERT_TRUE(port.Output(down));
  EXPECT_EQ(ReadMaster(256), down);
}

TEST_F(SerialPtyTest, SettingsReachTheLine) {
  struct Case {
    const char* settings;
    speed_t speed;
    tcflag_t flags;
  };
  const Case cases[] = {
      {"19200,E,7,2", B19200, CS7 | PARENB | CSTOPB},
      {"38400,O,8,1", B38400, CS8 | PARENB | PARODD},
      {"115200,M,8,1", B115200, CS8 | PARENB | PARODD | CMSPAR},
      {"2400,S,6,1", B2400, CS6 | PARENB | CMSPAR},
      {"300,N,5,1.5", B300, CS5 | CSTOPB},
  };
  // The termios built by MakeRawLine is checked on every frame bit, but the opened line only on
  // the bits a pty keeps, along with both speeds, CLOCAL set and INPCK cleared.
  const tcflag_t frame = CSIZE | PARENB | PARODD | CSTOPB | CMSPAR;
  // A pty runs every frame as 8 bits without parity and keeps only these.
  const tcflag_t pty_keeps = PARODD | CSTOPB | CMSPAR;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    termios built{};
    MakeRawLine(built, *ParseSerialSettings(c.settings));
    EXPECT_EQ(built.c_cflag & frame, c.flags);
    EXPECT_EQ(cfgetospeed(&built), c.speed);

    SerialPort p(*loop);
    OpenPort(p, c.settings);
    termios tio = LineTermios();
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & pty_keeps, c.flags & pty_keeps);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.c_iflag & INPCK, 0u);
  }
}

TEST_F(SerialPtyTest, ClearInputDropsWhatWaitsAndKeepsLaterData) {
  OpenPort(port);
  pty.Write("stale");
  ASSERT_TRUE(loop->WaitUntil([&] { return port.InBufferCount() >= 5; }, kLimit));
  // ClearInput empties the port's buffer, and data that arrives later is delivered as usual.
  port.ClearInput();
  EXPECT_EQ(port.InBufferCount(), 0);
  EXPECT_EQ(port.Input(), "");
  pty.Write("fresh");
  ASSERT_TRUE(loop->WaitUntil([&] { return port.InBufferCount() >= 5; }, kLimit));
  EXPECT_EQ(port.Input(), "fresh");
}

TEST_F(SerialPtyTest, ClearOutputDropsWhatTheDeviceHasNotTaken) {
  OpenPort(port);
  // More than a pty holds while the device reads nothing.
  const std::string block(512 * 1024, 'x');
  ASSERT_TRUE(port.Output(block));
  ASSERT_TRUE(loop->WaitUntil(
      [&] { return port.OutBufferCount() < static_cast<int>(block.size()); }, kLimit));
  ASSERT_GT(port.OutBufferCount(), 0);
  port.ClearOutput();
  EXPECT_EQ(port.OutBufferCount(), 0);

  ASSERT_TRUE(port.Output("END"));
  std::string got;
  FdWatch watch(*loop, pty.master());
  watch.OnReady = [&](short) { got += pty.ReadAvailable(); };
  ASSERT_TRUE(loop->WaitUntil(
      [&] { return got.size() >= 3 && got.compare(got.size() - 3, 3, "END") == 0; }, kLimit));
  EXPECT_LT(got.size(), block.size());
  // Only x's come before END, so END followed directly on the bytes that had already left.
  EXPECT_EQ(got.find_first_not_of('x'), got.size() - 3);
  EXPECT_EQ(port.OutBufferCount(), 0);
}

TEST_F(SerialPtyTest, OpenFailsOnBadSettingsNamesAndDevices) {
  struct Case {
    const char* port;  // nullptr: the pty slave
    const char* settings;
    const char* why;  // part of the error text
  };
  const Case cases[] = {
      {nullptr, "9600,,8,1", "invalid settings"},
      {nullptr, "9600,N,8,1,", "invalid settings"},
      {nullptr, "", "invalid settings"},
      {"/dev/movra-no-such-tty", "9600,N,8,1", "No such file"},
      {"/dev/null", "9600,N,8,1", "not a serial port"},
      {"COM3", "9600,N,8,1", "invalid port name"},
      {"0", "9600,N,8,1", "invalid port name"},
  };
  // Every failure leaves the port closed, names its reason in ErrorText, refuses Output and queues
  // nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port ? c.port : "pty") + " " + c.settings);
    SerialPort p(*loop);
    p.SetCommPort(c.port ? std::string(c.port) : pty.slave_path());
    p.SetSettings(c.settings);
    EXPECT_FALSE(p.Open());
    EXPECT_FALSE(p.IsOpen());
    EXPECT_NE(p.ErrorText().find(c.why), std::string::npos) << p.ErrorText();
    EXPECT_FALSE(p.Output("x"));
    EXPECT_EQ(p.OutBufferCount(), 0);
  }
}

TEST_F(SerialPtyTest, PortNumberOpensTheDeviceTheLookupNames) {
  // The number given to SetCommPort goes through this lookup, which maps 7 to the pty slave.
  SerialPort mapped(*loop, [&](int n) -> std::optional<std::string> {
    if (n == 7) return pty.slave_path();
    return std::nullopt;
  });
  mapped.SetCommPort(7);
  mapped.SetSettings("9600,N,8,1");
  ASSERT_TRUE(mapped.Open()) << mapped.ErrorText();
  pty.Write("@");
  ASSERT_TRUE(loop->WaitUntil([&] { return mapped.InBufferCount() >= 1; }, kLimit));
  EXPECT_EQ(mapped.Input(), "@");
}

TEST_F(SerialPtyTest, PortServesOneOwnerAndReopensAfterClose) {
  OpenPort(port);
  // Opening an open port fails but leaves it open; a second port on the same line then reports "in
  // use". After Close, either port can open the line again.
  EXPECT_FALSE(port.Open());
  EXPECT_TRUE(port.IsOpen());

  SerialPort second(*loop);
  second.SetCommPort(pty.slave_path());
  second.SetSettings("9600,N,8,1");
  EXPECT_FALSE(second.Open());
  EXPECT_NE(second.ErrorText().find("in use"), std::string::npos) << second.ErrorText();

  port.Close();
  EXPECT_FALSE(port.IsOpen());
  ASSERT_TRUE(second.Open()) << second.ErrorText();
  second.Close();
  ASSERT_TRUE(port.Open()) << port.ErrorText();
  pty.Write("ok");
  ASSERT_TRUE(loop->WaitUntil([&] { return port.InBufferCount() >= 2; }, kLimit));
  EXPECT_EQ(port.Input(), "ok");
}

TEST_F(SerialPtyTest, FullBuffersRaiseOverflowEvents) {
  // An 8-byte input buffer and a 16-byte output buffer.
  SerialPort small(*loop, nullptr, SerialBufferSizes{8, 16});
  OpenPort(small);
  std::vector<int> events;
  small.OnComm = [&](int e) { events.push_back(e); };

  pty.Write("0123456789AB");
  ASSERT_TRUE(loop->WaitUntil([&] { return !events.empty(); }, kLimit));
  EXPECT_EQ(events, std::vector<int>{kCommEventRxOver});
  EXPECT_EQ(small.CommEvent(), kCommEventRxOver);
  // Of 12 bytes, the first 8 are kept and the rest dropped, with one RxOver event.
  EXPECT_EQ(small.Input(), "01234567");

  events.clear();
  EXPECT_FALSE(small.Output(std::string(17, 'z')));
  EXPECT_EQ(small.OutBufferCount(), 0);  // nothing of a refused text is queued
  // 17 bytes exceed the 16-byte output buffer, so the whole text is refused; TxFull arrives only
  // once the loop runs, and 16 bytes fit.
  ASSERT_TRUE(loop->WaitUntil([&] { return !events.empty(); }, kLimit));
  EXPECT_EQ(events, std::vector<int>{kCommEventTxFull});
  EXPECT_TRUE(small.Output(std::string(16, 'z')));
}

TEST_F(SerialPtyTest, HandlerMayCloseThePortFromItsEvent) {
  SerialPort small(*loop, nullptr, SerialBufferSizes{2, 16});
  OpenPort(small);
  int received = 0;
  small.OnReceive = [&] { ++received; };
  small.OnComm = [&](int) { small.Close(); };
  // Eight bytes overflow the 2-byte input buffer, so OnComm runs and closes the port before
  // OnReceive, and Close leaves the buffer empty.
  pty.Write("overflow");
  ASSERT_TRUE(loop->WaitUntil([&] { return !small.IsOpen(); }, kLimit));
  EXPECT_EQ(received, 0);  // the port closed before the data was announced
  EXPECT_EQ(small.InBufferCount(), 0);
}

TEST_F(SerialPtyTest, HangUpStopsTheLineWithoutBusyWaiting) {
  OpenPort(port);
  std::vector<int> events;
  port.OnComm = [&](int e) { events.push_back(e); };
  EXPECT_FALSE(port.IsLineLost());
  // Closing the master hangs up the slave's line.
  pty.CloseMaster();
  // The hang-up is announced once, so a wait on the line ends at once.
  ASSERT_TRUE(loop->WaitUntil([&] { return !events.empty(); }, kLimit));
  EXPECT_EQ(events, std::vector<int>{kCommEventLineLost});
  EXPECT_TRUE(port.IsLineLost());
  EXPECT_NE(port.ErrorText().find("line lost"), std::string::npos) << port.ErrorText();
  // After the hang-up the line's descriptor no longer counts as ready, so the loop does not spin
  // on it. The port stays open but refuses output.
  EXPECT_FALSE(loop->DoEvents());  // nothing left that is always ready
  EXPECT_FALSE(port.Output("x"));
  EXPECT_TRUE(port.IsOpen());
}

}  // namespace
}  // namespace platform
