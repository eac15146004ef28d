// A host file stored under a full device path ("UC20": header record, then
// raw 1024-byte blocks) and a device file read back into a host file
// ("UC21"). Both write and read the TCP connection themselves, through the
// link's send path.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "common/messages.h"
#include "common/text.h"
#include "devfs/folders.h"
#include "devfs/tree_service.h"
#include "hostfile/host_file.h"
#include "hostfile/receive.h"
#include "hostfile/receive_files.h"
#include "link/blocks.h"
#include "link/link.h"
#include "mainwin/application.h"

namespace devfs {

namespace {

using common::Has;
namespace msg = common::msg;

// LL holds the count of the text's bytes + 2 in one byte.
constexpr std::size_t kHeaderTextMax = 253;

// Deleter for the HostFile handle, so every early return closes the open stream; a null pointer is
// skipped.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using HostFile = std::unique_ptr<std::FILE, FileCloser>;

// Two upper-case hex digits of the low eight bits: 0x3A gives "3A", and 300 gives "2C".
std::string Hex2(unsigned v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[(v >> 4) & 15], kHex[v & 15]};
}

// A separator setting: a single printable character, else the default.
std::string Separator(const std::string& stored, const char* fallback) {
  // Exactly one character from '!' to '~' is kept. An empty, longer, blank or control setting
  // falls back, so "-" stays and " " becomes the fallback.
  if (stored.size() == 1 && stored[0] > ' ' && stored[0] < 127) return stored;
  return fallback;
}

}  // namespace

// Device path, then a blank, the date, a blank, the time and a blank, then the size as at least
// eight zero-padded digits. With one-character separators the stamp is 21 characters, and a size
// of 1234 gives "00001234".
std::string UC20_Header_Text(const std::string& device_path, const std::tm& t, std::uint64_t size,
                             const std::string& date_sep, const std::string& time_sep) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, " %04d%s%02d%s%02d %02d%s%02d%s%02d ", t.tm_year + 1900,
                date_sep.c_str(), t.tm_mon + 1, date_sep.c_str(), t.tm_mday, t.tm_hour,
                time_sep.c_str(), t.tm_min, time_sep.c_str(), t.tm_sec);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%08llu", static_cast<unsigned long long>(size));
  return device_path + stamp + digits;
}

// LL, "01", the text as hex, a checksum byte, then CR LF. LL is the text length plus 2; the
// checksum is the low byte of the complement of the byte sum plus one. For "AB" the sum is 0x83,
// LL is "04", the data is "4142" and ~0x84 gives "7B", so the record is "040141427B" with CR LF.
std::string UC20_Record(std::string_view text) {
  unsigned sum = 0;
  std::string data;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    sum += b;
    data += Hex2(b);
  }
  return Hex2(static_cast<unsigned>(text.size() + 2)) + "01" + data + Hex2(~(sum + 1)) + "\r\n";
}

// Fails with its default error when the host path is not a regular file, and with kFullPathError
// when the text would not fit LL's single byte. The size kept is the one stat saw, and it is what
// Send_Blocks is told to send.
Folders::StoreHeader Folders::UC20_Header_Make(const std::string& host_path,
                                               const std::string& device_path) {
  StoreHeader h;
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return h;
  std::tm t{};
  const std::time_t when = st.st_mtime;
  localtime_r(&when, &t);
  platform::SettingsStore& s = app_.settings();
  const std::string text =
      UC20_Header_Text(device_path, t, static_cast<std::uint64_t>(st.st_size),
                       Separator(s.GetSetting("Basic", "Date_Separator", "/"), "/"),
                       Separator(s.GetSetting("Basic", "Time_Separator", ":"), ":"));
  if (text.size() > kHeaderTextMax) {
    h.error = msg::kFullPathError;
    return h;
  }
  h.ok = true;
  h.size = static_cast<std::uint64_t>(st.st_size);
  h.record = UC20_Record(text);
  return h;
}

// Steps in order: TCP only, header, open the host file, Reset_ESC, the command line, the header
// record, then the blocks. Every failure before the blocks goes through failure, which keeps any
// Err_Msg already set and otherwise reports kTimeOut01.
bool Folders::UC20_Exec(const std::string& host_path, const std::string& device_path) {
  const int type = state_.Comm_Type;
  // Its own outcome only, never an earlier operation's text.
  state_.Err_Msg.clear();
  auto failure = [this] {
    if (state_.Err_Msg.empty()) state_.Err_Msg = msg::kTimeOut01;
    common::Report_Error(state_, boxes_, "Movra ERROR", platform::kMbExclamation);
    return false;
  };
  // The blocks go to the TCP connection alone.
  if (type != devlink::kEthernet) {
    state_.Err_Msg = msg::kNotConnected01;
    return failure();
  }
  const StoreHeader header = UC20_Header_Make(host_path, device_path);
  if (!header.ok) {
    state_.Err_Msg = header.error;
    return failure();
  }
  HostFile file(std::fopen(host_path.c_str(), "rb"));
  if (!file) return failure();

  if (link_.Reset_ESC() == 0) return failure();
  if (link_.Command_Send2("UC20\rU\r") != 0) {
    link_.Reset_ESC();
    return failure();
  }
  if (!link_.Comm_Send(type, header.record)) return failure();
  link_.services().ProgressBar1(0);
  // Bytes that arrived after the command echo start the reply; exchange empties Echo_Rest so they
  // are not read again.
  std::string reply = std::exchange(link_.link_state().Echo_Rest, std::string());
  switch (devlink::Send_Blocks(link_, app_.loop(), file.get(), header.size, reply)) {
    case devlink::BlocksEnd::kSent:
      break;
    case devlink::BlocksEnd::kRefused:
      file.reset();
      // A refusal reports the device text up to its first '%', after the host file is closed.
      Report_Stop(reply.substr(0, reply.find('%')), "Movra ERR", true);
      link_.Reset_ESC();
      return false;
    case devlink::BlocksEnd::kReadError:
    case devlink::BlocksEnd::kNotSent:
      return failure();
  }
  file.reset();
  // The file is closed before the final answer is collected; the result is Collect_Answer's.
  return Collect_Answer(reply);
}

// The checks come before any device traffic: TCP only, no control characters in the device path, a
// usable host target and a temp receive file. The device's bytes go into the temp file. The host
// file is replaced only by Take_Receive_File, after a complete receive and a successful flush, and
// every path out removes the temp file.
bool Folders::UC21_Exec(const std::string& host_path, const std::string& device_path) {
  const int type = state_.Comm_Type;
  state_.Err_Msg.clear();
  auto report = [this](const std::string& text) {
    state_.Err_Msg = text;
    common::Report_Error(state_, boxes_, "Movra ERROR", platform::kMbExclamation);
    return false;
  };
  // Before the receive file exists: the link did not take the command.
  auto report_a = [&] {
    if (state_.Err_Msg.empty()) state_.Err_Msg = msg::kTimeOut01;
    return report(msg::kNotConnected01);
  };
  if (type != devlink::kEthernet) return report(msg::kNotConnected01);
  // A control character would end the command line early.
  if (!No_Control(device_path)) return report(msg::kFullPathError);
  // A host path that names no plain file costs the device nothing.
  if (!hostfile::Host_Target_Ok(host_path)) return report(msg::kFileUploadError);
  const std::string temp = hostfile::Tmp_File_Create(app_.paths().user_dir, app_.remote().Tmp_Base);
  if (temp.empty()) return report(msg::kFileUploadError);
  HostFile out(hostfile::Receive_File_Open(temp));
  // The stream is closed before the temp file is removed.
  auto drop_temp = [&] {
    out.reset();
    std::remove(temp.c_str());
  };
  if (!out) {
    drop_temp();
    return report(msg::kFileUploadError);
  }

  if (link_.Reset_ESC() == 0) {
    drop_temp();
    return report_a();
  }
  devlink::MinuteWait wait(link_, state_.Func_TimeOut);
  const bool queued = link_.Write(devlink::kEthernet, "UC21" + device_path + "\rU\r");
  // What the device sends from now on is the file's.
  std::optional<hostfile::FileAsked> asked;
  // asked is made only when the command was queued, and stays alive to the end of the method,
  // through the receive. The loop below pumps events until the wait ends or Snd_Done is set.
  if (queued) asked.emplace(link_);
  while (queued && !wait.Over() && !state_.Snd_Done) app_.loop().WaitEvents();
  link_.Timer1.SetEnabled(false);
  if (!queued || state_.Op_TimeUp) {
    if (queued) state_.Err_Msg = msg::kTimeOut00;
    drop_temp();
    return report_a();
  }

  // The host file is the caller's: the header's name is only checked as
  // part of its record.
  hostfile::BinaryReply reply(out.get(), hostfile::BinaryReply::Names::kAnyName);
  using Step = hostfile::BinaryReply::Step;
  const Step step = hostfile::Receive_Binary(app_, reply);
  switch (step) {
    case Step::kRefused:
      // In At_Mode an "@" goes to the device before the temp file is dropped and the refusal text
      // is reported.
      if (state_.At_Mode) link_.Comm_Send(type, "@");
      drop_temp();
      report(reply.refusal());
      link_.Reset_ESC();
      return false;
    case Step::kFormatError:
    case Step::kBadName:  // not with kAnyName
      link_.Reset_ESC();
      drop_temp();
      return report(msg::kFormatError);
    case Step::kWriteError:
      drop_temp();
      return report(msg::kFileUploadError);
    case Step::kMore:
      drop_temp();
      return report(msg::kTimeOut01);
    case Step::kComplete:
      break;
  }
  // The last three bytes are the end mark, whatever they read.
  link_.Take_Marks(reply.end_marks(), devlink::Link::Ack::kAtMode, true);
  // A failed flush counts as not installed, and the temp file is removed either way.
  const bool flushed = std::fflush(out.get()) == 0;
  out.reset();
  const bool installed = flushed && hostfile::Take_Receive_File(temp, reply.size(), host_path);
  std::remove(temp.c_str());
  if (!installed) return report(msg::kFileUploadError);
  return true;
}

}  // namespace devfs

namespace devfs {

// Every service captures this, so Use_Host_File_End must run before the TreeService goes.
// Selected_Key gives an empty string when no node is selected.
void TreeService::Use_Host_File(hostfile::HostFile& host) {
  host_ = &host;
  hostfile::MovraFileServices& s = host.movra_services();
  s.Selected_Key = [this] {
    platform::TreeNode node = window_.TreeView1.SelectedItem();
    return node ? node.Key() : std::string();
  };
  s.UC20_Exec = [this](const std::string& host_path, const std::string& device_path) {
    return folders_.UC20_Exec(host_path, device_path);
  };
  s.UC21_Exec = [this](const std::string& host_path, const std::string& device_path) {
    return folders_.UC21_Exec(host_path, device_path);
  };
  s.Full_Path_Check = [this](const std::string& path) {
    std::string n1, n2, n3;
    return folders_.Full_Path_Check(path, n1, n2, n3);
  };
  s.Folder_File_Find = [this](const std::string& place, const std::string& pattern,
                              std::string& f_list) {
    folders_.Folder_File_Find(place, pattern, f_list);
  };
  s.Tree_Disp = [this] { window_.Tree_Disp(); };
  // An unknown key makes Nodes throw ControlError, and nothing is selected. Otherwise the node is
  // selected and the tree's click handler runs as if it had been clicked.
  s.Select_Node = [this](const std::string& key) {
    platform::TreeNode node;
    try {
      node = window_.TreeView1.Nodes(key);
    } catch (const platform::ControlError&) {
      return;
    }
    node.SetSelected(true);
    window_.TreeView1_NodeClick(node);
  };
}

void TreeService::Use_Host_File_End() {
  // Resets every service to a default-constructed set; a second call finds host_ null and changes
  // nothing.
  if (host_) host_->movra_services() = hostfile::MovraFileServices{};
  host_ = nullptr;
}

}  // namespace devfs
