// SHA-256, self-contained, for the salted hash of the parameter lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  // Ends the hash; the object must not be fed afterwards.
  Sha256Digest Final();

 private:
  void Block(const std::uint8_t* p);

  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buf_{};
  std::size_t used_ = 0;
  std::uint64_t total_ = 0;
};

Sha256Digest Sha256Of(std::string_view data);

// Lower-case hex of any byte sequence.
std::string HexLower(const std::uint8_t* bytes, std::size_t n);

// Equal sizes and contents, in a time that does not depend on where they
// differ.
bool ConstantTimeEqual(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

}  // namespace common
