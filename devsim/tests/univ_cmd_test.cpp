// The programmer's universal commands, fed bytes directly on the virtual
// clock: command files run from the module's file area, result files
// written there, and command tables taken as a length-prefixed frame.
#include "devsim/univ_cmd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "devsim/device.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using testlink::BufferLink;

class UnivCmd : public ::testing::Test {
 protected:
  void Make(Config config, LinkKind kind = LinkKind::kSerial) {
    device = std::make_unique<Device>(*loop, std::move(config));
    device->Connect(&link, kind);
  }
  // Keys a command line and returns what came after its echo.
  std::string Key(const std::string& line) {
    device->Feed(line);
    RunFor(60);  // the run time of a command without a WAIT
    std::string out = link.Take();
    std::string echo;
    for (char c : line) echo += c == '\r' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(out.substr(0, echo.size()), echo);
    return out.size() >= echo.size() ? out.substr(echo.size()) : out;
  }
  void RunFor(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  BufferLink link;
  std::unique_ptr<Device> device;
};

TEST_F(UnivCmd, CommandFilesRunOnEveryStorageModel) {
  const struct {
    char kind;
    int generation;
  } models[] = {{'P', 0}, {'D', 1}, {'C', 2}};
  for (const auto& m : models) {
    SCOPED_TRACE(m.generation);
    Config c;
    c.kind = m.kind;
    c.generation = m.generation;
    Make(c);
    ASSERT_TRUE(
        PutModuleFile(*device, "JOB.UCM", "OUT first $1\r\nOUT then $2\r\nRET A$1 B$2\r\n"));
    EXPECT_EQ(Key("V00JOB.UCM RES.TXT\rV\r"), "[C]\r\n");
    EXPECT_TRUE(ModuleFileExists(*device, "res.txt"));
    EXPECT_EQ(ModuleFileText(*device, "RES.TXT"), "first \r\nthen \r\n");

    EXPECT_EQ(Key("V01JOB.UCM RES.TXT X1 Y2\rV\r"), "AX1 BY2[C]\r\n");
    EXPECT_EQ(ModuleFileText(*device, "RES.TXT"), "first X1\r\nthen Y2\r\n");

    EXPECT_EQ(Key("V00NONE.UCM RES.TXT\rV\r"), "U1:COMMAND FILE NOT FOUND%");
    EXPECT_EQ(Key("V01JOB.UCM RES.TXT X1\rV\r"), "64:PARAMETER ERR%");
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

TEST_F(UnivCmd, WaitsAcceptsFailsAndFillsTheArea) {
  Config c;
  c.kind = 'P';
  c.generation = 0;
  c.module_files.clear();
  Make(c);
  ASSERT_TRUE(PutModuleFile(*device, "SLOW.UCM", "WAIT 5000\nACCEPT\nOUT done\n"));
  ASSERT_TRUE(PutModuleFile(*device, "BAD.UCM", "OUT never\nFAIL 812:WRITE ERROR\n"));
  EXPECT_EQ(Key("V00SLOW.UCM R1\rV\r"), "[D]\r\n");
  RunFor(4900);
  EXPECT_EQ(link.Take(), "");
  RunFor(100);
  EXPECT_EQ(link.Take(), "[C]\r\n");
  EXPECT_EQ(ModuleFileText(*device, "R1"), "done\r\n");

  EXPECT_EQ(Key("V00BAD.UCM R2\rV\r"), "812:WRITE ERROR%");
  EXPECT_FALSE(ModuleFileExists(*device, "R2"));

  // The storage-model-0 table holds 128 names: an existing one may be
  // rewritten, a new one is refused.
  while (device->config().module_files.size() < 128)
    PutModuleFile(*device, "F" + std::to_string(device->config().module_files.size()), "");
  ASSERT_TRUE(PutModuleFile(*device, "X.UCM", "OUT x\n") == false);
  EXPECT_EQ(Key("V00BAD.UCM R1\rV\r"), "812:WRITE ERROR%");
  ASSERT_TRUE(PutModuleFile(*device, "BAD.UCM", "OUT y\n"));
  EXPECT_EQ(Key("V00BAD.UCM NEW.TXT\rV\r"), "63:NEW FILE ERR%");
  EXPECT_EQ(Key("V00BAD.UCM R1\rV\r"), "[C]\r\n");
  EXPECT_EQ(ModuleFileText(*device, "R1"), "y\r\n");
}

TEST_F(UnivCmd, CommandTablesComeAsAFrame) {
  Config c;
  c.univ.frame_ms = 300;
  c.univ.frame_fail_at = 2;
  Make(c, LinkKind::kEthernet);
  const std::string rows = "#0004AA#0021#0004#0021#00FF";
  const std::string frame = "000000000000001D" + rows + "##";
  EXPECT_EQ(Key("V02\rV\r"), "");
  // The frame may come in pieces.
  device->Feed(frame.substr(0, 10));
  device->Feed(frame.substr(10));
  EXPECT_EQ(link.Take(), "");
  RunFor(301);
  EXPECT_EQ(link.Take(), UnivFrameResult(rows) + "##[C]\r\n");
  EXPECT_EQ(UnivFrameResult(rows).substr(0, 7), "CMDS=2 ");
  device->Feed(std::string(1, '\0'));  // the host's acknowledgement of the piece

  EXPECT_EQ(Key("V02\rV\r"), "");
  device->Feed(frame);
  RunFor(301);
  EXPECT_EQ(link.Take(), UnivFrameResult(rows) + "##810:UNIV COMMAND ERROR%");
  ASSERT_EQ(device->state().univ_frames.size(), 2u);
  EXPECT_EQ(device->state().univ_frames[0], rows);

  // A length that does not meet "##", or rows without their end.
  for (const char* bad : {"0000000000000009#00FF##XX", "0000000000000007#0021##"}) {
    EXPECT_EQ(Key("V02\rV\r"), "");
    device->Feed(bad);
    EXPECT_EQ(link.Take(), "##811:UNIV FRAME ERROR%") << bad;
  }
  EXPECT_EQ(device->state().univ_frames.size(), 2u);
  for (const std::string& e : device->protocol_errors()) ADD_FAILURE() << e;
}

}  // namespace
}  // namespace devsim
