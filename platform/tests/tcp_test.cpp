/*
 * Exercises TcpListener and TcpConnection over real loopback sockets driven by an EventLoop. The
 * fixture listens on a port the kernel picks and accepts each request into a fresh server
 * connection, and tests connect the plain client member to it. Progress comes from WaitUntil,
 * which runs events until a condition holds or kPatience milliseconds pass, so callbacks fire only
 * inside waits or DoEvents. The checks cover event order and counts, the receive buffer with its
 * peek/get and read limit, state changes, handlers that wait, close or throw, reconnects,
 * asynchronous name lookup, and a virtual-clock loop.
 */
#include "platform/tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

// Bounds every wait, so a path that never reaches its condition fails the test instead of hanging
// it.
constexpr Millis kPatience = 5000;

// A listener on loopback that accepts every request into `server`, and a
// client connection to it; the kernel acts for real, so the loop is real.
class TcpTest : public ::testing::Test {
 protected:
  // Port 0 lets the kernel choose a free port, read back with LocalPort; the handler replaces
  // server on every request, so server always holds the latest accepted connection.
  void SetUp() override {
    ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
    port = listener.LocalPort();
    listener.OnConnectionRequest = [this](int id) {
      server = std::make_unique<TcpConnection>(*loop);
      ASSERT_TRUE(listener.Accept(id, *server));
    };
  }

  bool Wait(const std::function<bool()>& pred) { return loop->WaitUntil(pred, kPatience); }

  // Waits for both ends: the client's own state and the server object that the request handler
  // creates.
  void ConnectPair() {
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    ASSERT_TRUE(Wait([&] { return client.State() == kTcpConnected && server; }));
    ASSERT_EQ(server->State(), kTcpConnected);
  }

  // Members are built in declaration order and destroyed in reverse, so loop must come first: the
  // listener and the connections take it by reference and are gone before it is.
  std::unique_ptr<EventLoop> loop = EventLoop::CreateReal();
  TcpListener listener{*loop};
  std::int64_t port = 0;
  TcpConnection client{*loop};
  std::unique_ptr<TcpConnection> server;
};

// The extra DoEvents after the wait shows that OnConnect is not raised a second time; the server
// sees the client's loopback address and its nonzero local port.
TEST_F(TcpTest, ConnectRaisesTheConnectEventOnceAndNamesThePeer) {
  int connects = 0;
  client.OnConnect = [&] { ++connects; };
  ConnectPair();
  EXPECT_TRUE(Wait([&] { return connects == 1; }));
  EXPECT_EQ(server->RemoteHost(), "127.0.0.1");
  EXPECT_GT(server->RemotePort(), 0);
  loop->DoEvents();
  EXPECT_EQ(connects, 1);
}

// The literal holds a NUL, so its length 8 is given explicitly. The last announcement equals the
// whole 8 bytes, so the count reports what is waiting.
TEST_F(TcpTest, PeekLeavesBinaryDataWaitingAndGetTakesIt) {
  ConnectPair();
  const std::string sent("[C]\r\n\0\xff\x1b", 8);
  std::vector<std::size_t> announced;
  client.OnDataArrival = [&](std::size_t n) { announced.push_back(n); };
  ASSERT_TRUE(server->SendData(sent));
  ASSERT_TRUE(Wait([&] { return client.BytesReceived() == sent.size() && !announced.empty(); }));
  EXPECT_EQ(announced.back(), sent.size());

  std::string peeked, again, taken;
  // Two peeks return the same bytes and leave BytesReceived unchanged; GetData then empties the
  // buffer, and a peek on an empty buffer succeeds with "".
  ASSERT_TRUE(client.PeekData(peeked));
  ASSERT_TRUE(client.PeekData(again));
  EXPECT_EQ(peeked, sent);
  EXPECT_EQ(again, sent);
  EXPECT_EQ(client.BytesReceived(), sent.size());
  ASSERT_TRUE(client.GetData(taken));
  EXPECT_EQ(taken, sent);
  EXPECT_EQ(client.BytesReceived(), 0u);
  ASSERT_TRUE(client.PeekData(peeked));
  EXPECT_EQ(peeked, "");
}

// The two sends arrive at the server joined and in order as "U61\rU\r", and completion is raised
// once the queued bytes have been handed over.
TEST_F(TcpTest, SendCompleteFollowsTheHandOverOfEveryQueuedByte) {
  ConnectPair();
  int completes = 0;
  client.OnSendComplete = [&] { ++completes; };
  ASSERT_TRUE(client.SendData("U61\r"));
  ASSERT_TRUE(client.SendData("U\r"));
  ASSERT_TRUE(Wait([&] { return completes == 1; }));
  ASSERT_TRUE(Wait([&] { return server->BytesReceived() == 6; }));
  std::string got;
  server->GetData(got);
  EXPECT_EQ(got, "U61\rU\r");
  // An empty send completes as well, so a send wait never hangs on it.
  ASSERT_TRUE(client.SendData(""));
  EXPECT_TRUE(Wait([&] { return completes == 2; }));
}

// 12 MiB cannot go to the kernel in one call, so the send is handed over in pieces. The varying
// byte pattern makes loss or reordering show in the final compare, and the server drains the data
// inside its own arrival handler.
TEST_F(TcpTest, LargeSendArrivesWholeAndInOrder) {
  ConnectPair();
  std::string block(12 << 20, '\0');  // well past what the kernel buffers at once
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7919u) >> 3);
  std::string got;
  server->OnDataArrival = [&](std::size_t) {
    std::string chunk;
    server->GetData(chunk);
    got += chunk;
  };
  int completes = 0;
  client.OnSendComplete = [&] { ++completes; };
  ASSERT_TRUE(client.SendData(block));
  ASSERT_TRUE(Wait([&] { return got.size() == block.size() && completes == 1; }));
  EXPECT_TRUE(got == block);
}

// No one reads at first, so the client stops reading near kReceiveLimit. After twenty more event
// rounds the count stays under the limit plus 64 KiB, which shows the rest waits in the kernel.
TEST_F(TcpTest, UnreadDataIsHeldBackInTheKernelNotLost) {
  ConnectPair();
  std::string block(3 * TcpConnection::kReceiveLimit, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i / 4093);
  int completes = 0;
  server->OnSendComplete = [&] { ++completes; };
  ASSERT_TRUE(server->SendData(block));
  // Nobody takes data: reading stops near the limit and the rest waits in
  // the kernel until the owner takes what it has.
  ASSERT_TRUE(Wait([&] { return client.BytesReceived() >= TcpConnection::kReceiveLimit; }));
  for (int i = 0; i < 20; ++i) loop->DoEvents();
  EXPECT_LT(client.BytesReceived(), TcpConnection::kReceiveLimit + 65536);
  std::string got, chunk;
  // WaitUntil calls the predicate again and again, so each call takes what has arrived; the
  // server's completion needs the client to keep reading, since the rest can leave only as room
  // frees up.
  ASSERT_TRUE(Wait([&] {
    client.GetData(chunk);
    got += chunk;
    return completes == 1 && got.size() == block.size();
  }));
  EXPECT_TRUE(got == block);
}

// The server waits for its own send completion before closing, so "]" is on its way; the client
// then sees "data 1", then close, and no error.
TEST_F(TcpTest, PeerCloseAnnouncesRemainingDataThenClose) {
  ConnectPair();
  std::vector<std::string> events;
  client.OnDataArrival = [&](std::size_t n) { events.push_back("data " + std::to_string(n)); };
  client.OnClose = [&] { events.push_back("close"); };
  client.OnError = [&](int, const std::string&) { events.push_back("error"); };
  int server_completes = 0;
  server->OnSendComplete = [&] { ++server_completes; };
  ASSERT_TRUE(server->SendData("]"));
  ASSERT_TRUE(Wait([&] { return server_completes == 1; }));
  server->Close();
  ASSERT_TRUE(Wait([&] { return !events.empty() && events.back() == "close"; }));
  EXPECT_EQ(events, (std::vector<std::string>{"data 1", "close"}));
  // A connection closed by its peer stays readable in the closing state but refuses sends.
  EXPECT_EQ(client.State(), kTcpClosing);
  std::string rest;
  EXPECT_TRUE(client.GetData(rest));
  EXPECT_EQ(rest, "]");
  EXPECT_FALSE(client.SendData("x"));
}

// A raw socket lets the test close the peer itself. SO_LINGER with a zero timeout makes close send
// a reset instead of an orderly end, which the server reports as ECONNRESET through OnError, with
// no OnClose.
TEST_F(TcpTest, ResetByPeerRaisesTheErrorEvent) {
  int raw = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(raw, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_TRUE(Wait([&] { return server != nullptr; }));
  int error = 0;
  bool closed = false;
  server->OnError = [&](int number, const std::string&) { error = number; };
  server->OnClose = [&] { closed = true; };
  linger abort_close{1, 0};
  ASSERT_EQ(setsockopt(raw, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close), 0);
  close(raw);
  ASSERT_TRUE(Wait([&] { return error != 0; }));
  EXPECT_EQ(error, ECONNRESET);
  EXPECT_EQ(server->State(), kTcpError);
  EXPECT_FALSE(closed);
}

// The port was just listened on and then closed, so nothing is listening there. Connect still
// returns true because the refusal comes later, as OnError with ECONNREFUSED and a non-empty text.
TEST_F(TcpTest, ConnectToAClosedPortRaisesRefused) {
  TcpListener other(*loop);
  ASSERT_TRUE(other.Listen(0, "127.0.0.1"));
  std::int64_t dead_port = other.LocalPort();
  other.Close();

  int error = 0;
  std::string text;
  bool connected = false;
  client.OnError = [&](int number, const std::string& description) {
    error = number;
    text = description;
  };
  client.OnConnect = [&] { connected = true; };
  ASSERT_TRUE(client.Connect("127.0.0.1", dead_port));
  ASSERT_TRUE(Wait([&] { return error != 0; }));
  EXPECT_EQ(error, ECONNREFUSED);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(client.State(), kTcpError);
  EXPECT_FALSE(connected);
  EXPECT_FALSE(client.SendData("x"));
}

// Connect on a connected object fails and leaves the connection up. An empty host, port 0 and
// 65536 (outside 1..65535) fail at once and leave the state closed.
TEST_F(TcpTest, ConnectNeedsAClosedConnectionAndAUsableTarget) {
  ConnectPair();
  EXPECT_FALSE(client.Connect("127.0.0.1", port));
  EXPECT_EQ(client.State(), kTcpConnected);

  TcpConnection fresh(*loop);
  EXPECT_FALSE(fresh.Connect("", port));
  EXPECT_FALSE(fresh.Connect("127.0.0.1", 0));
  EXPECT_FALSE(fresh.Connect("127.0.0.1", 65536));
  EXPECT_EQ(fresh.State(), kTcpClosed);
  std::string data = "stale";
  // On a closed connection PeekData fails and also clears its output string.
  EXPECT_FALSE(fresh.PeekData(data));
  EXPECT_EQ(data, "");
  EXPECT_FALSE(fresh.GetData(data));
  EXPECT_FALSE(fresh.SendData("x"));
}

// The listener refuses a second Listen while it listens, and another listener cannot take the same
// port; after Close new connects are refused, but the accepted connection lives on.
TEST_F(TcpTest, ListenerAcceptsFailsOnABoundPortAndStopsAfterClose) {
  ConnectPair();
  EXPECT_FALSE(listener.Listen(port, "127.0.0.1"));  // already listening
  TcpListener second(*loop);
  EXPECT_FALSE(second.Listen(port, "127.0.0.1"));
  EXPECT_EQ(second.State(), kTcpClosed);
  EXPECT_EQ(listener.State(), kTcpListening);

  listener.Close();
  EXPECT_EQ(listener.State(), kTcpClosed);
  TcpConnection late(*loop);
  int error = 0;
  late.OnError = [&](int number, const std::string&) { error = number; };
  ASSERT_TRUE(late.Connect("127.0.0.1", port));
  ASSERT_TRUE(Wait([&] { return error != 0; }));
  EXPECT_EQ(error, ECONNREFUSED);
  // The accepted connection outlives the listener.
  EXPECT_EQ(server->State(), kTcpConnected);

  // The port is free again, even with the accepted connection still open.
  ASSERT_TRUE(listener.Listen(port, "127.0.0.1"));
  // Dropping the old server first means the wait below can only succeed through a newly accepted
  // connection.
  server.reset();
  TcpConnection again(*loop);
  ASSERT_TRUE(again.Connect("127.0.0.1", port));
  EXPECT_TRUE(Wait([&] { return again.State() == kTcpConnected && server; }));
}

// The handler only counts the request and does not accept it, so the request is closed after the
// handler returns and the client sees OnClose; a later Accept returns false.
TEST_F(TcpTest, ARequestNotAcceptedIsClosed) {
  int requests = 0;
  listener.OnConnectionRequest = [&](int) { ++requests; };
  bool closed = false;
  client.OnClose = [&] { closed = true; };
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  ASSERT_TRUE(Wait([&] { return closed; }));
  EXPECT_EQ(requests, 1);
  EXPECT_FALSE(listener.Accept(1, client));
}

// Closing the listener inside its own handler still leaves that request acceptable exactly once;
// the second Accept of the same id fails, and the accepted pair carries data.
TEST_F(TcpTest, RequestStaysAcceptableAfterTheListenerClosesInItsHandler) {
  // The announcement handler closes the listener before it accepts.
  listener.OnConnectionRequest = [&](int id) {
    listener.Close();
    server = std::make_unique<TcpConnection>(*loop);
    EXPECT_TRUE(listener.Accept(id, *server));
    EXPECT_FALSE(listener.Accept(id, *server));
  };
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  ASSERT_TRUE(Wait([&] { return server && client.State() == kTcpConnected; }));
  ASSERT_TRUE(client.SendData("[C0A80164"));
  EXPECT_TRUE(Wait([&] { return server->BytesReceived() == 9; }));
  EXPECT_EQ(listener.State(), kTcpClosed);
}

// The first handler sends more data and waits inside itself. The nested wait must still read the
// socket (6 bytes seen) but must not re-enter the handler, so max_inside stays 1.
TEST_F(TcpTest, DataArrivalIsNotReenteredWhileItsHandlerWaits) {
  ConnectPair();
  int entries = 0, inside = 0, max_inside = 0;
  std::size_t seen_in_nested_wait = 0;
  std::vector<std::size_t> announced;
  client.OnDataArrival = [&](std::size_t n) {
    ++entries;
    ++inside;
    max_inside = std::max(max_inside, inside);
    announced.push_back(n);
    if (entries == 1) {
      // A completion that runs the handshake waits inside this event; the
      // reply it waits for must still be read from the socket.
      server->SendData("DEF");
      // "ABC" plus "DEF" make 6 bytes; after GetData takes them, "GH" is the only thing waiting,
      // which gives the second announcement of 2.
      Wait([&] { return client.BytesReceived() == 6; });
      seen_in_nested_wait = client.BytesReceived();
      std::string head;
      client.GetData(head);
      server->SendData("GH");
      Wait([&] { return client.BytesReceived() == 2; });
    }
    --inside;
  };
  ASSERT_TRUE(server->SendData("ABC"));
  ASSERT_TRUE(Wait([&] { return entries == 2; }));
  EXPECT_EQ(max_inside, 1);
  EXPECT_EQ(seen_in_nested_wait, 6u);
  EXPECT_EQ(announced, (std::vector<std::size_t>{3, 2}));
}

TEST_F(TcpTest, DataIsAnnouncedAgainAfterAHandlerThrew) {
  // An empty OnHandlerError takes the exceptions thrown below, so the loop keeps running after
  // them.
  loop->OnHandlerError = [](const std::string&) {};
  ConnectPair();
  int arrivals = 0;
  client.OnDataArrival = [&](std::size_t) {
    if (++arrivals == 1) throw std::runtime_error("handler");
  };
  ASSERT_TRUE(server->SendData("A"));
  ASSERT_TRUE(Wait([&] { return arrivals == 1; }));
  std::string got;
  // The throw did not stop reading: after the first bytes are taken, new data is announced again.
  client.GetData(got);
  ASSERT_TRUE(server->SendData("B"));
  EXPECT_TRUE(Wait([&] { return arrivals == 2; }));

  // And so after a close and a new connection made inside the throwing handler.
  client.OnDataArrival = [&](std::size_t) {
    ++arrivals;
    client.Close();
    throw std::runtime_error("handler");
  };
  ASSERT_TRUE(server->SendData("C"));
  ASSERT_TRUE(Wait([&] { return arrivals == 3; }));
  server.reset();
  client.OnDataArrival = [&](std::size_t) { ++arrivals; };
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(Wait([&] { return client.State() == kTcpConnected && server; }));
  ASSERT_TRUE(server->SendData("D"));
  EXPECT_TRUE(Wait([&] { return arrivals == 4; }));
}

TEST_F(TcpTest, ReconnectWithAFreshSocket) {
  ConnectPair();
  ASSERT_TRUE(server->SendData("old"));
  ASSERT_TRUE(Wait([&] { return client.BytesReceived() == 3; }));
  int arrivals = 0;
  client.OnDataArrival = [&](std::size_t) { ++arrivals; };
  // Close drops the 3 waiting bytes and resets the count to 0, so after the reconnect only the new
  // data is announced, exactly once.
  client.Close();  // drops the waiting bytes
  EXPECT_EQ(client.State(), kTcpClosed);
  EXPECT_EQ(client.BytesReceived(), 0u);
  server.reset();

  ASSERT_TRUE(client.Connect());  // same host and port as before
  ASSERT_TRUE(Wait([&] { return client.State() == kTcpConnected && server; }));
  ASSERT_TRUE(server->SendData("new"));
  ASSERT_TRUE(Wait([&] { return client.BytesReceived() == 3 && arrivals > 0; }));
  EXPECT_EQ(arrivals, 1);
  std::string got;
  client.GetData(got);
  EXPECT_EQ(got, "new");

  // Or a new object altogether, as a reloaded control element would be.
  server.reset();
  // A brand-new TcpConnection on the same loop connects just as well.
  auto element = std::make_unique<TcpConnection>(*loop);
  ASSERT_TRUE(element->Connect("127.0.0.1", port));
  EXPECT_TRUE(Wait([&] { return element->State() == kTcpConnected && server; }));
}

// Close right after Connect drops the result: the kernel still completes the handshake, so the
// server accepts, but neither OnConnect nor OnError reaches the client.
TEST_F(TcpTest, CloseWhileConnectingDropsTheOutcome) {
  int events = 0;
  client.OnConnect = [&] { ++events; };
  client.OnError = [&](int, const std::string&) { ++events; };
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  client.Close();
  ASSERT_TRUE(Wait([&] { return server != nullptr; }));
  loop->DoEvents();
  EXPECT_EQ(events, 0);
  EXPECT_EQ(client.State(), kTcpClosed);
}

// Right after Connect the state is kTcpResolvingHost, so the lookup runs while the loop keeps
// going; once connected, RemoteHost returns the name as given.
TEST_F(TcpTest, HostNameResolvesWithoutBlockingTheLoop) {
  bool connected = false;
  client.OnConnect = [&] { connected = true; };
  ASSERT_TRUE(client.Connect("localhost", port));
  EXPECT_EQ(client.State(), kTcpResolvingHost);
  // Should localhost name ::1 first, the refusal there moves on to 127.0.0.1.
  ASSERT_TRUE(Wait([&] { return connected && server; }));
  EXPECT_EQ(client.State(), kTcpConnected);
  EXPECT_EQ(client.RemoteHost(), "localhost");
}

// On the virtual loop the 20'000 ms deadlines use its own clock, and Now() is still 0 at the end,
// so waiting on real socket events did not move that clock.
TEST(TcpVirtualTest, ConnectsOverLoopbackOnTheVirtualClock) {
  auto loop = EventLoop::CreateVirtual();
  TcpListener listener(*loop);
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  TcpConnection server(*loop), client(*loop);
  listener.OnConnectionRequest = [&](int id) { listener.Accept(id, server); };
  ASSERT_TRUE(client.Connect("127.0.0.1", listener.LocalPort()));
  ASSERT_TRUE(loop->WaitUntil([&] { return server.State() == kTcpConnected; }, 20'000));
  ASSERT_TRUE(server.SendData("%"));
  EXPECT_TRUE(loop->WaitUntil([&] { return client.BytesReceived() == 1; }, 20'000));
  EXPECT_EQ(loop->Now(), 0);
}

}  // namespace
}  // namespace platform
