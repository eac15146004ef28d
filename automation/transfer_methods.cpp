// Files between the PC and the programmer for a client: object data in and
// out, the programmer's file area in and out, the control module, and the
// parameter file, each through the host-file dialog the operator uses.
#include <functional>
#include <string>

#include "automation/methods.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "devfunc/transfers.h"
#include "hostfile/file.h"
#include "hostfile/movra_file.h"
#include "link/link.h"
#include "params/fields.h"
#include "params/receive.h"
#include "platform/userdir.h"

namespace automation {

namespace {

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
// file. A save names the device file last; that part is the device's.
namespace {

// The client's host path: "100:File not found." when empty or holding a
// control character, else unusable for a path this system does not take; a
// save's path also names an existing folder and a device name.
bool Path_Gate(common::ProgramState& st, const std::string& path, bool save = false,
               const char* unusable = common::msg::kFileNotFound) {
  const char* why = save                                        ? Save_Path_Refusal(path)
                    : path.empty() || common::Has_Control(path) ? common::msg::kFileNotFound
                                                                : Host_Path_Refusal(path, unusable);
  if (!why) return true;
  st.Com_Err_Msg = why;
  return false;
}

// A host file written from the device: refused with unusable, before any
// traffic, where its path names no plain file.
bool Target_Gate(common::ProgramState& st, const std::string& path, const char* unusable) {
  if (!platform::HostTargetError(path)) return true;
  st.Com_Err_Msg = unusable;
  return false;
}

// A first-generation "D" device whose module information names no module
// path.
bool No_Module_Path(const params::ParamImages& im) {
  return im.Dev_Gen == 1 && params::Dev_Kind_Letter(im) == 'D' &&
         common::ByteToMoji(im.Mod_Info.Get(params::info::Mod_Path)).empty();
}

// The current file and path of the parameter blocks cleared after a
// download of object data.
void No_Current_File(params::ParamImages& im) {
  im.Prm_Blk1.Set(params::blk1::Cur_File, std::string(params::blk1::Cur_File.chars(), '0'));
  im.Prm_Blk2.Set(params::blk2::Cur_Path, std::string(params::blk2::Cur_Path.chars(), '0'));
}

// A START_ method's end: a run handed off keeps its code for END_status;
// any other leaves the done marker and gives the code back.
bool Started_End(common::ProgramState& st, bool handed_off) {
  const bool ok = st.Com_Err_Msg.empty();
  if (!ok || !handed_off) {
    st.Exec_Code = 0;
    st.Async_Id = kDoneOther;
  }
  return ok;
}

}  // namespace

// How one host transfer differs from the others. Host_Transfer runs the
// gates in the order the fields stand.
struct Methods::HostTransfer {
  std::int16_t code;
  const char* func;  // Func_Name for the dialog's run
  // A START_ method: Async_Id cleared (the dialog marks a hand-off
  // itself), and refused on RS-232C.
  bool started = false;
  bool not_on_gen2 = false;  // the area is not on a second-generation device
  bool module_gate = true;
  bool module_info = false;  // refused without a valid module information
  // Refused on a first-generation "D" device with no module path.
  bool module_path = false;
  bool no_refresh = false;  // Full_Refresh off for the run
  bool movra_file = false;
  bool close = true;
  std::function<void()> after = {};  // once the dialog ran
};

bool Methods::Host_Transfer(const HostTransfer& t, const std::string& path) {
  if (!Busy_Gate()) return false;
  Claim(t.code);
  if (t.started) st_.Async_Id = 0;
  st_.Com_Path = path;
  const params::ParamImages& im = app_.images();
  if ((t.started && st_.Comm_Type == devlink::kRs232c) || (t.not_on_gen2 && im.Dev_Gen == 2)) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
  } else if (Link_Gate() && (!t.module_gate || Module_Gate())) {
    if (t.module_info && !im.ModInfo_Valid) {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else if (t.module_path && No_Module_Path(im)) {
      st_.Com_Err_Msg = common::msg::kModuleUndefined;
    } else if (Path_Gate(st_, st_.Com_Path, t.movra_file)) {
      if (t.no_refresh) st_.Full_Refresh = false;
      st_.Func_Name = t.func;
      Host_File_Run(t.movra_file, t.close);
      if (t.after) t.after();
    }
  }
  return true;
}

bool Methods::file_download(std::vector<Value>& args) {
  const auto after = [this] {
    No_Current_File(app_.images());
    hostfile::File& dlg = app_.forms().Get<hostfile::File>();
    if (st_.Disp_Mode && dlg.IsLoaded()) dlg.Unload();
  };
  if (!Host_Transfer(
          {.code = common::op::file_download, .func = "FUNC 41", .close = false, .after = after},
          args[0].s))
    return false;
  st_.Read_State = 1;
  return Finish();
}

bool Methods::START_file_download(std::vector<Value>& args) {
  if (!Host_Transfer({.code = common::op::START_file_download,
                      .func = "FUNC 41",
                      .started = true,
                      .close = false,
                      .after = [this] { No_Current_File(app_.images()); }},
                     args[0].s))
    return false;
  st_.Read_State = 1;
  return Started_End(
      st_, st_.Async_Id == devfunc::kAsyncProBin || st_.Async_Id == devfunc::kAsyncProText);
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
  // The host file is refused before the refresh talks to the programmer.
  if (!Path_Gate(st_, args[0].s, false, common::msg::kFileAccessError) ||
      !Target_Gate(st_, args[0].s, common::msg::kFileAccessError))
    return Finish();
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
  if (Link_Gate() && Module_Gate()) {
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
  if (!Path_Gate(st_, args[0].s, false, common::msg::kFileAccessError) ||
      !Target_Gate(st_, args[0].s, common::msg::kFileAccessError))
    return Finish();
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
    if (Module_Gate()) {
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
  if (!Host_Transfer({.code = common::op::dosfile_download, .func = "FUNC 43", .module_info = true},
                     args[0].s))
    return false;
  return Finish();
}

bool Methods::START_dosfile_download(std::vector<Value>& args) {
  if (!Host_Transfer({.code = common::op::START_dosfile_download,
                      .func = "FUNC 43",
                      .started = true,
                      .module_info = true,
                      .close = false},
                     args[0].s))
    return false;
  // A hex-record send, or a binary one the device cannot take handed off,
  // has ended already: nothing else would give the code back.
  return Started_End(st_, st_.Async_Id == devfunc::kAsyncFileBin);
}

bool Methods::dosfile_upload(std::vector<Value>& args) {
  if (!Host_Transfer({.code = common::op::dosfile_upload,
                      .func = "FUNC 44",
                      .not_on_gen2 = true,
                      .module_info = true,
                      .movra_file = true},
                     args[0].s))
    return false;
  return Finish();
}

bool Methods::control_module_download(std::vector<Value>& args) {
  if (!Host_Transfer({.code = common::op::control_module_download,
                      .func = "FUNC 45",
                      .module_gate = false,
                      .module_info = true,
                      .module_path = true,
                      .no_refresh = true},
                     args[0].s))
    return false;
  const bool ok = Finish();
  st_.Read_State = 1;
  st_.Full_Refresh = st_.Com_Display;
  return ok;
}

bool Methods::parameter_download(std::vector<Value>& args) {
  if (!Host_Transfer(
          {.code = common::op::parameter_download, .func = "FUNC 61", .no_refresh = true},
          args[0].s))
    return false;
  const bool ok = Finish();
  st_.Read_State = 1;
  st_.Full_Refresh = st_.Com_Display;
  return ok;
}

}  // namespace automation
