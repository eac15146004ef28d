// Opening the link from the link panel's settings: at start and after the
// programmer switched its serial settings (Comm_Init_Set), for a connection
// check (Comm_RESET), on a pick of another serial port (ComPort_Click); the
// settings-change command (Com_Chg_Send) and the serial error event.
//
// Results are small codes with the place of a failure in Err_Suffix; the
// callers show the "110:" message.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/state.h"
#include "link/link.h"
#include "link/settings.h"
#include "platform/msgbox.h"

namespace devlink {

// What the opening needs of the main window and of the connection check
// above it; harmless stand-ins until the owners set them.
struct OpeningServices {
  // The connection check: 1 connected, 2 failed, 3 pending command failed.
  std::function<int()> COMM_TEST_GO = [] { return 2; };
  std::function<void(int mode)> Key_onoff = [](int) {};
  std::function<void()> Ope_Lock = [] {};
  // Unloads the connection element Sock_Index and loads it again, so that the
  // next connect uses a fresh socket.
  std::function<void()> Renew_Winsock1 = [] {};
};

class LinkOpening {
 public:
  LinkOpening(Link& link, LinkPanel& panel, platform::MessageBoxService& boxes);
  LinkOpening(const LinkOpening&) = delete;
  LinkOpening& operator=(const LinkOpening&) = delete;

  OpeningServices& services() { return services_; }

  // 0 nothing to open, 1 open and handshake passed, 2 handshake or pending
  // command failed, 3 not connected or port not opened, 4 device error in
  // the handshake (Ethernet).
  int Comm_Init_Set();
  // 0 open, 1 not opened, 2 the pending command failed (reported).
  int Comm_RESET();
  void ComPort_Click();
  // The programmer's first answer to a settings-change command line, or ""
  // after a failure that was reported.
  std::string Com_Chg_Send(std::string_view line);
  void PDQComm1_OnComm(int event);

  // Baud, parity letter, data bits and stop bits of the panel: "9600,N,8,1".
  std::string Serial_Settings() const;
  // The ComPort entry as the serial port takes it: the number its name reads
  // as, or a device path as it stands.
  std::string Selected_Port() const;
  // The port text read as hexadecimal.
  std::int64_t Remote_Port() const;

  // The port opened at start or by ComPort_Click; "0" for none.
  std::string Open_Port = "0";

 private:
  // Waits for the connection or Op_TimeUp under a connect time of ms.
  bool Connect_Wait(platform::Millis ms);
  bool Open_Serial(const std::string& port);
  void Select_Tab(int tab);
  void Disable_Tabs();
  void Report(const std::string& text, int style, const std::string& title);

  Link& link_;
  LinkPanel& panel_;
  platform::MessageBoxService& boxes_;
  common::ProgramState& state_;
  OpeningServices services_;
};

// Text shown when the link cannot be made.
inline constexpr const char* kCanNotConnected =
    "Can not Connected to Movra.\r\rPress reset key on Movra and \r\rcorrect the irreagal value "
    "in Host Configuration  window.";

}  // namespace devlink
