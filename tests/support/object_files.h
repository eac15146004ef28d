// Object-data files turned into the bytes they describe by GNU objcopy, a
// reader independent of the program and of the simulator.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace testsupport {

// The bytes of an Intel HEX or Motorola S-record file from its lowest
// address on; nullopt when objcopy refuses the file.
inline std::optional<std::string> ObjectFileBytes(const std::filesystem::path& file, bool intel) {
  const std::filesystem::path out = file.string() + ".bin";
  const std::string command = std::string("objcopy -I ") + (intel ? "ihex" : "srec") +
                              " -O binary '" + file.string() + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  return bytes;
}

// The same for records held in memory, written to a scratch file first.
inline std::optional<std::string> RecordBytes(const std::string& records,
                                              const std::filesystem::path& scratch, bool intel) {
  std::ofstream(scratch, std::ios::binary) << records;
  return ObjectFileBytes(scratch, intel);
}

}  // namespace testsupport
