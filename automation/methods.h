// The version-11 behaviour of the automation methods: the busy gate, the
// claim of the operation code, the gates, the driven handler and the result
// rule, on the program-wide state of the application.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/table.h"
#include "common/claim.h"
#include "mainwin/application.h"

namespace scripts {
class UnivCmd;
}
namespace devfs {
class Folders;
class QsvCommands;
}  // namespace devfs

namespace automation {

inline constexpr const char* kBusy = "Busy";
// The done marker a finished run leaves in Async_Id for its client (the
// device functions and the second universal command have their own).
inline constexpr std::int16_t kDoneOther = 255;

// Whether a device file name (blanks around it ignored) matches a client's
// pattern: "*" any run, "?" any one character, everything else itself,
// without regard to case.
bool File_Pattern_Match(std::string_view pattern, std::string_view name);

// A client's arguments, checked before anything goes to the device: each
// gives nullptr when the argument may go, else the text to refuse it with.
//
// A device file name: refusal when empty or no name one folder entry can
// carry (FileName_Check), too_long (refusal when not given) when longer than
// the device holds.
const char* Name_Refusal(std::string_view name, const char* refusal,
                         const char* too_long = nullptr);
// A module name (upper case) on a module device, as the module dialog
// completes it with ".QIM".
const char* Module_Name_Refusal(std::string_view name);
// The host path of a device file saved on the host: an absolute path of an
// existing host folder, "/" and a name the device could hold. The path is
// left as given.
const char* Save_Path_Refusal(const std::string& path);
// A client's pattern of device file names: refused with "100:File not
// found." when it holds a control character or is longer than any name the
// device holds.
const char* Pattern_Refusal(std::string_view pattern);
// A client's host path, to read or to write: refusal (the method's text for a
// path it cannot use) when it is not absolute, the empty path included, or
// this system cannot name it.
const char* Host_Path_Refusal(std::string_view path, const char* refusal);

// What the methods drive that lives outside the application object; wired
// by the program. A stand-in fails as the driven routine reports failures.
struct MethodDrives {
  // The control-module format (mode 0 FAT16, else FAT32; old_form non-zero:
  // the older command without a type).
  std::function<bool(int& mode, int& old_form)> CM_Format_Exec;
};

class Methods {
 public:
  explicit Methods(mainwin::Application& app);
  Methods(const Methods&) = delete;
  Methods& operator=(const Methods&) = delete;

  mainwin::Application& app() { return app_; }
  MethodDrives& drives() { return drives_; }
  const std::vector<std::string>& Com_File_List() const { return com_file_list_; }

  // Runs one version-11 method. An exception out of the driven code releases
  // the operation code, leaves a numbered text and is passed on.
  bool Run(const MethodEntry& method, std::vector<Value>& args);
  // The same for a client (the bus connection whose object is called): the
  // text and the uncollected end of an operation stay with the client that
  // started it; another client's calls neither read nor take them. The
  // client is a copy: a release during the call may end its object.
  bool Run(const MethodEntry& method, std::vector<Value>& args, std::string client);

  // The program is ending: every call is refused at once, nothing sent.
  bool Ending() const { return st_.Ending; }

  // The text status reports now: a refusal during a client's running
  // operation reads "Busy" until that operation releases its code, without
  // touching the operation's own text.
  std::string Status_Text() const;
  // The text status reports now to the client.
  std::string Status_Text(const std::string& client) const;
  // The client left: nothing it left behind is kept for it any more.
  void Forget_Client(const std::string& client);
  // How many records of texts and ends are kept for clients.
  std::size_t Client_Records() const { return results_.size() + ends_.size(); }

  // --- conventions ---
  bool status(std::vector<Value>& args);
  bool display_type(std::vector<Value>& args);
  // --- link setup ---
  bool com_check(std::vector<Value>& args);
  bool set_rs232c_parameter(std::vector<Value>& args);
  // --- device functions ---
  bool device_erase(std::vector<Value>& args);
  bool program(std::vector<Value>& args);
  bool read(std::vector<Value>& args);
  bool epr(std::vector<Value>& args);
  bool copy(std::vector<Value>& args);
  bool blank(std::vector<Value>& args);
  bool START_device_erase(std::vector<Value>& args);
  bool START_program(std::vector<Value>& args);
  bool START_read(std::vector<Value>& args);
  bool START_epr(std::vector<Value>& args);
  bool START_copy(std::vector<Value>& args);
  bool START_blank(std::vector<Value>& args);
  bool END_status(std::vector<Value>& args);
  // --- buffer ---
  bool check_qsm(std::vector<Value>& args);
  bool request_sum(std::vector<Value>& args);
  bool block_store(std::vector<Value>& args);
  bool buffer_clear(std::vector<Value>& args);
  bool START_buffer_clear(std::vector<Value>& args);
  // --- device files ---
  bool file_load(std::vector<Value>& args);
  bool file_purge(std::vector<Value>& args);
  bool START_file_purge(std::vector<Value>& args);
  bool file_select(std::vector<Value>& args);
  bool file_all_purge(std::vector<Value>& args);
  // --- host transfers ---
  bool file_download(std::vector<Value>& args);
  bool START_file_download(std::vector<Value>& args);
  bool file_upload(std::vector<Value>& args);
  bool dosfile_download(std::vector<Value>& args);
  bool START_dosfile_download(std::vector<Value>& args);
  bool dosfile_upload(std::vector<Value>& args);
  bool control_module_download(std::vector<Value>& args);
  bool parameter_download(std::vector<Value>& args);
  bool parameter_upload(std::vector<Value>& args);
  // --- control modules ---
  bool select_module(std::vector<Value>& args);
  bool START_select_module(std::vector<Value>& args);
  bool create_module(std::vector<Value>& args);
  bool delete_module(std::vector<Value>& args);
  bool copy_module(std::vector<Value>& args);
  bool ctrl_dosfile_download(std::vector<Value>& args);
  bool START_ctrl_dosfile_download(std::vector<Value>& args);
  bool ctrl_dosfile_upload(std::vector<Value>& args);
  bool ctrl_file_purge(std::vector<Value>& args);
  bool ctrl_file_all_purge(std::vector<Value>& args);
  bool control_module_format(std::vector<Value>& args);
  bool control_module_format2(std::vector<Value>& args);
  bool select_module2(std::vector<Value>& args);
  bool select_status(std::vector<Value>& args);
  // --- device folders and full paths ---
  bool folder_select(std::vector<Value>& args);
  bool folder_create(std::vector<Value>& args);
  bool folder_delete(std::vector<Value>& args);
  bool folder_copy(std::vector<Value>& args);
  bool file_fullpath_download(std::vector<Value>& args);
  bool file_fullpath_upload(std::vector<Value>& args);
  bool file_fullpath_purge(std::vector<Value>& args);
  bool file_fullpath_all_purge(std::vector<Value>& args);
  bool folder_info(std::vector<Value>& args);
  bool folder_file_get(std::vector<Value>& args);
  bool dos_area_get(std::vector<Value>& args);
  bool program_count(std::vector<Value>& args);
  // The folder layer the program's tree window uses; without it the methods
  // make one of their own on the same tables.
  void Use_Folders(devfs::Folders& folders);
  // --- QIM folders, log files and device settings ---
  bool QIM_folder_load(std::vector<Value>& args);
  bool QIM_folder_save(std::vector<Value>& args);
  bool get_currentqim_info(std::vector<Value>& args);
  bool set_programmer_time(std::vector<Value>& args);
  bool set_log_parameter(std::vector<Value>& args);
  bool set_probe_select(std::vector<Value>& args);
  bool logfile_upload(std::vector<Value>& args);
  bool logfile_allupload(std::vector<Value>& args);
  bool logfile_purge(std::vector<Value>& args);
  bool logfile_allpurge(std::vector<Value>& args);
  // --- the version-8 class's own answer ---
  bool univ_cmd2_v8(std::vector<Value>& args);
  // --- universal commands ---
  void Use_Univ_Cmd(scripts::UnivCmd& univ) { univ_ = &univ; }
  bool univ_cmd(std::vector<Value>& args);
  bool START_univ_cmd(std::vector<Value>& args);
  bool univ_cmd2(std::vector<Value>& args);
  bool univ_cmd2_status(std::vector<Value>& args);
  bool new_univ_cmd(std::vector<Value>& args);
  // --- QMN, version and link state ---
  bool qmn_set(std::vector<Value>& args);
  bool qmn_exec(std::vector<Value>& args);
  bool get_ver(std::vector<Value>& args);
  bool comm_break(std::vector<Value>& args);
  bool ether_close(std::vector<Value>& args);
  bool com_check2(std::vector<Value>& args);
  bool power_check(std::vector<Value>& args);
  // Marks the running operation cut: every wait of it ends at its next
  // look, and its claim stays held until its owner has unwound.
  void End_Running_Operation();
  // The end of a handed-off run a break cut, once no break is under way:
  // its time-out procedure, under the run's claim.
  void Post_Cut_Run_End();
  void Cut_Run_End();
  // --- QSV scripts and display lines ---
  void Use_Qsv(devfs::QsvCommands& qsv, devfs::Folders& folders) {
    qsv_ = &qsv;
    folders_ = &folders;
  }
  bool qsv_exec(std::vector<Value>& args);
  bool qsv_check(std::vector<Value>& args);
  bool qsv_status(std::vector<Value>& args);
  bool qsv_break(std::vector<Value>& args);
  bool qsv_start_chk(std::vector<Value>& args);
  bool qsv_end_chk(std::vector<Value>& args);
  bool led_disp1(std::vector<Value>& args);
  bool led_disp2(std::vector<Value>& args);

 private:
  // Busy gate: false (and "Busy" noted) while any operation runs.
  bool Busy_Gate();
  void Claim(std::int16_t code);
  // Result rule and release: true exactly when Com_Err_Msg is "".
  bool Finish();
  bool Link_Gate();
  bool Module_Gate();
  // The control-module version read as hex is at least version.
  bool Module_Version_At_Least(double version) const;
  // A device function run to its end, its sum into *sum when asked.
  bool Device_Function(std::int16_t code, std::int16_t dev_mode, Value* sum);
  // A device function handed off over Ethernet, collected by END_status.
  bool Start_Device_Function(std::int16_t code, std::int16_t dev_mode);

  // --- device files ---
  // The main window in its link-failure state after a failed check.
  void Link_Failure_State();
  // Com_File_List from the pattern over PC_file, the lists refreshed first
  // when stale and refresh is allowed; false when the refresh failed.
  bool Select_Files(const std::string& pattern, bool refresh);
  // The file lists are stale: the next selection reads them again.
  bool Refresh_Due() const;
  bool Purge_Files(std::int16_t code, const std::string& data);
  // --- host transfers ---
  // The host-file dialog's run: shown or loaded, File_RW_Click, and closed
  // afterwards when shown and close is asked.
  void Host_File_Run(bool movra_file, bool close);
  // Runs the pre-refresh of the uploads; false when the method must end.
  int Pre_Refresh();
  // Busy gate, claim, the client's path and a transfer's gates in their
  // order, then the host-file dialog; false only when refused as busy.
  struct HostTransfer;
  bool Host_Transfer(const HostTransfer& t, const std::string& path);
  // --- control modules ---
  bool Module_Device_Gate();
  void Module_Dialog(const std::string& mode);
  bool Module_Method(std::int16_t code, const std::string& mode, const std::string& data,
                     bool definition_gate, int read_state);
  bool Ctrl_Host_File(std::int16_t code, bool upload, const std::string& data);
  bool Module_Format(std::int16_t code, bool newer, std::int32_t mode);
  // --- device folders and full paths ---
  devfs::Folders& Folders();
  // Busy gate, claim, link gate and the folder-tree generation gate; the
  // work runs only when all passed. stale_lists: Read_State 1 after the run, so
  // the file lists refresh before their next use.
  bool Tree_Method(std::int16_t code, bool stale_lists, const std::function<void()>& work);
  // --- QIM folders, log files and device settings ---
  // The firmware version read as hex is at least version, else
  // "900:This function is not support.".
  bool Firmware_Gate(double version);
  bool Setting_Method(std::int16_t code, bool probe, std::int32_t value);

  // A refusal's text: into Com_Err_Msg when no client operation runs, else
  // noted for status while that operation keeps its own text.
  void Note(const std::string& text);

  // What a client's calls left for it: the text status reads.
  struct Result {
    std::string text;
  };
  Result Save_Result() const;
  void Load_Result(const Result& r);
  // A client's call while another client's results are in the program-wide
  // state and an operation runs: it sees its own results for the call only.
  bool Run_Beside(const MethodEntry& method, std::vector<Value>& args, const std::string& client);
  // The method with the code released and a text left on an exception, and
  // the end of a run it started or refused kept for its client.
  bool Run_Call(const MethodEntry& method, std::vector<Value>& args);
  // A handed-off run's completion or time-out procedure, under the run's
  // claim when no owner of it is on the stack; its end is kept for its
  // client once that claim is given back.
  void End_Run(const std::function<void()>& end);
  // The client whose results the program-wide state holds; every other
  // client's results wait in results_.
  std::string holder_;
  bool held_ = false;
  // The holder left: its results and ends are kept for nobody.
  bool holder_left_ = false;
  std::map<std::string, Result> results_;

  // The end of a started run as its completion, time-out or refused start
  // left it, kept for the client that started it until that client collects
  // it: later calls on any connection change neither its result nor its text.
  struct RunEnd {
    std::int16_t done = 0;  // 0: nothing to collect
    std::string text;
    std::int32_t sum = 0;
    std::int16_t run = 0;
    std::string arg1, arg2;
  };
  // END_status's ends (12, 255) and univ_cmd2_status's (82) apart: neither
  // kind of run overwrites the other's uncollected end.
  struct Ends {
    RunEnd run;
    RunEnd univ2;
  };
  std::map<std::string, Ends> ends_;
  // The done marker in Async_Id is kept in ends_ already.
  bool marker_kept_ = false;
  // The client of the call in progress.
  std::string caller_;
  // Keeps a done marker that Async_Id holds for the holder's run.
  void Keep_End();
  // The caller's uncollected end of this kind, taken; done 0 when none.
  RunEnd Take_End(bool univ2);
  // The running operation's text while another client's call is in
  // progress, for a completion that ends it meanwhile.
  std::string* op_text_ = nullptr;
  // Breaks under way: nothing their waits serve ends what they cut.
  int breaks_ = 0;
  // The id of a handed-off run a break cut, whose end is still to run.
  int cut_run_id_ = 0;
  // Breaks under way that the cut run's end does not wait for: those below
  // the run's own call, when that call waits for the end.
  int cut_run_floor_ = 0;
  // The call in progress holds the operation's claim.
  bool call_holds_ = false;
  // The text an operation a break cut ends with: what it held when the
  // break came, the time-out when nothing.
  std::string cut_text_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  // Set during a call of a client other than the one whose operation runs.
  bool beside_ = false;

  mainwin::Application& app_;
  common::ProgramState& st_;
  MethodDrives drives_;
  // The device file names a purge works on, in upper case; the last
  // element is always "".
  std::vector<std::string> com_file_list_{""};
  // The gate failure of the last two-phase select's first phase.
  std::string sel_result_;
  // Serial of the last claim, and the claim during which a text was noted.
  std::uint64_t claim_serial_ = 0;
  std::uint64_t note_serial_ = 0;
  std::string note_;
  devfs::Folders* folders_ = nullptr;
  std::shared_ptr<devfs::Folders> own_folders_;
  bool noted_ = false;
  // --- universal commands ---
  scripts::UnivCmd* univ_ = nullptr;
  // --- QSV scripts and display lines ---
  devfs::QsvCommands* qsv_ = nullptr;
  bool Qsv_Gates();
  bool Qsv_Script(std::int16_t code, std::vector<Value>& args, bool start);
  bool Qsv_Check_Run(std::int16_t code, bool start);
  bool Led_Line(std::int16_t code, const std::string& text, bool first);
};

}  // namespace automation
