// The device address announcement: a programmer on the network connects to
// Listen_Port and sends "[" IP PORT MODE VERSION "]"; the program takes the
// address and port into the link panel and connects to it.
//
// Winsock2 is one control that is first a listener and then, after a
// request was accepted, the announcement connection: here a listener and a
// connection, of which at most one is open.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/link.h"
#include "platform/loop.h"
#include "platform/tcp.h"

namespace devlink {

// An announcement's fields, read from the exact form
// "[" 8 hex digits, 4 hex digits, a mode character, 4 hex digits "]".
struct Announcement {
  std::string addr;  // dotted: each hex pair written in decimal
  std::string port;  // the four hex digits as sent
  char mode = 0;
  std::string ver;
};

// Longest text collected from an announcement connection.
inline constexpr std::size_t kAnnounceMax = 64;

// False when the text is not exactly one announcement.
bool Parse_Announcement(std::string_view text, Announcement& out);

// What the announcement handler needs of the windows above the link. Every
// member has a stand-in until the application object sets it.
struct AnnounceServices {
  // The link panel's address and port boxes.
  std::function<void(const std::string&)> Set_cmbAddress = [](const std::string&) {};
  std::function<void(const std::string&)> Set_Port = [](const std::string&) {};
  // Mode "C": the three-level folder tree (Dev_Gen 2, ModInfo_Valid set).
  std::function<void()> Set_Three_Level = [] {};
  // Dev_Kind (two hex digits of the mode character) and Pramble_Ver.
  std::function<void(const std::string& dev_kind, const std::string& pramble_ver)> Set_Mod_Info =
      [](const std::string&, const std::string&) {};
  // Reopening the link: 0 open, 1 not opened, 2 pending command failed.
  std::function<int()> Comm_RESET = [] { return 1; };
  // The connection check: 1 ok, 2 failed, 3 pending command failed.
  std::function<int()> COMM_TEST_GO = [] { return 2; };
  // The wait window, shown not modal around the check.
  std::function<void()> WAIT_DISP_Show = [] {};
  std::function<void()> WAIT_DISP_Unload = [] {};
  // Enables tab 5 ("File Transfer") of the main window and selects it.
  std::function<void()> Show_File_Transfer = [] {};
  // A refused announcement.
  std::function<void(const std::string&)> Log;
};

class Announcer {
 public:
  // Plugs Winsock2_Listen and Winsock2's Close into link.services().
  // local_address: the address to listen on (empty: every IPv4 address).
  Announcer(platform::EventLoop& loop, Link& link, std::string local_address = {});
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  AnnounceServices& services() { return services_; }

  bool Winsock2_Listen(std::int32_t port);
  void Winsock2_ConnectionRequest(int request_id);
  void Winsock2_Close();
  void Winsock2_Error();
  void Timer4_Timer();

  // Winsock2's State: the listener's, else the announcement connection's.
  int Winsock2_State() const;
  // Winsock2's Close method (not its close event).
  void Winsock2_Close_Socket();
  std::int64_t LocalPort() const { return winsock2_.LocalPort(); }

  bool Ann_TimeUp = false;
  std::string Ann_Addr;
  std::string Ann_Port;
  std::string Ann_Mode;
  std::string Ann_Ver;
  bool Announce_Rcvd = false;
  platform::Timer Timer4;
  // Retries an announcement kept while an operation ran.
  platform::Timer Ann_Retry;

  // True while an announcement waits for the running operation to end.
  bool Announce_Pending() const { return pending_.has_value(); }

 private:
  // An operation holds the program or a link wait is armed: reopening the
  // link now would take its connection, timers and answers from under it.
  bool Link_Busy() const;
  void Apply(const Announcement& a);
  void Ann_Retry_Timer();
  void Failure();
  void Refuse(const std::string& why);

  Link& link_;
  platform::EventLoop& loop_;
  std::string local_address_;
  AnnounceServices services_;
  platform::TcpListener winsock2_;
  platform::TcpConnection connection_;
  std::optional<Announcement> pending_;
};

}  // namespace devlink
