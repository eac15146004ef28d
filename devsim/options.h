// Command line of movra-sim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devsim/device.h"

namespace devsim {

struct Options {
  enum class Mode { kNone, kTcp, kPty };
  Mode mode = Mode::kNone;
  std::uint16_t port = 0;
  std::string trace_path;
  std::string announce_host;  // announce the device here at start ("" none)
  std::uint16_t announce_port = 0;
  Config config;
  std::vector<EchoFault> echo_faults;
  std::vector<ReplyFault> reply_faults;
  std::vector<Refusal> refusals;
  // Files put into the current module's area at start: name, host file.
  std::vector<std::pair<std::string, std::string>> module_files;
  bool help = false;
};

// Parses the arguments after the program name. Returns "" on success, else
// what is wrong.
std::string ParseOptions(const std::vector<std::string>& args, Options& out);
std::string Usage();

// A command key or character written on the command line: ESC, DEL, EM, CAN,
// SUB, NUL, CR and SP name control characters; anything else stands as is.
std::string KeyFromName(const std::string& name);

}  // namespace devsim
