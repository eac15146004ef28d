#include "common/name_pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using common::NamePattern;
using common::PatternRules;

constexpr PatternRules kPlain{};
constexpr PatternRules kFolded{.fold_case = true};
constexpr PatternRules kFull{.fold_case = false, .digit = true, .lists = true};

TEST(NamePattern, RulesDecideWhatIsSpecial) {
  struct Case {
    PatternRules rules;
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {kPlain, "*", "", true},
      {kPlain, "", "", true},
      {kPlain, "", "A", false},
      {kPlain, "A*", "A", true},
      {kPlain, "*.QIM", "a.qim", false},
      {kFolded, "*.qim", "A.QIM", true},
      {kFolded, "*.QIM", "a.qim", true},
      // Only ASCII letters fold.
      {kFolded, "\xc3\xa9", "\xc3\x89", false},
      {kPlain, "A?C", "ABC", true},
      {kPlain, "A?C", "AC", false},
      {kPlain, "F#", "F#", true},
      {kPlain, "F#", "F1", false},
      {kFull, "F#", "F1", true},
      {kFull, "F#", "F#", false},
      {kPlain, "[AB]", "[AB]", true},
      {kPlain, "[AB]", "A", false},
      {kFull, "[AB]", "B", true},
      {kFull, "[!AB]", "B", false},
      {kFull, "[!AB]", "C", true},
      {kFull, "[A-C]X", "BX", true},
      {kFull, "[A-C]X", "bX", false},
      {kFolded, "[*", "[ANY", true},
      // A run retried past a partial match of what follows it.
      {kPlain, "*AB", "AAB", true},
      {kPlain, "*A*B", "XAXXB", true},
      {kPlain, "A*B*C", "ACB", false},
      {kPlain, "*.*", "NOEXT", false},
      {kPlain, "A**B", "AB", true},
      {kFull, "*[0-9]#", "X1", false},
      {kFull, "*[0-9]#", "X12", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    const NamePattern p(c.pattern, c.rules);
    EXPECT_TRUE(p.Well_Formed());
    EXPECT_EQ(p.Matches(c.name), c.match);
  }
}

TEST(NamePattern, BrokenListIsNotWellFormedAndMatchesNothing) {
  for (const char* pattern : {"[AB", "*.[QIM", "[Z-A]"}) {
    SCOPED_TRACE(pattern);
    const NamePattern p(pattern, kFull);
    EXPECT_FALSE(p.Well_Formed());
    EXPECT_FALSE(p.Matches("ANY"));
    // Where "[" stands for itself the same text is a plain pattern.
    EXPECT_TRUE(NamePattern(pattern, kPlain).Well_Formed());
  }
}

// Patterns full of stars over long names: each must be decided at once,
// where a matcher that tries every way of splitting the name among the
// stars would run for hours. The clock only guards against such a
// matcher; the work here is a few million character steps.
TEST(NamePattern, ManyStarsOverLongNamesAreDecidedInBoundedTime) {
  const std::string a60(60, 'A');
  const std::string a2048(2048, 'A');
  std::string stars8, stars64;
  for (int i = 0; i < 8; ++i) stars8 += "*A";
  for (int i = 0; i < 64; ++i) stars64 += "*A";
  struct Case {
    PatternRules rules;
    std::string pattern;
    std::string name;
    bool match;
  } cases[] = {
      {kFolded, stars8 + "*B", a60, false},
      {kFolded, stars8 + "*", a60, true},
      {kFolded, stars64 + "*B", a2048, false},
      {kFolded, stars64, a2048, true},
      {kPlain, stars64 + "?", a2048, true},
      {kFull, "*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*#", a2048, false},
      {kFull, std::string(100, '*') + "[!A]", a2048 + "C", true},
      {kPlain, stars64 + "*B", a2048 + "B", true},
  };
  const auto start = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 40) + " over " + std::to_string(c.name.size()));
    EXPECT_EQ(NamePattern(c.pattern, c.rules).Matches(c.name), c.match);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
