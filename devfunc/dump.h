// The device-to-PC dump: one command whose answer is a stream of object-data
// records, written into a host file up to and including its end record.
//
// Dump stream after the echo of the command line: the records (Intel HEX or
// Motorola S-records, in the form the object-data format list selects), the
// end record, then "[C]", "[D]", or a numbered error text ending in "%".
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mainwin/application.h"

namespace devfunc {

inline constexpr std::string_view kIntelEndRecord = ":00000001FF";
inline constexpr std::string_view kMotorolaEndRecord = "S9030000FC";

// The end record of the form the object-data format list selects: list
// index 0 Intel HEX, any other Motorola S-records.
std::string_view Dump_End_Record(int oformat_index);

// The device's error text out of a dump answer that holds a "%": the
// numbered text of the line the "%" ends, from the digits before its ":"
// (2 on storage model 0, 4 on the others) up to and including the "%"; a
// line without ":" gives its whole text up to the "%".
std::string Dump_Error_Text(std::string_view answer, int dev_gen);

// The dump's host file cannot be made in its folder, or its path names no
// plain file (a link is followed to its end). Nothing was sent.
class DumpFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sends command ("U42" CR "U" CR for the buffer) and writes the records it
// answers into path. The records go to a temporary file made exclusively
// in path's folder, which replaces path only when the dump ended well; on
// every other outcome path is left as it was and no temporary file stays.
//
// Returns the text that followed the end record up to and including the
// end mark (never empty) on success; the device's cut error text ending in
// "%" after a refusal (reported to the operator or the client here, and
// the attention handshake run); the previous command's failure text when
// waiting for it failed (reported here); "" with Err_Msg set when the
// command was not accepted, the device fell silent for Func_TimeOut
// minutes, the connection went or a serial error was seen; "" when the
// temporary file could not be written or put in place. Throws DumpFileError
// when the temporary file cannot be created or path names no plain file.
//
// The host-file dialog's progress bar (the link's ProgressBar1 service)
// follows the written records while Func_Name is "FUNC 42".
std::string Command_Send5(mainwin::Application& app, std::string_view command,
                          const std::filesystem::path& path);

}  // namespace devfunc
