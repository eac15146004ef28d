#include "devsim/memory.h"

namespace devsim {

void Memory::Reset(std::uint32_t first, std::uint32_t last) {
  first_ = first;
  std::size_t n = last >= first ? static_cast<std::size_t>(last - first) + 1 : 0;
  flash_.assign(n, kErased);
  buffer_.assign(n, kErased);
}

bool Memory::Contains(std::uint32_t address, std::size_t count) const {
  if (address < first_ || address - first_ > flash_.size()) return false;
  return count <= flash_.size() - (address - first_);
}

}  // namespace devsim
