// Ways to reach a simulated programmer: the device end of an in-process
// socket pair, a loopback TCP server, or a pseudo-terminal. Each serves the
// device on the loop it was given; setup failures throw std::system_error.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "devsim/device.h"
#include "devsim/pieces.h"
#include "platform/loop.h"

namespace devsim {

// Carries the device's bytes over one connected, non-blocking descriptor, at
// the line pace of the device's Config when it has one.
class FdLink final : public Link {
 public:
  // Takes ownership of fd and connects the device. on_gone runs when the peer
  // went away or the device closed the link (not when the FdLink is destroyed).
  FdLink(platform::EventLoop& loop, Device& device, int fd, LinkKind kind,
         std::function<void()> on_gone = {});
  ~FdLink() override;
  FdLink(const FdLink&) = delete;
  FdLink& operator=(const FdLink&) = delete;

  void Write(std::string_view bytes) override;
  void WriteSentAt(std::string_view bytes, platform::Millis at) override;
  std::size_t Unseen() const override;
  std::size_t DropUnsent() override;
  void Close() override;
  bool Open() const { return fd_ >= 0; }

 private:
  // Hands bytes sent at `at` to the host: in pieces in the piece mode, else
  // at once.
  void Hand(std::string_view bytes, platform::Millis at);
  // The line's credit up to `until`; an idle line saves up one tick's worth.
  void Gain(platform::Millis until);
  // Hands on what the line's credit allows of what waits for it.
  void Carry();
  std::size_t Waiting() const { return paced_.size() - paced_from_; }
  void OnReady(short revents);
  void Flush();
  // The next piece of what the device wrote in its piece mode.
  void Next_Piece();
  void Gone(bool device_knows);

  platform::EventLoop& loop_;
  Device& device_;
  int fd_;
  LinkKind kind_;
  bool is_socket_;
  bool broken_ = false;
  std::function<void()> on_gone_;
  std::string pending_;
  std::size_t pending_sent_ = 0;  // bytes of pending_ already handed to the kernel
  platform::FdWatch watch_;
  std::optional<PieceCutter> cutter_;
  std::uint32_t cutter_seed_ = 0;
  std::deque<std::string> pieces_;  // cut, not yet handed on
  // When the next piece may go: a gap after the one before.
  platform::Millis next_piece_at_ = 0;
  // Runs while a piece went out less than a gap ago.
  platform::Timer piece_gap_;
  // What waits for the paced line, from paced_from_ on.
  std::string paced_;
  std::size_t paced_from_ = 0;
  long long credit_ = 0;  // thousandths of a byte the line may carry now
  platform::Millis credit_at_ = 0;
  // Runs while something waits for the paced line.
  platform::Timer pace_tick_;
};

// The device on one end of a socket pair; the host end goes to the test.
class SocketPairTransport {
 public:
  SocketPairTransport(platform::EventLoop& loop, Device& device, LinkKind kind);
  ~SocketPairTransport();
  SocketPairTransport(const SocketPairTransport&) = delete;
  SocketPairTransport& operator=(const SocketPairTransport&) = delete;

  // The host end (blocking); -1 once taken.
  int host_fd() const { return host_fd_; }
  // Hands the host end over; the caller closes it.
  int TakeHostFd();
  bool Connected() const { return link_->Open(); }

 private:
  int host_fd_ = -1;
  std::unique_ptr<FdLink> link_;
};

// Listens on 127.0.0.1 and serves one connection at a time; further
// connections wait in the backlog until the current one ends.
class TcpServer {
 public:
  // port 0 picks a free port.
  TcpServer(platform::EventLoop& loop, Device& device, std::uint16_t port);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  std::uint16_t port() const { return port_; }
  bool HasClient() const { return client_ && client_->Open(); }

 private:
  void OnAccept();

  platform::EventLoop& loop_;
  Device& device_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::unique_ptr<platform::FdWatch> listen_watch_;
  std::unique_ptr<FdLink> client_;
};

// A pseudo-terminal whose slave a host opens as its serial port. The device
// keeps the slave open itself, so the line survives a host that closes and
// reopens the port.
class PtyTransport {
 public:
  PtyTransport(platform::EventLoop& loop, Device& device);
  ~PtyTransport();
  PtyTransport(const PtyTransport&) = delete;
  PtyTransport& operator=(const PtyTransport&) = delete;

  const std::string& slave_path() const { return slave_path_; }

 private:
  int slave_fd_ = -1;
  std::string slave_path_;
  std::unique_ptr<FdLink> link_;
};

}  // namespace devsim
