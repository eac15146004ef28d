#include "devfs/qsv.h"

#include <exception>
#include <utility>

#include "common/messages.h"
#include "common/text.h"
#include "link/link.h"
#include "mainwin/application.h"

namespace devfs {

namespace {

std::string Line(const char* word, const std::string& args) { return word + args + "\rU\r"; }

// What the link kept is the start of a mark, or nothing: no whole mark.
bool Mark_Begun(const std::string& kept) { return kept.find(']') == std::string::npos; }

}  // namespace

QsvCommands::QsvCommands(mainwin::Application& app)
    : app_(app), state_(app.state()), link_(app.link()), boxes_(app.boxes()) {}

void QsvCommands::Failure_Report() {
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  common::Report_Error(state_, boxes_, "Movra ERROR", platform::kMbExclamation);
}

// A CR in a path or index would end the line there and start another.
bool QsvCommands::Line_Safe(const std::string& text) {
  if (!common::Has_Control(text)) return true;
  state_.Err_Msg = common::msg::kFullPathError;
  Failure_Report();
  return false;
}

void QsvCommands::Fresh_Reply() {
  // Whatever followed the echo of the line is the start of the answer.
  QSV_Reply = std::exchange(link_.link_state().Echo_Rest, std::string());
  early_ = true;
  reply_.Restart();
  Break_Seen = false;
  End_Read = false;
  Break_Refused = false;
  refusal_reported_ = false;
}

std::string QsvCommands::Take_Reply() {
  reply_.Restart();
  return std::exchange(QSV_Reply, std::string());
}

bool QsvCommands::Start_Line(const std::string& line) {
  try {
    if (link_.Command_Send2(line) == 0) {
      Fresh_Reply();
      return true;
    }
    link_.Reset_ESC();
  } catch (const std::exception&) {
  }
  Failure_Report();
  return false;
}

bool QsvCommands::UC30_Exec(const std::string& a, const std::string& b) {
  return Line_Safe(a + b) && Start_Line(Line("UC30", a + "/" + b));
}

bool QsvCommands::UC60_Exec() { return Start_Line(Line("UC60", "")); }

bool QsvCommands::UC61_Exec() { return Start_Line(Line("UC61", "")); }

bool QsvCommands::UC31_Exec(const std::string& a, const std::string& b) {
  if (!Line_Safe(a + b)) return false;
  std::string answer;
  try {
    answer = link_.Command_Send3(Line("UC31", a + "/" + b));
  } catch (const std::exception&) {
    answer.clear();
  }
  if (answer.empty()) {
    Failure_Report();
    return false;
  }
  // A refusal was reported by the sender.
  return !common::Has(answer, "%");
}

void QsvCommands::Poll_Report(const std::string& text) {
  if (state_.Exec_Code <= 0) {
    app_.remote().Beep();
    boxes_.Show(text, platform::kMbCritical, "Movra ERR");
  } else {
    state_.Com_Err_Msg = text;
  }
}

bool QsvCommands::QSV_Status_Get() {
  QSV_Msg.clear();
  const int type = state_.Comm_Type;
  std::string r;
  if (!link_.Comm_Receive(type, 0, r)) {
    QSV_Msg = common::msg::kNotConnected01;
    Poll_Report(QSV_Msg);
    link_.Reset_ESC();
    return false;
  }
  // Characters kept from the start's echo are scanned like a fresh read.
  if (early_) {
    r = Take_Reply() + r;
    early_ = false;
  }
  // What the last reader's text ended with, this poll's or a command's
  // before it, is read with what came now. Only a mark's start belongs to
  // the reply: a whole mark kept for the rest of its line ending was taken
  // by its reader.
  const std::string kept = r.empty() ? std::string() : link_.Kept_Mark();
  if (!reply_.Add(Mark_Begun(kept) ? kept + r : r)) {
    // A device that streams without ever closing a piece.
    Take_Reply();
    link_.Answer_Overflow();
    QSV_Msg = common::msg::kTimeOut01;
    Poll_Report(QSV_Msg);
    return false;
  }

  // Only end marks completed by this read are acknowledged: one kept in
  // QSV_Reply for a later poll has had its "@" already.
  const std::string scan = kept + r;
  for (std::size_t i = kept.size(); i < scan.size(); ++i) {
    if (scan[i] == '<') {
      // The device rejected a character: a break that found no script.
      Break_Refused = true;
    } else if (scan[i] == ']' && i >= 2 && scan[i - 2] == '[' &&
               (scan[i - 1] == 'C' || scan[i - 1] == 'D')) {
      End_Read = true;
    }
  }
  // A "[C]" here may be the end of a command that answered "[D]" before.
  // A poll that read nothing leaves what the last reader kept of a mark.
  if (!r.empty()) {
    link_.Take_Marks(scan, devlink::Link::Ack::kEthernet, false, kept.size());
    // The start of a mark this read ended with is the link's alone, so that
    // whichever reader comes next completes it.
    const std::string& left = link_.Kept_Mark();
    if (Mark_Begun(left)) QSV_Reply.erase(QSV_Reply.size() - left.size());
  }

  if (!reply_.Ended()) return true;
  bool taken = false;
  std::size_t from = 0;
  for (std::size_t close = QSV_Reply.find(']'); close != std::string::npos;
       close = QSV_Reply.find(']', from)) {
    // The line ending behind an end mark, this poll's or the one that ended
    // the reader before, may come apart from it: it is no part of a piece.
    const std::size_t start = QSV_Reply.find_first_not_of("\r\n", from);
    QSV_Msg = QSV_Reply.substr(start, close + 1 - start);
    from = close + 1;
    if (common::Has(QSV_Msg, "BREAK")) Break_Seen = true;
    taken = true;
    const std::size_t next = QSV_Reply.find_first_not_of("\r\n", from);
    if (next != std::string::npos &&
        (QSV_Reply.compare(next, 3, "[C]") == 0 || QSV_Reply.compare(next, 3, "[D]") == 0))
      break;
  }
  if (taken) {
    QSV_Reply.erase(0, from);
    reply_.Restart();
    if (QSV_Msg != "[D]" && QSV_Msg != "[C]" && (QSV_Msg.size() % 2 != 0 || QSV_Msg.size() < 3))
      QSV_Msg.clear();
    return true;
  }
  const std::size_t pct = QSV_Reply.find('%');
  if (pct == std::string::npos) return true;
  const std::size_t text = QSV_Reply.find_first_not_of("\r\n");
  QSV_Msg = QSV_Reply.substr(text, pct - text);
  // The refusal stays in QSV_Reply; it is shown and the link reset once.
  if (!refusal_reported_) {
    refusal_reported_ = true;
    Poll_Report(QSV_Msg);
    link_.Reset_ESC();
  } else if (state_.Exec_Code > 0) {
    state_.Com_Err_Msg = QSV_Msg;
  }
  return false;
}

void QsvCommands::QSV_Break_Send() {
  Break_Refused = false;
  link_.Comm_Send(state_.Comm_Type, "[BREAK]");
}

bool QsvCommands::Poll_Then_Break() {
  // A command the device only accepted runs until its end mark: a break
  // typed before it would reach that command, not the script.
  std::string refusal;
  if (!link_.Door(refusal)) {
    QSV_Msg = refusal.empty() ? std::string(common::msg::kNotConnected01) : refusal;
    Poll_Report(QSV_Msg);
    return false;
  }
  if (!QSV_Status_Get()) return false;
  if (!End_Read) QSV_Break_Send();
  return true;
}

}  // namespace devfs
