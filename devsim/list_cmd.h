// The device's file lists and the control-module format:
//   "U97"  storage model 0: the current file and the file table as 13-byte
//          pieces (8.3 name, CR LF);
//   "U971" storage models 1 and 2: the current file in a 255-byte field, then
//          the current module's files as a marked section;
//   "U972" the same for the control-area files, without the current file;
//   "UFC 0", "UFC 1", "UFA": format the card (FAT16, FAT32, the old form),
//          which empties every folder, file and the control module on it.
// A section holds one name per line while bar mode is on, else fixed fields
// of 32 bytes (255 in long-name mode) each followed by CR LF.
#pragma once

#include <string>
#include <vector>

namespace devsim {

class Device;
struct Config;
struct State;

// One 13-byte piece of the storage-model-0 table: the name cut to 8 bytes
// and the extension to 3, each padded with blanks, then CR LF.
std::string U97Piece(const std::string& name);

// On storage model 2 the lists are the files of the current module's
// folder and of the root.
std::string U97Answer(const Config& config, State& state);
std::string U971Answer(const Config& config, State& state);
std::string U972Answer(const Config& config, State& state);

void RegisterListCommands(Device& device);

}  // namespace devsim
