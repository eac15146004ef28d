// The device's files sent to a host and stored from one:
//   "U44" / "U4D1" / "U4B" NAME: the current module's file, the control
//     area's file or the control module as hex-text records (header 01,
//     data 02, end 03 with the count), then "[C]" CR LF;
//   "U4A" / "U4D3" / "U4C" NAME: the same as one header record and the raw
//     bytes, then "[C]" with nothing after it;
//   "UC21" PATH: the file at a full path of the folder tree, as "U4A" with
//     that full path (as the device spells its names) in the header;
//   "UC20": a header record naming a full path, then the file's raw bytes in
//     1024-byte blocks, stored in the tree; answers "[C]" CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

class Device;

void RegisterFileTransfers(Device& device);

// A header record of a file the device sends: "LL 01 DATA CK" CR LF, DATA
// the name, " yyyy/mm/dd hh:mm:ss " and the size (8 digits, 16 in the
// over-64M mode).
std::string FileHeaderRecord(const std::string& name, const std::string& stamp, std::uint64_t size,
                             bool over64m);

// Sends a file as "U4A" (binary) or "U44" does, header included, with the
// faults of config().sends, and ends the command.
void SendFile(Device& d, const std::string& name, const std::string& stamp,
              const std::vector<std::uint8_t>& bytes, bool binary);

// Sends bytes in blocks of 1024 as separate writes, the last one short.
void SendBlocks(Device& d, std::string_view bytes);

// The same with the pauses of config().read_pause, then end (which may mark
// the end) after the pause before it.
void SendPaused(Device& d, std::string bytes, std::function<void()> end);

// The whole hex-text form of a file: header, data records of up to
// record_bytes bytes, end record.
std::string FileRecords(const std::string& name, const std::string& stamp,
                        const std::vector<std::uint8_t>& bytes, bool over64m,
                        std::size_t record_bytes = 32);

}  // namespace devsim
