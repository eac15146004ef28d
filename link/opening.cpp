/*
 * Opens and re-opens the programmer link from the link panel's settings. The link is either a TCP
 * connection to the panel's address and hexadecimal port, or a serial port set up from the panel's
 * baud, parity, data bits and stop bits. Comm_Init_Set and Comm_RESET choose the path by
 * state_.Comm_Type, and Connect_Wait lends the link's Timer1 to the TCP connect and restores it
 * afterwards. Failures leave a code in Err_Suffix, and Report either shows a box or keeps the text
 * in Com_Err_Msg, depending on Exec_Code. Open_Port holds the opened serial port, and
 * ComPort_Click only switches ports once one is open.
 */
#include "link/opening.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/hexname.h"
#include "common/messages.h"

namespace devlink {

namespace {

constexpr int kTabLink = 0;
constexpr int kTabBasic = 1;
// Disable_Tabs disables tabs 1 to 5 and leaves tab 0, the link tab, usable.
constexpr int kTabCount = 6;
// Connect times: 10 s at start, 20 s for a connection check.
constexpr platform::Millis kInitConnectMs = 10000;
constexpr platform::Millis kResetConnectMs = 20000;

}  // namespace

LinkOpening::LinkOpening(Link& link, LinkPanel& panel, platform::MessageBoxService& boxes)
    : link_(link), panel_(panel), boxes_(boxes), state_(link.state()) {}

std::string LinkOpening::Serial_Settings() const {
  std::string parity;
  // Any index other than 0 to 2 leaves the parity empty, for example "9600,,8,1".
  switch (panel_.Parity.ListIndex()) {
    case 0:
      parity = "N";
      break;
    case 1:
      parity = "O";
      break;
    case 2:
      parity = "E";
      break;
    default:
      break;
  }
  return panel_.Baud.Text() + "," + parity + "," + panel_.Bit.Text() + "," + panel_.StopB.Text();
}

std::string LinkOpening::Selected_Port() const {
  const std::string name = panel_.ComPort.Text();
  // Example: "  12abc" gives "12", and "  /dev/ttyS0" gives "/dev/ttyS0". A name that does not
  // start with a digit gives "0", the same text Open_Port uses for no port.
  std::size_t i = 0;
  while (i < name.size() && name[i] == ' ') ++i;
  if (i < name.size() && name[i] == '/') return name.substr(i);
  long number = 0;
  for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
    number = std::min(number * 10 + (name[i] - '0'), 32767L);
  return std::to_string(number);
}

std::int64_t LinkOpening::Remote_Port() const {
  return static_cast<std::int64_t>(common::HexToDbl(panel_.Port.Text()));
}

void LinkOpening::Select_Tab(int tab) {
  platform::TabControl* tabs = panel_.Panel_Tabs();
  if (!tabs) return;
  try {
    // SetTab may throw ControlError for a disabled tab; the throw is swallowed so the caller goes
    // on.
    tabs->SetTab(tab);
  } catch (const platform::ControlError&) {
    // A disabled tab stays unselected, as the operator's click would.
  }
}

void LinkOpening::Disable_Tabs() {
  platform::TabControl* tabs = panel_.Panel_Tabs();
  if (!tabs) return;
  for (int i = 1; i < kTabCount && i < tabs->Tabs(); ++i) tabs->SetTabEnabled(i, false);
}

void LinkOpening::Report(const std::string& text, int style, const std::string& title) {
  // Exec_Code of 0 or less means an operator is watching, so the text goes to a box; otherwise it
  // is kept for the caller.
  if (state_.Exec_Code <= 0)
    boxes_.Show(text, style, title);
  else
    state_.Com_Err_Msg = text;
}

bool LinkOpening::Connect_Wait(platform::Millis ms) {
  platform::EventLoop& loop = panel_.Panel_Form().loop();
  // The minute timer is borrowed: a wait underneath may be timing on it.
  const bool was_enabled = link_.Timer1.Enabled();
  const platform::Millis was_interval = link_.Timer1.Interval();
  const std::int16_t was_minutes = state_.Op_Minutes;
  const bool was_time_up = state_.Op_TimeUp;
  state_.Op_Minutes = 0;
  link_.Timer1.SetInterval(ms);
  state_.Op_TimeUp = false;
  link_.Timer1.SetEnabled(true);
  // The connect wait's own time: whatever is served meanwhile cannot move it.
  const LinkWait wait(link_, ms);
  // A socket that is already connected is not reconnected, so the loop returns true at once.
  if (platform::TcpConnection* ws = link_.Winsock1();
      ws && ws->State() != platform::kTcpConnected) {
    ws->SetRemoteHost(panel_.cmbAddress.Text());
    ws->SetRemotePort(Remote_Port());
    ws->Connect();
  }
  bool connected = false;
  for (;;) {
    platform::TcpConnection* ws = link_.Winsock1();
    if (ws && ws->State() == platform::kTcpConnected) {
      connected = true;
      break;
    }
    if (wait.Over()) break;
    loop.WaitEvents();
  }
  link_.Timer1.SetEnabled(false);
  if (was_enabled) {
    link_.Timer1.SetInterval(was_interval);
    state_.Op_Minutes = was_minutes;
    state_.Op_TimeUp = was_time_up;
    link_.Timer1.SetEnabled(true);
  }
  return connected;
}

bool LinkOpening::Open_Serial(const std::string& port) {
  platform::SerialPort* serial = link_.PDQComm1();
  if (!serial) return false;
  serial->SetSettings(Serial_Settings());
  serial->SetCommPort(port);
  return serial->Open();
}

int LinkOpening::Comm_Init_Set() {
  // A refusal from Door is kept in Err_Msg with ":02" and not shown here.
  if (std::string refusal; !link_.Door(refusal)) {
    state_.Err_Msg = refusal;
    state_.Err_Suffix = ":02";
    return 2;
  }
  int result = 0;
  // Result 1: a Reset_ESC of 1 passed. Only the Ethernet path keeps a Reset_ESC of 2 apart, as
  // code 4 with ":40". Every other failure gives 2 with ":01".
  auto handshake = [&](bool device_error_apart) {
    int s = link_.Reset_ESC();
    if (s == 1) {
      state_.Para_Edit = 0;
      // The basic tab is selected unless the function running is "FUNC 61".
      if (state_.Func_Name != "FUNC 61") Select_Tab(kTabBasic);
      return 1;
    }
    Select_Tab(kTabLink);
    if (s == 2 && device_error_apart) {
      state_.Err_Suffix = ":40";
      return 4;
    }
    state_.Err_Suffix = ":01";
    return 2;
  };
  if (state_.Comm_Type == kEthernet) {
    if (!Connect_Wait(kInitConnectMs)) {
      state_.Err_Suffix = ":02";
      Select_Tab(kTabLink);
      result = 3;
    } else {
      result = handshake(true);
    }
    // The caption is set on both outcomes. If Comm_Type is neither kind, nothing is opened, the
    // caption is unchanged and the result is 0.
    panel_.P_NO_D.SetCaption("TCP/IP");
  } else if (state_.Comm_Type == kRs232c) {
    Open_Port = Selected_Port();
    if (!Open_Serial(Open_Port)) {
      if (link_.PDQComm1()) link_.PDQComm1()->Close();
      // After a failed open the caption shows "0".
      Open_Port = "0";
      state_.Err_Suffix = ":02";
      Select_Tab(kTabLink);
      result = 3;
    } else {
      result = handshake(false);
    }
    panel_.P_NO_D.SetCaption(Open_Port);
  }
  return result;
}

int LinkOpening::Comm_RESET() {
  if (std::string refusal; !link_.Door(refusal)) {
    Report(refusal, platform::kMbCritical, "Movra ERROR");
    return 2;
  }
  platform::EventLoop& loop = panel_.Panel_Form().loop();
  // The serial port is closed on both paths; the RS232C path reopens it below.
  if (link_.PDQComm1()) link_.PDQComm1()->Close();
  loop.DoEvents();

  platform::TcpConnection* ws = link_.Winsock1();
  // The socket is replaced when it is absent, not connected, or aimed at another host or port than
  // the panel shows. The 500 ms pause comes before its close.
  if (!ws || ws->State() != platform::kTcpConnected || ws->RemotePort() != Remote_Port() ||
      ws->RemoteHost() != panel_.cmbAddress.Text()) {
    loop.Pause(500);
    if (ws) ws->Close();
    services_.Renew_Winsock1();
  }

  if (state_.Comm_Type == kRs232c) {
    const std::string p = Selected_Port();
    state_.Serial_Err = false;
    int result = 0;
    if (!Open_Serial(p)) {
      state_.Err_Suffix = ":13";
      result = 1;
    }
    panel_.P_NO_D.SetCaption(p);
    platform::SerialPort* serial = link_.PDQComm1();
    // The returned input is discarded, so the check starts with an empty buffer.
    if (serial && serial->InBufferCount() != 0) serial->Input();
    return result;
  }
  // Any Comm_Type other than RS232C takes the TCP path.
  int result = 0;
  if (!Connect_Wait(kResetConnectMs)) {
    state_.Err_Suffix = ":14";
    result = 1;
  }
  panel_.P_NO_D.SetCaption("TCP/IP");
  return result;
}

void LinkOpening::ComPort_Click() {
  platform::Form& form = panel_.Panel_Form();
  // With no port opened yet, a pick only updates the caption.
  if (Open_Port == "0") {
    panel_.P_NO_D.SetCaption(panel_.ComPort.Text());
    return;
  }
  services_.Key_onoff(0);
  form.SetMousePointer(platform::kPointerHourglass);
  if (state_.D_Pending) {
    std::string message;
    // A pending command is waited out first, with keys off and an hourglass pointer. If it fails,
    // the port is not switched.
    if (!link_.Prev_Cmd_Wait(message)) {
      services_.Key_onoff(1);
      form.SetMousePointer(platform::kPointerDefault);
      Report(message, platform::kMbCritical, "Movra ERR");
      return;
    }
  }
  services_.Key_onoff(1);
  form.SetMousePointer(platform::kPointerDefault);

  const std::string p = Selected_Port();
  platform::SerialPort* serial = link_.PDQComm1();
  bool opened = false;
  if (serial) {
    serial->Close();
    serial->SetCommPort(p);
    opened = serial->Open();
  }
  if (!opened) {
    state_.Err_Suffix = ":16";
    state_.Comm_Err = 1;
    services_.Ope_Lock();
    Disable_Tabs();
    if (state_.Exec_Code <= 0)
      boxes_.Show(kCanNotConnected, platform::kMbCritical, "Communication");
    else
      state_.Com_Err_Msg = common::msg::kNotConnected00;
  } else {
    Open_Port = p;
    if (services_.COMM_TEST_GO() == 2) {
      // ":17" is set only when no more specific suffix is already there, such as one left by the
      // check itself.
      if (state_.Err_Suffix == ":00" || state_.Err_Suffix.empty()) state_.Err_Suffix = ":17";
      state_.Comm_Err = 1;
      services_.Ope_Lock();
      Disable_Tabs();
    }
  }
  // The caption shows the panel's text, not the port number p that was opened.
  panel_.P_NO_D.SetCaption(panel_.ComPort.Text());
}

std::string LinkOpening::Com_Chg_Send(std::string_view line) {
  platform::EventLoop& loop = panel_.Panel_Form().loop();
  if (link_.Reset_ESC() != 0) {
    if (link_.Command_Send2(line) == 0) {
      // The programmer may never answer; the wait ends after the function
      // time-out like every other function wait.
      // What came in behind the echo is the start of the answer.
      std::string answer = std::exchange(link_.link_state().Echo_Rest, std::string());
      if (!answer.empty()) return answer;
      MinuteWait wait(link_, state_.Func_TimeOut);
      for (;;) {
        loop.DoEvents();
        loop.Pause(1000);
        // Each round takes at least the 1 s pause plus up to one receive interval inside
        // Comm_Receive.
        if (link_.Comm_Receive(state_.Comm_Type, 1, answer) && !answer.empty()) {
          link_.Timer1.SetEnabled(false);
          return answer;
        }
        if (wait.Over()) break;
      }
      link_.Timer1.SetEnabled(false);
      state_.Err_Msg = common::msg::kTimeOut01;
    } else {
      // A failed send is followed by a second Reset_ESC. Err_Msg keeps whatever the failed calls
      // left in it.
      link_.Reset_ESC();
    }
  }
  // An empty Err_Msg is replaced by the time-out text, so the report is never blank.
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  Report(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
  return "";
}

void LinkOpening::PDQComm1_OnComm(int event) {
  const char* text = nullptr;
  bool keeps_error = false;
  switch (event) {
    case platform::kCommEventBreak:
      text = "COMM ERROR : Break Receive";
      break;
    case platform::kCommEventFrame:
      text = "COMM ERROR : Framing Error";
      // A framing error ends the waits through Fault but does not set Serial_Err or its text.
      keeps_error = true;
      break;
    case platform::kCommEventTimeout:
      text = "COMM ERROR :Time Out Error";
      break;
    case platform::kCommEventOverrun:
      text = "COMM ERROR : Over Run Error";
      break;
    case platform::kCommEventRxOver:
      text = "COMM ERROR : Buffer Overflow";
      break;
    case platform::kCommEventParity:
      text = "COMM ERROR : Parity Error";
      break;
    case platform::kCommEventTxFull:
      text = "COMM ERROR : Buffer Full";
      break;
    case platform::kCommEventLineLost:
      // As a socket error: the wait in progress ends and reports its own
      // time-out text.
      link_.Fault();
      return;
    default:
      return;
  }
  // Fault ends every wait in progress: it raises all three time-up flags and bumps the fault count
  // that LinkWait checks.
  link_.Fault();
  if (keeps_error) return;
  state_.Serial_Err = true;
  state_.Serial_Err_Text = text;
}

}  // namespace devlink
