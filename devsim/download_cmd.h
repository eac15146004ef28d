// The downloads into the programmer: object data into the buffer RAM as
// Intel HEX or S-record text ("U41") or as a header record and raw bytes
// ("U47" plain binary at the buffer area, "U48" HEX or S text), host files
// into the file area as hex-text records ("U43", "U4D0" control area) or raw
// bytes ("U49", "U4D2"), control modules ("U45" records, "U46" raw), and the
// name report of the buffer's data ("UF6").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

class Device;

void RegisterDownloads(Device& device);

// One line of Intel HEX or Motorola S-record text written into the buffer
// RAM. Kept across lines: the Intel HEX address base and the S-record count.
class ObjectText {
 public:
  enum class Result { kMore, kEnd, kError };
  // A line without its line end. Empty lines are passed over. On kError
  // error() tells what was wrong; the bytes of earlier lines stay written.
  Result Line(std::string_view line, Device& device);
  const std::string& error() const { return error_; }
  std::uint64_t bytes_written() const { return written_; }

 private:
  Result Intel(std::string_view line, Device& device);
  Result Motorola(std::string_view line, Device& device);
  Result Fail(std::string text);
  bool Write(std::uint32_t address, const std::vector<std::uint8_t>& data, Device& device);

  std::uint32_t base_ = 0;
  std::uint32_t data_records_ = 0;  // S1, S2 and S3 records
  std::uint64_t written_ = 0;
  std::string error_;
};

}  // namespace devsim
