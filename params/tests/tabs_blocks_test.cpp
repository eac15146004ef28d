// The flash block placement of the device-function area.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "common/hexname.h"
#include "params/display.h"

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

// The walk from block to block that the division replaced, kept to show
// that both give the same edge for every input.
std::string WalkedBlockEdge(const std::string& cur, const std::string& start, const std::string& size,
                            const std::string& FR) {
  const double step = common::HexToDbl(size);
  if (step == 0) return cur;
  std::string c = start;
  while (!(cur < c)) {
    const std::string n = Addr_Disp(common::HexToDbl(c) + step);
    const bool wrapped = n < c;
    c = n;
    if (wrapped) break;
  }
  return FR == "F" ? Addr_Disp(common::HexToDbl(c) - step) : Addr_Disp(common::HexToDbl(c) - 1);
}

TEST(BlockSub, DivisionGivesTheEdgesTheWalkGave) {
  struct Case {
    const char* cur;
    const char* start;
    const char* size;
  } cases[] = {
      {"00001234", "00000000", "00001000"},  {"00001000", "00000000", "00001000"},
      {"00000FFF", "00000000", "00001000"},  {"00000000", "00000000", "00001000"},
      {"00000800", "00001000", "00000100"},  {"FFFFF800", "FFFF0000", "00001000"},
      {"FFFFFFFF", "FFFF0000", "00001000"},  {"FFFFFFFF", "00000000", "40000000"},
      {"FFFFFFFF", "FFFFFFFF", "00000001"},  {"00000800", "00000000", "00000000"},
      {"00000800", "00000000", ""},          {"00000800", "00000000", "0000000G"},
      {"00001234", "", "00001000"},          {"00001234", "00000000", "1000"},
      {"1234", "00000000", "00000100"},      {"0000abcd", "00000000", "00001000"},
      {"0000ABCD", "0000a000", "00000100"},  {"", "00000000", "00001000"},
      {"00012345", "0001000", "00000010"},   {"0001234G", "00010000", "00000010"},
      {"80000000", "7FFFFFFF", "80000000"},  {"80000001", "7FFFFFFF", "80000001"},
      {"00001234", "000010", "00000100"},    {"ZZZZ", "00000000", "01000000"},
      {"00001234", "00000000", "FFFFFFFF"},  {"FFFFFFFE", "00000002", "FFFFFFFF"},
      {"00010000", "FFFF0000", "00000100"},
  };
  for (const Case& c : cases)
    for (const char* fr : {"F", "R"}) {
      SCOPED_TRACE(std::string(c.cur) + " " + c.start + " " + c.size + " " + fr);
      EXPECT_EQ(BLOCK_ARA_SUB(c.cur, c.start, c.size, fr), WalkedBlockEdge(c.cur, c.start, c.size, fr));
    }

  // Random areas of at most a few thousand blocks, so the walk stays quick.
  std::mt19937 gen(7);
  for (int i = 0; i < 3000; ++i) {
    const std::uint32_t start = gen();
    const std::uint32_t step = 1 + gen() % 0x10000;
    const std::uint32_t cur = start + static_cast<std::uint32_t>(gen() % (4096ull * step));
    const std::string cs = Addr_Disp(cur), ss = Addr_Disp(start), zs = Addr_Disp(step);
    for (const char* fr : {"F", "R"}) {
      SCOPED_TRACE(cs + " " + ss + " " + zs + " " + fr);
      ASSERT_EQ(BLOCK_ARA_SUB(cs, ss, zs, fr), WalkedBlockEdge(cs, ss, zs, fr));
    }
  }
}

TEST(BlockSub, OneByteBlocksOverAWholeAreaNeedNoWalk) {
  // Walked, this took ten minutes of a frozen window.
  EXPECT_EQ(BLOCK_ARA_SUB("FFFFFFF0", "00000000", "00000001", "F"), "FFFFFFF0");
  EXPECT_EQ(BLOCK_ARA_SUB("FFFFFFF0", "00000000", "00000001", "R"), "FFFFFFF0");
  EXPECT_EQ(BLOCK_ARA_SUB("01000000", "00000000", "00000001", "F"), "01000000");
}

}  // namespace
}  // namespace params
