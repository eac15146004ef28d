// The device functions of the device model, fed bytes directly on the
// virtual clock: what each does to the flash ROM and buffer RAM images, the
// sums it reports, the verify stop and its keys, and the options that set
// them.
#include "devsim/devfunc_cmd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "devsim/device.h"
#include "devsim/layout.h"
#include "devsim/options.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using namespace std::string_literals;

using testlink::BufferLink;

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

class DevFuncCmd : public ::testing::Test {
 protected:
  void Make(Config config = {}) {
    config.functions.run_ms = 1000;
    device = std::make_unique<Device>(*loop, std::move(config));
    device->Connect(&link, LinkKind::kSerial);
    // The device-function area: 0x100 bytes from 0x80 on.
    Put(layout::blk1::Func_Area_First, 0x80);
    Put(layout::blk1::Func_Area_Last, 0x17F);
    auto& buffer = memory().buffer_image();
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i + 3);
  }
  void Put(layout::Field f, std::uint32_t v) {
    for (std::size_t i = 0; i < f.width; ++i)
      device->state().table.block1[f.offset + i] =
          static_cast<std::uint8_t>(v >> (8 * (f.width - 1 - i)));
  }
  // Keys the function and returns what came after its echo once it ran.
  std::string Run(const std::string& code) {
    device->Feed("V" + code + "\rV\r");
    EXPECT_EQ(link.Take(), "V" + code + "\r\nV\r\n");
    RunFor(999);
    EXPECT_EQ(link.Take(), "") << "answered before its run time";
    RunFor(1);
    return link.Take();
  }
  void RunFor(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }
  Memory& memory() { return device->state().memory; }
  unsigned AreaSum() const {
    std::uint32_t first = 0, last = 0;
    EXPECT_TRUE(FunctionArea(*device, first, last));
    unsigned sum = 0;
    for (std::uint32_t a = first; a <= last; ++a) sum += device->state().memory.flash(a);
    return sum;
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual(0, 0);
  BufferLink link;
  std::unique_ptr<Device> device;
};

TEST_F(DevFuncCmd, EachFunctionOnTheImages) {
  struct Case {
    const char* name;
    const char* code;
    bool erased_before;  // the device starts erased, else programmed with 0x5A
    bool sum;
    std::uint8_t flash_after;   // at 0x80, inside the area (0: the buffer's byte)
    std::uint8_t buffer_after;  // at 0x80 (0: unchanged)
  };
  const Case cases[] = {
      {"ERASE", "C", false, false, 0xFF, 0}, {"BLANK", "9", true, false, 0xFF, 0},
      {"PROGRAM", "D", true, true, 0, 0},    {"READ", "E", false, true, 0x5A, 0x5A},
      {"E.P.R", "F", false, true, 0, 0},     {"COPY", "8", false, false, 0x5A, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    if (!c.erased_before)
      for (auto& b : memory().flash_image()) b = 0x5A;
    const std::uint8_t buffer_before = memory().buffer(0x80);
    const std::string answer = Run(c.code);
    std::string expected;
    if (c.sum) expected = "[SUM" + Hex(AreaSum() & 0xFFFF, 4) + "]\r\n";
    EXPECT_EQ(answer, expected + "[C]\r\n");
    EXPECT_EQ(memory().flash(0x80), c.flash_after ? c.flash_after : buffer_before);
    EXPECT_EQ(memory().buffer(0x80), c.buffer_after ? c.buffer_after : buffer_before);
    // Outside the area nothing moves.
    EXPECT_EQ(memory().flash(0x7F), c.erased_before ? 0xFF : 0x5A);
    EXPECT_EQ(memory().flash(0x180), c.erased_before ? 0xFF : 0x5A);
    EXPECT_FALSE(device->Running());
  }
}

TEST_F(DevFuncCmd, SumsComeFromTheFlashImage) {
  Config config;
  config.functions.wide_sum = true;
  Make(config);
  Put(layout::blk1::Func_Area_Last, 0x7FF);
  const std::string answer = Run("D");
  const unsigned sum = AreaSum();
  EXPECT_GT(sum, 0xFFFFu);  // the 16-bit sum wraps, the wide one does not
  EXPECT_EQ(answer, "[SUM" + Hex(sum & 0xFFFF, 4) + "]\r\n[WSUM" + Hex(sum, 8) + "]\r\n[C]\r\n");
  EXPECT_EQ(SumOfFunctionArea(*device).sum, sum & 0xFFFF);
  EXPECT_EQ(SumOfFunctionArea(*device).wsum, sum);
}

TEST_F(DevFuncCmd, FailuresAreNumberedTexts) {
  Make();
  memory().flash(0x100) = 0;
  EXPECT_EQ(Run("9"), "131:Blank Check Error%");
  Put(layout::blk1::Func_Area_Last, 0x7F);  // reversed
  EXPECT_EQ(Run("C"), "130:Device Function Area Error%");
  Put(layout::blk1::Func_Area_Last, 0x00FFFFFF);  // past the images
  EXPECT_EQ(Run("C"), "130:Device Function Area Error%");
  device->Feed("VD1\rV\r");
  EXPECT_EQ(link.Take(), "VD1\r\nV\r\n<");
}

TEST_F(DevFuncCmd, VerifyStopWaitsForUpOrReset) {
  Config config;
  config.functions.weak_cells = {0x90, 0xA0};
  Make(config);
  const unsigned b90 = memory().buffer(0x90), bA0 = memory().buffer(0xA0);
  EXPECT_EQ(Run("D"), "[000090 " + Hex(b90, 2) + Hex(b90 ^ 1, 2) + "]\r\n132:Verify Error CONT%");
  EXPECT_TRUE(device->Running());
  EXPECT_EQ((device->Feed("x"), link.Take()), "");  // other keys do nothing
  device->Feed(" ");
  EXPECT_EQ(link.Take(),
            "[0000A0 " + Hex(bA0, 2) + Hex(bA0 ^ 1, 2) + "]\r\n132:Verify Error CONT%");
  device->Feed(" ");
  EXPECT_EQ(link.Take(), "[SUM" + Hex(AreaSum() & 0xFFFF, 4) + "]\r\n[C]\r\n");

  // RESET abandons the function at a stop.
  EXPECT_NE(Run("F").find("CONT%"), std::string::npos);
  device->Feed("\x1b");
  EXPECT_EQ(link.Take(), "\x1b\r\n"s + device->config().level);
  EXPECT_FALSE(device->Running());
}

TEST_F(DevFuncCmd, AcceptedFirstAnswersLater) {
  Make();
  device->config().functions.accept_first = true;
  device->Feed("VE\rV\r");
  EXPECT_EQ(link.Take(), "VE\r\nV\r\n[D]\r\n");
  RunFor(1000);
  EXPECT_EQ(link.Take(), "[SUM" + Hex(AreaSum() & 0xFFFF, 4) + "]\r\n[C]\r\n");
}

TEST_F(DevFuncCmd, AtOnceWithoutRunTime) {
  Make();
  device->config().functions.run_ms = 0;
  device->Feed("VC\rV\r");
  EXPECT_EQ(link.Take(), "VC\r\nV\r\n[C]\r\n");
}

// A device that writes its end marks together: a function that ends at once
// answers "[D]" and its result in the write of the last echo, on either
// link; in "@" mode each mark is owed its own "@" before the next command.
TEST_F(DevFuncCmd, MarksTogetherEndAtOnceAndEachIsOwedItsAcknowledgement) {
  const struct {
    const char* name;
    LinkKind kind;
    const char* acks;
    bool error;
  } cases[] = {
      {"serial", LinkKind::kSerial, "", false},
      {"Ethernet, one @ per mark", LinkKind::kEthernet, "@@", false},
      {"Ethernet, one @ for two marks", LinkKind::kEthernet, "@", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    device->config().marks_together = true;
    device->Connect(&link, c.kind);
    link.Take();
    if (c.kind == LinkKind::kEthernet) {
      device->Feed("\x1b\x7f");
      ASSERT_TRUE(device->state().at_mode);
      link.Take();
    }
    device->Feed("VE\rV");
    link.Take();
    device->Feed("\r");
    ASSERT_EQ(link.writes.size(), 1u);
    EXPECT_EQ(link.writes[0], "\r\n[D]\r\n[SUM" + Hex(AreaSum() & 0xFFFF, 4) + "]\r\n[C]\r\n");
    link.Take();
    device->Feed(c.acks);
    device->Feed("\x1b");
    EXPECT_EQ(link.Take(), "\x1b\r\n"s + device->config().level);
    EXPECT_EQ(!device->protocol_errors().empty(), c.error);
  }
}

TEST(DevFuncMemory, ResizeKeepsTheSharedAddresses) {
  Memory m;
  m.Reset(0x1000, 0x1FFF);
  m.buffer(0x1800) = 0x11;
  m.flash(0x1FFF) = 0x22;
  m.Resize(0x1800, 0x27FF);
  EXPECT_EQ(m.size(), 0x1000u);
  EXPECT_EQ(m.buffer(0x1800), 0x11);
  EXPECT_EQ(m.flash(0x1FFF), 0x22);
  EXPECT_EQ(m.flash(0x2000), Memory::kErased);
  m.Resize(0, 0xFFFFFFFF);
  EXPECT_EQ(m.size(), Memory::kMaxBytes);
  EXPECT_EQ(m.buffer(0x1800), 0x11);
}

TEST(DevFuncOptions, RunTimeSumsAndWeakCells) {
  Options o;
  ASSERT_EQ(ParseOptions({"--pty", "--func-time", "30000", "--wsum", "--func-accept", "--weak-cell",
                          "1F0", "--weak-cell", "0x20"},
                         o),
            "");
  EXPECT_EQ(o.config.functions.run_ms, 30000);
  EXPECT_TRUE(o.config.functions.wide_sum);
  EXPECT_TRUE(o.config.functions.accept_first);
  EXPECT_EQ(o.config.functions.weak_cells, (std::vector<std::uint32_t>{0x1F0, 0x20}));
  EXPECT_EQ(ParseOptions({"--pty", "--func-time", "-1"}, o), "--func-time needs milliseconds");
  EXPECT_EQ(ParseOptions({"--pty", "--weak-cell", "G1"}, o), "--weak-cell needs a hex address");
}

}  // namespace
}  // namespace devsim
