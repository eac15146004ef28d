// Files between the PC and the programmer for a client: object data in and
// out, the programmer's file area in and out, the control module, and the
// parameter file, each through the host-file dialog the operator uses.
#include <cstdlib>
#include <string>

#include "automation/methods.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/file.h"
#include "hostfile/movra_file.h"
#include "link/link.h"
#include "params/fields.h"
#include "params/receive.h"

namespace automation {

namespace {

constexpr std::int16_t kDoneOther = 255;
constexpr std::int16_t kDataRaw = 21;
constexpr std::int16_t kDataText = 22;
constexpr std::int16_t kAreaBinary = 61;

template <typename Dialog>
void Run_Dialog(Dialog& dlg, bool shown, bool close) {
  if (shown)
    dlg.Show();
  else
    dlg.Load();
  dlg.File_RW_Click();
  if (shown && close && dlg.IsLoaded()) dlg.Unload();
}

}  // namespace

void Methods::Host_File_Run(bool movra_file, bool close) {
  if (movra_file)
    Run_Dialog(app_.forms().Get<hostfile::MovraFile>(), st_.Disp_Mode, close);
  else
    Run_Dialog(app_.forms().Get<hostfile::File>(), st_.Disp_Mode, close);
}

// Host paths keep their case: on this system another case names another
// file.
namespace {

bool Path_Gate(common::ProgramState& st) {
  if (!st.Com_Path.empty() && !common::Has_Control(st.Com_Path)) return true;
  st.Com_Err_Msg = common::msg::kFileNotFound;
  return false;
}

}  // namespace

bool Methods::file_download(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::file_download);
  st_.Com_Path = args[0].s;
  if (Link_Gate() && Module_Gate() && Path_Gate(st_)) {
    st_.Func_Name = "FUNC 41";
    Host_File_Run(false, false);
    params::ParamImages& im = app_.images();
    im.Prm_Blk1.Set(params::blk1::Cur_File, std::string(params::blk1::Cur_File.chars(), '0'));
    im.Prm_Blk2.Set(params::blk2::Cur_Path, std::string(params::blk2::Cur_Path.chars(), '0'));
    hostfile::File& dlg = app_.forms().Get<hostfile::File>();
    if (st_.Disp_Mode && dlg.IsLoaded()) dlg.Unload();
  }
  st_.Read_State = 1;
  return Finish();
}

bool Methods::START_file_download(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::START_file_download);
  // The dialog marks a hand-off itself; anything else has ended on return.
  st_.Async_Id = 0;
  st_.Com_Path = args[0].s;
  if (st_.Comm_Type == devlink::kRs232c) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
  } else if (Link_Gate() && Module_Gate() && Path_Gate(st_)) {
    st_.Func_Name = "FUNC 41";
    Host_File_Run(false, false);
    params::ParamImages& im = app_.images();
    im.Prm_Blk1.Set(params::blk1::Cur_File, std::string(params::blk1::Cur_File.chars(), '0'));
    im.Prm_Blk2.Set(params::blk2::Cur_Path, std::string(params::blk2::Cur_Path.chars(), '0'));
  }
  st_.Read_State = 1;
  const bool handed_off = st_.Async_Id == kDataRaw || st_.Async_Id == kDataText;
  if (st_.Com_Err_Msg.empty()) {
    if (!handed_off) {
      st_.Exec_Code = 0;
      st_.Async_Id = kDoneOther;
    }
    return true;
  }
  st_.Exec_Code = 0;
  st_.Async_Id = kDoneOther;
  return false;
}

int Methods::Pre_Refresh() {
  if (st_.Read_State == 2) return mainwin::kCheckOk;
  st_.Full_Refresh = true;
  const int check = app_.remote().COMM_TEST_GO();
  if (check == mainwin::kCheckFailed) Link_Failure_State();
  return check;
}

bool Methods::file_upload(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  // Claimed before the check, so that its failure is the client's text.
  Claim(common::op::file_upload);
  const int check = Pre_Refresh();
  if (check == mainwin::kCheckPendingFailed) st_.Full_Refresh = false;
  if (check != mainwin::kCheckOk) {
    if (st_.Com_Err_Msg.empty() && check == mainwin::kCheckFailed)
      st_.Com_Err_Msg = common::msg::kNotConnected01;
    st_.Exec_Code = 0;
    return false;
  }
  st_.Exec_Code = common::op::file_upload;
  st_.Com_Err_Msg.clear();
  st_.Com_Path = args[0].s;
  if (Link_Gate() && Module_Gate() && Path_Gate(st_)) {
    st_.Func_Name = "FUNC 42";
    Host_File_Run(false, true);
  }
  const bool ok = Finish();
  st_.Full_Refresh = st_.Com_Display;
  return ok;
}

bool Methods::parameter_upload(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  const std::int16_t entry_state = st_.Read_State;
  Claim(common::op::parameter_upload);
  const int check = Pre_Refresh();
  if (check == mainwin::kCheckPendingFailed) {
    st_.Full_Refresh = false;
    st_.Exec_Code = 0;
    return false;
  }
  st_.Full_Refresh = false;
  st_.Exec_Code = common::op::parameter_upload;
  st_.Com_Err_Msg.clear();
  st_.Com_Path = args[0].s;
  if (Link_Gate()) {
    app_.receiver().No_Info_Read = true;
    if (Module_Gate() && Path_Gate(st_)) {
      st_.Func_Name = "FUNC 62";
      Host_File_Run(false, true);
    }
    app_.receiver().No_Info_Read = false;
  }
  const bool ok = st_.Com_Err_Msg.empty();
  if (ok && entry_state != 3) st_.Read_State = 2;
  Finish();
  st_.Full_Refresh = st_.Com_Display;
  return ok;
}

bool Methods::dosfile_download(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::dosfile_download);
  st_.Com_Path = args[0].s;
  if (Link_Gate() && Module_Gate()) {
    if (!app_.images().ModInfo_Valid) {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else if (Path_Gate(st_)) {
      st_.Func_Name = "FUNC 43";
      Host_File_Run(false, true);
    }
  }
  return Finish();
}

bool Methods::START_dosfile_download(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::START_dosfile_download);
  st_.Async_Id = 0;
  st_.Com_Path = args[0].s;
  if (st_.Comm_Type == devlink::kRs232c) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
  } else if (Link_Gate() && Module_Gate()) {
    if (!app_.images().ModInfo_Valid) {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else if (Path_Gate(st_)) {
      st_.Func_Name = "FUNC 43";
      Host_File_Run(false, false);
    }
  }
  const bool handed_off = st_.Async_Id == kAreaBinary;
  if (st_.Com_Err_Msg.empty()) {
    // A hex-record send, or a binary one the device cannot take handed
    // off, has ended already: nothing else would give the code back.
    if (!handed_off) {
      st_.Exec_Code = 0;
      st_.Async_Id = kDoneOther;
    }
    return true;
  }
  st_.Exec_Code = 0;
  st_.Async_Id = kDoneOther;
  return false;
}

bool Methods::dosfile_upload(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::dosfile_upload);
  st_.Com_Path = args[0].s;
  if (app_.images().Dev_Gen == 2) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
  } else if (Link_Gate() && Module_Gate()) {
    if (!app_.images().ModInfo_Valid) {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else if (Path_Gate(st_)) {
      st_.Func_Name = "FUNC 44";
      Host_File_Run(true, true);
    }
  }
  return Finish();
}

bool Methods::control_module_download(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::control_module_download);
  st_.Com_Path = args[0].s;
  const params::ParamImages& im = app_.images();
  if (Link_Gate()) {
    const std::string kind = im.Mod_Info.Get(params::info::Dev_Kind);
    const char letter = static_cast<char>(std::strtol(kind.c_str(), nullptr, 16));
    if (!im.ModInfo_Valid) {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else if (im.Dev_Gen == 1 && letter == 'D' &&
               common::ByteToMoji(im.Mod_Info.Get(params::info::Mod_Path)).empty()) {
      st_.Com_Err_Msg = common::msg::kModuleUndefined;
    } else if (Path_Gate(st_)) {
      st_.Full_Refresh = false;
      st_.Func_Name = "FUNC 45";
      Host_File_Run(false, true);
    }
  }
  const bool ok = Finish();
  st_.Read_State = 1;
  st_.Full_Refresh = st_.Com_Display;
  return ok;
}

bool Methods::parameter_download(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::parameter_download);
  st_.Com_Path = args[0].s;
  if (Link_Gate() && Module_Gate() && Path_Gate(st_)) {
    st_.Full_Refresh = false;
    st_.Func_Name = "FUNC 61";
    Host_File_Run(false, true);
  }
  const bool ok = Finish();
  st_.Read_State = 1;
  st_.Full_Refresh = st_.Com_Display;
  return ok;
}

}  // namespace automation
