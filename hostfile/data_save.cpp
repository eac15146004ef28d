// Mode "FUNC 42": the programmer's buffer RAM dumped into a host file.
#include <filesystem>

#include "common/messages.h"
#include "common/text.h"
#include "hostfile/file.h"
#include "hostfile/receive_files.h"
#include "link/link.h"

namespace hostfile {

// Returns 1 once the dump has run after a good handshake, and 0 otherwise. The operator's name,
// when it has no extension, gets ".HEX" or ".S" by the oFormat index. An existing file is
// overwritten only after OK. A failed handshake leaves the operator's form open but unloads a
// client's.
int File::FUNC42_EXECUTE() {
  // A path that names no plain file is refused before the device is asked
  // for anything, as a file the dump could not write is.
  auto target_refused = [this](const std::string& path) {
    if (Host_Target_Ok(path)) return false;
    Dump_File_Failure(path);
    return true;
  };
  std::string path;
  if (Automation()) {
    path = state_.Com_Path;
    Text1.SetText(path);
    if (target_refused(path)) {
      Unload();
      return 0;
    }
  } else {
    std::string name = common::Trim(Text1.Text());
    if (name.empty() || params::Names_Folder(name)) {
      Box("File Name ?", platform::kMbCritical, "File Save");
      return 0;
    }
    if (!params::Has_Extension(name)) {
      name += app_.remote().oFormat.ListIndex() == 0 ? ".HEX" : ".S";
      Text1.SetText(name);
    }
    path = Host_Path(name);
    if (target_refused(path)) return 0;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) &&
        app_.boxes().Show(path + "\rOver Write ?", platform::kMbExclamation | platform::kMbOkCancel,
                          "File Save") != platform::kIdOk)
      return 0;
  }
  int result = 0;
  if (Handshake_Before(platform::kMbExclamation)) {
    Pro_Save_HD(path);
    state_.Func_Name.clear();
    result = 1;
  } else if (!Automation()) {
    return 0;
  }
  Unload();
  return result;
}

// An empty path is reported as not found and any other as not accessible. A client gets the
// message code; the operator gets a system-modal box.
void File::Dump_File_Failure(const std::string& path) {
  if (Automation()) {
    state_.Com_Err_Msg = path.empty() ? common::msg::kFileNotFound : common::msg::kFileAccessError;
  } else {
    Box(path.empty() ? "File not found." : path + "\r\n is not accessible.",
        platform::kMbCritical | platform::kMbSystemModal, "Save");
  }
}

// A thrown send, or an empty answer with no link error text, is a failure of the host file. A '%'
// in the answer, or a serial error off Ethernet, is the device's failure.
void File::Pro_Save_HD(const std::string& path) {
  state_.Serial_Err = false;
  auto file_failure = [&] { Dump_File_Failure(path); };
  // Every failure of the link leaves its text here; a dump that ends with
  // none failed on the file.
  state_.Err_Msg.clear();
  std::string answer;
  try {
    answer = engines_.Command_Send5("U42\rU\r", path);
  } catch (const std::exception&) {
    file_failure();
    return;
  }
  if (answer.empty() && state_.Err_Msg.empty()) {
    file_failure();
    return;
  }
  const bool serial_err = state_.Comm_Type != devlink::kEthernet && state_.Serial_Err;
  const bool failed = answer.find('%') != std::string::npos || serial_err;
  if (!failed) {
    // An empty answer that left link error text is reported with that text.
    if (answer.empty()) {
      if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
      if (Automation())
        state_.Com_Err_Msg = state_.Err_Msg;
      else
        Box(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
    } else if (state_.Func_Name == "FUNC 42" && IsLoaded()) {
      ProgressBar1.SetValue(100);
    }
    return;
  }
  if (serial_err) {
    // Four beeps with a Pause(20) between them come before the serial error text.
    for (int i = 0; i < 4; ++i) {
      if (i > 0) app_.loop().Pause(20);
      app_.remote().Beep();
    }
    if (Automation())
      state_.Com_Err_Msg = state_.Serial_Err_Text;
    else
      Box(state_.Serial_Err_Text, platform::kMbCritical, "Movra ERR");
  }
}

}  // namespace hostfile
