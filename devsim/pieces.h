// Cuts what the device writes into the pieces a serial line or a loaded
// socket hands over: small pieces around the places a host's reader decides
// on (an end mark, a "%", a line ending), larger ones between them. The cut
// points and the gaps come from a seed, so a run can be repeated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop.h"

namespace devsim {

class PieceCutter {
 public:
  explicit PieceCutter(std::uint32_t seed);

  std::vector<std::string> Cut(std::string_view bytes);
  // The time from one piece to the next.
  platform::Millis Gap();

  static constexpr std::size_t kLargestSmall = 7;
  static constexpr platform::Millis kShortestGap = 1;
  static constexpr platform::Millis kLongestGap = 3;
  // Places cut small in one write; a long file's lines would otherwise make
  // thousands of pieces.
  static constexpr std::size_t kPlacesPerWrite = 12;

 private:
  std::uint32_t Next();
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

  std::uint64_t state_;
};

}  // namespace devsim
