/*
 * Opens a pseudo-terminal master, grants and unlocks it, and records the slave's path so the
 * program can open that end as a serial port. The master is made non-blocking, so Write and
 * ReadAvailable take only what the line accepts or holds at that moment and then return.
 * CloseMaster sets the descriptor to -1, which both loops check, so after a hang-up they do
 * nothing and return 0 or an empty string.
 */
#include "tests/support/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

PtyPair::PtyPair() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    // errno is read before close, because close may change it.
    std::string why = std::strerror(errno);
    ::close(master_);
    throw std::runtime_error("pty slave: " + why);
  }
  slave_path_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() { CloseMaster(); }

std::size_t PtyPair::Write(std::string_view data) {
  std::size_t done = 0;
  while (master_ >= 0 && done < data.size()) {
    ssize_t n = ::write(master_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

std::string PtyPair::ReadAvailable() {
  std::string got;
  char buf[4096];
  while (master_ >= 0) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return got;
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

}  // namespace testsupport
