// The attention handshake (RESET key) and the capability switches it turns
// on, the short attention and the dummy command.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/claim.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/link.h"

namespace devlink {
namespace {

// The number a text starts with, as the settings store's readers take it
// (leading blanks skipped, 0 when there is none).
double Leading_Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// A line that carries an answer is never silent this long: a silence after
// bytes that read as the device's refusal or its answer to the attention key
// tells that the device has stopped there.
constexpr platform::Millis kLineQuietMs = 500;
// Looks at the link after events that brought nothing, before what has
// arrived is taken to be all.
constexpr int kIdleLooks = 8;
// Enough of what the line brings after the attention key for the answer or
// a refusal it ends with.
constexpr std::size_t kTailKept = 256;

// All that came is a file's: nothing of it is an end mark, and where the
// answer ends cannot be told.
class AllData final : public DataAhead {
 public:
  std::size_t Pass(std::string_view piece) override { return piece.size(); }
  bool Due() const override { return true; }
};

// The device's answer a tail of what the line brought ends with: its answer
// to the attention key, or a refusal of it; "" for none.
std::string Answer_At_End(const std::string& tail) {
  const std::size_t n = tail.size();
  if (n >= 4 && tail.compare(n - 4, 3, "\x1b\r\n") == 0) return tail.substr(n - 4);
  if (n > 0 && tail.back() == '%') {
    const std::size_t from = tail.find_last_of("\n\x1b");
    return tail.substr(from == std::string::npos ? 0 : from + 1);
  }
  return {};
}

}  // namespace

int Link::Setting_Int(const char* section, const char* key, int def) {
  std::string stored = settings_.GetSetting(section, key, std::to_string(def));
  // Anything but a whole number in range takes the default: a fraction or
  // "nan" once gave a 0 ms receive timer that never ticked.
  std::optional<std::int64_t> value = common::Reg_Number(stored);
  int used = value && *value > 0 && *value <= 2147483647 ? static_cast<int>(*value) : def;
  settings_.SaveSetting(section, key, std::to_string(used));
  return used;
}

void Link::Restore_Timers() {
  Timer2.SetInterval(state_.Comm_TimeOut / 2);
  Timer3.SetInterval(state_.Comm_TimeOut);
}

int Link::Reset_ESC() {
  // Its attempts and reconnections would only wait out their time-outs.
  if (state_.Ending) return 0;
  // The failure exit of an operation a break cut: what the device sent
  // meanwhile is taken with its acknowledgements, and a command it only
  // accepted is not waited for: the attention ends it, and what the line
  // still brings after it is passed over until the device answers it.
  const bool cut = std::exchange(resync_, false);
  std::shared_ptr<DataAhead> ahead = std::exchange(data_ahead_, nullptr);
  // A reset under way when the break came is part of the cut operation: it
  // stops. Only the reset that follows the cut still goes out.
  if (!cut && Cut()) {
    state_.Err_Msg = common::msg::kTimeOut01;
    return 0;
  }
  const common::Restore<int> resetting(cut_exempt_, cut_exempt_ + (cut ? 1 : 0));
  if (cut) {
    Take_Left(std::move(ahead));
    state_.D_Pending = false;
  } else if (state_.D_Pending) {
    std::string m;
    if (!Prev_Cmd_Wait(m)) {
      state_.Err_Msg = Before_Percent(m);
      return 0;
    }
  }
  const platform::Millis esc_interval = Setting_Int("TIMEOUT", "RESET", 5000);
  // Set again at each step: an exchange served inside the one before may
  // have put the link's usual intervals back.
  auto reset_intervals = [&] {
    Timer2.SetInterval(esc_interval);
    Timer3.SetInterval(800);
  };
  reset_intervals();
  const int attempts = state_.Func_Name == "FUNC 45" ? Setting_Int("RESET_RETRY", "FUNC45", 10)
                                                     : Setting_Int("RESET_RETRY", "NORMAL", 5);
  const int type = state_.Comm_Type;
  state_.Esc_Level2 = false;
  bool ok = false;
  std::string answer;
  // A connection the device is known to have closed cannot carry the ESC:
  // four silent attempts of a receive time-out each would pass before the
  // reconnect below, with nothing to show for them.
  bool gone = (type == kEthernet && Link_Lost() && !Reconnect(false)) ||
              (type == kRs232c && !Serial_Back());
  for (int attempt = 1; attempt <= attempts && !gone; ++attempt) {
    if (Cut()) {
      Restore_Timers();
      state_.Err_Msg = common::msg::kTimeOut01;
      return 0;
    }
    reset_intervals();
    Comm_Clear(type);
    answer.clear();
    Comm_Send(type, std::string(1, kEsc));
    if ((gone = Serial_Dropped())) break;
    loop_.Pause(100);
    if (cut)
      Pass_Over(type, answer, esc_interval);
    else if (Comm_Receive(type, 3, answer))
      Esc_Answer_Start(type, answer);
    if ((gone = Serial_Dropped())) break;
    reset_intervals();
    if (answer.find(kEsc) != std::string::npos && answer.size() >= 4) {
      state_.At_Mode = false;
      state_.Ln_Mode = false;
      state_.Esc_Level0 = false;
      state_.Over64M_Mode = false;
      state_.Bar_Mode = false;
      if (answer.compare(0, 3, "\x1b\r\n") == 0) {
        ok = true;
        const char c = answer[3];
        if (c >= '2') state_.Esc_Level2 = true;
        if (c == '*') state_.Full_Refresh = true;
        if (c == ',') {
          state_.Full_Refresh = true;
          ok = at_mark_send() == 0;
        }
        if (c >= '-') ok = at_mark_send() == 0;
        if (ok && c >= '0') {
          state_.Esc_Level0 = true;
          ok = ln_on_send() == 0;
        }
        if (ok && c >= '2') ok = Bar_on_send() == 0;
        if (ok && c >= '1') {
          state_.Esc_Level0 = true;
          ok = over_64m_on_send() == 0;
        }
        if (ok) break;
      }
    }
    if (answer.find('%') != std::string::npos) {
      state_.Err_Msg = Before_Percent(answer);
      Restore_Timers();
      return 2;
    }
    if (answer.empty() && attempt >= 4 && type != kRs232c) {
      if (!Reconnect(true)) break;
    }
  }
  if (answer.empty() || gone) state_.Err_Msg = common::msg::kNotConnected01;
  Restore_Timers();
  // The reset after a cut is the cut operation's end, not a new start: the
  // step that asked for it learns that it was cut, whatever the device
  // answered, so no road goes on with its work.
  if (cut && common::Cut(state_)) {
    state_.Err_Msg = common::msg::kTimeOut01;
    return 0;
  }
  return ok && !gone ? 1 : 0;
}

void Link::Esc_Answer_Start(int type, std::string& answer) {
  for (;;) {
    const std::size_t esc = answer.find(kEsc);
    const std::size_t from = esc != std::string::npos ? esc : answer.find_first_not_of("\r\n");
    const bool stray = from != 0;
    answer.erase(0, from == std::string::npos ? answer.size() : from);
    // Only what the line ending took of the minimum is read again.
    if (!stray || answer.size() >= 3 || answer.find('%') != std::string::npos) return;
    std::string more;
    if (!Comm_Receive(type, static_cast<int>(3 - answer.size()), more)) return;
    answer += more;
  }
}

void Link::All_Data_Ahead() { data_ahead_ = std::make_shared<AllData>(); }

void Link::Take_Left(std::shared_ptr<DataAhead> ahead) {
  const int type = state_.Comm_Type;
  // A mark whose start the cut reader took ends in what is left, unless it
  // was reading a file's data.
  std::string left = std::exchange(mark_start_, std::string());
  if (ahead) left.clear();
  const std::size_t seen = left.size();
  // What has arrived, and what the line hands over without a wait (what the
  // device sent during the break's pause); the rest of an answer still under
  // way is never waited for: the attention key stops it. An event served
  // may bring more without a wait (a peer's bytes move on as the host's
  // buffer empties): the link is looked at again a few times, and a device
  // that streams faster than it is read is stopped all the same. A file's
  // bytes are data, whatever they read as: only the answer's own end after
  // them is read for marks.
  const LinkWait taking(*this, kLineQuietMs);
  for (int idle = 0; idle < kIdleLooks && !taking.Over();) {
    const bool served = loop_.DoEvents();
    std::string piece = Take_Arrived(type);
    if (piece.empty()) {
      idle = served ? idle + 1 : kIdleLooks;
      continue;
    }
    idle = 0;
    if (ahead) piece.erase(0, ahead->Pass(piece));
    left += piece;
    if (ahead && !ahead->Due()) break;
  }
  // The file's bytes so far end as the device's refusal: it is one when the
  // line stays quiet after it, and is owed its "@" as the other marks are.
  const std::string refusal = ahead && ahead->Due() ? ahead->Settled() : std::string();
  if (!refusal.empty()) {
    const platform::Millis interval = Timer2.Interval();
    Timer2.SetInterval(kLineQuietMs);
    std::string more;
    if (!Comm_Receive(type, 1, more)) left = refusal + left;
    Timer2.SetInterval(interval);
  }
  // A "]" the device ended with closes a bracketed answer: it is owed its
  // "@" as the other marks are.
  if (left.size() > seen) Take_Marks(left, Ack::kEthernet, left.back() == ']', seen);
}

void Link::Pass_Over(int type, std::string& answer, platform::Millis limit) {
  answer.clear();
  std::string tail;
  const LinkWait attempt(*this, limit);
  LinkWait quiet(*this, kLineQuietMs);
  for (;;) {
    loop_.DoEvents();
    const std::string piece = Take_Arrived(type);
    if (!piece.empty()) {
      tail += piece;
      if (tail.size() > kTailKept) tail.erase(0, tail.size() - kTailKept);
      quiet.Arm(kLineQuietMs);
      continue;
    }
    const std::string end = Answer_At_End(tail);
    if (!end.empty() && quiet.Over()) {
      answer = end;
      return;
    }
    if (attempt.Over() || Link_Lost()) return;
    loop_.WaitEvents();
  }
}

void Link::Resync() { resync_ = true; }

void Link::Reset_After_Cut() {
  if (resync_) Reset_ESC();
}

bool Link::Serial_Dropped() {
  if (state_.Comm_Type != kRs232c || !pdqcomm1_ || !pdqcomm1_->IsLineLost()) return false;
  pdqcomm1_->Close();
  serial_dropped_ = true;
  return true;
}

bool Link::Serial_Back() {
  Serial_Dropped();  // lost while nothing ran
  if (!pdqcomm1_ || pdqcomm1_->IsOpen()) serial_dropped_ = false;
  if (!serial_dropped_) return true;
  if (!pdqcomm1_->Open()) return false;
  serial_dropped_ = false;
  return true;
}

// A fresh TCP connection to the address and port of the link panel. False
// when it was not back within the 20-second one-shot. settle: pause before
// dropping a connection the device may still be serving.
bool Link::Reconnect(bool settle) {
  services_.Wait_Pointer(true);
  struct PointerBack {
    Link& link;
    ~PointerBack() { link.services_.Wait_Pointer(false); }
  } pointer_back{*this};
  if (settle) loop_.Pause(500);
  if (winsock1_) winsock1_->Close();
  state_.Op_Minutes = 0;
  Timer1.SetInterval(20000);
  state_.Op_TimeUp = false;
  Timer1.SetEnabled(true);
  // The 20 seconds are this wait's own; a failed attempt ends it at once.
  const LinkWait wait(*this, 20000);
  if (winsock1_) {
    winsock1_->SetRemoteHost(services_.cmbAddress());
    winsock1_->SetRemotePort(static_cast<std::int64_t>(common::HexToDbl(services_.Port())));
    winsock1_->Connect();
  }
  for (;;) {
    if (winsock1_ && winsock1_->State() == platform::kTcpConnected) {
      Timer1.SetEnabled(false);
      return true;
    }
    if (wait.Over()) {
      state_.Op_TimeUp = true;
      Timer1.SetEnabled(false);
      return false;
    }
    loop_.WaitEvents();
  }
}

int Link::Reset_ESC2() {
  // After a cut the full reset is the one that goes out; a cut one stops.
  if (resync_) return Reset_ESC();
  if (Cut()) {
    state_.Err_Msg = common::msg::kTimeOut01;
    return 0;
  }
  if (state_.D_Pending) {
    std::string m;
    if (!Prev_Cmd_Wait(m)) {
      state_.Err_Msg = Before_Percent(m);
      return 0;
    }
  }
  Timer2.SetInterval(1000);
  Timer3.SetInterval(800);
  const int type = state_.Comm_Type;
  if (type == kRs232c && !Serial_Back()) {
    state_.Err_Msg = common::msg::kNotConnected01;
    Restore_Timers();
    return 0;
  }
  Comm_Clear(type);
  Comm_Send(type, std::string(1, kEm));
  std::string answer;
  if (!Serial_Dropped()) Comm_Receive(type, 1, answer);
  int status = answer.find(kEm) != std::string::npos ? 1 : Reset_ESC();
  Restore_Timers();
  return status;
}

void Link::Dummy_Cmd() {
  Timer2.SetInterval(1000);
  Timer3.SetInterval(800);
  const int type = state_.Comm_Type;
  Comm_Clear(type);
  Comm_Send(type, std::string(1, kCan));
  std::string ignored;
  Comm_Receive(type, 1, ignored);
  Restore_Timers();
}

int Link::at_mark_send() {
  const std::string module_ver = services_.Module_Ver();
  const std::string prefix = module_ver.substr(0, 3);
  if ((ls_.Conn_Start && Leading_Number(state_.SI_Flag) != 1) || prefix == "043" || prefix == "044")
    return 0;
  int status = Command_Send2(std::string(1, kDel));
  if (status == 0) state_.At_Mode = true;
  return status;
}

int Link::ln_on_send() {
  const int type = state_.Comm_Type;
  if (type == kRs232c) {
    Comm_Clear(type);
    Comm_Send(type, "~");
    if (!Comm_Receive(type, 513, ls_.Ln_Block)) return 1;
    if (ls_.Ln_Block.empty() || ls_.Ln_Block[0] != '~') return 1;
    state_.Ln_Mode = true;
    ls_.Ln_Block = common::Trim(ls_.Ln_Block.substr(1));
    return 0;
  }
  int status = Command_Send2("~") == 0 ? 0 : 1;
  state_.Ln_Mode = true;
  if (state_.Esc_Level2) Comm_Send(type, std::string(1, '\0'));
  if (status == 0) {
    const std::string rest = ls_.Echo_Rest;
    if (rest.size() >= 512) {
      ls_.Ln_Block = rest;
    } else if (Comm_Receive(type, static_cast<int>(512 - rest.size()), ls_.Ln_Block)) {
      ls_.Ln_Block = rest + ls_.Ln_Block;
    } else {
      state_.Err_Msg = common::msg::kTimeOut00;
      status = 1;
    }
  }
  ls_.Ln_Block = common::Trim(ls_.Ln_Block);
  return status;
}

int Link::over_64m_on_send() {
  int status = Command_Send2("}") == 0 ? 0 : 1;
  state_.Over64M_Mode = true;
  return status;
}

int Link::Bar_on_send() {
  int status = Command_Send2("|") == 0 ? 0 : 1;
  state_.Bar_Mode = status == 0;
  return status;
}

}  // namespace devlink
