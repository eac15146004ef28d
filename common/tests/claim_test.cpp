#include "common/claim.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using common::ExecClaim;
using common::ProgramState;

struct ExecCase {
  std::int16_t found;
  std::initializer_list<std::int16_t> admitted;
  bool ok;
  std::int16_t during;
};

TEST(ExecClaim, TakesOnlyWhatIsFreeAndGivesBackWhatItFound) {
  const ExecCase cases[] = {
      {0, {}, true, -1},      // idle: the window operation takes the code
      {-1, {}, false, -1},    // another window operation runs
      {31, {}, false, 31},    // an automation operation runs
      {241, {241}, true, 241} // the admitted client drives the handler
  };
  for (const auto& c : cases) {
    ProgramState s;
    s.Exec_Code = c.found;
    {
      ExecClaim claim(s, c.admitted);
      EXPECT_EQ(claim.ok(), c.ok) << c.found;
      EXPECT_EQ(s.Exec_Code, c.during) << c.found;
    }
    EXPECT_EQ(s.Exec_Code, c.found) << c.found;
  }
}

TEST(ExecClaim, GivesBackOnExceptionAndKeepsWhenHandedOff) {
  ProgramState s;
  try {
    ExecClaim claim(s);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(s.Exec_Code, 0);
  {
    ExecClaim claim(s);
    claim.Keep();
  }
  EXPECT_EQ(s.Exec_Code, -1);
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
