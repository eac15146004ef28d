// QSV script runs on the storage-model-2 programmer.
//
// "UC31" path "/" index CR "U" CR checks a script and answers "[C]" or a
// refusal; "UC30" with the same arguments starts it. A script is a file
// ending ".QSV" in a first-level folder. While it runs the device sends a
// status piece "[" and one two-digit code per unit "]" (01 executing, then
// the unit's result: 02 pass, 03 error, 04 retry), with nothing between the
// pieces; at the end it writes the run's log file into the script's folder
// (the first free name 00000000.LOG, 00000001.LOG, ...) and sends "[C]".
// "[BREAK]" typed during a run stops it: "[BREAK]", the log, then "[C]".
// "UC60" and "UC61" (power-on and power-off checks) answer "[C]" after a
// while, or a refusal. With no script running, the characters of "[BREAK]"
// are rejected ("<") like any other stray input, or, on a quiet device,
// taken without a word.
#pragma once

#include <string>

#include "platform/loop.h"

namespace devsim {

class Device;

struct QsvPace {
  platform::Millis run_ms = 3000;    // from the start to the last piece
  platform::Millis status_ms = 500;  // between two status pieces
  std::string results = "0202";      // the units' final codes, two digits each
  platform::Millis power_ms = 200;   // the power checks' answer delay
  std::string power_refusal;         // when set, the power checks refuse with it
  std::string run_refusal;           // when set, a run stops with it at its first status
  bool quiet_break = false;          // a break with no script running gets no answer
  // When 0 or more, a display line ("UC40", "UC41") is answered "[D]" at
  // once and "[C]" this long after; input before that "[C]" is the host's
  // fault.
  platform::Millis display_accept_ms = -1;
};

// What the runs did, for tests.
struct QsvRecord {
  int checks = 0;
  int starts = 0;
  int breaks = 0;
  int power_checks = 0;
  std::string last_index;  // the index text of the last check or start
};

void RegisterQsvCommands(Device& device);

}  // namespace devsim
