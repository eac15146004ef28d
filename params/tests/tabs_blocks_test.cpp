// The flash block placement of the device-function area.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
// that both give the same edge for every input. One walk serves both
// placements. Each step is kept cheap, since the walks run to millions of
// steps: the boundary's value and its eight digits are written as Addr_Disp
// writes them, and texts are compared as std::string compares them, the
// start as typed.
struct WalkedEdges {
  std::string first, last;  // placements "F" and "R"
};

bool TextBefore(const char* a, std::size_t a_size, const char* b, std::size_t b_size) {
  const int order = std::memcmp(a, b, a_size < b_size ? a_size : b_size);
  return order < 0 || (order == 0 && a_size < b_size);
}

WalkedEdges WalkedBlockEdges(const std::string& cur, const std::string& start,
                             const std::string& size) {
  const double step = common::HexToDbl(size);
  if (step == 0) return {cur, cur};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[2][8];  // the boundary compared and the next, written in turn
  int next_text = 0;
  const char* cur_text = cur.data();
  const std::size_t cur_size = cur.size();
  const char* c = start.data();
  std::size_t c_size = start.size();
  double value = common::HexToDbl(start);
  while (!TextBefore(cur_text, cur_size, c, c_size)) {
    const auto v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value + step));
    char* next = text[next_text];
    for (int i = 0; i < 8; ++i) next[i] = kDigits[(v >> (28 - 4 * i)) & 15];
    const bool wrapped = TextBefore(next, 8, c, c_size);
    c = next;
    c_size = 8;
    value = v;
    next_text ^= 1;
    if (wrapped) break;
  }
  return {Addr_Disp(value - step), Addr_Disp(value - 1)};
}

void ExpectTheWalksEdges(const std::string& cur, const std::string& start,
                         const std::string& size) {
  SCOPED_TRACE(cur + " " + start + " " + size);
  const WalkedEdges walked = WalkedBlockEdges(cur, start, size);
  EXPECT_EQ(BLOCK_ARA_SUB(cur, start, size, "F"), walked.first);
  EXPECT_EQ(BLOCK_ARA_SUB(cur, start, size, "R"), walked.last);
}

TEST(BlockSub, DivisionGivesTheEdgesTheWalkGave) {
  struct Case {
    const char* cur;
    const char* start;
    const char* size;
  } cases[] = {
      {"00001234", "00000000", "00001000"}, {"00001000", "00000000", "00001000"},
      {"00000FFF", "00000000", "00001000"}, {"00000000", "00000000", "00001000"},
      {"00000800", "00001000", "00000100"}, {"FFFFF800", "FFFF0000", "00001000"},
      {"FFFFFFFF", "FFFF0000", "00001000"}, {"FFFFFFFF", "00000000", "40000000"},
      {"FFFFFFFF", "FFFFFFFF", "00000001"}, {"00000800", "00000000", "00000000"},
      {"00000800", "00000000", ""},         {"00000800", "00000000", "0000000G"},
      {"00001234", "", "00001000"},         {"00001234", "00000000", "1000"},
      {"1234", "00000000", "00000100"},     {"0000abcd", "00000000", "00001000"},
      {"0000ABCD", "0000a000", "00000100"}, {"", "00000000", "00001000"},
      {"00012345", "0001000", "00000010"},  {"0001234G", "00010000", "00000010"},
      {"80000000", "7FFFFFFF", "80000000"}, {"80000001", "7FFFFFFF", "80000001"},
      {"00001234", "000010", "00000100"},   {"ZZZZ", "00000000", "01000000"},
      {"00001234", "00000000", "FFFFFFFF"}, {"FFFFFFFE", "00000002", "FFFFFFFF"},
      {"00010000", "FFFF0000", "00000100"},
  };
  for (const Case& c : cases) ExpectTheWalksEdges(c.cur, c.start, c.size);

  // Random areas of at most a few thousand blocks, so the walk stays quick.
  std::mt19937 gen(7);
  for (int i = 0; i < 3000 && !HasFailure(); ++i) {
    const std::uint32_t start = gen();
    const std::uint32_t step = 1 + gen() % 0x10000;
    const std::uint32_t cur = start + static_cast<std::uint32_t>(gen() % (4096ull * step));
    ExpectTheWalksEdges(Addr_Disp(cur), Addr_Disp(start), Addr_Disp(step));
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
