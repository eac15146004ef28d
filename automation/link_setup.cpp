// Link setup for a client: the connection check on a chosen link, and the
// serial settings the next RS-232C connection uses.
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "automation/methods.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/link.h"

namespace automation {

namespace {

// An "R" request with a port from 1 to 36 connects by serial; an "R" request with any other port
// drops the link instead.
constexpr int kFirstSerialPort = 1;
constexpr int kLastSerialPort = 36;
constexpr int kFirstTcpPort = 1;
constexpr int kLastTcpPort = 65535;
// This is the pause before the socket element is unloaded when the link is dropped.
constexpr platform::Millis kDropPauseMs = 500;

// The TCP port as the port box holds it: the last four upper-case hex digits.
std::string Port_Text(std::int32_t port) {
  // For example, port 80 gives "50", then "000050", then "0050"; port 65535 gives "FFFF". Ports
  // are range-checked first, so no more than four digits are ever cut.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<std::uint32_t>(port));
  const std::string padded = "0000" + std::string(hex);
  return padded.substr(padded.size() - 4);
}

}  // namespace

// The arguments are copied before the gates.
bool Methods::com_check(std::vector<Value>& args) {
  const std::string com_type = args[0].s;
  const std::int32_t com_port = args[1].i;
  const std::string com_address = args[2].s;
  if (!Busy_Gate()) return false;
  // The list state is reset before the check, so nothing read over the previous link counts as
  // current.
  st_.Full_Refresh = false;
  st_.Read_State = 0;
  Claim(common::op::com_check);

  mainwin::Remote& r = app_.remote();
  mainwin::RemoteHooks& h = r.hooks();
  int check = 0;
  if (com_type == "R" && com_port >= kFirstSerialPort && com_port <= kLastSerialPort) {
    r.CommIF.SetValue(true);
    st_.Comm_Type = devlink::kRs232c;
    if (st_.Disp_Mode) h.WAIT_DISP_Show();
    // The port box's text is the port the opening takes.
    r.ComPort.SetText(std::to_string(com_port));
    r.P_NO_D.SetCaption(std::to_string(com_port));
    check = r.COMM_TEST_GO();
  } else if (com_type == "R") {
    if (std::string refusal; !app_.link().Door(refusal)) {
      st_.Com_Err_Msg = refusal;
      st_.Exec_Code = 0;
      return false;
    }
    if (app_.PDQComm1().IsOpen()) app_.PDQComm1().Close();
    if (st_.Sock_Index > 0) {
      app_.loop().Pause(kDropPauseMs);
      h.Winsock1_Unload();  // unloads the element and loads a fresh one
      app_.loop().DoEvents();
      app_.loop().DoEvents();
    }
    st_.Com_Err_Msg = common::msg::kNotConnected00;
    const bool ok = Finish();
    // Full_Refresh is restored from Com_Display after Finish, as on each path that ends in Finish.
    st_.Full_Refresh = st_.Com_Display;
    return ok;
  } else {
    // No such address or port exists; the link is left as it is.
    const char* refusal = common::Has_Control(com_address) ? common::msg::kNotConnected00
                          : com_port < kFirstTcpPort || com_port > kLastTcpPort
                              ? common::msg::kIrregular
                              : nullptr;
    if (refusal) {
      st_.Com_Err_Msg = refusal;
      const bool ok = Finish();
      st_.Full_Refresh = st_.Com_Display;
      return ok;
    }
    r.CommIF2.SetValue(true);
    st_.Comm_Type = devlink::kEthernet;
    if (st_.Disp_Mode) h.WAIT_DISP_Show();
    r.cmbAddress.SetText(com_address);
    // The port box holds the port as four hex digits, so the check reads it in that form.
    r.Port.SetText(Port_Text(com_port));
    app_.loop().DoEvents();
    check = r.COMM_TEST_GO();
  }

  // On a failed check the program locks operations, disables every tab but the first, and shows
  // the host tab. The call still ends through Finish below.
  if (check == mainwin::kCheckFailed) {
    st_.Comm_Err = 1;
    h.Ope_Lock();
    for (int i = 1; i < mainwin::kTabCount; ++i) r.SSTab1.SetTabEnabled(i, false);
    r.SSTab1.SetTab(mainwin::kTabHost);
  } else if (check == mainwin::kCheckPendingFailed) {
    if (st_.Disp_Mode) h.WAIT_DISP_Unload();
    // The pending command's failure was reported into Com_Err_Msg; a False
    // answer always carries a text.
    if (st_.Com_Err_Msg.empty())
      st_.Com_Err_Msg =
          !st_.Err_Msg.empty() ? st_.Err_Msg : std::string(common::msg::kNotConnected00);
    st_.Exec_Code = 0;
    return false;
  }
  if (st_.Disp_Mode) h.WAIT_DISP_Unload();
  const bool ok = Finish();
  st_.Full_Refresh = st_.Com_Display;
  return ok;
}

bool Methods::set_rs232c_parameter(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::set_rs232c_parameter);
  mainwin::Remote& r = app_.remote();
  // The settings cannot change while the basic tab is enabled over a serial link, which is taken
  // as an open RS-232C connection.
  if (r.SSTab1.TabEnabled(mainwin::kTabBasic) && st_.Comm_Type == devlink::kRs232c) {
    st_.Com_Err_Msg = common::msg::kRs232cConnected;
  } else if (Module_Gate()) {
    const std::string& baud = args[0].s;
    const std::string& bit = args[1].s;
    const std::string& stop = args[2].s;
    std::string parity = args[3].s;
    auto one_of = [](const std::string& v, std::initializer_list<const char*> accepted) {
      for (const char* a : accepted)
        if (v == a) return true;
      return false;
    };
    // Each field is checked on its own. A bad value sets kIrregular, but valid ones are still
    // written. For example, baud "9600" with bit "9" sets Baud, leaves Bit as it was, and fails.
    if (one_of(baud, {"76800", "115200", "57600", "38400", "19200", "9600", "4800", "2400"}))
      r.Baud.SetText(baud);
    else
      st_.Com_Err_Msg = common::msg::kIrregular;
    if (one_of(bit, {"8", "7"}))
      r.Bit.SetText(bit);
    else
      st_.Com_Err_Msg = common::msg::kIrregular;
    if (one_of(stop, {"2", "1"}))
      r.StopB.SetText(stop);
    else
      st_.Com_Err_Msg = common::msg::kIrregular;
    // Parity is matched regardless of case: "odd" becomes "ODD", and the box shows "Odd".
    for (char& c : parity) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (parity == "NONE")
      r.Parity.SetText("None");
    else if (parity == "EVEN")
      r.Parity.SetText("Even");
    else if (parity == "ODD")
      r.Parity.SetText("Odd");
    else
      st_.Com_Err_Msg = common::msg::kIrregular;
  }
  return Finish();
}

}  // namespace automation
