// A device link wired to the simulated programmer in this process, on the
// virtual clock: Ethernet over the simulator's loopback TCP server, RS-232C
// over its pseudo-terminal. The link's services are stand-ins that record
// how they were called.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/state.h"
#include "devsim/device.h"
#include "devsim/trace.h"
#include "devsim/transport.h"
#include "link/link.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/tcp.h"
#include "tests/support/trace_bytes.h"

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its content.
class LinkTempDir {
 public:
  LinkTempDir();
  ~LinkTempDir();
  LinkTempDir(const LinkTempDir&) = delete;
  LinkTempDir& operator=(const LinkTempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class LinkBench {
 public:
  explicit LinkBench(devsim::Config config = {}, std::unique_ptr<platform::EventLoop> loop =
                                                     platform::EventLoop::CreateVirtual());
  ~LinkBench();
  LinkBench(const LinkBench&) = delete;
  LinkBench& operator=(const LinkBench&) = delete;

  // Connects Winsock1 to the simulator and makes the link Ethernet.
  void OpenEthernet();
  // Connects Winsock1 to a device served elsewhere on a loopback port.
  void OpenEthernetTo(std::uint16_t port);
  // Opens PDQComm1 on the simulator's pty and makes the link RS-232C.
  void OpenSerial();
  // Opens PDQComm1 on a pty served elsewhere and makes the link RS-232C.
  void OpenSerialTo(const std::string& path);
  // Lets virtual time pass, serving events.
  void RunFor(platform::Millis ms);
  // Every byte the device has received from the host so far.
  std::string HostBytes() const;

  std::unique_ptr<platform::EventLoop> loop;
  common::ProgramState state;
  platform::ScriptedMessageBoxes boxes;
  LinkTempDir home;
  platform::SettingsStore settings;
  std::ostringstream trace_text;
  devsim::Trace trace;
  devsim::Device device;
  platform::TcpConnection winsock1;
  platform::SerialPort pdqcomm1;
  devlink::Link link;
  std::unique_ptr<devsim::TcpServer> server;
  std::unique_ptr<devsim::PtyTransport> pty;

  // What the stand-ins answer, and what they were called with.
  std::string address = "127.0.0.1";
  std::string port_text;  // hexadecimal, as the link panel holds it
  std::string module_ver = "0100";
  std::string f5_first = "00000000";
  std::string f5_last = "00000000";
  std::vector<std::int32_t> listens;
  int listener_closes = 0;
  std::vector<int> progress;
};

// The text of a number as the link panel's port box holds it.
std::string HexPort(unsigned port);

namespace link_bench_detail {

// Turns Nagle's algorithm off on every socket of this process connected to
// port. Without it a send that follows a send the device did not answer
// ("@" and then the next command) waits for the delayed ACK, and the
// virtual clock jumps to the receive time-out meanwhile.
inline void NoDelayTowards(std::uint16_t port) {
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) continue;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
}

}  // namespace link_bench_detail

inline LinkTempDir::LinkTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "movra-link-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

inline LinkTempDir::~LinkTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

inline std::string HexPort(unsigned port) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", port);
  return buf;
}

inline LinkBench::LinkBench(devsim::Config config, std::unique_ptr<platform::EventLoop> l)
    : loop(std::move(l)),
      settings(home.path()),
      trace(*loop, trace_text),
      device(*loop, std::move(config)),
      winsock1(*loop),
      pdqcomm1(*loop),
      link(*loop, state, boxes, settings) {
  device.SetTrace(&trace);
  // What the main window's load sets up.
  state.Comm_TimeOut = 10000;
  link.Timer2.SetInterval(5000);
  link.Timer3.SetInterval(10000);
  state.Dev_TimeOut = 15;
  state.Func_TimeOut = 5;
  state.SI_Flag = "0";
  link.SetWinsock1(&winsock1);
  link.SetPDQComm1(&pdqcomm1);

  devlink::LinkServices& s = link.services();
  s.Winsock2_Listen = [this](std::int32_t port) {
    listens.push_back(port);
    return true;
  };
  s.Winsock2_Close = [this] { ++listener_closes; };
  s.ProgressBar1 = [this](int percent) { progress.push_back(percent); };
  s.F_F5_F = [this] { return f5_first; };
  s.F_F5_L = [this] { return f5_last; };
  s.cmbAddress = [this] { return address; };
  s.Port = [this] { return port_text; };
  s.Module_Ver = [this] { return module_ver; };
}

inline LinkBench::~LinkBench() {
  link.SetWinsock1(nullptr);
  device.SetTrace(nullptr);
}

inline void LinkBench::OpenEthernet() {
  server = std::make_unique<devsim::TcpServer>(*loop, device, 0);
  OpenEthernetTo(server->port());
}

inline void LinkBench::OpenEthernetTo(std::uint16_t port) {
  port_text = HexPort(port);
  state.Comm_Type = devlink::kEthernet;
  if (!winsock1.Connect(address, port)) throw std::runtime_error("connect refused");
  bool up = loop->WaitUntil(
      [&] {
        return winsock1.State() == platform::kTcpConnected && (!server || server->HasClient()) &&
               listener_closes > 0;
      },
      60'000);
  if (!up) throw std::runtime_error("no connection to port " + std::to_string(port));
  link_bench_detail::NoDelayTowards(port);
}

inline void LinkBench::OpenSerial() {
  pty = std::make_unique<devsim::PtyTransport>(*loop, device);
  OpenSerialTo(pty->slave_path());
}

inline void LinkBench::OpenSerialTo(const std::string& path) {
  pdqcomm1.SetSettings("9600,N,8,1");
  pdqcomm1.SetCommPort(path);
  if (!pdqcomm1.Open()) throw std::runtime_error("serial open: " + pdqcomm1.ErrorText());
  state.Comm_Type = devlink::kRs232c;
}

inline void LinkBench::RunFor(platform::Millis ms) {
  loop->WaitUntil([] { return false; }, ms);
}

inline std::string LinkBench::HostBytes() const {
  return HostToDevice(trace_text.str(), Escapes::kUndone);
}

}  // namespace testsupport
