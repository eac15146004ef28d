// "UCA3" CR "U" CR: "/LOG-FILE-LIST S/" CR LF, one record of 257 characters
// a log file (the name padded with blanks to 255, CR LF), "/LOG-FILE-LIST
// E/" and "[C]".
// "UCA4" name CR "U" CR: a header record in hex text (LL, type 01, name,
// date, time, size, check, CR LF), the file's raw bytes and "[C]".
// "UCA5" name CR "U" CR, then CR once more to confirm: deletes the log file.
#include "devsim/log_cmd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string_view>

#include "devsim/device.h"
#include "devsim/file_xfer_cmd.h"

namespace devsim {
namespace {

constexpr std::size_t kNameField = 255;
const char kNoLog[] = "330:Log File not found";

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

// The listed name that matches, or "".
std::string Listed(const State& s, std::string_view name) {
  for (const std::string& n : s.log_files)
    if (SameName(n, name)) return n;
  return "";
}

// What the programmer writes into a log: one line per device function run.
StoredFile WrittenLog(const std::string& name) {
  const std::size_t seed = std::hash<std::string>{}(name);
  StoredFile f;
  f.stamp = "2024/01/02 03:04:05";
  std::string text = "LOG " + name + "\r\n";
  const int runs = 3 + static_cast<int>(seed % 40);
  for (int i = 0; i < runs; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "2024/01/02 03:%02d:%02d PROGRAM OK SUM=%04X\r\n",
                  (4 + i / 60) % 60, i % 60, static_cast<unsigned>((seed >> (i % 16)) & 0xFFFF));
    text += line;
  }
  f.bytes.assign(text.begin(), text.end());
  return f;
}

}  // namespace

const StoredFile& LogFile(State& state, const std::string& name) {
  auto it = state.log_data.find(name);
  if (it == state.log_data.end()) it = state.log_data.emplace(name, WrittenLog(name)).first;
  return it->second;
}

std::vector<QimEntry> LogEntries(State& state) {
  std::vector<QimEntry> out;
  for (const std::string& name : state.log_files) {
    const StoredFile& f = LogFile(state, name);
    out.push_back(QimEntry{"\\" + name, false, f.bytes, f.stamp});
  }
  return out;
}

void RegisterLogCommands(Device& device) {
  device.Register('U', "CA3", [](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    std::string list = "/LOG-FILE-LIST S/\r\n";
    for (const std::string& name : d.state().log_files) {
      std::string field = name.substr(0, kNameField);
      field.resize(kNameField, ' ');
      list += field + "\r\n";
    }
    d.Answer(list + "/LOG-FILE-LIST E/");
    d.Complete();
  });
  device.RegisterText('U', "CA4", [](Device& d, const Command& cmd) {
    const std::string name = Listed(d.state(), cmd.args);
    if (name.empty()) {
      d.Fail(kNoLog);
      return;
    }
    // The faults of the other binary file reads act here too.
    const StoredFile& f = LogFile(d.state(), name);
    SendFile(d, name, f.stamp, f.bytes, true);
  });
  device.RegisterText('U', "CA5", [](Device& d, const Command& cmd) {
    const std::string name = cmd.args;
    d.Capture([&d, name](char c) {
      if (c != '\r') {
        d.Reject();
        return;
      }
      d.Echo(c);
      State& s = d.state();
      const std::string listed = Listed(s, name);
      if (listed.empty()) {
        d.Fail(kNoLog);
        return;
      }
      std::erase(s.log_files, listed);
      s.log_data.erase(listed);
      d.Complete();
    });
  });
}

}  // namespace devsim
