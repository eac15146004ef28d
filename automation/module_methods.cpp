// Control modules and the control area for a client: select (to its end,
// handed off, or in two phases), create, delete and copy a module, host
// files in and out of the control area, purges, and the area's format.
#include <string>

#include "automation/methods.h"
#include "common/messages.h"
#include "common/text.h"
#include "devfiledlg/func123.h"
#include "devfunc/transfers.h"
#include "hostfile/file.h"
#include "hostfile/movra_file.h"
#include "link/link.h"
#include "params/fields.h"
#include "params/rates.h"
#include "params/receive.h"

namespace automation {

namespace {

constexpr const char* kNotExecute = "Not Execute";
constexpr std::int16_t kSelectHandOff = 31;
constexpr int kFormatTypeVersion = 1239;

}  // namespace

// Passes only first-generation devices whose kind letter is set and is not 'P'. On a refusal it
// leaves kNotSupport in Com_Err_Msg, which the caller's Finish or hand-off check then reports.
bool Methods::Module_Device_Gate() {
  const params::ParamImages& im = app_.images();
  const char letter = params::Dev_Kind_Letter(im);
  // A kind that is no character code is no module device either.
  if (im.Dev_Gen == 1 && letter != '\0' && letter != 'P') return true;
  st_.Com_Err_Msg = common::msg::kNotSupport;
  return false;
}

// Drives the module form as if the operator had pressed OK. Path and mode are filled in first so
// that the click handler acts on this call's name and operation.
void Methods::Module_Dialog(const std::string& mode) {
  devfiledlg::FUNC123& f = app_.forms().Get<devfiledlg::FUNC123>();
  f.Load();
  f.filename.SetText(st_.Com_Path);
  f.MODE.SetCaption(mode);
  f.FL_OK_Click();
}

// Shared body of the five single-call module methods: the gates, the name check, then the form run
// inside Ctrl_Area, with the outcome taken from Finish. read_state is written after Finish, and -1
// leaves Read_State alone. So create_module and copy_module keep it, select and delete set 1, and
// purge sets 3.
bool Methods::Module_Method(std::int16_t code, const std::string& mode, const std::string& data,
                            bool definition_gate, int read_state) {
  if (!Busy_Gate()) return false;
  Claim(code);
  // The name is checked and sent upper-cased: "mod1" becomes "MOD1".
  st_.Com_Path = common::Upper(data);
  const bool purge = mode == "Purge";
  if (Link_Gate() && Module_Device_Gate() && (!definition_gate || Module_Gate())) {
    // A purge names a control-area file and is checked as a plain name; every other mode goes
    // through the module-name check.
    if (const char* why = purge ? Name_Refusal(st_.Com_Path, common::msg::kFileNotFound)
                                : Module_Name_Refusal(st_.Com_Path)) {
      st_.Com_Err_Msg = why;
    } else {
      const bool select = mode == "Select";
      // Screen refreshes are held off for the length of a displayed select and turned back on
      // after it.
      if (select && st_.Com_Display) st_.Full_Refresh = false;
      st_.Ctrl_Area = true;
      Module_Dialog(mode);
      st_.Ctrl_Area = false;
      if (select && st_.Com_Display) st_.Full_Refresh = true;
    }
  }
  const bool ok = Finish();
  if (read_state >= 0) st_.Read_State = static_cast<std::int16_t>(read_state);
  return ok;
}

bool Methods::select_module(std::vector<Value>& a) {
  return Module_Method(common::op::select_module, "Select", a[0].s, false, 1);
}
bool Methods::create_module(std::vector<Value>& a) {
  return Module_Method(common::op::create_module, "Create", a[0].s, false, -1);
}
bool Methods::delete_module(std::vector<Value>& a) {
  return Module_Method(common::op::delete_module, "Delete", a[0].s, false, 1);
}
bool Methods::copy_module(std::vector<Value>& a) {
  return Module_Method(common::op::copy_module, "Copy", a[0].s, true, -1);
}
bool Methods::ctrl_file_purge(std::vector<Value>& a) {
  return Module_Method(common::op::ctrl_file_purge, "Purge", a[0].s, false, 3);
}

// Starts a select and returns while the device works. Success leaves the claim and Ctrl_Area held
// for whatever ends the run; every other outcome releases them here.
bool Methods::START_select_module(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::START_select_module);
  st_.Com_Path = common::Upper(args[0].s);
  // Cleared first so that only an Async_Id set during this call's dialog can pass the hand-off
  // test below.
  st_.Async_Id = 0;
  if (st_.Comm_Type == devlink::kRs232c) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
  } else if (Link_Gate() && Module_Device_Gate()) {
    if (const char* why = Module_Name_Refusal(st_.Com_Path)) {
      st_.Com_Err_Msg = why;
    } else {
      if (st_.Com_Display) st_.Full_Refresh = false;
      st_.Ctrl_Area = true;
      Module_Dialog("Select");
      if (st_.Com_Display) st_.Full_Refresh = true;
    }
  }
  st_.Read_State = 1;
  if (st_.Com_Err_Msg.empty() && st_.Async_Id == kSelectHandOff) return true;
  // Refused, failed, or over before any hand-off: nothing else ends it.
  st_.Ctrl_Area = false;
  const bool ok = st_.Com_Err_Msg.empty();
  st_.Exec_Code = 0;
  st_.Async_Id = kDoneOther;
  return ok;
}

// First phase of a two-phase select: it always returns true and keeps the claim, leaving the
// outcome in sel_result_ for select_status. A gate or name refusal is moved out of Com_Err_Msg
// into sel_result_, so the client sees it only from the second phase.
bool Methods::select_module2(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::select_module2);
  st_.Com_Path = common::Upper(args[0].s);
  sel_result_.clear();
  if (!Link_Gate() || !Module_Device_Gate()) {
    sel_result_ = st_.Com_Err_Msg;
    st_.Com_Err_Msg.clear();
    return true;
  }
  if (const char* why = Module_Name_Refusal(st_.Com_Path)) {
    sel_result_ = why;
    return true;
  }
  if (st_.Com_Display) st_.Full_Refresh = false;
  st_.Ctrl_Area = true;
  // Cleared so that the checks after the dialog see only this phase's reply and error.
  st_.Sel_Reply.clear();
  st_.Sel_Err_Msg.clear();
  st_.Sel_Phase = 1;
  Module_Dialog("Select");
  st_.Sel_Phase = 0;
  // A first phase that failed before sending leaves no reply to finish
  // from: its failure is the outcome.
  if (!st_.Com_Err_Msg.empty() && st_.Sel_Reply.empty() && st_.Sel_Err_Msg.empty())
    sel_result_ = st_.Com_Err_Msg;
  return true;
}

// Second phase. With a stored refusal it reports that and drops the claim; otherwise it clicks the
// already loaded form again with Sel_Phase 2 to finish from the first phase's reply. The message,
// empty on success, goes back in args[0].
bool Methods::select_status(std::vector<Value>& args) {
  // Another client's first phase is not this client's to finish.
  if (st_.Exec_Code != common::op::select_module2 || beside_) {
    Note(kNotExecute);
    args[0].s = kNotExecute;
    return false;
  }
  if (!sel_result_.empty()) {
    st_.Com_Err_Msg = sel_result_;
    st_.Ctrl_Area = false;
    st_.Exec_Code = 0;
  } else {
    st_.Sel_Phase = 2;
    app_.forms().Get<devfiledlg::FUNC123>().FL_OK_Click();
    st_.Sel_Phase = 0;
    st_.Ctrl_Area = false;
    if (st_.Com_Display) st_.Full_Refresh = true;
    st_.Exec_Code = 0;
    st_.Read_State = 1;
  }
  args[0].s = st_.Com_Err_Msg;
  return st_.Com_Err_Msg.empty();
}

// Moves a host file into or out of the control area. Only START_ctrl_dosfile_download is handed
// off and leaves the claim held on success; the other two end through Finish.
bool Methods::Ctrl_Host_File(std::int16_t code, bool upload, const std::string& data) {
  const bool handed_off = code == common::op::START_ctrl_dosfile_download;
  if (!Busy_Gate()) return false;
  if (handed_off) st_.Async_Id = devfunc::kAsyncFileBin;
  Claim(code);
  // The host folder keeps its case: another case names another folder here.
  st_.Com_Path = data;
  bool gates = true;
  if (handed_off && st_.Comm_Type == devlink::kRs232c) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
    gates = false;
  }
  if (gates && Link_Gate() && Module_Device_Gate()) {
    // An empty path, or one holding a control character, is refused as not found before either
    // path check runs.
    if (st_.Com_Path.empty() || common::Has_Control(st_.Com_Path)) {
      st_.Com_Err_Msg = common::msg::kFileNotFound;
    } else if (const char* why =
                   upload ? Save_Path_Refusal(st_.Com_Path)
                          : Host_Path_Refusal(st_.Com_Path, common::msg::kFileNotFound)) {
      st_.Com_Err_Msg = why;
    } else {
      st_.Ctrl_Area = true;
      st_.Func_Name = upload ? "FUNC 44" : "FUNC 43";
      // Cleared before the run so that, after it, Async_Id equals kAsyncFileBin only when this run
      // set it, which the test below reads as the hand-off.
      if (handed_off) st_.Async_Id = 0;
      Host_File_Run(upload, !handed_off);
      if (!handed_off) st_.Ctrl_Area = false;
    }
  }
  if (!handed_off) return Finish();
  if (st_.Com_Err_Msg.empty() && st_.Async_Id == devfunc::kAsyncFileBin) return true;
  // Refused, failed, or a send that ended before returning.
  const bool ok = st_.Com_Err_Msg.empty();
  st_.Ctrl_Area = false;
  st_.Exec_Code = 0;
  st_.Async_Id = kDoneOther;
  return ok;
}

bool Methods::ctrl_dosfile_download(std::vector<Value>& a) {
  return Ctrl_Host_File(common::op::ctrl_dosfile_download, false, a[0].s);
}
bool Methods::START_ctrl_dosfile_download(std::vector<Value>& a) {
  return Ctrl_Host_File(common::op::START_ctrl_dosfile_download, false, a[0].s);
}
bool Methods::ctrl_dosfile_upload(std::vector<Value>& a) {
  return Ctrl_Host_File(common::op::ctrl_dosfile_upload, true, a[0].s);
}

// Unlike the other module methods, it claims only after the gates pass. A refusal therefore
// returns false with no Finish and no claim. Read_State is set to 3 either way.
bool Methods::ctrl_file_all_purge(std::vector<Value>&) {
  if (!Busy_Gate()) return false;
  bool ok = false;
  if (Link_Gate() && Module_Device_Gate()) {
    Claim(common::op::ctrl_file_all_purge);
    st_.Ctrl_Area = true;
    app_.remote().R_all_del_Click();
    st_.Ctrl_Area = false;
    ok = Finish();
  }
  st_.Read_State = 3;
  return ok;
}

// Gate refusals here return before Claim and skip Finish. The newer form needs a Pramble_Ver that,
// read as decimal, is at least kFormatTypeVersion, and it takes the client's format number. The
// older form always uses 0 and runs inside Ctrl_Area.
bool Methods::Module_Format(std::int16_t code, bool newer, std::int32_t mode) {
  if (!Busy_Gate()) return false;
  const params::ParamImages& im = app_.images();
  if (!Link_Gate()) return false;
  if (im.Dev_Gen != 1 && im.Dev_Gen != 2) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
    return false;
  }
  if (newer &&
      params::Ver_Decimal(im.Mod_Info.Get(params::info::Pramble_Ver)) < kFormatTypeVersion) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
    return false;
  }
  if (mode < 0) {
    // No format of that number: nothing to ask the device.
    st_.Com_Err_Msg = common::msg::kIrregular;
    return false;
  }
  Claim(code);
  int format_mode = mode;
  // old_form is 1 for the older form and 0 for the newer one.
  int old_form = newer ? 0 : 1;
  if (!newer) st_.Ctrl_Area = true;
  // A format driver that was never installed is reported as an unsupported device rather than as a
  // silent success.
  if (drives_.CM_Format_Exec)
    drives_.CM_Format_Exec(format_mode, old_form);
  else
    st_.Com_Err_Msg = common::msg::kNotSupport;
  if (!newer) st_.Ctrl_Area = false;
  const bool ok = Finish();
  st_.Read_State = 1;
  return ok;
}

bool Methods::control_module_format(std::vector<Value>&) {
  return Module_Format(common::op::control_module_format, false, 0);
}
bool Methods::control_module_format2(std::vector<Value>& a) {
  return Module_Format(common::op::control_module_format2, true, a[0].i);
}

}  // namespace automation
