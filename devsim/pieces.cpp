#include "devsim/pieces.h"

#include <algorithm>

namespace devsim {
namespace {

struct Place {
  std::size_t at;
  std::size_t len;
};

// Where a host's reader decides: "[C]", "[D]", "%", CR and LF.
std::vector<Place> Places(std::string_view b) {
  std::vector<Place> out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b.compare(i, 3, "[C]") == 0 || b.compare(i, 3, "[D]") == 0) {
      out.push_back({i, 3});
      i += 2;
    } else if (b.compare(i, 2, "\r\n") == 0) {
      out.push_back({i, 2});
      ++i;
    } else if (b[i] == '%' || b[i] == '\r' || b[i] == '\n') {
      out.push_back({i, 1});
    }
  }
  return out;
}

}  // namespace

PieceCutter::PieceCutter(std::uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

std::uint32_t PieceCutter::Next() {
  // splitmix64: the same pieces on every platform for a seed.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

platform::Millis PieceCutter::Gap() {
  return kShortestGap + Below(static_cast<std::uint32_t>(kLongestGap - kShortestGap + 1));
}

std::vector<std::string> PieceCutter::Cut(std::string_view bytes) {
  std::vector<Place> places = Places(bytes);
  // The last places always (an answer's end mark is there), others at random.
  if (places.size() > kPlacesPerWrite) {
    const std::size_t keep_last = kPlacesPerWrite / 2;
    std::vector<Place> kept(places.end() - keep_last, places.end());
    for (std::size_t left = kPlacesPerWrite - keep_last; left > 0; --left) {
      const std::size_t pool = places.size() - keep_last;
      kept.push_back(places[Below(static_cast<std::uint32_t>(pool))]);
    }
    std::sort(kept.begin(), kept.end(), [](const Place& a, const Place& b) { return a.at < b.at; });
    places = std::move(kept);
  }
  // Bytes near a place go in small pieces, so that any split of it can come.
  std::vector<bool> near(bytes.size(), false);
  for (const Place& p : places) {
    const std::size_t from = p.at > kLargestSmall ? p.at - kLargestSmall : 0;
    const std::size_t to = std::min(bytes.size(), p.at + p.len + kLargestSmall);
    std::fill(near.begin() + static_cast<std::ptrdiff_t>(from),
              near.begin() + static_cast<std::ptrdiff_t>(to), true);
  }
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len;
    if (near[i]) {
      len = 1 + Below(kLargestSmall);
    } else {
      len = 1;
      while (i + len < bytes.size() && !near[i + len]) ++len;
    }
    len = std::min(len, bytes.size() - i);
    out.emplace_back(bytes.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace devsim
