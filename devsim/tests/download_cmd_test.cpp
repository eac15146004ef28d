// The downloads of the device model, fed bytes directly on the virtual
// clock: each record is checked as it comes, the bytes land where the
// command sends them, and the faults act where they are set.
#include "devsim/download_cmd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devsim/device.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using namespace std::string_literals;

using testlink::BufferLink;

// A record as the host writes it: LL TT DATA CK CR LF.
std::string Record(int type, std::string_view data) {
  char buf[8];
  std::string out;
  // LL counts the data plus two; for 253 data bytes that is 255, the most that two hex digits
  // carry.
  std::snprintf(buf, sizeof buf, "%02X%02X", static_cast<unsigned>(data.size() + 2), type);
  out += buf;
  // The check sums the type and data bytes but not LL, and takes the inverted low byte: for
  // Record(2, "abc") the sum is 2+0x61+0x62+0x63 = 0x128, giving "0502616263D7\r\n".
  unsigned sum = static_cast<unsigned>(type);
  for (unsigned char c : data) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
    sum += c;
  }
  std::snprintf(buf, sizeof buf, "%02X", ~sum & 0xFFu);
  return out + buf + "\r\n";
}

std::string Header(const std::string& name, std::size_t size) {
  char digits[32];
  // The size goes in as eight zero-padded decimal digits, after the name and a fixed date and
  // time.
  std::snprintf(digits, sizeof digits, "%08zu", size);
  return Record(1, name + " 2024/01/02 03:04:05 " + digits);
}

// The file as data records of 253 bytes and the end record.
std::string Records(const std::string& bytes) {
  std::string out;
  std::size_t n = 0;
  // Cuts the file into 253-byte data records: 600 bytes make records of 253, 253 and 94 and a
  // count of 3.
  for (std::size_t at = 0; at < bytes.size(); at += 253, ++n)
    out += Record(2, bytes.substr(at, 253));
  char count[24];
  // The end record carries the number of data records in hex; an empty file gets no data record
  // and a count of "0".
  std::snprintf(count, sizeof count, "%zX", n);
  return out + Record(3, count);
}

class Downloads : public ::testing::Test {
 protected:
  // Each call replaces the device on the same link and clock, uses a serial link so no NUL waits
  // come up, and completes the ESC handshake.
  void Make(Config config = {}) {
    device = std::make_unique<Device>(*loop, std::move(config));
    device->Connect(&link, LinkKind::kSerial);
    ASSERT_EQ(Send("\x1b"), "\x1b\r\n"s + device->config().level);
  }
  std::string Send(std::string_view bytes) {
    device->Feed(bytes);
    return link.Take();
  }
  // The command line with its echo.
  void Command(const std::string& word) {
    // Only the command line and its repeat line are sent; the download bytes take the place of the
    // confirming SET and get "]" or a refusal as the answer.
    ASSERT_EQ(Send("U" + word + "\rU\r"), "U" + word + "\r\nU\r\n");
  }
  void RunFor(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  BufferLink link;
  std::unique_ptr<Device> device;
};

TEST_F(Downloads, RecordsIntoTheFileAreasAndTheControlModule) {
  Make();
  const std::string file(600, 'x');
  Command("43");
  // The "43" download lands in the module area.
  EXPECT_EQ(Send(Header("A.DAT", file.size()) + Records(file)), "]");
  // "4D0" sends the file to the control area.
  Command("4D0");
  EXPECT_EQ(Send(Header("B.DAT", 3) + Records("abc")), "]");
  Command("45");
  EXPECT_EQ(Send(Header("T.CM", 0) + Records("")), "]");
  const FileArea& area = device->state().area;
  ASSERT_EQ(area.module.count("A.DAT"), 1u);
  EXPECT_EQ(std::string(area.module.at("A.DAT").bytes.begin(), area.module.at("A.DAT").bytes.end()),
            file);
  EXPECT_EQ(area.module.at("A.DAT").stamp, "2024/01/02 03:04:05");
  EXPECT_EQ(area.control.count("B.DAT"), 1u);
  EXPECT_TRUE(area.control_module.empty());
  // The lists the device answers with hold the new names.
  EXPECT_EQ(device->config().module_files.back(), "A.DAT");
  EXPECT_EQ(device->config().control_files.back(), "B.DAT");
  // Storage model 2: the current module's folder and the root of the file
  // system hold them.
  std::vector<std::string> names;
  // The module path is made absolute with ":\\" before it is split into folder names.
  ASSERT_TRUE(SplitDevicePath(":\\" + device->config().module_path, names));
  FsNode* module = device->state().files.Folder(names);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(FileSystem::Child(*module, "A.DAT"), nullptr);
  EXPECT_NE(FileSystem::Child(device->state().files.root(), "B.DAT"), nullptr);
  EXPECT_EQ(FileSystem::Child(device->state().files.root(), "A.DAT"), nullptr);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(Downloads, EveryRecordIsChecked) {
  struct Case {
    const char* what;
    std::string body;
    std::string answer;
  } cases[] = {
      {"checksum", Header("A", 3) + "0502616263D8\r\n", "310:Record Error%"},
      {"LL summed into the check", Header("A", 3) + "0502616263D2\r\n", "310:Record Error%"},
      {"length byte", Header("A", 3) + "0602616263D7\r\n", "310:Record Error%"},
      {"not hex", Header("A", 3) + "05026162G3D7\r\n", "310:Record Error%"},
      {"empty data record", Header("A", 3) + "0202FD\r\n", "310:Record Error%"},
      {"end count", Header("A", 3) + Record(2, "abc") + Record(3, "2"), "310:Record Error%"},
      {"size", Header("A", 4) + Records("abc"), "314:Data Length Error%"},
      {"more than the header", Header("A", 2) + Records("abc"), "314:Data Length Error%"},
      {"header first", Records("abc"), "311:Header Error%"},
      {"header date", Record(1, "A 2024-01-02 03:04:05 00000003") + Records("abc"),
       "311:Header Error%"},
      {"header size digits", Record(1, "A 2024/01/02 03:04:05 3") + Records("abc"),
       "311:Header Error%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new device, so no file from an earlier case is present.
    Make();
    Command("43");
    EXPECT_EQ(Send(c.body), c.answer);
    EXPECT_TRUE(device->state().area.module.empty());
    // The rest is dropped until the attention key, which answers as ever.
    EXPECT_EQ(Send("FF02ABCD\r\n"), "");
    EXPECT_EQ(Send("\x1b"), "\x1b\r\n"s + device->config().level);
  }
}

TEST_F(Downloads, NamesWithBlanksAndTheOver64MSize) {
  Make();
  Command("43");
  EXPECT_EQ(Send(Header("LONG FILE NAME.HEX", 3) + Records("abc")), "]");
  EXPECT_EQ(device->state().area.module.count("LONG FILE NAME.HEX"), 1u);
  // Set again after each ESC, because the reset clears the mode.
  device->state().over64m_mode = true;
  Command("43");
  // With the mode on, an eight-digit size in the header is refused; sixteen digits are accepted.
  EXPECT_EQ(Send(Header("EIGHT.DAT", 3) + Records("abc")), "311:Header Error%");
  Send("\x1b");
  device->state().over64m_mode = true;
  Command("43");
  EXPECT_EQ(Send(Record(1, "WIDE.DAT 2024/01/02 03:04:05 0000000000000003") + Records("abc")), "]");
}

TEST_F(Downloads, TheFlatListHoldsOneHundredTwentyEightNames) {
  Config c;
  c.kind = 'P';
  c.generation = 0;
  c.module_info = false;
  Make(c);
  // Kind P at generation 0 without module info keeps a flat list, and 128 names fill it.
  for (int i = 0; i < 128; ++i) {
    Command("43");
    ASSERT_EQ(Send(Header("F" + std::to_string(i), 1) + Records("z")), "]") << i;
  }
  Command("43");
  // The 129th name is refused at its header, before any data record is sent.
  EXPECT_EQ(Send(Header("F128", 1)), "313:File Area Full%");
  Send("\x1b");
  // A name already there is replaced.
  Command("43");
  // Replacing F7 needs no new room in the full list.
  EXPECT_EQ(Send(Header("F7", 1) + Records("y")), "]");
  EXPECT_EQ(device->state().area.module.at("F7").bytes, std::vector<std::uint8_t>{'y'});
}

TEST_F(Downloads, ObjectTextIntoTheBuffer) {
  Make();
  Command("41");
  // Intel HEX with a segment base, then S-records of all three widths.
  EXPECT_EQ(Send(":020000021000EC\n:03000000AABBCCCC\n:00000001FF\n"), "]");
  EXPECT_EQ(device->state().memory.buffer(0x10000), 0xAA);
  EXPECT_EQ(device->state().memory.buffer(0x10002), 0xCC);
  Command("41");
  EXPECT_EQ(Send("S0030000FC\r\nS1051000A1A2A7\r\nS2060200100102E4\r\n"
                 "S30700030000070AE4\r\nS5030003F9\r\nS9030000FC\r\n"),
            "]");
  EXPECT_EQ(device->state().memory.buffer(0x1000), 0xA1);
  EXPECT_EQ(device->state().memory.buffer(0x20010), 0x01);
  EXPECT_EQ(device->state().memory.buffer(0x30001), 0x0A);

  struct Case {
    const char* what;
    const char* text;
    const char* answer;
  } bad[] = {
      {"checksum", ":03000000AABBCCCD\n", "310:Record Error%"},
      {"length", ":04000000AABBCCCC\n", "310:Record Error%"},
      {"outside the buffer", ":0200000400FFFB\n:01000000AA55\n", "312:Address Error%"},
      {"S count", "S1051000A1A2A7\nS5030002FA\n", "310:Record Error%"},
      {"S checksum", "S1051000A1A2A8\n", "310:Record Error%"},
      {"no record", "hello\n", "310:Record Error%"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    // The ESC before each case clears the refused state left by the previous one.
    Send("\x1b");
    Command("41");
    EXPECT_EQ(Send(c.text), c.answer);
  }
}

TEST_F(Downloads, BinaryBlocksAndTheHostsAttentionAmongThem) {
  Config c;
  c.buffer_first = 0x10;
  Make(c);
  std::string data(2500, '\0');
  // The i*7 pattern makes a shifted or misplaced byte show up in the check below.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  Command("47");
  // Binary download: the header record, then the raw bytes with no records around them.
  EXPECT_EQ(Send(Header("D.BIN", data.size()) + data), "]");
  // The bytes are placed from buffer_first, 0x10, onward.
  for (std::size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(device->state().memory.buffer(0x10 + static_cast<std::uint32_t>(i)),
              static_cast<std::uint8_t>(data[i]));

  // Refused at the second block: ESC among the bytes still in flight is
  // data; the host's own ESC is followed by quiet.
  device->config().download.refuse_at = 2;
  Command("49");
  EXPECT_EQ(Send(Header("E.BIN", 4000) + std::string(2048, '\x1b')), "301:Download Refused%");
  EXPECT_EQ(Send("\x1b"), "");
  EXPECT_EQ(Send("@\x1b"), "");
  RunFor(100);
  // The reply to the host's ESC comes only once the 100 ms have passed.
  EXPECT_EQ(link.Take(), "\x1b\r\n"s + device->config().level);
  // The refused download stored nothing in the module area.
  EXPECT_TRUE(device->state().area.module.empty());
}

TEST_F(Downloads, SilenceAndHangUp) {
  Config c;
  c.download.stop_at = 1;
  Make(c);
  Command("43");
  // With stop_at 1 the device never answers the download.
  EXPECT_EQ(Send(Header("S.DAT", 300) + Records(std::string(300, 's'))), "");
  RunFor(60'000);
  EXPECT_EQ(link.Take(), "");
  EXPECT_EQ(Send("\x1b"), "\x1b\r\n"s + device->config().level);

  // Clears all download faults, so stop_at does not carry into the next download.
  device->config().download = {};
  device->config().download.close_after = 10;
  Command("47");
  Send(Header("C.BIN", 100));
  // The link is closed while the header is fed, before any data.
  EXPECT_TRUE(link.closed);
  EXPECT_FALSE(device->Connected());
}

TEST_F(Downloads, TheNameReportTakesAnyPrintableName) {
  Make();
  // "F6" takes the rest of the line, "~" included, as the current file name.
  EXPECT_EQ(Send("UF6PROGRA~1.HEX\rU\r"), "UF6PROGRA~1.HEX\r\nU\r\n[C]\r\n");
  EXPECT_EQ(device->state().area.current_file, "PROGRA~1.HEX");
  // An empty name is refused.
  EXPECT_EQ(Send("UF6\rU\r"), "UF6\r\nU\r\n<");
  EXPECT_TRUE(device->protocol_errors().empty());
}

}  // namespace
}  // namespace devsim
