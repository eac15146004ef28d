// The folder commands of storage model 2 and the purge-all commands of every
// storage model.
//
// "UC00" CR "U" CR opens a listing: the host then sends a device path and
// CR (not echoed), and the device answers CR LF, one line per entry ("+"
// and the name for a folder, a blank and the name for a file), CR LF and
// "[C]" (or CR LF and its refusal); "-" closes the dialogue with "[C]". "UC10" to "UC13", "UC22",
// "UC23", "UC40" and "UC41" carry a path or a text after the word; "UC70"
// answers the DOS area size ending in "[C]". "UF7" and "UF9" want one more
// CR to confirm.
#include "devsim/folder_cmd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "devsim/filesys.h"

namespace devsim {
namespace {

const char kNoFolder[] = "301:Folder not found";
const char kExists[] = "302:Already exists";
const char kPathError[] = "303:Path Error";
const char kFull[] = "304:Folder Full";
const char kNoFile[] = "305:File not found";
const char kInUse[] = "306:Current Module";
const char kTextError[] = "307:Text Error";
constexpr std::size_t kDisplayChars = 16;
const char kDosArea[] = "DOS AREA 0000100000/0004000000";

std::vector<std::string> ModuleNames(const Config& c) {
  std::vector<std::string> names;
  if (c.module_path.empty() || !SplitDevicePath(":\\" + c.module_path, names)) names.clear();
  return names;
}

// The name lists the table answers carry follow the tree on storage model 2.
void SyncLists(Device& d) {
  if (d.config().generation != 2) return;
  Config& c = d.config();
  FileSystem& fs = d.state().files;
  c.control_files.clear();
  for (const FsNode& n : fs.root().children)
    if (!n.folder) c.control_files.push_back(n.name);
  c.module_files.clear();
  c.module_folders.clear();
  std::vector<std::string> names = ModuleNames(c);
  if (names.size() != 3) return;
  if (const FsNode* m = fs.Folder(names))
    for (const FsNode& n : m->children)
      if (!n.folder) c.module_files.push_back(n.name);
  names.pop_back();
  if (const FsNode* p = fs.Folder(names))
    for (const FsNode& n : p->children)
      if (n.folder) c.module_folders.push_back(n.name);
}

std::string Listing(const FsNode& folder) {
  std::string out = "\r\n";
  bool first = true;
  for (const FsNode& n : folder.children) {
    if (!first) out += "\r\n";
    first = false;
    out += (n.folder ? "+" : " ") + n.name;
  }
  return out + "\r\n[C]";
}

void RunListing(Device& d) {
  auto path = std::make_shared<std::string>();
  auto listed = std::make_shared<bool>(false);
  d.Capture([&d, path, listed](char c) {
    if (*listed) {
      if (c == '-')
        d.End("[C]");
      else
        d.Fail(kPathError);
      return;
    }
    if (c != '\r') {
      *path += c;
      return;
    }
    // The path is taken with a CR LF, whatever follows.
    std::vector<std::string> names;
    FsNode* folder = nullptr;
    if (!SplitDevicePath(*path, names) || names.size() > FileSystem::kMaxFolderDepth) {
      d.Answer("\r\n");
      d.Fail(kPathError);
      return;
    }
    folder = d.state().files.Folder(names);
    if (!folder) {
      d.Answer("\r\n");
      d.Fail(kNoFolder);
      return;
    }
    *listed = true;
    d.Marked(Listing(*folder), "\r\n");
  });
}

// The folder that holds the last name of path, with that name; the
// error text when the path cannot name an entry.
std::string Parent(Device& d, const std::string& path, FsNode*& parent, std::string& name,
                   std::size_t max_depth) {
  std::vector<std::string> names;
  if (!SplitDevicePath(path, names) || names.empty() || names.size() > max_depth) return kPathError;
  name = names.back();
  names.pop_back();
  parent = d.state().files.Folder(names);
  return parent ? "" : kNoFolder;
}

// Ends a command: "[C]" when error is "", else the refusal.
void Simple(Device& d, const std::string& error) {
  if (!error.empty()) {
    d.Fail(error);
    return;
  }
  SyncLists(d);
  d.Complete();
}

// The current module lies in the folder, or is it.
bool Holds(const std::string& module, const std::string& folder) {
  std::vector<std::string> m, f;
  if (!SplitDevicePath(":\\" + module, m) || !SplitDevicePath(folder, f)) return false;
  if (f.size() > m.size()) return false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    FsNode probe;
    probe.children.push_back(FsNode{m[i], true, {}});
    if (!FileSystem::Child(probe, f[i])) return false;
  }
  return true;
}

std::string Select(Device& d, const std::string& path) {
  std::vector<std::string> names;
  if (!SplitDevicePath(path, names) || names.size() != 3) return kPathError;
  if (!d.state().files.Folder(names)) return kNoFolder;
  d.config().module_path = path.substr(2);
  d.config().module_name = names.back();
  return "";
}

// The folder at names, made with the folders on the way to it as needed;
// "" or why it cannot be.
std::string MakeFolders(Device& d, const std::vector<std::string>& names, FsNode*& folder) {
  folder = &d.state().files.root();
  for (const std::string& name : names) {
    FsNode* next = FileSystem::Child(*folder, name);
    if (next && !next->folder) return kPathError;
    if (!next) {
      if (folder->children.size() >= d.state().files.capacity) return kFull;
      folder->children.push_back(FsNode{name, true, {}});
      next = &folder->children.back();
    }
    folder = next;
  }
  return "";
}

// Runs a change of the tree that either completes or leaves the tree as it
// was.
std::string Whole(Device& d, const std::function<std::string()>& change) {
  const FsNode before = d.state().files.root();
  std::string error = change();
  if (!error.empty()) d.state().files.root() = before;
  return error;
}

// The folders on the way to a new folder are made with it.
std::string Create(Device& d, const std::string& path) {
  std::vector<std::string> names;
  if (!SplitDevicePath(path, names) || names.empty() || names.size() > FileSystem::kMaxFolderDepth)
    return kPathError;
  return Whole(d, [&]() -> std::string {
    const std::string name = names.back();
    names.pop_back();
    FsNode* parent = nullptr;
    std::string error = MakeFolders(d, names, parent);
    if (!error.empty()) return error;
    if (FileSystem::Child(*parent, name)) return kExists;
    if (parent->children.size() >= d.state().files.capacity) return kFull;
    parent->children.push_back(FsNode{name, true, {}});
    return "";
  });
}

std::string Delete(Device& d, const std::string& path) {
  FsNode* parent = nullptr;
  std::string name;
  std::string error = Parent(d, path, parent, name, FileSystem::kMaxFolderDepth);
  if (!error.empty()) return error;
  FsNode* folder = FileSystem::Child(*parent, name);
  if (!folder || !folder->folder) return kNoFolder;
  if (!d.config().module_path.empty() && Holds(d.config().module_path, path)) return kInUse;
  FileSystem::Remove(*parent, name);
  return "";
}

// Puts what source holds into target: a folder of the same name on both
// sides is merged, anything else of the same name is replaced.
std::string Merge(const FsNode& source, FsNode& target, std::size_t capacity) {
  for (const FsNode& n : source.children) {
    FsNode* there = FileSystem::Child(target, n.name);
    if (!there) {
      if (target.children.size() >= capacity) return kFull;
      target.children.push_back(n);
    } else if (there->folder && n.folder) {
      std::string error = Merge(n, *there, capacity);
      if (!error.empty()) return error;
    } else {
      *there = n;
    }
  }
  return "";
}

// A folder with everything in it onto a folder of the same depth, which is
// made as needed.
std::string Copy(Device& d, const std::string& args) {
  const std::size_t slash = args.find('/');
  if (slash == std::string::npos) return kPathError;
  const std::string from = args.substr(0, slash), to = args.substr(slash + 1);
  std::vector<std::string> src, dst;
  if (!SplitDevicePath(from, src) || !SplitDevicePath(to, dst) || src.empty() ||
      src.size() != dst.size() || src.size() > FileSystem::kMaxFolderDepth)
    return kPathError;
  const FsNode* source = d.state().files.Folder(src);
  if (!source) return kNoFolder;
  const FsNode copy = *source;
  return Whole(d, [&]() -> std::string {
    FsNode* target = nullptr;
    std::string error = MakeFolders(d, dst, target);
    if (!error.empty()) return error;
    return Merge(copy, *target, d.state().files.capacity);
  });
}

std::string PurgeFile(Device& d, const std::string& path) {
  FsNode* parent = nullptr;
  std::string name;
  std::string error = Parent(d, path, parent, name, FileSystem::kMaxFolderDepth + 1);
  if (!error.empty()) return error;
  FsNode* file = FileSystem::Child(*parent, name);
  if (!file || file->folder) return kNoFile;
  FileSystem::Remove(*parent, name);
  return "";
}

void PurgeFiles(FsNode& folder) {
  std::erase_if(folder.children, [](const FsNode& n) { return !n.folder; });
}

std::string PurgeAll(Device& d, const std::string& path) {
  std::vector<std::string> names;
  if (!SplitDevicePath(path, names) || names.size() > FileSystem::kMaxFolderDepth)
    return kPathError;
  FsNode* folder = d.state().files.Folder(names);
  if (!folder) return kNoFolder;
  PurgeFiles(*folder);
  return "";
}

std::string Display(Device& d, int line, const std::string& text) {
  if (text.size() > kDisplayChars) return kTextError;
  d.state().display[line] = text;
  return "";
}

// "UF7": every file of the current area; "UF9": every control file.
void PurgeArea(Device& d, bool control) {
  Config& c = d.config();
  if (c.generation == 2) {
    FsNode* folder = &d.state().files.root();
    if (!control) {
      const std::vector<std::string> names = ModuleNames(c);
      folder = names.size() == 3 ? d.state().files.Folder(names) : nullptr;
      if (!folder) {
        d.Fail(kNoFolder);
        return;
      }
    }
    PurgeFiles(*folder);
    SyncLists(d);
  } else if (control) {
    c.control_files.clear();
  } else {
    c.module_files.clear();
    if (c.generation == 1 && c.kind != 'D') c.control_files.clear();
  }
  d.Complete();
}

void RegisterPurgeArea(Device& device, const char* word, bool control) {
  device.Register('U', word, [control](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    d.Capture([&d, control](char c) {
      if (c != '\r') {
        d.Reject();
        return;
      }
      d.Echo(c);
      PurgeArea(d, control);
    });
  });
}

using TextCommand = std::string (*)(Device&, const std::string&);

void RegisterPathCommand(Device& device, const char* word, TextCommand fn) {
  device.RegisterText('U', word,
                      [fn](Device& d, const Command& cmd) { Simple(d, fn(d, cmd.args)); });
}

void RegisterDisplayLine(Device& device, const char* word, int line) {
  device.RegisterText('U', word, [line](Device& d, const Command& cmd) {
    const std::string error = Display(d, line, cmd.args);
    const platform::Millis accept_ms = d.config().qsv.display_accept_ms;
    if (!error.empty() || accept_ms < 0) {
      Simple(d, error);
      return;
    }
    d.Accept();
    d.After(accept_ms, [&d] { d.Complete(); });
  });
}

}  // namespace

void RegisterFolderCommands(Device& device) {
  Device& d0 = device;
  const std::string description =
      d0.config().file_system.empty() ? DefaultFileSystem(d0.config()) : d0.config().file_system;
  // The lists of the Config stay as given until the tree changes.
  d0.state().files.Load(description);

  device.Register('U', "C00", [](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    RunListing(d);
  });
  RegisterPathCommand(device, "C10", Select);
  RegisterPathCommand(device, "C11", Create);
  RegisterPathCommand(device, "C12", Delete);
  RegisterPathCommand(device, "C13", Copy);
  RegisterPathCommand(device, "C22", PurgeFile);
  RegisterPathCommand(device, "C23", PurgeAll);
  RegisterDisplayLine(device, "C40", 0);
  RegisterDisplayLine(device, "C41", 1);
  device.Register('U', "C70", [](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    d.End(std::string(kDosArea) + "[C]");
  });
  RegisterPurgeArea(device, "F7", false);
  RegisterPurgeArea(device, "F9", true);
}

}  // namespace devsim
