/*
 * Builds the answers of the three file-list commands and runs the card format.
 * RegisterListCommands lets generation 0 use only "U97", and the other generations only "U971" and
 * "U972". The lists come from the Config, or on generation 2 from the folder tree. The format
 * commands wait for one confirming CR before clearing the module data in the Config and the tree.
 */
#include "devsim/list_cmd.h"

#include <algorithm>

#include "devsim/device.h"

namespace devsim {
namespace {

constexpr std::size_t kCurrentField = 255;

// Bar mode is tested first, so it wins over long-name mode; a width of 0 means names go out
// neither cut nor padded.
std::size_t EntryWidth(const State& s) {
  if (s.bar_mode) return 0;
  return s.ln_mode ? 255 : 32;
}

// With width 32, "A.HEX" goes out as those five bytes and 27 blanks, then CR LF; a longer name is
// cut to 32 bytes.
std::string Section(const char* list, const std::vector<std::string>& names, std::size_t width) {
  std::string out = std::string("/") + list + " S/\r\n";
  for (const std::string& n : names) {
    std::string entry = n;
    if (width != 0) {
      entry = n.substr(0, width);
      entry.resize(width, ' ');
    }
    out += entry + "\r\n";
  }
  return out + "/" + list + " E/\r\n";
}

// The files of a folder of storage model 2's tree; those of the Config's
// lists on the other models.
std::vector<std::string> Files(const Config& c, State& s, bool control) {
  if (c.generation != 2) return control ? c.control_files : c.module_files;
  std::vector<std::string> names;
  const FsNode* folder = &s.files.root();
  if (!control) {
    std::vector<std::string> path;
    // The module folder is used only when the module path has exactly three names; otherwise
    // folder is nullptr and the list stays empty.
    folder = SplitDevicePath(":\\" + c.module_path, path) && path.size() == 3 ? s.files.Folder(path)
                                                                              : nullptr;
  }
  if (folder)
    for (const FsNode& n : folder->children)
      if (!n.folder) names.push_back(n.name);
  return names;
}

std::string Padded(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// Formats the card: nothing of the control-module storage survives.
void Format(Device& d, const std::string& form) {
  Config& c = d.config();
  State& s = d.state();
  c.module_files.clear();
  c.control_files.clear();
  c.module_folders.clear();
  c.module_path.clear();
  c.module_name.clear();
  c.module_ver = "0000";
  // Only the entries are cleared; the tree's capacity stays as it was.
  s.files.root().children.clear();
  s.area = FileArea{};
  s.card_format = form;
  ++s.formats;
}

void RegisterFormat(Device& device, const char* word, bool typed) {
  auto run = [typed](Device& d, const Command& cmd) {
    std::string form = "OLD";
    if (typed) {
      // The text after the word must be exactly a blank and the digit, so "0" without the blank is
      // refused.
      if (cmd.args == " 0") {
        form = "FAT16";
      } else if (cmd.args == " 1") {
        form = "FAT32";
      } else {
        d.Reject();
        return;
      }
    } else if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    // The command is confirmed by one more CR, as SET on the key pad.
    d.Capture([&d, form](char c) {
      if (c != '\r') {
        d.Reject();
        return;
      }
      d.Echo(c);
      Format(d, form);
      d.Complete();
    });
  };
  if (typed)
    device.RegisterText('U', word, run);
  else
    device.Register('U', word, run);
}

}  // namespace

std::string U97Piece(const std::string& name) {
  // Splits at the last dot: "DATA0001.HEX" gives "DATA0001" and "HEX", which makes 13 bytes with
  // CR LF. "A.B.C" gives the stem "A.B", and a name with no dot leaves the extension blank.
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  return Padded(stem, 8) + Padded(ext, 3) + "\r\n";
}

std::string U97Answer(const Config& c, State& s) {
  // Without a current file, the first piece is 11 blanks; the file pieces always come from the
  // Config's module list, not from the tree.
  std::string out =
      s.area.current_file.empty() ? Padded("", 11) + "\r\n" : U97Piece(s.area.current_file);
  for (const std::string& n : c.module_files) out += U97Piece(n);
  return out;
}

std::string U971Answer(const Config& c, State& s) {
  return Padded(s.area.current_file, kCurrentField) + "\r\n" +
         Section("QIM-FILE-LIST", Files(c, s, false), EntryWidth(s));
}

std::string U972Answer(const Config& c, State& s) {
  return Section("ROOT-FILE-LIST", Files(c, s, true), EntryWidth(s));
}

void RegisterListCommands(Device& device) {
  auto list = [](bool flat, std::string (*make)(const Config&, State&)) {
    return [flat, make](Device& d, const Command& cmd) {
      // flat is true only for "U97", so on generation 1 "U97" is refused, and on generation 0
      // "U971" is.
      if (!cmd.args.empty() || (d.config().generation == 0) != flat) {
        d.Reject();
        return;
      }
      d.Answer(make(d.config(), d.state()));
      d.Complete();
    };
  };
  device.Register('U', "97", list(true, U97Answer));
  device.Register('U', "971", list(false, U971Answer));
  device.Register('U', "972", list(false, U972Answer));
  RegisterFormat(device, "FC", true);
  RegisterFormat(device, "FA", false);
}

}  // namespace devsim
