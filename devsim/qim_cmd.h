// The QIM folders of the simulated programmer: module folders whose names
// end ".QIM", each holding files and a SYSTEM folder with BUF.SYS, CM.SYS and
// MOD.SYS. "UB7" takes a folder from the host, "UB8" sends one back; both
// describe every entry by an entry line:
//
//   HEX(kind and name) [" " HEX(date) " " HEX(size)] " " HEX(HEX2(check)) CR LF
//
// where HEX writes every character as two upper-case hex digits, the kind
// and name is "00\NAME", "00\SYSTEM\NAME" or "01\SYSTEM", and the check is
// 255 minus the character sum of everything before it. A file's line is
// followed by exactly its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

class Device;
struct State;

struct QimEntry {
  // As on the wire after the kind: "\A.HEX", "\SYSTEM", "\SYSTEM\CM.SYS".
  // A test may store any text here to make the device send it.
  std::string name;
  bool folder = false;
  std::vector<std::uint8_t> bytes;
  std::string stamp = "2024/01/02 03:04:05";  // "yyyy/mm/dd hh:mm:ss"
};

struct QimFolder {
  std::string name;               // "A.QIM"
  std::vector<QimEntry> entries;  // in the order they came and go
};

// Faults of the two exchanges. Entries count from 1 in wire order (the
// SYSTEM folder entry included; for "UB7" the "[END]" counts as the entry
// after the last), blocks of 1024 bytes from 1 over the whole load.
struct QimFaults {
  int refuse_entry = -1;  // this entry is refused with refuse_text "%"
  int refuse_block = -1;  // "UB7": this data block is refused
  std::string refuse_text = "321:QIM Load Refused";
  long long close_after = -1;  // "UB7": the connection closes after this many bytes
  int surplus_entry = -1;      // "UB8": one byte more than this file's size is sent
  int bad_check_entry = -1;    // "UB8": this entry's check is wrong
  // "UB8": this entry's file stops after refuse_after of its bytes (its
  // 1024-byte blocks whole, then the rest) and refuse_text "%" follows.
  int refuse_in_entry = -1;
  long long refuse_after = 0;
};

inline constexpr std::size_t kQimFolderLimit = 2048;
// What the device sends for "UB8" with the log folder's name.
inline constexpr const char kLogFolderName[] = "Log";

// The device's own entry line, CR LF included. size < 0: a folder entry.
std::string QimLine(std::string_view kind_and_name, std::string_view stamp, long long size);

struct QimLineFields {
  bool folder = false;
  std::string name;  // after the kind, leading "\" kept
  std::string stamp;
  std::uint64_t size = 0;
};
// Reads a line without its CR LF; "" or what is wrong.
std::string ParseQimLine(std::string_view line, QimLineFields& out);

// The stored folder of that name (names compare without case), or nullptr.
QimFolder* FindQimFolder(State& state, std::string_view name);

// Stores the folder in place of one of the same name, with its name in the
// module folder list and its entries in the root of the file system.
void StoreQimFolder(Device& device, QimFolder folder);

// Registers "UB7" and "UB8".
void RegisterQimCommands(Device& device);

}  // namespace devsim
