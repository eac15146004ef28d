/*
 * Add appends only while the text stays within the bound, otherwise it sets the overflow flag and
 * leaves the text as it was. Ended searches for a mark from just before the last scanned end and
 * stays true once one is found.
 */
#include "link/answer.h"

#include <algorithm>

namespace devlink {

AnswerCollector::AnswerCollector(std::string& text, std::initializer_list<std::string_view> marks,
                                 std::size_t bound)
    : text_(text), marks_(marks), bound_(bound) {
  for (std::string_view m : marks_) longest_ = std::max(longest_, m.size());
}

bool AnswerCollector::Add(std::string_view piece) {
  if (text_.size() + piece.size() > bound_) {
    overflowed_ = true;
    return false;
  }
  text_.append(piece);
  return true;
}

bool AnswerCollector::Ended() {
  if (ended_) return true;
  const std::string_view all(text_);
  // With marks of up to three characters and scanned_ at 10, the search starts at 8, so a mark
  // split after byte 9 is still found.
  const std::size_t from = scanned_ >= longest_ - 1 ? scanned_ - (longest_ - 1) : 0;
  for (std::string_view m : marks_) {
    if (all.find(m, from) != std::string_view::npos) {
      ended_ = true;
      return true;
    }
  }
  scanned_ = text_.size();
  return false;
}

}  // namespace devlink
