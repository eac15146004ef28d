// Reply collectors: a command line, then the programmer's answer up to its
// end mark, under the minute timer as an inactivity time-out.
#include <cmath>
#include <exception>
#include <utility>

#include "common/claim.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/link.h"

namespace devlink {
namespace {

using common::Has;

// The end marks in text, in order, that end past seen: 'D', 'C' and '%';
// with bare_bracket, where none of those is, one ']' for the "]" that ended
// the answer (a data answer's bracket is no mark of its own beside them).
std::string Marks_In(std::string_view text, bool bare_bracket, std::size_t seen = 0) {
  std::string marks;
  bool bracket = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "[D]") == 0 || text.compare(i, 3, "[C]") == 0) {
      if (i + 3 > seen) marks += text[i + 1];
      i += 2;
    } else if (text[i] == '%') {
      if (i >= seen) marks += '%';
    } else if (text[i] == ']' && i >= seen) {
      bracket = true;
    }
  }
  if (marks.empty() && bracket && bare_bracket) marks = "]";
  return marks;
}

// What text ends with that is not whole yet ("" when none): the start of
// "[C]" or "[D]", or such a mark with only part of the CR LF the device
// sends behind it.
std::string_view Open_Tail(std::string_view text) {
  const auto mark_at = [&](std::size_t from_end) {
    if (text.size() < from_end) return false;
    const std::string_view m = text.substr(text.size() - from_end, 3);
    return m == "[C]" || m == "[D]";
  };
  if (mark_at(3)) return text.substr(text.size() - 3);
  if (text.ends_with("\r") && mark_at(4)) return text.substr(text.size() - 4);
  if (text.ends_with("[C") || text.ends_with("[D")) return text.substr(text.size() - 2);
  if (text.ends_with("[")) return text.substr(text.size() - 1);
  return {};
}

// The rest of the line ending still owed behind a whole mark that Open_Tail
// kept ("" when it kept a mark's start or nothing).
std::string_view Line_Owed(std::string_view tail) {
  if (tail.size() == 3) return "\r\n";
  if (tail.size() == 4) return "\n";
  return {};
}

// How much of the owed line ending text starts with.
std::size_t Owed_Part(std::string_view text, std::string_view owed) {
  std::size_t n = 0;
  while (n < owed.size() && n < text.size() && text[n] == owed[n]) ++n;
  return n;
}

// The pending command ended in text: the last of its marks that end past
// seen is "[C]" or "%".
bool Pending_Ended(std::string_view text, std::size_t seen) {
  const std::string marks = Marks_In(text, false, seen);
  return !marks.empty() && marks.back() != 'D';
}

}  // namespace

// The common first step: complete a command that was only accepted. False
// when the collector must return early_result at once.
bool Link::Pending_First(std::string& early_result) {
  if (std::string refusal; !Send_Ready(refusal)) {
    if (!state_.Ending) state_.Err_Msg = refusal;
    early_result.clear();
    return false;
  }
  if (!state_.D_Pending) return true;
  std::string m;
  if (Prev_Cmd_Wait(m)) return true;
  std::string text = Before_Percent(m);
  bool reported = m != common::msg::kTimeOut01Percent;
  if (reported) Report(text, platform::kMbOk | platform::kMbCritical, "Movra ERROR");
  state_.Err_Msg = text;
  early_result = reported ? m : std::string();
  return false;
}

// The end of every collection: acknowledge the end mark, remember an accepted
// command, stop the minute timer and drain. False (with the time-out text)
// when the minute timer ran out.
bool Link::Close_Answer(int type, std::string& answer) {
  // The wait's verdict, and a link failure during the drain: nothing a
  // nested exchange leaves in Op_TimeUp meanwhile.
  const bool timed_out = state_.Op_TimeUp;
  const LinkWait drain(*this);
  Take_Marks(answer);
  Timer1.SetEnabled(false);
  std::string drained;
  if (Comm_Receive(type, 0, drained)) {
    const std::size_t seen = answer.size();
    answer += drained;
    // The end of a command accepted just before may come in the drain.
    Take_Marks(answer, Ack::kEthernet, false, seen);
  }
  state_.Op_TimeUp = timed_out || drain.Over();
  if (!state_.Op_TimeUp) {
    const std::size_t seen = answer.size();
    Collect_Under_Way(answer);
    if (answer.size() > seen) Take_Marks(answer, Ack::kEthernet, false, seen);
    return true;
  }
  state_.Err_Msg = common::msg::kTimeOut01;
  return false;
}

void Link::Report_Refusal(const std::string& answer) {
  if (!Has(answer, "%")) return;
  Report(Before_Percent(answer), platform::kMbOk | platform::kMbCritical, "Movra ERROR");
  Reset_ESC();
}

std::string Link::Collect(std::string_view line, bool whole_line) {
  std::string early;
  if (!Pending_First(early)) return early;
  const int type = state_.Comm_Type;
  const bool ethernet = type == kEthernet;
  Comm_Clear(type);

  double expected =
      (common::HexToDbl(services_.F_F5_L()) - common::HexToDbl(services_.F_F5_F())) * 3;
  services_.ProgressBar1(0);
  long shown = 0;
  state_.Serial_Err = false;

  if ((whole_line ? Command_Send2A(line) : Command_Send2(line)) != 0) return "";

  std::string answer;
  AnswerCollector collector(answer, {"[D]", "[C]", "%"});
  bool serial_fault = false;
  const auto piece = [&](std::string_view) {
    if (expected == 0) expected = static_cast<double>(answer.size());
    if (state_.Func_Name == "FUNC 42" && expected != 0) {
      long pct = std::lround(static_cast<double>(answer.size()) / expected * 100);
      if (pct > shown + 1) {
        services_.ProgressBar1(pct > 100 ? 100 : static_cast<int>(pct));
        shown = pct;
      }
    }
    serial_fault = !ethernet && state_.Serial_Err;
    return !serial_fault;
  };
  // What came behind the echo is the answer's first piece.
  if (const std::string rest = std::exchange(ls_.Echo_Rest, std::string()); !rest.empty()) {
    collector.Add(rest);
    piece(rest);
  }
  if (!serial_fault) Wait_Answer(collector, state_.Func_TimeOut, true, piece);
  if (serial_fault) {
    state_.Err_Msg = common::msg::kTimeOut01;
    return "";
  }

  if (!Close_Answer(type, answer)) return "";
  Report_Refusal(answer);
  if (state_.Func_Name == "FUNC 42") services_.ProgressBar1(100);
  return answer;
}

std::string Link::Command_Send(std::string_view line) {
  try {
    return Collect(line, false);
  } catch (const std::exception&) {
    return "";
  }
}

std::string Link::Command_SendA(std::string_view line) {
  try {
    return Collect(line, true);
  } catch (const std::exception&) {
    return "";
  }
}

std::string Link::Command_Send3(std::string_view line) {
  std::string early;
  if (!Pending_First(early)) return early;
  const int type = state_.Comm_Type;
  Comm_Clear(type);
  if (Command_Send2(line) != 0) return "";
  std::string answer = ls_.Echo_Rest;
  AnswerCollector collector(answer, {"]", "%"});
  Wait_Answer(collector, state_.Func_TimeOut);
  if (!Close_Answer(type, answer)) return "";
  Report_Refusal(answer);
  return answer;
}

std::string Link::Command_Send4(std::string_view keys) {
  std::string early;
  if (!Pending_First(early)) return early;
  const int type = state_.Comm_Type;
  Comm_Clear(type);
  std::string answer;
  for (char c : keys) {
    Comm_Send(type, std::string_view(&c, 1));
    if (type != kEthernet) loop_.Pause(75);
  }
  AnswerCollector collector(answer, {"]", "%"});
  bool unselected = false;
  Wait_Answer(collector, state_.Func_TimeOut, true, [&](std::string_view r) {
    unselected = Has(r, "<") && !collector.Ended() && state_.Exec_Code > 0;
    return !unselected;
  });
  if (unselected) {
    state_.Com_Err_Msg = common::msg::kFolderNotSelected;
    return "";
  }
  if (!Close_Answer(type, answer)) return "";
  if (Has(answer, "%")) {
    std::size_t pct = answer.find('%');
    if (state_.Exec_Code > 0) {
      state_.Com_Err_Msg = answer.substr(0, pct);
    } else {
      // The echoes end with CR LF: the device's text follows the first LF.
      std::size_t lf = answer.find('\n');
      std::string text;
      if (lf != std::string::npos && lf < pct)
        text = answer.substr(lf + 1, pct - lf - 1);
      else if (lf == std::string::npos && answer[0] == '/')
        text = answer.substr(1, pct - 1);
      else
        text = answer.substr(0, pct);
      boxes_.Show(text, platform::kMbOk | platform::kMbCritical, "Movra ERROR");
    }
    Reset_ESC();
  }
  return answer;
}

bool Link::Prev_Cmd_Wait(std::string& message) {
  message.clear();
  const int type = state_.Comm_Type;
  // The reader before may have left the start of the end mark, or the
  // "[D]" with part of its line ending: their rest comes now.
  const std::string kept = std::exchange(mark_start_, std::string());
  const std::string_view owed = Line_Owed(kept);
  std::string text = owed.empty() ? kept : std::string();
  AnswerCollector collector(text, {"%", "[C]"});
  if (!Wait_Answer(collector, state_.Dev_TimeOut, false)) {
    message = common::msg::kTimeOut01Percent;
    state_.D_Pending = false;
    return false;
  }
  text.erase(0, Owed_Part(text, owed));
  Take_Marks(text);
  std::string drained;
  if (Comm_Receive(type, 0, drained)) {
    const std::size_t seen = text.size();
    text += drained;
    Take_Marks(text, Ack::kEthernet, false, seen);
  }
  state_.D_Pending = false;

  bool ok = true;
  if (Has(text, "%")) {
    std::size_t last = text.rfind('%');
    text.erase(last + 1);
    // Only the last message: what follows the nearest earlier "%" or "]".
    std::size_t start = 0;
    if (last > 0) {
      std::size_t prev = text.find_last_of("%]", last - 1);
      if (prev != std::string::npos) start = prev + 1;
    }
    message = "(Previous Command)" + text.substr(start);
    ok = false;
  }
  Reset_ESC();
  return ok;
}

void Link::Take_Marks(std::string_view taken, Ack ack, bool bare_bracket, std::size_t seen) {
  const std::string marks = Marks_In(taken, bare_bracket, seen);
  mark_start_ = Open_Tail(taken);
  const int type = state_.Comm_Type;
  const bool acks = ack == Ack::kAlways || (ack == Ack::kAtMode && state_.At_Mode) ||
                    (ack == Ack::kEthernet && type == kEthernet && state_.At_Mode);
  if (acks) {
    const common::Restore<int> exempt(cut_exempt_, cut_exempt_ + 1);
    for (std::size_t i = 0; i < marks.size(); ++i) Comm_Send(type, "@");
  }
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    if (*it == ']') continue;
    state_.D_Pending = *it == 'D';
    break;
  }
}

std::string Link::Take_Arrived(int type) {
  std::string r;
  if (type == kEthernet) {
    if (winsock1_ && winsock1_->PeekData(r) && !r.empty()) winsock1_->GetData(r);
  } else if (pdqcomm1_ && pdqcomm1_->IsOpen() && pdqcomm1_->InBufferCount() > 0) {
    r = pdqcomm1_->Input();
  }
  return r;
}

void Link::Collect_Under_Way(std::string& text) {
  if (Pending_Ended(text, 0) || !Has(text, "[D]")) return;
  const int type = state_.Comm_Type;
  // A mark split at the answer's end is found with its rest.
  const std::size_t from = text.size() < 2 ? 0 : text.size() - 2;
  std::string end = text.substr(from);
  AnswerCollector under_way(end, {"[C]", "%"});
  const LinkWait window(*this, kUnderWayMs);
  while (!under_way.Ended()) {
    loop_.DoEvents();
    const std::string r = Take_Arrived(type);
    if (!r.empty()) {
      if (!under_way.Add(r)) break;
      continue;
    }
    if (window.Over()) break;
    loop_.WaitEvents();
  }
  text.append(end, text.size() - from, std::string::npos);
}

bool Link::Wait_Answer(AnswerCollector& answer, int minutes, bool rearm,
                       const std::function<bool(std::string_view piece)>& piece) {
  const int type = state_.Comm_Type;
  MinuteWait wait(*this, minutes);
  while (!answer.Ended() && !wait.Over()) {
    std::string r;
    if (!Comm_Receive(type, 1, r) || r.empty()) continue;
    if (!answer.Add(r)) {
      Answer_Overflow();
      return false;
    }
    if (piece && !piece(r)) break;
    // A close or link error came with the piece: re-arming must not hide it.
    if (answer.Ended() || wait.Over()) break;
    if (rearm) wait.Rearm();
  }
  // Op_TimeUp tells the steps after this wait's verdict, not what a nested
  // exchange served in its last receive left there.
  wait.Over();
  Timer1.SetEnabled(false);
  return answer.Ended();
}

void Link::Answer_Overflow() {
  Timer1.SetEnabled(false);
  Comm_Clear(state_.Comm_Type);
  Reset_ESC();
  Comm_Clear(state_.Comm_Type);
  state_.Err_Msg.clear();
  state_.Op_TimeUp = true;
}

}  // namespace devlink
