// What every device-to-host receive shares: the temporary receive file, the
// replacement of a host file once the whole file has arrived, and the check
// of a name the device gives before it becomes a host path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hostfile {

// A fresh, empty receive file "remote<N>.tmp" in folder, N from base up
// (129 candidates), created exclusively so no other file is ever opened
// under its name. "" when none could be created.
std::string Tmp_File_Create(const std::filesystem::path& folder, std::int32_t base);

// Writes the first length bytes of source to target: into a new file in
// target's folder first, then renamed over target, so an existing target is
// replaced only by a complete file. On failure nothing at target changes.
// A target that is a symlink is written through (its end is replaced and
// the link stays); one that names no plain file (a folder, FIFO, socket or
// device) is refused and left as it is.
bool Install_Host_File(const std::string& source, std::uint64_t length, const std::string& target);

// The same for a closed receive file that is not used again: where it can,
// the receive file itself, cut to length, takes target's place (no copy).
bool Take_Receive_File(const std::string& source, std::uint64_t length, const std::string& target);

// The same from bytes held in memory.
bool Install_Host_Bytes(std::string_view bytes, const std::string& target);

// Whether a host file from the device can be written at path: a plain file
// or nothing yet in an existing folder, links followed. Asked before the
// device is asked for anything, so a refused path costs no traffic.
bool Host_Target_Ok(const std::string& path);

// Opens a receive file Tmp_File_Create made, for writing from its start.
std::FILE* Receive_File_Open(const std::string& path);

// A name the device gives for a host file: not empty, not "." or "..",
// no character outside 32..126 and none of the characters FileName_Check
// refuses (so no "/" or "\" either).
bool Bare_Name_Ok(std::string_view name);

// An entry name of a folder the device streams ("\NAME" or "\DIR\NAME"):
// it starts with "\", has one or two components, each a bare name. The
// components are returned in parts.
bool Entry_Name_Split(std::string_view name, std::vector<std::string>& parts);

}  // namespace hostfile
