// The one matcher of the name patterns that filter listings and select
// files. Every user knows "*" (any run of characters, also none) and "?"
// (one character); the rules say what else is special and whether case
// counts, so each user keeps its own language over the same matcher.
//
// Matching takes time proportional to the name's length times the
// pattern's, however many stars the pattern holds: it never backtracks
// beyond the last star.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace common {

struct PatternRules {
  // ASCII letters match either case.
  bool fold_case = false;
  // "#" stands for one digit; otherwise for itself.
  bool digit = false;
  // "[list]" one character of the list, "[!list]" one outside it; a list
  // holds characters and ranges "first-last", "[]" stands for nothing.
  // Otherwise "[" stands for itself.
  bool lists = false;
};

class NamePattern {
 public:
  NamePattern(std::string_view pattern, PatternRules rules);

  // False for a "[" without its "]" or a range running backwards; such a
  // pattern matches nothing, and its user decides what it shows instead.
  bool Well_Formed() const { return well_formed_; }
  // True when the whole name matches.
  bool Matches(std::string_view name) const;

 private:
  struct Token {
    enum Kind { kRun, kOne, kDigit, kSet, kChar };
    explicit Token(Kind k, unsigned char ch = 0) : kind(k), c(ch) {}
    Kind kind;
    unsigned char c;
    bool negated = false;
    std::vector<std::pair<unsigned char, unsigned char>> ranges;
    bool Takes(unsigned char ch) const;
  };

  bool fold_case_;
  bool well_formed_ = true;
  std::vector<Token> tokens_;
};

}  // namespace common
