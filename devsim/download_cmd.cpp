// The downloads. Every record is checked as it arrives: its characters, its
// length byte, its checksum, its type, and at the end the count of data
// records and the length the header announced. A fault answers the device's
// text and "%" at once; whatever the host still sends is then dropped until
// its attention key.
//
// The text downloads take their input through an ordinary capture, so the
// host's ESC keeps its meaning. The binary ones take every byte raw (ESC and
// "@" are data there); once refused or silenced they recognise the host's
// ESC by the quiet that follows it, as the host waits for the answer.
#include "devsim/download_cmd.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "devsim/device.h"

namespace devsim {
namespace {

// Raw data is counted per block of this many bytes, the last one possibly shorter; each block
// counts once toward the fault positions.
constexpr std::size_t kBlock = 1024;
constexpr std::size_t kMaxLine = 1024;  // longer lines are no records
// During a binary drop, this many milliseconds without another byte after an ESC make that ESC the
// attention key.
constexpr Millis kAttentionQuiet = 40;
// Offset of the two bytes that give a control module's version; a module must be longer than 65533
// bytes to report one.
constexpr std::size_t kVersionAt = 65532;

const char kRecordError[] = "310:Record Error";
const char kHeaderError[] = "311:Header Error";
const char kAddressError[] = "312:Address Error";
const char kAreaFull[] = "313:File Area Full";
const char kLengthError[] = "314:Data Length Error";

// Hex digit value in either case; -1 for anything else.
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Hex pairs into bytes; false when a character is no hex digit or one is odd.
bool Bytes(std::string_view hex, std::vector<std::uint8_t>& out) {
  // Example: "1a" gives {0x1A}, while "1" or "1G" fails; a failure part-way leaves only the bytes
  // before the bad pair.
  if (hex.size() % 2 != 0) return false;
  out.clear();
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = Nibble(hex[i]), lo = Nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

// Empty text is not a number.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A 'd' in the shape takes any digit and every other character must match itself, so "12:34:56"
// fits "dd:dd:dd".
bool Shaped(std::string_view s, std::string_view shape) {
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (shape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
  }
  return true;
}

// Where a download goes.
enum class Target { kBuffer, kModuleFiles, kControlFiles, kControlModule };

// The header record's fields; size is the decimal count of bytes the download must deliver.
struct Header {
  std::string name, date, time;
  std::uint64_t size = 0;
};

// "NAME yyyy/mm/dd hh:mm:ss SIZE"; the name may hold blanks.
bool ParseHeader(std::string_view text, bool over64m, Header& h) {
  // Splitting at the last three blanks leaves every earlier blank in the name; an empty name (a
  // blank at the start) fails.
  std::size_t s3 = text.rfind(' ');
  if (s3 == std::string_view::npos || s3 == 0) return false;
  std::size_t s2 = text.rfind(' ', s3 - 1);
  if (s2 == std::string_view::npos || s2 == 0) return false;
  std::size_t s1 = text.rfind(' ', s2 - 1);
  if (s1 == std::string_view::npos || s1 == 0) return false;
  h.name = std::string(text.substr(0, s1));
  h.date = std::string(text.substr(s1 + 1, s2 - s1 - 1));
  h.time = std::string(text.substr(s2 + 1, s3 - s2 - 1));
  std::string_view size = text.substr(s3 + 1);
  if (!Shaped(h.date, "dddd/dd/dd") || !Shaped(h.time, "dd:dd:dd")) return false;
  // The size is zero-padded decimal: at least 16 digits in the over-64M mode, otherwise at least
  // 8, never more than 20; "00000100" is 100 bytes.
  if (!AllDigits(size) || size.size() < (over64m ? 16u : 8u) || size.size() > 20) return false;
  h.size = std::stoull(std::string(size));
  return true;
}

// One hex-text record "LLTTDATACK" (line end removed) into its type and
// data; false when a character, the length byte or the checksum is wrong.
bool ParseRecord(std::string_view line, int& type, std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> all;
  if (line.size() < 6 || !Bytes(line, all)) return false;
  // The length byte counts the type, data and checksum bytes and must be at least 3, so every
  // record carries a data byte; six hex characters make the shortest line.
  const std::size_t ll = all[0];
  if (ll < 3 || all.size() != ll + 1) return false;
  type = all[1];
  unsigned sum = all[1];
  for (std::size_t i = 2; i + 1 < all.size(); ++i) sum += all[i];
  // The checksum is the one's complement of the low byte of type plus data, without the length
  // byte: "030241BC" sums 0x02 + 0x41 = 0x43, complement 0xBC, giving type 2 and data {0x41}.
  if (((~sum) & 0xFFu) != all.back()) return false;
  data.assign(all.begin() + 2, all.end() - 1);
  return true;
}

// Uppercase hex without padding, as the end record states the data-record count; 26 records give
// "1A".
std::string HexCount(std::uint64_t n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(n));
  return buf;
}

// Two bytes as four uppercase hex digits, 0x12 and 0x34 giving "1234".
std::string Hex4(unsigned hi, unsigned lo) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X", hi & 0xFF, lo & 0xFF);
  return buf;
}

// One running download.
class Download : public std::enable_shared_from_this<Download> {
 public:
  // Object text alone (U41), a header then hex-text records, or a header then raw bytes.
  enum class Form { kObjectText, kRecords, kBinary };

  // object_in_binary: "U48", whose raw bytes are the text of a HEX or S file.
  Download(Device& d, Form form, Target target, bool owes_ack, bool object_in_binary)
      : d_(d),
        form_(form),
        target_(target),
        owes_ack_(owes_ack),
        object_in_binary_(object_in_binary),
        faults_(d.config().download) {
    // U41 has no header record, so it starts on its body lines.
    if (form == Form::kObjectText) phase_ = Phase::kBody;
  }

  void Start() {
    // The capture holds a shared pointer to this object, which keeps the download alive while
    // input goes to it.
    auto self = shared_from_this();
    d_.CaptureBytes([self](std::string_view bytes) { return self->TakeBytes(bytes); });
  }

 private:
  // The blocks of a plain binary download go in whole, everything else a
  // byte at a time; a text download leaves ESC and "@" to the device.
  std::size_t TakeBytes(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && !done_) {
      // Once the bulk path applies, the rest of the call goes in as one piece of at most one
      // block, and the count returned says how much was taken.
      if (Bulk_Data()) return i + Block_Bytes(bytes.substr(i));
      const char c = bytes[i];
      if (form_ != Form::kBinary && (c == '\x1b' || c == '@')) break;
      Take(c);
      ++i;
    }
    return i;
  }

  // Per-byte handling is needed while dropping, for U48's line parsing, and when a close-after
  // fault must count each byte.
  bool Bulk_Data() const {
    return form_ == Form::kBinary && phase_ == Phase::kData && !dropping_ && !object_in_binary_ &&
           faults_.close_after < 0;
  }

  std::size_t Block_Bytes(std::string_view bytes) {
    // Example: 1000 bytes already in the block, 100 offered and 5000 remaining: 24 are taken, and
    // the block is full and counted.
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({bytes.size(), remaining_, kBlock - in_block_}));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    received_ += n;
    remaining_ -= n;
    in_block_ += n;
    if (in_block_ == kBlock || remaining_ == 0) {
      in_block_ = 0;
      // A fault that took over at this block keeps the download from completing.
      if (!Count()) return n;
    }
    if (remaining_ == 0) Complete();
    return n;
  }

  void Take(char c) {
    ++received_;
    // received_ counts every byte, dropped ones too, so in a binary download a close-after fault
    // of N hangs up on the Nth byte even after a refusal.
    if (faults_.close_after >= 0 && static_cast<long long>(received_) >= faults_.close_after) {
      done_ = true;
      d_.Hangup();
      return;
    }
    if (dropping_) {
      Drop(c);
      return;
    }
    if (phase_ == Phase::kData) {
      Data(c);
      return;
    }
    // Lines may end in LF or CR LF; a CR alone never ends one.
    if (c == '\r') return;
    if (c != '\n') {
      if (line_.size() > kMaxLine) return Refuse(kRecordError);
      line_ += c;
      return;
    }
    std::string line = std::move(line_);
    line_.clear();
    // Only object text skips empty lines; in the header or record phase an empty line fails to
    // parse and is refused.
    if (line.empty() && form_ == Form::kObjectText) return;
    if (phase_ == Phase::kHeader) return HeaderLine(line);
    if (form_ == Form::kObjectText) return ObjectLine(line);
    RecordLine(line);
  }

  // ---- counting and faults ----

  // A record or block is complete; false when a fault took over.
  bool Count() {
    // Numbering starts at 1 with the first counted record or block; the header record is never
    // counted.
    ++counted_;
    if (counted_ == faults_.refuse_at) {
      Refuse(faults_.refuse_text);
      return false;
    }
    // stop_at drops the rest without any answer.
    if (counted_ == faults_.stop_at) {
      dropping_ = true;
      Capture_Drop();
      return false;
    }
    return true;
  }

  void Refuse(const std::string& text) {
    // Unmarked: the host's "@" and ESC come while the rest still arrives.
    d_.Answer(text + "%");
    dropping_ = true;
    Capture_Drop();
  }

  // Drops input until the host's attention key. A text download leaves ESC
  // to the device; a binary one has to tell it from data.
  void Capture_Drop() {
    // A text download hands its input to a capture that discards every byte and marks itself done,
    // so TakeBytes stops. A binary one keeps its byte capture, and Take sends those bytes to Drop
    // while dropping_ is set.
    if (form_ != Form::kBinary) {
      done_ = true;
      auto self = shared_from_this();
      d_.Capture([self](char c) { self->Drop(c); }, false);
    }
  }

  void Drop(char c) {
    if (form_ != Form::kBinary) return;
    // Every byte advances the mark, so a byte arriving within the quiet time cancels a pending ESC
    // check.
    const unsigned mark = ++quiet_mark_;
    if (c != '\x1b') return;
    Device& d = d_;
    // The weak pointer lets the download be freed before the timer runs, and then nothing happens;
    // ESC followed by 40 ms of silence calls Attention, ESC then another byte 5 ms later does not.
    std::weak_ptr<Download> weak = weak_from_this();
    d.After(kAttentionQuiet, [weak, mark, &d] {
      auto self = weak.lock();
      if (self && self->quiet_mark_ == mark) d.Attention();
    });
  }

  // Used only when a U48 body ends without its end record; owes_ack_ chooses between the failure
  // answer and the text with "%" followed by Finish.
  void Finish_With(const std::string& error) {
    done_ = true;
    if (owes_ack_) {
      d_.Fail(error);
    } else {
      d_.Answer(error + "%");
      d_.Finish();
    }
  }

  void Finish_Good() {
    done_ = true;
    // With the pending-end fault, the device answers "[D]" and completes either at once, when the
    // marks come together, or after pending_ms.
    if (faults_.pending_end) {
      // Accepted and still running: "[C]" comes later.
      Device& d = d_;
      if (owes_ack_)
        d.Marked("[D]");
      else
        d.Answer("[D]");
      if (d.config().marks_together) {
        d.Complete();
        return;
      }
      d.After(static_cast<Millis>(faults_.pending_ms), [&d] { d.Complete(); });
      return;
    }
    if (owes_ack_) {
      d_.End("]");
    } else {
      d_.Answer("]");
      d_.Finish();
    }
  }

  // ---- header ----

  void HeaderLine(const std::string& line) {
    int type = 0;
    std::vector<std::uint8_t> data;
    // The first record must be a well-formed type 1 record whose data is the header text.
    if (!ParseRecord(line, type, data) || type != 1 ||
        !ParseHeader(std::string(data.begin(), data.end()), d_.state().over64m_mode, header_))
      return Refuse(kHeaderError);
    // Only U47 writes straight into the buffer area, so only it checks in advance that all size
    // bytes fit from the area's start.
    if (target_ == Target::kBuffer && form_ == Form::kBinary && !object_in_binary_) {
      const Config& c = d_.config();
      start_ = c.flash_first + c.buffer_first;
      if (!d_.state().memory.Contains(start_, header_.size)) return Refuse(kAddressError);
    }
    if (!Room()) return Refuse(kAreaFull);
    // The reservation is capped at 64 MiB, so a large announced size is not allocated all at once.
    bytes_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(header_.size, 64u << 20)));
    if (form_ == Form::kBinary) {
      phase_ = Phase::kData;
      remaining_ = header_.size;
      // A size of 0 completes with no data bytes.
      if (remaining_ == 0) Complete();
      return;
    }
    phase_ = Phase::kBody;
  }

  bool Room() const {
    // Only the two file areas have a capacity; a name already stored may always be replaced, while
    // a new one needs a free place.
    if (target_ != Target::kModuleFiles && target_ != Target::kControlFiles) return true;
    const auto& area =
        target_ == Target::kModuleFiles ? d_.state().area.module : d_.state().area.control;
    return area.count(header_.name) != 0 || area.size() < FileAreaCapacity(d_.config().generation);
  }

  // ---- hex-text records ----

  void RecordLine(const std::string& line) {
    int type = 0;
    std::vector<std::uint8_t> data;
    if (!ParseRecord(line, type, data)) return Refuse(kRecordError);
    if (type == 2) {
      // Data records are counted before their bytes are added, so a fault at that record leaves
      // them out.
      if (!Count()) return;
      ++data_records_;
      bytes_.insert(bytes_.end(), data.begin(), data.end());
      // Going over the announced size is refused at once, not at the end record.
      if (bytes_.size() > header_.size) return Refuse(kLengthError);
      return;
    }
    // The end record is type 3 with the data-record count as hex text; after 26 data records its
    // data must read "1A".
    if (type != 3 || std::string(data.begin(), data.end()) != HexCount(data_records_))
      return Refuse(kRecordError);
    if (bytes_.size() != header_.size) return Refuse(kLengthError);
    Complete();
  }

  // ---- object text, in "U41" or inside "U48" ----

  void ObjectLine(const std::string& line) {
    // Every non-empty object line is counted, the end record included.
    if (!Count()) return;
    switch (object_.Line(line, d_)) {
      case ObjectText::Result::kMore:
        return;
      case ObjectText::Result::kError:
        return Refuse(object_.error());
      case ObjectText::Result::kEnd:
        if (form_ == Form::kBinary) {
          object_ended_ = true;
          return;
        }
        return Complete();
    }
  }

  // ---- raw bytes ----

  void Data(char c) {
    // Each byte uses up the announced size and its block, whether or not it is kept.
    --remaining_;
    ++in_block_;
    if (object_in_binary_) {
      // The text of a HEX or S file: its lines are taken as they complete.
      if (!object_ended_) {
        if (c == '\n') {
          std::string line = std::move(line_);
          line_.clear();
          if (!line.empty()) ObjectLine_Binary(line);
        } else if (c != '\r') {
          if (line_.size() > kMaxLine) return Refuse(kRecordError);
          line_ += c;
        }
      }
    } else {
      bytes_.push_back(static_cast<std::uint8_t>(c));
    }
    // A line refused by this byte has started the drop, so no block is counted for it.
    if (dropping_) return;
    if (in_block_ == kBlock || remaining_ == 0) {
      in_block_ = 0;
      if (!Count()) return;
    }
    if (remaining_ == 0) {
      if (object_in_binary_) {
        // A last line without a line end is parsed once the size runs out.
        if (!line_.empty() && !object_ended_) ObjectLine_Binary(std::exchange(line_, {}));
        if (dropping_) return;
        // All bytes arrived without an end record.
        if (!object_ended_) return Finish_With(kRecordError);
      }
      Complete();
    }
  }

  // Unlike ObjectLine, this does not count lines; U48 counts blocks instead.
  void ObjectLine_Binary(const std::string& line) {
    switch (object_.Line(line, d_)) {
      case ObjectText::Result::kMore:
        return;
      case ObjectText::Result::kError:
        return Refuse(object_.error());
      case ObjectText::Result::kEnd:
        object_ended_ = true;
        return;
    }
  }

  // ---- the end ----

  void Complete() {
    State& s = d_.state();
    Config& c = d_.config();
    switch (target_) {
      case Target::kBuffer:
        // Only plain binary data is written here; U41 and U48 wrote their bytes as each line was
        // parsed.
        if (form_ == Form::kBinary && !object_in_binary_) {
          for (std::size_t i = 0; i < bytes_.size(); ++i)
            s.memory.buffer(start_ + static_cast<std::uint32_t>(i)) = bytes_[i];
        }
        break;
      case Target::kModuleFiles:
      case Target::kControlFiles: {
        const bool module = target_ == Target::kModuleFiles;
        auto& area = module ? s.area.module : s.area.control;
        // The stamp is the header's date and time joined by a blank; a stored file of the same
        // name is replaced.
        area[header_.name] = StoredFile{std::move(bytes_), header_.date + " " + header_.time};
        auto& listed = module ? c.module_files : c.control_files;
        // The configured list of names gets each name once.
        if (std::find(listed.begin(), listed.end(), header_.name) == listed.end())
          listed.push_back(header_.name);
        // On storage model 2 the areas are folders of the file system: the
        // current module's and the root.
        std::vector<std::string> names;
        // Module files go to the folder named by module_path and control files to the root; if the
        // path does not split, nothing is mirrored.
        if (c.generation == 2 && (!module || SplitDevicePath(":\\" + c.module_path, names))) {
          FsNode* folder = module ? s.files.Folder(names) : &s.files.root();
          FsNode* f = folder ? FileSystem::Child(*folder, header_.name) : nullptr;
          if (folder && !f) {
            folder->children.push_back(FsNode{header_.name, false, {}});
            f = &folder->children.back();
          }
          // A folder of the same name is left as it is and gets no data.
          if (f && !f->folder) {
            // Copied from the area, since bytes_ was moved into it above.
            f->bytes = area[header_.name].bytes;
            f->stamp = area[header_.name].stamp;
          }
        }
        break;
      }
      case Target::kControlModule:
        // Example: bytes 0x12 and 0x34 at offsets 65532 and 65533 set module_ver to "1234".
        if (bytes_.size() > kVersionAt + 1)
          c.module_ver = Hex4(bytes_[kVersionAt], bytes_[kVersionAt + 1]);
        s.area.control_module = std::move(bytes_);
        break;
    }
    Finish_Good();
  }

  // kHeader until the header record, kBody for record or object lines, kData for raw bytes.
  enum class Phase { kHeader, kBody, kData };

  Device& d_;
  Form form_;
  Target target_;
  bool owes_ack_;
  bool object_in_binary_;
  DownloadFaults faults_;
  Phase phase_ = Phase::kHeader;
  std::string line_;
  Header header_;
  std::vector<std::uint8_t> bytes_;
  // Type 2 records so far, checked against the end record.
  std::uint64_t data_records_ = 0;
  // Raw bytes still owed by the header's size.
  std::uint64_t remaining_ = 0;
  // Bytes in the current block; reset when the block is counted.
  std::size_t in_block_ = 0;
  // Absolute address of the buffer area's start, set only for U47.
  std::uint32_t start_ = 0;
  ObjectText object_;
  bool object_ended_ = false;
  std::uint64_t received_ = 0;
  // Records or blocks counted so far, compared to the fault positions.
  int counted_ = 0;
  bool dropping_ = false;
  bool done_ = false;  // the command has ended or the input went elsewhere
  // Bumped on each dropped byte; a timer calls Attention only if the mark still holds the value it
  // was set with.
  unsigned quiet_mark_ = 0;
};

void Start(Device& d, const Command& cmd, Download::Form form, Target target, bool owes_ack,
           bool object_in_binary = false) {
  // These commands take no arguments.
  if (!cmd.args.empty()) {
    d.Reject();
    return;
  }
  // After this statement the download lives only in the captures that hold it.
  std::make_shared<Download>(d, form, target, owes_ack, object_in_binary)->Start();
}

}  // namespace

// ---- Intel HEX and S-record lines ----

ObjectText::Result ObjectText::Fail(std::string text) {
  // Keeps the text for error(); the caller returns kError.
  error_ = std::move(text);
  return Result::kError;
}

bool ObjectText::Write(std::uint32_t address, const std::vector<std::uint8_t>& data,
                       Device& device) {
  Memory& memory = device.state().memory;
  // A record that does not fit in full writes nothing.
  if (!memory.Contains(address, data.size())) return false;
  for (std::size_t i = 0; i < data.size(); ++i)
    memory.buffer(address + static_cast<std::uint32_t>(i)) = data[i];
  written_ += data.size();
  return true;
}

ObjectText::Result ObjectText::Line(std::string_view line, Device& device) {
  if (line.empty()) return Result::kMore;
  if (line[0] == ':') return Intel(line.substr(1), device);
  // S-records are accepted with either case of the S.
  if (line[0] == 'S' || line[0] == 's') return Motorola(line.substr(1), device);
  return Fail(kRecordError);
}

ObjectText::Result ObjectText::Intel(std::string_view line, Device& device) {
  std::vector<std::uint8_t> b;
  // The length byte, two address bytes, type and checksum make data length + 5 bytes.
  if (!Bytes(line, b) || b.size() < 5 || b.size() != std::size_t{b[0]} + 5u)
    return Fail(kRecordError);
  unsigned sum = 0;
  for (std::uint8_t x : b) sum += x;
  // All bytes including the checksum must sum to 0 modulo 256: ":0100000041BE" sums 0x01 + 0x41 +
  // 0xBE = 0x100 and writes 0x41 at base_.
  if ((sum & 0xFFu) != 0) return Fail(kRecordError);
  const std::uint32_t offset = (std::uint32_t{b[1]} << 8) | b[2];
  const std::vector<std::uint8_t> data(b.begin() + 4, b.end() - 1);
  switch (b[3]) {
    case 0x00:
      return Write(base_ + offset, data, device) ? Result::kMore : Fail(kAddressError);
    case 0x01:
      return data.empty() ? Result::kEnd : Fail(kRecordError);
    case 0x02:
      if (data.size() != 2) return Fail(kRecordError);
      // The segment base is the value times 16, so 1000 gives 0x10000.
      base_ = ((std::uint32_t{data[0]} << 8) | data[1]) << 4;
      return Result::kMore;
    case 0x04:
      if (data.size() != 2) return Fail(kRecordError);
      // The linear base is the value shifted by 16, so 0001 gives 0x10000.
      base_ = ((std::uint32_t{data[0]} << 8) | data[1]) << 16;
      return Result::kMore;
    case 0x03:
    case 0x05:
      // Start addresses are checked for length and otherwise ignored.
      return data.size() == 4 ? Result::kMore : Fail(kRecordError);
    default:
      return Fail(kRecordError);
  }
}

ObjectText::Result ObjectText::Motorola(std::string_view line, Device& device) {
  if (line.empty()) return Fail(kRecordError);
  const char kind = line[0];
  std::vector<std::uint8_t> b;
  // The count byte covers address, data and checksum, and the checksum is the complement of count,
  // address and data: "S104000041BA" sums 0x04 + 0x41 = 0x45, complement 0xBA.
  if (!Bytes(line.substr(1), b) || b.empty() || b.size() != std::size_t{b[0]} + 1u)
    return Fail(kRecordError);
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < b.size(); ++i) sum += b[i];
  if (((~sum) & 0xFFu) != b.back()) return Fail(kRecordError);
  std::size_t address_bytes = 0;
  switch (kind) {
    case '0':
    case '1':
    case '5':
    case '9':
      address_bytes = 2;
      break;
    case '2':
    case '6':
    case '8':
      address_bytes = 3;
      break;
    case '3':
    case '7':
      address_bytes = 4;
      break;
    default:
      return Fail(kRecordError);
  }
  // Count, address and checksum at least; the data may be empty.
  if (b.size() < 2 + address_bytes) return Fail(kRecordError);
  std::uint32_t address = 0;
  for (std::size_t i = 0; i < address_bytes; ++i) address = (address << 8) | b[1 + i];
  const std::vector<std::uint8_t> data(b.begin() + 1 + static_cast<std::ptrdiff_t>(address_bytes),
                                       b.end() - 1);
  switch (kind) {
    case '0':
      return Result::kMore;
    case '1':
    case '2':
    case '3':
      ++data_records_;
      return Write(address, data, device) ? Result::kMore : Fail(kAddressError);
    case '5':
    case '6':
      // S5 and S6 carry the number of S1 to S3 records so far in their address field.
      return address == data_records_ ? Result::kMore : Fail(kRecordError);
    default:
      // Only S7, S8 and S9 reach here, and each ends the text.
      return Result::kEnd;
  }
}

void RegisterDownloads(Device& device) {
  using Form = Download::Form;
  device.Register('U', "41", [](Device& d, const Command& cmd) {
    Start(d, cmd, Form::kObjectText, Target::kBuffer, true);
  });
  // The text of a HEX or S file still has its header record first.
  device.Register('U', "48", [](Device& d, const Command& cmd) {
    Start(d, cmd, Form::kBinary, Target::kBuffer, true, true);
  });
  device.Register('U', "47", [](Device& d, const Command& cmd) {
    Start(d, cmd, Form::kBinary, Target::kBuffer, true);
  });
  // The host's record downloads into the file area do not acknowledge the
  // answer's end mark.
  device.Register('U', "43", [](Device& d, const Command& cmd) {
    Start(d, cmd, Form::kRecords, Target::kModuleFiles, false);
  });
  device.Register('U', "4D0", [](Device& d, const Command& cmd) {
    Start(d, cmd, Form::kRecords, Target::kControlFiles, false);
  });
  device.Register('U', "45", [](Device& d, const Command& cmd) {
    Start(d, cmd, Form::kRecords, Target::kControlModule, false);
  });
  device.Register('U', "49", [](Device& d, const Command& cmd) {
    Start(d, cmd, Form::kBinary, Target::kModuleFiles, true);
  });
  device.Register('U', "4D2", [](Device& d, const Command& cmd) {
    Start(d, cmd, Form::kBinary, Target::kControlFiles, true);
  });
  device.Register('U', "46", [](Device& d, const Command& cmd) {
    Start(d, cmd, Form::kBinary, Target::kControlModule, true);
  });
  device.RegisterText('U', "F6", [](Device& d, const Command& cmd) {
    if (cmd.args.empty()) {
      d.Reject();
      return;
    }
    // The name is kept as given; an empty one is rejected above.
    d.state().area.current_file = cmd.args;
    d.Complete();
  });
}

}  // namespace devsim
