/*
 * Builds, moves and bounds-checks the two equal-sized byte images of Memory. Reset makes both
 * erased over an inclusive range, Resize rebuilds them over a new range and copies back the bytes
 * of every address the old and new ranges share, and Contains decides whether a range of bytes
 * fits.
 */
#include "devsim/memory.h"

#include <algorithm>
#include <utility>

namespace devsim {

namespace {

// Counts the inclusive range, capped at kMaxBytes: 0x1000 .. 0x1FFF gives 0x1000 bytes, and last <
// first gives 0. The cast before adding 1 keeps 0 .. 0xFFFFFFFF from wrapping to 0.
std::size_t Span(std::uint32_t first, std::uint32_t last) {
  if (last < first) return 0;
  return std::min<std::size_t>(static_cast<std::size_t>(last - first) + 1, Memory::kMaxBytes);
}

}  // namespace

void Memory::Reset(std::uint32_t first, std::uint32_t last) {
  first_ = first;
  std::size_t n = Span(first, last);
  flash_.assign(n, kErased);
  buffer_.assign(n, kErased);
}

void Memory::Resize(std::uint32_t first, std::uint32_t last) {
  if (first == first_ && Span(first, last) == flash_.size()) return;
  // The old images are moved out so that Reset can build fresh erased ones, and each kept byte is
  // then read from the old object by its device address.
  Memory old = std::move(*this);
  Reset(first, last);
  for (std::size_t i = 0; i < flash_.size(); ++i) {
    const std::uint32_t address = first_ + static_cast<std::uint32_t>(i);
    if (!old.Contains(address)) continue;
    flash_[i] = old.flash(address);
    buffer_[i] = old.buffer(address);
  }
}

bool Memory::Contains(std::uint32_t address, std::size_t count) const {
  // The range may start right at the end only when count is 0. Subtracting before comparing keeps
  // address + count from overflowing.
  if (address < first_ || address - first_ > flash_.size()) return false;
  return count <= flash_.size() - (address - first_);
}

}  // namespace devsim
