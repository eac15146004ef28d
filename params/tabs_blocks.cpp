// Placing the device-function area on the flash ROM blocks.
#include <cstdint>

#include "common/hexname.h"
#include "params/display.h"
#include "params/tabs.h"

namespace params {

std::string BLOCK_ARA_SUB(const std::string& cur, const std::string& start, const std::string& size,
                          const std::string& FR) {
  const auto step = static_cast<std::uint64_t>(common::HexToDbl(size));
  // Stepping by nothing would never pass the address.
  if (step == 0) return cur;
  // The block boundary is found by division, not by walking the blocks: a
  // one-byte block size over a large area took minutes. The address is
  // compared as text, as the boxes hold it, which orders the eight-digit
  // boundaries as numbers; the walk ended at the first boundary above the
  // address, or at the first that wrapped past FFFFFFFF.
  constexpr std::uint64_t kSpan = std::uint64_t{1} << 32;
  auto above = [&cur](std::uint64_t v) {
    return v >= kSpan || cur < Addr_Disp(static_cast<double>(v));
  };
  std::string c = start;
  if (!(cur < start)) {
    std::uint64_t v = (static_cast<std::uint64_t>(common::HexToDbl(start)) + step) % kSpan;
    const std::string first = Addr_Disp(static_cast<double>(v));
    // The first step is compared with the start as typed.
    if (!(first < start) && !above(v)) {
      std::uint64_t lo = v + 1, hi = kSpan;  // the lowest boundary value above the address
      while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (above(mid))
          hi = mid;
        else
          lo = mid + 1;
      }
      v += (lo - v + step - 1) / step * step;
      if (v >= kSpan) v -= kSpan;
    }
    c = Addr_Disp(static_cast<double>(v));
  }
  return FR == "F" ? Addr_Disp(common::HexToDbl(c) - static_cast<double>(step))
                   : Addr_Disp(common::HexToDbl(c) - 1);
}

std::string ParamTabs::BLOCK_ARA(const std::string& data, const std::string& FR) const {
  const std::string first = F_D6_F.Text();
  const std::string last = F_D6_S.Text();
  if (data < first || data > last) return FR == "F" ? first : last;
  for (int g = 0; g < blk1::kGroups; ++g) {
    const std::string start = G_STS(g).Text();
    const std::string size = G_BSZ(g).Text();
    if (g == blk1::kGroups - 1) return BLOCK_ARA_SUB(data, start, size, FR);
    if (start == data)
      return FR == "F" ? start : Addr_Disp(common::HexToDbl(start) + common::HexToDbl(size) - 1);
    const std::string next = G_STS(g + 1).Text();
    if (data > start && (next.empty() || data < next)) return BLOCK_ARA_SUB(data, start, size, FR);
  }
  return data;
}

}  // namespace params
