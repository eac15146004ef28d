// The QIM entry line and the load of a host QIM folder into the programmer
// ("UB7"): the folder checked on the host, the device asked to take it, every
// file sent as its entry line and raw 1024-byte blocks on the TCP connection,
// the SYSTEM entries, "[END]", and the device's state read again.
#include "hostfile/qim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/file.h"
#include "hostfile/movra_file.h"
#include "link/link.h"
#include "params/fields.h"

namespace hostfile {

namespace {

namespace fs = std::filesystem;
namespace msg = common::msg;
using common::Has;

constexpr long kQimVersion = 0x1270;
// Files go as raw blocks of this many bytes; a 2500-byte file travels as 1024, 1024 and 452.
constexpr std::size_t kBlock = 1024;
// The three files a host QIM folder must hold in its SYSTEM sub-folder; they are sent after the
// SYSTEM folder's entry, in this order.
constexpr const char* kSystemFiles[] = {"BUF.SYS", "CM.SYS", "MOD.SYS"};
constexpr const char* kLoadTitle = "QIM Folder Load";

// Each character becomes two upper-case hex digits of its byte value, so "AB" becomes "4142" and
// the result is always twice as long as the text.
std::string Hex_Coded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * text.size());
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Pairs of hex digits back into characters; false on anything else.
bool Hex_Decoded(std::string_view hex, std::string& out) {
  out.clear();
  // An odd length cannot be whole pairs and is rejected before anything is decoded.
  if (hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = common::HexDigitValue(hex[i]), lo = common::HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// Byte values are added as unsigned characters, so bytes above 127 count 128 to 255 rather than
// negative values.
unsigned Char_Sum(std::string_view text) {
  unsigned sum = 0;
  for (unsigned char c : text) sum += c;
  return sum;
}

// The text after the last "/", or the whole path when there is none; "/x/A.QIM" gives "A.QIM" and
// a trailing "/" gives "".
std::string Last_Component(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The Pramble_Ver field of the module info is read as a hex number and compared with kQimVersion.
long Firmware(mainwin::Application& app) {
  return static_cast<long>(common::HexToDbl(app.images().Mod_Info.Get(params::info::Pramble_Ver)));
}

// One load: the dialog, the link and the reporting rule of the load.
class Load {
 public:
  // The load shares the dialog's state and link; each public wrapper builds a fresh Load, so the
  // progress counts start at zero.
  Load(File& form, MovraFileServices& services)
      : form_(form), services_(services), app_(form.app()), s_(app_.state()), link_(app_.link()) {}

  std::int16_t Run();
  std::string Folder_Check(std::vector<std::string>& root_files, const std::string& host_folder,
                           const std::string& device_folder);
  std::string Folder_Find(const std::string& device_folder, bool& found, std::int16_t& count);

 private:
  bool Automation() const { return s_.Exec_Code > 0; }
  bool Ethernet() const { return s_.Comm_Type == devlink::kEthernet; }
  void Report(const std::string& text, int icon) {
    if (Automation())
      s_.Com_Err_Msg = text;
    else
      app_.boxes().Show(text, platform::kMbOk | icon, kLoadTitle);
  }
  // After a "%": the acknowledgement, the handshake, and the device's text.
  std::string Refused(const std::string& reply) {
    // The "@" acknowledgement goes only on Ethernet in At_Mode, then the timer stops and the link
    // is reset before the text in front of the "%" is returned.
    if (Ethernet() && s_.At_Mode) link_.Comm_Send(s_.Comm_Type, "@");
    link_.Timer1.SetEnabled(false);
    link_.Reset_ESC();
    return devlink::Before_Percent(reply);
  }
  bool Accepted(std::string& failure);
  std::string File_Send(const std::string& path, int kind);
  std::string System_Send(const std::string& path);
  std::string End_Send();
  // Waits for the device's answer to one entry: CR LF or "%".
  std::string Entry_Answer(std::string reply);
  void Progress(std::uint64_t more);

  File& form_;
  MovraFileServices& services_;
  mainwin::Application& app_;
  common::ProgramState& s_;
  devlink::Link& link_;
  std::uint64_t total_ = 0, sent_ = 0;
  int shown_ = 0;
};

std::int16_t Load::Run() {
  // Firmware below kQimVersion cannot take a QIM load, so nothing is sent.
  if (Firmware(app_) < kQimVersion) {
    Report(msg::kNotSupport, platform::kMbCritical);
    return 0;
  }
  // Under automation the folder comes from Com_Path, written into Text1 so the rest reads one
  // place for both cases.
  if (Automation()) form_.Text1.SetText(s_.Com_Path);
  const std::string host_folder = common::Trim(form_.Text1.Text());
  // The device name is the host folder's last component upper-cased, so a host folder "x.qim"
  // loads as "X.QIM".
  const std::string device_folder = common::Upper(Last_Component(host_folder));
  if (host_folder.empty()) {
    Report(msg::kFolderNameError, platform::kMbCritical);
    return 0;
  }
  std::error_code ec;
  if (!fs::is_directory(host_folder, ec)) {
    Report(msg::kFolderNotFound, platform::kMbCritical);
    return 0;
  }
  if (Automation()) {
    try {
      // Moving Dir1 is only for display; a path the control refuses does not stop the load.
      form_.Dir1.SetPath(s_.Com_Path);
    } catch (const platform::ControlError&) {
    }
  }
  // The files go as raw blocks on the TCP connection: nothing else carries them.
  if (!Ethernet()) {
    Report(msg::kNotConnected01, platform::kMbExclamation);
    return 0;
  }
  std::vector<std::string> root_files;
  const std::string checked = Folder_Check(root_files, host_folder, device_folder);
  // "Cancel" means the operator declined the overwrite question, which is no error to report.
  if (checked == "Cancel") return 0;
  if (!checked.empty()) {
    Report(checked, platform::kMbCritical);
    return 0;
  }
  // Anything but 1 from Reset_ESC fails; the link's own text is shown when it left one, else the
  // time-out message.
  if (link_.Reset_ESC() != 1) {
    Report(s_.Err_Msg.empty() ? msg::kTimeOut01 : s_.Err_Msg, platform::kMbExclamation);
    return 0;
  }
  if (link_.Command_Send2A("UB7" + device_folder + "\rU\r") != 0) {
    // The error text is copied before Reset_ESC runs, so what is reported is the text the command
    // left.
    const std::string text = s_.Err_Msg;
    link_.Reset_ESC();
    Report(text, platform::kMbExclamation);
    return 0;
  }
  std::string failure;
  if (!Accepted(failure)) {
    Report(failure, platform::kMbExclamation);
    return 0;
  }

  std::vector<std::pair<std::string, int>> files;
  // Root files carry kind 1 and SYSTEM files kind 2; only the first root_files.size() entries are
  // root files, which the send loops below rely on.
  for (const std::string& name : root_files) files.emplace_back(host_folder + "/" + name, 1);
  for (const char* name : kSystemFiles)
    files.emplace_back(host_folder + "/SYSTEM/" + name, kQimSystemFile);
  // The total of all file sizes drives the progress bar, SYSTEM files included.
  for (const auto& [path, kind] : files) total_ += fs::file_size(path, ec);
  form_.ProgressBar1.SetValue(0);

  std::string result;
  // Each step runs only while result is empty, so the first failure skips every later send,
  // "[END]" included.
  for (std::size_t i = 0; i < root_files.size() && result.empty(); ++i)
    result = File_Send(files[i].first, kQimRootFile);
  // The SYSTEM folder's own entry must come between the root files and the SYSTEM files.
  if (result.empty()) result = System_Send(host_folder + "/SYSTEM");
  for (std::size_t i = root_files.size(); i < files.size() && result.empty(); ++i)
    result = File_Send(files[i].first, kQimSystemFile);
  if (result.empty()) result = End_Send();
  if (!result.empty()) {
    Report(result, platform::kMbCritical);
    return 0;
  }
  form_.ProgressBar1.SetValue(100);

  mainwin::Remote& remote = app_.remote();
  // When the device no longer passes the communication test, Comm_Err is set, operation is locked
  // and every tab but the host tab is disabled.
  if (remote.COMM_TEST_GO() == mainwin::kCheckFailed) {
    s_.Comm_Err = 1;
    remote.hooks().Ope_Lock();
    for (int tab = 1; tab < mainwin::kTabCount; ++tab) remote.SSTab1.SetTabEnabled(tab, false);
    remote.SSTab1.SetTab(mainwin::kTabHost);
  }
  form_.Unload();
  // Failures have been reported by now, so the return value carries no result.
  return 0;
}

bool Load::Accepted(std::string& failure) {
  // The bytes already read past the command's echo are taken and Echo_Rest emptied, so a reply
  // that came with the echo is seen and is not read again later.
  std::string reply = std::exchange(app_.link().link_state().Echo_Rest, std::string());
  devlink::AnswerCollector answer(reply, {"%", "\r"});
  link_.Wait_Answer(answer, s_.Func_TimeOut);
  // A "%" wins over a CR: the device's refusal text is returned even when both arrived.
  if (Has(reply, "%")) {
    failure = Refused(reply);
    return false;
  }
  if (!Has(reply, "\r")) {
    failure = msg::kTimeOut00;
    return false;
  }
  return true;
}

void Load::Progress(std::uint64_t more) {
  sent_ += more;
  // With nothing to send the percentage is undefined, so the bar is left alone.
  if (total_ == 0) return;
  // For 4096 bytes in total, 1024 sent gives 25; the bar moves only when the figure rises.
  const int pct = static_cast<int>(sent_ * 100 / total_);
  if (pct > shown_) {
    shown_ = pct;
    form_.ProgressBar1.SetValue(pct);
  }
}

std::string Load::File_Send(const std::string& path, int kind) {
  const int type = s_.Comm_Type;
  try {
    const std::string line = QIM_Header_Make(path, kind);
    if (line.empty()) return msg::kUnknownErrorNoPoint;
    // The entry line goes first; the device expects exactly the size it names in the bytes that
    // follow.
    if (!link_.Comm_Send(type, line)) return msg::kTimeOut01;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
    if (!in) return msg::kUnknownErrorNoPoint;
    // The size the line announced is what goes, or the load fails.
    std::error_code ec;
    // The size is read again here, the same way QIM_Header_Make read it for the line.
    std::uint64_t remaining = fs::file_size(path, ec);
    if (ec) return msg::kUnknownErrorNoPoint;
    std::string reply;
    char block[kBlock];
    while (remaining > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, remaining));
      // A short read means the file changed or failed; sending fewer bytes than announced would
      // leave the device waiting.
      if (std::fread(block, 1, n, in.get()) != n) return msg::kUnknownErrorNoPoint;
      remaining -= n;
      // Whatever the device said meanwhile: a refusal stops the blocks.
      app_.loop().DoEvents();
      platform::TcpConnection* ws = link_.Winsock1();
      if (ws && ws->BytesReceived() > 0) {
        std::string more;
        ws->GetData(more);
        reply += more;
      }
      if (Has(reply, "%")) return Refused(reply);
      // The wait is armed before the write so the send's completion and the time-out are both
      // watched from the same start.
      devlink::MinuteWait wait(link_, s_.Func_TimeOut);
      if (!link_.Write(devlink::kEthernet, std::string_view(block, n))) {
        link_.Timer1.SetEnabled(false);
        // A cut load ends as its time-out.
        return link_.Cut() ? msg::kTimeOut01 : msg::kUnknownErrorNoPoint;
      }
      while (!wait.Over() && !s_.Snd_Done) app_.loop().WaitEvents();
      link_.Timer1.SetEnabled(false);
      if (s_.Op_TimeUp) return msg::kTimeOut01;
      Progress(n);
    }
    in.reset();
    // The reply gathered during the blocks is passed on, so an answer that already arrived is not
    // waited for again.
    return Entry_Answer(std::move(reply));
  } catch (const std::exception&) {
    link_.Timer1.SetEnabled(false);
    return msg::kUnknownErrorNoPoint;
  }
}

std::string Load::Entry_Answer(std::string reply) {
  // A file entry ends when the device answers CR LF; "%" is its refusal.
  devlink::AnswerCollector answer(reply, {"\r\n", "%"});
  link_.Wait_Answer(answer, s_.Func_TimeOut);
  if (Has(reply, "%")) return Refused(reply);
  if (!Has(reply, "\r\n")) return msg::kTimeOut01;
  return "";
}

std::string Load::System_Send(const std::string& path) {
  try {
    if (!link_.Comm_Send(s_.Comm_Type, QIM_Header_Make(path, kQimSystemFolder)))
      return msg::kTimeOut01;
    // The SYSTEM folder entry has no bytes after it, so its answer is awaited at once.
    return Entry_Answer("");
  } catch (const std::exception&) {
    return msg::kUnknownErrorNoPoint;
  }
}

std::string Load::End_Send() {
  const int type = s_.Comm_Type;
  try {
    if (!link_.Comm_Send(type, "[END]")) return msg::kTimeOut01;
    std::string reply;
    // The end of the load is the "]" that closes the device's answer to "[END]".
    devlink::AnswerCollector answer(reply, {"%", "]"});
    link_.Wait_Answer(answer, s_.Func_TimeOut);
    if (Has(reply, "%")) return Refused(reply);
    if (!Has(reply, "]")) return msg::kTimeOut01;
    // The marks in the final answer go to the link before success is returned.
    link_.Take_Marks(reply, devlink::Link::Ack::kEthernet, true);
    return "";
  } catch (const std::exception&) {
    return msg::kUnknownErrorNoPoint;
  }
}

std::string Load::Folder_Check(std::vector<std::string>& root_files, const std::string& host_folder,
                               const std::string& device_folder) {
  // A control character would end or change the command line that names it.
  if (!common::FileName_Check(device_folder) || common::Has_Control(device_folder) ||
      !device_folder.ends_with(".QIM"))
    return msg::kFolderNameError;
  bool found = false;
  std::int16_t count = 0;
  const std::string found_text = Folder_Find(device_folder, found, count);
  if (!found_text.empty()) return found_text;
  // Only a new folder needs a free place: with 2048 or more names already listed and the name
  // absent, the device cannot take it; replacing an existing one is still allowed.
  if (!found && count >= static_cast<std::int16_t>(kQimRootFiles)) return msg::kQimFolderFull;
  // Under automation an existing folder is overwritten without asking.
  if (found && !Automation()) {
    const int answer =
        app_.boxes().Show(device_folder + "\rOver Write ?",
                          platform::kMbOkCancel | platform::kMbExclamation, kLoadTitle);
    if (answer == platform::kIdCancel) return "Cancel";
  }
  // The host folder is scanned only after the device-side checks pass; its result, "" or a
  // message, is the check's result.
  return QIM_Folder_Scan(host_folder, root_files);
}

std::string Load::Folder_Find(const std::string& device_folder, bool& found, std::int16_t& count) {
  found = false;
  count = 0;
  try {
    std::vector<std::string> names;
    if (!Automation()) {
      // Interactively the names shown in the main window's M_list stand for the device's folders.
      const platform::ListBox& list = app_.remote().M_list;
      for (int i = 0; i < list.ListCount(); ++i) names.push_back(list.List(i));
    } else {
      if (!services_.Folder_File_Find) return msg::kNotSupport;
      std::string f_list;
      s_.Com_Err_Msg.clear();
      // Folder names come first in f_list, separated by "/", with "//" before the files;
      // "A.QIM/B.QIM//X" gives the names "A.QIM" and "B.QIM".
      services_.Folder_File_Find(":\\", "*", f_list);
      // Folder_File_Find reports failures in Com_Err_Msg, so it is cleared first and any text left
      // is the failure.
      if (!s_.Com_Err_Msg.empty()) return s_.Com_Err_Msg;
      const std::string folders = f_list.substr(0, f_list.find("//"));
      for (std::size_t at = 0; at < folders.size();) {
        const std::size_t slash = folders.find('/', at);
        names.push_back(folders.substr(at, slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
      }
    }
    for (const std::string& n : names)
      if (n == device_folder) found = true;
    // Every listed name counts, clamped to the int16 range.
    count = static_cast<std::int16_t>(std::min<std::size_t>(names.size(), 32767));
    return "";
  } catch (const std::exception&) {
    return msg::kUnknownError;
  }
}

}  // namespace

// ---- the entry line ----

std::string QIM_Entry_Line(int kind, const std::string& name, const std::string& date,
                           std::uint64_t size) {
  std::string field;
  switch (kind) {
    case kQimSystemFolder:
      // The SYSTEM folder's entry has only this field: no date or size follows.
      field = "01\\SYSTEM";
      break;
    case kQimRootFile:
      field = "00\\" + common::Upper(name);
      break;
    // kQimSystemFile and any other kind name a file inside SYSTEM.
    default:
      field = "00\\SYSTEM\\" + common::Upper(name);
      break;
  }
  std::string line = Hex_Coded(field);
  if (kind != kQimSystemFolder)
    line += " " + Hex_Coded(date) + " " + Hex_Coded(std::to_string(size));
  // The blank before the check value is part of the sum, and the parser includes it too.
  line += " ";
  char check[4];
  // With a character sum of 0x1234, 0x34 is 52 and 255 minus 52 is 203, so the check is "CB", sent
  // hex-coded as "4342".
  std::snprintf(check, sizeof check, "%02X", 255u - Char_Sum(line) % 256u);
  return line + Hex_Coded(check) + "\r\n";
}

std::string QIM_Header_Make(const std::string& host_path, int kind) {
  // The SYSTEM folder entry needs no host file, so no stat is done.
  if (kind == kQimSystemFolder) return QIM_Entry_Line(kind, "", "", 0);
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return "";
  std::tm t{};
  const std::time_t when = st.st_mtime;
  // The modification time is written as local time.
  if (!::localtime_r(&when, &t)) return "";
  char date[80];
  std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return QIM_Entry_Line(kind, Last_Component(host_path), date,
                        static_cast<std::uint64_t>(st.st_size));
}

void QIM_Header_Parse(const std::string& line, std::int16_t& kind, std::string& name,
                      std::string& date, double& size, bool& valid) {
  valid = false;
  kind = 0;
  name.clear();
  date.clear();
  size = 0;
  if (line.size() < 4) return;
  const std::string head = line.substr(0, 4);
  // The first field starts with the hex codes of "00" (a file) or "01" (a folder); the parser's
  // kinds are 0 and 1 for these, not the kinds QIM_Header_Make takes.
  if (head == "3030")
    kind = 0;
  else if (head == "3031")
    kind = 1;
  else
    return;
  const std::size_t name_end = line.find(' ', 4);
  // The name runs from after the four kind digits to the next blank; the "\" after the kind digits
  // is kept at its front.
  if (name_end == std::string::npos || !Hex_Decoded(line.substr(4, name_end - 4), name)) return;
  std::size_t at = name_end + 1;
  if (kind == 0) {
    const std::size_t date_end = line.find(' ', at);
    if (date_end == std::string::npos || !Hex_Decoded(line.substr(at, date_end - at), date)) return;
    at = date_end + 1;
    const std::size_t size_end = line.find(' ', at);
    std::string digits;
    // The size must decode to 1 to 15 decimal digits, which a double holds exactly.
    if (size_end == std::string::npos || !Hex_Decoded(line.substr(at, size_end - at), digits) ||
        digits.empty() || digits.size() > 15 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return;
    size = std::stod(digits);
    at = size_end + 1;
  }
  std::string check;
  // Exactly four characters must remain: the hex codes of the two check digits, with no CR LF.
  if (line.size() != at + 4 || !Hex_Decoded(line.substr(at), check)) return;
  const int hi = common::HexDigitValue(check[0]), lo = common::HexDigitValue(check[1]);
  if (hi < 0 || lo < 0) return;
  // Adding the line's sum and the check value must give 255 modulo 256, undoing the sum made in
  // QIM_Entry_Line.
  valid = (Char_Sum(std::string_view(line).substr(0, at)) + static_cast<unsigned>(hi * 16 + lo)) %
              256 ==
          255;
}

// ---- the load ----

std::int16_t QIM_Folder_Load(File& form, MovraFileServices& services) {
  return Load(form, services).Run();
}

std::string QIM_Folder_Check(File& form, MovraFileServices& services,
                             std::vector<std::string>& root_files, const std::string& host_folder,
                             const std::string& device_folder) {
  return Load(form, services).Folder_Check(root_files, host_folder, device_folder);
}

std::string QIM_Folder_Find(File& form, MovraFileServices& services,
                            const std::string& device_folder, bool& found, std::int16_t& count) {
  return Load(form, services).Folder_Find(device_folder, found, count);
}

std::string QIM_Folder_Scan(const std::string& host_folder, std::vector<std::string>& root_files) {
  root_files.clear();
  try {
    // The folder's own name is checked too, as it becomes the device folder's name.
    if (!common::Ascii_Check(Last_Component(host_folder))) return msg::kDoubleByteName;
    std::vector<fs::directory_entry> entries;
    // The listing is taken once so both passes below see the same entries.
    for (const fs::directory_entry& e : fs::directory_iterator(host_folder)) entries.push_back(e);
    // The layout first: one sub-folder, "SYSTEM", holding the three files.
    bool system = false;
    for (const fs::directory_entry& e : entries) {
      std::error_code ec;
      if (!e.is_directory(ec)) continue;
      // The only sub-folder allowed is "SYSTEM"; any other one makes the folder unusable.
      if (e.path().filename() != "SYSTEM") return msg::kQimSystemError;
      system = true;
    }
    if (!system) return msg::kQimSystemError;
    for (const char* name : kSystemFiles) {
      std::error_code ec;
      if (!fs::is_regular_file(fs::path(host_folder) / "SYSTEM" / name, ec))
        return msg::kQimSystemError;
    }
    // The root files, in the order the folder lists them.
    std::set<std::string> device_names = {"SYSTEM"};
    for (const fs::directory_entry& e : entries) {
      std::error_code ec;
      if (e.is_directory(ec)) continue;
      // Anything neither a folder nor a regular file, such as a pipe or socket, rejects the
      // folder.
      if (!e.is_regular_file(ec)) return msg::kQimSystemError;
      const std::string name = e.path().filename().string();
      if (!common::Ascii_Check(name)) return msg::kDoubleByteName;
      // The limit is checked before adding, so the 2049th root file fails the scan.
      if (root_files.size() == kQimRootFiles) return msg::kModuleFileFull;
      // Names are compared upper-cased as the device will hold them, so "a.txt" and "A.TXT"
      // collide.
      if (!device_names.insert(common::Upper(name)).second) return msg::kQimSystemError;
      root_files.push_back(name);
    }
    return "";
  } catch (const std::exception&) {
    // A listing that throws leaves no partial list behind.
    root_files.clear();
    return msg::kUnknownError;
  }
}

}  // namespace hostfile
