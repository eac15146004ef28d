// The programmer's parameter table as the device holds it: block 1, block 2
// and the module information, as bytes. The table answers ("U62", "U64",
// "U66") send it as parameter lines; the status header carries some of the
// same fields from the Config, so the answers lay those fields over the table
// before sending, and loading a table file sets them in the Config.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace devsim {

struct Config;
class Device;

struct ParamTable {
  std::array<std::uint8_t, 1024> block1{};
  std::array<std::uint8_t, 1024> block2{};
  std::array<std::uint8_t, 576> info{};  // the part of the module information the lines carry

  bool operator==(const ParamTable&) const = default;
};

// Sensible contents for the configured kind and generation, with the
// header fields taken from the Config.
ParamTable DefaultTable(const Config& config);

// Table file: 82 lines of 64 hex digits (32 of block 1, 18 of module
// information, 32 of block 2), each optionally followed by its two-digit
// check, which must then be right. Blank lines and lines starting with "#"
// are skipped. Returns "" or what is wrong.
std::string ParseTableText(std::string_view text, ParamTable& out);
// One parameter line into its 32 data bytes: 64 hex digits, or 66 whose
// last two make the 33 bytes sum to zero. Returns "" or what is wrong.
std::string DecodeParamLine(std::string_view line, std::uint8_t* out);
std::string TableText(const ParamTable& table);
// Reads the file, keeps the table in config and sets the header fields of
// the Config from it.
std::string LoadTableFile(const std::string& path, Config& config);
void ApplyTableToConfig(const ParamTable& table, Config& config);

// The table as the device sends it now: the stored bytes with the header
// fields of the Config written where they differ from what the bytes say.
ParamTable CurrentTable(const ParamTable& stored, const Config& config);

// Mark of the table answers: "!" module information only, "#" module
// information with block 2, '\0' none.
char TableMark(const Config& config);

// Answers without the end mark.
std::string U62Answer(const ParamTable& table, const Config& config);
std::string U64Answer(const ParamTable& table, const Config& config);
// entry_width 32, 255 in long-name mode, 0 (names as they are) in bar mode.
std::string U66Answer(const ParamTable& table, const Config& config, std::size_t entry_width);

// "U62", "U64" and "U66"; sets the device's table from the Config.
void RegisterTableCommands(Device& device);

}  // namespace devsim
