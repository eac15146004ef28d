/*
 * Serves a simulated device over real descriptors. FdLink feeds what it reads to Device::Feed. It
 * passes the device's output through up to three queues before the kernel: an optional paced line,
 * whose credit is counted in thousandths of a byte, the piece mode's timed pieces, and pending_,
 * which Flush sends as the descriptor allows. Three transports each create a descriptor and give
 * it to an FdLink: a socket pair, a loopback TCP server that serves one client at a time, and a
 * raw pseudo-terminal.
 */
#include "devsim/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace devsim {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) ThrowErrno("fcntl");
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

FdLink::FdLink(platform::EventLoop& loop, Device& device, int fd, LinkKind kind,
               std::function<void()> on_gone)
    : loop_(loop),
      device_(device),
      fd_(fd),
      kind_(kind),
      is_socket_(IsSocket(fd)),
      on_gone_(std::move(on_gone)),
      watch_(loop, fd, true, false),
      piece_gap_(loop),
      pace_tick_(loop) {
  // The callbacks are set before Connect, because the device may write as soon as it is connected.
  watch_.OnReady = [this](short revents) { OnReady(revents); };
  piece_gap_.OnTick = [this] { Next_Piece(); };
  pace_tick_.OnTick = [this] {
    Gain(loop_.Now());
    Carry();
  };
  credit_at_ = loop_.Now();
  device_.Connect(this, kind_);
}

FdLink::~FdLink() {
  if (fd_ < 0) return;
  // The device is disconnected only if it still uses this link.
  if (device_.link() == this) device_.Disconnect();
  ::close(fd_);
}

void FdLink::Write(std::string_view bytes) { WriteSentAt(bytes, loop_.Now()); }

void FdLink::WriteSentAt(std::string_view bytes, platform::Millis at) {
  if (fd_ < 0 || broken_) return;
  // A sent time in the future is taken as now.
  at = std::min(at, loop_.Now());
  // Bytes still waiting force new bytes through the pace too, so order is kept even after the pace
  // is turned off.
  if (device_.config().line_pace.bytes_per_second > 0 || Waiting() > 0) {
    // Crediting up to the sent time first lets earlier idle time count. Example: 1000 B/s, tick 10
    // ms, credit_at_ 0, at 50, now 100. Gain(50) gives 50000, which is capped to 10000; Gain(100)
    // then gives 60000, enough for 60 bytes.
    Gain(at);
    paced_.append(bytes);
    Gain(loop_.Now());
    Carry();
    return;
  }
  Hand(bytes, at);
}

void FdLink::Gain(platform::Millis until) {
  const LinePace& pace = device_.config().line_pace;
  if (until > credit_at_) {
    // A negative pace adds no credit.
    credit_ += std::max<long long>(pace.bytes_per_second, 0) * (until - credit_at_);
    credit_at_ = until;
  }
  // One tick's worth of bytes, in thousandths, and never less than one whole byte.
  const long long tick = std::max<long long>(pace.bytes_per_second * pace.tick_ms, 1000);
  if (Waiting() == 0) credit_ = std::min(credit_, tick);
}

void FdLink::Carry() {
  const LinePace& pace = device_.config().line_pace;
  // A pace taken away hands on what waited at once.
  const std::size_t n =
      pace.bytes_per_second > 0
          ? std::min<std::size_t>(Waiting(), static_cast<std::size_t>(credit_ / 1000))
          : Waiting();
  if (n > 0) {
    const std::string carried = paced_.substr(paced_from_, n);
    paced_from_ += n;
    credit_ -= static_cast<long long>(n) * 1000;
    Hand(carried, loop_.Now());
  }
  if (Waiting() == 0) {
    paced_.clear();
    paced_from_ = 0;
    pace_tick_.SetEnabled(false);
    Gain(loop_.Now());  // caps what an idle line saves up
    return;
  }
  // A long file goes over many ticks: what left is let go now and then.
  if (paced_from_ > (std::size_t{1} << 20) && paced_from_ * 2 > paced_.size()) {
    paced_.erase(0, paced_from_);
    paced_from_ = 0;
  }
  if (!pace_tick_.Enabled()) {
    pace_tick_.SetInterval(std::max<platform::Millis>(pace.tick_ms, 1));
    pace_tick_.SetEnabled(true);
  }
}

std::size_t FdLink::Unseen() const {
  std::size_t n = Waiting() + (pending_.size() - pending_sent_);
  for (const std::string& piece : pieces_) n += piece.size();
  return n;
}

void FdLink::Hand(std::string_view bytes, platform::Millis at) {
  const std::uint32_t seed = device_.config().pieces;
  // Queued pieces must drain first; otherwise turning the piece mode off would let new bytes
  // overtake them.
  if (seed == 0 && pieces_.empty()) {
    pending_.append(bytes);
    Flush();
    return;
  }
  // The cutter is rebuilt whenever the configured seed changes.
  if (seed != 0 && (!cutter_ || cutter_seed_ != seed)) {
    cutter_.emplace(seed);
    cutter_seed_ = seed;
  }
  // With the piece mode off but pieces still queued, the new bytes go as one piece behind them.
  if (seed == 0)
    pieces_.emplace_back(bytes);
  else
    for (std::string& piece : cutter_->Cut(bytes)) pieces_.push_back(std::move(piece));
  if (!piece_gap_.Enabled()) {
    // A piece never goes earlier than the time its bytes were sent.
    next_piece_at_ = std::max(next_piece_at_, at);
    Next_Piece();
  }
}

void FdLink::Next_Piece() {
  piece_gap_.SetEnabled(false);
  if (fd_ < 0) return;
  // The pieces whose time came while the loop did not serve the line all
  // went meanwhile.
  const platform::Millis now = loop_.Now();
  bool handed = false;
  while (!pieces_.empty() && next_piece_at_ <= now) {
    pending_.append(pieces_.front());
    pieces_.pop_front();
    handed = true;
    // Each piece its own read: the next waits a gap even after the last.
    next_piece_at_ += cutter_ ? cutter_->Gap() : PieceCutter::kShortestGap;
  }
  if (handed) Flush();
  // The timer is armed even when no piece is left. While it runs, Hand does not send at once,
  // which keeps the gap after the last piece.
  if (fd_ < 0 || next_piece_at_ <= now) return;
  piece_gap_.SetInterval(next_piece_at_ - now);
  piece_gap_.SetEnabled(true);
}

void FdLink::Flush() {
  // A long answer goes out in many sends; moving what is left to the front
  // after each would copy it over and over.
  while (pending_sent_ < pending_.size()) {
    const char* from = pending_.data() + pending_sent_;
    const std::size_t left = pending_.size() - pending_sent_;
    // MSG_NOSIGNAL keeps a closed socket peer from raising SIGPIPE. The pty master has no send, so
    // it uses write.
    ssize_t n = is_socket_ ? ::send(fd_, from, left, MSG_NOSIGNAL) : ::write(fd_, from, left);
    if (n > 0) {
      pending_sent_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // When the kernel buffer is full, the bytes stay in pending_ until POLLOUT.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The peer is gone; the next read reports it and ends the link there,
    // outside the device's own write.
    broken_ = true;
    break;
  }
  // On a broken line the unsent rest is discarded.
  if (broken_ || pending_sent_ == pending_.size()) {
    pending_.clear();
    pending_sent_ = 0;
  }
  // Writability is watched only while bytes are left, so the loop does not spin on an
  // always-writable descriptor.
  watch_.SetInterest(true, !pending_.empty());
}

std::size_t FdLink::DropUnsent() {
  if (device_.config().line_pace.bytes_per_second > 0) {
    // What the line carried already, and its next in_flight bytes, go on.
    const std::size_t keep = std::min(Waiting(), device_.config().line_pace.in_flight);
    const std::size_t dropped = Waiting() - keep;
    paced_.resize(paced_from_ + keep);
    if (keep == 0) {
      paced_.clear();
      paced_from_ = 0;
      pace_tick_.SetEnabled(false);
    }
    return dropped;
  }
  // Without a pace, everything not yet in the kernel is discarded.
  std::size_t dropped = pending_.size() - pending_sent_;
  for (const std::string& piece : pieces_) dropped += piece.size();
  pieces_.clear();
  piece_gap_.SetEnabled(false);
  pending_.clear();
  pending_sent_ = 0;
  watch_.SetInterest(true, false);
  return dropped;
}

void FdLink::Close() {
  if (!is_socket_) {
    // A serial line cannot be closed from the device's end: the device just
    // starts over on the same line.
    device_.Connect(this, kind_);
    return;
  }
  // What was written before the close still reaches the host, ahead of it.
  if (Waiting() > 0) Hand(std::string_view(paced_).substr(paced_from_), loop_.Now());
  paced_.clear();
  paced_from_ = 0;
  pace_tick_.SetEnabled(false);
  for (const std::string& piece : pieces_) pending_.append(piece);
  pieces_.clear();
  Flush();
  // The device asked for the close itself, so it is not disconnected again.
  Gone(true);
}

void FdLink::OnReady(short revents) {
  // Pending output is flushed first, before reading.
  if (revents & POLLOUT) Flush();
  if (fd_ < 0 || !(revents & (POLLIN | POLLHUP | POLLERR))) return;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      device_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
      // Feed may close the link through Close and Gone, so reading stops at once.
      if (fd_ < 0) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A read of 0 means end of file; that and any other error end the link.
    Gone(false);
    return;
  }
}

void FdLink::Gone(bool device_knows) {
  if (fd_ < 0) return;
  if (!device_knows && device_.link() == this) device_.Disconnect();
  watch_.SetInterest(false, false);
  ::close(fd_);
  fd_ = -1;
  pending_.clear();
  pending_sent_ = 0;
  pieces_.clear();
  piece_gap_.SetEnabled(false);
  paced_.clear();
  paced_from_ = 0;
  pace_tick_.SetEnabled(false);
  // on_gone_ runs last, after all state is cleared. TcpServer uses it to start listening again.
  if (on_gone_) on_gone_();
}

SocketPairTransport::SocketPairTransport(platform::EventLoop& loop, Device& device, LinkKind kind) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0) ThrowErrno("socketpair");
  // Only the device end is made non-blocking; the host end stays blocking.
  SetNonBlocking(sv[0]);
  host_fd_ = sv[1];
  link_ = std::make_unique<FdLink>(loop, device, sv[0], kind);
}

SocketPairTransport::~SocketPairTransport() {
  link_.reset();
  if (host_fd_ >= 0) ::close(host_fd_);
}

int SocketPairTransport::TakeHostFd() { return std::exchange(host_fd_, -1); }

TcpServer::TcpServer(platform::EventLoop& loop, Device& device, std::uint16_t port)
    : loop_(loop), device_(device) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) ThrowErrno("socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The server binds to loopback only.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
      ::listen(listen_fd_, 4) < 0) {
    // errno is saved across close so that the exception reports the bind or listen failure.
    int err = errno;
    ::close(listen_fd_);
    errno = err;
    ThrowErrno("listen on 127.0.0.1:" + std::to_string(port));
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listen_watch_ = std::make_unique<platform::FdWatch>(loop_, listen_fd_, true, false);
  listen_watch_->OnReady = [this](short) { OnAccept(); };
}

TcpServer::~TcpServer() {
  client_.reset();
  listen_watch_.reset();
  ::close(listen_fd_);
}

void TcpServer::OnAccept() {
  int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Accepting stops while a client is served, so later connections wait in the backlog; the
  // on_gone callback resumes accepting.
  listen_watch_->SetInterest(false, false);
  client_ = std::make_unique<FdLink>(loop_, device_, fd, LinkKind::kEthernet,
                                     [this] { listen_watch_->SetInterest(true, false); });
}

PtyTransport::PtyTransport(platform::EventLoop& loop, Device& device) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) ThrowErrno("posix_openpt");
  char name[128];
  // grantpt and unlockpt must succeed before the slave can be opened.
  if (::fcntl(master, F_SETFD, FD_CLOEXEC) < 0 || ::grantpt(master) < 0 || ::unlockpt(master) < 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    int err = errno;
    ::close(master);
    errno = err;
    ThrowErrno("pty");
  }
  slave_path_ = name;
  // Raw from the start: a line discipline echoing on the slave would feed the
  // device its own answers before the host sets the port up.
  slave_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (slave_fd_ < 0 || ::tcgetattr(slave_fd_, &tio) < 0) {
    int err = errno;
    if (slave_fd_ >= 0) ::close(slave_fd_);
    ::close(master);
    errno = err;
    ThrowErrno("open " + slave_path_);
  }
  ::cfmakeraw(&tio);
  ::tcsetattr(slave_fd_, TCSANOW, &tio);
  SetNonBlocking(master);
  link_ = std::make_unique<FdLink>(loop, device, master, LinkKind::kSerial);
}

PtyTransport::~PtyTransport() {
  // link_ goes first so that the FdLink disconnects the device and closes the master before the
  // slave is closed.
  link_.reset();
  if (slave_fd_ >= 0) ::close(slave_fd_);
}

}  // namespace devsim
