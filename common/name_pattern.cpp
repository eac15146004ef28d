/*
 * Compiles a glob-style pattern once into a list of tokens and then decides whole-name matches
 * against it. The constructor turns each pattern character, or each bracketed list, into one
 * token, following the rules given; a malformed list stops compilation and marks the pattern.
 * Matches walks the name and the tokens together and asks Token::Takes whether a single character
 * fits. With case folding on, the pattern text goes through Upper and each name character through
 * Folded, so both sides are compared in one case.
 */
#include "common/name_pattern.h"

#include <string>

#include "common/text.h"

namespace common {

namespace {

// Raises only the ASCII letters a to z, and only when fold is set. Every other byte passes
// unchanged, so UTF-8 bytes never fold.
unsigned char Folded(unsigned char c, bool fold) {
  return fold && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

// Decides a single character. A set takes the character when any of its ranges holds it, and the
// comparison with negated inverts that. A run is never asked here, because Matches handles runs
// itself.
bool NamePattern::Token::Takes(unsigned char ch) const {
  switch (kind) {
    case kOne:
      return true;
    case kDigit:
      return ch >= '0' && ch <= '9';
    case kChar:
      return ch == c;
    case kSet: {
      bool in = false;
      for (const auto& [first, last] : ranges) in = in || (ch >= first && ch <= last);
      return in != negated;
    }
    case kRun:
      break;
  }
  return false;
}

NamePattern::NamePattern(std::string_view pattern, PatternRules rules)
    : fold_case_(rules.fold_case) {
  const std::string text = rules.fold_case ? Upper(pattern) : std::string(pattern);
  const std::string_view p = text;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == '*') {
      tokens_.emplace_back(Token::kRun);
    } else if (c == '?') {
      tokens_.emplace_back(Token::kOne);
    } else if (c == '#' && rules.digit) {
      tokens_.emplace_back(Token::kDigit);
    } else if (c == '[' && rules.lists) {
      // The list ends at the first "]" after the "[", so a list cannot hold "]". With no "]" at
      // all, the tokens built so far stay incomplete, and Matches refuses them through
      // well_formed_.
      const std::size_t close = p.find(']', i + 1);
      if (close == std::string_view::npos) {
        well_formed_ = false;
        return;
      }
      std::string_view list = p.substr(i + 1, close - i - 1);
      i = close;
      // "[]" adds no token at all, so it stands for nothing in the name.
      if (list.empty()) continue;
      Token t(Token::kSet);
      if (list.front() == '!') {
        t.negated = true;
        list.remove_prefix(1);
      }
      for (std::size_t k = 0; k < list.size(); ++k) {
        const auto first = static_cast<unsigned char>(list[k]);
        // A range needs a character on both sides of the "-", so a "-" at either end of the list
        // is a plain member.
        if (k + 2 < list.size() && list[k + 1] == '-') {
          const auto last = static_cast<unsigned char>(list[k + 2]);
          if (last < first) {
            well_formed_ = false;
            return;
          }
          t.ranges.emplace_back(first, last);
          k += 2;
        } else {
          t.ranges.emplace_back(first, first);
        }
      }
      tokens_.push_back(std::move(t));
    } else {
      tokens_.emplace_back(Token::kChar, c);
    }
  }
}

bool NamePattern::Matches(std::string_view name) const {
  if (!well_formed_) return false;
  // Every token but a run takes exactly one character, so the earliest
  // place for what follows a run is always the best: on a mismatch only the
  // last run takes one character more, and nothing before it is tried again.
  const std::size_t end = tokens_.size();
  std::size_t t = 0, n = 0;
  std::size_t run = end, resume = 0;
  while (n < name.size()) {
    if (t < end && tokens_[t].kind == Token::kRun) {
      run = t++;
      resume = n;
    } else if (t < end &&
               tokens_[t].Takes(Folded(static_cast<unsigned char>(name[n]), fold_case_))) {
      ++t;
      ++n;
    } else if (run != end) {
      // Gives the last run one more character and retries the tokens after it. For "*AB" over
      // "AAB": the first A is taken by the A token, and the second A fails against B, so the run
      // takes one character and matching restarts at n=1. A then B match, and t reaches the end.
      t = run + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (t < end && tokens_[t].kind == Token::kRun) ++t;
  return t == end;
}

}  // namespace common
