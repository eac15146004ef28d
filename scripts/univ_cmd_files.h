// Local universal commands: the host side of a command prepared on the PC.
// A command is up to 16 part files of S-records (base.QU0 .. base.QUF, or one
// named file); each part compiles into a command table whose rows go to the
// programmer as one length-prefixed text frame, and the programmer's result
// for each part is appended to a result log.
//
// These are the file steps only; the run on the link is in univ_cmd.h.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scripts {

inline constexpr std::size_t kUnivParts = 16;
inline constexpr std::size_t kUnivColumns = 64;
inline constexpr std::size_t kUnivRows = 256;

// Univ_Cmd_Table: command c in column c; row 0 its closing "#0004" record
// (or, in the column after the last command, "#00FF"), row 1 its "#0013"
// record, rows 2 on its body records then its "#0005" and "#0006" records.
class UnivCmdTable {
 public:
  UnivCmdTable() : cells_(kUnivColumns * kUnivRows) {}
  void Clear() { cells_.assign(kUnivColumns * kUnivRows, std::string()); }
  // Throws std::out_of_range past the table's 64 columns or 256 rows.
  std::string& At(std::size_t column, std::size_t row);
  const std::string& At(std::size_t column, std::size_t row) const;

  // For each command column from 0 while its row 0 is set: row 0, row 1,
  // then rows 2, 3, ... up to the first empty one.
  std::string Payload() const;

 private:
  std::vector<std::string> cells_;
};

// Univ_Part_Frame: sixteen hex digits giving the payload's length plus 2,
// the payload, "##".
std::string Univ_Part_Frame(const std::string& payload);

// True for one well-formed S-record line: "S", at least 10 characters, a
// length of 2n + 4 for the count n, hex digits from the second character on,
// and count, address, data and checksum bytes summing to FF.
bool Srec_Check(std::string_view line);

// Record types of Srec_Split besides the S-record digits.
inline constexpr int kSrecEmpty = 99;
inline constexpr int kSrecBad = -1;

// The record type of a line; for types 1, 2, 3 the address and data (and
// count + 1), for type 5 the address. address and data are "" unless set.
int Srec_Split(std::string_view line, std::string& address, std::string& data, int& count);

// Univ_Part_Files: the part files in execution order, "" after the last.
using UnivPartFiles = std::array<std::string, kUnivParts>;

// UnivCmd_FileFind: "" with parts filled, else the error text. A path
// whose file name has no "." is a base name: its parts are the files base +
// ".QU" + one hex digit, run in the order of the digit.
std::string UnivCmd_FileFind(const std::string& cmd_file, UnivPartFiles& parts);

// UnivCmd_LogOpen: true when the result log can be written at path: an
// absolute path in an existing folder; an old log there is deleted, unless
// it cannot be written or is hidden.
bool UnivCmd_LogOpen(const std::string& path);

// UnivCmd_LogWrite: appends entry and CR LF to the log; false on any file
// error.
bool UnivCmd_LogWrite(const std::string& log_path, const std::string& entry);

// UnivCmd_DataLoad: the lines of the host file whose name is hex_name (two
// hex digits a character) in the folder of part_path, joined without line
// ends; "" when there is none. Only a plain file name is taken: nothing
// that could reach outside that folder.
std::string UnivCmd_DataLoad(std::string_view hex_name, const std::string& part_path);

// UnivCmd_FileCheck: compiles the part file into the table; "" or the error
// text ("102:File format error." or "800:COMMAND FILE CHECK ERROR").
std::string UnivCmd_FileCheck(const std::string& part_path, UnivCmdTable& table);

// The 8.3 device name check of the device-side commands: 1 to 12
// characters; with a ".", the first one at position 1, or at position 9 at
// most with at most three characters after it; without, at most 8.
bool Univ_Name_Check(std::string_view name);

// Why a device-side command cannot go out as given (the numbered text, the
// device's closing " %" left off), nullptr when it can: the command file and
// the result file, each an 8.3 name that passes the device-name check, then
// the options; each one word on the command line (no blank, no control
// character), an option no longer than the device keeps a text.
const char* Univ_Refusal(std::string_view cmd_file, std::string_view res_file,
                         std::string_view opt1, std::string_view opt2);

}  // namespace scripts
