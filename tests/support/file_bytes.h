// A host file's bytes read and written whole, for tests that set up and check
// files byte for byte, and the permissions a file was given; a file's bytes
// that look like the link's own text.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The names in a folder, sorted; none when there is no such folder.
inline std::vector<std::string> Listing(const std::filesystem::path& where) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(where, ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Every path below a folder, relative to it and sorted.
inline std::vector<std::string> TreeListing(const std::filesystem::path& where) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(where, ec))
    out.push_back(std::filesystem::relative(e.path(), where).string());
  std::sort(out.begin(), out.end());
  return out;
}

// A file of `size` bytes: marks, refusals, attention keys and line endings
// of the link's own text among binary bytes, across a block boundary once
// the file is long enough.
inline std::string MarkedBytes(std::size_t size) {
  static const std::string kLooks = "[C]\r\n[D]\r\n%]@<\x1b[";
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i)
    out += i % 3 == 0 ? kLooks : std::string(1, static_cast<char>(i * 37 + 11));
  out.resize(size);
  return out;
}

// The permission bits of the file at p; -1 when there is none.
inline int ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The process's umask for one test's scope, and the earlier one back after.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// Each umask a new file is tried under, and the mode a plain create gives it.
struct UmaskCase {
  mode_t mask;
  int new_mode;
};
inline constexpr UmaskCase kUmaskCases[] = {{022, 0644}, {077, 0600}};

// The mode a host file had before it was replaced, and the one its
// replacement gets: its permission bits, never a set-id or sticky bit.
struct ReplacedModeCase {
  int before;
  int after;
};
inline constexpr ReplacedModeCase kReplacedModeCases[] = {
    {0640, 0640}, {06755, 0755}, {01777, 0777}, {04700, 0700}, {02750, 0750}};

}  // namespace testsupport
