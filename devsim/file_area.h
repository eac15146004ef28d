// What the simulated programmer keeps of the files a host copies into it:
// the file area of the current module (the flat list on storage model 0),
// the control area, the control module, and the name the host last
// reported for the buffer's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace devsim {

struct StoredFile {
  std::vector<std::uint8_t> bytes;
  std::string stamp;  // "yyyy/mm/dd hh:mm:ss" as the header gave it
};

struct FileArea {
  std::map<std::string, StoredFile> module;
  std::map<std::string, StoredFile> control;
  std::vector<std::uint8_t> control_module;
  std::string current_file;  // from "UF6"
};

// Names one list of the file area holds: the storage-model-0 table has 128
// entries, the module devices' lists 2048.
inline std::size_t FileAreaCapacity(int generation) { return generation == 0 ? 128 : 2048; }

// Faults of the downloads, for tests of the host's failure paths. Records
// (text downloads, the header not counted) and blocks (binary downloads)
// count from 1; -1 is none.
struct DownloadFaults {
  int refuse_at = -1;  // this record or block is refused with refuse_text "%"
  std::string refuse_text = "301:Download Refused";
  int stop_at = -1;            // from this record or block on nothing is answered
  long long close_after = -1;  // the connection closes after this many bytes of a download
  // The download ends with "[D]" (accepted, still running) and "[C]"
  // follows pending_ms later.
  bool pending_end = false;
  long long pending_ms = 500;
};

// Faults of the files the device sends ("U44", "U4A", "UC21" and the like).
struct SendFaults {
  std::string header_name;   // the header names this instead of the file ("" none)
  int extra_bytes = 0;       // raw bytes sent beyond the size the header gives
  bool pending_end = false;  // as DownloadFaults
  long long pending_ms = 500;
  // "UC21" names the file alone in its header, not by its full path.
  bool bare_path_name = false;
  // The read fails part way: the device sends what it read, then
  // refuse_text "%", and the command ends. On the raw-byte path after the
  // header and refuse_after of the file's bytes (its 1024-byte blocks whole,
  // then the rest); on the record path after refuse_after characters of the
  // reply, cut wherever they end. -1: never.
  long long refuse_after = -1;
  std::string refuse_text = "337:File Read Error";
};

// A device that pauses inside a file it sends (the file reads above and the
// files of a "UB8" save): ms after after_block of its 1024-byte blocks (on
// the record path 1024 characters of the reply; -1: not there), and ms
// before its end mark when before_end.
struct ReadPause {
  long long ms = 0;
  long long after_block = -1;
  bool before_end = false;
};

// How the file and module functions of the key pad behave ("UF1" to "UF3",
// "UF8", "UB0" to "UB3"), for tests of the host's waits and warnings.
struct KeyPadFiles {
  int select_ms = 0;  // a module select takes this long before its "[C]"
  int purge_ms = 0;   // a file purge takes this long before its "[C]"
  // A load or save of this file is done and answered with warn_text "%".
  std::string warn_file;
  std::string warn_text = "ADDRESS WARNING";
  // A load, save or purge of this file is refused with refuse_text "%".
  std::string refuse_file;
  std::string refuse_text = "308:File Access Error";
};

}  // namespace devsim
