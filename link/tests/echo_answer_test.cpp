// The echoed sender for callers that read the answer themselves: a refusal
// that shares a read with the echo of SET is the answer, not a missing echo.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/link_bench.h"

namespace devlink {
namespace {

using testsupport::LinkBench;

TEST(EchoAnswer, RefusalBehindTheEchoOfSetIsLeftForTheCaller) {
  LinkBench b;
  b.device.Register('U', "3C", [](devsim::Device& d, const devsim::Command&) {
    d.Answer(":10000000AA\r\n");
    d.Fail("1130:Buffer Read Error");
  });
  b.OpenEthernet();
  ASSERT_EQ(b.link.Reset_ESC(), 1);

  // The plain sender takes the read for a refusal; the echo is not part of
  // its text.
  EXPECT_EQ(b.link.Command_Send2("U3C\rU\r"), 1);
  EXPECT_EQ(b.state.Err_Msg, ":10000000AA\r\n1130:Buffer Read Error");
  ASSERT_EQ(b.link.Reset_ESC(), 1);

  EXPECT_EQ(b.link.Command_Send2_Answer("U3C\rU\r"), 0);
  EXPECT_EQ(b.link.link_state().Echo_Rest, ":10000000AA\r\n1130:Buffer Read Error%");
  b.link.Comm_Send(kEthernet, "@");

  // A refusal in place of an echo still fails.
  b.device.Inject(devsim::Refusal{"U3C", "1151:QIM PROTECTED", 4, 1});
  EXPECT_EQ(b.link.Command_Send2_Answer("U3C\rU\r"), 1);
  EXPECT_EQ(b.state.Err_Msg, "1151:QIM PROTECTED");
}

}  // namespace
}  // namespace devlink
