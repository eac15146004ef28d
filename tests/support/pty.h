// A pseudo-terminal pair for tests that need a real serial line: the program
// opens the slave by its path as a serial port, the test plays the device on
// the master.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

class PtyPair {
 public:
  // Throws std::runtime_error when no pty can be made.
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Non-blocking master descriptor; -1 after CloseMaster().
  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  // Writes what fits now; returns the count written.
  std::size_t Write(std::string_view data);
  // Takes what is waiting on the master now; never blocks.
  std::string ReadAvailable();
  // Hangs the line up, as a device unplugged.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace testsupport
