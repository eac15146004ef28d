// QMN menu files of the programmer.
//
// "UBC" name CR "U" CR selects a QMN file: on device kind "D" one of the
// control files, on the other kinds one of the current module's files; it
// answers "[C]". "UBD" CR "U" CR runs the selected file like a device
// function (starting the functions' run time after its SET), over the
// device-function area of the images, and answers its
// steps' lines and "[C]" (or a numbered message with "%").
//
// A QMN file is text, one step a line (unknown lines are passed over):
//   ERASE | PROGRAM | READ   as the device functions do to the images
//   BLANK                    "131:Blank Check Error%" unless erased
//   VERIFY                   at a mismatch "[aaaaaa bbrr]" CR LF and
//                            "132:Verify Error CONT%"; the UP key (" ")
//                            goes on with the next step, RESET abandons
//   SUM | WSUM               "[SUMxxxx]" or "[WSUMxxxxxxxx]" CR LF
//   PASS                     "[PASS]" CR LF
//   WAIT ms                  the run pauses
//   ACCEPT                   "[D]" at once, the rest later
//   FAIL text                the run ends with "text%"
#pragma once

#include <string>

namespace devsim {

class Device;

// The file "UBC" selected last ("" none).
const std::string& QmnSelected(const Device& device);

void RegisterQmnCommands(Device& device);

}  // namespace devsim
