// The parameter upload "U61" of the device model, fed bytes directly on the
// virtual clock.
#include "devsim/upload_cmd.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "devsim/device.h"
#include "devsim/layout.h"
#include "devsim/tables.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using namespace std::string_literals;

using testlink::BufferLink;

// 32 bytes as the host sends them: hex, the check that makes the 33 bytes
// sum to zero, CR LF.
std::string Line(const std::uint8_t* data) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  unsigned sum = 0;
  // Each byte becomes two upper-case hex digits, high nibble first. A line is therefore 64 data
  // digits, 2 check digits and CR LF: 68 characters, the stride the bad-line test relies on.
  for (int i = 0; i < 32; ++i) {
    line += kHex[data[i] >> 4];
    line += kHex[data[i] & 15];
    sum += data[i];
  }
  // The check is the two's complement of the low byte of the sum. A sum of 0x1234 gives 0xCC,
  // since 0x34 + 0xCC = 0x100. A sum whose low byte is 0 gives 256 & 255 = 0.
  const unsigned check = (256 - (sum & 255)) & 255;
  line += kHex[check >> 4];
  line += kHex[check & 15];
  return line + "\r\n";
}

template <std::size_t N>
std::string Lines(const std::array<std::uint8_t, N>& bytes) {
  std::string out;
  // Each step reads 32 bytes from k, so N is expected to be a multiple of 32.
  for (std::size_t k = 0; k < N; k += 32) out += Line(bytes.data() + k);
  return out;
}

Config DeviceOf(char kind, int generation) {
  Config c;
  c.kind = kind;
  c.generation = generation;
  return c;
}

class UploadCmd : public ::testing::Test {
 protected:
  void Make(Config config) {
    device = std::make_unique<Device>(*loop, std::move(config));
    device->Connect(&link, LinkKind::kSerial);
    // Every test starts at the prompt: the device answers ESC with ESC, CR LF and its configured
    // level.
    ASSERT_EQ(Send("\x1b"), "\x1b\r\n"s + device->config().level);
  }
  std::string Send(std::string_view bytes) {
    device->Feed(bytes);
    return link.Take();
  }
  void RunFor(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }
  // The stored table with block 1 and block 2 changed throughout.
  ParamTable Edited() const {
    ParamTable t = CurrentTable(device->state().table, device->config());
    // XOR with a nonzero mask changes every byte, so a block that was only partly taken would show
    // in the comparisons.
    for (std::size_t i = 0; i < t.block1.size(); ++i) t.block1[i] ^= 0x5A;
    for (std::size_t i = 0; i < t.block2.size(); ++i) t.block2[i] ^= 0xA5;
    // Keep the flash area sensible for the status header.
    const auto f = layout::blk1::Flash_Size;
    // These four bytes, 00 02 00 00, are what the test below expects to read back as a
    // 0x20000-byte flash area.
    t.block1[f.offset] = 0;
    t.block1[f.offset + 1] = 2;
    t.block1[f.offset + 2] = 0;
    t.block1[f.offset + 3] = 0;
    return t;
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual(0, 0);
  BufferLink link;
  std::unique_ptr<Device> device;
};

TEST_F(UploadCmd, TakesTheLinesOfItsGenerationAndAnswersTheReadsWithThem) {
  for (auto [kind, gen] : {std::pair{'P', 0}, std::pair{'D', 1}, std::pair{'C', 2}}) {
    SCOPED_TRACE(gen);
    Make(DeviceOf(kind, gen));
    const ParamTable before = device->state().table;
    const ParamTable sent = Edited();
    EXPECT_EQ(Send("U61\rU\r"), "U61\r\nU\r\n");
    std::string lines = Lines(sent.block1);
    // Generation 0 is sent block 1 only, and its block 2 must stay as it was before.
    if (gen != 0) lines += Lines(sent.block2);
    // Nothing is echoed; the end mark comes once the last line is whole.
    EXPECT_EQ(Send(lines.substr(0, lines.size() - 1)), "");
    EXPECT_EQ(Send("\n"), "]");

    EXPECT_EQ(device->state().table.block1, sent.block1);
    EXPECT_EQ(device->state().table.block2, gen == 0 ? before.block2 : sent.block2);
    EXPECT_EQ(device->state().table.info, before.info);
    EXPECT_EQ(device->config().flash_last, device->config().flash_first + 0x20000 - 1);
    // The memories follow the new flash area.
    EXPECT_EQ(device->state().memory.first(), device->config().flash_first);
    EXPECT_EQ(device->state().memory.size(), 0x20000u);
    const std::string read = Send("U62\rU\r");
    EXPECT_NE(read.find(Lines(CurrentTable(device->state().table, device->config()).block1)),
              std::string::npos);
    EXPECT_NE(read.find(Line(sent.block1.data())), std::string::npos);
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

TEST_F(UploadCmd, BadLineIsRefusedAndTheRestIgnoredUntilEsc) {
  struct Case {
    const char* label;
    std::size_t line;
    std::function<void(std::string&)> spoil;
  } cases[] = {
      {"wrong check", 0, [](std::string& l) { l[65] = l[65] == '0' ? '1' : '0'; }},
      {"not hex", 5, [](std::string& l) { l[10] = 'G'; }},
      {"short", 31, [](std::string& l) { l.erase(0, 2); }},
      {"long", 2, [](std::string& l) { l.insert(0, "00"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Make(DeviceOf('C', 2));
    const ParamTable before = device->state().table;
    const ParamTable sent = Edited();
    Send("U61\rU\r");
    std::string all = Lines(sent.block1) + Lines(sent.block2);
    // Line k of the hex stream starts at 68 * k, so exactly that one line is spoiled in place.
    std::string bad = all.substr(68 * c.line, 68);
    c.spoil(bad);
    all.replace(68 * c.line, 68, bad);
    EXPECT_EQ(Send(all), "205:Parameter Sum Error%");
    EXPECT_EQ(device->state().table, before);
    // After the refusal the remaining lines are swallowed, and only ESC brings back the prompt.
    EXPECT_EQ(Send("\x1b"), "\x1b\r\n2");
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

TEST_F(UploadCmd, PaceSettingsRefuseOrDelayTheEnd) {
  Config c = DeviceOf('P', 0);
  c.upload.refuse_line = 1;
  Make(c);
  const std::string lines = Lines(Edited().block1);
  Send("U61\rU\r");
  EXPECT_EQ(Send(lines), "205:Parameter Sum Error%");

  // With these settings the run shows two dots by 60 s, then a third dot and ']' by 100 s: one dot
  // each 30 s and the end at 100 s.
  c.upload = {-1, 100'000, 30'000};
  Make(c);
  Send("U61\rU\r");
  EXPECT_EQ(Send(lines), "");
  RunFor(60'000);
  EXPECT_EQ(link.Take(), "..");
  RunFor(40'000);
  EXPECT_EQ(link.Take(), ".]");

  // With these settings no end mark comes even after an hour, and only ESC leaves the upload.
  c.upload = {-1, -1, 0};
  Make(c);
  Send("U61\rU\r");
  Send(lines);
  RunFor(3'600'000);
  EXPECT_EQ(link.Take(), "");
  EXPECT_EQ(Send("\x1b"), "\x1b\r\n2");
}

}  // namespace
}  // namespace devsim
