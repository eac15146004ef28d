/*
 * Provides the key pad's load, save and purge functions on the current module's files, and the
 * control-file purge. Each of the three listing functions shares one Position between its listing
 * callbacks and its command handler. Typing the word calls open, which takes a snapshot of the
 * file names (plus a fresh name for save), the step keys rotate the shown index, and the confirmed
 * command acts on whichever name is shown then. Names are kept in the configured list and, on
 * storage model 2, also as nodes in the module's folder of the simulated file system. AddFile and
 * RemoveFile keep both in step, while file contents live in the state's module area map.
 */
#include "devsim/devfile_cmd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "devsim/device.h"
#include "devsim/filesys.h"

namespace devsim {
namespace {

const char kNoFiles[] = "[NO FILES]";
const char kNoFile[] = "305:File not found";
const char kAreaFull[] = "304:Folder Full";
// Delay before a load or save answers.
constexpr int kCopyMs = 20;

// Case-insensitive whole-name compare, so "data.hex" matches "DATA.HEX" but not "DATA.HE".
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The current module's folder on storage model 2, nullptr elsewhere or when
// the module path names none.
FsNode* ModuleFolder(Device& d) {
  if (d.config().generation != 2) return nullptr;
  std::vector<std::string> names;
  // The module path is given a ":\\" prefix and split, and only a path that splits into exactly
  // three names is looked up as a folder.
  if (!SplitDevicePath(":\\" + d.config().module_path, names) || names.size() != 3) return nullptr;
  return d.state().files.Folder(names);
}

// Adds the name to the configured list unless a case-insensitive match is already there. On model
// 2 it also adds a file node unless Child finds one, so saving over an existing file adds no
// duplicate entry.
void AddFile(Device& d, const std::string& name) {
  std::vector<std::string>& listed = d.config().module_files;
  if (std::none_of(listed.begin(), listed.end(),
                   [&](const std::string& n) { return SameName(n, name); }))
    listed.push_back(name);
  if (FsNode* folder = ModuleFolder(d); folder && !FileSystem::Child(*folder, name))
    folder->children.push_back(FsNode{name, false, {}});
}

void RemoveFile(Device& d, const std::string& name) {
  // Drops the name from the listed names, the stored contents and, on model 2, the folder node.
  std::erase_if(d.config().module_files, [&](const std::string& n) { return SameName(n, name); });
  d.state().area.module.erase(name);
  if (FsNode* folder = ModuleFolder(d)) FileSystem::Remove(*folder, name);
}

// With a model 2 module folder the file system's capacity applies; in every other case a fixed
// capacity for the generation applies.
std::size_t AreaCapacity(Device& d) {
  if (FsNode* folder = ModuleFolder(d)) {
    (void)folder;
    return d.state().files.capacity;
  }
  return FileAreaCapacity(d.config().generation);
}

// A name the save listing offers besides the files there are.
std::string FreshName(const std::vector<std::string>& taken) {
  for (int i = 1;; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "DATA%04d.HEX", i);
    if (std::none_of(taken.begin(), taken.end(),
                     [&](const std::string& n) { return SameName(n, buf); }))
      return buf;
  }
}

enum class Function { kLoad, kSave, kPurge };

// Where one listing stands: the names offered when the word was typed and
// the one shown.
struct Position {
  std::vector<std::string> names;
  // Index into names; it stays 0 while names is empty, and ShowName only indexes when the list is
  // non-empty.
  std::size_t shown = 0;
};

void ShowName(Device& d, const Position& p) {
  d.Show(p.names.empty() ? std::string(kNoFiles) : "[" + p.names[p.shown] + "]");
}

// Copies the stored bytes over the start of the buffer image, but no more than the buffer holds,
// so a shorter file leaves the rest of the buffer as it was. The name becomes current even when no
// contents are stored under it.
void Load(Device& d, const std::string& name) {
  State& s = d.state();
  auto file = s.area.module.find(name);
  if (file != s.area.module.end()) {
    const std::vector<std::uint8_t>& bytes = file->second.bytes;
    std::vector<std::uint8_t>& buffer = s.memory.buffer_image();
    std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
  }
  s.area.current_file = name;
}

// Saving over a listed name is always allowed, but a new name needs room. With capacity 4 and 4
// files, saving over one of them succeeds while saving DATA0005.HEX fails.
bool Save(Device& d, const std::string& name) {
  const std::vector<std::string> files = CurrentModuleFiles(d);
  const bool listed = std::any_of(files.begin(), files.end(),
                                  [&](const std::string& n) { return SameName(n, name); });
  if (!listed && files.size() >= AreaCapacity(d)) return false;
  d.state().area.module[name] = StoredFile{d.state().memory.buffer_image(), ""};
  AddFile(d, name);
  d.state().area.current_file = name;
  return true;
}

// Acts on the name that was shown last; an empty listing fails with "file not found".
void Confirm(Device& d, Function f, const Position& p) {
  if (p.names.empty()) {
    d.Fail(kNoFile);
    return;
  }
  const std::string name = p.names[p.shown];
  const KeyPadFiles& k = d.config().keypad_files;
  // An empty refuse_file means no name is refused.
  const bool refused = !k.refuse_file.empty() && SameName(k.refuse_file, name);
  if (f == Function::kPurge) {
    // A purge waits for one more CR, and any other key refuses and ends the command with the file
    // kept.
    d.Capture([&d, name, refused](char c) {
      if (c != '\r') {
        d.Reject();
        return;
      }
      d.Echo(c);
      // The purge takes its time, a refused one too.
      auto finish = [&d, name, refused] {
        if (refused) {
          d.Fail(d.config().keypad_files.refuse_text);
          return;
        }
        RemoveFile(d, name);
        d.Complete();
      };
      // A purge_ms of zero or less finishes at once, inside the CR's handling.
      const int ms = d.config().keypad_files.purge_ms;
      if (ms > 0)
        d.After(ms, finish);
      else
        finish();
    });
    return;
  }
  // Load and save are refused before anything is changed.
  if (refused) {
    d.Fail(k.refuse_text);
    return;
  }
  if (f == Function::kLoad) {
    Load(d, name);
  } else if (!Save(d, name)) {
    d.Fail(kAreaFull);
    return;
  }
  // The file takes a moment to copy before the answer.
  const bool warn = !k.warn_file.empty() && SameName(k.warn_file, name);
  // The warning is sent only after the load or save has already taken effect, so the operation
  // stands even though the answer is a failure text.
  d.After(kCopyMs, [&d, warn] {
    if (warn)
      d.Fail(d.config().keypad_files.warn_text);
    else
      d.Complete();
  });
}

void RegisterFunction(Device& device, const char* word, Function f) {
  // One Position per word, created at registration. Each new open overwrites it, so the command
  // acts on the most recent listing.
  auto position = std::make_shared<Position>();
  Device::Listing listing;
  listing.open = [position, f](Device& d) {
    position->names = CurrentModuleFiles(d);
    // A save listing always ends with a fresh name, so it is never empty.
    if (f == Function::kSave) position->names.push_back(FreshName(position->names));
    position->shown = 0;
    ShowName(d, *position);
  };
  listing.step = [position](Device& d, char key) {
    const std::size_t n = position->names.size();
    if (n > 0)
      position->shown = key == ' ' ? (position->shown + 1) % n : (position->shown + n - 1) % n;
    ShowName(d, *position);
  };
  device.RegisterListing('U', word, std::move(listing),
                         [position, f](Device& d, const Command& cmd) {
                           if (!cmd.args.empty()) {
                             d.Reject();
                             return;
                           }
                           Confirm(d, f, *position);
                         });
}

}  // namespace

std::vector<std::string> CurrentModuleFiles(Device& device) {
  if (FsNode* folder = ModuleFolder(device)) {
    std::vector<std::string> names;
    // Subfolders are skipped, so only files are listed.
    for (const FsNode& n : folder->children)
      if (!n.folder) names.push_back(n.name);
    return names;
  }
  // On model 2 without a resolvable folder, the list is empty rather than the configured names.
  if (device.config().generation == 2) return {};
  return device.config().module_files;
}

void RegisterKeyPadFiles(Device& device) {
  RegisterFunction(device, "F1", Function::kLoad);
  RegisterFunction(device, "F2", Function::kSave);
  RegisterFunction(device, "F3", Function::kPurge);
  // A text command: the file name is whatever was typed after "F8", taken as the command's
  // arguments.
  device.RegisterText('U', "F8", [](Device& d, const Command& cmd) {
    const std::string name = cmd.args;
    d.Capture([&d, name](char c) {
      if (c != '\r') {
        d.Reject();
        return;
      }
      d.Echo(c);
      std::vector<std::string>& listed = d.config().control_files;
      auto at = std::find_if(listed.begin(), listed.end(),
                             [&](const std::string& n) { return SameName(n, name); });
      // On storage model 2 the control area is the root folder.
      FsNode& root = d.state().files.root();
      const FsNode* file = FileSystem::Child(root, name);
      // On model 2 the file must exist as a file node in the root folder; on other generations it
      // must be in the configured control list.
      const bool held = d.config().generation == 2 ? file && !file->folder : at != listed.end();
      if (!held) {
        d.Fail(kNoFile);
        return;
      }
      // Removes the name from every store that holds it, so a name held in one store only is still
      // removed cleanly.
      if (at != listed.end()) listed.erase(at);
      d.state().area.control.erase(name);
      if (d.config().generation == 2) FileSystem::Remove(root, name);
      d.Complete();
    });
  });
}

}  // namespace devsim
