// The flash block placement of the device-function area.
#include <gtest/gtest.h>

#include <string>

#include "params/tabs.h"
#include "params/tests/tab_form.h"

namespace params {
namespace {

class BlockTest : public ::testing::Test {
 protected:
  BlockTest() {
    form.F_D6_F.SetText("00000000");
    form.F_D6_S.SetText("0007FFFF");
  }
  void Group(int g, const char* start, const char* size) {
    form.G_STS(g).SetText(start);
    form.G_BSZ(g).SetText(size);
  }

  paramtest::Bench bench;
  paramtest::TabForm& form = bench.form;
};

TEST_F(BlockTest, AddressesMoveToTheirBlockEdges) {
  Group(0, "00000000", "00001000");
  Group(1, "00010000", "00008000");
  Group(2, "00040000", "00010000");
  struct Case {
    const char* data;
    const char* mode;
    const char* placed;
  } cases[] = {
      {"00001234", "F", "00001000"}, {"00001234", "R", "00001FFF"}, {"00010000", "F", "00010000"},
      {"00010000", "R", "00017FFF"}, {"0001C000", "F", "00018000"}, {"0005FFFF", "R", "0005FFFF"},
      {"00041000", "R", "0004FFFF"}, {"00080000", "F", "00000000"}, {"00090000", "R", "0007FFFF"},
      {"00000000", "R", "00000FFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.data) + " " + c.mode);
    EXPECT_EQ(form.BLOCK_ARA(c.data, c.mode), c.placed);
  }
}

TEST_F(BlockTest, GroupsWithoutASizeLeaveTheAddressAlone) {
  // No group at all: the search reaches an empty group with nothing to step.
  EXPECT_EQ(form.BLOCK_ARA("00001234", "F"), "00001234");
  EXPECT_EQ(form.BLOCK_ARA("00001234", "R"), "00001234");
  Group(0, "00000000", "00000000");
  EXPECT_EQ(form.BLOCK_ARA("00004000", "R"), "00004000");
  Group(0, "00000000", "00001000");
  Group(1, "00002000", "");
  EXPECT_EQ(form.BLOCK_ARA("00003000", "F"), "00003000");
  EXPECT_EQ(form.BLOCK_ARA("00001800", "F"), "00001000");
}

TEST(BlockSub, SteppingPastTheTopWrapsAndStops) {
  EXPECT_EQ(BLOCK_ARA_SUB("FFFFF800", "FFFF0000", "00001000", "F"), "FFFFF000");
  EXPECT_EQ(BLOCK_ARA_SUB("FFFFF800", "FFFF0000", "00001000", "R"), "FFFFFFFF");
  EXPECT_EQ(BLOCK_ARA_SUB("00000800", "00000000", "00000000", "R"), "00000800");
}

}  // namespace
}  // namespace params
