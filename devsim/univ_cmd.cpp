/*
 * Runs the programmer's universal "V" commands against the simulated device. "V00" and "V01" find
 * a command file in the current module's file area, Parse turns its statements into a Script, and
 * RunCommandFile answers either at once or later through Device::After, writing the collected OUT
 * lines into the result file with PutModuleFile. "V02" captures raw bytes in TakeFrame until a
 * length-prefixed frame is complete. AnswerFrame then checks the frame's rows, records them in the
 * state's univ_frames and answers as the configured UnivPace asks. The module file helpers use the
 * storage-model-2 folder when it exists and otherwise the configured list of names.
 */
#include "devsim/univ_cmd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>

#include "devsim/device.h"
#include "devsim/filesys.h"

namespace devsim {
namespace {

constexpr char kEsc = 0x1b;
constexpr char kNul = 0x00;

const char kNotFound[] = "U1:COMMAND FILE NOT FOUND";
const char kNewFileErr[] = "63:NEW FILE ERR";
const char kParameterErr[] = "64:PARAMETER ERR";
const char kFrameError[] = "811:UNIV FRAME ERROR";

// File names match case-insensitively; names of different lengths never match.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The module's folder on storage model 2, nullptr elsewhere or when missing.
FsNode* ModuleFolder(Device& d) {
  // Only storage model 2 keeps module files in a folder; the path is split below the device root,
  // and only a split into exactly three names is accepted.
  if (d.config().generation != 2) return nullptr;
  std::vector<std::string> names;
  if (!SplitDevicePath(":\\" + d.config().module_path, names) || names.size() != 3) return nullptr;
  return d.state().files.Folder(names);
}

const StoredFile* Stored(const Device& d, const std::string& name) {
  for (const auto& [n, f] : d.state().area.module)
    if (SameName(n, name)) return &f;
  return nullptr;
}

// Replaces each "$1" and "$2" with the arguments and keeps every other "$" pair. Scanning resumes
// after the inserted text, so an argument holding "$1" is not expanded again. For example,
// "X$1-$3$2" with a1 "ab" and a2 "" gives "Xab-$3".
std::string Substitute(std::string text, const std::string& a1, const std::string& a2) {
  for (std::size_t at = text.find('$'); at != std::string::npos && at + 1 < text.size();
       at = text.find('$', at)) {
    const char which = text[at + 1];
    if (which != '1' && which != '2') {
      ++at;
      continue;
    }
    const std::string& with = which == '1' ? a1 : a2;
    text.replace(at, 2, with);
    at += with.size();
  }
  return text;
}

// What a command file asks for.
struct Script {
  std::vector<std::string> out;
  std::string r1, r2;
  bool rets = false;
  platform::Millis wait_ms = 0;
  bool accept = false;
  std::string fail;
};

// Each statement's first word is matched case-sensitively, and unknown words are passed over. OUT
// lines accumulate, while a later RET, WAIT or FAIL replaces an earlier one. Only the text after
// the first blank is substituted.
Script Parse(const std::string& text, const std::string& a1, const std::string& a2) {
  Script s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Dropping the CR lets command files with CR LF line ends parse like LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest =
        blank == std::string::npos ? std::string() : Substitute(line.substr(blank + 1), a1, a2);
    if (word == "OUT") {
      s.out.push_back(rest);
    } else if (word == "RET") {
      const std::size_t b = rest.find(' ');
      s.r1 = rest.substr(0, b);
      // RET splits at its first blank only: "RET A B C" gives r1 "A" and r2 "B C".
      s.r2 = b == std::string::npos ? std::string() : rest.substr(b + 1);
      s.rets = true;
    } else if (word == "WAIT") {
      s.wait_ms = std::atol(rest.c_str());
    } else if (word == "ACCEPT") {
      s.accept = true;
    } else if (word == "FAIL") {
      s.fail = rest;
    }
  }
  // Without a RET line, "V01" answers its own two arguments.
  if (!s.rets) {
    s.r1 = a1;
    s.r2 = a2;
  }
  return s;
}

void RunCommandFile(Device& d, const Command& cmd, bool two) {
  const std::vector<std::string> w = Words(cmd.args);
  // "V00" takes the command file and the result file; "V01" adds two arguments. Any other word
  // count is a parameter error.
  if (w.size() != (two ? 4u : 2u)) {
    d.Fail(kParameterErr);
    return;
  }
  if (!ModuleFileExists(d, w[0])) {
    d.Fail(kNotFound);
    return;
  }
  const std::string a1 = two ? w[2] : std::string();
  const std::string a2 = two ? w[3] : std::string();
  // The script is shared so the finish lambda can still read it after this call has returned.
  auto script = std::make_shared<Script>(Parse(ModuleFileText(d, w[0]), a1, a2));
  const std::string result_file = w[1];
  // ACCEPT answers before the delay; the final answer or failure still comes from finish.
  if (script->accept) d.Accept();
  auto finish = [&d, script, result_file, two] {
    // FAIL wins over everything else: no result file is written and no results are answered.
    if (!script->fail.empty()) {
      d.Fail(script->fail);
      return;
    }
    std::string text;
    // Every OUT line ends with CR LF; a script with no OUT lines writes an empty result file.
    for (const std::string& l : script->out) text += l + "\r\n";
    if (!PutModuleFile(d, result_file, text)) {
      d.Fail(kNewFileErr);
      return;
    }
    // Only "V01" answers its results, joined by one blank, before completing.
    if (two) d.Answer(script->r1 + " " + script->r2);
    d.Complete();
  };
  // A run takes at least the device functions' run time, so its answer
  // never shares a read with the echo of its SET.
  const platform::Millis delay = std::max(script->wait_ms, d.config().functions.run_ms);
  if (delay > 0)
    d.After(delay, finish);
  else
    finish();
}

// The cast to unsigned char keeps negative chars out of isxdigit.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The rows of a command table are "#" key data pieces ending with "#00FF".
bool RowsWellFormed(const std::string& rows) {
  if (rows.empty() || rows[0] != '#') return false;
  std::string last;
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t next = rows.find('#', at + 1);
    const std::string piece = rows.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    // Two adjacent "#" make an empty piece, which fails the length test.
    if (piece.size() < 4 || !std::all_of(piece.begin(), piece.end(), IsHex)) return false;
    last = piece;
    at = next;
  }
  return last == "00FF";
}

void AnswerFrame(Device& d, const std::string& rows, bool well_formed) {
  if (!well_formed) {
    // A malformed frame still answers "##" before its error message.
    d.Fail(std::string("##") + kFrameError);
    return;
  }
  std::vector<std::string>& frames = d.state().univ_frames;
  frames.push_back(rows);
  const UnivPace& pace = d.config().univ;
  const int n = static_cast<int>(frames.size());
  // A silent frame has already been recorded above, so later frames keep counting it. Frames from
  // frame_silent_from on get no answer at all.
  if (pace.frame_silent_from > 0 && n >= pace.frame_silent_from) return;
  if (pace.frame_accept_first) d.Accept();
  const std::string result = UnivFrameResult(rows);
  // Whether this frame fails is decided now, from its number n counted from 1, not when the
  // delayed answer runs.
  auto answer = [&d, result, fail = pace.frame_fail_at == n, text = pace.frame_fail_text] {
    if (fail) {
      d.Fail(result + "##" + text);
      return;
    }
    d.Answer(result + "##");
    d.Complete();
  };
  if (pace.frame_ms > 0)
    d.After(pace.frame_ms, answer);
  else
    answer();
}

void TakeFrame(Device& d, const Command& cmd) {
  if (!cmd.args.empty()) {
    d.Reject();
    return;
  }
  struct Frame {
    std::string text;
    bool taken = false;
  };
  auto frame = std::make_shared<Frame>();
  // The capture returns how many of the offered bytes it consumed; the comments below leave the
  // rest to the device.
  d.CaptureBytes([&d, frame](std::string_view bytes) -> std::size_t {
    std::size_t i = 0;
    for (; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (frame->taken) {
        // The host acknowledges each piece of the answer with a NUL; the
        // "@" and a RESET are the device's own business.
        if (c != kNul) return i;
        continue;
      }
      // An ESC before the frame is complete ends the capture without consuming the ESC.
      if (c == kEsc) return i;
      frame->text += c;
      // The first sixteen characters must be hex digits giving the length of what follows them.
      if (frame->text.size() < 16) continue;
      const std::string head = frame->text.substr(0, 16);
      if (!std::all_of(head.begin(), head.end(), IsHex)) {
        frame->taken = true;
        AnswerFrame(d, "", false);
        return i + 1;
      }
      // Example: the head "0000000000000010" gives 16, so the frame is complete once 32 characters
      // have arrived.
      const unsigned long long length = std::stoull(head, nullptr, 16);
      if (frame->text.size() - 16 < length) continue;
      frame->taken = true;
      const std::string body = frame->text.substr(16);
      // A complete body that does not end in "##" is answered as a malformed frame.
      const bool ends = body.size() >= 2 && body.compare(body.size() - 2, 2, "##") == 0;
      const std::string rows = ends ? body.substr(0, body.size() - 2) : body;
      AnswerFrame(d, rows, ends && RowsWellFormed(rows));
      // The answer may have ended the command; what follows is the device's.
      return i + 1;
    }
    return i;
  });
}

}  // namespace

bool ModuleFileExists(const Device& device, const std::string& name) {
  // The const_cast exists only because ModuleFolder takes a mutable Device; this function only
  // reads.
  Device& d = const_cast<Device&>(device);
  if (FsNode* folder = ModuleFolder(d)) {
    const FsNode* f = FileSystem::Child(*folder, name);
    return f && !f->folder;
  }
  // Without a folder, existence means being in the configured name list, compared
  // case-insensitively.
  const std::vector<std::string>& listed = device.config().module_files;
  return std::any_of(listed.begin(), listed.end(),
                     [&](const std::string& n) { return SameName(n, name); });
}

std::string ModuleFileText(const Device& device, const std::string& name) {
  // The text is read from the stored module area, looked up case-insensitively; a name with no
  // stored entry gives an empty string.
  const StoredFile* f = Stored(device, name);
  return f ? std::string(f->bytes.begin(), f->bytes.end()) : std::string();
}

bool PutModuleFile(Device& d, const std::string& name, const std::string& text) {
  Config& c = d.config();
  FsNode* folder = ModuleFolder(d);
  // Only a new name can fail: it is refused once the folder's entries, or the configured list,
  // reach the capacity. An existing name is always replaced.
  if (!ModuleFileExists(d, name)) {
    const std::size_t held = folder ? folder->children.size() : c.module_files.size();
    const std::size_t capacity = folder ? d.state().files.capacity : FileAreaCapacity(c.generation);
    if (held >= capacity) return false;
    c.module_files.push_back(name);
    if (folder) folder->children.push_back(FsNode{name, false, {}});
  }
  auto& area = d.state().area.module;
  // An entry under another letter case is erased first, so the file is then stored under the new
  // spelling only.
  for (auto it = area.begin(); it != area.end(); ++it) {
    if (SameName(it->first, name)) {
      area.erase(it);
      break;
    }
  }
  area[name] = StoredFile{std::vector<std::uint8_t>(text.begin(), text.end()), ""};
  return true;
}

// Example: "#0004AB#00FF" holds one "#0004" and its bytes sum to 633, which is 0x279, giving
// "CMDS=1 SUM=0279". The sum is cut to four hex digits by the mask.
std::string UnivFrameResult(const std::string& rows) {
  std::size_t commands = 0;
  for (std::size_t at = rows.find("#0004"); at != std::string::npos;
       at = rows.find("#0004", at + 1))
    ++commands;
  unsigned sum = 0;
  for (unsigned char ch : rows) sum += ch;
  char buf[40];
  std::snprintf(buf, sizeof buf, "CMDS=%zu SUM=%04X", commands, sum & 0xFFFF);
  return buf;
}

void RegisterUnivCommands(Device& device) {
  // "V00" and "V01" share RunCommandFile and differ only in the two-argument flag.
  device.RegisterText('V', "00",
                      [](Device& d, const Command& cmd) { RunCommandFile(d, cmd, false); });
  device.RegisterText('V', "01",
                      [](Device& d, const Command& cmd) { RunCommandFile(d, cmd, true); });
  device.Register('V', "02", TakeFrame);
}

}  // namespace devsim
