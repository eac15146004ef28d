// The commands of a QSV script run: check ("UC31"), start ("UC30"), the
// power-on and power-off checks ("UC60", "UC61"), one poll of the run's
// status and the break request. Each does one exchange; the callers own the
// polling, its timing and the display.
#pragma once

#include <cstddef>
#include <string>

#include "common/state.h"
#include "link/answer.h"

namespace mainwin {
class Application;
}
namespace devlink {
class Link;
}
namespace platform {
class MessageBoxService;
}

namespace devfs {

// What a run may leave in QSV_Reply between two polls: every complete piece
// is taken at a poll, so only a piece in progress stays, and the pieces of
// the longest interval come to a few kilobytes.
inline constexpr std::size_t kQsvReplyBound = std::size_t{1} << 20;

class QsvCommands {
 public:
  explicit QsvCommands(mainwin::Application& app);
  QsvCommands(const QsvCommands&) = delete;
  QsvCommands& operator=(const QsvCommands&) = delete;

  // a: the script's device path, b: the index text. True when accepted.
  bool UC30_Exec(const std::string& a, const std::string& b);
  bool UC31_Exec(const std::string& a, const std::string& b);
  bool UC60_Exec();
  bool UC61_Exec();
  // One poll, without waiting: false on a link error or a refusal.
  bool QSV_Status_Get();
  void QSV_Break_Send();
  // A poll, then "[BREAK]" unless an end mark of the run has been read: a
  // break behind the end mark would reach an idle device ahead of the
  // mark's "@". The poll's result.
  bool Poll_Then_Break();

  // What came from the programmer since the last start, less the pieces
  // taken and the start of a mark the link keeps for the next reader; and
  // the last piece taken ("" none, "[C]"/"[D]" the end, or an error text).
  std::string QSV_Reply;
  std::string QSV_Msg;
  // A piece holding "BREAK" was taken since the last start: the device's
  // break confirmation, whose odd length keeps it out of QSV_Msg.
  bool Break_Seen = false;
  // An end mark ("[C]" or "[D]") has been read since the last start,
  // whether or not a poll has taken it yet: the device's run is over.
  bool End_Read = false;
  // The device rejected a character ("<") since the last break was sent.
  bool Break_Refused = false;

  // Empties QSV_Reply for a reader of its own and gives what it held.
  std::string Take_Reply();

 private:
  bool Start_Line(const std::string& line);
  void Failure_Report();
  bool Line_Safe(const std::string& text);
  // A poll's report of a link error or a refusal: a box for the operator,
  // the client's result otherwise.
  void Poll_Report(const std::string& text);
  // Forgets the end marks and refusal of the previous exchange.
  void Fresh_Reply();

  mainwin::Application& app_;
  common::ProgramState& state_;
  devlink::Link& link_;
  platform::MessageBoxService& boxes_;
  // The refusal kept in QSV_Reply has been shown and the link reset.
  bool refusal_reported_ = false;
  // QSV_Reply holds what followed the start's echo, not yet scanned.
  bool early_ = false;
  // Collects QSV_Reply between polls until a piece's "]" or a refusal's
  // "%" is in it, looking only at what is new, and bounds it.
  devlink::AnswerCollector reply_{QSV_Reply, {"]", "%"}, kQsvReplyBound};
};

}  // namespace devfs
