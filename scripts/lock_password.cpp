/*
 * Stores and checks the tab lock password as a salted SHA-256 record in the per-user settings.
 * Record builds "scheme$salt-hex$digest-hex" from Hash, the digest of the salt followed by the
 * password. Change writes such a record under a fresh random salt. Matches reads the record
 * (kShipped is the default handed to GetSetting), splits it at its first two dollar signs, decodes
 * both hex parts with Unhex and compares the digests.
 */
#include "scripts/lock_password.h"

#include <array>
#include <cstdint>
#include <optional>

#include "common/sha256.h"
#include "platform/random.h"

namespace scripts {

namespace {

// 16 salt bytes become 32 hex characters in the record.
constexpr std::size_t kSaltBytes = 16;
constexpr std::string_view kScheme = "sha256";

// The shipped password under a fixed salt.
constexpr const char* kShipped =
    "sha256$2b01bc355b262d0cd26328f06033145b$"
    "72092bb6e8807e7789c60ced7106da53aa2d10cb2abd25b493e4205ffa0908f2";

// Accepts only lowercase hex, matching HexLower in Record; an odd length or any other character
// yields nullopt. Example: "0aff" gives the bytes 0x0a and 0xff.
std::optional<std::string> Unhex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

// Salt first, then password, in one digest; Record and Matches both go through here, so their
// order always agrees.
common::Sha256Digest Hash(std::string_view salt, std::string_view password) {
  common::Sha256 s;
  s.Update(salt);
  s.Update(password);
  return s.Final();
}

}  // namespace

std::string LockPassword::Record(std::string_view salt, std::string_view password) {
  const common::Sha256Digest d = Hash(salt, password);
  const auto* s = reinterpret_cast<const std::uint8_t*>(salt.data());
  return std::string(kScheme) + "$" + common::HexLower(s, salt.size()) + "$" +
         common::HexLower(d.data(), d.size());
}

bool LockPassword::Matches(std::string_view typed) const {
  const std::string record = settings_.GetSetting(kLockSection, kLockKey, kShipped);
  // Example: for a record starting "sha256$", a is 6, and the salt hex runs from 7 up to the
  // second dollar b.
  const std::size_t a = record.find('$');
  const std::size_t b = a == std::string::npos ? a : record.find('$', a + 1);
  // Fewer than two dollar signs, or another scheme before the first, fails; a further dollar would
  // land in the digest part and fail Unhex.
  if (b == std::string::npos || std::string_view(record).substr(0, a) != kScheme) return false;
  const std::optional<std::string> salt = Unhex(std::string_view(record).substr(a + 1, b - a - 1));
  const std::optional<std::string> want = Unhex(std::string_view(record).substr(b + 1));
  // An empty salt, or a digest not of SHA-256 length, matches nothing.
  if (!salt || salt->empty() || !want || want->size() != common::Sha256Digest{}.size())
    return false;
  const common::Sha256Digest got = Hash(*salt, typed);
  return common::ConstantTimeEqual(got.data(), reinterpret_cast<const std::uint8_t*>(want->data()),
                                   got.size());
}

bool LockPassword::Change(std::string_view password) {
  std::array<char, kSaltBytes> salt;
  // When no random bytes can be had, nothing is written and the stored record stays as it was.
  if (!platform::RandomBytes(salt.data(), salt.size())) return false;
  return settings_.SaveSetting(kLockSection, kLockKey,
                               Record(std::string_view(salt.data(), salt.size()), password));
}

}  // namespace scripts
