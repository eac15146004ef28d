// The file system of a storage-model-2 programmer: a root, folders on three
// levels (the third level holds the control modules) and files in any folder.
//
// Description text, one entry a line, paths without the drive and with "\"
// between the names; a trailing "\" makes a folder, and the folders a path
// passes through are made as needed:
//   QIM\GROUP1\MVR_SAMPLE\DATA0001.HEX   (a file)
//   LOG\                               (a folder)
//   CONTROL.CMD
//   capacity 4        (entries one folder may hold; default 2048)
// Blank lines and lines starting with "#" are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devsim {

struct Config;

struct FsNode {
  FsNode() = default;
  FsNode(std::string name_, bool folder_, std::vector<FsNode> children_ = {})
      : name(std::move(name_)), folder(folder_), children(std::move(children_)) {}

  std::string name;
  bool folder = true;
  std::vector<FsNode> children;  // in the order they were made
  // A file's content and its time stamp "yyyy/mm/dd hh:mm:ss".
  std::vector<std::uint8_t> bytes;
  std::string stamp;
};

// A device path split into its names: ":\" gives none. False for a text
// without the ":\" or with an empty name.
bool SplitDevicePath(std::string_view path, std::vector<std::string>& names);

// A name one folder entry holds: 1 to 255 characters, not "." or "..", no
// control character and none of the separators \ / : and * ? " < > | ; , %.
bool EntryName(std::string_view name);

class FileSystem {
 public:
  static constexpr std::size_t kMaxFolderDepth = 3;
  static constexpr std::size_t kDefaultCapacity = 2048;

  // Replaces the whole tree. "" or what is wrong (the tree is then empty).
  std::string Load(std::string_view description);
  std::string Describe() const;

  // The folder at these names (none: the root), nullptr when missing.
  FsNode* Folder(const std::vector<std::string>& names);
  // The entry named name directly in folder (names compare without case).
  static FsNode* Child(FsNode& folder, std::string_view name);
  static bool Remove(FsNode& folder, std::string_view name);

  FsNode& root() { return root_; }
  const FsNode& root() const { return root_; }
  std::size_t capacity = kDefaultCapacity;

 private:
  std::string Add(const std::vector<std::string>& names, bool folder);
  FsNode root_;
};

// The default tree: the module path's three folders with the module folders
// beside the current one, the module's files in it, the control files in the
// root, a LOG folder and a USER folder holding a script file.
std::string DefaultFileSystem(const Config& config);

// Reads a description file into config.file_system; "" or what is wrong.
std::string LoadFileSystemFile(const std::string& path, Config& config);

}  // namespace devsim
