// Modes "FUNC 43" (a host file into the programmer's file area), "FUNC 4B"
// (a control-module file saved to the host) and "FUNC 45" (a control module
// loaded into the programmer).
#include <cctype>
#include <filesystem>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/file.h"
#include "link/link.h"

namespace hostfile {

namespace {

namespace fs = std::filesystem;

// The entry limit for the area's file list. At exactly this count, only a name already listed (an
// overwrite) still fits.
constexpr int kList_Max = 2048;

// Case-insensitive equality done byte by byte with toupper; different lengths return false at
// once. The cast to unsigned char keeps toupper defined for bytes above 0x7F.
bool Same_Text(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// Returns true when the list chosen by Ctrl_Area (R_list for the control area, PC_file otherwise)
// can take Text1's name. On false, automation stores the message and unloads, and an interactive
// run shows a box.
bool File::Check_File_Full() {
  params::ParamTabs& tabs = app_.remote();
  const bool ctrl = state_.Ctrl_Area;
  platform::ListBox& list = ctrl ? tabs.R_list : tabs.PC_file;
  const char* message = ctrl ? common::msg::kControlFileFull : common::msg::kModuleFileFull;
  const int count = list.ListCount();
  bool room = count < kList_Max;
  // At the limit, an exact (case-sensitive) match with Text1 means the copy overwrites an entry
  // rather than adding one.
  if (count == kList_Max) {
    const std::string name = Text1.Text();
    for (int i = 0; i < count && !room; ++i) room = list.List(i) == name;
  }
  if (room) return true;
  if (Automation()) {
    state_.Com_Err_Msg = message;
    Unload();
  } else {
    Box(message, platform::kMbCritical, "File Load");
  }
  return false;
}

// Returns 0 when refused and 1 when the send finished or started. The name and room checks run
// before the per-mode checks and the handshake, and only then is the send engine chosen.
int File::FUNC43_EXECUTE() {
  // In automation the name checked is the part of Com_Path after the last slash.
  if (Automation()) Text1.SetText(After_Last_Slash(state_.Com_Path));
  if (!common::FileName_Check(Text1.Text())) {
    if (Automation())
      state_.Com_Err_Msg = common::msg::kFileNameError;
    else
      Box(common::msg::kFileNameError, platform::kMbCritical, "File Load");
    return 0;
  }
  if (!Check_File_Full()) return 0;

  // Every exit through out turns a pending asynchronous marker (61) into 255.
  auto out = [this](int result) {
    if (state_.Async_Id == 61) state_.Async_Id = 255;
    return result;
  };
  std::string path;
  if (Automation()) {
    path = state_.Com_Path;
    std::error_code ec;
    bool ok = false;
    // The first failing check sets the error message. The handshake runs only when the name is
    // ASCII and the file exists.
    if (!common::Ascii_Check(Text1.Text()))
      state_.Com_Err_Msg = common::msg::kDoubleByteName;
    else if (!fs::is_regular_file(path, ec))
      state_.Com_Err_Msg = common::msg::kFileNotFound;
    else
      ok = Handshake_Before(platform::kMbExclamation);
    if (!ok) {
      Unload();
      return out(0);
    }
  } else {
    Select_Target_Node();
    const std::string name = common::Trim(Text1.Text());
    if (name.empty()) {
      Box("File Name ?", platform::kMbCritical, "File Send");
      return out(0);
    }
    path = Host_Path(name);
    if (!Send_File_Checks(path, name)) return out(0);
    // The question names the list the copy goes into, the one the room
    // check counted.
    params::ParamTabs& tabs = app_.remote();
    platform::ListBox& list = state_.Ctrl_Area ? tabs.R_list : tabs.PC_file;
    // Only the first case-insensitive match asks the question. Cancel leaves with 0 before any
    // handshake.
    for (int i = 0; i < list.ListCount(); ++i) {
      if (!Same_Text(list.List(i), name)) continue;
      if (app_.boxes().Show(Host_Path(name) + "\rOver Write ?",
                            platform::kMbExclamation | platform::kMbOkCancel,
                            "File Save") != platform::kIdOk)
        return out(0);
      break;
    }
    if (!Handshake_Before(platform::kMbExclamation)) return out(0);
  }

  const params::ParamImages& images = app_.images();
  // Binary needs valid module info, an Ethernet link, and a module version of at least 0x100 or
  // device generation exactly 1. Cm_Binary accepts any generation of 1 or more.
  const bool binary =
      images.ModInfo_Valid && Ethernet() && (Module_Ver() >= 0x100 || images.Dev_Gen == 1);
  // For the two download exec codes, the binary send runs to its end here. Other binary runs start
  // an asynchronous send.
  if (binary && (state_.Exec_Code == common::op::dosfile_download ||
                 state_.Exec_Code == common::op::ctrl_dosfile_download)) {
    engines_.File_bin_Send(path);
  } else if (binary) {
    state_.Async_Id = 61;
    const int result = engines_.File_bin_Send_start(path);
    // With 1 the send is still running: the dialog stays loaded, and FUNC43_EXECUTE_END closes it
    // later. Any other result unloads at once and is returned as is.
    if (result == 1) return 1;
    Unload();
    state_.Async_Id = 255;
    return result;
  } else {
    engines_.File_Send(path);
  }
  state_.Func_Name.clear();
  Unload();
  return out(1);
}

// The ending of a send, reached through the transfer services. Interactive runs clear Async_Id to
// 0, while automation only turns the pending 61 into 255.
void File::FUNC43_EXECUTE_END() {
  state_.Func_Name.clear();
  state_.Para_Edit = 0;
  if (!Automation())
    state_.Async_Id = 0;
  else if (state_.Async_Id == 61)
    state_.Async_Id = 255;
  // A START_ctrl_dosfile_download run switches the control-area selection off afterwards.
  if (state_.Exec_Code == common::op::START_ctrl_dosfile_download) state_.Ctrl_Area = false;
  File_RW_FUNC_4x_end();
  Unload();
}

// Success depends only on whether the device-to-host dialog's OK click left Com_Err_Msg empty.
int File::FUNC4B_EXECUTE() {
  // Its own outcome only, not an earlier run's.
  state_.Com_Err_Msg.clear();
  engines_.MovraFile_File_RW_Click();
  const int result = state_.Com_Err_Msg.empty() ? 1 : 0;
  Unload();
  return result;
}

// Automation checks the file named by Com_Path and always unloads. An interactive run unloads only
// after a send.
int File::FUNC45_EXECUTE() {
  std::string path;
  if (Automation()) {
    path = state_.Com_Path;
    Text1.SetText(After_Last_Slash(path));
    std::error_code ec;
    int result = 0;
    if (!common::Ascii_Check(Text1.Text())) {
      state_.Com_Err_Msg = common::msg::kDoubleByteName;
    } else if (!fs::is_regular_file(path, ec)) {
      state_.Com_Err_Msg = common::msg::kFileNotFound;
    } else if (Handshake_Before(platform::kMbExclamation)) {
      (Cm_Binary() ? engines_.Cm_Bin_Send : engines_.Cm_Send)(path);
      state_.Func_Name.clear();
      result = 1;
    }
    Unload();
    return result;
  }
  const std::string name = common::Trim(Text1.Text());
  if (name.empty()) {
    Box("File Name ?", platform::kMbCritical, "File Send");
    return 0;
  }
  path = Host_Path(name);
  if (!Send_File_Checks(path, name)) return 0;
  if (!Handshake_Before(platform::kMbExclamation)) return 0;
  (Cm_Binary() ? engines_.Cm_Bin_Send : engines_.Cm_Send)(path);
  state_.Func_Name.clear();
  Unload();
  return 1;
}

// True for generation 2 as well, unlike the generation test in FUNC43_EXECUTE.
bool File::Cm_Binary() const {
  const params::ParamImages& images = app_.images();
  return images.ModInfo_Valid && Ethernet() && (Module_Ver() >= 0x100 || images.Dev_Gen >= 1);
}

}  // namespace hostfile
