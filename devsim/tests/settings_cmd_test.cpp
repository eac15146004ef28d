// The settings change "U7" on the device model, fed bytes directly.
#include "devsim/settings_cmd.h"

#include <gtest/gtest.h>

#include <string>

#include "devsim/device.h"
#include "platform/loop.h"

namespace devsim {
namespace {

// A Link that keeps every byte the device writes, so the test can compare the whole reply at once;
// closing is ignored.
class Capture final : public Link {
 public:
  void Write(std::string_view bytes) override { out += bytes; }
  void Close() override {}
  std::string out;
};

TEST(SettingsChange, EchoesTheLineAndConfirmsOverSerial) {
  auto loop = platform::EventLoop::CreateVirtual(0, 0);
  Device device(*loop);
  RegisterStandardCommands(device);
  Capture link;
  device.Connect(&link, LinkKind::kSerial);
  device.Feed("U7\rU\r");
  // The predicate never holds, so this only runs the virtual loop for 1000 ms and lets any answer
  // the device has scheduled go out.
  loop->WaitUntil([] { return false; }, 1000);
  // Each echoed line ends in CR LF, and the completion mark follows the echo of the lone "U".
  EXPECT_EQ(link.out, "U7\r\nU\r\n[C]\r\n");
  EXPECT_TRUE(device.protocol_errors().empty());
}

}  // namespace
}  // namespace devsim
