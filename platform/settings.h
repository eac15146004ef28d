// The per-user settings store of the application "REMOTE": registry.ini in
// the per-user folder, one ini section per settings section, every value a
// string. Every write replaces the file atomically, so an interrupted write
// leaves the previous settings intact.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class SettingsStore {
 public:
  static constexpr const char* kAppName = "REMOTE";
  static constexpr const char* kFileName = "registry.ini";

  // user_dir is the per-user folder; it is created on the first write.
  explicit SettingsStore(std::filesystem::path user_dir);

  // The stored value, or def when the section or key is missing.
  std::string GetSetting(std::string_view section, std::string_view key,
                         std::string_view def = "") const;
  // Stores value. False, with the file unchanged, when the write failed or
  // the section or key name is unusable.
  bool SaveSetting(std::string_view section, std::string_view key, std::string_view value);

  const std::filesystem::path& file() const { return file_; }

  // Runs before a finished write takes the file's place; false abandons the
  // write. Lets tests interrupt a write at its most delicate moment.
  std::function<bool(const std::filesystem::path& tmp)> before_commit;

 private:
  std::filesystem::path dir_;
  std::filesystem::path file_;
};

}  // namespace platform
