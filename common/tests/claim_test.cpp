#include "common/claim.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using common::OpClaim;
using common::ProgramState;

struct ExecCase {
  std::int16_t found;
  std::initializer_list<std::int16_t> admitted;
  bool ok;
  std::int16_t during;
};

TEST(OpClaim, TakesOnlyWhatIsFreeAndGivesBackWhatItFound) {
  const ExecCase cases[] = {
      {0, {}, true, -1},       // idle: the window operation takes the code
      {-1, {}, false, -1},     // another window operation runs
      {31, {}, false, 31},     // an automation operation runs
      {241, {241}, true, 241}  // the admitted client drives the handler
  };
  for (const auto& c : cases) {
    ProgramState s;
    s.Exec_Code = c.found;
    {
      OpClaim claim(s, c.admitted);
      EXPECT_EQ(claim.ok(), c.ok) << c.found;
      EXPECT_EQ(s.Exec_Code, c.during) << c.found;
    }
    EXPECT_EQ(s.Exec_Code, c.found) << c.found;
  }
}

TEST(OpClaim, GivesBackOnExceptionAndKeepsWhenHandedOff) {
  ProgramState s;
  try {
    OpClaim claim(s);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(s.Exec_Code, 0);
  {
    OpClaim claim(s);
    claim.Keep();
  }
  EXPECT_EQ(s.Exec_Code, -1);
}

// The first guard of an operation holds the claim; what is served deeper
// down, inside the holder's waits, finds the program busy even after the
// operation's own steps gave the code back, while the holder's own steps do
// not.
TEST(OpClaim, HeldUntilItsOwnerEndsWhateverTheCodeSays) {
  ProgramState s;
  int depth = 1;
  s.Loop_Depth = [&] { return depth; };
  {
    OpClaim op(s);
    ASSERT_TRUE(op.holds());
    s.Exec_Code = 0;  // its tail gave the code back
    EXPECT_FALSE(common::Busy(s));
    {
      OpClaim step(s);  // a step of its own
      EXPECT_TRUE(step.ok());
      EXPECT_FALSE(step.holds());
      EXPECT_EQ(s.Exec_Code, -1);
    }
    EXPECT_EQ(s.Exec_Code, 0);
    EXPECT_TRUE(s.Op_Held);
    depth = 2;  // served inside one of its waits
    EXPECT_TRUE(common::Busy(s));
    {
      OpClaim other(s);
      EXPECT_FALSE(other.ok());
      EXPECT_EQ(s.Exec_Code, 0);
    }
    EXPECT_TRUE(s.Op_Held);
    depth = 1;
  }
  EXPECT_FALSE(s.Op_Held);
  EXPECT_FALSE(common::Busy(s));
}

// A cut lives on the claim: it holds until the owner gives the claim back,
// and the end of the cut runs before that, with the claim still held.
TEST(OpClaim, TheCutEndsWithTheClaimAndItsUnwindingRunsWhileHeld) {
  ProgramState s;
  int unwound = 0;
  s.Unwind_Cut = [&] {
    EXPECT_TRUE(s.Op_Held);
    EXPECT_TRUE(common::Cut(s));
    ++unwound;
  };
  {
    OpClaim op(s);
    s.Op_Cut = true;  // a break
    s.Exec_Code = 0;
    EXPECT_TRUE(common::Cut(s));
  }
  EXPECT_EQ(unwound, 1);
  EXPECT_FALSE(s.Op_Cut);
  EXPECT_FALSE(common::Cut(s));
  {
    OpClaim next(s);
    EXPECT_FALSE(common::Cut(s));
  }
  EXPECT_EQ(unwound, 1);
  // A handed-off run's end, adopted: the cut stays on it until that end.
  s.Exec_Code = 135;
  s.Op_Cut = true;
  {
    OpClaim end(s, OpClaim::Adopt{});
    EXPECT_TRUE(end.holds());
    EXPECT_TRUE(common::Cut(s));
    s.Exec_Code = 0;
  }
  EXPECT_EQ(unwound, 2);
  EXPECT_FALSE(s.Op_Held);
}

TEST(Claim, BoolFlagIsNotTakenTwice) {
  bool busy = false;
  common::Claim<bool> first(busy, true);
  {
    common::Claim<bool> second(busy, true);
    EXPECT_FALSE(second.held());
  }
  EXPECT_TRUE(busy);
  first.Release();
  EXPECT_FALSE(busy);
}

}  // namespace
