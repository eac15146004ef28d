// The main window "Remote": the six tabs, the link panel on the first tab,
// and the load that prepares the link and opens it at start.
//
// Each subsystem's controls come in as a mixin base holding them, so the
// window reads them as its own members (Remote::cmbAddress, Remote::MCU_NM).
// The parameter tabs' hooks() is hidden by the window's own; reach it as
// ParamTabs::hooks().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/state.h"
#include "link/link.h"
#include "link/opening.h"
#include "link/settings.h"
#include "params/records.h"
#include "params/tabs.h"
#include "platform/forms.h"
#include "platform/settings.h"

namespace mainwin {

inline constexpr int kTabHost = 0;
inline constexpr int kTabBasic = 1;
inline constexpr int kTabFileTransfer = 5;
inline constexpr int kTabCount = 6;

// COMM_TEST_GO results.
inline constexpr int kCheckOk = 1;
inline constexpr int kCheckFailed = 2;
inline constexpr int kCheckPendingFailed = 3;
// A break cut the check: it learnt nothing of the link or the device, and
// what the program knew of both is as the check found it; only the
// operation that ran the check fails.
inline constexpr int kCheckCut = 4;

inline constexpr const char* kBusyText = "Other command executing.\r\nMovra is busy.";
inline constexpr const char* kParaText =
    "Parameters are not set into Movra.\r\nPush the \"OK\"Button or \"Cancel\"Button.";

// What a hook the window installs itself holds until the application wires
// it: one type, named after its hook, so the wiring test tells it from a
// wired hook and names what was left.
struct StandIn {
  std::string hook;
  std::function<void()> act;
  template <class... A>
  void operator()(const A&...) const {
    act();
  }
};

// What the load needs of the subsystems that are wired in by the
// application; each has a harmless stand-in.
struct RemoteHooks {
  // --- start, modes and exit ---
  // Enables only the frames of the tab shown.
  std::function<void()> tab_stop = [] {};
  // The REMOTE (0) or EDIT (other) look of the window; sets Edit_Mode.
  std::function<void(int mode)> Mode_Set;
  // The parameter Cancel button: drops unsent edits and shows the images.
  std::function<void()> CANCEL_Click;
  // The host-file dialog shown modally for the pending Func_Name ("PRM_LOAD"
  // or "HD to Save"). Its stand-in behaves as a cancelled dialog.
  std::function<void()> File_Dialog;
  // The wait window shown during the interactive start.
  std::function<void()> WAIT_DISP_Show = [] {};
  std::function<void()> WAIT_DISP_Unload = [] {};
  // The time-out dialog, loaded hidden, with its two minute lists filled:
  // the device-function list, then the function list.
  std::function<void(const std::vector<std::string>& dev_minutes,
                     const std::vector<std::string>& func_minutes)>
      Time_Out_Frm_Fill = [](const std::vector<std::string>&, const std::vector<std::string>&) {};
  // The "Time Out" button: the time-out dialog shown modally with the
  // minutes in force selected.
  std::function<void()> Time_Out_Frm_Show = [] {};
  // Unloads element Sock_Index of Winsock1, closing its connection.
  std::function<void()> Winsock1_Unload = [] {};
  // Ends the process at once.
  std::function<void()> End_Process;

  // Reads the parameter tables and module information; true when read.
  std::function<bool()> Para_Rcv = [] { return true; };
  std::function<void()> Para_Set = [] {};
  std::function<void()> CRT_Set = [] {};
  std::function<void()> Ope_Lock = [] {};
  std::function<void()> Ope_Unlock = [] {};
  std::function<void(int mode)> Key_onoff = [](int) {};
  std::function<void()> Load_GrLst = [] {};
  // Reads the status header only; true when read.
  std::function<bool()> Para_Get = [] { return true; };
  // Empties the Folder / File List window's tree and disables its cmdFind
  // and cmdAllView buttons.
  std::function<void()> Tree_Clear = [] {};
  // The Folder / File List window: loaded hidden before the main window,
  // shown after it outside EDIT mode, hidden in EDIT mode; its Find and
  // All View buttons follow the window's lock.
  std::function<void()> TreeWindow_Load = [] {};
  std::function<void()> TreeWindow_Show = [] {};
  std::function<void()> TreeWindow_Hide = [] {};
  std::function<void(bool enabled)> TreeButtons_Enable = [](bool) {};
  // True while the tree window's Find and All View take clicks.
  std::function<bool()> TreeButtons_Enabled = [] { return false; };
  // The tree window's TreeView1, locked and unlocked with the window.
  std::function<void(bool enabled)> TreeView_Enable = [](bool) {};
  // Leaves buffer editing (0); does nothing when the editor is not open.
  std::function<void(int mode)> PC_Card = [](int) {};
  // The ping and the hold of the "Comm Break" button.
  std::function<bool(const std::string& address)> comm_break_exec = [](const std::string&) {
    return false;
  };
  // The deferred list-full message of the table read ("" when none).
  std::function<std::string()> Take_List_Full_Msg = [] { return std::string(); };

  // --- buffer commands (buffer_buttons.cpp) ---
  // The store-block dialog shown modally, its address boxes preset.
  std::function<void(const std::string& first, const std::string& last)> Block_Show =
      [](const std::string&, const std::string&) {};
  // The modified-byte dialog shown modally at the first location found.
  std::function<void(const std::string& adr, const std::string& buffer, const std::string& rom)>
      Mod_Bit_Show = [](const std::string&, const std::string&, const std::string&) {};
  std::function<void()> Check_Sum_Show = [] {};
  std::function<void()> KEY10_Show = [] {};
  // The buffer editor: sets the programmer's buffer area (eight-digit
  // bounds; true when answered) and dumps the edit window into EDIT_List.
  std::function<bool(const std::string& first, const std::string& last)> FUNC_F5_SEND =
      [](const std::string&, const std::string&) { return false; };
  std::function<void()> EDIT_DISP_ONLY = [] {};

  // --- device functions ---
  // The device-function dialog shown modally for Dev_mode; returns when it
  // has closed.
  std::function<void()> DEV_FUNC_Show = [] {};

  // --- transfer areas and QIM folder buttons (devfs/areas.cpp) ---
  // The area frame of the host-to-device dialog (Load) and of the
  // device-to-host dialog (Save), shown with the option Ctrl_Area names, and
  // hidden again, which leaves the dialog unloaded.
  std::function<void()> LoadArea_Show = [] {};
  std::function<void()> LoadArea_Hide = [] {};
  std::function<void()> SaveArea_Show = [] {};
  std::function<void()> SaveArea_Hide = [] {};
  // A QIM folder loaded from or saved to the host, refused while busy or
  // with unsent parameters.
  std::function<void()> Load_QIM_Button = [] {};
  std::function<void()> Save_QIM_Button = [] {};
  // --- script buttons (script_buttons.cpp) ---
  // The universal-command dialog shown modally.
  std::function<void()> univ_cmd_Show;
  // The QMN file dialog shown modally with these names in its list.
  std::function<void(const std::vector<std::string>& names)> SI_exec_Show;
  // The QSV script dialog shown modally (storage model 2).
  std::function<void()> QSV_frm_Show;
};

// --- purge-all buttons (purge_buttons.cpp) ---
// What the purge-all buttons need of the folder tree above the window; the
// stand-ins purge nothing in the tree.
struct PurgeHooks {
  // The folder of the tree's selected node (a file's own folder, which then
  // becomes the selection) as a device path and its entry in its level
  // table; false when nothing is selected.
  std::function<bool(std::string& path, int& index)> Selected_Folder = [](std::string&, int&) {
    return false;
  };
  // Purges every file of the folder on the device, the node tables
  // following what the device accepted.
  std::function<bool(const std::string& path, int& index)> Tree_File_AllPurge =
      [](const std::string&, int&) { return false; };
  std::function<void()> Tree_Disp = [] {};
  // Removes the tree's node at position i (from 1) with its children.
  std::function<void(int i)> Remove_Node = [](int) {};
  // The text of the parent of node i, "" for none.
  std::function<std::string(int i)> Parent_Text = [](int) { return std::string(); };
};

// The dialogs of the subsystems above the window that its buttons and the
// folder tree's popup items open. Each stand-in says "900:This function is
// not support." and does nothing else.
struct DialogHooks {
  // The file and module dialog shown modally under this caption; the caller
  // has set File_Mode, Ctrl_Area and Purge_From_List.
  std::function<void(const std::string& caption)> FUNC123_Show;
  // The same dialog driven hidden: the name into its name box, the
  // operation into its MODE label, then its OK.
  std::function<void(const std::string& name, const std::string& mode)> FUNC123_OK;
  // The named device file dialog shown modally on the list's selection.
  std::function<void()> D_File_Show;
  // The same dialog loaded hidden, purging the named file.
  std::function<void(const std::string& name)> D_File_Purge;
  // The device-to-host dialog shown modally in the mode of Func_Name.
  std::function<void()> MovraFile_Show;
  // The log and settings dialogs, shown modally.
  std::function<void()> frmPurgeLogFile_Show;
  std::function<void(bool system_time)> frmTime_Show;
  std::function<void()> frmLogSetting_Show;
  std::function<void()> frmProbeSelect_Show;
  std::function<void()> frmDIOFilter_Show;
};

class Remote : public platform::Form, public devlink::LinkPanel, public params::ParamTabs {
 public:
  Remote(platform::FormRegistry& forms, common::ProgramState& state,
         platform::SettingsStore& settings, devlink::Link& link, platform::MessageBoxService& boxes,
         params::ParamImages& images, params::DeviceLists& lists);

  // The opening procedures work on this window's panel; set once both exist.
  void SetOpening(devlink::LinkOpening* opening) { opening_ = opening; }
  RemoteHooks& hooks() { return hooks_; }

  void Form_Load() override;
  // The interactive start's connection sequence in REMOTE mode: opens the
  // link, reads the tables, and on failure locks the window, reports and
  // starts the announcement listener.
  void Start_Connection();

  // The connection check: reopens the link, wakes the programmer, reads its
  // table (Full_Refresh) or status header and brings the window in line.
  int COMM_TEST_GO();
  void Comm_Test_Click();
  // The same check for an automation method that is still running: its
  // code stays in Exec_Code, so nothing else starts meanwhile, and a failure
  // goes to Com_Err_Msg instead of a box.
  void Comm_Test_For_Client();
  void Command8_Click();
  void comm_break_Click();

  platform::TabControl SSTab1{*this, "SSTab1"};
  platform::CommandButton Comm_Test{*this, "Comm_Test"};
  platform::ControlArray<platform::OptionButton> Option1{*this, "Option1", {0, 1}};
  platform::CommandButton Command8{*this, "Command8"};
  platform::CommandButton Menu_Go{*this, "Menu_Go"};
  // Holds "Save to HD", "OK", "Cancel" and "Exit": disabling it holds all four
  // still without touching their own states.
  platform::Frame Frame1{*this, "Frame1"};
  platform::CommandButton comm_break{*this, "comm_break"};
  platform::ListBox EDIT_List{*this, "EDIT_List"};
  // The folder tree's pictures ("open", "close", "text", "pramble"), files
  // beside the program.
  platform::ImageList ImageList1{*this, "ImageList1"};

  // --- operation guard and control locking (guard.cpp) ---
  // The busy rule of a handler: true when another operation runs and none
  // of the admitted codes is the one running. An operator is told so; an
  // automation run is never held up by a box.
  bool Busy_Refused(std::initializer_list<std::int16_t> admitted = {});
  // True while the tabs hold edits neither sent nor cancelled (or while
  // the window loads); told like the busy rule.
  bool Para_Refused();
  // A handler's failed work: Err_Msg (a time-out when empty) to the
  // operator's box, or to the running client's result.
  void Report_Failure();
  // 1 unlocks, anything else locks the navigation and parameter controls.
  void Key_onoff(int onoff);
  // The buttons that need a working link, off and (partly) on again.
  void Ope_Lock();
  void Ope_Unlock();
  // Only the frames of the visible tab take input.
  void tab_stop();

  // --- control states (control_states.cpp) ---
  // 0 gives the window the REMOTE look, anything else the EDIT look.
  void Mode_Set(int mode);

  platform::Label MODE{*this, "MODE"};
  platform::CommandButton Command7{*this, "Command7"};
  platform::Frame Frame5{*this, "Frame5"};
  platform::CommandButton erase{*this, "erase"};
  platform::CommandButton blank{*this, "blank"};
  platform::CommandButton program{*this, "program"};
  platform::CommandButton read{*this, "read"};
  platform::CommandButton epr{*this, "epr"};
  platform::CommandButton copy{*this, "copy"};
  platform::Frame Frame8{*this, "Frame8"};
  platform::CommandButton FUNC_1{*this, "FUNC_1"};
  platform::CommandButton FUNC_2{*this, "FUNC_2"};
  platform::CommandButton FUNC_3{*this, "FUNC_3"};
  platform::CommandButton EDIT_ON{*this, "EDIT_ON"};
  platform::CommandButton file_purge{*this, "file_purge"};

  // --- buffer command buttons (buffer_buttons.cpp) ---
  void FUNC_1_Click();
  // Also driven by buffer_clear (code 2) and START_buffer_clear (code 12).
  void FUNC_2_Click();
  // Completion of an asynchronous clear (Async_Id 41).
  void FUNC_2_ClickEnd();
  void FUNC_3_Click();
  void FUNC_93_Click();
  void FUNC95_Click();
  void FUNC91_Click();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  // --- script buttons (script_buttons.cpp) ---
  // The Univ_Cmd button: the universal-command dialog, without a busy test
  // (its Exec claims the program).
  void Command11_Click();
  // The script button: QSV scripts on storage model 2, else the QMN files
  // of the file list (of the control files on device kind "D").
  void exec_si_Click();
  // --- device-function buttons (devfunc_buttons.cpp) ---
  void epr_Click();
  void copy_Click();
  void erase_Click();
  void read_Click();
  void blank_Click();
  void program_Click();
  // --- buffer editor (buffer_editor.cpp) ---
  // The editor's controls on the "Basic Operation" tab and its state; its
  // handlers and exchanges belong to devfunc's BufferEditor, which wires
  // them. PC_Card with a flag other than 0 switches the controls on and
  // opens the editor; with 0 it closes an open editor, emptying and
  // disabling them, and does nothing when the editor is closed.
  void PC_Card(int flag);

  platform::CommandButton EDIT_OFF{*this, "EDIT_OFF"};
  platform::CommandButton EDIT_UP{*this, "EDIT_UP"};
  platform::CommandButton EDIT_DOWN{*this, "EDIT_DOWN"};
  platform::Label Label13{*this, "Label13"};
  platform::Label Label14{*this, "Label14"};
  platform::Label Label44{*this, "Label44"};
  platform::TextBox EDIT_Addr{*this, "EDIT_Addr"};
  platform::TextBox ED_DT{*this, "ED_DT"};
  platform::Label ED_ROM{*this, "ED_ROM"};
  platform::CommandButton DT_WRITE{*this, "DT_WRITE"};
  platform::CommandButton UP{*this, "UP"};
  platform::CommandButton DOWN{*this, "DOWN"};
  platform::Label Label_Symbol{*this, "Label_Symbol"};
  platform::TextBox Symbol{*this, "Symbol"};
  // The window on the buffer, eight upper-case hex digits each, so that
  // comparing them as text orders them as numbers.
  std::string F5_First = "00000000";
  std::string F5_Last = "000000FF";
  // The table's own buffer area, taken at every "EDIT" press.
  std::string F5_First_Sv;
  std::string F5_Last_Sv;
  std::int16_t Buf_Edit_On = 0;  // -1 while the editor is open
  std::int16_t UpDown_Busy = 0;  // 1 while a step, byte read or byte write runs
  std::string Edit_Addr_Prev;    // the address box's text when it got the focus

  // --- start, modes and exit ---
  // "Remote Control Mode     Version " and the program version.
  std::string Main_Caption() const;
  void Option1_Click(int index);
  void Option1_DblClick(int index);
  // Shows the host-file dialog in its PRM load function; true when EDIT mode
  // holds a loaded table afterwards.
  bool PRM_Load_Show();
  void Menu_Go_Click();
  void Form_QueryUnload(int& cancel, int unload_mode) override;

  // --- the "Version" frame under the tabs ---
  platform::Frame Frame_Version{*this, "Frame_Version"};
  platform::Label Label_Remote_Control{*this, "Label_Remote_Control"};
  platform::Label Label57{*this, "Label57"};  // the version
  // Where the read-only files beside the program are (the pictures).
  std::filesystem::path Program_Dir;
  // --- host-file buttons (hostfile_buttons.cpp): each opens the host-file
  // dialog in its mode through hooks().File_Dialog ---
  void FUNC_41_Click();
  void FUNC_42_Click();
  void Command6_Click();
  void Command10_Click();
  void FUNC_61_Click();
  void FUNC_62_Click();
  void HD_To_Save_Click();

  // Seed of the temporary-file numbers.
  std::int32_t Tmp_Base = 0;
  // The purge buttons sync the folder tree after a purge.
  bool Module_Node_Sync = false;

  // --- device file, module, log and settings buttons (devfile_buttons.cpp,
  // log_buttons.cpp) ---
  DialogHooks& dialog_hooks() { return dialog_hooks_; }
  void file_load_Click();
  void file_save_Click();
  void file_purge_Click();
  void R_load_Click();
  void R_save_Click();
  void R_purge_Click();
  void Command4_Click();
  void Command5_Click();
  void PC_file_DblClick();
  void PC_file_LostFocus();
  void Command13_Click(int index);
  void M_exchange_Click();
  void M_create_Click();
  void M_delete_Click();
  void M_copy_Click();
  void Command14_Click(int index);
  void cmdSaveLog_Click();
  void cmdSaveAllLog_Click();
  void cmdPurgeLog_Click();
  void cmdPurgeAllLog_Click();
  void cmdSystemTime_Click();
  void cmdTime_Click();
  void cmdLogSetting_Click();
  void cmdProbeSelect_Click();
  void cmdDIOFilter_Click();
  // 1 while the double click's dialog reads the list's selection.
  std::int16_t Keep_PC_File_Sel = 0;

  // --- purge-all buttons (purge_buttons.cpp) ---
  PurgeHooks& purge_hooks() { return purge_hooks_; }
  // "Purge All File": every file of the current area or of the tree's
  // selected folder. "All File Purge": every control file.
  void All_Delete_Click();
  void R_all_del_Click();

 private:
  // The device-function buttons: guards, confirmation, then the dialog.
  void Wire_Dev_Func_Buttons();
  void Wire_Script_Buttons();
  void Dev_Func_Click(std::int16_t dev_mode, const char* confirmation);
  void Place_Guard_Controls();
  // --- buffer command buttons ---
  void Wire_Buffer_Buttons();
  void FUNC_2_Clearing();
  void FUNC_2_Failure();
  void FUNC_2_Tail();
  void Tone_Or_Beep(platform::CommandButton& button, const char* line, bool enable_on_failure);
  void Failure_Box();
  void Place_Buffer_Editor();
  std::vector<platform::Control*> Editor_Controls();
  void Wire_Guard();
  // The device kind letter ('P', 'D', 'C'), 0 when unreadable.
  int Dev_Kind_Letter() const;
  // --- host-file buttons ---
  void Wire_Host_File_Buttons();
  // The dialog in mode func, shown modally for a window operation.
  void Host_File_Dialog(const char* func);
  void Host_File_Button(const char* func, bool check_params = false,
                        const std::function<void()>& after = {});
  bool Host_File_Params_Ok();
  // --- start, modes and exit ---
  void Wire_Modes();
  void Place_Version();
  void Fill_ImageList();
  void Ask_Start_Mode();
  void Automation_Lock();
  // "The parameter has changed." ...: save to a file, or drop the edits.
  void Save_Question();
  void Save_Registry();
  void Leave();

  int Check_Failed(int handshake_status);
  // The connection check between the busy rule and the release.
  void Comm_Test_Run();
  bool client_check_ = false;
  // Operator: a box; automation client: the text goes to Com_Err_Msg.
  void Report(const std::string& text, int style, const std::string& title);
  void Place_Controls();
  void Wire_Param_Hooks();
  void Connection_Failed(const std::string& message, bool send_esc);
  void Start_Listener();

  common::ProgramState& state_;
  platform::SettingsStore& settings_;
  devlink::Link& link_;
  // The load runs before any window is visible; its boxes must still show.
  platform::MessageBoxService& boxes_;
  params::ParamImages& images_;
  devlink::LinkOpening* opening_ = nullptr;
  RemoteHooks hooks_;
  // --- device file, module, log and settings buttons ---
  void Wire_Dialog_Buttons();
  void Stand_In_Dialogs();
  void Not_Supported();
  // One-level module devices: the tree's node of the current module is
  // selected and clicked.
  void Module_Node_Select();
  bool One_Level() const;
  void File_Button(const char* mode, bool purge);
  void Module_Button(const char* mode);
  void Control_Area_Button(const char* func, bool save);
  void Copy_Area_Button(bool save);
  void Log_Button(const std::function<void()>& work);
  DialogHooks dialog_hooks_;
  // --- purge-all buttons (purge_buttons.cpp) ---
  void Wire_Purge_Buttons();
  // Removes, from node 2 on, the nodes whose parent is named as the
  // selected node (only file nodes with files_only).
  void Prune_Selected(bool files_only);
  PurgeHooks purge_hooks_;
  params::DeviceLists& purge_lists_;
};

}  // namespace mainwin
