// A loopback TCP port for tests that need one nothing listens on, or one of
// their own for a listener.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

// A socket bound with SO_REUSEADDR for as long as the object lives, and
// the port it got (0 when it could not bind).
class BoundPort {
 public:
  ~BoundPort() {
    if (fd_ >= 0) close(fd_);
  }
  BoundPort(const BoundPort&) = delete;
  BoundPort& operator=(const BoundPort&) = delete;

  std::uint16_t port() const { return port_; }

 protected:
  // port 0: the system's pick.
  BoundPort(std::uint32_t address, std::uint16_t port, bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
        (!listening || listen(fd_, 1) == 0) &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A port kept bound, never listening, for as long as the object lives: a
// connection to it is refused, and the system hands it to no other socket
// that asks for any port or connects out. Only a socket that binds this very
// port with SO_REUSEADDR, as the program's listener does, may share it, so a
// test's own listener gets the port it was told.
class HeldPort : public BoundPort {
 public:
  HeldPort() : BoundPort(INADDR_ANY, 0, false) {}
};

// A loopback port nothing listens on now: the system's pick for a socket
// bound and closed at once. Another process may take it before it is used,
// so it is only for a listener of the test's own process; a child process
// binds port 0 and says which port it got, and a test that relies on the
// port staying free holds a HeldPort instead.
inline std::uint16_t FreePort() { return HeldPort().port(); }

// A given loopback port taken by a listener, as another process under load
// may take a port a test had in mind; port() is 0 when it could not be.
class TakenPort : public BoundPort {
 public:
  explicit TakenPort(std::uint16_t port) : BoundPort(INADDR_LOOPBACK, port, true) {}
};

}  // namespace testsupport
