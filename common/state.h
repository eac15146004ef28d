// The program-wide state every window, dialog and automation method shares,
// the operation codes, and the two rules built on them: how a failure is
// reported and when an operation may start.
//
// Flags are bool: the program only sets and tests them and never computes
// with their 0 / -1 values. Integers keep their 16-bit width; Edit_Mode and
// Para_Edit hold small codes and are integers, not flags.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/msgbox.h"

namespace common {

struct ProgramState {
  // --- operation state ----------------------------------------------------
  std::int16_t Exec_Code = 0;  // 0 idle, -1 window operation, else an op:: code
  std::string Err_Msg;         // last error, a numbered message "NNN:text"
  std::string Com_Err_Msg;     // automation result: "" success, "Busy", or the error
  std::string Func_Name;       // function a file dialog must run ("FUNC 41", "HD to Save", ...)
  std::string File_Mode;       // "Load", "Save", "Purge", "Purge_F3", "Select", ...
  std::string Com_Path;        // string arguments from an automation method to a dialog
  std::string Com_Path2;
  bool Ctrl_Area = false;        // the next transfer or dialog works on the control area
  bool Disp_Mode = false;        // windows are shown
  bool Auto_Start = false;       // a client started the process
  bool No_Exit_Confirm = false;  // leave without the exit question
  std::int16_t Edit_Mode = 0;    // 0 REMOTE, 1 EDIT
  std::int16_t Para_Edit = 0;    // 0 none, 1 unsent parameter edits, 2 main-window load running
  std::int16_t Para_Edit_Tab = 0;
  std::int16_t Tab3_Open = 0;
  bool Quiet_Check = false;   // internal communication check: no success box
  bool Full_Refresh = false;  // communication check reads the whole table
  std::int16_t Read_State = 0;
  bool Com_Display = false;
  // Public variables of the main window, kept here so that every subsystem
  // reaches them without the window.
  std::int16_t Dev_mode = 0;  // 1 E.P.R., 2 COPY, 3 ERASE, 4 READ, 5 BLANK, 6 PROGRAM
  std::int16_t Comm_Err = 0;  // 1 while the link is unusable

  // --- registry-backed values ---------------------------------------------
  std::int32_t Sleep_Time = 0;    // ms between reply polls
  std::int16_t Dev_TimeOut = 0;   // minutes, 1..300
  std::int16_t Func_TimeOut = 0;  // minutes, 1..1000
  std::string SI_Flag;            // Basic/SI_FLAG as stored
  std::string Dir_Func41, Dir_Func42, Dir_Func43, Dir_Func44, Dir_Func45;
  std::string Dir_Func61, Dir_Func62, Dir_Func4B, Dir_Prm_Load;
  std::string Dir_FuncB7, Dir_FuncB8, Dir_FuncCA4;

  // --- link state and capability flags ------------------------------------
  std::int16_t Comm_Type = 0;     // 1 Ethernet, 2 RS-232C, 3 USB
  std::int16_t Sock_Index = 0;    // element of the TCP connection array in use
  std::int16_t Comm_TimeOut = 0;  // ms
  bool Op_TimeUp = false;
  std::int16_t Op_Minutes = 0;
  bool Rcv_TimeUp = false;
  bool Snd_TimeUp = false;
  bool Snd_Done = false;
  bool Serial_Err = false;
  std::string Serial_Err_Text;
  std::string Err_Suffix;  // ":NN" where the link last failed
  bool At_Mode = false;
  bool Ln_Mode = false;
  bool Over64M_Mode = false;
  bool Bar_Mode = false;
  bool Esc_Level0 = false;
  bool Esc_Level2 = false;
  bool D_Pending = false;  // the last reply held "[D]"

  // --- asynchronous completion --------------------------------------------
  std::int16_t Async_Id = 0;
  std::string Async_Buf;
  bool Async_Wait = false;
  std::string Async_Reply;
  std::int32_t Dev_Sum = 0;
  std::int16_t Dev_Func_Run = 0;  // function of the last device function handed off

  // --- device file and module dialogs ---------------------------------------
  // A device step of the file dialog or of the modified-byte search waits
  // for its answer; a second click of its kind is ignored meanwhile.
  std::int16_t Step_Up_Busy = 0;
  std::int16_t Step_Down_Busy = 0;
  // How the file dialog finds the file to purge: 1 the main window's list,
  // 0 the folder tree, 2 the bundle frame's purge on its way.
  std::int16_t Purge_From_List = 0;
  // The two-phase automation select: phase (0 none, 1 send and keep the
  // reply, 2 finish from it), the kept reply and error text. The gate
  // failure of phase 1 belongs to the client that asked.
  std::int16_t Sel_Phase = 0;
  std::string Sel_Reply;
  std::string Sel_Err_Msg;

  // --- the program's end ---------------------------------------------------
  // The program is ending: nothing more goes to the device, and every
  // client's call is refused at once.
  bool Ending = false;

  // --- the running operation's claim (common::OpClaim) ---------------------
  // Held from the moment an operation takes the code until its owner has
  // unwound, even where the operation's own steps gave Exec_Code back first:
  // whatever is served inside its waits meanwhile (another client's call, a
  // click) finds the program busy. A handed-off run keeps only its code.
  bool Op_Held = false;
  // The loop depth the holder runs at: what runs deeper down is served
  // inside one of its waits, so it is another's.
  int Op_Depth = 0;
  // The running operation was cut by a break: every wait of it ends at its
  // next look and it sends nothing new. The mark lives on the claim: taking
  // the claim and giving it back clear it.
  bool Op_Cut = false;
  // The claim is held by an operation the operator started in a window of an
  // interactive start. Its steps use Com_Err_Msg as their own: the clients'
  // text as it found it is kept here and given back at its end.
  bool Op_Window = false;
  std::string Op_Client_Text;
  // The loop's nesting depth now (0 without a loop).
  std::function<int()> Loop_Depth;
  // The end of a cut operation, run by its claim before it is given back:
  // the reset after the cut, unless one ran since.
  std::function<void()> Unwind_Cut;
};

// The running operation was cut and has not yet given back its claim.
inline bool Cut(const ProgramState& state) {
  return state.Op_Cut && (state.Op_Held || state.Exec_Code != 0);
}

// Something served inside a wait of the claim's holder: another's call or
// click, never the holder's own steps.
bool Foreign(const ProgramState& state);

// The program is busy for a new operation: a code is taken, or the claim is
// held by an operation this runs inside.
inline bool Busy(const ProgramState& state) { return state.Exec_Code != 0 || Foreign(state); }

// Exec_Code values: idle, a window operation, and one code per automation
// method that runs an operation. START_ methods are the asynchronous forms.
namespace op {
inline constexpr std::int16_t Idle = 0;
inline constexpr std::int16_t Window = -1;

inline constexpr std::int16_t block_store = 1;
inline constexpr std::int16_t buffer_clear = 2;
inline constexpr std::int16_t START_buffer_clear = 12;
inline constexpr std::int16_t device_erase = 30;
inline constexpr std::int16_t program = 31;
inline constexpr std::int16_t read = 32;
inline constexpr std::int16_t epr = 33;
inline constexpr std::int16_t copy = 34;
inline constexpr std::int16_t blank = 35;
inline constexpr std::int16_t com_check = 40;
inline constexpr std::int16_t set_rs232c_parameter = 40;
inline constexpr std::int16_t com_check2 = 64;
inline constexpr std::int16_t file_download = 65;
inline constexpr std::int16_t file_upload = 66;
inline constexpr std::int16_t dosfile_download = 67;
inline constexpr std::int16_t dosfile_upload = 68;
inline constexpr std::int16_t control_module_download = 69;
inline constexpr std::int16_t get_ver = 80;
inline constexpr std::int16_t parameter_download = 97;
inline constexpr std::int16_t parameter_upload = 98;
inline constexpr std::int16_t START_device_erase = 130;
inline constexpr std::int16_t START_program = 131;
inline constexpr std::int16_t START_read = 132;
inline constexpr std::int16_t START_epr = 133;
inline constexpr std::int16_t START_copy = 134;
inline constexpr std::int16_t START_blank = 135;
inline constexpr std::int16_t request_sum = 147;
inline constexpr std::int16_t check_qsm = 152;
inline constexpr std::int16_t select_module = 176;
inline constexpr std::int16_t select_module2 = 176;
inline constexpr std::int16_t create_module = 177;
inline constexpr std::int16_t delete_module = 178;
inline constexpr std::int16_t copy_module = 179;
inline constexpr std::int16_t QIM_folder_load = 183;
inline constexpr std::int16_t QIM_folder_save = 184;
inline constexpr std::int16_t qmn_set = 188;
inline constexpr std::int16_t qmn_exec = 189;
inline constexpr std::int16_t file_load = 241;
inline constexpr std::int16_t file_purge = 243;
inline constexpr std::int16_t file_all_purge = 247;
inline constexpr std::int16_t ctrl_file_purge = 248;
inline constexpr std::int16_t ctrl_file_all_purge = 249;
inline constexpr std::int16_t control_module_format = 250;
inline constexpr std::int16_t control_module_format2 = 252;
inline constexpr std::int16_t univ_cmd = 255;
inline constexpr std::int16_t new_univ_cmd = 255;
inline constexpr std::int16_t START_file_download = 321;
inline constexpr std::int16_t START_dosfile_download = 323;
inline constexpr std::int16_t START_select_module = 432;
inline constexpr std::int16_t START_file_purge = 499;
inline constexpr std::int16_t START_univ_cmd = 511;
inline constexpr std::int16_t univ_cmd2 = 511;
inline constexpr std::int16_t ctrl_dosfile_download = 1232;
inline constexpr std::int16_t ctrl_dosfile_upload = 1233;
inline constexpr std::int16_t START_ctrl_dosfile_download = 1488;
inline constexpr std::int16_t folder_info = 3072;
inline constexpr std::int16_t folder_file_get = 3072;
inline constexpr std::int16_t folder_select = 3088;
inline constexpr std::int16_t folder_create = 3089;
inline constexpr std::int16_t folder_delete = 3090;
inline constexpr std::int16_t folder_copy = 3091;
inline constexpr std::int16_t file_fullpath_download = 3104;
inline constexpr std::int16_t file_fullpath_upload = 3105;
inline constexpr std::int16_t file_fullpath_purge = 3106;
inline constexpr std::int16_t file_fullpath_all_purge = 3106;
inline constexpr std::int16_t qsv_exec = 3120;
inline constexpr std::int16_t qsv_check = 3120;
inline constexpr std::int16_t qsv_break = 3120;
inline constexpr std::int16_t qsv_status = 3120;
inline constexpr std::int16_t led_disp1 = 3136;
inline constexpr std::int16_t led_disp2 = 3137;
inline constexpr std::int16_t program_count = 3152;
inline constexpr std::int16_t qsv_start_chk = 3168;
inline constexpr std::int16_t qsv_end_chk = 3169;
inline constexpr std::int16_t dos_area_get = 3184;
inline constexpr std::int16_t set_log_parameter = 3232;
inline constexpr std::int16_t set_programmer_time = 3234;
inline constexpr std::int16_t logfile_upload = 3236;
inline constexpr std::int16_t logfile_purge = 3237;
inline constexpr std::int16_t logfile_allpurge = 3238;
inline constexpr std::int16_t set_probe_select = 3280;
inline constexpr std::int16_t get_currentqim_info = 4095;
inline constexpr std::int16_t logfile_allupload = 7332;
// Held by file_select only while it refreshes the lists from the device.
inline constexpr std::int16_t file_select = 242;
}  // namespace op

// Reports the failure whose text is in Err_Msg: while an automation method
// runs (Exec_Code 1 or more) the text goes to Com_Err_Msg, without its
// trailing "%" when cut_percent is set, and nothing is shown; otherwise it is
// shown in a box with the given title and style. Returns the box's answer,
// or 0 when no box was shown.
int Report_Error(ProgramState& state, platform::MessageBoxService& boxes, const std::string& title,
                 int style, bool cut_percent = false);

// The busy rule: an operation may start when nothing runs, or when the code
// that runs is one this handler admits (the automation method that drives it).
bool May_Start(const ProgramState& state, std::initializer_list<std::int16_t> admitted = {});

}  // namespace common
