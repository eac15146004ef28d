// The transfer record that host files travel in to the programmer: one line
// of upper-case hex pairs "LL TT DATA CK" CR LF, and the header record that
// names and describes the host file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace devfunc {

inline constexpr int kHeaderRecord = 1;
inline constexpr int kDataRecord = 2;
inline constexpr int kEndRecord = 3;
// Data bytes one record can carry: LL holds their count + 2 in one byte.
inline constexpr std::size_t kRecordData = 253;

// CK: the low 8 bits of the one's complement of the data bytes' sum plus the
// type's value. LL is not part of it.
int Record_Sum(int type, std::string_view data);

// The whole record with its CR LF; data holds at most kRecordData bytes.
std::string Hex_Text_Record(int type, std::string_view data);

// The end record: the number of data records as upper-case hex digits.
std::string End_Record(std::uint64_t records);

// The name as a header carries it: upper case, and under storage model 0
// cut to 8.3 (base to 8 characters, the text after the first "." to 3).
std::string Header_Name(std::string_view name, int dev_gen);

// name, date "yyyy/mm/dd", time "hh:mm:ss" and the size padded to 8 digits
// (16 in the over-64M mode), one blank between each.
std::string Header_Text(std::string_view name, std::string_view date, std::string_view time,
                        std::uint64_t size, bool over64m);

struct HeaderRecord {
  bool ok = false;
  std::string record;    // LL to CK, CR LF
  std::string filename;  // the name exactly as the header holds it
  std::string error;     // the numbered error when not ok
  std::uint64_t size = 0;
};

// Builds the header record of the host file at path from its length and its
// last-modification time (local time); the file's contents are not read.
// filename is the name used when path holds no "/". Refused with
// kFileAccessError when the file cannot be looked at and with kFileNameError
// when the header text would not fit one record.
HeaderRecord Header_Make(const std::string& path, const std::string& filename, int dev_gen,
                         bool over64m);

}  // namespace devfunc
