// The one collector of device answers: pieces are added as they arrive until
// one of the answer's end marks is in it. Only what is new is scanned (a mark
// split between two pieces is still found), and the answer is kept only up
// to a bound far above the largest answer the device gives, so that a peer
// that streams without an end mark cannot grow it without limit.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace devlink {

// 2048 list entries of 257 characters are the longest answer; sixteen times
// that leaves room for headers, echoes and a buffer dump of the editor.
inline constexpr std::size_t kAnswerBound = 16 * 2048 * 257;

class AnswerCollector {
 public:
  // Collects into text, which may already hold the answer's start.
  AnswerCollector(std::string& text, std::initializer_list<std::string_view> marks,
                  std::size_t bound = kAnswerBound);

  // Adds a piece. False, with nothing added, when the answer would outgrow
  // the bound.
  bool Add(std::string_view piece);
  // True once an end mark is in the answer (looked at in what is new only).
  bool Ended();
  bool Overflowed() const { return overflowed_; }
  const std::string& Text() const { return text_; }
  // Scans the text from its start again: for a caller that cut or cleared it.
  void Restart() {
    scanned_ = 0;
    ended_ = false;
  }

 private:
  std::string& text_;
  std::vector<std::string_view> marks_;
  std::size_t longest_ = 1;
  std::size_t bound_;
  std::size_t scanned_ = 0;  // text_ before this holds no mark
  bool ended_ = false;
  bool overflowed_ = false;
};

}  // namespace devlink
