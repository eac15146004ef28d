// The buffer commands of the device model, fed bytes directly on the
// virtual clock over a serial link (no "@" acknowledgements).
#include "devsim/buffer_cmd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "devsim/device.h"
#include "devsim/options.h"
#include "platform/loop.h"

namespace devsim {
namespace {

// Collects every write; Take hands the text back and empties it for the next step.
class CaptureLink final : public Link {
 public:
  void Write(std::string_view bytes) override { out += bytes; }
  void Close() override {}
  std::string Take() { return std::exchange(out, ""); }
  std::string out;
};

// Block 1 offsets that the tests poke directly: the sum mode byte and the current file's first
// byte.
constexpr std::size_t kSumMode = 0x087;
constexpr std::size_t kCurFile = 0x110;

class BufferCmd : public ::testing::Test {
 protected:
  // A serial link, so no "@" acknowledgements are owed.
  BufferCmd() { device.Connect(&link, LinkKind::kSerial); }
  ~BufferCmd() override { device.Disconnect(); }

  // The answer to a command line or keys, their echoes taken off.
  std::string Run(const std::string& line) {
    device.Feed(line);
    loop->DoEvents();
    std::string out = link.Take();
    std::string echo;
    for (char c : line) echo += c == '\r' ? std::string("\r\n") : std::string(1, c);
    if (out.compare(0, echo.size(), echo) == 0) out.erase(0, echo.size());
    return out;
  }
  std::string Key(char key) { return Run(std::string(1, key)); }
  Memory& memory() { return device.state().memory; }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  CaptureLink link;
  Device device{*loop};
};

// The cases cover ranges of one byte, ranges ending at 0x7FFFF, reversed or too-high ranges (301),
// and missing or three-digit data (302). Refused ranges expect nothing written.
TEST_F(BufferCmd, StoreBlockFillsTheRangeOrRefusesItWhole) {
  struct Case {
    const char* line;
    const char* answer;
    std::uint32_t first, last;  // the range filled (last < first: none)
  } cases[] = {
      {"U100000010 0000001F A5\rU\r", "[C]\r\n", 0x10, 0x1F},
      {"U100000000 00000000 3C\rU\r", "[C]\r\n", 0x00, 0x00},
      {"U10007FFF0 0007FFFF 01\rU\r", "[C]\r\n", 0x7FFF0, 0x7FFFF},
      {"U100000020 0000001F A5\rU\r", "301:Address Error%", 1, 0},
      {"U10007FFF0 00080000 A5\rU\r", "301:Address Error%", 1, 0},
      {"U100000010 0000001F\rU\r", "302:Data Error%", 1, 0},
      {"U100000010 0000001F 123\rU\r", "302:Data Error%", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The buffer is reset to FF before each case and every fill value differs from FF, so any
    // non-FF byte marks a write.
    std::fill(memory().buffer_image().begin(), memory().buffer_image().end(), 0xFF);
    EXPECT_EQ(Run(c.line), c.answer);
    for (std::uint32_t a = 0; a < 0x80000; a += (a < 0x100 || a > 0x7FF00) ? 1 : 0x100) {
      const bool inside = c.first <= c.last && a >= c.first && a <= c.last;
      if (inside != (memory().buffer(a) != 0xFF)) {
        ADD_FAILURE() << "address " << a;
        break;
      }
    }
  }
  // No case, refused ones included, may count as a host protocol error.
  EXPECT_TRUE(device.protocol_errors().empty());
}

// U2 sets the buffer back to FF and zeroes the current-file bytes in both blocks, while flash
// keeps its contents.
TEST_F(BufferCmd, ClearErasesTheBufferAndForgetsTheCurrentFile) {
  memory().buffer(0x1234) = 0x00;
  memory().flash(0x1234) = 0x00;
  device.state().table.block1[kCurFile] = 'A';
  device.state().table.block2[0] = 'A';
  EXPECT_EQ(Run("U2\rU\r"), "[C]\r\n");
  EXPECT_EQ(memory().buffer(0x1234), 0xFF);
  EXPECT_EQ(memory().flash(0x1234), 0x00);  // the device keeps its contents
  EXPECT_EQ(device.state().table.block1[kCurFile], 0);
  EXPECT_EQ(device.state().table.block2[0], 0);
}

// U3 lists the addresses where buffer and flash differ. '/' steps forward and ' ' steps back, and
// stepping before the first or past the last ends with "[C]".
TEST_F(BufferCmd, ModifiedBytesAreWhereTheBufferDiffersFromTheDevice) {
  memory().buffer(0x000100) = 0x12;  // flash erased: FF
  memory().flash(0x000200) = 0x00;   // buffer erased: FF
  memory().buffer(0x07FFFF) = 0x34;
  EXPECT_EQ(Run("U3\rU\r"), "[000100 12FF]");
  EXPECT_EQ(Key('/'), "[000200 FF00]");
  EXPECT_EQ(Key('/'), "[07FFFF 34FF]");
  EXPECT_EQ(Key(' '), "[000200 FF00]");
  EXPECT_EQ(Key(' '), "[000100 12FF]");
  EXPECT_EQ(Key(' '), "[C]\r\n");
  EXPECT_FALSE(device.Running());
  // Stepping past the last one ends the search too.
  EXPECT_EQ(Run("U3\rU\r"), "[000100 12FF]");
  Key('/');
  Key('/');
  EXPECT_EQ(Key('/'), "[C]\r\n");
  EXPECT_FALSE(device.Running());

  // With both images equal everywhere, U3 answers "[C]" at once.
  std::fill(memory().buffer_image().begin(), memory().buffer_image().end(), 0xFF);
  memory().flash(0x000200) = 0xFF;
  EXPECT_EQ(Run("U3\rU\r"), "[C]\r\n");
}

// Every byte is FF except one 01, so each sum is 0xFF times the area size minus 0xFE. A nonzero
// sum mode gives four digits per sum; mode 0 gives two, so 2 + 2 + CR LF + "[C]" makes 9
// characters.
TEST_F(BufferCmd, SumsComeInTheWidthOfTheSumModeWithNothingBehindTheirEnd) {
  // Function area 0 .. FF of the default table; buffer area the whole flash.
  memory().buffer(0x10) = 0x01;  // erased FF becomes 01: both sums drop by FE
  // 0xFF * 0x100 = 0xFF00, and 0xFF00 - 0xFE = 0xFE02.
  const std::uint32_t function_area = (0xFFu * 0x100 - 0xFE);
  const std::uint32_t buffer_area = (0xFFu * 0x80000 - 0xFE);
  BufferSums s = ComputeBufferSums(device);
  EXPECT_EQ(s.digits, 4);
  EXPECT_EQ(s.function_area, function_area & 0xFFFF);
  EXPECT_EQ(s.buffer_area, buffer_area & 0xFFFF);
  char wide[32];
  std::snprintf(wide, sizeof wide, "%04X%04X\r\n[C]", function_area & 0xFFFF, buffer_area & 0xFFFF);
  EXPECT_EQ(Run("U93\rU\r"), wide);

  device.state().table.block1[kSumMode] = 0;
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "%02X%02X\r\n[C]", function_area & 0xFF, buffer_area & 0xFF);
  const std::string reply = Run("U93\rU\r");
  EXPECT_EQ(reply, narrow);
  EXPECT_EQ(reply.size(), 9u);
}

// U8 with a two-digit index shows "[8xx value]", and '/' and ' ' step the index. Typed digits echo
// and only the last two count, so "13C" stores 3C at CR. Indexes from 0x40 land at 0x140 + (index
// - 0x40), so 4F goes to 0x14F; 0x50 is refused.
TEST_F(BufferCmd, KeyPadFunction8XShowsStepsAndStoresItsBytes) {
  EXPECT_EQ(Run("U805\rU\r"), "[805 00]\r\n");
  EXPECT_EQ(Key('/'), "[806 00]\r\n");
  EXPECT_EQ(Key(' '), "[805 00]\r\n");
  EXPECT_EQ(Run("13C"), "");  // echoed; the last two digits count
  EXPECT_EQ(Key('\r'), "[C]\r\n");
  EXPECT_EQ(Func8Byte(device, 5), 0x3C);
  EXPECT_EQ(device.state().table.block1[0x0C0 + 5], 0x3C);
  // Bytes 64 and up sit in the second part of the block.
  Run("U84F\rU\r");
  Run("7E\r");
  EXPECT_EQ(device.state().table.block1[0x140 + 15], 0x7E);
  EXPECT_EQ(Run("U850\rU\r"), "302:Data Error%");
}

// U91 counts beeps, U95 flips the tone, and UE0 counts its runs. U98 answers "[D]", stays running,
// and sends "[C]" later, counting one check.
TEST_F(BufferCmd, ToneBeepE0AndQsm) {
  EXPECT_EQ(Run("U91\rU\r"), "[C]\r\n");
  EXPECT_EQ(Run("U91\rU\r"), "[C]\r\n");
  EXPECT_EQ(device.state().beeps, 2);
  const bool tone = device.state().tone_on;
  EXPECT_EQ(Run("U95\rU\r"), "[C]\r\n");
  EXPECT_EQ(device.state().tone_on, !tone);
  EXPECT_EQ(Run("UE0\rU\r"), "[C]\r\n");
  EXPECT_EQ(device.state().e0_runs, 1);
  EXPECT_EQ(Run("U98\rU\r"), "[D]\r\n");
  EXPECT_TRUE(device.Running());
  loop->WaitUntil([&] { return !link.out.empty(); }, 10000);
  EXPECT_EQ(link.Take(), "[C]\r\n");
  EXPECT_EQ(device.state().qsm_checks, 1);
}

// movra-sim's fault options reach these commands like any other: a refusal,
// a silent programmer, a late answer.
TEST_F(BufferCmd, CommandLineFaultsApplyToTheBufferCommands) {
  Options o;
  ASSERT_EQ(ParseOptions({"--tcp", "0", "--refuse", "U1=399:Buffer Busy", "--stop", "U93:0",
                          "--split", "U2:0:5000"},
                         o),
            "");
  for (const auto& f : o.reply_faults) device.Inject(f);
  for (const auto& f : o.refusals) device.Inject(f);
  memory().buffer(0x10) = 0x00;
  EXPECT_EQ(Run("U100000000 0000000F 00\rU\r"), "399:Buffer Busy%");
  EXPECT_EQ(Run("U93\rU\r"), "");
  EXPECT_EQ(Run("U2\rU\r"), "");
  // The buffer is already FF here, so U2 ran at once and only its answer was held back.
  EXPECT_EQ(memory().buffer(0x10), 0xFF);  // cleared; only the answer is late
  const auto t0 = loop->Now();
  loop->WaitUntil([&] { return !link.out.empty(); }, 10000);
  // On the virtual clock the delay comes out exactly as the option set it.
  EXPECT_EQ(loop->Now() - t0, 5000);
  EXPECT_EQ(link.Take(), "[C]\r\n");
}

}  // namespace
}  // namespace devsim
