// "UB7" folder name CR "U" CR: the device answers CR LF when it takes the
// folder, then reads entry lines; a file's line is followed by its bytes, and
// every entry is answered with CR LF once complete. "[END]" (no CR) stores
// the folder in place of one of the same name and answers "]". A fault
// answers the device's text and "%"; whatever the host still sends is then
// dropped until its attention key, which it knows by the quiet after it, as
// ESC and "@" are data inside a file.
//
// "UB8" folder name CR "U" CR: the device sends the stored folder entry by
// entry, a file's line followed by its bytes, and waits for the host's CR
// after each; "[C]" ends the folder. The name "Log" sends the log files.
#include "devsim/qim_cmd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>

#include "devsim/device.h"
#include "devsim/file_xfer_cmd.h"
#include "devsim/log_cmd.h"

namespace devsim {
namespace {

// Data arrives in blocks of this many bytes. Data never takes past a block boundary, so each full
// block and the short last block of each file count once toward refuse_block.
constexpr std::size_t kBlock = 1024;
// A line longer than this with no LF yet is refused with kEntryError before its line end arrives.
constexpr std::size_t kMaxLine = 2048;
// While dropping, an ESC calls the attention only if no further byte of any kind arrives within
// this many milliseconds.
constexpr Millis kAttentionQuiet = 40;
constexpr char kSystem[] = "SYSTEM";
// "[END]" fails with kSystemMissing unless each of these is staged as a file, not a folder, under
// "\SYSTEM\".
constexpr const char* kSystemFiles[] = {"BUF.SYS", "CM.SYS", "MOD.SYS"};

// Refuse sends these with "%" and then drops what follows; the registrations send the name, full
// and not-found texts through Fail instead.
const char kEntryError[] = "320:QIM Entry Error";
const char kNameError[] = "322:QIM Folder Name Error";
const char kFolderFull[] = "323:QIM Folder Full";
const char kSystemMissing[] = "324:QIM SYSTEM Missing";
const char kNotFound[] = "325:QIM Folder not found";

// Compares ASCII without case, so "a.qim" and "A.QIM" name the same folder or entry; the sizes
// must match first, so a prefix never matches.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

bool EndsQim(std::string_view name) {
  // The size test keeps ".QIM" alone from passing: at least one character must come before the
  // suffix.
  return name.size() > 4 && SameName(name.substr(name.size() - 4), ".QIM");
}

// A name the device keeps in a QIM folder: an entry name without blanks or
// double-byte characters.
bool GoodName(std::string_view name) {
  // Besides EntryName, every byte must be printable ASCII from 0x21 to 0x7E, so a blank, a control
  // byte or any byte of 0x80 and above refuses the name.
  return EntryName(name) && std::all_of(name.begin(), name.end(), [](char ch) {
           const auto c = static_cast<unsigned char>(ch);
           return c > 0x20 && c < 0x7F;
         });
}

// Only upper-case hex digits count; a lower-case "a" gives -1, which makes both FromHex and the
// check field fail.
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes each byte as two upper-case digits, high nibble first: "\A" becomes "5C41".
std::string HexText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * text.size());
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool FromHex(std::string_view hex, std::string& out) {
  // An empty or odd-length field is refused, so an empty field between two blanks fails rather
  // than decoding to nothing.
  if (hex.empty() || hex.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = Nibble(hex[i]), lo = Nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// Each 'd' in the shape takes any digit and every other character must match exactly, so
// "2024/01/02 03:04:05" fits "dddd/dd/dd dd:dd:dd" but "2024-01-02 03:04:05" does not.
bool Shaped(std::string_view s, std::string_view shape) {
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (shape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
  return true;
}

// Callers use the sum modulo 256 only, so the total wrapping around does not change their result.
unsigned CharSum(std::string_view text) {
  unsigned sum = 0;
  for (unsigned char c : text) sum += c;
  return sum;
}

QimEntry* FindEntry(QimFolder& folder, std::string_view name) {
  for (QimEntry& e : folder.entries)
    if (SameName(e.name, name)) return &e;
  return nullptr;
}

// ---- "UB7" ----

class QimLoad : public std::enable_shared_from_this<QimLoad> {
 public:
  // The faults are copied from the configuration when the load is made, so later changes to it do
  // not reach a load in progress.
  QimLoad(Device& d, std::string name) : d_(d), faults_(d.config().qim) { staged_.name = name; }

  void Start() {
    // The capture's lambda owns a shared pointer to the load, so the load lives as long as the
    // device keeps that capture.
    auto self = shared_from_this();
    d_.CaptureBytes([self](std::string_view bytes) { return self->TakeBytes(bytes); });
  }

 private:
  enum class Phase { kLine, kData, kDrop };

  // Returns how many bytes it consumed. In line phase an ESC or "@" ends the loop before it is
  // counted, so that byte and all after it stay unconsumed; once done_ is set the remaining bytes
  // are not taken either.
  std::size_t TakeBytes(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && !done_) {
      if (phase_ == Phase::kDrop) {
        Drop(bytes[i++]);
        continue;
      }
      if (phase_ == Phase::kData) {
        i += Data(bytes.substr(i));
        continue;
      }
      const char c = bytes[i];
      if (c == '\x1b' || c == '@') break;  // the device's own keys between entries
      ++i;
      // Each line byte counts toward close_after before it is used; the byte that reaches the
      // limit is counted but never taken into the line.
      if (Closed(1)) break;
      Take(c);
    }
    return i;
  }

  // Counts n more bytes of the exchange; true when the connection went.
  bool Closed(std::size_t n) {
    // received_ counts line and file bytes but not dropped ones; a negative close_after means
    // never. With close_after 10, the tenth byte sets done_ and hangs up.
    received_ += static_cast<long long>(n);
    if (faults_.close_after < 0 || received_ < faults_.close_after) return false;
    done_ = true;
    d_.Hangup();
    return true;
  }

  std::size_t Data(std::string_view bytes) {
    // Takes the least of what is at hand, what the file still owes and what fits in the current
    // block: 3000 at hand, 2500 owed and 200 already in the block take 824.
    std::uint64_t n = std::min<std::uint64_t>({bytes.size(), remaining_, kBlock - in_block_});
    // With a close limit the take also stops exactly at it, so Closed sees received_ equal to
    // close_after rather than past it.
    if (faults_.close_after >= 0)
      n = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(faults_.close_after - received_));
    current_.bytes.insert(current_.bytes.end(), bytes.begin(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(n));
    remaining_ -= n;
    in_block_ += n;
    if (Closed(n)) return n;
    // A block ends at 1024 bytes or at the file's last byte, so a 2500-byte file counts blocks of
    // 1024, 1024 and 452; blocks_ is never reset, so the next file's first block is the fourth.
    if (in_block_ == kBlock || remaining_ == 0) {
      in_block_ = 0;
      // The refusal is checked before EntryDone, so a refused last block leaves its file unstored
      // and unanswered.
      if (++blocks_ == faults_.refuse_block) {
        Refuse(faults_.refuse_text);
        return n;
      }
    }
    if (remaining_ == 0) EntryDone();
    return n;
  }

  void Take(char c) {
    // CR is ignored and only LF ends a line, so CR LF and a bare LF give the same line.
    if (c == '\r') return;
    if (c == '\n') {
      Line(std::exchange(line_, {}));
      return;
    }
    line_ += c;
    // Tested at each character, so any line whose first five characters are "[END]" ends the load
    // there with no line end needed.
    if (line_ == "[END]") {
      line_.clear();
      End();
    } else if (line_.size() > kMaxLine) {
      Refuse(kEntryError);
    }
  }

  void Line(const std::string& line) {
    // entries_ counts every line before it is parsed, the folder entry included, so a refuse_entry
    // of 1 refuses the "\SYSTEM" line itself.
    if (++entries_ == faults_.refuse_entry) return Refuse(faults_.refuse_text);
    QimLineFields f;
    // ParseQimLine returns "" on success; any other text, whatever its reason, becomes the same
    // kEntryError.
    if (!ParseQimLine(line, f).empty()) return Refuse(kEntryError);
    if (f.folder) {
      // The only folder entry taken is "\SYSTEM" in any case; a repeat of it is answered but not
      // staged twice.
      if (!SameName(f.name, std::string("\\") + kSystem)) return Refuse(kEntryError);
      if (!FindEntry(staged_, f.name)) staged_.entries.push_back(QimEntry{f.name, true, {}, {}});
      d_.Answer("\r\n");
      return;
    }
    // "\NAME" or "\SYSTEM\NAME", the SYSTEM folder announced first.
    std::string_view rest(f.name);
    if (rest.empty() || rest[0] != '\\') return Refuse(kEntryError);
    rest.remove_prefix(1);
    const std::size_t sep = rest.find('\\');
    if (sep != std::string_view::npos) {
      // A name with a folder part must name SYSTEM, and the SYSTEM folder entry must already be
      // staged, so "\SYSTEM\CM.SYS" sent before "\SYSTEM" is refused.
      if (!SameName(rest.substr(0, sep), kSystem) ||
          !FindEntry(staged_, std::string("\\") + kSystem))
        return Refuse(kEntryError);
      rest.remove_prefix(sep + 1);
    }
    // Only the part after the leading "\" and any "SYSTEM\" is tested, so for "\SYSTEM\CM.SYS"
    // that is "CM.SYS".
    if (!GoodName(rest)) return Refuse(kEntryError);
    // The entry keeps the full name as sent, so FindEntry later matches a resent file by that
    // whole path without case.
    current_ = QimEntry{f.name, false, {}, f.stamp};
    remaining_ = f.size;
    in_block_ = 0;
    // A zero-size file has no bytes to wait for, so it is stored and answered at once without
    // entering the data phase.
    if (remaining_ == 0)
      EntryDone();
    else
      phase_ = Phase::kData;
  }

  void EntryDone() {
    // A file sent twice replaces its first copy in place, so the folder keeps the order in which
    // each name first came.
    if (QimEntry* old = FindEntry(staged_, current_.name))
      *old = std::move(current_);
    else
      staged_.entries.push_back(std::move(current_));
    current_ = {};
    phase_ = Phase::kLine;
    d_.Answer("\r\n");
  }

  void End() {
    // "[END]" takes the next entry number, so a refuse_entry one past the last line refuses the
    // end itself.
    if (++entries_ == faults_.refuse_entry) return Refuse(faults_.refuse_text);
    for (const char* f : kSystemFiles) {
      const QimEntry* e = FindEntry(staged_, std::string("\\") + kSystem + "\\" + f);
      // This is a Fail, which sets done_ and ends the load, unlike Refuse, which keeps taking and
      // dropping bytes.
      if (!e || e->folder) {
        done_ = true;
        d_.Fail(kSystemMissing);
        return;
      }
    }
    done_ = true;
    // Only a load that reaches "[END]" with its SYSTEM files is stored; a refused or closed load
    // leaves the stored folders unchanged.
    StoreQimFolder(d_, std::move(staged_));
    d_.End("]");
  }

  void Refuse(const std::string& text) {
    // Unmarked: the host's "@" and ESC come while the rest may still arrive.
    d_.Answer(text + "%");
    // From here TakeBytes hands every byte to Drop; done_ stays false, so the capture goes on
    // consuming bytes.
    phase_ = Phase::kDrop;
  }

  void Drop(char c) {
    // Every dropped byte moves the mark, so a timer set for an ESC calls Attention only if nothing
    // at all came within kAttentionQuiet; an ESC followed at once by "@" leaves that timer doing
    // nothing.
    const unsigned mark = ++quiet_mark_;
    if (c != '\x1b') return;
    Device& d = d_;
    // The timer holds only a weak pointer, so it does nothing if the load is gone when it fires.
    std::weak_ptr<QimLoad> weak = weak_from_this();
    d.After(kAttentionQuiet, [weak, mark, &d] {
      auto self = weak.lock();
      if (self && self->quiet_mark_ == mark) d.Attention();
    });
  }

  Device& d_;
  QimFaults faults_;
  QimFolder staged_;
  QimEntry current_;
  Phase phase_ = Phase::kLine;
  std::string line_;
  std::uint64_t remaining_ = 0;
  std::size_t in_block_ = 0;
  int entries_ = 0;
  int blocks_ = 0;
  long long received_ = 0;
  unsigned quiet_mark_ = 0;
  bool done_ = false;
};

// ---- "UB8" ----

class QimSend : public std::enable_shared_from_this<QimSend> {
 public:
  QimSend(Device& d, std::vector<QimEntry> entries)
      : d_(d), faults_(d.config().qim), entries_(std::move(entries)) {}

  void Start() {
    auto self = shared_from_this();
    // Every CR from the host asks for the next entry, so the host paces the send; Start then sends
    // the first entry without waiting for one.
    d_.Capture([self](char c) {
      if (c == '\r') self->Next();
    });
    Next();
  }

 private:
  void Next() {
    if (index_ == entries_.size()) {
      // With a read pause set before the end, completion waits the pause plus one line's time
      // instead of coming at once.
      if (d_.config().read_pause.ms > 0 && d_.config().read_pause.before_end) {
        Device& d = d_;
        d.After(static_cast<Millis>(d.config().read_pause.ms) + d.LineTime(),
                [&d] { d.Complete(); });
        return;
      }
      d_.Complete();
      return;
    }
    // index_ advances before the entry is built, so n is the 1-based entry number the faults use.
    const int n = static_cast<int>(++index_);
    if (n == faults_.refuse_entry) {
      d_.Fail(faults_.refuse_text);
      return;
    }
    const QimEntry& e = entries_[index_ - 1];
    // A folder entry gets size -1, so its line carries no date or size field.
    std::string line = QimLine(std::string(e.folder ? "01" : "00") + e.name, e.stamp,
                               e.folder ? -1 : static_cast<long long>(e.bytes.size()));
    // size-3 is the last hex digit of the check before CR LF; it is always a digit, and flipping
    // its low bit gives another digit: check "CB" sent as "4342" becomes "4343", read as "CC", one
    // off.
    if (n == faults_.bad_check_entry) line[line.size() - 3] ^= 1;
    d_.Answer(line);
    std::string data(e.bytes.begin(), e.bytes.end());
    // The file stops after refuse_after bytes held between zero and its size: 5000 on a 3000-byte
    // file sends all 3000 and then the refusal.
    if (n == faults_.refuse_in_entry) {
      data.resize(static_cast<std::size_t>(
          std::clamp<long long>(faults_.refuse_after, 0, static_cast<long long>(data.size()))));
      SendBlocks(d_, data);
      d_.Fail(faults_.refuse_text);
      return;
    }
    // The extra byte follows the file's bytes, so one more byte arrives than the line's size
    // announces.
    if (n == faults_.surplus_entry) data += 'X';
    if (d_.config().read_pause.ms > 0) {
      // The file's end is the host's CR: nothing to mark here.
      SendPaused(d_, std::move(data), [] {});
      return;
    }
    SendBlocks(d_, data);
  }

  Device& d_;
  QimFaults faults_;
  std::vector<QimEntry> entries_;
  std::size_t index_ = 0;
};

}  // namespace

// The check covers everything before it, trailing blank included: a line summing to 0x1234 gives
// 52 modulo 256, so the check is 203, written "CB" and sent in hex as "4342".
std::string QimLine(std::string_view kind_and_name, std::string_view stamp, long long size) {
  std::string line = HexText(kind_and_name) + " ";
  if (size >= 0) line += HexText(stamp) + " " + HexText(std::to_string(size)) + " ";
  char check[4];
  std::snprintf(check, sizeof check, "%02X", (255u - CharSum(line) % 256u) & 0xFFu);
  return line + HexText(check) + "\r\n";
}

std::string ParseQimLine(std::string_view line, QimLineFields& out) {
  std::vector<std::string_view> fields;
  // Splits at each single blank, so two blanks in a row make an empty field, which FromHex then
  // refuses.
  for (std::string_view rest = line;;) {
    const std::size_t sp = rest.find(' ');
    fields.push_back(rest.substr(0, sp));
    if (sp == std::string_view::npos) break;
    rest.remove_prefix(sp + 1);
  }
  // Two fields are kind-and-name and check, for a folder; four add date and size, for a file.
  if (fields.size() != 2 && fields.size() != 4) return "wrong number of fields";
  std::string kind_name, check;
  // At least three decoded characters: the two-character kind and a name of at least one.
  if (!FromHex(fields[0], kind_name) || kind_name.size() < 3) return "bad name field";
  if (!FromHex(fields.back(), check) || check.size() != 2 || Nibble(check[0]) < 0 ||
      Nibble(check[1]) < 0)
    return "bad check field";
  const unsigned value = static_cast<unsigned>(Nibble(check[0]) * 16 + Nibble(check[1]));
  // The sum runs over the line up to the check field, blank included; a sum of 52 modulo 256 with
  // check 203 gives 255.
  if ((CharSum(line.substr(0, line.size() - fields.back().size())) + value) % 256 != 255)
    return "check does not match";
  const std::string kind = kind_name.substr(0, 2);
  // out is cleared only here, after the check matched, so a line failing earlier leaves out as it
  // was.
  out = {};
  out.name = kind_name.substr(2);
  if (kind == "01") {
    if (fields.size() != 2) return "a folder entry with a date";
    out.folder = true;
    return "";
  }
  if (kind != "00" || fields.size() != 4) return "bad kind";
  std::string size;
  if (!FromHex(fields[1], out.stamp) || !Shaped(out.stamp, "dddd/dd/dd dd:dd:dd"))
    return "bad date";
  // At most 19 digits keeps std::stoull within 64 bits, as 19 nines are below 2^64, and the digit
  // test leaves it no sign or blank to accept.
  if (!FromHex(fields[2], size) || size.size() > 19 ||
      !std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "bad size";
  out.size = std::stoull(size);
  return "";
}

QimFolder* FindQimFolder(State& state, std::string_view name) {
  for (QimFolder& f : state.qim_folders)
    if (SameName(f.name, name)) return &f;
  return nullptr;
}

void StoreQimFolder(Device& d, QimFolder folder) {
  State& s = d.state();
  Config& c = d.config();
  // The root of the file system lists it, as the folder listing shows it.
  FsNode node{folder.name, true, {}};
  for (const QimEntry& e : folder.entries) {
    // Entry names lose their leading "\"; a name such as "SYSTEM\CM.SYS" goes under the node's
    // child named SYSTEM, and is skipped if no such child exists.
    std::string_view rest(e.name);
    if (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
    const std::size_t sep = rest.find('\\');
    FsNode* at = &node;
    if (sep != std::string_view::npos) {
      at = FileSystem::Child(node, rest.substr(0, sep));
      // Line stages "\SYSTEM" before any of its files, so in a loaded folder the SYSTEM node
      // already exists when its files are placed.
      if (!at) continue;
      rest.remove_prefix(sep + 1);
    }
    at->children.push_back(FsNode{std::string(rest), e.folder});
    at->children.back().bytes = e.bytes;
    at->children.back().stamp = e.stamp;
  }
  FsNode& root = s.files.root();
  if (FsNode* old = FileSystem::Child(root, folder.name))
    *old = std::move(node);
  else
    root.children.push_back(std::move(node));
  // The name joins the module folder list only if no listed name matches without case, so
  // reloading "a.qim" after "A.QIM" keeps the first spelling there.
  if (std::none_of(c.module_folders.begin(), c.module_folders.end(),
                   [&](const std::string& m) { return SameName(m, folder.name); }))
    c.module_folders.push_back(folder.name);
  if (QimFolder* old = FindQimFolder(s, folder.name))
    *old = std::move(folder);
  else
    s.qim_folders.push_back(std::move(folder));
}

void RegisterQimCommands(Device& device) {
  device.RegisterText('U', "B7", [](Device& d, const Command& cmd) {
    const std::string& name = cmd.args;
    // The name must be printable without blanks and end in ".QIM" in any case, with at least one
    // character before it.
    if (!GoodName(name) || !EndsQim(name)) {
      d.Fail(kNameError);
      return;
    }
    const std::vector<std::string>& listed = d.config().module_folders;
    const bool known = FindQimFolder(d.state(), name) ||
                       std::any_of(listed.begin(), listed.end(),
                                   [&](const std::string& m) { return SameName(m, name); });
    // Only a new name counts toward the limit: a stored or listed name may be loaded again even
    // with 2048 folders listed.
    if (!known && listed.size() >= kQimFolderLimit) {
      d.Fail(kFolderFull);
      return;
    }
    // The CR LF goes out before the load starts capturing, so the host's entry lines reach
    // QimLoad.
    d.Answer("\r\n");
    std::make_shared<QimLoad>(d, name)->Start();
  });
  device.RegisterText('U', "B8", [](Device& d, const Command& cmd) {
    std::vector<QimEntry> entries;
    // "Log" is compared exactly, unlike stored folder names, which match without case.
    if (cmd.args == kLogFolderName) {
      entries = LogEntries(d.state());
    } else if (const QimFolder* f = FindQimFolder(d.state(), cmd.args)) {
      // The entries are copied, so a later "UB7" of the same folder does not change a send in
      // progress.
      entries = f->entries;
    } else {
      d.Fail(kNotFound);
      return;
    }
    std::make_shared<QimSend>(d, std::move(entries))->Start();
  });
}

}  // namespace devsim
