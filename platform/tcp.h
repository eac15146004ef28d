// TCP connection and listener on the event loop, with the properties, State
// numbers and events the link code is written against. Every event is
// delivered from a posted task, never from inside the socket's own watch, so
// a handler may run a nested wait and still see new data arrive on the same
// connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop.h"

namespace platform {

// State numbers as the link code compares them.
enum TcpState : int {
  kTcpClosed = 0,
  kTcpOpen = 1,
  kTcpListening = 2,
  kTcpConnectionPending = 3,
  kTcpResolvingHost = 4,
  kTcpHostResolved = 5,
  kTcpConnecting = 6,
  kTcpConnected = 7,
  kTcpClosing = 8,  // the peer closed its side
  kTcpError = 9,
};

class TcpListener;

// One TCP connection. Creating one opens nothing, so a fresh socket for a
// reconnect is simply a new object (or Close() and Connect() again).
class TcpConnection {
 public:
  // Past this many unread bytes the socket is not read until the owner takes
  // data, so a peer that floods an idle link only fills the kernel's buffers.
  static constexpr std::size_t kReceiveLimit = std::size_t{4} << 20;

  explicit TcpConnection(EventLoop& loop);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Used by the next Connect(); after an accept they name the peer.
  void SetRemoteHost(const std::string& host) { remote_host_ = host; }
  const std::string& RemoteHost() const { return remote_host_; }
  void SetRemotePort(std::int64_t port) { remote_port_ = port; }
  std::int64_t RemotePort() const { return remote_port_; }

  // Starts connecting to RemoteHost:RemotePort; OnConnect or OnError tells
  // the outcome. Numeric addresses connect at once, names are resolved off
  // the loop's thread. Returns false and changes nothing unless the state is
  // closed and the host and port are usable.
  bool Connect();
  bool Connect(const std::string& host, std::int64_t port);

  int State() const { return state_; }

  // Bytes received and not yet taken.
  std::size_t BytesReceived() const { return received_.size(); }
  // Copies all waiting bytes into out and leaves them waiting. False (out
  // emptied) when the connection is neither connected nor closing.
  bool PeekData(std::string& out) const;
  // Moves all waiting bytes into out; same states as PeekData.
  bool GetData(std::string& out);
  // Queues bytes; OnSendComplete follows once everything queued so far has
  // been handed to the kernel. False when not connected.
  bool SendData(std::string_view bytes);
  // Drops the socket, whatever is queued either way and any pending event.
  void Close();

  std::function<void()> OnConnect;
  std::function<void()> OnClose;  // the peer closed the connection
  // number: errno of the socket, or a negative getaddrinfo code when the
  // host name did not resolve.
  std::function<void(int number, const std::string& description)> OnError;
  // Not re-entered: data arriving while it runs is announced once it returns.
  std::function<void(std::size_t bytes_total)> OnDataArrival;
  std::function<void()> OnSendComplete;

 private:
  friend class TcpListener;
  struct Resolution;

  void Reset();
  void Adopt(int fd, const std::string& host, std::int64_t port);
  void StartResolve();
  void OnResolved();
  void TryConnectNext();
  void OnSocketReady(short revents);
  void FinishConnect();
  void ReadAvailable();
  void Flush();
  void Fail(int number, const std::string& description);
  void UpdateInterest();
  void PostEvent(std::function<void()> fire);
  void PostDataArrival();

  EventLoop& loop_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  std::uint64_t generation_ = 0;

  std::string remote_host_;
  std::int64_t remote_port_ = 0;
  int state_ = kTcpClosed;

  int fd_ = -1;
  std::unique_ptr<FdWatch> watch_;
  std::shared_ptr<Resolution> resolution_;
  std::unique_ptr<FdWatch> resolution_watch_;
  std::vector<std::vector<unsigned char>> candidates_;  // sockaddr bytes still to try
  std::size_t next_candidate_ = 0;
  int last_connect_error_ = 0;

  std::string received_;
  std::string outgoing_;
  std::size_t outgoing_sent_ = 0;
  bool send_complete_due_ = false;
  bool read_eof_ = false;
  bool data_event_posted_ = false;
  bool in_data_arrival_ = false;
  bool data_during_handler_ = false;
};

// Listens for incoming connections. Each one is offered by
// OnConnectionRequest; the handler takes it with Accept(), else it is closed
// when the handler returns. No further request is offered while one is.
class TcpListener {
 public:
  explicit TcpListener(EventLoop& loop);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on port (0: any free port, see LocalPort) of local_address
  // (empty: every IPv4 address). False when the state is not closed or the
  // port cannot be bound.
  bool Listen(std::int64_t port, const std::string& local_address = {});
  std::int64_t LocalPort() const { return local_port_; }
  int State() const { return state_; }
  // Stops listening. A request whose handler is running stays acceptable.
  void Close();
  // Hands the pending request to conn, which is closed first. False when the
  // request is unknown or no longer pending.
  bool Accept(int request_id, TcpConnection& conn);

  std::function<void(int request_id)> OnConnectionRequest;
  std::function<void(int number, const std::string& description)> OnError;

 private:
  struct Pending {
    int fd;
    std::string host;
    std::int64_t port;
  };

  void OnReadable();
  void DropPending(int request_id);

  EventLoop& loop_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  std::uint64_t generation_ = 0;
  int state_ = kTcpClosed;
  int fd_ = -1;
  std::int64_t local_port_ = 0;
  std::unique_ptr<FdWatch> watch_;
  std::map<int, Pending> pending_;
  int next_request_id_ = 1;
  bool offering_ = false;
};

}  // namespace platform
