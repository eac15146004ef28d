// The simulated programmer: the device side of the link protocol.
//
// The device is fed the bytes the host sends (Feed) and writes the bytes it
// answers to a Link. It parses key-pad command lines, echoes what it takes,
// runs the attention handshake and its mode switches, and hands complete
// command lines to handlers registered by command key ("UCA6", "VD"). All
// delays run on platform timers of the loop it lives on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/devfunc_cmd.h"
#include "devsim/device_settings_cmd.h"
#include "devsim/file_area.h"
#include "devsim/filesys.h"
#include "devsim/memory.h"
#include "devsim/qim_cmd.h"
#include "devsim/qsv_cmd.h"
#include "devsim/tables.h"
#include "devsim/univ_cmd.h"
#include "platform/loop.h"

namespace devsim {

using platform::Millis;

class Trace;

// The port a host reaches the device through. The "@" acknowledgement and
// the NUL before the long-name block are Ethernet-only.
enum class LinkKind { kSerial, kEthernet };

// What the device writes to. A transport implements it for one connection.
class Link {
 public:
  virtual ~Link() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The same for bytes the device sent at `at`, before now when a timer of
  // its own was served late (the host's loop paused meanwhile): a line that
  // carries at a pace or in pieces has carried them since.
  virtual void WriteSentAt(std::string_view bytes, Millis at) {
    (void)at;
    Write(bytes);
  }
  // How many of the bytes written have not reached the host yet.
  virtual std::size_t Unseen() const { return 0; }
  // Drops what was written and has not left yet, but what is already on the
  // line; the count dropped.
  virtual std::size_t DropUnsent() { return 0; }
  // Ends the connection from the device's side. Must not call back into the
  // device.
  virtual void Close() = 0;
};

// How the parameter upload ("U61") behaves, for tests of the host's waits.
struct UploadPace {
  int refuse_line = -1;     // this line (counted from 0) is refused as if its check were wrong
  Millis end_delay_ms = 0;  // "]" this long after the last line; below 0 never
  Millis progress_ms = 0;   // while "]" is delayed, a "." every progress_ms (0 none)
};

// Faults of the buffer dump ("U42").
struct DumpFault {
  int refuse_record = -1;   // after this many data records (from 0) the dump is refused
  std::string refuse_text;  // with this text and "%"
};

// A line of a set pace between the device and the host, as a serial line
// is: what the device writes reaches the host at bytes_per_second, handed
// over every tick_ms (an idle line takes one tick's worth at once). The first
// in_flight bytes not carried yet are on the line: the attention key drops
// the rest, never them, and the device's answer to it follows them.
struct LinePace {
  long long bytes_per_second = 0;  // 0: every write is handed over at once
  std::size_t in_flight = 0;
  Millis tick_ms = 10;
};

// Identity and initial state of the simulated programmer.
struct Config {
  char kind = 'C';                    // device kind letter: "P", "D" or "C"
  int generation = 2;                 // storage model the host derives: 0, 1 or 2
  bool module_info = true;            // the status header marks module information
  std::string firmware_ver = "0300";  // four hex digits
  std::string module_ver = "0370";    // four hex digits
  char level = '2';                   // level character of the ESC answer
  bool at_mode = true;                // DEL is taken at a level that offers it
  std::string module_name = "MVR_SAMPLE";
  // Without the drive, as the device keeps it (see OneLevelModules).
  std::string module_path = "QIM\\GROUP1\\MVR_SAMPLE";
  std::uint32_t flash_first = 0x00000000;
  std::uint32_t flash_last = 0x0007FFFF;
  std::uint32_t buffer_first = 0x00000000;  // offsets from flash_first
  std::uint32_t buffer_last = 0x0007FFFF;
  std::vector<std::string> log_files = {"LOG0001.TXT", "LOG0002.TXT"};
  std::optional<ParamTable> table;  // from a table file; else default contents
  // Name lists of the "U66" answer.
  std::vector<std::string> module_files = {"DATA0001.HEX", "DATA0002.MOT"};
  std::vector<std::string> control_files = {"CONTROL.CMD"};
  std::vector<std::string> module_folders = {"MVR_SAMPLE", "MVR_SPARE"};
  UploadPace upload;
  // The device functions ("V" commands).
  FunctionPace functions;
  DumpFault dump;
  // The folder tree of storage model 2 as a file-system description (see
  // devsim/filesys.h); "" builds one from the module path and the lists above.
  std::string file_system;
  DownloadFaults download;
  QsvPace qsv;
  QimFaults qim;
  SendFaults sends;
  KeyPadFiles keypad_files;
  // Universal commands and QMN runs.
  UnivPace univ;
  // Pauses inside the files the device sends.
  ReadPause read_pause;

  // End marks go out as they come, several in one write, without waiting
  // for the "@" of the one before; each is still owed its own "@". A device
  // function, the QSM check and an accepted file transfer (pending_end)
  // then end at once, answering "[D]" and their end together.
  bool marks_together = false;

  // Everything the device writes reaches the host in pieces cut at seeded
  // random points (devsim/pieces.h), 1 to 3 ms apart; 0 sends whole writes.
  std::uint32_t pieces = 0;

  // The pace of the line the device writes to (devsim/transport.h).
  LinePace line_pace;

  // Empty when the settings fit together, else what is wrong.
  std::string Check() const;
  // Generation mark of the status header: "!", "#" or "-" (none).
  char GenerationMark() const;
};

// The defaults name the modules of the folder-tree kind. A one-level device
// (kind D, storage model 1) keeps its modules as "NAME.QIM" folders under
// its root and names the current one by that folder alone: given exactly
// the default folders or path, it takes those forms of them. Idempotent;
// the device applies it to the Config it is made with.
void OneLevelModules(Config& c);

// What the device's commands change.
struct State {
  bool at_mode = false;  // "@" acknowledgement expected after end marks
  bool ln_mode = false;
  bool bar_mode = false;
  bool over64m_mode = false;
  std::vector<std::string> log_files;
  // Bytes of log files a test set; the others hold what the device wrote.
  std::map<std::string, StoredFile> log_data;
  // The QIM folders "UB7" stored, in the order they came.
  std::vector<QimFolder> qim_folders;
  ParamTable table;  // as stored; the header fields of the Config lie over it
  Memory memory;     // flash ROM and buffer RAM over the flash area
  // Buffer commands (buffer_cmd.cpp): what they did beyond the images.
  int beeps = 0;
  bool tone_on = true;
  int e0_runs = 0;
  int qsm_checks = 0;

  // The folder tree of storage model 2, and the two lines of the display.
  FileSystem files;
  std::string display[2];
  // What the host copied in: files with their bytes, the control module,
  // the name reported for the buffer's data.
  FileArea area;
  // The last card format ("FAT16", "FAT32", "OLD" for "UFA") and how many ran.
  std::string card_format;
  int formats = 0;
  QsvRecord qsv;
  DeviceSettings device_settings;
  // The command tables taken by "V02", their rows in arrival order.
  std::vector<std::string> univ_frames;
  // The QMN file "UBC" selected last.
  std::string qmn_selected;
};

// One complete command line: letter, command word and what followed the word
// before the first CR.
struct Command {
  char letter = 'U';
  std::string word;
  std::string args;
  std::string key() const { return std::string(1, letter) + word; }
};

// Fault injection. A command key is the letter and word of a command line
// ("UCA6") or a single control character ("\x1b" for ESC, "~", "\x1a").

// The echo of the next matching character (-1: any) after `skip` matching
// ones is dropped (delay_ms < 0) or sent delay_ms late.
struct EchoFault {
  int ch = -1;
  int skip = 0;
  Millis delay_ms = -1;
};

// The answer of the next command with this key ("" any) is cut at byte `at`
// of its answer (echoes not counted).
struct ReplyFault {
  enum class Action {
    kSplit,  // the rest follows delay_ms later in a second write
    kStop,   // the rest is never sent
    kClose,  // the connection is closed instead of sending the rest, delay_ms later
    // The device dies mid-answer: the answer stops after byte `at`, whose
    // last piece (up to 1024 bytes) comes delay_ms after the others
    // together with the close, as a host sees a stream cut by a kill.
    kDie,
  };
  std::string key;
  std::size_t at = 0;
  Action action = Action::kSplit;
  Millis delay_ms = 0;
};

// The command with this key is refused with "text%". at_char < 0 refuses
// the complete command line in place of its answer; at_char >= 0 refuses in
// place of the echo of that character of the line (counted from the letter,
// at a position where the key is complete). times < 0: every time.
struct Refusal {
  std::string key;
  std::string text;
  int at_char = -1;
  int times = -1;
};

class Device {
 public:
  using Handler = std::function<void(Device&, const Command&)>;
  using InputFn = std::function<void(char)>;
  // Takes what it can of the bytes and says how many; 0 leaves the first
  // byte to the device (an ESC or "@" of a capture that is not raw).
  using BulkFn = std::function<std::size_t(std::string_view)>;
  // Takes a key typed outside a command line; false leaves it to the next.
  using KeyHandler = std::function<bool(Device&, char)>;
  // A key-pad function whose display answers as soon as its word is typed:
  // `open` shows the first entry, `step` takes " " and "/" while the line is
  // still open; SET "U" SET then completes the line and runs the handler.
  struct Listing {
    std::function<void(Device&)> open;
    std::function<void(Device&, char)> step;
  };

  // A transport serving the device must be destroyed before it.
  Device(platform::EventLoop& loop, Config config = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  platform::EventLoop& loop() { return loop_; }
  Config& config() { return config_; }
  const Config& config() const { return config_; }
  State& state() { return state_; }
  const State& state() const { return state_; }
  void SetTrace(Trace* trace) { trace_ = trace; }

  // A host came (a new connection) or went. Both forget any half-typed line,
  // running command and awaited acknowledgement.
  void Connect(Link* link, LinkKind kind);
  void Disconnect();
  bool Connected() const { return link_ != nullptr; }
  const Link* link() const { return link_; }
  LinkKind link_kind() const { return kind_; }

  // Bytes from the host, in arrival order.
  void Feed(std::string_view bytes);

  // Command table. Registering a key again replaces its handler.
  void Register(char letter, std::string word, Handler handler);
  // A command whose word is followed by free text (a path, a display line):
  // every character but the control characters is taken up to the CR.
  void RegisterText(char letter, std::string word, Handler handler);
  void RegisterListing(char letter, std::string word, Listing listing, Handler handler);
  // A command that starts as soon as its word is typed, without the CR "U"
  // CR that ends the others (the value-byte settings "UCA0").
  void RegisterImmediate(char letter, std::string word, Handler handler);
  void Unregister(std::string_view key);
  bool Registered(std::string_view key) const;
  // Keys typed outside a command line (digits, SET, the step keys) go to
  // these handlers in turn; a key none takes is only echoed. Each also sees
  // ESC, after the device's own answer, to forget what was typed.
  void AddKeyHandler(KeyHandler handler);

  // Faults, each used once unless stated.
  void Inject(EchoFault fault);
  void Inject(ReplyFault fault);
  void Inject(Refusal refusal);
  void ClearFaults();

  // Host behaviour the device did not expect (a missing "@", input while a
  // command runs); tests of the host expect this to stay empty.
  const std::vector<std::string>& protocol_errors() const { return protocol_errors_; }

  // ---- For command handlers, while their command runs ----
  bool Running() const { return phase_ == Phase::kRunning; }
  // Echoes one character as taken (CR as CR LF).
  void Echo(char c);
  // Answer text of the running command.
  void Answer(std::string_view text);
  void Complete();                      // "[C]" CR LF; the command ends
  void Accept();                        // "[D]" CR LF; the command runs on
  void Fail(std::string_view message);  // message "%"; the command ends
  void Reject();                        // "<"; the command ends
  void Finish();                        // ends without an end mark
  // text whose last character is its end mark ("]"), owed an "@" like the
  // other marks; the command ends.
  void End(std::string_view text);
  // The same, and the command runs on; after (a line ending) follows the
  // mark in the same write and owes nothing.
  void Marked(std::string_view text, std::string_view after = {});
  // Runs fn ms later unless the command has ended by then.
  void After(Millis ms, std::function<void()> fn);
  // Routes input to fn while the command runs. Without raw, ESC and "@"
  // keep their meaning; with raw every byte goes to fn.
  void Capture(InputFn fn, bool raw = false);
  // A capture for commands that take bulk data: the bytes come as the
  // host's bursts, not one by one.
  void CaptureBytes(BulkFn fn);
  void EndCapture();
  // The attention key's work (what an ESC does): ends the running command
  // and answers. For a raw capture that recognises the host's ESC itself.
  void Attention();
  // Closes the connection from the device's side.
  void Hangup();
  // How long the line still takes to carry what the device wrote so far (0
  // on a line without a pace): a pause of the device's own starts after it.
  Millis LineTime() const;
  // The time the device acts at: the loop's, or when a timer of its own was
  // served late (the host's loop paused), the time that timer was due. A
  // device goes on working while its host does not look.
  Millis Clock() const { return acting_at_ >= 0 ? acting_at_ : loop_.Now(); }
  // What the display shows while a line is still being typed (a listing's
  // entry); no acknowledgement is owed for it.
  void Show(std::string_view text);

 private:
  enum class Phase { kIdle, kWord, kRepeat, kFinalCr, kRunning, kBlockNul, kHeaderNul };
  class Batch;
  struct Chunk {
    std::string bytes;
    Millis due = 0;
    bool end_mark = false;       // an acknowledgement is owed once it is sent
    std::size_t after_mark = 0;  // bytes of the chunk after its end mark
    bool close = false;          // close the connection here
  };
  struct Entry {
    char letter;
    std::string word;
    Handler handler;
    bool text_args = false;
    Listing listing;
    bool immediate = false;
  };

  void Take(char c);
  void TakeControl(char c);
  void TakeKey(char c);
  // A quiet device swallows a break typed while nothing runs.
  bool SwallowIdleBreak(char c);
  void Reset();
  void StartScope(std::string key);
  void EndCommand();
  void RejectLine();
  void StartCommand(const Entry& entry, std::string args);
  bool RefuseAt(int index);
  bool RefuseWhole(const std::string& key, bool owes_ack);
  const Entry* Lookup(char letter, std::string_view line) const;
  bool CouldBeCommand(char letter, std::string_view line) const;
  // The line so far is a complete word of a command that takes free text.
  bool TakesText(char letter, std::string_view line) const;
  void SendLongNameBlock();
  void SendStatusHeader();
  // mark_end: the answer's end mark is complete after this many bytes (npos: none).
  void EmitAnswer(std::string_view text, std::size_t mark_end);
  void Enqueue(std::string bytes, Millis delay, bool end_mark, bool close = false,
               std::size_t after_mark = 0);
  void Pump();
  void Note(std::string text);
  bool AcksOwed() const;

  platform::EventLoop& loop_;
  Config config_;
  State state_;
  Trace* trace_ = nullptr;
  Link* link_ = nullptr;
  LinkKind kind_ = LinkKind::kSerial;
  unsigned session_ = 0;  // bumped on every connect and disconnect

  std::map<std::string, Entry> commands_;
  std::vector<KeyHandler> key_handlers_;

  Phase phase_ = Phase::kIdle;
  std::size_t idle_break_typed_ = 0;  // characters of an idle "[BREAK]" swallowed
  char letter_ = 'U';
  std::string line_;
  int frame_index_ = 0;  // position in the command line of the next character
  Command current_;
  InputFn capture_;
  bool capture_raw_ = false;
  BulkFn bulk_capture_;
  unsigned command_serial_ = 0;  // bumped when a command ends; stales After()
  std::map<int, std::unique_ptr<platform::Timer>> after_;
  int next_after_ = 0;

  // Answer scope for reply faults: the command or control character last begun.
  std::string scope_key_;
  std::size_t scope_sent_ = 0;
  bool scope_stopped_ = false;
  bool scope_has_fault_ = false;
  ReplyFault scope_fault_;

  std::vector<EchoFault> echo_faults_;
  std::vector<ReplyFault> reply_faults_;
  std::vector<Refusal> refusals_;

  std::deque<Chunk> out_;
  int batch_depth_ = 0;
  bool ack_due_ = false;
  int more_acks_due_ = 0;  // with marks_together: "@" owed beyond the next
  // Bytes written after the last end mark: while more than these have not
  // reached the host, neither has the mark.
  std::size_t after_mark_ = 0;
  // See Clock(); -1 outside a late timer's work.
  Millis acting_at_ = -1;
  // The host's last input: nothing it unblocked left before it.
  Millis input_at_ = 0;
  platform::Timer pump_timer_;

  std::vector<std::string> protocol_errors_;
};

// Registers the commands every simulated programmer answers.
void RegisterStandardCommands(Device& device);

}  // namespace devsim
