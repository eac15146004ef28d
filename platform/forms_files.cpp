/*
 * Backs the drive, folder and file list boxes with the real file system. Each folder list keeps
 * its folder path in its state and turns it into a sorted list of names through Read, which
 * MoveTo, Refresh, SetPattern and form loading all call; Read always clears the selection. Paths
 * given by the caller are resolved against the current path and normalized before being stored, so
 * equal folders compare equal. Pattern matching and the home-folder lookup are free functions that
 * the list boxes and host dialogs share.
 */
#include "platform/forms_files.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace platform {

namespace fs = std::filesystem;
namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Case-insensitive order, with a shorter common prefix first. Names equal but for case fall back
// to byte order, so "A" sorts before "a" and the sort is deterministic.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return Lower(a[i]) < Lower(b[i]);
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// "?" matches any one character and letters compare without case. On a mismatch the last "*"
// absorbs one more character. For "*.txt" against "a.txt", "." fails on "a", so the scan restarts
// with n at "." and then matches to the end.
bool Glob(const char* p, const char* n) {
  // Iterative wildcard match with one backtrack point per "*".
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p && (*p == '?' || Lower(*p) == Lower(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  // Relative paths are rejected. The error_code overload turns a failed lookup into false rather
  // than an exception.
  return !path.empty() && fs::path(path).is_absolute() && fs::is_directory(path, ec);
}

std::string CurrentFolder() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  // Falls back to the root when the working directory cannot be read.
  return ec ? "/" : p.string();
}

// The absolute, normal form of path taken from base; throws when it names no
// folder.
std::string FolderPath(const std::string& base, const std::string& path) {
  fs::path p(path);
  if (p.is_relative()) p = fs::path(base) / p;
  // Resolves "." and ".." as text, without following links. Trailing slashes are then trimmed, so
  // "/a/b/" and "/a/b" store the same string, while "/" stays as it is.
  p = p.lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  std::error_code ec;
  if (s.empty() || !fs::is_directory(s, ec)) throw ControlError("Path not found: " + path);
  return s;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Avoids a double slash when the folder is the root.
  return folder == "/" ? "/" + name : folder + "/" + name;
}

template <class Keep>
std::vector<std::string> ListFolder(const std::string& folder, Keep keep) {
  std::vector<std::string> names;
  std::error_code ec;
  // An iteration error ends the listing and keeps the names gathered so far. Each entry gets its
  // own error_code, so a failed type query only drops that entry.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code type_ec;
    if (keep(it->path(), name, type_ec)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

}  // namespace

// Patterns are tried left to right, and an empty patterns string matches nothing. For "*.txt;
// *.md" and "Notes.MD", the second pattern trims to "*.md" and matches because case is ignored.
bool MatchesFilePattern(const std::string& name, const std::string& patterns) {
  std::size_t from = 0;
  for (;;) {
    std::size_t semi = patterns.find(';', from);
    // Blanks around a pattern are the list's layout, not part of the name.
    std::string_view v = std::string_view(patterns).substr(
        from, semi == std::string::npos ? std::string::npos : semi - from);
    // When v is all blanks, find_first_not_of gives npos; min clamps it so v becomes empty.
    v.remove_prefix(std::min(v.find_first_not_of(' '), v.size()));
    v.remove_suffix(v.size() - (v.find_last_not_of(' ') + 1));
    const std::string p(v);
    // "*.*" is special-cased because Glob would demand a dot, so names without one would not
    // match. Empty segments such as ";;" match nothing.
    if (p == "*.*" || (!p.empty() && Glob(p.c_str(), name.c_str()))) return true;
    if (semi == std::string::npos) return false;
    from = semi + 1;
  }
}

// ---------------------------------------------------------------- DriveListBox

DriveListBox::DriveListBox(Form& form, std::string name, int index)
    : Control(form, ControlKind::kDriveListBox, std::move(name), index) {}

std::string DriveListBox::Drive() const {
  Touch();
  return "/";
}

void DriveListBox::SetDrive(const std::string& drive) {
  Touch();
  if (drive != "/") throw ControlError("Device unavailable: " + drive);
}

int DriveListBox::ListCount() const {
  Touch();
  return 1;
}

std::string DriveListBox::List(int index) const {
  Touch();
  return index == 0 ? "/" : "";
}

int DriveListBox::ListIndex() const {
  Touch();
  return 0;
}

void DriveListBox::UserSelect(int index) {
  // Index 0, the only entry, just takes focus; nothing is raised.
  if (AcceptsInput() && index == 0) FocusForInput();
}

// ---------------------------------------------------------------- FolderListControl

template <class State>
FolderListControl<State>::FolderListControl(Form& form, ControlKind kind, std::string name,
                                            int index)
    : ListControl<State>(form, kind, std::move(name), index) {
  // Only the path is set here; the list stays empty until Read runs from FormLoaded, MoveTo or
  // Refresh.
  this->s_.path = CurrentFolder();
}

template <class State>
std::string FolderListControl<State>::Path() const {
  this->Touch();
  return this->s_.path;
}

template <class State>
bool FolderListControl<State>::MoveTo(const std::string& path) {
  this->Touch();
  // If FolderPath throws, the stored path and list are left untouched.
  std::string folder = FolderPath(this->s_.path, path);
  const bool changed = folder != this->s_.path;
  this->s_.path = std::move(folder);
  // Rereads and reports kPath even when the folder is the same. Only the return value tells
  // callers whether to raise their change event.
  Read();
  this->Changed(Prop::kPath);
  return changed;
}

template <class State>
void FolderListControl<State>::Refresh() {
  this->Touch();
  Read();
  this->Changed(Prop::kItems);
}

// Explicit instantiations let both list boxes link against these member definitions, which live
// only in this file.
template class FolderListControl<control_state::DirListBox>;
template class FolderListControl<control_state::FileListBox>;

// ---------------------------------------------------------------- DirListBox

DirListBox::DirListBox(Form& form, std::string name, int index)
    : FolderListControl(form, ControlKind::kDirListBox, std::move(name), index) {}

void DirListBox::Read() {
  s_.items = ListFolder(s_.path, [](const fs::path& p, const std::string&, std::error_code& ec) {
    return fs::is_directory(p, ec);
  });
  // A list_index of -1 selects the folder itself.
  s_.list_index = -1;
}

void DirListBox::SetPath(const std::string& path) {
  if (MoveTo(path)) Raise(OnChange);
}

std::string DirListBox::List(int index) const {
  Touch();
  if (index >= 0) return HasItem(index) ? JoinPath(s_.path, s_.items[index]) : "";
  fs::path p(s_.path);
  // Climbs one parent per step below -1. For "/home/u", List(-3) gives "/" and List(-4) gives "",
  // because the root check comes before each climb.
  for (int up = -1; up > index; --up) {
    if (p == p.root_path()) return "";
    p = p.parent_path();
  }
  return p.string();
}

void DirListBox::UserClick(int index) {
  // Index -1 is accepted because it stands for the folder itself. Click is raised even when the
  // index does not change.
  if (!AcceptsInput() || (index != -1 && !HasItem(index))) return;
  FocusForInput();
  if (s_.list_index != index) {
    s_.list_index = index;
    Changed(Prop::kListIndex);
  }
  Raise(OnClick);
}

void DirListBox::UserOpen(int index) {
  if (!AcceptsInput()) return;
  // List returns an absolute path or "", so out-of-range and beyond-root entries are ignored here.
  std::string target = List(index);
  if (target.empty()) return;
  FocusForInput();
  SetPath(target);
}

// ---------------------------------------------------------------- FileListBox

FileListBox::FileListBox(Form& form, std::string name, int index)
    : FolderListControl(form, ControlKind::kFileListBox, std::move(name), index) {}

void FileListBox::Read() {
  const std::string pattern = s_.pattern;
  s_.items = ListFolder(
      s_.path, [&pattern](const fs::path& p, const std::string& name, std::error_code& ec) {
        // is_regular_file follows symbolic links, so links to files are listed and folders are
        // not.
        return fs::is_regular_file(p, ec) && MatchesFilePattern(name, pattern);
      });
  s_.list_index = -1;
}

void FileListBox::SetPath(const std::string& path) {
  if (MoveTo(path)) Raise(OnPathChange);
}

std::string FileListBox::Pattern() const {
  Touch();
  return s_.pattern;
}

// Always rereads, clears the selection and reports kPattern. PatternChange fires only when the
// text differs.
void FileListBox::SetPattern(const std::string& pattern) {
  Touch();
  const bool changed = pattern != s_.pattern;
  s_.pattern = pattern;
  Read();
  Changed(Prop::kPattern);
  if (changed) Raise(OnPatternChange);
}

void FileListBox::SetListIndex(int index) {
  Touch();
  // Only -1 or an existing item is valid. Setting the same index returns before Click.
  if (index != -1 && !HasItem(index)) throw ControlError("Invalid ListIndex for " + Name());
  if (s_.list_index == index) return;
  s_.list_index = index;
  Changed(Prop::kListIndex);
  Raise(OnClick);
}

std::string FileListBox::FileName() const {
  Touch();
  return Current();
}

void FileListBox::UserSelect(int index) {
  if (!AcceptsInput() || !HasItem(index)) return;
  FocusForInput();
  // Going through SetListIndex makes an operator selection fire Click the same way a program one
  // does.
  if (s_.list_index != index) SetListIndex(index);
}

void FileListBox::UserDblClick(int index) {
  if (!AcceptsInput() || !HasItem(index)) return;
  // Selecting first means FileName already reports this entry when the DblClick handler runs.
  UserSelect(index);
  Raise(OnDblClick);
}

std::string StartFolder() {
  // HOME is used only when it is an absolute path to an existing folder.
  if (const char* home = std::getenv("HOME"); home && IsFolder(home)) return home;
  // sysconf may return -1 when there is no fixed limit, so 16384 bytes is used then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r can return 0 with found null when the user has no entry, so both are checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      IsFolder(found->pw_dir))
    return found->pw_dir;
  return "/";
}

}  // namespace platform
