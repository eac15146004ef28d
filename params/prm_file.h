// PRM parameter files: the host's copy of a parameter table as fixed 68-byte
// records, each one upload line (64 data digits, 2 check digits, CR, LF).
// Records 1-32 hold block 1, records 33-64 block 2 on devices that have it.
// There is no header: the number of records is the whole content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/state.h"
#include "params/records.h"
#include "platform/msgbox.h"
#include "platform/userdir.h"

namespace params {

inline constexpr std::size_t kPrmRecord = kLineChars;  // bytes of a record
inline constexpr std::size_t kPrmLineText = 66;        // a record without CR LF
inline constexpr std::size_t kPrmMaxLines = 2 * kBlockLines;

// The lines of a text: CR LF, CR and LF each end a line, and the end of the
// last line opens no further one.
std::vector<std::string> TextLines(std::string_view bytes);

// The file content for the images' upload lines: SendBuf1, then SendBuf2
// when Dev_Gen is 1 or 2, each line fitted to one record (padded with blanks
// or cut).
std::string Prm_Content(const ParamImages& images);

// Writes the file beside its target and moves it into place only when every
// byte is written, so path keeps its old content on any failure.
bool Prm_Write(const std::filesystem::path& path, const ParamImages& images, std::error_code& ec,
               const platform::AtomicWriteOptions& options = {});

// Saves SendBuf1/SendBuf2 as they stand (the caller rebuilds them first) and
// reports a failure: a box on the window path, "101:File access error." in
// Com_Err_Msg while an automation method runs. 1 when written, else 0.
int Para_Save_HD(const std::filesystem::path& path, const ParamImages& images,
                 common::ProgramState& state, platform::MessageBoxService& boxes,
                 const platform::AtomicWriteOptions& options = {});

// Whether path can take a PRM file (a plain file or nothing yet in an
// existing folder, links followed); reports as Para_Save_HD reports a
// failure when not. Asked before the device is, so a refused path costs it
// nothing.
bool Para_Save_Target_Ok(const std::filesystem::path& path, common::ProgramState& state,
                         platform::MessageBoxService& boxes);

enum class PrmFault {
  kNone,
  kUnreadable,    // the file cannot be read; ec tells why (missing included)
  kLineLength,    // a line neither 66 characters nor empty
  kTooManyLines,  // more lines, or data lines, than a table's 64 records
  kNoData,        // not one data line
  kShortRecord,   // the file ends inside the record's 66 characters
  kNotHex,        // a digit pair of the record is not hex
  kWrongSum,      // the record's check digits do not match its data
};

// What the download sends: every line of the file, counted from 0. A data
// line is its 66 characters with CR LF appended; an empty line is "" and
// leaves its slot as it was.
struct PrmLines {
  PrmFault fault = PrmFault::kNone;
  std::size_t line = 0;  // where the fault lies, from 0
  std::error_code ec;
  std::vector<std::string> lines;
};
PrmLines Prm_Read_Lines(const std::filesystem::path& path);

// What the offline load takes: one record per data line, read at its fixed
// position and checked (hex digits, then the check byte), as its 66
// characters with CR LF; and the generation the count implies: 32 data lines
// 0, any other number 1.
struct PrmRecords {
  PrmFault fault = PrmFault::kNone;
  std::size_t line = 0;  // where the fault lies, from 0
  std::error_code ec;
  std::vector<std::string> records;
  std::int16_t Dev_Gen = 0;
};
PrmRecords Prm_Read_Records(const std::filesystem::path& path);

}  // namespace params
