// The lock password of the "Parameter Table 2" tab. It is a per-user
// setting kept only as a salted SHA-256 hash; while none is stored, the hash
// of the shipped password stands in, so that password works out of the box.
#pragma once

#include <string>
#include <string_view>

#include "platform/settings.h"

namespace scripts {

inline constexpr const char* kLockSection = "Lock";
inline constexpr const char* kLockKey = "Param_Table2";

class LockPassword {
 public:
  explicit LockPassword(platform::SettingsStore& settings) : settings_(settings) {}

  // The typed text is the password: every character, case-sensitive, no
  // trimming. A stored value that cannot be read matches nothing.
  bool Matches(std::string_view typed) const;
  // Stores the hash of a new password under a fresh random salt; false, with
  // the old one kept, when no salt could be had or the store refused.
  bool Change(std::string_view password);

  // "sha256$<salt hex>$<digest hex>" of the password under the salt.
  static std::string Record(std::string_view salt, std::string_view password);

 private:
  platform::SettingsStore& settings_;
};

}  // namespace scripts
