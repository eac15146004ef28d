// Placing the device-function area on the flash ROM blocks.
#include "common/hexname.h"
#include "params/display.h"
#include "params/tabs.h"

namespace params {

std::string BLOCK_ARA_SUB(const std::string& cur, const std::string& start, const std::string& size,
                          const std::string& FR) {
  const double step = common::HexToDbl(size);
  // Stepping by nothing would never pass the address.
  if (step == 0) return cur;
  std::string c = start;
  while (!(cur < c)) {
    const std::string n = Addr_Disp(common::HexToDbl(c) + step);
    const bool wrapped = n < c;
    c = n;
    if (wrapped) break;
  }
  return FR == "F" ? Addr_Disp(common::HexToDbl(c) - step) : Addr_Disp(common::HexToDbl(c) - 1);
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
