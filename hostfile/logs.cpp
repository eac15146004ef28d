// The programmer's log files: their list ("UCA3": records of 257 characters
// between "/LOG-FILE-LIST S/" and "/LOG-FILE-LIST E/") and the save of all of
// them into a host folder, through the QIM folder receiver with the device
// folder name "Log".
#include <exception>
#include <filesystem>
#include <system_error>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/movra_file.h"
#include "hostfile/qim.h"
#include "hostfile/receive_files.h"
#include "link/link.h"
#include "params/fields.h"

namespace hostfile {

namespace {

namespace fs = std::filesystem;
namespace msg = common::msg;

// Lowest Pramble_Ver value for which Save_AllLogFiles proceeds.
constexpr long kLogVersion = 0x1300;
constexpr std::size_t kLogNames = 2048;
// Each list record is 257 characters, and its first 255 hold the name.
constexpr std::size_t kRecord = 257;
constexpr std::size_t kNameField = 255;
constexpr const char* kListStart = "/LOG-FILE-LIST S/";
constexpr const char* kListEnd = "/LOG-FILE-LIST E/";
constexpr const char* kSaveTitle = "Save Log File";

// With false it disables OK and Cancel and shows the hourglass while the device is busy. True
// restores both.
void Buttons(MovraFile& form, bool on) {
  form.File_RW.SetEnabled(on);
  form.CANCEL.SetEnabled(on);
  form.SetMousePointer(on ? platform::kPointerDefault : platform::kPointerHourglass);
}

}  // namespace

// Resets log_list to 2048 empty names and ok to false, and sets ok only after the list is parsed.
// A reply holding "%" returns quietly with ok false.
void FCA3_Exec(MovraFile& form, std::vector<std::string>& log_list, bool& ok) {
  log_list.assign(kLogNames, std::string());
  ok = false;
  common::ProgramState& s = form.app().state();
  devlink::Link& link = form.app().link();
  try {
    if (link.Reset_ESC() == 0) {
      form.Report(msg::kNotConnected01, platform::kMbExclamation, "Movra ERROR");
      return;
    }
    const std::string reply = link.Command_SendA("UCA3\rU\r");
    if (reply.empty()) {
      form.Report(s.Err_Msg, platform::kMbCritical, "Movra ERROR");
      return;
    }
    if (common::Has(reply, "%")) return;
    const std::size_t start = reply.find(kListStart);
    const std::size_t end = reply.find(kListEnd);
    if (start == std::string::npos || end == std::string::npos) {
      form.Report(msg::kLogFileAccessError, platform::kMbOk, "Log file save");
      return;
    }
    // Skips the start marker plus two more characters. With the marker found at 10, the records
    // begin at 10 + 17 + 2 = 29.
    const std::size_t from = start + std::string_view(kListStart).size() + 2;
    const std::string records = end > from ? reply.substr(from, end - from) : std::string();
    std::size_t n = 0;
    // Only whole records count. 600 characters give two names, and the last 86 are dropped.
    for (std::size_t at = 0; records.size() - at >= kRecord && n < kLogNames; at += kRecord)
      log_list[n++] = common::Trim(records.substr(at, kNameField));
    ok = true;
  } catch (const std::exception&) {
    form.Report(msg::kLogFileAccessError, platform::kMbOk, "Log file save");
  }
}

// Refuses old firmware and a link that cannot carry the files, then checks the target folder. It
// asks before overwriting (interactive only), and receives every log through QIM_Folder_Receive.
// An empty reply text means success and unloads the form.
bool Save_AllLogFiles(MovraFile& form, bool& result) {
  result = false;
  mainwin::Application& app = form.app();
  common::ProgramState& s = app.state();
  const long firmware =
      static_cast<long>(common::HexToDbl(app.images().Mod_Info.Get(params::info::Pramble_Ver)));
  if (firmware < kLogVersion) {
    form.Report(msg::kNotSupport, platform::kMbCritical, kSaveTitle);
    return false;
  }
  Buttons(form, false);
  const std::string folder = form.Automation() ? s.Com_Path : form.Dir1.Path();
  // The files come as raw bytes on the TCP connection: nothing else carries them.
  if (!form.Logs_Travel()) {
    form.Report(msg::kNotConnected01, platform::kMbCritical, kSaveTitle);
    Buttons(form, true);
    return false;
  }
  // A listed log whose place holds no plain file is refused before the
  // device is asked for anything.
  std::error_code ec;
  // Runs only when the folder exists. Each non-empty listed name must pass Host_Target_Ok as a
  // path inside it.
  for (int i = 0; fs::is_directory(folder, ec) && i < form.List1.ListCount(); ++i) {
    const std::string name = form.List1.List(i);
    if (name.empty() || Host_Target_Ok((fs::path(folder) / name).string())) continue;
    form.Report(msg::kLogFileAccessError, platform::kMbCritical, kSaveTitle);
    Buttons(form, true);
    return false;
  }
  if (!form.Automation()) {
    bool found = false;
    Log_Exist_Check(form, folder, found);
    if (found && app.boxes().Show("Over Write ?", platform::kMbOkCancel | platform::kMbExclamation,
                                  kSaveTitle) == platform::kIdCancel) {
      app.link().Reset_ESC();
      Buttons(form, true);
      return false;
    }
  }
  if (!fs::is_directory(folder, ec)) {
    form.Report(msg::kFolderPathError, platform::kMbCritical, kSaveTitle);
    app.link().Reset_ESC();
    Buttons(form, true);
    return false;
  }
  s.Dir_FuncCA4 = folder;
  // Remembered so the next log save starts in this folder.
  std::string text = QIM_Folder_Receive(form, kLogFolder, folder, QimPlacing::kEachFile);
  if (text.empty()) {
    form.SetMousePointer(platform::kPointerDefault);
    form.Unload();
    return false;
  }
  // A text holding "125" is shown as the log access error.
  if (common::Has(text, "125")) text = msg::kLogFileAccessError;
  form.Report(text, platform::kMbCritical, kSaveTitle);
  Buttons(form, true);
  return false;
}

// found ends true if any non-empty listed name is already a regular file in folder.
void Log_Exist_Check(MovraFile& form, const std::string& folder, bool& found) {
  found = false;
  for (int i = 0; i < form.List1.ListCount(); ++i) {
    const std::string name = form.List1.List(i);
    std::error_code ec;
    if (!name.empty() && fs::is_regular_file(fs::path(folder) / name, ec)) found = true;
  }
}

}  // namespace hostfile
