// The key pad's file functions on the current module's files: "UF1" (load
// into the buffer), "UF2" (save the buffer), "UF3" (purge). Typing the word
// shows the first name in brackets ("[NO FILES]" when there is none); " "
// steps to the next name and "/" to the previous one, round the list; SET
// "U" SET then loads or saves the name shown, and a purge wants one more
// SET. The control-file purge "UF8" & name wants SET "U" SET SET.
#pragma once

#include <string>
#include <vector>

namespace devsim {

class Device;

void RegisterKeyPadFiles(Device& device);

// The files of the current module as the key pad lists them.
std::vector<std::string> CurrentModuleFiles(Device& device);

}  // namespace devsim
