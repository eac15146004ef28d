/*
 * Registers the four module commands of the flat device kinds, each working on the module list and
 * current module kept in Config. A command word with a name captures the next character, and only
 * CR lets it go on. The CR is echoed, Run selects, creates, deletes or copies by name, and the
 * device then completes or fails with one of the numbered refusals. Names match case-blind, with a
 * trailing ".QIM" ignored.
 */
#include "devsim/module_cmd.h"

#include <algorithm>
#include <cctype>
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
// Size cap of the module list; at this count create and copy refuse with "304".
constexpr std::size_t kModules = 2048;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "mod.qim" becomes "MOD". A bare ".QIM" stays as it is, since the name must be longer than the
// suffix.
std::string WithoutQim(const std::string& name) {
  const std::string u = Upper(name);
  return u.size() > 4 && u.ends_with(".QIM") ? u.substr(0, u.size() - 4) : u;
}

std::vector<std::string>::iterator Find(std::vector<std::string>& modules,
                                        const std::string& name) {
  return std::find_if(modules.begin(), modules.end(),
                      [&](const std::string& m) { return WithoutQim(m) == WithoutQim(name); });
}

enum class Op { kSelect, kCreate, kDelete, kCopy };

// The work of one command; "" when done, else the refusal.
std::string Run(Device& d, Op op, const std::string& name) {
  Config& c = d.config();
  // A module is a folder of the file area: one entry name.
  if (!EntryName(name)) return kPathError;
  std::vector<std::string>& modules = c.module_folders;
  // Both sides are normalised, so "Mod" finds a listed "MOD.QIM".
  auto at = Find(modules, name);
  switch (op) {
    case Op::kSelect:
      if (at == modules.end()) return kNoFolder;
      // The current module takes the list's own spelling, not the typed one.
      c.module_name = *at;
      c.module_path = *at;
      return "";
    case Op::kCreate:
    case Op::kCopy:
      if (at != modules.end()) return kExists;
      if (modules.size() >= kModules) return kFull;
      // Copy also needs a current module, checked only after the name is known to be new and the
      // list to have room. Here it appends the name just as create does.
      if (op == Op::kCopy && c.module_name.empty()) return kNoFolder;
      modules.push_back(name);
      return "";
    case Op::kDelete:
      if (at == modules.end()) return kNoFolder;
      // Deleting the current module also clears its name and path, leaving no module selected.
      if (WithoutQim(*at) == WithoutQim(c.module_name)) {
        c.module_name.clear();
        c.module_path.clear();
      }
      modules.erase(at);
      return "";
  }
  return kNoFolder;
}

void RegisterOne(Device& device, const char* word, Op op) {
  device.RegisterText('U', word, [op](Device& d, const Command& cmd) {
    // The folder-tree kind has its own folder commands.
    if (d.config().generation == 2 || cmd.args.empty()) {
      d.Reject();
      return;
    }
    const std::string name = cmd.args;
    // The name is captured by value because the capture runs on a later character, after this
    // handler has returned.
    d.Capture([&d, op, name](char c) {
      if (c != '\r') {
        d.Reject();
        return;
      }
      d.Echo(c);
      const std::string error = Run(d, op, name);
      if (!error.empty()) {
        d.Fail(error);
        return;
      }
      // Only select waits keypad_files.select_ms before completing; zero or less completes at
      // once, as the other three always do.
      const int ms = op == Op::kSelect ? d.config().keypad_files.select_ms : 0;
      if (ms > 0)
        d.After(ms, [&d] { d.Complete(); });
      else
        d.Complete();
    });
  });
}

}  // namespace

void RegisterModuleCommands(Device& device) {
  RegisterOne(device, "B0", Op::kSelect);
  RegisterOne(device, "B1", Op::kCreate);
  RegisterOne(device, "B2", Op::kDelete);
  RegisterOne(device, "B3", Op::kCopy);
}

}  // namespace devsim
