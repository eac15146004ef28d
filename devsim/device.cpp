/*
 * Simulates the programmer's side of the link. Feed passes host bytes to Take, which routes each
 * through acknowledgement tracking, mode switches, key entry and any running command. Key entry is
 * a state machine: 'U' or 'V' opens kWord, CR moves to kRepeat, the repeated letter to kFinalCr,
 * and the final CR runs the handler of the longest registered word the line starts with, passing
 * the rest as arguments. Everything the device sends goes through EmitAnswer and Enqueue into a
 * timed queue that Pump writes to the link. EndCommand bumps a serial so that pending After timers
 * do nothing, and injected faults can refuse, delay, split or cut echoes and answers.
 */
#include "devsim/device.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "devsim/trace.h"

namespace devsim {
namespace {

constexpr char kNul = 0x00;
constexpr char kCan = 0x18;
constexpr char kEm = 0x19;
constexpr char kSub = 0x1a;
constexpr char kEsc = 0x1b;
constexpr char kDel = 0x7f;

// Keys accepted at idle or inside a word: the letters U, V, X and W, CR, space, slash and the hex
// digits.
bool IsKey(char c) {
  return c == 'U' || c == 'V' || c == '\r' || c == ' ' || c == '/' || c == 'X' || c == 'W' ||
         (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Characters taken as mode switches or control requests rather than as keys.
bool IsControl(char c) {
  return c == kDel || c == '~' || c == '|' || c == '}' || c == kEm || c == kCan || c == kSub;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string Hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(v));
  return buf;
}

// Cuts or pads s to exactly n characters.
std::string Fixed(std::string_view s, std::size_t n, char pad) {
  std::string out(s.substr(0, n));
  out.resize(n, pad);
  return out;
}

}  // namespace

// Returns an empty string when the configuration is valid, otherwise the first problem found.
std::string Config::Check() const {
  if (kind != 'P' && kind != 'D' && kind != 'C') return "device kind must be P, D or C";
  if (generation < 0 || generation > 2) return "generation must be 0, 1 or 2";
  if (firmware_ver.size() != 4) return "firmware version must have 4 characters";
  if (module_ver.size() != 4) return "control-module version must have 4 characters";
  // The host derives the generation from the kind and the header's mark.
  if (!module_info && generation != 0) return "generation 1 and 2 need module information";
  // With module information, kind C goes exactly with generation 2.
  if (module_info && (kind == 'C') != (generation == 2))
    return "generation 2 goes with device kind C, and kind C with generation 2";
  if (line_pace.bytes_per_second < 0 || line_pace.tick_ms < 1)
    return "a line pace needs a rate from 0 and a tick from 1 ms";
  return "";
}

// Any generation other than 1 gets '!' when module information is present.
char Config::GenerationMark() const {
  if (!module_info) return '-';
  return generation == 1 ? '#' : '!';
}

// Only for kind D, generation 1. Module folders and path left at their defaults get ".QIM" added:
// a module name "M1" gives the path "M1.QIM", and an empty name gives an empty path. Values set in
// the configuration are left alone.
void OneLevelModules(Config& c) {
  if (c.kind != 'D' || c.generation != 1) return;
  const Config plain;
  if (c.module_folders == plain.module_folders)
    for (std::string& m : c.module_folders) m += ".QIM";
  if (c.module_path == plain.module_path)
    c.module_path = c.module_name.empty() ? "" : c.module_name + ".QIM";
}

Device::Device(platform::EventLoop& loop, Config config)
    : loop_(loop), config_(std::move(config)), pump_timer_(loop) {
  OneLevelModules(config_);
  state_.log_files = config_.log_files;
  state_.memory.Reset(config_.flash_first, config_.flash_last);
  // Used one shot at a time: the timer is disabled before pumping, and Pump arms it again when a
  // later chunk is waiting.
  pump_timer_.OnTick = [this] {
    pump_timer_.SetEnabled(false);
    Pump();
  };
  RegisterStandardCommands(*this);
}

Device::~Device() = default;

// Coalesces everything one input burst or one timer step produces into one write.
class Device::Batch {
 public:
  // Batches nest; only the outermost one's destructor pumps, so everything queued meanwhile leaves
  // in one write.
  explicit Batch(Device& d) : d_(d) { ++d_.batch_depth_; }
  ~Batch() {
    if (--d_.batch_depth_ == 0) d_.Pump();
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  Device& d_;
};

// Resets before taking the new link. The session bump lets a Feed loop in progress see that the
// connection changed.
void Device::Connect(Link* link, LinkKind kind) {
  Reset();
  link_ = link;
  kind_ = kind;
  ++session_;
  if (trace_)
    trace_->Note(kind == LinkKind::kEthernet ? "connected (Ethernet)" : "connected (serial)");
}

void Device::Disconnect() {
  if (!link_) return;
  Reset();
  link_ = nullptr;
  ++session_;
  if (trace_) trace_->Note("disconnected");
}

// Drops queued output and owed acknowledgements and ends any command; the modes in state_ are
// kept.
void Device::Reset() {
  EndCommand();
  phase_ = Phase::kIdle;
  line_.clear();
  out_.clear();
  ack_due_ = false;
  more_acks_due_ = 0;
  pump_timer_.SetEnabled(false);
}

// Records the input time for Pump's send timestamps. The batch holds back every answer to this
// burst until the loop ends.
void Device::Feed(std::string_view bytes) {
  if (trace_) trace_->HostToDevice(bytes);
  input_at_ = loop_.Now();
  Batch batch(*this);
  unsigned session = session_;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (phase_ == Phase::kRunning && bulk_capture_) {
      // A bulk capture gets the rest of the burst and returns how many bytes it took; 0 hands the
      // byte to Take. The function is copied so it may replace itself.
      BulkFn fn = bulk_capture_;
      const std::size_t taken = fn(bytes.substr(i));
      if (taken == 0)
        Take(bytes[i++]);
      else
        i += taken;
    } else {
      Take(bytes[i++]);
    }
    if (session_ != session) break;  // the connection ended under this burst
  }
}

// The key is the letter followed by the word, so 'U' and "F1" give "UF1"; registering again
// replaces the earlier entry.
void Device::Register(char letter, std::string word, Handler handler) {
  std::string key = std::string(1, letter) + word;
  commands_[key] = Entry{letter, std::move(word), std::move(handler), false, {}};
}

void Device::RegisterText(char letter, std::string word, Handler handler) {
  std::string key = std::string(1, letter) + word;
  commands_[key] = Entry{letter, std::move(word), std::move(handler), true, {}};
}

void Device::RegisterListing(char letter, std::string word, Listing listing, Handler handler) {
  std::string key = std::string(1, letter) + word;
  commands_[key] = Entry{letter, std::move(word), std::move(handler), false, std::move(listing)};
}

void Device::RegisterImmediate(char letter, std::string word, Handler handler) {
  std::string key = std::string(1, letter) + word;
  commands_[key] = Entry{letter, std::move(word), std::move(handler), false, {}, true};
}

void Device::Unregister(std::string_view key) { commands_.erase(std::string(key)); }

bool Device::Registered(std::string_view key) const {
  return commands_.count(std::string(key)) != 0;
}

void Device::AddKeyHandler(KeyHandler handler) { key_handlers_.push_back(std::move(handler)); }

void Device::Inject(EchoFault fault) { echo_faults_.push_back(fault); }
void Device::Inject(ReplyFault fault) { reply_faults_.push_back(std::move(fault)); }
void Device::Inject(Refusal refusal) { refusals_.push_back(std::move(refusal)); }

void Device::ClearFaults() {
  echo_faults_.clear();
  reply_faults_.clear();
  refusals_.clear();
  scope_has_fault_ = false;
}

// Acknowledgements are owed only on Ethernet while '@' mode is on.
bool Device::AcksOwed() const { return kind_ == LinkKind::kEthernet && state_.at_mode; }

// Also kept in protocol_errors_ so the host's mistakes can be inspected later.
void Device::Note(std::string text) {
  if (trace_) trace_->Note(text);
  protocol_errors_.push_back(std::move(text));
}

// Order matters. A raw capture sees every byte first, then come the ESC flush, the acknowledgement
// checks, the NUL waits and ESC as RESET, and only then do captures, control characters and keys
// apply.
void Device::Take(char c) {
  if (phase_ == Phase::kRunning && capture_ && capture_raw_) {
    InputFn fn = capture_;
    fn(c);
    return;
  }
  // The attention key stops what the device is still sending. An end mark
  // that had not reached the host whole is owed nothing: the host cannot
  // have seen it.
  if (c == kEsc && link_) {
    // More unseen bytes than followed the last mark means the mark itself is unseen. For example,
    // with 5 bytes after the mark and 8 unseen, no "@" is owed.
    const bool mark_unseen = link_->Unseen() > after_mark_;
    const std::size_t dropped = link_->DropUnsent();
    if (dropped > 0 && trace_) trace_->Note("ESC while an answer was being sent: the rest dropped");
    if (mark_unseen) {
      ack_due_ = false;
      more_acks_due_ = 0;
    }
  }
  // The pieces of a universal command's answer are each acknowledged with a
  // NUL, the last one before its "@".
  if (ack_due_ && c == kNul) return;
  // The byte after an end mark must be "@", and pending extra acknowledgements keep ack_due_ set
  // for the next one. Any other byte is noted and then handled as ordinary input.
  if (ack_due_) {
    ack_due_ = false;
    if (c == '@' && more_acks_due_ > 0) {
      --more_acks_due_;
      ack_due_ = true;
    }
    if (c == '@') return;
    more_acks_due_ = 0;
    Note("no \"@\" after an end mark, got " + Trace::Escape(std::string_view(&c, 1)));
  }
  if (c == '@') {
    // A "]" answer may be acknowledged too; only outside the mode is it wrong.
    if (!AcksOwed()) Note("\"@\" while no acknowledgement is expected");
    return;
  }
  // After "~" or SUB on a level '2' link, the block or header waits for the host's NUL. Any other
  // byte is noted and then handled normally.
  if (phase_ == Phase::kBlockNul || phase_ == Phase::kHeaderNul) {
    Phase waiting = phase_;
    phase_ = Phase::kIdle;
    if (c == kNul) {
      if (waiting == Phase::kBlockNul)
        SendLongNameBlock();
      else
        SendStatusHeader();
      return;
    }
    Note("no NUL acknowledgement, got " + Trace::Escape(std::string_view(&c, 1)));
  }
  if (c == kEsc) {
    Attention();
    return;
  }
  if (phase_ == Phase::kRunning) {
    if (capture_) {
      InputFn fn = capture_;
      fn(c);
      return;
    }
    Note("input while a command runs: " + Trace::Escape(std::string_view(&c, 1)));
    return;
  }
  if (c == kNul) return;  // a second acknowledgement of the status header
  const bool text = phase_ == Phase::kWord && TakesText(letter_, line_);
  // In a text-taking word, the printable "~", "|" and "}" count as text; DEL, EM, CAN and SUB stay
  // control characters.
  if (IsControl(c) && !(text && static_cast<unsigned char>(c) >= 0x20 && c != kDel)) {
    TakeControl(c);
    return;
  }
  TakeKey(c);
}

// Control characters are only taken at idle; inside a line they refuse it.
void Device::TakeControl(char c) {
  if (phase_ != Phase::kIdle) {
    RejectLine();
    return;
  }
  const char level = config_.level;
  bool offered = true;
  switch (c) {
    case kDel:
      // Levels compare as characters; DEL also needs '@' mode allowed in the configuration.
      offered = config_.at_mode && level >= ',';
      break;
    case '~':
      offered = level >= '0';
      break;
    case '|':
      offered = level >= '2';
      break;
    case '}':
      offered = level >= '1';
      break;
    default:
      break;
  }
  StartScope(std::string(1, c));
  if (!offered) {
    // When the switch is not offered, only "<" is sent, with no echo.
    Enqueue("<", 0, false);
    return;
  }
  // The mode switches go through the echo sender, which acknowledges a "%".
  const bool is_switch = c == kDel || c == '~' || c == '|' || c == '}';
  if (RefuseWhole(scope_key_, is_switch)) return;
  Echo(c);
  switch (c) {
    case kDel:
      state_.at_mode = true;
      break;
    case '~':
      state_.ln_mode = true;
      // On Ethernet at level '2' or above, the block waits for a NUL; otherwise it is sent at
      // once.
      if (kind_ == LinkKind::kEthernet && level >= '2')
        phase_ = Phase::kBlockNul;
      else
        SendLongNameBlock();
      break;
    case '|':
      state_.bar_mode = true;
      break;
    case '}':
      state_.over64m_mode = true;
      break;
    case kSub:
      if (level >= '2')
        phase_ = Phase::kHeaderNul;
      else
        SendStatusHeader();
      break;
    default:  // EM, CAN: the echo is the whole answer
      break;
  }
}

// With quiet_break set, swallows "[BREAK]" at idle one character at a time. A mismatch restarts
// the match and checks the same character again as a new "[", so "[B[BREAK]" is still swallowed.
// The index goes back to 0 after the last character.
bool Device::SwallowIdleBreak(char c) {
  constexpr std::string_view kIdleBreak = "[BREAK]";
  if (!config_.qsv.quiet_break) return false;
  if (c != kIdleBreak[idle_break_typed_]) idle_break_typed_ = 0;
  if (c != kIdleBreak[idle_break_typed_]) return false;
  idle_break_typed_ = (idle_break_typed_ + 1) % kIdleBreak.size();
  return true;
}

void Device::TakeKey(char c) {
  switch (phase_) {
    case Phase::kIdle:
      // A break is only taken while a script runs: one that comes after
      // the run's end is the host's fault, and its "[" opens nothing.
      if (c == '[') Note("\"[\" while no command runs");
      if (SwallowIdleBreak(c)) return;
      if (!IsKey(c)) {
        Enqueue("<", 0, false);
        return;
      }
      if (c == 'U' || c == 'V') {
        letter_ = c;
        line_.clear();
        frame_index_ = 0;
        if (RefuseAt(0)) return;
        Echo(c);
        frame_index_ = 1;
        phase_ = Phase::kWord;
        return;
      }
      // SET and the step keys answer; a typed digit only echoes.
      if (c == '\r' || c == ' ' || c == '/') StartScope(std::string(1, c));
      // Key handlers get the key first, and the first one that returns true takes it.
      for (const KeyHandler& handler : key_handlers_)
        if (handler(*this, c)) return;
      Echo(c);  // a lone key does nothing
      return;
    case Phase::kWord:
      if (c == ' ' || c == '/') {
        // Step keys only act when the line is exactly a listing's word; otherwise they fall
        // through and are treated as text or as keys.
        const Entry* listing = Lookup(letter_, line_);
        if (listing && listing->listing.step && line_ == listing->word) {
          Listing l = listing->listing;  // the step may change the table
          StartScope(std::string(1, c));
          Echo(c);
          if (RefuseWhole(scope_key_, true)) {
            phase_ = Phase::kIdle;
            line_.clear();
            return;
          }
          l.step(*this, c);
          return;
        }
      }
      // After a text word, any printable character is added to the line as an argument.
      if (c != '\r' && TakesText(letter_, line_)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == kDel) {
          RejectLine();
          return;
        }
        line_ += c;
        if (RefuseAt(frame_index_)) return;
        Echo(c);
        ++frame_index_;
        return;
      }
      if (c == '\r') {
        // CR needs a registered word that the line starts with.
        if (!Lookup(letter_, line_)) {
          RejectLine();
          return;
        }
        if (RefuseAt(frame_index_)) return;
        Echo(c);
        ++frame_index_;
        phase_ = Phase::kRepeat;
        return;
      }
      // Each key must keep the line a prefix of some word, or extend a complete word with
      // arguments; 'U' and 'V' never join the line.
      if (!IsKey(c) || c == 'U' || c == 'V' || !CouldBeCommand(letter_, line_ + c)) {
        RejectLine();
        return;
      }
      line_ += c;
      if (RefuseAt(frame_index_)) return;
      Echo(c);
      ++frame_index_;
      // Completing a word exactly opens its listing, or runs an immediate command with no CR,
      // letter, CR.
      if (const Entry* entry = Lookup(letter_, line_); entry && entry->word == line_) {
        if (entry->listing.open) {
          Listing l = entry->listing;
          StartScope(std::string(1, letter_) + line_);
          l.open(*this);
        } else if (entry->immediate) {
          StartCommand(*entry, "");
        }
      }
      return;
    case Phase::kRepeat:
      // The repeated key must be the same letter that opened the line.
      if (c != letter_) {
        RejectLine();
        return;
      }
      if (RefuseAt(frame_index_)) return;
      Echo(c);
      ++frame_index_;
      phase_ = Phase::kFinalCr;
      return;
    case Phase::kFinalCr: {
      if (c != '\r') {
        RejectLine();
        return;
      }
      if (RefuseAt(frame_index_)) return;
      Echo(c);
      // Looked up again because the table may have changed since the first CR; with no match, "<"
      // follows the echo.
      const Entry* entry = Lookup(letter_, line_);
      if (!entry) {
        Enqueue("<", 0, false);
        phase_ = Phase::kIdle;
        return;
      }
      // The arguments are what follows the matched word: the line "F8ABC.HEX" with the word "F8"
      // gives "ABC.HEX".
      StartCommand(*entry, line_.substr(entry->word.size()));
      return;
    }
    default:
      return;
  }
}

void Device::StartCommand(const Entry& entry, std::string args) {
  current_ = Command{letter_, entry.word, std::move(args)};
  line_.clear();
  phase_ = Phase::kRunning;
  StartScope(current_.key());
  if (RefuseWhole(scope_key_, true)) {
    EndCommand();
    return;
  }
  Handler handler = entry.handler;  // the handler may change the table
  handler(*this, current_);
}

void Device::RejectLine() {
  Enqueue("<", 0, false);
  phase_ = Phase::kIdle;
  line_.clear();
}

// Returns the longest word for this letter that the line starts with: for the words "F" and "F8"
// and the line "F8X", it picks "F8".
const Device::Entry* Device::Lookup(char letter, std::string_view line) const {
  const Entry* best = nullptr;
  for (const auto& [key, entry] : commands_) {
    if (entry.letter != letter || !StartsWith(line, entry.word)) continue;
    if (!best || entry.word.size() > best->word.size()) best = &entry;
  }
  return best;
}

// True while the line could still grow into a word, or already starts with one.
bool Device::CouldBeCommand(char letter, std::string_view line) const {
  for (const auto& [key, entry] : commands_) {
    if (entry.letter != letter) continue;
    if (StartsWith(entry.word, line) || StartsWith(line, entry.word)) return true;
  }
  return false;
}

bool Device::TakesText(char letter, std::string_view line) const {
  const Entry* entry = Lookup(letter, line);
  return entry && entry->text_args;
}

// A refusal applies at a given character index when the typed text starts with its key. A positive
// times counts down and the refusal is removed at 0; zero or less keeps it for good. The "%"-ended
// text is end-marked and the line is dropped.
bool Device::RefuseAt(int index) {
  std::string typed = std::string(1, letter_) + line_;
  for (auto it = refusals_.begin(); it != refusals_.end(); ++it) {
    if (it->at_char < 0 || it->at_char != index || !StartsWith(typed, it->key)) continue;
    std::string text = it->text + "%";
    if (it->times > 0 && --it->times == 0) refusals_.erase(it);
    phase_ = Phase::kIdle;
    line_.clear();
    Enqueue(std::move(text), 0, true);
    return true;
  }
  return false;
}

// Matches only refusals with no character index and an exactly equal key; owes_ack decides whether
// the refusal text is end-marked.
bool Device::RefuseWhole(const std::string& key, bool owes_ack) {
  for (auto it = refusals_.begin(); it != refusals_.end(); ++it) {
    if (it->at_char >= 0 || it->key != key) continue;
    std::string text = it->text + "%";
    if (it->times > 0 && --it->times == 0) refusals_.erase(it);
    EmitAnswer(text, owes_ack ? text.size() : std::string::npos);
    return true;
  }
  return false;
}

// Each scope takes the first reply fault whose key is empty or equal to the scope key, and uses it
// once. Byte offsets count from the scope's start.
void Device::StartScope(std::string key) {
  scope_key_ = std::move(key);
  scope_sent_ = 0;
  scope_stopped_ = false;
  scope_has_fault_ = false;
  for (auto it = reply_faults_.begin(); it != reply_faults_.end(); ++it) {
    if (!it->key.empty() && it->key != scope_key_) continue;
    scope_fault_ = *it;
    scope_has_fault_ = true;
    reply_faults_.erase(it);
    return;
  }
}

// Two hex digits per byte of the first 256 path bytes, padded with '0' to 512 characters.
void Device::SendLongNameBlock() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string block;
  for (unsigned char b : config_.module_path.substr(0, 256)) {
    block += kHex[b >> 4];
    block += kHex[b & 15];
  }
  block.resize(512, '0');
  EmitAnswer(block, std::string::npos);
}

void Device::SendStatusHeader() {
  const Config& c = config_;
  std::string fields = Hex8(c.flash_first) + Hex8(c.flash_last) + Fixed(c.firmware_ver, 4, '0') +
                       Fixed(c.module_ver, 4, '0') + c.kind + c.GenerationMark() +
                       Fixed(c.module_name, 20, kNul) + Fixed(c.module_path, 32, kNul) +
                       Hex8(c.buffer_first) + Hex8(c.buffer_last);
  // The fields come to 94 characters, so the prefix is "0000005E".
  EmitAnswer(Hex8(static_cast<std::uint32_t>(fields.size())) + fields, std::string::npos);
}

void Device::Attention() {
  StartScope(std::string(1, kEsc));
  // A refused RESET leaves everything as it was, so it owes no "@".
  if (RefuseWhole(scope_key_, false)) return;
  EndCommand();
  phase_ = Phase::kIdle;
  line_.clear();
  state_.at_mode = state_.ln_mode = state_.bar_mode = state_.over64m_mode = false;
  // The answer is ESC CR LF and then the level character; key handlers are told with ESC
  // afterwards.
  EmitAnswer(std::string("\x1b\r\n") + config_.level, std::string::npos);
  for (const KeyHandler& handler : key_handlers_) handler(*this, kEsc);
}

// Time for the unseen and queued bytes at the configured rate, rounded up: 250 bytes at 1000 B/s
// give 250 ms, and 1 byte at 3 B/s gives 334 ms.
Millis Device::LineTime() const {
  const long long rate = config_.line_pace.bytes_per_second;
  if (rate <= 0 || !link_) return 0;
  std::size_t bytes = link_->Unseen();
  for (const Chunk& chunk : out_) bytes += chunk.bytes.size();
  return static_cast<Millis>((static_cast<long long>(bytes) * 1000 + rate - 1) / rate);
}

void Device::Hangup() {
  if (!link_) return;
  if (trace_) trace_->Note("closing the connection");
  Link* link = link_;
  Disconnect();
  link->Close();
}

// CR echoes as CR LF. The first matching echo fault (ch < 0 matches any key) either counts down
// its skip and lets the echo through, or is used up and delays the echo; a negative delay drops
// it.
void Device::Echo(char c) {
  std::string bytes = c == '\r' ? std::string("\r\n") : std::string(1, c);
  for (auto it = echo_faults_.begin(); it != echo_faults_.end(); ++it) {
    if (it->ch >= 0 && it->ch != static_cast<unsigned char>(c)) continue;
    if (it->skip > 0) {
      --it->skip;
      break;
    }
    Millis delay = it->delay_ms;
    echo_faults_.erase(it);
    if (delay < 0) {
      if (trace_) trace_->Note("echo dropped: " + Trace::Escape(bytes));
      return;
    }
    Enqueue(std::move(bytes), delay, false);
    return;
  }
  Enqueue(std::move(bytes), 0, false);
}

void Device::Show(std::string_view text) { EmitAnswer(text, std::string::npos); }

void Device::Answer(std::string_view text) { EmitAnswer(text, std::string::npos); }

void Device::Complete() {
  // The mark ends after "[C]", so CR LF counts as 2 bytes after it.
  EmitAnswer("[C]\r\n", 3);
  EndCommand();
}

void Device::Marked(std::string_view text, std::string_view after) {
  EmitAnswer(std::string(text) + std::string(after), text.size());
}

void Device::Accept() { EmitAnswer("[D]\r\n", 3); }

void Device::Fail(std::string_view message) {
  std::string text = std::string(message) + "%";
  EmitAnswer(text, text.size());
  EndCommand();
}

void Device::End(std::string_view text) {
  EmitAnswer(text, text.size());
  EndCommand();
}

// Unlike Fail, the "<" is not end-marked.
void Device::Reject() {
  Enqueue("<", 0, false);
  EndCommand();
}

void Device::Finish() { EndCommand(); }

// due is at least 1 ms past Clock(). A timer whose command has ended in the meantime does nothing.
// While fn runs, acting_at_ holds the due time (or now, if earlier), and its output leaves as one
// batch.
void Device::After(Millis ms, std::function<void()> fn) {
  const int id = next_after_++;
  const unsigned serial = command_serial_;
  const Millis due = Clock() + std::max<Millis>(ms, 1);
  auto timer = std::make_unique<platform::Timer>(loop_, std::max<Millis>(due - loop_.Now(), 1));
  timer->OnTick = [this, id, serial, due, fn = std::move(fn)] {
    after_.erase(id);  // the loop allows a timer to die in its own tick
    if (serial != command_serial_) return;
    const Millis outer = std::exchange(acting_at_, std::min(due, loop_.Now()));
    {
      Batch batch(*this);
      fn();
    }
    acting_at_ = outer;
  };
  timer->SetEnabled(true);
  after_[id] = std::move(timer);
}

void Device::Capture(InputFn fn, bool raw) {
  capture_ = std::move(fn);
  capture_raw_ = raw;
  bulk_capture_ = nullptr;
}

void Device::CaptureBytes(BulkFn fn) {
  bulk_capture_ = std::move(fn);
  capture_ = nullptr;
}

void Device::EndCapture() {
  capture_ = nullptr;
  bulk_capture_ = nullptr;
}

// Clearing after_ destroys every pending timer, and the serial bump covers a timer already firing.
void Device::EndCommand() {
  if (phase_ == Phase::kRunning) phase_ = Phase::kIdle;
  capture_ = nullptr;
  bulk_capture_ = nullptr;
  ++command_serial_;
  after_.clear();
}

// scope_sent_ counts bytes over the whole scope so a fault offset can land in any answer. Example:
// "[C]\r\n" with its mark at 3 and a split at 2 sends "[C" unmarked, then "]\r\n" marked with 2
// bytes after the mark.
void Device::EmitAnswer(std::string_view text, std::size_t mark_end) {
  if (scope_stopped_) return;
  const std::size_t start = scope_sent_;
  scope_sent_ += text.size();
  const bool marked = mark_end != std::string::npos;
  if (scope_has_fault_ && scope_fault_.at >= start && scope_fault_.at < start + text.size()) {
    scope_has_fault_ = false;
    const std::size_t cut = scope_fault_.at - start;
    std::string head(text.substr(0, cut));
    std::string tail(text.substr(cut));
    // The "@" is owed once the mark itself has gone out, whichever part holds it.
    const bool head_marked = marked && mark_end <= cut;
    // Bytes after the mark in the part that holds it.
    const std::size_t head_after = head_marked ? cut - mark_end : 0;
    switch (scope_fault_.action) {
      case ReplyFault::Action::kSplit:
        if (!head.empty()) Enqueue(std::move(head), 0, head_marked, false, head_after);
        Enqueue(std::move(tail), scope_fault_.delay_ms, marked && !head_marked, false,
                marked && !head_marked ? text.size() - mark_end : 0);
        return;
      case ReplyFault::Action::kStop:
        if (!head.empty()) Enqueue(std::move(head), 0, head_marked, false, head_after);
        scope_stopped_ = true;
        if (trace_) trace_->Note("answer stopped");
        return;
      case ReplyFault::Action::kClose:
        if (!head.empty()) Enqueue(std::move(head), 0, head_marked, false, head_after);
        scope_stopped_ = true;
        Enqueue("", scope_fault_.delay_ms, false, true);
        return;
      case ReplyFault::Action::kDie: {
        constexpr std::size_t kLastPiece = 1024;
        // The last 1024 bytes of the head, or all of it if shorter, go out after the delay, and
        // then the connection closes.
        const std::size_t split = head.size() > kLastPiece ? head.size() - kLastPiece : 0;
        const bool first_marked = marked && mark_end <= split;
        if (split > 0)
          Enqueue(head.substr(0, split), 0, first_marked, false,
                  first_marked ? split - mark_end : 0);
        Enqueue(head.substr(split), scope_fault_.delay_ms, head_marked && mark_end > split, false,
                head_after);
        scope_stopped_ = true;
        Enqueue("", scope_fault_.delay_ms, false, true);
        return;
      }
    }
  }
  Enqueue(std::string(text), 0, marked, false, marked ? text.size() - mark_end : 0);
}

void Device::Enqueue(std::string bytes, Millis delay, bool end_mark, bool close,
                     std::size_t after_mark) {
  if (!link_) return;
  Millis due = Clock() + std::max<Millis>(delay, 0);
  // A chunk is never due before the one ahead of it, so the output keeps its order.
  if (!out_.empty()) due = std::max(due, out_.back().due);
  out_.push_back(Chunk{std::move(bytes), due, end_mark, after_mark, close});
  if (batch_depth_ == 0) Pump();
}

void Device::Pump() {
  if (!link_) {
    out_.clear();
    return;
  }
  const Millis now = loop_.Now();
  std::string burst;
  bool close = false;
  // A chunk due while the loop did not serve the device left when it was
  // due, unless the host's input that let it go came later.
  Millis sent_at = input_at_;
  // Sends the due chunks in order and stops at the first chunk that is not due, at a close, or
  // while an "@" is owed (unless marks_together). The write time is the latest of the input time
  // and the due times, capped at now.
  while (!out_.empty() && (!ack_due_ || config_.marks_together)) {
    Chunk& front = out_.front();
    if (front.due > now) break;
    if (front.close) {
      close = true;
      break;
    }
    burst += front.bytes;
    sent_at = std::max(sent_at, front.due);
    // after_mark_ counts the bytes sent since the last end mark, which Take compares with the
    // unseen count on ESC.
    after_mark_ = front.end_mark ? front.after_mark : after_mark_ + front.bytes.size();
    // A second mark before the first is acknowledged, which only marks_together lets through, owes
    // one more "@".
    if (front.end_mark && AcksOwed() && ack_due_) ++more_acks_due_;
    if (front.end_mark && AcksOwed()) ack_due_ = true;
    out_.pop_front();
  }
  if (!burst.empty()) {
    if (trace_) trace_->DeviceToHost(burst);
    link_->WriteSentAt(burst, std::min(sent_at, now));
  }
  if (close) {
    if (trace_) trace_->Note("closing the connection mid-answer");
    Link* link = link_;
    Disconnect();
    link->Close();
    return;
  }
  // The timer is not armed while an "@" is owed; the "@" comes through Feed, whose batch pumps
  // again.
  if (!out_.empty() && (!ack_due_ || config_.marks_together) && out_.front().due > now) {
    pump_timer_.SetInterval(out_.front().due - now);
    pump_timer_.SetEnabled(true);
  } else {
    pump_timer_.SetEnabled(false);
  }
}

}  // namespace devsim
