// The buffer RAM's exchanges of the device model: the record formatter read
// back by objcopy, the buffer area, the dump and the key pad's byte access,
// fed bytes directly on the virtual clock.
#include "devsim/dump_cmd.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "devsim/device.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"
#include "tests/support/object_files.h"

namespace devsim {
namespace {

using namespace std::string_literals;

using testlink::BufferLink;

// A recognisable pattern, different at every address.
void Fill(Memory& m) {
  // Each byte is the low eight bits of address*7 plus the address's page number. The page term
  // keeps one 256-byte page from repeating the next. For example, address 0x0001 holds 0x07, and
  // address 0x0100 gives 0x701, which keeps 0x01.
  for (std::size_t i = 0; i < m.size(); ++i)
    m.buffer_image()[i] = static_cast<std::uint8_t>((m.first() + i) * 7 + ((m.first() + i) >> 8));
}

// Returns the bytes of the inclusive range first..last, so last-first+1 of them. Both ends must
// lie inside the memory's own range, because the offset is taken from m.first() without a check.
std::string Slice(const Memory& m, std::uint32_t first, std::uint32_t last) {
  const auto* p = m.buffer_image().data() + (first - m.first());
  return std::string(reinterpret_cast<const char*>(p), last - first + 1);
}

// One range for the read-back test: first and last are inclusive addresses, and intel picks Intel
// HEX over S-records.
struct FormatCase {
  const char* name;
  std::uint32_t first, last;
  bool intel;
  const char* must_hold;  // a record the range needs
};

// A scratch folder for objcopy's files.
class ScratchDir {
 public:
  // mkdtemp overwrites the trailing XXXXXX of the pattern in place, so the folder's real name is
  // read back from the same string.
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "movra-dump-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // Removal takes an error_code so that a failed clean-up never throws from the destructor.
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class DumpRecordsTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  ScratchDir dir;
};

TEST_P(DumpRecordsTest, ObjcopyReadsBackTheBuffer) {
  const FormatCase& c = GetParam();
  Memory m;
  // The memory spans from the 64K boundary below first up to the end of last's page. For example,
  // intel_above_1m gives 0x100000..0x1100FF, so both ends of the dumped range exist.
  m.Reset(c.first & ~0xFFFFu, c.last | 0xFF);
  Fill(m);
  const std::string records = DumpRecords(m, c.first, c.last, c.intel);
  EXPECT_NE(records.find(c.must_hold), std::string::npos) << records.substr(0, 400);
  // Every dump must end with the format's end record, whatever the range.
  EXPECT_TRUE(records.ends_with(c.intel ? ":00000001FF\r\n" : "S9030000FC\r\n"));
  // The records are turned back into raw bytes through files in the scratch folder. They must
  // match the buffer from first to last exactly, with no gap or extra byte.
  const auto bytes = testsupport::RecordBytes(records, dir.path() / "r", c.intel);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, Slice(m, c.first, c.last));
}

// The ranges cross the points where the record form changes. Above 0xFFFF, Intel needs a segment
// (type 02) record, and above 1 MB a linear (type 04) one. S-records go from S1 to S2 at 0x10000
// and from S2 to S3 at 0x1000000. intel_unaligned starts at 0x1235, so its first record holds 0x0B
// bytes to reach 0x1240. srec_short_last has 5 bytes, so its count is 5 + 2 address + 1 check = 8.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DumpRecordsTest,
    ::testing::Values(FormatCase{"intel_low", 0x0, 0xFF, true, "\r\n:10001000"},
                      FormatCase{"intel_unaligned", 0x1235, 0x1241, true, ":0B123500"},
                      FormatCase{"intel_segment", 0xFFE0, 0x1001F, true,
                                 ":020000021000EC\r\n:10000000"},
                      FormatCase{"intel_above_1m", 0x10FFF0, 0x11000F, true, ":020000040011E9\r\n"},
                      FormatCase{"srec_s1_to_s2", 0xFFF0, 0x1000F, false, "\r\nS2140100"},
                      FormatCase{"srec_s2_to_s3", 0xFFFFF0, 0x100000F, false, "\r\nS31501000000"},
                      FormatCase{"srec_short_last", 0x2000, 0x2004, false, "S1082000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The check bytes can be worked by hand. The data 00..0F sums to 0x78, and the Intel count 0x10
// brings the total to 0x88, whose two's complement is 0x78. The S-record count 0x13 (16 data, 2
// address, 1 check) plus 0x78 gives 0x8B, whose ones' complement is 0x74.
TEST(DumpRecords, IntelRecordLayout) {
  Memory m;
  m.Reset(0, 0xFF);
  for (int i = 0; i < 16; ++i)
    m.buffer(static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(i);
  EXPECT_EQ(DumpRecords(m, 0, 15, true),
            ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
  EXPECT_EQ(DumpRecords(m, 0, 15, false),
            "S1130000000102030405060708090A0B0C0D0E0F74\r\nS9030000FC\r\n");
}

class BufferCommands : public ::testing::Test {
 protected:
  // Fixes the flash area at 0x10000..0x1FFFF and the buffer at 0..0xFFFF, whatever the config
  // passed in. It then fills the buffer with the pattern before connecting, so every test starts
  // from the same bytes.
  void Make(Config config = {}) {
    config.flash_first = 0x00010000;
    config.flash_last = 0x0001FFFF;
    config.buffer_first = 0;
    config.buffer_last = 0xFFFF;
    device = std::make_unique<Device>(*loop, std::move(config));
    Fill(device->state().memory);
    device->Connect(&link, LinkKind::kSerial);
  }
  // Writes the code high byte first into two bytes of the table. In these tests 0x0050 selects
  // Intel records and 0x0060 selects S-records.
  void Format(unsigned code) {
    device->state().table.block1[0x182] = static_cast<std::uint8_t>(code >> 8);
    device->state().table.block1[0x183] = static_cast<std::uint8_t>(code);
  }
  // Returns everything the device wrote for these bytes, echo included, and empties the link for
  // the next call.
  std::string Send(std::string_view bytes) {
    device->Feed(bytes);
    return link.Take();
  }
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  BufferLink link;
  std::unique_ptr<Device> device;
};

TEST_F(BufferCommands, BufferAreaIsSetAndReportedAndCheckedAgainstTheFlashArea) {
  Make();
  // The area is given in flash addresses but kept as an offset from flash_first. 0x11230 - 0x10000
  // gives the 0x1230 stored, and BufferAreaFirst adds the flash base back.
  EXPECT_EQ(Send("UF500011230 0001132F\rU\r"), "UF500011230 0001132F\r\nU\r\n[C]\r\n");
  EXPECT_EQ(device->config().buffer_first, 0x1230u);
  EXPECT_EQ(device->config().buffer_last, 0x132Fu);
  EXPECT_EQ(BufferAreaFirst(*device), 0x11230u);

  struct Case {
    const char* line;
    const char* answer;
  };
  // Four refused lines: an end past 0x1FFFF, a start below 0x10000, an end before its start, and a
  // missing end address. The last is a data error rather than a range error. None of them may
  // change the area already set.
  for (const Case& c : {Case{"UF500011230 00020000\rU\r", "1124:Address Range Error%"},
                        Case{"UF50000FFFF 00011000\rU\r", "1124:Address Range Error%"},
                        Case{"UF500011300 000112FF\rU\r", "1124:Address Range Error%"},
                        Case{"UF500011300\rU\r", "1120:Data Error%"}}) {
    EXPECT_TRUE(Send(c.line).ends_with(c.answer)) << c.line;
    EXPECT_EQ(device->config().buffer_first, 0x1230u) << c.line;
  }
}

TEST_F(BufferCommands, DumpFollowsTheAreaAndTheTablesFormat) {
  Make();
  Send("UF500011230 0001132F\rU\r");
  // The same command gives either format, chosen only by the table's two bytes at the time of the
  // dump.
  for (unsigned code : {0x0050u, 0x0060u}) {
    Format(code);
    const bool intel = code == 0x0050;
    const std::string answer = Send("U42\rU\r");
    const std::string echo = "U42\r\nU\r\n";
    ASSERT_TRUE(answer.starts_with(echo));
    EXPECT_EQ(answer.substr(echo.size()),
              DumpRecords(device->state().memory, 0x11230, 0x1132F, intel) + "[C]\r\n");
  }
}

// The expected reply is the records that a dump of the area's first 0x20 bytes gives, with its end
// record cut off and the refusal text in its place.
TEST_F(BufferCommands, DumpRefusedAtAChosenRecord) {
  Config c;
  c.dump.refuse_record = 2;
  c.dump.refuse_text = "1130:Buffer Read Error";
  Make(c);
  Format(0x0050);
  Send("UF500011000 000110FF\rU\r");
  const std::string answer = Send("U42\rU\r");
  const std::string records = DumpRecords(device->state().memory, 0x11000, 0x1101F, true);
  EXPECT_EQ(answer, "U42\r\nU\r\n" + records.substr(0, records.rfind(":00000001FF")) +
                        "1130:Buffer Read Error%");
}

// Eight digits and CR show the buffer byte, then the flash byte, at that address. Data then CR
// writes the buffer byte only and steps forward; "/" steps back and a space steps forward.
TEST_F(BufferCommands, KeyPadReadsWritesAndStepsBytes) {
  Make();
  Memory& m = device->state().memory;
  m.buffer(0x11230) = 0x12;
  m.flash(0x11230) = 0x34;
  m.buffer(0x11231) = 0xAB;
  m.flash(0x11231) = 0xCD;
  EXPECT_EQ(Send("00011230\r"), "00011230\r\n[ 11230:1234]");
  // Data and SET write the byte and move on to the next.
  EXPECT_EQ(Send("5A"), "5A");
  EXPECT_EQ(Send("\r"), "\r\n[ 11231:ABCD]");
  EXPECT_EQ(m.buffer(0x11230), 0x5A);
  EXPECT_EQ(Send("/"), "/[ 11230:5A34]");
  EXPECT_EQ(Send(" "), " [ 11231:ABCD]");
}

// Stepping is clamped to the flash area: "/" at its first byte and a space at its last both leave
// the address unchanged.
TEST_F(BufferCommands, KeyPadStaysInsideTheFlashArea) {
  Make();
  Memory& m = device->state().memory;
  m.buffer(0x10000) = 0x01;
  m.flash(0x10000) = 0x02;
  m.buffer(0x1FFFF) = 0xFE;
  m.flash(0x1FFFF) = 0xFF;
  // The last eight digits typed name the address.
  EXPECT_EQ(Send("7700010000\r"), "7700010000\r\n[ 10000:0102]");
  EXPECT_EQ(Send("/"), "/[ 10000:0102]");
  EXPECT_EQ(Send("0001FFFF\r"), "0001FFFF\r\n[ 1FFFF:FEFF]");
  EXPECT_EQ(Send(" "), " [ 1FFFF:FEFF]");
  // A write at the top stays there.
  EXPECT_EQ(Send("7\r"), "7\r\n[ 1FFFF:07FF]");
  EXPECT_EQ(Send("00020000\r"), "00020000\r\n1124:Address Range Error%");
  EXPECT_EQ(Send("0000FFFF\r"), "0000FFFF\r\n1124:Address Range Error%");
  // The refused address left the byte where it was.
  EXPECT_EQ(Send(" "), " [ 1FFFF:07FF]");
}

// A kind P model of generation 0 answers with a two-digit number ("24") where the others give four
// digits ("1124").
TEST_F(BufferCommands, StorageModelZeroNumbersItsTextsWithTwoDigits) {
  Config c;
  c.kind = 'P';
  c.generation = 0;
  Make(c);
  EXPECT_EQ(Send("00020000\r"), "00020000\r\n24:Address Range Error%");
}

}  // namespace
}  // namespace devsim
