// The answer to a command that asked for a file, as the reset after a cut
// meets it: the file's bytes are data whatever they read as, and only the
// answer's own end is read for marks. The reader that asked for the file
// keeps the count from the moment the command went out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace devlink {

class DataAhead {
 public:
  virtual ~DataAhead() = default;
  // Takes the next piece of what the device sent (in order, cut anywhere):
  // how many bytes from its start are the file's. What follows them in the
  // piece is the answer's own end.
  virtual std::size_t Pass(std::string_view piece) = 0;
  // The file's framing tells that more of the answer is still to come: its
  // bytes, or its end mark after them.
  virtual bool Due() const = 0;
  // The device's refusal ("NN:TEXT%") the file's bytes so far end with,
  // from now on the answer's end part way; "" for none, which changes
  // nothing. Asked while more is due; a silence of the line after it tells
  // whether the device really stopped there.
  virtual std::string Settled() { return {}; }
};

}  // namespace devlink
