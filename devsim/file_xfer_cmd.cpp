/*
 * Registers the commands that send stored files to the host and the "UC20" command that stores one
 * from it. A read finds its bytes as a Source: from the file area's maps, from the folder tree on
 * generation 2, from the control module, or by a full path. SendFile then answers either hex-text
 * records built by Record, or a header record followed by the raw bytes in 1024-byte blocks, with
 * the configured faults and pauses applied. A "UC20" store is a Store object kept alive by its
 * byte-capture callback. It parses a header line, collects the counted raw bytes into data_, and
 * writes the file into the tree on Complete.
 */
#include "devsim/file_xfer_cmd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "devsim/device.h"
#include "devsim/filesys.h"

namespace devsim {
namespace {

constexpr std::size_t kBlock = 1024;
// While a refused download is being dropped, an ESC counts as attention only after this many
// milliseconds with no further byte.
constexpr Millis kAttentionQuiet = 40;
constexpr std::size_t kMaxHeaderLine = 600;
// Used whenever a source has no stamp of its own, as the control module never has.
const char kDefaultStamp[] = "2024/01/01 00:00:00";

const char kNoFile[] = "330:File not found";
const char kNoFolder[] = "331:Folder not found";
const char kHeaderError[] = "332:Header Error";
const char kIsFolder[] = "333:Folder exists";
const char kFull[] = "334:Folder Full";
const char kNoModule[] = "335:Control Module not found";

std::string Hex2(unsigned v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[(v >> 4) & 15], kHex[v & 15]};
}

// The length byte is data.size() + 2 and is left out of the checksum, which is the low byte of the
// complement of type plus data. Record(3, "2") gives length 03, type 03, data 32 and sum 0x35, so
// it becomes "030332CA" CR LF.
std::string Record(unsigned type, std::string_view data) {
  unsigned sum = type;
  std::string out = Hex2(static_cast<unsigned>(data.size() + 2)) + Hex2(type);
  out.reserve(out.size() + data.size() * 2 + 4);
  for (char c : data) {
    sum += static_cast<unsigned char>(c);
    out += Hex2(static_cast<unsigned char>(c));
  }
  return out + Hex2(~sum) + "\r\n";
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Compares byte by byte without case, so a file in the storage-model-0 maps is found however the
// host cases its name.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

// "dddd?dd?dd" or "dd?dd?dd": digits with one separator character between.
bool Stamp_Part(std::string_view s, std::size_t first) {
  // first is the position of the first separator: 4 for a date (10 characters, separators at 4 and
  // 7) and 2 for a time (8 characters, separators at 2 and 5). A separator may be any non-digit,
  // so "2024-01-31" passes.
  if (s.size() != first + 6) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool sep = i == first || i == first + 3;
    if (sep ? (s[i] >= '0' && s[i] <= '9') : (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// What a read sends: the bytes, their stamp and the name in the header.
struct Source {
  const std::vector<std::uint8_t>* bytes = nullptr;
  std::string stamp;
  std::string name;
};

std::vector<std::string> ModuleFolder(const Config& c) {
  std::vector<std::string> names;
  // The module path is split as if it were a device path under the root. An empty or unsplittable
  // path gives an empty list.
  if (c.module_path.empty() || !SplitDevicePath(":\\" + c.module_path, names)) names.clear();
  return names;
}

// A file of the current module's area or of the control area.
bool FindAreaFile(Device& d, bool control, const std::string& name, Source& out) {
  State& s = d.state();
  // Generation 2 keeps files in the folder tree: the control area is its root and the module area
  // is the folder named by module_path. A missing folder, a missing name or a folder under that
  // name all count as not found.
  if (d.config().generation == 2) {
    FsNode* folder = control ? &s.files.root() : s.files.Folder(ModuleFolder(d.config()));
    FsNode* f = folder ? FileSystem::Child(*folder, name) : nullptr;
    if (!f || f->folder) return false;
    out = Source{&f->bytes, f->stamp, f->name};
    return true;
  }
  auto& area = control ? s.area.control : s.area.module;
  // The maps are searched one by one because their keys keep the stored case. The header then
  // names the file as stored, not as typed.
  for (auto& [stored, file] : area) {
    if (!SameName(stored, name)) continue;
    out = Source{&file.bytes, file.stamp, stored};
    return true;
  }
  return false;
}

void EndSend(Device& d, bool binary) {
  const SendFaults& f = d.config().sends;
  // With pending_end, "[D]" goes first (with CR LF on the text path). Complete follows at once
  // when marks_together is set, otherwise after pending_ms.
  if (f.pending_end) {
    d.Marked(binary ? "[D]" : "[D]\r\n");
    if (d.config().marks_together) {
      d.Complete();
      return;
    }
    d.After(static_cast<Millis>(f.pending_ms), [&d] { d.Complete(); });
    return;
  }
  if (binary)
    d.End("[C]");
  else
    d.Complete();
}

void Send(Device& d, const Source& src, bool binary) {
  const std::string stamp = src.stamp.empty() ? kDefaultStamp : src.stamp;
  SendFile(d, src.name, stamp, *src.bytes, binary);
}

void AreaRead(Device& d, const Command& cmd, bool control, bool binary) {
  Source src;
  if (cmd.args.empty() || !FindAreaFile(d, control, cmd.args, src)) {
    d.Fail(kNoFile);
    return;
  }
  Send(d, src, binary);
}

void ModuleRead(Device& d, const Command& cmd, bool binary) {
  State& s = d.state();
  if (cmd.args.empty() || s.area.control_module.empty()) {
    d.Fail(kNoModule);
    return;
  }
  // The header names the control module by the argument exactly as typed. With no stamp here, Send
  // uses the default stamp.
  Send(d, Source{&s.area.control_module, "", cmd.args}, binary);
}

// The header of "UC21" has the form of the "UC20" one: it names the file by
// its full path, spelt as the device keeps the names.
void PathRead(Device& d, const Command& cmd) {
  std::vector<std::string> names;
  if (!SplitDevicePath(cmd.args, names) || names.empty()) {
    d.Fail(kNoFile);
    return;
  }
  FsNode* at = &d.state().files.root();
  std::string path = ":";
  // Each step needs the node reached so far to be a folder. path is rebuilt from the stored names,
  // so the header carries the device's spelling rather than the host's.
  for (const std::string& name : names) {
    at = at->folder ? FileSystem::Child(*at, name) : nullptr;
    if (!at) break;
    path += "\\" + at->name;
  }
  if (!at || at->folder) {
    d.Fail(kNoFile);
    return;
  }
  Send(d, Source{&at->bytes, at->stamp, d.config().sends.bare_path_name ? at->name : path}, true);
}

// One running "UC20": the header line, then the raw bytes.
class Store : public std::enable_shared_from_this<Store> {
 public:
  // faults_ is a copy taken when the download starts. Changes to the configuration during the
  // download do not reach it.
  explicit Store(Device& d) : d_(d), faults_(d.config().download) {}

  void Start() {
    auto self = shared_from_this();
    // The capture callback holds a shared pointer, which keeps this Store alive for as long as the
    // device keeps the callback.
    d_.CaptureBytes([self](std::string_view bytes) { return self->Take(bytes); });
  }

 private:
  std::size_t Take(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && !done_) {
      // close_after counts header bytes too. Once it is reached, the line is hung up and all
      // remaining input is claimed as consumed.
      if (faults_.close_after >= 0 && static_cast<long long>(received_) >= faults_.close_after) {
        done_ = true;
        d_.Hangup();
        return bytes.size();
      }
      const char c = bytes[i];
      if (dropping_) {
        Drop(c);
        ++i;
        continue;
      }
      if (!in_data_) {
        // The attention key keeps its meaning until the header is taken.
        if (c == '\x1b' || c == '@') return i;
        ++received_;
        ++i;
        if (c == '\r') continue;
        if (c != '\n') {
          // At most 601 header characters are kept; the next one refuses, and the rest of the
          // download is dropped.
          if (line_.size() > kMaxHeaderLine)
            Refuse(kHeaderError);
          else
            line_ += c;
          continue;
        }
        Header();
        continue;
      }
      // Takes no more than the input holds, the file still needs, or the current 1024-byte block
      // has room for. Each block end is therefore seen exactly, even when a write spans two
      // blocks.
      std::size_t n = std::min<std::size_t>(
          {bytes.size() - i, static_cast<std::size_t>(remaining_), kBlock - in_block_});
      if (faults_.close_after >= 0)
        n = std::min<std::size_t>(n, static_cast<std::size_t>(faults_.close_after) - received_);
      received_ += n;
      data_.insert(data_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                   bytes.begin() + static_cast<std::ptrdiff_t>(i + n));
      i += n;
      remaining_ -= n;
      in_block_ += n;
      if (in_block_ == kBlock || remaining_ == 0) {
        in_block_ = 0;
        // A refused or stopped block switches to dropping, so Complete is skipped even if that was
        // the last block.
        if (!Count()) continue;
      }
      if (remaining_ == 0) Complete();
    }
    return i;
  }

  void Refuse(const std::string& text) {
    // Unmarked: the rest of the blocks may still be on their way.
    d_.Answer(text + "%");
    dropping_ = true;
  }

  void Drop(char c) {
    // Every dropped byte bumps quiet_mark_. The delayed check calls Attention only if no byte came
    // after the ESC and the Store still exists.
    const unsigned mark = ++quiet_mark_;
    if (c != '\x1b') return;
    Device& d = d_;
    std::weak_ptr<Store> weak = weak_from_this();
    d.After(kAttentionQuiet, [weak, mark, &d] {
      auto self = weak.lock();
      if (self && self->quiet_mark_ == mark) d.Attention();
    });
  }

  bool Count() {
    ++blocks_;
    // Blocks count from 1, and the last, short block counts too: a 2500-byte file has blocks 1, 2
    // and 3.
    if (blocks_ == faults_.refuse_at) {
      Refuse(faults_.refuse_text);
      return false;
    }
    if (blocks_ == faults_.stop_at) {
      dropping_ = true;
      return false;
    }
    return true;
  }

  void Header() {
    const std::string line = std::exchange(line_, std::string());
    std::vector<std::uint8_t> all;
    // The line must be whole hex pairs, at least three bytes long for length, type and checksum.
    // Lowercase digits are accepted here.
    bool hex = line.size() >= 6 && line.size() % 2 == 0;
    for (std::size_t k = 0; hex && k < line.size(); k += 2) {
      const int hi = Nibble(line[k]), lo = Nibble(line[k + 1]);
      hex = hi >= 0 && lo >= 0;
      if (hex) all.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    // The length byte must equal the number of bytes after it, and the type must be 01.
    if (!hex || all[0] != all.size() - 1 || all[1] != 1) {
      Refuse(kHeaderError);
      return;
    }
    unsigned sum = 0;
    // The checksum covers the type and data, not the length byte, as Record builds it.
    for (std::size_t k = 1; k + 1 < all.size(); ++k) sum += all[k];
    if (((~sum) & 0xFFu) != all.back()) {
      Refuse(kHeaderError);
      return;
    }
    const std::string text(all.begin() + 2, all.end() - 1);
    // The fields are split at the last three spaces, so the path may itself contain spaces. In
    // "X:\A B.BIN 2024/01/31 12:00:00 00000300" the path is "X:\A B.BIN" and the size is 300.
    const std::size_t s3 = text.rfind(' ');
    const std::size_t s2 = s3 == std::string::npos || s3 == 0 ? s3 : text.rfind(' ', s3 - 1);
    const std::size_t s1 = s2 == std::string::npos || s2 == 0 ? s2 : text.rfind(' ', s2 - 1);
    if (s1 == std::string::npos || s1 == 0) {
      Refuse(kHeaderError);
      return;
    }
    path_ = text.substr(0, s1);
    const std::string date = text.substr(s1 + 1, s2 - s1 - 1);
    const std::string time = text.substr(s2 + 1, s3 - s2 - 1);
    const std::string size = text.substr(s3 + 1);
    if (!Stamp_Part(date, 4) || !Stamp_Part(time, 2) || size.size() < 8 || size.size() > 18 ||
        !std::all_of(size.begin(), size.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
      Refuse(kHeaderError);
      return;
    }
    // Whatever separators the host used, the stamp is stored with "/" and ":".
    stamp_ = date.substr(0, 4) + "/" + date.substr(5, 2) + "/" + date.substr(8, 2) + " " +
             time.substr(0, 2) + ":" + time.substr(3, 2) + ":" + time.substr(6, 2);
    std::vector<std::string> names;
    // Besides the file name, the path may have at most kMaxFolderDepth folder names.
    if (!SplitDevicePath(path_, names) || names.empty() ||
        names.size() > FileSystem::kMaxFolderDepth + 1) {
      Refuse(kNoFolder);
      return;
    }
    name_ = names.back();
    names.pop_back();
    FsNode* folder = d_.state().files.Folder(names);
    if (!folder) {
      Refuse(kNoFolder);
      return;
    }
    FsNode* old = FileSystem::Child(*folder, name_);
    if (old && old->folder) {
      Refuse(kIsFolder);
      return;
    }
    // Replacing an existing file needs no free entry; only a new name is checked against capacity.
    if (!old && folder->children.size() >= d_.state().files.capacity) {
      Refuse(kFull);
      return;
    }
    folder_names_ = names;
    remaining_ = std::stoull(size);
    // The reservation is capped at 64 MiB, so a large declared size does not allocate up front.
    data_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, 64u << 20)));
    in_data_ = true;
    if (remaining_ == 0) Complete();
  }

  void Complete() {
    done_ = true;
    // The folder is looked up again by its names, so no pointer from Header is held across the
    // transfer.
    FsNode* folder = d_.state().files.Folder(folder_names_);
    if (!folder) {
      d_.Fail(kNoFolder);
      return;
    }
    FsNode* f = FileSystem::Child(*folder, name_);
    if (!f) {
      folder->children.emplace_back(name_, false);
      f = &folder->children.back();
    }
    f->bytes = std::move(data_);
    f->stamp = stamp_;
    if (faults_.pending_end) {
      Device& d = d_;
      // The download is acknowledged as accepted now, and the completion follows at once with
      // marks_together, otherwise after pending_ms.
      d.Accept();
      if (d.config().marks_together) {
        d.Complete();
        return;
      }
      d.After(static_cast<Millis>(faults_.pending_ms), [&d] { d.Complete(); });
      return;
    }
    d_.Complete();
  }

  Device& d_;
  DownloadFaults faults_;
  std::string line_;
  std::string path_, name_, stamp_;
  std::vector<std::string> folder_names_;
  std::vector<std::uint8_t> data_;
  std::uint64_t remaining_ = 0;
  std::uint64_t received_ = 0;
  std::size_t in_block_ = 0;
  int blocks_ = 0;
  bool in_data_ = false;
  bool dropping_ = false;
  bool done_ = false;
  unsigned quiet_mark_ = 0;
};

}  // namespace

void SendBlocks(Device& d, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) d.Answer(bytes.substr(at, kBlock));
}

void SendFile(Device& d, const std::string& name, const std::string& stamp,
              const std::vector<std::uint8_t>& bytes, bool binary) {
  const SendFaults& f = d.config().sends;
  const std::string header_name = f.header_name.empty() ? name : f.header_name;
  const bool over64m = d.state().over64m_mode;
  // With refuse_after set, the header still goes out, then at most refuse_after bytes (or
  // characters of the records), then refuse_text. No end mark is sent.
  const bool refuses = f.refuse_after >= 0;
  if (binary) {
    d.Answer(FileHeaderRecord(header_name, stamp, bytes.size(), over64m));
    std::string data(bytes.begin(), bytes.end());
    if (refuses) {
      SendBlocks(d, std::string_view(data).substr(
                        0, static_cast<std::size_t>(std::min<long long>(
                               f.refuse_after, static_cast<long long>(data.size())))));
      d.Fail(f.refuse_text);
      return;
    }
    // Filler bytes go beyond the size the header gives; a negative extra_bytes adds none.
    data.append(static_cast<std::size_t>(std::max(f.extra_bytes, 0)), static_cast<char>(0x5A));
    if (d.config().read_pause.ms > 0) {
      SendPaused(d, std::move(data), [&d] { EndSend(d, true); });
      return;
    }
    SendBlocks(d, data);
  } else {
    const std::string records = FileRecords(header_name, stamp, bytes, over64m);
    if (refuses) {
      d.Answer(std::string_view(records).substr(
          0, static_cast<std::size_t>(
                 std::min<long long>(f.refuse_after, static_cast<long long>(records.size())))));
      d.Fail(f.refuse_text);
      return;
    }
    if (d.config().read_pause.ms > 0) {
      SendPaused(d, records, [&d] { EndSend(d, false); });
      return;
    }
    d.Answer(records);
  }
  EndSend(d, binary);
}

// ---- pauses inside a file sent ----

void SendPaused(Device& d, std::string bytes, std::function<void()> end) {
  const ReadPause& p = d.config().read_pause;
  std::size_t cut = bytes.size();
  // With after_block 2 and 3000 bytes, 2048 bytes go out at once and the remaining 952 after the
  // pause. Without after_block, everything goes out at once.
  if (p.after_block >= 0)
    cut = static_cast<std::size_t>(std::min<unsigned long long>(
        bytes.size(), static_cast<unsigned long long>(p.after_block) * kBlock));
  SendBlocks(d, std::string_view(bytes).substr(0, cut));
  // A pause is a silence on the line: it starts once what went before left.
  auto rest = [&d, rest = bytes.substr(cut), end = std::move(end)] {
    SendBlocks(d, rest);
    const ReadPause& now = d.config().read_pause;
    // Configuration is read again when the rest is sent, so before_end and ms take their values at
    // that moment.
    if (now.before_end)
      d.After(static_cast<Millis>(now.ms) + d.LineTime(), end);
    else
      end();
  };
  if (cut < bytes.size())
    d.After(static_cast<Millis>(p.ms) + d.LineTime(), std::move(rest));
  else
    rest();
}

std::string FileHeaderRecord(const std::string& name, const std::string& stamp, std::uint64_t size,
                             bool over64m) {
  char digits[32];
  // The size is zero-padded: 300 gives "00000300", or 16 digits in the over-64M mode.
  std::snprintf(digits, sizeof digits, over64m ? "%016llu" : "%08llu",
                static_cast<unsigned long long>(size));
  return Record(1, name + " " + stamp + " " + digits);
}

std::string FileRecords(const std::string& name, const std::string& stamp,
                        const std::vector<std::uint8_t>& bytes, bool over64m,
                        std::size_t record_bytes) {
  std::string out = FileHeaderRecord(name, stamp, bytes.size(), over64m);
  std::size_t records = 0;
  for (std::size_t at = 0; at < bytes.size(); at += record_bytes, ++records) {
    const std::size_t n = std::min(record_bytes, bytes.size() - at);
    out += Record(2, std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, n));
  }
  char count[32];
  // The end record's data is the record count as uppercase hex text. 100 bytes in 32-byte records
  // make 4 records and "4"; an empty file gives "0".
  std::snprintf(count, sizeof count, "%zX", records);
  return out + Record(3, count);
}

void RegisterFileTransfers(Device& device) {
  // A device with module information holds a control module from the start.
  State& s = device.state();
  // Filled only when empty, so a control module already present in the state is kept; otherwise it
  // gets 3000 patterned bytes.
  if (s.area.control_module.empty()) {
    s.area.control_module.resize(3000);
    for (std::size_t i = 0; i < s.area.control_module.size(); ++i)
      s.area.control_module[i] = static_cast<std::uint8_t>((i * 7 + 13) & 0xFF);
  }
  device.RegisterText('U', "44", [](Device& d, const Command& c) { AreaRead(d, c, false, false); });
  device.RegisterText('U', "4D1", [](Device& d, const Command& c) { AreaRead(d, c, true, false); });
  device.RegisterText('U', "4A", [](Device& d, const Command& c) { AreaRead(d, c, false, true); });
  device.RegisterText('U', "4D3", [](Device& d, const Command& c) { AreaRead(d, c, true, true); });
  device.RegisterText('U', "4B", [](Device& d, const Command& c) { ModuleRead(d, c, false); });
  device.RegisterText('U', "4C", [](Device& d, const Command& c) { ModuleRead(d, c, true); });
  device.RegisterText('U', "C21", [](Device& d, const Command& c) { PathRead(d, c); });
  device.Register('U', "C20", [](Device& d, const Command& c) {
    // "UC20" takes no argument, since the path comes in the header record.
    if (!c.args.empty()) {
      d.Reject();
      return;
    }
    std::make_shared<Store>(d)->Start();
  });
}

}  // namespace devsim
