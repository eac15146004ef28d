// QIM folders and log files for a client: a host QIM folder into the
// programmer and back, the current QIM folder's names and versions, and the
// programmer's log files saved to the host and purged.
//
// Host folders keep their case: on this system an upper-cased path names
// another folder.
#include <cstdlib>
#include <string>

#include "automation/methods.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/file.h"
#include "hostfile/movra_file.h"
#include "hostfile/qim.h"
#include "link/link.h"
#include "params/fields.h"
#include "scripts/log_purge.h"

namespace automation {

namespace op = common::op;

namespace {

// Firmware thresholds written in hex; Firmware_Gate compares them against the hex reading of the
// device's Pramble_Ver text.
constexpr double kQimFirmware = 0x1270;
constexpr double kLogFirmware = 0x1300;

// Loaded for the handler; shown (not modal) when the client asked for the
// windows.
void Host(platform::Form& dlg, bool shown) {
  if (shown)
    dlg.Show();
  else
    dlg.Load();
}

// "0370" gives "3.70", "1205" "12.05".
std::string Version_Text(const std::string& v) {
  // Texts shorter than four characters come back as given. Longer ones keep their first two and
  // last two characters, so "12345" gives "12.45".
  if (v.size() < 4) return v;
  return std::to_string(std::atoi(v.substr(0, 2).c_str())) + "." + v.substr(v.size() - 2);
}

}  // namespace

// Leaves kNotSupport for the caller when the device's version is below the threshold. A device at
// kQimFirmware passes the QIM methods but not the log ones, which need the higher kLogFirmware.
bool Methods::Firmware_Gate(double version) {
  if (common::HexToDbl(app_.images().Mod_Info.Get(params::info::Pramble_Ver)) >= version)
    return true;
  st_.Com_Err_Msg = common::msg::kNotSupport;
  return false;
}

bool Methods::QIM_folder_load(std::vector<Value>& a) {
  if (!Busy_Gate()) return false;
  Claim(op::QIM_folder_load);
  st_.Com_Path = a[0].s;
  if (st_.Comm_Type == devlink::kRs232c)
    st_.Com_Err_Msg = common::msg::kNotSupport;
  else if (Link_Gate() && Firmware_Gate(kQimFirmware)) {
    // The dialog refuses names it could not send, and the empty path.
    if (const char* why = st_.Com_Path.empty()
                              ? nullptr
                              : Host_Path_Refusal(st_.Com_Path, common::msg::kFolderNotFound)) {
      st_.Com_Err_Msg = why;
      return Finish();
    }
    st_.Func_Name = "FUNC B7";
    hostfile::File& dlg = app_.forms().Get<hostfile::File>();
    Host(dlg, st_.Disp_Mode);
    dlg.File_RW_Click();
  }
  return Finish();
}

bool Methods::QIM_folder_save(std::vector<Value>& a) {
  if (!Busy_Gate()) return false;
  Claim(op::QIM_folder_save);
  st_.Com_Path = a[0].s;
  st_.Com_Path2 = a[1].s;
  if (st_.Comm_Type == devlink::kRs232c)
    st_.Com_Err_Msg = common::msg::kNotSupport;
  else if (Link_Gate() && Firmware_Gate(kQimFirmware)) {
    // Only the second argument, the host folder, is checked here; the first is stored in Com_Path
    // as given.
    if (const char* why = Host_Path_Refusal(st_.Com_Path2, common::msg::kFolderPathError)) {
      st_.Com_Err_Msg = why;
      return Finish();
    }
    // Func_Name is set before the click because the same MovraFile form serves the QIM save, the
    // single log upload and the all-log save, each under its own name.
    st_.Func_Name = "FUNC B8";
    hostfile::MovraFile& dlg = app_.forms().Get<hostfile::MovraFile>();
    Host(dlg, st_.Disp_Mode);
    dlg.File_RW_Click();
  }
  return Finish();
}

bool Methods::get_currentqim_info(std::vector<Value>& a) {
  if (!Busy_Gate()) return false;
  Claim(op::get_currentqim_info);
  if (Link_Gate()) {
    st_.Full_Refresh = true;
    mainwin::Remote& r = app_.remote();
    r.SetMousePointer(platform::kPointerHourglass);
    // The client's form of the check: its failure is the client's text,
    // never a box on the operator's screen.
    r.Comm_Test_For_Client();
    r.SetMousePointer(platform::kPointerDefault);
    // These checks run only after a good link check. A module with no path means no QIM folder is
    // selected, and a zero module version means the module is undefined.
    if (st_.Com_Err_Msg.empty()) {
      const params::ParamImages& im = app_.images();
      if (common::ByteToMoji(im.Mod_Info.Get(params::info::Mod_Path)).empty())
        st_.Com_Err_Msg = common::msg::kQimNotSelected;
      else if (common::HexToDbl(im.Mod_Info.Get(params::info::Module_Ver)) == 0)
        st_.Com_Err_Msg = common::msg::kModuleUndefined;
    }
  }
  // Any failure, including the link gate's, clears all five out arguments, so the client never
  // reads values left from an earlier call.
  if (!st_.Com_Err_Msg.empty()) {
    for (int i = 0; i < 5; ++i) a[static_cast<std::size_t>(i)].s.clear();
  } else {
    const params::ParamImages& im = app_.images();
    a[0].s = common::ByteToMoji(im.Prm_Blk1.Get(params::blk1::Cm_Name));
    a[1].s = Version_Text(im.Mod_Info.Get(params::info::Module_Ver));
    a[2].s = common::ByteToMoji(im.Prm_Blk1.Get(params::blk1::MP_NM));
    a[3].s = common::ByteToMoji(im.Prm_Blk1.Get(params::blk1::Prm_Ver));
    // The current path comes from the second block on any nonzero generation, and from the first
    // block's file name on generation 0.
    a[4].s = common::ByteToMoji(im.Dev_Gen != 0 ? im.Prm_Blk2.Get(params::blk2::Cur_Path)
                                                : im.Prm_Blk1.Get(params::blk1::Cur_File));
  }
  return Finish();
}

bool Methods::logfile_upload(std::vector<Value>& a) {
  if (!Busy_Gate()) return false;
  Claim(op::logfile_upload);
  st_.Com_Path = a[0].s;
  if (Link_Gate() && Firmware_Gate(kLogFirmware)) {
    if (const char* why = Save_Path_Refusal(st_.Com_Path)) {
      st_.Com_Err_Msg = why;
    } else {
      st_.Func_Name = "FUNC CA4";
      hostfile::MovraFile& dlg = app_.forms().Get<hostfile::MovraFile>();
      Host(dlg, st_.Disp_Mode);
      dlg.File_RW_Click();
      // Only a shown form is unloaded afterwards; a hidden one stays loaded for the next call.
      if (st_.Disp_Mode && dlg.IsLoaded()) dlg.Unload();
    }
  }
  return Finish();
}

bool Methods::logfile_allupload(std::vector<Value>& a) {
  if (!Busy_Gate()) return false;
  Claim(op::logfile_allupload);
  st_.Com_Path = a[0].s;
  if (Link_Gate() && Firmware_Gate(kLogFirmware)) {
    // An empty folder is refused as not found before the host path check runs.
    if (st_.Com_Path.empty()) {
      st_.Com_Err_Msg = common::msg::kFileNotFound;
    } else if (const char* why = Host_Path_Refusal(st_.Com_Path, common::msg::kFolderPathError)) {
      st_.Com_Err_Msg = why;
    } else {
      st_.Func_Name = "SAVE ALL LOG";
      hostfile::MovraFile& dlg = app_.forms().Get<hostfile::MovraFile>();
      Host(dlg, st_.Disp_Mode);
      bool result = true;
      hostfile::Save_AllLogFiles(dlg, result);
      if (st_.Disp_Mode && dlg.IsLoaded()) dlg.Unload();
    }
  }
  return Finish();
}

bool Methods::logfile_purge(std::vector<Value>& a) {
  if (!Busy_Gate()) return false;
  Claim(op::logfile_purge);
  // Unlike the host paths above, the log file name is upper-cased before its check: "log1" is sent
  // as "LOG1".
  st_.Com_Path = common::Upper(a[0].s);
  if (Link_Gate() && Firmware_Gate(kLogFirmware)) {
    if (const char* why = Name_Refusal(st_.Com_Path, common::msg::kFileNotFound)) {
      st_.Com_Err_Msg = why;
    } else {
      scripts::frmPurgeLogFile& dlg = app_.forms().Get<scripts::frmPurgeLogFile>();
      Host(dlg, st_.Disp_Mode);
      // In shown mode, the hourglass and the disabled Purge and Cancel buttons keep the operator
      // from starting or cancelling while the client's purge runs.
      if (st_.Disp_Mode) {
        dlg.SetMousePointer(platform::kPointerHourglass);
        dlg.cmdPurge.SetEnabled(false);
        dlg.cmdCancel.SetEnabled(false);
      }
      bool ok = false;
      dlg.FCA5_Exec(st_.Com_Path, ok);
      // Unloaded afterwards in both display modes, unlike the log uploads.
      if (dlg.IsLoaded()) dlg.Unload();
    }
  }
  return Finish();
}

bool Methods::logfile_allpurge(std::vector<Value>&) {
  if (!Busy_Gate()) return false;
  Claim(op::logfile_allpurge);
  if (Link_Gate() && Firmware_Gate(kLogFirmware)) {
    mainwin::Remote& r = app_.remote();
    // With windows shown, the keys are switched off and the hourglass set for the purge, then
    // restored in reverse order after it.
    if (st_.Disp_Mode) {
      r.SetMousePointer(platform::kPointerHourglass);
      r.Key_onoff(0);
    }
    app_.link().FCA6_Exec();
    if (st_.Disp_Mode) {
      r.Key_onoff(1);
      r.SetMousePointer(platform::kPointerDefault);
    }
  }
  return Finish();
}

}  // namespace automation
