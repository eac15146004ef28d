#include "devsim/qsv_cmd.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "devsim/filesys.h"

namespace devsim {
namespace {

const char kScriptError[] = "310:Script not found";
const char kIndexError[] = "311:Index Error";
const char kBreak[] = "[BREAK]";
constexpr std::size_t kMaxIndex = 16;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The script's first-level folder, or nullptr with the refusal text.
FsNode* ScriptFolder(Device& d, const std::string& args, std::string& index, std::string& error) {
  const std::size_t slash = args.find('/');
  if (slash == std::string::npos) {
    error = kScriptError;
    return nullptr;
  }
  index = args.substr(slash + 1);
  std::vector<std::string> names;
  if (!SplitDevicePath(args.substr(0, slash), names) || names.size() != 2 ||
      !EndsWith(UpperAscii(names[1]), ".QSV")) {
    error = kScriptError;
    return nullptr;
  }
  FsNode* folder = d.state().files.Folder({names[0]});
  FsNode* script = folder ? FileSystem::Child(*folder, names[1]) : nullptr;
  if (!script || script->folder) {
    error = kScriptError;
    return nullptr;
  }
  // A blank stands for no index.
  if (index.empty() || index.size() > kMaxIndex) {
    error = kIndexError;
    return nullptr;
  }
  return folder;
}

// The device names a run's log after the first number no file of the
// folder carries, exactly as written (lower-case names do not count).
std::string LogName(const FsNode& folder) {
  for (unsigned long n = 0; n <= 0xFFFFFFFFul; ++n) {
    char name[13];
    std::snprintf(name, sizeof name, "%04lX%04lX.LOG", n >> 16, n & 0xFFFF);
    bool taken = false;
    for (const FsNode& c : folder.children) taken |= c.name == name;
    if (!taken) return name;
  }
  return "";
}

struct Run {
  std::vector<std::string> folder;  // the script's folder, by name
  platform::Millis elapsed = 0;
  bool broken = false;
};

std::string Piece(const Device& d, platform::Millis elapsed) {
  const std::string& results = d.config().qsv.results;
  const std::size_t units = results.size() / 2;
  const platform::Millis run_ms = d.config().qsv.run_ms;
  std::string codes;
  for (std::size_t u = 0; u < units; ++u) {
    // Unit u is done once its share of the run time has passed.
    const bool done = elapsed >= run_ms * static_cast<platform::Millis>(u + 1) /
                                     static_cast<platform::Millis>(units);
    codes += done ? results.substr(2 * u, 2) : "01";
  }
  return "[" + codes + "]";
}

// A run ended, whole or broken, leaves its log in the script's folder.
void Write_Log(Device& d, const Run& run) {
  if (FsNode* folder = d.state().files.Folder(run.folder))
    folder->children.push_back(FsNode{LogName(*folder), false, {}});
}

void Finish(Device& d, const std::shared_ptr<Run>& run) {
  d.Answer(Piece(d, d.config().qsv.run_ms));
  Write_Log(d, *run);
  d.Complete();
}

void Tick(Device& d, const std::shared_ptr<Run>& run) {
  const QsvPace& pace = d.config().qsv;
  const platform::Millis step = pace.status_ms > 0 ? pace.status_ms : pace.run_ms;
  d.After(step, [&d, run, step] {
    if (run->broken) return;
    if (!d.config().qsv.run_refusal.empty()) {
      d.Fail(d.config().qsv.run_refusal);
      return;
    }
    run->elapsed += step;
    if (run->elapsed >= d.config().qsv.run_ms) {
      Finish(d, run);
      return;
    }
    d.Answer(Piece(d, run->elapsed));
    Tick(d, run);
  });
}

// Takes "[BREAK]" from the host while a command runs; on_break runs once
// it is complete. Other input starts the match again.
void CaptureBreak(Device& d, std::function<void()> on_break) {
  auto typed = std::make_shared<std::string>();
  d.Capture([typed, on_break = std::move(on_break)](char c) {
    *typed += c;
    const std::string want(kBreak);
    if (want.compare(0, typed->size(), *typed) != 0) {
      typed->clear();
      return;
    }
    if (*typed == want) on_break();
  });
}

void Start(Device& d, const Command& cmd) {
  std::string index, error;
  FsNode* folder = ScriptFolder(d, cmd.args, index, error);
  d.state().qsv.last_index = index;
  if (!folder) {
    d.Fail(error);
    return;
  }
  ++d.state().qsv.starts;
  auto run = std::make_shared<Run>();
  run->folder = {folder->name};
  // The host may only type the break while the script runs.
  CaptureBreak(d, [&d, run] {
    run->broken = true;
    ++d.state().qsv.breaks;
    d.Answer(kBreak);
    Write_Log(d, *run);
    d.Complete();
  });
  if (d.config().qsv.run_ms <= 0) {
    Finish(d, run);
    return;
  }
  Tick(d, run);
}

void Check(Device& d, const Command& cmd) {
  std::string index, error;
  ++d.state().qsv.checks;
  const bool ok = ScriptFolder(d, cmd.args, index, error) != nullptr;
  d.state().qsv.last_index = index;
  if (!ok) {
    d.Fail(error);
    return;
  }
  d.Complete();
}

void RegisterPowerCheck(Device& device, const char* word) {
  device.Register('U', word, [](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    ++d.state().qsv.power_checks;
    CaptureBreak(d, [&d] {
      ++d.state().qsv.breaks;
      d.Answer(kBreak);
      d.Complete();
    });
    d.After(d.config().qsv.power_ms, [&d] {
      const std::string& refusal = d.config().qsv.power_refusal;
      if (refusal.empty())
        d.Complete();
      else
        d.Fail(refusal);
    });
  });
}

}  // namespace

void RegisterQsvCommands(Device& device) {
  device.RegisterText('U', "C30", Start);
  device.RegisterText('U', "C31", Check);
  RegisterPowerCheck(device, "C60");
  RegisterPowerCheck(device, "C61");
}

}  // namespace devsim
