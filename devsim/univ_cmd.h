// Universal commands of the programmer.
//
// "V00" cmd " " res CR "V" CR runs the command file cmd of the current
// module's file area and writes the result file res there; "V01" cmd " " res
// " " opt1 " " opt2 CR "V" CR does the same with two arguments and answers
// two results before "[C]": r1 " " r2 "[C]".
//
// A command file is text, one statement a line ($1 and $2 stand for the two
// arguments; unknown lines are passed over):
//   OUT text       a line of the result file
//   RET r1 r2      the two results of "V01" (default: the two arguments)
//   WAIT ms        the run takes this long before it answers (at least the
//                  device functions' run time)
//   ACCEPT         "[D]" at once, the final answer after the run
//   FAIL text      the run ends with "text%" and writes no result file
//
// "V02" CR "V" CR takes a command table prepared on the host: sixteen hex
// digits giving the length of what follows, the rows ("#" key data ...,
// the last "#00FF"), "##". It answers the result text, "##" and "[C]" (or a
// numbered message with "%"). The result text names the commands and the
// sum of the rows the device took: "CMDS=n SUM=xxxx".
#pragma once

#include <string>
#include <vector>

#include "platform/loop.h"

namespace devsim {

class Device;

struct UnivPace {
  platform::Millis frame_ms = 0;  // from the frame's "##" to its answer
  bool frame_accept_first = false;
  // The n-th frame (from 1) is answered with its result, "##" and
  // frame_fail_text "%"; -1 none.
  int frame_fail_at = -1;
  std::string frame_fail_text = "810:UNIV COMMAND ERROR";
  // Frames from the n-th on are never answered; -1 none.
  int frame_silent_from = -1;
};

// The files of the current module's area (storage model 2: its folder).
bool ModuleFileExists(const Device& device, const std::string& name);
std::string ModuleFileText(const Device& device, const std::string& name);
// Creates or replaces a file of the current module; false when the area is
// full and the name is new.
bool PutModuleFile(Device& device, const std::string& name, const std::string& text);

// The result text a well-formed frame's rows get.
std::string UnivFrameResult(const std::string& rows);

void RegisterUnivCommands(Device& device);

}  // namespace devsim
