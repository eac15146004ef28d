/*
 * Checks the SHA-256 helpers against published digests, against input lengths on either side of
 * the one-block padding limit, and against a million bytes fed in uneven pieces, comparing each as
 * lowercase hex; it also checks the byte comparison at both ends of a buffer.
 */
#include "common/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Renders a digest as lowercase hex, so a mismatch prints readably beside the expected string.
std::string Hex(const common::Sha256Digest& d) { return common::HexLower(d.data(), d.size()); }

// Published vectors, and lengths either side of the padding boundaries.
TEST(Sha256, KnownVectors) {
  // SHA-256 padding needs one 0x80 byte and an 8-byte length, so 55 bytes is the longest input
  // that fits one 64-byte block; 56, 63, 64 and 65 each need a second block.
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Hex(common::Sha256Of(c.input)), c.digest) << c.input.size() << " bytes";
}

// Fed in uneven pieces, the hash is that of the whole.
TEST(Sha256, MillionAInPieces) {
  common::Sha256 s;
  // 997 does not divide one million: 1003 full pieces make 999991 bytes and a last piece of 9
  // bytes, so buffered bytes straddle block edges on most calls.
  const std::string chunk(997, 'a');
  std::size_t left = 1000000;
  while (left > 0) {
    const std::size_t n = std::min(left, chunk.size());
    s.Update(chunk.data(), n);
    left -= n;
  }
  EXPECT_EQ(Hex(s.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, ConstantTimeEqual) {
  const std::uint8_t a[4] = {1, 2, 3, 4};
  const std::uint8_t b[4] = {1, 2, 3, 5};
  const std::uint8_t c[4] = {0, 2, 3, 4};
  EXPECT_TRUE(common::ConstantTimeEqual(a, a, 4));
  EXPECT_FALSE(common::ConstantTimeEqual(a, b, 4));
  EXPECT_FALSE(common::ConstantTimeEqual(a, c, 4));
}

}  // namespace
