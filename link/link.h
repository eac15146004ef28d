// The device link: primitives on the serial port or TCP connection, the
// three link timers, the echoed senders, the reply collectors, the attention
// handshake with its capability modes, the asynchronous completion of
// Ethernet operations and the log purge command.
//
// Every wait yields to the event loop and ends on data, on a flag that a
// timer tick or a link event raised, never on a clock it reads itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/state.h"
#include "link/answer.h"
#include "link/data_ahead.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/tcp.h"

namespace devlink {

// Comm_Type values.
inline constexpr int kEthernet = 1;
inline constexpr int kRs232c = 2;
inline constexpr int kUsb = 3;

inline constexpr char kEsc = 27;
inline constexpr char kDel = 127;
inline constexpr char kEm = 25;
inline constexpr char kCan = 24;

// Link state that only the link subsystem keeps.
struct LinkState {
  std::string Echo_Rest;    // characters that arrived behind the last echo
  std::string Ln_Block;     // the long-name block learned in the handshake
  bool Conn_Start = false;  // a connection sequence is starting
  bool Listen_On = false;   // the announcement listener runs
  std::int32_t Listen_Port = 4096;
};

// What the link needs of the windows and dialogs above it. Every member has
// a harmless stand-in until the owner of the service sets it at start-up.
struct LinkServices {
  // Starts the address-announcement listener (its result is not used here).
  std::function<bool(std::int32_t port)> Winsock2_Listen = [](std::int32_t) { return true; };
  // Closes the address-announcement listener once the link connected.
  std::function<void()> Winsock2_Close = [] {};
  // The host-file dialog's progress bar, 0 to 100.
  std::function<void(int percent)> ProgressBar1 = [](int) {};
  // The main window's buffer-area boxes and link panel texts.
  std::function<std::string()> F_F5_F = [] { return std::string(); };
  std::function<std::string()> F_F5_L = [] { return std::string(); };
  std::function<std::string()> cmbAddress = [] { return std::string(); };
  std::function<std::string()> Port = [] { return std::string(); };
  // Control-module version of the module information record.
  std::function<std::string()> Module_Ver = [] { return std::string(); };
  // The wait pointer over the main window while the handshake reconnects.
  std::function<void(bool on)> Wait_Pointer = [](bool) {};
  // Runs a handed-off operation's completion or time-out procedure; the
  // automation server wraps it to keep the run's end for its own client.
  std::function<void(const std::function<void()>& end)> Async_End =
      [](const std::function<void()>& end) { end(); };
};

class Link {
 public:
  Link(platform::EventLoop& loop, common::ProgramState& state, platform::MessageBoxService& boxes,
       platform::SettingsStore& settings);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The connection element Sock_Index and the serial port; either may be
  // absent, and a primitive on an absent one fails as a runtime fault would.
  // The link takes the connection's events; detach it (nullptr) before the
  // connection goes away.
  void SetWinsock1(platform::TcpConnection* connection);
  platform::TcpConnection* Winsock1() const { return winsock1_; }
  void SetPDQComm1(platform::SerialPort* port) { pdqcomm1_ = port; }
  platform::SerialPort* PDQComm1() const { return pdqcomm1_; }

  LinkServices& services() { return services_; }
  LinkState& link_state() { return ls_; }
  const LinkState& link_state() const { return ls_; }
  common::ProgramState& state() { return state_; }

  // ---- Asynchronous completion table, filled by the operations' owners ----
  // An operation with its own sender: completion on "%" or "]", time-out
  // when the minute timer runs out.
  void Register_Async(int id, std::function<void()> completion, std::function<void()> timeout);
  // An operation sent with Command_Send3_start: Command_Send3_End runs
  // before end_procedure, and Command_Send3_Timeout calls it on time-out.
  void Register_Send3_Async(int id, std::function<void()> end_procedure);
  void Unregister_Async(int id);

  // ---- Link primitives and timers ----
  bool Comm_Receive(int type, int min_count, std::string& buffer);
  // What arrived on the link of this type and nobody read, taken without
  // waiting ("" when nothing).
  std::string Take_Arrived(int type);
  void Comm_Clear(int type);
  bool Comm_Send(int type, std::string_view text);
  // Arms the minute timer for the given minutes (an inactivity time-out when
  // re-armed after each chunk). On a link already lost Op_TimeUp stays
  // raised, so that a wait armed after the close or hang-up was announced
  // still ends at once.
  void Timer1_Arm(int minutes);
  // The connection was closed by the device or failed, or the serial line
  // hung up: nothing more can come on it until the link is opened again.
  bool Link_Lost() const;

  void Timer1_Timer();
  void Timer2_Timer();
  void Timer3_Timer();
  void Winsock1_Close();
  void Winsock1_Error();
  void Winsock1_SendComplete();
  void Winsock1_DataArrival();
  void Winsock1_Connect();

  // ---- Echoed sending: 0 success, 1 failure (reason in Err_Msg) ----
  int Command_Send2(std::string_view line);
  // The same for a caller that reads the answer from Echo_Rest on: a read
  // that brings the whole echo of a SET ends the check even when the
  // device's answer, a refusal too, follows in the same read.
  int Command_Send2_Answer(std::string_view line);
  int Command_Send2A(std::string_view line);
  // The same for a caller that reads the answer from Echo_Rest on: once the
  // whole line is echoed, what follows is the answer's start, whatever its
  // characters (a raw value byte may be "%" or "<").
  int Command_Send2A_Answer(std::string_view line);

  // ---- Reply collectors: the answer, "" for no answer ----
  std::string Command_Send(std::string_view line);
  std::string Command_SendA(std::string_view line);
  std::string Command_Send3(std::string_view line);
  std::string Command_Send4(std::string_view keys);
  bool Prev_Cmd_Wait(std::string& message);
  // Who acknowledges the end marks a reader took.
  enum class Ack {
    kEthernet,  // "@" on Ethernet in "@" mode
    kAtMode,    // "@" in "@" mode, whatever the link
    kAlways,    // "@" whatever the mode
    kNone,
  };
  // The one place that reads a reader's end marks: every reader hands what
  // it took (only what is new to it, in order), each "[D]", "[C]" and "%" in
  // it (or, with bare_bracket, for a reader that ends on a "]" of its own,
  // that "]" where there is none of them) gets its own "@" as ack says, and
  // the last one decides whether a command is still pending: "[D]" leaves it
  // pending, a later "[C]" or "%" is its end. A reader that takes a pending
  // command's end without Prev_Cmd_Wait (a status poll, the key pad) so ends
  // the wait no sender may wait out.
  // seen: how much of taken was handed before (a mark it completes counts).
  // Where taken ends with only the start of a mark ("[", "[C"), that start
  // is kept for the previous-command wait, which reads it with what comes;
  // so is a whole "[C]" or "[D]" it ends with, with only part of the CR LF
  // behind it, whose rest is then dropped.
  void Take_Marks(std::string_view taken, Ack ack = Ack::kEthernet, bool bare_bracket = false,
                  std::size_t seen = 0);
  // What Take_Marks kept of the last reader's text: a reader that reads on
  // from there without the previous-command wait hands it to Take_Marks in
  // front of what it read, as seen.
  const std::string& Kept_Mark() const { return mark_start_; }
  // An answer whose last end mark is "[D]" (its command still pending): the
  // end the device sent with it, still on its way in pieces, is added to
  // text as it comes within kUnderWayMs, until "[C]" or "%" is in it, so
  // that the reader ends as on a whole read. The caller takes its marks.
  static constexpr platform::Millis kUnderWayMs = 50;
  void Collect_Under_Way(std::string& text);

  // ---- The answer wait every collector uses ----
  // Waits for the rest of an answer under the minute timer, armed for the
  // given minutes and re-armed by every piece unless rearm is off. Ends on
  // an end mark, on Op_TimeUp, when piece (called with each piece once it is
  // in the answer) returns false, or when the answer outgrows its bound,
  // which ends it as a time-out (see Answer_Overflow). True when an end mark
  // came in time.
  bool Wait_Answer(AnswerCollector& answer, int minutes, bool rearm = true,
                   const std::function<bool(std::string_view piece)>& piece = {});
  // An answer past its bound: the minute timer stops, the input is dropped
  // and the device is reset; the operation then fails as a time-out
  // (Op_TimeUp set, Err_Msg left empty for the caller's time-out text).
  void Answer_Overflow();

  // ---- Attention handshake: 0 failure, 1 success, 2 device error ----
  int Reset_ESC();
  int Reset_ESC2();
  void Dummy_Cmd();
  int at_mark_send();
  int ln_on_send();
  int over_64m_on_send();
  int Bar_on_send();

  // ---- Asynchronous operations ----
  bool Command_Send3_start(std::string_view line);
  void Command_Send3_End();
  void Command_Send3_Timeout();
  // Arms the collection for an operation whose id is already in Async_Id:
  // the minute timer, Async_Buf and Async_Wait. With take_echo_rest the
  // characters that followed the echo of the last command line start the
  // answer, and an answer already complete is dispatched from the loop.
  void Async_Arm(int minutes, bool take_echo_rest);
  // A break cut the handed-off run: its collection stops now, so no
  // completion can come for it any more; its time-out procedure is left for
  // Async_Cut_End, once the break has answered. The run's id; 0 when none
  // was armed and no time-out procedure of one is posted.
  int Async_Cut();
  // Runs the time-out procedure of the run Async_Cut stopped.
  void Async_Cut_End(int id);
  // A handed-off run's time-out came and its time-out procedure, posted to
  // the loop, has not run yet: the run is still under way, and Async_Cut
  // takes that procedure over.
  bool Timeout_Posted() const { return timeout_due_.has_value(); }

  // ---- The door: what a road that types to the device itself passes ----
  // False, with nothing sent, once the program is ending. Otherwise a
  // command answered "[D]" is waited for first; false when it ended with a
  // refusal or not in time (its text in refusal).
  bool Door(std::string& refusal);
  // The running operation was cut by a break: nothing more goes out for it
  // and its waits end at their next look, but its failure exit's reset.
  bool Cut() const;
  // The link failed (a close, an error, a line event): every wait under way
  // ends, whatever was served inside it.
  void Fault();
  // A break cut the running operation: the next road to the device resets
  // it first, unless the cut operation's failure exit already did.
  void Resync();
  // The cut operation's end: the reset, unless one ran since the cut.
  void Reset_After_Cut();
  // A reader cut where whatever the device still sends may be a file's
  // bytes: the reset after the cut reads none of it for marks.
  void All_Data_Ahead();
  // A command that asked for a file went out: what the device sends is the
  // file's as ahead counts it, and the reset after a cut reads only the
  // answer's own end after it for marks. nullptr: the answer was taken.
  void Data_Ahead(std::shared_ptr<DataAhead> ahead) { data_ahead_ = std::move(ahead); }

  // ---- The one send path: every write to the device passes it ----
  // Nothing goes out once the program is ending, nor for an operation a
  // break cut (but its failure exit's reset).
  bool May_Send() const { return !state_.Ending && !Cut(); }
  // Raw bytes for a writer that waits for their going itself (Snd_Done on
  // TCP, under its own minute wait); Snd_Done is lowered before they are
  // queued. False, with nothing sent, when the send path refuses or the
  // connection or port does not take them.
  bool Write(int type, std::string_view bytes);
  // A wait is under way on the link (a minute wait, a receive, a send, a
  // reconnection), whatever its timers show: a nested exchange may have
  // stopped them.
  bool Waiting() const { return waits_ > 0; }

  // ---- Log purge (function CA6) ----
  void FCA6_Exec();

  platform::Timer Timer1;  // operation minutes
  platform::Timer Timer2;  // receive time-out
  platform::Timer Timer3;  // send time-out

 private:
  friend class LinkWait;
  struct AsyncEntry {
    std::function<void()> completion;
    std::function<void()> timeout;
    std::function<void()> send3_end;  // set for Command_Send3_start users
  };

  std::string Collect(std::string_view line, bool whole_line);
  int Echo_Send(std::string_view line, bool answer_follows);
  int Whole_Send(std::string_view line, bool answer_follows);
  bool Pending_First(std::string& early_result);
  bool Pending_Before_Send();
  bool Close_Answer(int type, std::string& answer);
  void Report_Refusal(const std::string& answer);
  void Report(const std::string& text, int style, const std::string& title);
  bool Ethernet() const { return state_.Comm_Type == kEthernet; }
  // The door's first part, for every road: false, with its text, once the
  // program is ending or the operation was cut.
  bool Send_Ready(std::string& refusal);
  // Takes what arrived and nobody read, acknowledging its end marks; the
  // file data ahead of them is passed over.
  void Take_Left(std::shared_ptr<DataAhead> ahead);
  // After the attention key of the reset after a cut: the line still brings
  // what was on it, whatever its bytes read as, then the device's answer.
  // answer: what the line ends with once it stays quiet, the attention's
  // answer or a refusal of it; "" when none came within limit.
  void Pass_Over(int type, std::string& answer, platform::Millis limit);
  // An ESC answer read after the line ending that closed the answer before
  // it: that line ending is dropped, and the answer's minimum read again.
  void Esc_Answer_Start(int type, std::string& answer);
  void Restore_Timers();
  bool Reconnect(bool settle);
  // A serial line that hung up or failed is closed at once: no attempt can
  // reach a device through it. True when it was.
  bool Serial_Dropped();
  // A port closed that way is opened again, as the TCP link reconnects;
  // false when it cannot be.
  bool Serial_Back();
  void Async_Collect();
  // The armed collection's own time ran out.
  void Async_Due();
  // The connection the collection waits on went: what it brought is looked
  // at, and without an end mark the operation times out now.
  void Async_Dropped();
  // Takes what Winsock1 holds into the armed answer; false when that ran past
  // the bound and the operation was ended as its time-out.
  bool Async_Take();
  void Dispatch_Completion(int id);
  void Dispatch_Timeout(int id);
  void Post_Timeout(int id);
  int Setting_Int(const char* section, const char* key, int def);

  platform::EventLoop& loop_;
  common::ProgramState& state_;
  platform::MessageBoxService& boxes_;
  platform::SettingsStore& settings_;
  platform::TcpConnection* winsock1_ = nullptr;
  platform::SerialPort* pdqcomm1_ = nullptr;
  // The link closed the port after its line was lost.
  bool serial_dropped_ = false;
  LinkServices services_;
  LinkState ls_;
  std::map<int, AsyncEntry> async_table_;
  // The armed asynchronous collection's answer, kept in Async_Buf.
  std::optional<AnswerCollector> async_answer_;
  std::uint64_t arm_generation_ = 0;
  // The run whose posted time-out procedure has not run yet.
  std::optional<int> timeout_due_;
  // Bumped for every connection the link is given or that connects; the
  // asynchronous collection takes data only from the one it was armed on.
  std::uint64_t connection_serial_ = 0;
  std::uint64_t armed_connection_ = 0;
  // Link failures so far: a wait ends on one that came after it began.
  std::uint64_t faults_ = 0;
  // What a cut operation may still send: the reset that follows the cut, and
  // the acknowledgements of end marks it took (they end, not start, an
  // exchange).
  int cut_exempt_ = 0;
  // A cut left the device unreset so far.
  bool resync_ = false;
  // See Data_Ahead(); any reset ends the file's data.
  std::shared_ptr<DataAhead> data_ahead_;
  // Waits under way (Waiting()).
  int waits_ = 0;
  // The start of an end mark the last reader's text ended with, or a whole
  // mark with part of its line ending: its rest is still on the way.
  std::string mark_start_;
  // The armed collection's own time-out: Timer1 stays the operation's
  // visible timer, but a nested wait that re-arms or stops it cannot move or
  // remove this one.
  platform::Timer async_due_;
  // Posted tasks check it, so none runs on a destroyed link.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// A wait's own time on the link: a deadline only its owner arms, and the
// link failures since it began. Nothing served inside the wait (another
// exchange re-arming or stopping a shared timer) can move or remove it. Over()
// also ends the wait of an operation a break cut. While it lives, a wait is
// under way on the link (Link::Waiting()).
class LinkWait {
 public:
  // ms <= 0: no deadline; only a failure or the cut end it.
  explicit LinkWait(Link& link, platform::Millis ms = 0);
  ~LinkWait();
  LinkWait(const LinkWait&) = delete;
  LinkWait& operator=(const LinkWait&) = delete;
  void Arm(platform::Millis ms) { own_.Arm(ms); }
  void Stop() { own_.Stop(); }
  bool Armed() const { return own_.Armed(); }
  bool Over() const;

 private:
  Link& link_;
  platform::Deadline own_;
  std::uint64_t faults_;
};

// A wait on the minute timer with a deadline of its own. It arms Timer1 as
// the operation's timer, and keeps its own time beside it: a nested exchange
// that re-arms or stops Timer1 cannot move or remove it. Over() is the
// wait's look: its time came, the link failed or was lost since it began, or
// its operation was cut; Op_TimeUp is left saying so for the steps after.
class MinuteWait {
 public:
  // running false: the minutes wait for the first Rearm() (a wait whose
  // time starts with a later piece or an operator's step).
  MinuteWait(Link& link, int minutes, bool running = true);
  MinuteWait(const MinuteWait&) = delete;
  MinuteWait& operator=(const MinuteWait&) = delete;
  // Starts the minutes again (an inactivity time-out re-armed by each piece).
  void Rearm();
  // Stops the minutes and Timer1 (the operator's turn, a file write): until
  // Rearm() only a link failure or a cut end the wait.
  void Stop();
  bool Running() const { return time_.Armed(); }
  bool Over();

 private:
  Link& link_;
  int minutes_;
  LinkWait time_;
};

// Text before the first "%" (the whole text when there is none).
std::string Before_Percent(std::string_view text);

}  // namespace devlink
