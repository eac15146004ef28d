// The log files of the simulated programmer: "UCA3" lists them, "UCA4" sends
// one as a header record and its raw bytes, "UCA5" deletes one, and "UB8"
// with the name "Log" sends them all as QIM entries.
#pragma once

#include <string>
#include <vector>

#include "devsim/file_area.h"
#include "devsim/qim_cmd.h"

namespace devsim {

class Device;
struct State;

// The bytes of a listed log file: what a test stored in State::log_data, else
// the text the device wrote for it.
const StoredFile& LogFile(State& state, const std::string& name);

// Every listed log file as a root entry "\NAME".
std::vector<QimEntry> LogEntries(State& state);

// Registers "UCA3", "UCA4" and "UCA5".
void RegisterLogCommands(Device& device);

}  // namespace devsim
