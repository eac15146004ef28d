// A client's names and host paths, checked before anything goes to the
// device: a name the device could not hold, or that its command line would
// not carry as one name, is refused with the method's own text.
#include <climits>
#include <filesystem>
#include <string>
#include <string_view>

#include "automation/methods.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"

namespace automation {

namespace {

// A host path this system cannot name: the whole or one of its names longer
// than the system takes.
bool Host_Path_Too_Long(std::string_view path) {
  if (path.size() >= PATH_MAX) return true;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    if (path.substr(0, slash).size() > NAME_MAX) return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

}  // namespace

const char* Name_Refusal(std::string_view name, const char* refusal, const char* too_long) {
  if (name.empty() || !common::FileName_Check(name)) return refusal;
  if (name.size() > common::kMaxDeviceName) return too_long ? too_long : refusal;
  return nullptr;
}

const char* Module_Name_Refusal(std::string_view name) {
  // The module dialog completes the name; the device holds it so.
  const std::size_t held = name.size() + (name.ends_with(".QIM") ? 0 : 4);
  if (const char* why =
          Name_Refusal(name, common::msg::kModuleNotFound, common::msg::kModuleNameTooLong))
    return why;
  return held > common::kMaxDeviceName ? common::msg::kModuleNameTooLong : nullptr;
}

const char* Save_Path_Refusal(const std::string& path) {
  if (path.empty() || common::Has_Control(path)) return common::msg::kFileNotFound;
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
  std::error_code ec;
  if (Host_Path_Refusal(folder, common::msg::kFolderPathError) ||
      !std::filesystem::is_directory(folder, ec))
    return common::msg::kFolderPathError;
  // The path stays the client's: another case names another host file. The
  // save gives the device the name in its own upper case.
  return Name_Refusal(path.substr(slash + 1), common::msg::kFileNameError);
}

const char* Pattern_Refusal(std::string_view pattern) {
  // Only a pattern no client means could be longer than every name it
  // matches; the lists are never refreshed for it.
  if (common::Has_Control(pattern) || pattern.size() > common::kMaxDeviceName)
    return common::msg::kFileNotFound;
  return nullptr;
}

const char* Host_Path_Refusal(std::string_view path, const char* refusal) {
  // A relative path would name a file in whatever folder the program was
  // started from, which no client can know.
  if (!path.starts_with('/') || Host_Path_Too_Long(path)) return refusal;
  return nullptr;
}

}  // namespace automation
