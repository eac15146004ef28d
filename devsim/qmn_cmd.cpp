/*
 * Selects and runs QMN menu files. "UBC" checks that the name exists, among the listed control
 * files on device kind 'D' or among the module's files otherwise, and keeps it in the state. "UBD"
 * checks it again, splits the file's text into step lines, gets the device-function area and hands
 * a shared Run to Step. Step works through the steps in one loop and returns early only where a
 * step must wait (WAIT, a VERIFY mismatch) or ends the run; the Run's next index lets a later call
 * resume where it stopped.
 */
#include "devsim/qmn_cmd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devsim/devfunc_cmd.h"
#include "devsim/device.h"
#include "devsim/univ_cmd.h"

namespace devsim {
namespace {

const char kNotFound[] = "301:QMN File Not Found";
const char kNotSelected[] = "302:QMN File Not Selected";
const char kBlankError[] = "131:Blank Check Error";
const char kVerifyStop[] = "132:Verify Error CONT";

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Device kind 'D' takes QMN files from the control files; every other kind takes them from the
// module files.
bool FromControlFiles(const Device& d) { return d.config().kind == 'D'; }

bool Exists(const Device& d, const std::string& name) {
  if (!FromControlFiles(d)) return ModuleFileExists(d, name);
  const std::vector<std::string>& listed = d.config().control_files;
  return std::any_of(listed.begin(), listed.end(),
                     [&](const std::string& n) { return SameName(n, name); });
}

// On kind 'D' a name listed in control_files but absent from the control area gives "", which runs
// as a file with no steps and simply completes.
std::string Text(const Device& d, const std::string& name) {
  if (!FromControlFiles(d)) return ModuleFileText(d, name);
  for (const auto& [n, f] : d.state().area.control)
    if (SameName(n, name)) return std::string(f.bytes.begin(), f.bytes.end());
  return "";
}

// Unused arguments are passed as zero; snprintf ignores those the pattern has no conversion for.
std::string Format(const char* pattern, unsigned a, unsigned b = 0, unsigned c = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, a, b, c);
  return buf;
}

// first and last bound the function area, both inclusive; next is the index of the step to run
// when Step is called again.
struct Run {
  std::vector<std::string> steps;
  std::size_t next = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

void Step(Device& d, std::shared_ptr<Run> run);

// Compares the buffer with the flash from `from` on; at a mismatch it
// stops until the UP key.
bool Verify(Device& d, std::shared_ptr<Run> run, std::uint32_t from) {
  Memory& m = d.state().memory;
  // The address runs as 64 bits, so a last of 0xFFFFFFFF ends the loop instead of wrapping to 0
  // and never stopping.
  for (std::uint64_t a = from; a <= run->last; ++a) {
    const auto address = static_cast<std::uint32_t>(a);
    if (m.buffer(address) == m.flash(address)) continue;
    // The address is masked to six digits, so 0x1234567 prints as "234567", followed by the buffer
    // byte and then the flash byte.
    d.Marked(
        Format("[%06X %02X%02X]\r\n", address & 0xFFFFFF, m.buffer(address), m.flash(address)) +
        kVerifyStop + "%");
    // Only a blank resumes; run->next is already past the VERIFY, so the run goes on with the next
    // step and the rest of the area is not compared.
    d.Capture([&d, run](char c) {
      if (c != ' ') return;
      d.EndCapture();
      Step(d, run);
    });
    return false;
  }
  return true;
}

void Step(Device& d, std::shared_ptr<Run> run) {
  Memory& m = d.state().memory;
  while (run->next < run->steps.size()) {
    // A line splits at its first blank: "FAIL 140:Stop" gives word "FAIL" and rest "140:Stop"; a
    // word not handled below is passed over.
    const std::string line = run->steps[run->next++];
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "ERASE") {
      for (std::uint64_t a = run->first; a <= run->last; ++a)
        m.flash(static_cast<std::uint32_t>(a)) = Memory::kErased;
    } else if (word == "PROGRAM" || word == "READ") {
      for (std::uint64_t a = run->first; a <= run->last; ++a) {
        const auto address = static_cast<std::uint32_t>(a);
        if (word == "PROGRAM")
          m.flash(address) = m.buffer(address);
        else
          m.buffer(address) = m.flash(address);
      }
    } else if (word == "BLANK") {
      for (std::uint64_t a = run->first; a <= run->last; ++a) {
        // The first byte that is not erased fails the whole run and ends it before any later step.
        if (m.flash(static_cast<std::uint32_t>(a)) != Memory::kErased) {
          d.Fail(kBlankError);
          return;
        }
      }
    } else if (word == "VERIFY") {
      if (!Verify(d, run, run->first)) return;
    } else if (word == "SUM") {
      d.Answer(Format("[SUM%04X]\r\n", SumOfFunctionArea(d).sum));
    } else if (word == "WSUM") {
      d.Answer(Format("[WSUM%08X]\r\n", SumOfFunctionArea(d).wsum));
    } else if (word == "PASS") {
      d.Answer("[PASS]\r\n");
    } else if (word == "ACCEPT") {
      // ACCEPT does not return, so the steps after it go on in the same loop.
      d.Accept();
    } else if (word == "FAIL") {
      d.Fail(rest);
      return;
    } else if (word == "WAIT") {
      // "WAIT 250" resumes after 250 ms; a rest that is not a number gives 0. The shared Run keeps
      // the position across the wait.
      d.After(std::atol(rest.c_str()), [&d, run] { Step(d, run); });
      return;
    }
  }
  // Reached only when every step ran without returning early, an empty file included.
  d.Complete();
}

}  // namespace

const std::string& QmnSelected(const Device& device) { return device.state().qmn_selected; }

void RegisterQmnCommands(Device& device) {
  device.RegisterText('U', "BC", [](Device& d, const Command& cmd) {
    const std::string name = cmd.args;
    if (name.empty() || !Exists(d, name)) {
      d.Fail(kNotFound);
      return;
    }
    d.state().qmn_selected = name;
    d.Complete();
  });
  // Registered with Register rather than RegisterText, and any argument is rejected.
  device.Register('U', "BD", [](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    const std::string selected = d.state().qmn_selected;
    // The file is looked up again, so a selection whose file no longer exists is refused like no
    // selection.
    if (selected.empty() || !Exists(d, selected)) {
      d.Fail(kNotSelected);
      return;
    }
    auto run = std::make_shared<Run>();
    std::istringstream in(Text(d, selected));
    std::string line;
    while (std::getline(in, line)) {
      // A CR before each LF is dropped, so CR LF files give the same steps as LF ones.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      run->steps.push_back(line);
    }
    if (!FunctionArea(d, run->first, run->last)) {
      d.Fail("130:Device Function Area Error");
      return;
    }
    // Like a device function it starts a moment after its SET.
    const platform::Millis start = d.config().functions.run_ms;
    // A run time of zero or less runs the steps at once, within this command's handler.
    if (start <= 0)
      Step(d, run);
    else
      d.After(start, [&d, run] { Step(d, run); });
  });
}

}  // namespace devsim
