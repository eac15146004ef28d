/*
 * Implements TcpConnection and TcpListener over nonblocking sockets driven by the event loop's
 * descriptor watches. A connect first tries the host as a numeric address; otherwise a detached
 * thread runs getaddrinfo and wakes the loop through an eventfd, and the resolved addresses are
 * then tried one after another. Socket readiness drives ReadAvailable and Flush, which fill
 * received_ and drain outgoing_, and UpdateInterest recomputes read and write interest after each
 * change of state or buffers. Handlers run only from tasks queued by PostEvent, which drop
 * themselves if the object is gone or generation_ changed since they were queued. The listener
 * holds back further accepts while one request is offered and closes the socket if the handler did
 * not take it.
 */
#include "platform/tcp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Sent bytes are cut off the queue once this many have piled up in front.
constexpr std::size_t kCompactAfter = std::size_t{1} << 20;

// Relies on the GNU strerror_r, which returns a pointer to the message (not necessarily buf), so
// the text is copied into the std::string before buf goes away.
std::string ErrorText(int err) {
  char buf[256];
  return strerror_r(err, buf, sizeof buf);
}

// Setting fd to -1 lets Reset, Fail and the destructor all call this while closing each descriptor
// at most once.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Port 0 is refused for connecting, unlike Listen, which takes 0 as any free port.
bool UsablePort(std::int64_t port) { return port >= 1 && port <= 65535; }

using Address = std::vector<unsigned char>;

// Each IPv4 or IPv6 sockaddr is copied as raw bytes with its length, so candidates outlive
// freeaddrinfo and TryConnectNext can cast them back. Other families are skipped, so the result
// may be empty.
std::vector<Address> ToAddresses(const addrinfo* list) {
  std::vector<Address> out;
  for (const addrinfo* p = list; p; p = p->ai_next) {
    if (p->ai_family != AF_INET && p->ai_family != AF_INET6) continue;
    const auto* bytes = reinterpret_cast<const unsigned char*>(p->ai_addr);
    out.emplace_back(bytes, bytes + p->ai_addrlen);
  }
  return out;
}

// AI_NUMERICSERV is always added because the service is the decimal port string.
addrinfo StreamHints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  return hints;
}

// For any other family text stays empty and port is left as the caller set it.
std::string HostText(const sockaddr_storage& sa, std::int64_t& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (sa.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (sa.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  return text;
}

}  // namespace

// Shared between the connection and the resolver thread, which may outlive
// the connection; the thread wakes the loop through event_fd.
struct TcpConnection::Resolution {
  // The eventfd closes only when the last holder, connection or thread, drops the Resolution, so
  // the thread's final write never reaches a closed descriptor.
  ~Resolution() { CloseFd(event_fd); }
  int event_fd = -1;
  std::mutex mutex;
  bool done = false;
  int gai_error = 0;
  std::vector<Address> addresses;
};

TcpConnection::TcpConnection(EventLoop& loop) : loop_(loop) {}

TcpConnection::~TcpConnection() { Reset(); }

// Bumping generation_ first voids every event already queued; dropping resolution_ abandons a
// lookup in progress while the thread keeps its own reference.
void TcpConnection::Reset() {
  ++generation_;
  watch_.reset();
  CloseFd(fd_);
  resolution_watch_.reset();
  resolution_.reset();
  candidates_.clear();
  next_candidate_ = 0;
  last_connect_error_ = 0;
  received_.clear();
  outgoing_.clear();
  outgoing_sent_ = 0;
  send_complete_due_ = false;
  read_eof_ = false;
  data_event_posted_ = false;
  in_data_arrival_ = false;
  data_during_handler_ = false;
}

bool TcpConnection::Connect(const std::string& host, std::int64_t port) {
  if (state_ != kTcpClosed) return false;
  remote_host_ = host;
  remote_port_ = port;
  return Connect();
}

bool TcpConnection::Connect() {
  // Reset runs only after these checks, so a refused call leaves everything as it was.
  if (state_ != kTcpClosed || remote_host_.empty() || !UsablePort(remote_port_)) return false;
  Reset();
  const std::string service = std::to_string(remote_port_);
  addrinfo hints = StreamHints(AI_NUMERICHOST);
  addrinfo* list = nullptr;
  if (getaddrinfo(remote_host_.c_str(), service.c_str(), &hints, &list) == 0) {
    candidates_ = ToAddresses(list);
    freeaddrinfo(list);
    state_ = kTcpConnecting;
    TryConnectNext();
    return true;
  }
  // True even when StartResolve fails immediately; that failure arrives later through the queued
  // OnError.
  StartResolve();
  return true;
}

void TcpConnection::StartResolve() {
  state_ = kTcpResolvingHost;
  auto res = std::make_shared<Resolution>();
  res->event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (res->event_fd < 0) {
    int err = errno;
    Fail(err, ErrorText(err));
    return;
  }
  try {
    // The thread captures copies of host and service and a shared_ptr to res, never this, so it
    // may finish after the connection was reset or destroyed.
    std::thread([res, host = remote_host_, service = std::to_string(remote_port_)] {
      addrinfo hints = StreamHints(0);
      addrinfo* list = nullptr;
      int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
      std::vector<Address> found;
      if (rc == 0) {
        found = ToAddresses(list);
        freeaddrinfo(list);
        // A lookup that succeeds with no IPv4 or IPv6 address is reported as EAI_NONAME, so
        // success always brings at least one candidate.
        if (found.empty()) rc = EAI_NONAME;
      }
      {
        std::lock_guard<std::mutex> lock(res->mutex);
        res->gai_error = rc;
        res->addresses = std::move(found);
        res->done = true;
      }
      // Written after the lock is released; the eventfd counter accumulates, so this single write
      // is enough to wake the watch.
      std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(res->event_fd, &one, sizeof one);
    }).detach();
  } catch (const std::system_error& e) {
    Fail(e.code().value(), e.what());
    return;
  }
  // Stored only once the thread has started, so a failed start leaves no watch behind.
  resolution_ = res;
  resolution_watch_ = std::make_unique<FdWatch>(loop_, res->event_fd);
  resolution_watch_->OnReady = [this](short) { OnResolved(); };
}

void TcpConnection::OnResolved() {
  std::uint64_t count = 0;
  // Reading the counter resets it, so the watch stops reporting the eventfd readable.
  [[maybe_unused]] ssize_t n = ::read(resolution_->event_fd, &count, sizeof count);
  int gai_error = 0;
  {
    std::lock_guard<std::mutex> lock(resolution_->mutex);
    // A wake before the results are stored leaves the watch in place for the next one.
    if (!resolution_->done) return;
    gai_error = resolution_->gai_error;
    candidates_ = std::move(resolution_->addresses);
  }
  resolution_watch_.reset();
  resolution_.reset();
  if (gai_error != 0) {
    Fail(gai_error, gai_strerror(gai_error));
    return;
  }
  state_ = kTcpConnecting;
  TryConnectNext();
}

// Tries the remaining addresses in turn; a refusal of one (say ::1 where
// the peer listens on 127.0.0.1 only) moves on to the next.
// The device protocol is made of one-character writes that wait for an
// answer; Nagle's delay would hold each of them back.
static void SetNoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// next_candidate_ advances before each attempt, so a failure found later in FinishConnect resumes
// with the following address. With none left, the last error goes to Fail, or EHOSTUNREACH when no
// attempt recorded one, as with an empty list.
void TcpConnection::TryConnectNext() {
  while (next_candidate_ < candidates_.size()) {
    const Address& addr = candidates_[next_candidate_++];
    const auto* sa = reinterpret_cast<const sockaddr*>(addr.data());
    int fd = ::socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      last_connect_error_ = errno;
      continue;
    }
    SetNoDelay(fd);
    int rc = ::connect(fd, sa, static_cast<socklen_t>(addr.size()));
    // A nonblocking connect usually reports EINPROGRESS; both cases wait on a watch that starts
    // with write interest only.
    if (rc == 0 || errno == EINPROGRESS) {
      // Either way the outcome is read from SO_ERROR once it is writable.
      fd_ = fd;
      watch_ = std::make_unique<FdWatch>(loop_, fd_, false, true);
      watch_->OnReady = [this](short revents) { OnSocketReady(revents); };
      return;
    }
    last_connect_error_ = errno;
    ::close(fd);
  }
  int err = last_connect_error_ != 0 ? last_connect_error_ : EHOSTUNREACH;
  Fail(err, ErrorText(err));
}

void TcpConnection::FinishConnect() {
  int err = 0;
  socklen_t len = sizeof err;
  // SO_ERROR holds the result of the connect; if getsockopt itself fails, that errno counts as the
  // connect error.
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) {
    last_connect_error_ = err;
    watch_.reset();
    CloseFd(fd_);
    TryConnectNext();
    return;
  }
  candidates_.clear();
  state_ = kTcpConnected;
  UpdateInterest();
  // Queued, so OnConnect runs after FinishConnect returns rather than inside the socket's watch
  // callback.
  PostEvent([this] {
    auto handler = OnConnect;
    if (handler) handler();
  });
}

// Reset drops any earlier socket and queued events; the watch starts with no interest and
// UpdateInterest turns on reading.
void TcpConnection::Adopt(int fd, const std::string& host, std::int64_t port) {
  Reset();
  fd_ = fd;
  SetNoDelay(fd_);
  remote_host_ = host;
  remote_port_ = port;
  state_ = kTcpConnected;
  watch_ = std::make_unique<FdWatch>(loop_, fd_, false, false);
  watch_->OnReady = [this](short revents) { OnSocketReady(revents); };
  UpdateInterest();
}

void TcpConnection::OnSocketReady(short revents) {
  // While connecting, any readiness, hangup and error included, settles the current attempt.
  if (state_ == kTcpConnecting) {
    FinishConnect();
    return;
  }
  // Reads only while read interest is set, so a full buffer or an earlier EOF skips reading;
  // POLLHUP and POLLERR lead into recv so EOF or the error is seen.
  if (watch_ && watch_->WantsRead() && (revents & (POLLIN | POLLHUP | POLLERR))) ReadAvailable();
  // The state is checked again because ReadAvailable may have called Fail.
  if (state_ == kTcpConnected && outgoing_sent_ < outgoing_.size() &&
      (revents & (POLLOUT | POLLHUP | POLLERR)))
    Flush();
}

void TcpConnection::ReadAvailable() {
  char buf[kReadChunk];
  bool added = false;
  // The limit is checked per chunk, so received_ can pass it by up to one chunk; after that, data
  // waits in the kernel until GetData empties received_.
  while (received_.size() < kReceiveLimit) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      received_.append(buf, static_cast<std::size_t>(n));
      added = true;
      continue;
    }
    if (n == 0) {
      read_eof_ = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    int err = errno;
    // Data read before the error is announced first, since both events are queued in order.
    if (added) PostDataArrival();
    Fail(err, ErrorText(err));
    return;
  }
  if (added) PostDataArrival();
  // EOF moves the state to closing once; bytes already received can still be taken.
  if (read_eof_ && state_ == kTcpConnected) {
    state_ = kTcpClosing;
    PostEvent([this] {
      auto handler = OnClose;
      if (handler) handler();
    });
  }
  UpdateInterest();
}

void TcpConnection::Flush() {
  while (outgoing_sent_ < outgoing_.size()) {
    // MSG_NOSIGNAL makes a write to a closed peer return EPIPE instead of raising SIGPIPE.
    ssize_t n = ::send(fd_, outgoing_.data() + outgoing_sent_, outgoing_.size() - outgoing_sent_,
                       MSG_NOSIGNAL);
    if (n > 0) {
      outgoing_sent_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A send that returns 0 is treated as EPIPE.
    int err = n < 0 ? errno : EPIPE;
    Fail(err, ErrorText(err));
    return;
  }
  // Once everything is sent the queue is emptied, and OnSendComplete is queued only if SendData
  // asked for it.
  if (outgoing_sent_ == outgoing_.size()) {
    outgoing_.clear();
    outgoing_sent_ = 0;
    if (send_complete_due_) {
      send_complete_due_ = false;
      PostEvent([this] {
        auto handler = OnSendComplete;
        if (handler) handler();
      });
    }
  } else if (outgoing_sent_ >= kCompactAfter) {
    outgoing_.erase(0, outgoing_sent_);
    outgoing_sent_ = 0;
  }
  UpdateInterest();
}

// received_ and the remote name survive, so data can still be taken in the error state;
// generation_ is untouched, so events queued earlier still fire.
void TcpConnection::Fail(int number, const std::string& description) {
  watch_.reset();
  CloseFd(fd_);
  resolution_watch_.reset();
  resolution_.reset();
  candidates_.clear();
  outgoing_.clear();
  outgoing_sent_ = 0;
  send_complete_due_ = false;
  state_ = kTcpError;
  PostEvent([this, number, description] {
    auto handler = OnError;
    if (handler) handler(number, description);
  });
}

void TcpConnection::UpdateInterest() {
  if (!watch_) return;
  // Reading stops at EOF and at the receive limit; writing is wanted while connecting, to learn
  // the outcome, or while bytes remain unsent.
  bool read = state_ == kTcpConnected && !read_eof_ && received_.size() < kReceiveLimit;
  bool write =
      state_ == kTcpConnecting || (state_ == kTcpConnected && outgoing_sent_ < outgoing_.size());
  watch_->SetInterest(read, write);
}

// alive detects destruction and gen detects Reset or Close since queueing; alive is checked first
// because generation_ belongs to this.
void TcpConnection::PostEvent(std::function<void()> fire) {
  loop_.Post(
      [this, alive = std::weak_ptr<char>(alive_), gen = generation_, fire = std::move(fire)] {
        if (alive.expired() || gen != generation_) return;
        fire();
      });
}

// At most one OnDataArrival is queued at a time; arrivals during the handler only set a flag, and
// Release queues one more event after it returns.
void TcpConnection::PostDataArrival() {
  if (in_data_arrival_) {
    data_during_handler_ = true;
    return;
  }
  if (data_event_posted_) return;
  data_event_posted_ = true;
  PostEvent([this] {
    data_event_posted_ = false;
    auto handler = OnDataArrival;
    // GetData may have emptied the buffer before this task ran; then no event is raised.
    if (received_.empty() || !handler) return;
    std::weak_ptr<char> alive = alive_;
    in_data_arrival_ = true;
    data_during_handler_ = false;
    // Released however the handler leaves, or data is never announced again.
    struct Release {
      TcpConnection* c;
      std::weak_ptr<char> alive;
      // If the handler destroyed the connection, alive has expired and nothing of it is touched.
      ~Release() {
        if (alive.expired()) return;
        c->in_data_arrival_ = false;
        if (c->data_during_handler_) {
          c->data_during_handler_ = false;
          if (!c->received_.empty()) c->PostDataArrival();
        }
      }
    } release{this, alive};
    handler(received_.size());
  });
}

bool TcpConnection::PeekData(std::string& out) const {
  // The error state is accepted, so bytes that arrived before a failure can still be read.
  if (state_ != kTcpConnected && state_ != kTcpClosing && state_ != kTcpError) {
    out.clear();
    return false;
  }
  out = received_;
  return true;
}

bool TcpConnection::GetData(std::string& out) {
  if (state_ != kTcpConnected && state_ != kTcpClosing && state_ != kTcpError) {
    out.clear();
    return false;
  }
  // Swapping hands the buffer over; UpdateInterest then turns reading back on if the limit had
  // stopped it.
  out.swap(received_);
  received_.clear();
  UpdateInterest();
  return true;
}

bool TcpConnection::SendData(std::string_view bytes) {
  if (state_ != kTcpConnected) return false;
  // An empty send with nothing queued completes at once; with data still queued it only marks
  // completion to follow that data.
  if (bytes.empty() && outgoing_sent_ == outgoing_.size()) {
    // Nothing to hand over: complete at once, as a send would.
    PostEvent([this] {
      auto handler = OnSendComplete;
      if (handler) handler();
    });
    return true;
  }
  outgoing_.append(bytes);
  send_complete_due_ = true;
  UpdateInterest();
  return true;
}

void TcpConnection::Close() {
  // Reset leaves state_ alone, so it is set to closed here.
  Reset();
  state_ = kTcpClosed;
}

TcpListener::TcpListener(EventLoop& loop) : loop_(loop) {}

TcpListener::~TcpListener() {
  watch_.reset();
  CloseFd(fd_);
  // Sockets of requests never accepted are closed too; queued tasks see alive expire and do
  // nothing.
  for (auto& [id, p] : pending_) ::close(p.fd);
}

bool TcpListener::Listen(std::int64_t port, const std::string& local_address) {
  if (state_ != kTcpClosed || port < 0 || port > 65535) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  // Only a dotted IPv4 address is accepted; anything else returns false before a socket exists.
  if (!local_address.empty() && inet_pton(AF_INET, local_address.c_str(), &addr.sin_addr) != 1)
    return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int on = 1;
  // SO_REUSEADDR allows binding a port that still has connections in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  // getsockname reports the port actually bound, which matters when 0 was asked.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 8) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
    ::close(fd);
    return false;
  }
  ++generation_;
  fd_ = fd;
  local_port_ = ntohs(bound.sin_port);
  state_ = kTcpListening;
  // If Close and Listen ran while a request is offered, the new watch starts without reading and
  // the offer's task turns it on.
  watch_ = std::make_unique<FdWatch>(loop_, fd_, !offering_, false);
  watch_->OnReady = [this](short) { OnReadable(); };
  return true;
}

void TcpListener::Close() {
  ++generation_;
  watch_.reset();
  CloseFd(fd_);
  state_ = kTcpClosed;
}

void TcpListener::OnReadable() {
  if (offering_) return;
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    // These errors are passing ones; the loop reports readiness again when another connection
    // waits.
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED || err == EPROTO)
      return;
    // Out of descriptors or memory: the socket would stay readable and the
    // loop spin, so stop listening and let the owner decide.
    watch_.reset();
    CloseFd(fd_);
    state_ = kTcpError;
    loop_.Post([this, alive = std::weak_ptr<char>(alive_), gen = generation_, err] {
      if (alive.expired() || gen != generation_) return;
      auto handler = OnError;
      if (handler) handler(err, ErrorText(err));
    });
    return;
  }
  int id = next_request_id_++;
  Pending p{fd, {}, 0};
  p.host = HostText(peer, p.port);
  pending_.emplace(id, std::move(p));
  // No interest while offering keeps it to one request at a time; the queued task restores
  // reading.
  offering_ = true;
  watch_->SetInterest(false, false);
  loop_.Post([this, alive = std::weak_ptr<char>(alive_), gen = generation_, id] {
    if (alive.expired()) return;
    // After Close or a new Listen the handler is skipped, but the pending socket is still closed.
    if (gen == generation_) {
      auto handler = OnConnectionRequest;
      if (handler) handler(id);
      // The handler may have destroyed the listener, in which case nothing of it is touched.
      if (alive.expired()) return;
    }
    DropPending(id);
    offering_ = false;
    if (watch_) watch_->SetInterest(true, false);
  });
}

void TcpListener::DropPending(int request_id) {
  auto it = pending_.find(request_id);
  if (it == pending_.end()) return;
  ::close(it->second.fd);
  pending_.erase(it);
}

bool TcpListener::Accept(int request_id, TcpConnection& conn) {
  auto it = pending_.find(request_id);
  if (it == pending_.end()) return false;
  // The entry is erased before Adopt, so the later DropPending finds nothing and leaves the
  // descriptor to conn.
  Pending p = std::move(it->second);
  pending_.erase(it);
  conn.Adopt(p.fd, p.host, p.port);
  return true;
}

}  // namespace platform
