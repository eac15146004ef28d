/*
 * Pins down the text helpers: 1-based Mid, which characters Trim removes, case changes limited to
 * ASCII letters, and control-character detection.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, MidCountsFromOneAndStopsAtTheEnd) {
  struct {
    std::size_t start, len;
    const char* want;
  } cases[] = {{1, 3, "ABC"}, {4, 10, "DE"}, {5, 1, "E"}, {6, 1, ""}, {0, 2, ""}};
  // Mid("ABCDE", 4, 10) gives "DE" because the length is cut at the end; starts 0 and 6 fall
  // outside and give "".
  for (const auto& c : cases) EXPECT_EQ(common::Mid("ABCDE", c.start, c.len), c.want) << c.start;
  EXPECT_EQ(common::Mid("ABCDE", 3), "CDE");
}

TEST(Text, TrimTouchesBlanksOnly) {
  // Only spaces go by default, so the tab before the last space stays.
  EXPECT_EQ(common::Trim("  a b \t "), "a b \t");
  EXPECT_EQ(common::Trim("    "), "");
  EXPECT_EQ(common::Trim("\t a b \t", " \t"), "a b");
  EXPECT_EQ(common::LTrim("  a "), "a ");
  EXPECT_EQ(common::RTrim("  a "), "  a");
}

TEST(Text, CaseChangesAsciiLettersOnly) {
  EXPECT_EQ(common::Upper("\xc3\xa9" "ab1."), "\xc3\xa9" "AB1.");
  EXPECT_EQ(common::Lower("AbC.QIM"), "abc.qim");
}

TEST(Text, ControlCharactersAreSeen) {
  EXPECT_FALSE(common::Has_Control("A.QSV"));
  EXPECT_TRUE(common::Has_Control("A\rU\r"));
  EXPECT_TRUE(common::Has_Control(std::string("A\x7f")));
}

}  // namespace
