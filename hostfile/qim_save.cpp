// The save of a device QIM folder into a host folder ("UB8"): the device
// streams the folder entry by entry, each file's line followed by its bytes,
// and waits for a CR after each; the receiver rebuilds the folders and files
// below the target. The same receiver saves every log file ("UB8" "Log").
//
// A name the device gives must be "\NAME" or "\FOLDER\NAME" with bare names
// only, so nothing is ever written outside the target. A file's bytes go
// into a new file beside its place, which it takes in one rename: for a
// folder save only once the device has sent everything, so a save that fails
// part way replaces nothing; a log as soon as it is complete.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/movra_file.h"
#include "hostfile/qim.h"
#include "hostfile/receive.h"
#include "hostfile/receive_files.h"
#include "link/link.h"
#include "params/fields.h"
#include "platform/userdir.h"

namespace hostfile {

namespace {

namespace fs = std::filesystem;
namespace msg = common::msg;
using common::Has;

constexpr long kQimVersion = 0x1270;
// An entry line is a few hundred characters; a device that never ends one
// is not kept in memory.
constexpr std::size_t kMaxLine = 64 * 1024;
constexpr const char* kSaveTitle = "QIM Folder Save";

// One "UB8" exchange into a target folder.
class Receiver {
 public:
  Receiver(MovraFile& form, const std::string& device_folder, const std::string& target,
           QimPlacing placing)
      : form_(form),
        app_(form.app()),
        s_(app_.state()),
        link_(app_.link()),
        device_folder_(device_folder),
        target_(target),
        placing_(placing) {}

  std::string Run() {
    if (s_.Comm_Type != devlink::kEthernet) return msg::kNotConnected01;
    if (link_.Reset_ESC() == 0) return msg::kNotConnected01;
    new_mode_ = platform::NewFileMode();
    std::string result;
    try {
      if (!link_.Comm_Send(s_.Comm_Type, "UB8" + device_folder_ + "\rU\r")) {
        link_.Reset_ESC();
        result = msg::kTimeOut00;
      } else {
        result = Receive();
      }
    } catch (const std::exception&) {
      result = msg::kQimSaveError;
    }
    link_.Reset_ESC();
    link_.Timer1.SetEnabled(false);
    Drop_Temp();
    if (!result.empty()) Drop_Staged();
    return result;
  }

 private:
  // The file under way: its bytes go into a new file beside its place,
  // which takes that place once they are all in.
  bool Open_Temp() {
    std::error_code ec;
    return temp_.Open(file_, ec);
  }

  void Drop_Temp() { temp_.Discard(); }

  // The files waiting beside their places go, and then the folders this
  // save made for them: the target is as it was.
  void Drop_Staged() {
    staged_.clear();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
    made_.clear();
  }

  // Every waiting file into its place; false at the first that cannot go.
  bool Place_Staged() {
    std::size_t placed = 0;
    std::error_code ec;
    while (placed < staged_.size() && staged_[placed].Place(true, ec)) ++placed;
    staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(placed));
    if (!staged_.empty()) return false;
    made_.clear();
    return true;
  }

  void Ack() {
    if (s_.At_Mode) link_.Comm_Send(s_.Comm_Type, "@");
  }

  std::string Receive() {
    // A file's bytes that end as the device's refusal and stay so: the
    // device has stopped, and the minute time-out would hold everyone.
    RefusalSettle settle(app_.loop());
    devlink::MinuteWait wait(link_, s_.Func_TimeOut);
    for (;;) {
      if (wait.Over()) {
        // Whatever was not read yet may hold a file's bytes: an entry line
        // is followed by its file at once. None of it is read for marks.
        if (link_.Cut()) {
          link_.All_Data_Ahead();
          return msg::kTimeOut01;
        }
        if (phase_ == 3 && data_tail_.Ends_In_Percent()) Ack();
        return msg::kTimeOut01;
      }
      // An event served in the wait may have given the link a new connection.
      platform::TcpConnection* ws = link_.Winsock1();
      if (!ws || ws->BytesReceived() == 0) {
        if (settle.Due()) {
          Ack();
          return data_tail_.Refusal().value_or(msg::kTimeOut01);
        }
        app_.loop().WaitEvents();
        continue;
      }
      link_.Timer1.SetEnabled(false);
      // The acknowledgements sent while the chunk is worked through wait
      // too; they are no silence of the device's.
      settle.Watch(false);
      std::string chunk;
      ws->GetData(chunk);
      if (std::optional<std::string> end = Process(chunk)) return *end;
      wait.Rearm();
      settle.Watch(phase_ == 3 && data_tail_.Refusal().has_value());
    }
  }

  // Works through one chunk; a value once the save has ended.
  std::optional<std::string> Process(const std::string& chunk) {
    std::size_t next = 0;
    while (next < chunk.size()) {
      if (phase_ == 0) {
        Match_Echo(chunk, next);
        if (phase_ == 0) {
          if (!refusal_.empty()) {
            Ack();
            return devlink::Before_Percent(refusal_);
          }
          return std::nullopt;
        }
      }
      if (phase_ == 1) {
        if (!Collect_Line(chunk, next)) return msg::kFormatError;
        if (Has(line_, "[C]")) {
          Ack();
          return Place_Staged() ? std::string() : msg::kQimSaveError;
        }
        if (Has(line_, "%")) {
          Ack();
          return devlink::Before_Percent(line_);
        }
        if (phase_ == 1) return std::nullopt;
      }
      if (phase_ == 2) {
        const std::string entry = Entry();
        if (!entry.empty()) return entry;
        continue;
      }
      if (phase_ == 3) {
        const std::size_t n = chunk.size() - next;
        if (!platform::WriteAll(temp_.fd(), std::string_view(chunk.data() + next, n)))
          return msg::kQimSaveError;
        data_tail_.Add(std::string_view(chunk).substr(next, n));
        received_ += n;
        next = chunk.size();
        if (received_ > size_) return msg::kFormatError;
        if (received_ == size_) {
          const std::string done = File_Done();
          if (!done.empty()) return done;
        }
      }
    }
    return std::nullopt;
  }

  // The echo of "UB8" name CR "U" CR, other bytes passed over; a "%" among
  // them is the device's refusal.
  void Match_Echo(const std::string& chunk, std::size_t& next) {
    const std::string expected = "UB8" + device_folder_ + "\r\nU\r\n";
    while (next < chunk.size()) {
      const char c = chunk[next++];
      if (c == expected[echo_]) {
        if (++echo_ == expected.size()) {
          phase_ = 1;
          line_.clear();
          return;
        }
      } else if (c == '%') {
        refusal_ = skipped_ + "%";
        return;
      } else {
        skipped_ += c;
      }
    }
  }

  // Adds to the line up to its CR LF (phase 2 then); false when it grew
  // beyond any entry line.
  bool Collect_Line(const std::string& chunk, std::size_t& next) {
    if (cr_due_) {
      cr_due_ = false;
      if (chunk[next] == '\n') {
        ++next;
        phase_ = 2;
        return true;
      }
      line_ += '\r';
    }
    while (next < chunk.size()) {
      const char c = chunk[next++];
      if (c == '\r') {
        if (next == chunk.size()) {
          cr_due_ = true;
          return true;
        }
        if (chunk[next] == '\n') {
          ++next;
          phase_ = 2;
          return true;
        }
      }
      line_ += c;
      if (line_.size() > kMaxLine) return false;
    }
    return true;
  }

  std::string Entry() {
    std::int16_t kind = 0;
    std::string name, date;
    double size = 0;
    bool valid = false;
    QIM_Header_Parse(line_, kind, name, date, size, valid);
    std::vector<std::string> parts;
    if (!valid || !Entry_Name_Split(name, parts)) return msg::kFormatError;
    fs::path path(target_);
    for (const std::string& p : parts) path /= p;
    line_.clear();
    if (kind == 1) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(path, ec))) {
        if (!fs::is_directory(fs::symlink_status(path, ec))) return msg::kQimSaveError;
      } else if (!fs::create_directory(path, ec) || ec) {
        return msg::kQimSaveError;
      } else if (placing_ == QimPlacing::kWhole) {
        made_.push_back(path.string());
      }
      if (!link_.Comm_Send(s_.Comm_Type, "\r")) return msg::kTimeOut01;
      phase_ = 1;
      return "";
    }
    // A sub-folder must be a real one: a link there could lead anywhere.
    struct stat parent {};
    if (parts.size() == 2 &&
        (::lstat(path.parent_path().c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)))
      return msg::kQimSaveError;
    file_ = path.string();
    size_ = static_cast<std::uint64_t>(size);
    received_ = 0;
    data_tail_.Clear();
    if (!Open_Temp()) return msg::kQimSaveError;
    phase_ = 3;
    // An empty file has no bytes to wait for.
    if (size_ == 0) return File_Done();
    return "";
  }

  std::string File_Done() {
    struct stat st {};
    if (::lstat(temp_.target().c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return msg::kQimSaveError;
      // A read-only host file (no write permission for anyone) is not replaced.
      if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return msg::kQimSaveError;
    }
    std::error_code ec;
    if (!temp_.Finish(new_mode_, false, ec)) return msg::kQimSaveError;
    if (placing_ == QimPlacing::kWhole) {
      staged_.push_back(std::move(temp_));
    } else if (!temp_.Place(true, ec)) {
      return msg::kQimSaveError;
    }
    temp_.Discard();
    if (!link_.Comm_Send(s_.Comm_Type, "\r")) return msg::kTimeOut01;
    received_ = 0;
    phase_ = 1;
    return "";
  }

  MovraFile& form_;
  mainwin::Application& app_;
  common::ProgramState& s_;
  devlink::Link& link_;
  std::string device_folder_, target_;
  QimPlacing placing_;
  // Complete files waiting for the end of the save, and the folders it made.
  std::vector<platform::FileBeside> staged_;
  std::vector<std::string> made_;
  mode_t new_mode_ = 0644;
  platform::FileBeside temp_;  // the file under way, beside its place
  int phase_ = 0;
  std::size_t echo_ = 0;
  bool cr_due_ = false;
  std::string line_, skipped_, refusal_;
  std::string file_;
  std::uint64_t size_ = 0, received_ = 0;
  ReceivedTail data_tail_;  // of the file under way
};

// Where the QIM folder goes: a folder at target (a link to one followed),
// or a new one where target's links end; nullopt where target names
// anything else. *exists says whether the folder is there already.
std::optional<fs::path> Qim_Place(const std::string& target, bool* exists) {
  platform::HostTarget end;
  std::error_code ec;
  if (platform::ResolveHostTarget(target, &end, ec)) {
    *exists = false;
    if (end.exists) return std::nullopt;
    return end.path;
  }
  *exists = true;
  if (ec == platform::HostTargetErrc::kFolder) return fs::path(target);
  return std::nullopt;
}

long Firmware(mainwin::Application& app) {
  return static_cast<long>(common::HexToDbl(app.images().Mod_Info.Get(params::info::Pramble_Ver)));
}

void Buttons(MovraFile& form, bool on) {
  form.File_RW.SetEnabled(on);
  form.CANCEL.SetEnabled(on);
  form.SetMousePointer(on ? platform::kPointerDefault : platform::kPointerHourglass);
}

}  // namespace

std::string QIM_Folder_Receive(MovraFile& form, const std::string& device_folder,
                               const std::string& target, QimPlacing placing) {
  return Receiver(form, device_folder, target, placing).Run();
}

void QIM_Save_Setup(MovraFile& form) {
  form.SetCaption("Save QIM Folder");
  form.Label1.SetCaption("Folder Name");
  try {
    form.Dir1.SetPath(platform::StartFolder());
  } catch (const platform::ControlError&) {
    try {
      form.Drive1.SetDrive(form.app().paths().program_dir.string());
      form.Dir1.SetPath(form.app().paths().program_dir.string());
    } catch (const platform::ControlError&) {
    }
  }
  const platform::ListBox& modules = form.app().remote().M_list;
  for (int i = 0; i < modules.ListCount(); ++i) form.List1.AddItem(modules.List(i));
  form.File_RW.SetEnabled(true);
  form.CANCEL.SetEnabled(true);
  const std::string& last = form.app().state().Dir_FuncB8;
  if (!last.empty()) {
    try {
      form.Dir1.SetPath(last);
    } catch (const platform::ControlError&) {
    }
  }
  form.Saved_Drive_Index = static_cast<std::int16_t>(form.Drive1.ListIndex());
}

void QIM_Save_OK(MovraFile& form) {
  common::ProgramState& s = form.app().state();
  platform::MessageBoxService& boxes = form.app().boxes();
  Buttons(form, false);
  if (!form.Automation() && form.Text1.Text().empty()) {
    boxes.Show("Folder Name ?", platform::kMbCritical, "File QIM Folder");
    Buttons(form, true);
    return;
  }
  const std::string device_folder = form.Automation() ? s.Com_Path : form.Text1.Text();
  const std::string parent = form.Automation() ? s.Com_Path2 : form.Dir1.Path();
  std::error_code ec;
  if (!fs::is_directory(parent, ec)) {
    form.Report(msg::kFolderPathError, platform::kMbCritical, kSaveTitle);
    Buttons(form, true);
    return;
  }
  if (form.Automation()) {
    form.Text1.SetText(s.Com_Path);
    try {
      form.Dir1.SetPath(parent);
    } catch (const platform::ControlError&) {
    }
  }
  const std::string target = parent + (parent.ends_with("/") ? "" : "/") + device_folder;
  bool exists = false;
  if (!Qim_Place(target, &exists)) {
    form.Report(msg::kQimNameError, platform::kMbCritical, kSaveTitle);
    Buttons(form, true);
    return;
  }
  if (exists) {
    if (!form.Automation() &&
        boxes.Show(target + "\rOver Write ?", platform::kMbOkCancel | platform::kMbExclamation,
                   kSaveTitle) == platform::kIdCancel) {
      Buttons(form, true);
      return;
    }
  }
  const std::string result = QIM_Save_Check(form, device_folder, parent);
  Buttons(form, true);
  if (!result.empty()) form.Report(result, platform::kMbCritical, kSaveTitle);
  form.Unload();
}

std::string QIM_Save_Check(MovraFile& form, const std::string& device_folder,
                           const std::string& host_parent) {
  common::ProgramState& s = form.app().state();
  if (Firmware(form.app()) < kQimVersion) return msg::kNotSupport;
  // The name becomes a host folder and part of a command line: a bare name
  // with no control character, as a load takes it.
  if (!device_folder.ends_with(".QIM") || !Bare_Name_Ok(device_folder)) return msg::kQimNameError;
  if (s.Comm_Type != devlink::kEthernet) return msg::kNotConnected01;
  s.Dir_FuncB8 = host_parent;
  const std::string target = host_parent + (host_parent.ends_with("/") ? "" : "/") + device_folder;
  // Anything but a folder there costs the device nothing.
  bool exists = false;
  const std::optional<fs::path> place = Qim_Place(target, &exists);
  if (!place) return msg::kQimNameError;
  std::error_code ec;
  if (!exists && (!fs::create_directory(*place, ec) || ec)) return msg::kQimSaveError;
  const std::string result = QIM_Folder_Receive(form, device_folder, target, QimPlacing::kWhole);
  if (!result.empty() && !exists) fs::remove_all(*place, ec);
  return result;
}

}  // namespace hostfile
