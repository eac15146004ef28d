// The device's link as a buffer: what the device wrote, piece by piece, and
// whether it closed the link.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devsim/device.h"

namespace devsim::testlink {

class BufferLink final : public Link {
 public:
  void Write(std::string_view bytes) override {
    out += bytes;
    writes.emplace_back(bytes);
  }
  void Close() override { closed = true; }
  std::string Take() {
    writes.clear();
    return std::exchange(out, "");
  }

  std::string out;
  std::vector<std::string> writes;
  bool closed = false;
};

}  // namespace devsim::testlink
