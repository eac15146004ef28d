#include "link/announce.h"

#include <cstdio>
#include <utility>

#include "common/hexname.h"

namespace devlink {
namespace {

bool IsHex(char c) { return common::HexDigitValue(c) >= 0; }

bool AllHex(std::string_view s) {
  for (char c : s)
    if (!IsHex(c)) return false;
  return true;
}

// Control characters would end up in the link panel and the module record.
bool Printable(std::string_view s) {
  for (char c : s)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

}  // namespace

bool Parse_Announcement(std::string_view text, Announcement& out) {
  // What follows the closing bracket (a CR LF in the same read) is ignored.
  if (text.size() < 19 || text.front() != '[' || text[18] != ']') return false;
  std::string_view ip = text.substr(1, 8), port = text.substr(9, 4), ver = text.substr(14, 4);
  char mode = text[13];
  if (!AllHex(ip) || !AllHex(port) || !AllHex(ver) || !Printable(std::string_view(&mode, 1)) ||
      mode == '[' || mode == ']')
    return false;
  Announcement a;
  for (std::size_t i = 0; i < 8; i += 2) {
    if (i) a.addr += '.';
    a.addr += std::to_string(common::HexDigitValue(ip[i]) * 16 + common::HexDigitValue(ip[i + 1]));
  }
  a.port = std::string(port);
  a.mode = mode;
  a.ver = std::string(ver);
  out = std::move(a);
  return true;
}

Announcer::Announcer(platform::EventLoop& loop, Link& link, std::string local_address)
    : Timer4(loop, 3000),
      Ann_Retry(loop, 1000),
      link_(link),
      loop_(loop),
      local_address_(std::move(local_address)),
      winsock2_(loop),
      connection_(loop) {
  Timer4.OnTick = [this] { Timer4_Timer(); };
  Ann_Retry.OnTick = [this] { Ann_Retry_Timer(); };
  winsock2_.OnConnectionRequest = [this](int id) { Winsock2_ConnectionRequest(id); };
  winsock2_.OnError = [this](int, const std::string&) { Winsock2_Error(); };
  connection_.OnClose = [this] { Winsock2_Close(); };
  connection_.OnError = [this](int, const std::string&) { Winsock2_Error(); };
  // Data is read by the handler's own loop; the event only wakes it.
  connection_.OnDataArrival = [](std::size_t) {};
  services_.Log = [](const std::string& text) {
    std::fprintf(stderr, "announcement: %s\n", text.c_str());
  };
  link_.services().Winsock2_Listen = [this](std::int32_t port) { return Winsock2_Listen(port); };
  link_.services().Winsock2_Close = [this] { Winsock2_Close_Socket(); };
}

Announcer::~Announcer() {
  link_.services().Winsock2_Listen = [](std::int32_t) { return false; };
  link_.services().Winsock2_Close = [] {};
}

int Announcer::Winsock2_State() const {
  if (winsock2_.State() != platform::kTcpClosed) return winsock2_.State();
  return connection_.State();
}

void Announcer::Winsock2_Close_Socket() {
  winsock2_.Close();
  connection_.Close();
}

bool Announcer::Winsock2_Listen(std::int32_t port) {
  LinkState& ls = link_.link_state();
  if (ls.Listen_On) return true;
  Ann_Addr.clear();
  Ann_Port.clear();
  Ann_Mode.clear();
  Ann_Ver.clear();
  Announce_Rcvd = false;
  if (Winsock2_State() != platform::kTcpClosed) Winsock2_Close_Socket();
  if (!winsock2_.Listen(port, local_address_)) return false;
  ls.Listen_On = true;
  return true;
}

void Announcer::Winsock2_ConnectionRequest(int request_id) {
  if (Winsock2_State() != platform::kTcpClosed) {
    loop_.Pause(500);
    Winsock2_Close_Socket();
  }
  if (!winsock2_.Accept(request_id, connection_)) return Failure();
  std::string text;
  Ann_TimeUp = false;
  Timer4.SetInterval(3000);
  Timer4.SetEnabled(true);
  // The end mark is looked for before the next wait: that wait would block
  // until Timer4 runs out.
  for (;;) {
    loop_.WaitEvents();
    if (Ann_TimeUp) return Failure();
    if (!link_.link_state().Listen_On) return Failure();
    std::string chunk;
    if (!connection_.GetData(chunk)) return Failure();
    text += chunk;
    if (text.size() > kAnnounceMax)
      return Refuse("longer than " + std::to_string(kAnnounceMax) + " bytes");
    if (text.find(']') != std::string::npos) break;
  }

  // Only the programmer at the named address may redirect the link there.
  Announcement a;
  if (!Parse_Announcement(text, a))
    return Refuse("not of the form [IIIIIIIIPPPPMVVVV]: " + text.substr(0, kAnnounceMax));
  if (a.addr != connection_.RemoteHost())
    return Refuse("names " + a.addr + " but came from " + connection_.RemoteHost());

  if (Link_Busy()) {
    // Kept, not acted on: a rebooted programmer announces itself while the
    // operation that used its old connection still waits for its time-out.
    if (services_.Log) services_.Log("from " + a.addr + " kept until the running operation ends");
    pending_ = a;
    Ann_Retry.SetEnabled(true);
    return;
  }
  pending_.reset();
  Ann_Retry.SetEnabled(false);
  Apply(a);
}

bool Announcer::Link_Busy() const {
  const common::ProgramState& st = link_.state();
  // The minute timer keeps ticking after a time-out it reported; only an
  // armed count means a collection waits on it. A wait whose timers a
  // nested exchange stopped is still under way.
  const bool minutes_armed = link_.Timer1.Enabled() && !st.Op_TimeUp;
  return st.Exec_Code != 0 || st.Op_Held || st.Async_Wait || link_.Waiting() || minutes_armed ||
         link_.Timer2.Enabled() || link_.Timer3.Enabled();
}

void Announcer::Ann_Retry_Timer() {
  if (!pending_) {
    Ann_Retry.SetEnabled(false);
    return;
  }
  if (Link_Busy()) return;
  Ann_Retry.SetEnabled(false);
  const Announcement a = *std::exchange(pending_, std::nullopt);
  Apply(a);
}

void Announcer::Apply(const Announcement& a) {
  common::ProgramState& st = link_.state();
  Ann_Addr = a.addr;
  Ann_Port = a.port;
  Ann_Mode = std::string(1, a.mode) + " ";
  Ann_Ver = a.ver;
  st.Err_Suffix = ":20";
  Announce_Rcvd = true;
  services_.Set_cmbAddress(Ann_Addr);
  services_.Set_Port(Ann_Port);
  if (a.mode == 'C') services_.Set_Three_Level();
  char kind[3];
  std::snprintf(kind, sizeof kind, "%02X", static_cast<unsigned char>(a.mode));
  services_.Set_Mod_Info(kind, Ann_Ver);
  st.Comm_Type = kEthernet;

  if (st.Auto_Start) {
    if (services_.Comm_RESET() == 1) return Failure();
    if (link_.Reset_ESC() == 0) return;
    st.Err_Suffix.clear();
    st.Comm_Err = 0;
    return;
  }
  services_.WAIT_DISP_Show();
  int result = services_.COMM_TEST_GO();
  services_.WAIT_DISP_Unload();
  if (result == 2) return Failure();
  services_.Show_File_Transfer();
}

void Announcer::Refuse(const std::string& why) {
  if (services_.Log) services_.Log("refused from " + connection_.RemoteHost() + ": " + why);
  Failure();
}

void Announcer::Failure() {
  link_.state().Err_Suffix = ":30";
  Ann_Addr.clear();
  Ann_Port.clear();
  Winsock2_Error();
}

void Announcer::Winsock2_Close() {
  loop_.Pause(500);
  Winsock2_Close_Socket();
  link_.link_state().Listen_On = false;
}

void Announcer::Winsock2_Error() {
  loop_.Pause(500);
  Winsock2_Close_Socket();
  link_.link_state().Listen_On = false;
  Winsock2_Listen(link_.link_state().Listen_Port);
}

void Announcer::Timer4_Timer() {
  Timer4.SetEnabled(false);
  Ann_TimeUp = true;
}

}  // namespace devlink
