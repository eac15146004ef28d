// The simulated programmer's memories: the target's flash ROM and the buffer
// RAM. Both span the flash area of the table (Rom_First .. Rom_Last) and are
// addressed by device address, so a downloaded record, a dump line, a device
// function and the buffer editor all meet on the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devsim {

class Memory {
 public:
  static constexpr std::uint8_t kErased = 0xFF;

  // Sizes both images for first .. last (inclusive), erased. last < first
  // leaves them empty.
  void Reset(std::uint32_t first, std::uint32_t last);
  // Moves the images to first .. last, keeping the bytes of the addresses
  // both areas share; the new addresses are erased. Images never grow past
  // kMaxBytes, whatever area a table names.
  void Resize(std::uint32_t first, std::uint32_t last);
  static constexpr std::size_t kMaxBytes = 16u << 20;

  std::uint32_t first() const { return first_; }
  // Number of bytes each image holds.
  std::size_t size() const { return flash_.size(); }
  bool Contains(std::uint32_t address) const {
    return address >= first_ && address - first_ < flash_.size();
  }
  // Whole range address .. address + count - 1 inside the images.
  bool Contains(std::uint32_t address, std::size_t count) const;

  // Bytes at a device address; the address must be Contained.
  std::uint8_t& buffer(std::uint32_t address) { return buffer_[address - first_]; }
  std::uint8_t buffer(std::uint32_t address) const { return buffer_[address - first_]; }
  std::uint8_t& flash(std::uint32_t address) { return flash_[address - first_]; }
  std::uint8_t flash(std::uint32_t address) const { return flash_[address - first_]; }

  std::vector<std::uint8_t>& buffer_image() { return buffer_; }
  const std::vector<std::uint8_t>& buffer_image() const { return buffer_; }
  std::vector<std::uint8_t>& flash_image() { return flash_; }
  const std::vector<std::uint8_t>& flash_image() const { return flash_; }

 private:
  std::uint32_t first_ = 0;
  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace devsim
