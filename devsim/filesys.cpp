/*
 * Holds the folder tree and converts it to and from the line description. Load splits each line
 * with Split and passes the names to Add, which walks down from the root and makes missing folders
 * on the way. The first bad line empties the tree. Describe writes the tree back in that line
 * form. DefaultFileSystem builds description text for the Config, and LoadFileSystemFile checks
 * such text before storing it there.
 */
#include "devsim/filesys.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "devsim/device.h"

namespace devsim {
namespace {

// Compares byte by byte after toupper, taking each byte as unsigned char as toupper requires, so
// "log" matches "LOG".
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

// Empty pieces are kept: "A\B" gives {"A","B"}, "" gives {""} and "A\" gives {"A",""}, so callers
// see the empty name and can refuse it.
std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t sep = text.find('\\');
    out.emplace_back(text.substr(0, sep));
    if (sep == std::string_view::npos) return out;
    text.remove_prefix(sep + 1);
  }
}

// Each folder's line (its path and a trailing backslash) comes before the lines of what it holds,
// which is the form Load reads; bytes and stamps are not written.
void DescribeInto(const FsNode& folder, const std::string& prefix, std::string& out) {
  for (const FsNode& n : folder.children) {
    if (n.folder) {
      out += prefix + n.name + "\\\n";
      DescribeInto(n, prefix + n.name + "\\", out);
    } else {
      out += prefix + n.name + "\n";
    }
  }
}

}  // namespace

bool EntryName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view("\\/:*?\"<>|;,%").find(ch) != std::string_view::npos) return false;
  }
  return true;
}

bool SplitDevicePath(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  if (path.substr(0, 2) != ":\\") return false;
  path.remove_prefix(2);
  if (path.empty()) return true;
  names = Split(path);
  for (const std::string& n : names)
    if (n.empty()) return false;
  return true;
}

FsNode* FileSystem::Child(FsNode& folder, std::string_view name) {
  for (FsNode& n : folder.children)
    if (SameName(n.name, name)) return &n;
  return nullptr;
}

bool FileSystem::Remove(FsNode& folder, std::string_view name) {
  auto it = std::find_if(folder.children.begin(), folder.children.end(),
                         [name](const FsNode& n) { return SameName(n.name, name); });
  if (it == folder.children.end()) return false;
  folder.children.erase(it);
  return true;
}

// An empty list gives the root; the walk stops with nullptr at the first missing name or at a name
// that is a file.
FsNode* FileSystem::Folder(const std::vector<std::string>& names) {
  FsNode* at = &root_;
  for (const std::string& name : names) {
    at = Child(*at, name);
    if (!at || !at->folder) return nullptr;
  }
  return at;
}

std::string FileSystem::Add(const std::vector<std::string>& names, bool folder) {
  if (names.empty()) return "an empty path";
  // Folders may be three names deep and files one more, since a file may sit in a third-level
  // folder: four names are refused as a folder but accepted as a file.
  if (names.size() > kMaxFolderDepth + (folder ? 0 : 1)) return "too deep";
  FsNode* at = &root_;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    const std::string& name = names[i];
    if (name.empty()) return "an empty name";
    FsNode* next = Child(*at, name);
    if (!next) {
      if (at->children.size() >= capacity) return "folder full";
      at->children.push_back(FsNode{name, !last || folder, {}});
      next = &at->children.back();
    } else if (!next->folder && (!last || folder)) {
      return name + " is a file";
    } else if (last && next->folder != folder) {
      return name + " is a folder";
    }
    at = next;
  }
  return "";
}

std::string FileSystem::Load(std::string_view description) {
  // Both the tree and the capacity are reset first, so a "capacity" line only limits the entries
  // made by the lines after it.
  root_ = FsNode{};
  capacity = kDefaultCapacity;
  std::size_t line_no = 0;
  while (!description.empty()) {
    const std::size_t nl = description.find('\n');
    std::string_view line = description.substr(0, nl);
    description = nl == std::string_view::npos ? std::string_view() : description.substr(nl + 1);
    ++line_no;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string error;
    if (line.substr(0, 9) == "capacity ") {
      const std::string n(line.substr(9));
      char* end = nullptr;
      // The number must fill the rest of the line and be at least 1, so "capacity 4x" and
      // "capacity 0" are refused.
      const long v = std::strtol(n.c_str(), &end, 10);
      if (*end != '\0' || v < 1)
        error = "bad capacity";
      else
        capacity = static_cast<std::size_t>(v);
    } else {
      const bool folder = line.back() == '\\';
      if (folder) line.remove_suffix(1);
      error = Add(Split(line), folder);
    }
    if (!error.empty()) {
      // On error only the tree is emptied; the capacity keeps the last value read.
      root_ = FsNode{};
      return "line " + std::to_string(line_no) + ": " + error;
    }
  }
  return "";
}

std::string FileSystem::Describe() const {
  std::string out;
  DescribeInto(root_, "", out);
  return out;
}

std::string DefaultFileSystem(const Config& c) {
  std::string out;
  std::vector<std::string> names;
  if (!c.module_path.empty()) names = Split(c.module_path);
  if (names.size() == 3) {
    const std::string parent = names[0] + "\\" + names[1] + "\\";
    for (const std::string& m : c.module_folders) out += parent + m + "\\\n";
    out += c.module_path + "\\\n";
    for (const std::string& f : c.module_files) out += c.module_path + "\\" + f + "\n";
  }
  out += "LOG\\\nUSER\\\nUSER\\START.QSV\nUSER\\TOOLS\\\n";
  for (const std::string& f : c.control_files) out += f + "\n";
  return out;
}

std::string LoadFileSystemFile(const std::string& path, Config& config) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  std::ostringstream text;
  text << in.rdbuf();
  // The text is parsed only to check it: the Config keeps the raw text, and only when it loads
  // without error.
  FileSystem check;
  std::string error = check.Load(text.str());
  if (!error.empty()) return path + ": " + error;
  config.file_system = text.str();
  return "";
}

}  // namespace devsim
