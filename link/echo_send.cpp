// Command lines with the programmer's echo: one character at a time, or the
// whole line at once with the echoes matched afterwards.
#include "common/messages.h"
#include "common/text.h"
#include "link/link.h"

namespace devlink {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

enum class EchoFailure { kNone, kNoEcho, kUnsupported, kDeviceMessage };

// The device's text as collected, without its last character (the "%").
std::string Without_Last(std::string_view text) {
  return std::string(text.substr(0, text.empty() ? 0 : text.size() - 1));
}

// An echo that never came: the device's silence, or the break that cut the
// operation, whose failure is the operation's time-out like any other wait's.
const char* No_Echo(const common::ProgramState& state) {
  return common::Cut(state) ? common::msg::kTimeOut01 : common::msg::kTimeOut00;
}

}  // namespace

// Completes a command that was only accepted before sending the next one.
bool Link::Pending_Before_Send() {
  std::string refusal;
  if (Door(refusal)) return true;
  state_.Err_Msg = refusal;
  return false;
}

int Link::Command_Send2(std::string_view line) { return Echo_Send(line, false); }

int Link::Command_Send2_Answer(std::string_view line) { return Echo_Send(line, true); }

int Link::Echo_Send(std::string_view line, bool answer_follows) {
  if (!Pending_Before_Send()) return 1;
  const int type = state_.Comm_Type;
  Comm_Clear(type);
  ls_.Echo_Rest.clear();

  EchoFailure failure = EchoFailure::kNone;
  std::string collected;
  for (std::size_t i = 0; i < line.size() && failure == EchoFailure::kNone; ++i) {
    const char c = line[i];
    Comm_Send(type, std::string_view(&c, 1));
    const int expected = c == kCr ? 2 : 1;
    std::string r;
    for (;;) {
      r.clear();
      if (!Comm_Receive(type, expected, r)) {
        failure = EchoFailure::kNoEcho;
        break;
      }
      // SET was echoed whole: whatever follows in the same read, a refusal
      // included, is the answer, for the caller to read from Echo_Rest.
      if (answer_follows && c == kCr && collected.empty() && r.starts_with("\r\n")) break;
      if (common::Has(r, "%")) {
        if (type == kEthernet && state_.At_Mode) Comm_Send(type, "@");
        // The echo may share the read with the refusal behind it; the
        // message is what follows the echo.
        if (!r.empty() && r[0] == c) {
          std::size_t rest = 1;
          if (c == kCr && rest < r.size() && r[rest] == kLf) ++rest;
          r.erase(0, rest);
          collected.clear();
        }
        collected += r;
        failure = EchoFailure::kDeviceMessage;
        break;
      }
      if (r.find(c) != std::string::npos) break;
      if (common::Has(r, "<")) {
        failure = EchoFailure::kUnsupported;
        break;
      }
      collected += r;
      if (type != kEthernet && i + 1 < line.size()) loop_.Pause(75);
    }
    if (failure != EchoFailure::kNone) break;
    if (r.size() > static_cast<std::size_t>(expected)) {
      std::size_t rest = r.find(c) + 1;
      if (c == kCr && rest < r.size() && r[rest] == kLf) ++rest;
      ls_.Echo_Rest = r.substr(rest);
    }
    collected.clear();
  }

  switch (failure) {
    case EchoFailure::kNone:
      return 0;
    case EchoFailure::kNoEcho:
      state_.Err_Msg = No_Echo(state_);
      break;
    case EchoFailure::kUnsupported:
      state_.Err_Msg = common::msg::kUnsupportedCommand;
      break;
    case EchoFailure::kDeviceMessage:
      state_.Err_Msg = Without_Last(collected);
      break;
  }
  return 1;
}

int Link::Command_Send2A(std::string_view line) { return Whole_Send(line, false); }

int Link::Command_Send2A_Answer(std::string_view line) { return Whole_Send(line, true); }

int Link::Whole_Send(std::string_view line, bool answer_follows) {
  if (!Pending_Before_Send()) return 1;
  const int type = state_.Comm_Type;
  Comm_Clear(type);
  ls_.Echo_Rest.clear();
  std::string pending;

  if (!Comm_Send(type, line)) {
    state_.Err_Msg = No_Echo(state_);
    return 1;
  }
  std::size_t next = 0;  // index of the next expected echo in line
  for (;;) {
    std::string r;
    if (!Comm_Receive(type, 1, r)) {
      state_.Err_Msg = No_Echo(state_);
      return 1;
    }
    pending += r;
    // The echoes come first and in order: a character sent is its own echo
    // whatever its code, so a value byte of "%" or "<" is no refusal.
    while (next < line.size() && !pending.empty()) {
      const char e = line[next];
      if (pending[0] == kLf && next > 0 && line[next - 1] == kCr) {
        pending.erase(0, 1);  // the rest of the last CR's echo
        continue;
      }
      if (pending[0] != e) break;
      pending.erase(0, e == kCr && pending.size() > 1 && pending[1] == kLf ? 2 : 1);
      ++next;
    }
    if (next == line.size() &&
        (answer_follows || (!common::Has(pending, "%") && !common::Has(pending, "<")))) {
      ls_.Echo_Rest = pending;
      return 0;
    }
    if (common::Has(pending, "%")) break;
    if (common::Has(pending, "<")) {
      Reset_ESC();
      state_.Err_Msg = common::msg::kUnsupportedCommand;
      return 1;
    }
    while (next < line.size()) {
      const char e = line[next];
      std::size_t pos = pending.find(e);
      std::size_t len = 1;
      if (e == kCr) {
        if (pos != std::string::npos) {
          if (pos + 1 < pending.size() && pending[pos + 1] == kLf) len = 2;
        } else if (!pending.empty() && pending[0] == kLf) {
          pos = 0;
        }
      }
      if (pos == std::string::npos) break;
      pending.erase(0, pos + len);
      ++next;
      if (pending.empty()) break;
    }
    if (next == line.size()) {
      ls_.Echo_Rest = pending;
      return 0;
    }
    if (type != kEthernet) loop_.Pause(75);
  }

  // The device refused: drop what still echoes the line, keep its text.
  if (type == kEthernet && state_.At_Mode) Comm_Send(type, "@");
  while (next < line.size() && !pending.empty()) {
    const char e = line[next];
    if (e == kCr && pending[0] == kCr) {
      pending.erase(0, pending.size() > 1 && pending[1] == kLf ? 2 : 1);
    } else if (pending[0] == e) {
      pending.erase(0, 1);
    } else {
      break;
    }
    ++next;
  }
  std::string message = Without_Last(pending);
  Reset_ESC();
  state_.Err_Msg = message;
  return 1;
}

}  // namespace devlink
