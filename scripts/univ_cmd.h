// Universal commands: command files run on the programmer ("V00" with one
// form, "V01" with two arguments and two results) and commands prepared on
// the PC as part files ("V02" with one command table a part), and the
// "Univ_cmd" dialog the main window's Univ_Cmd button opens.
//
// A run waits for the programmer's answer itself (RS-232C, or a synchronous
// automation call, Exec_Code 255) or hands it to the link's asynchronous
// receiver (Ethernet) under an explicit id: 71 a device-side command, 81 its
// two-argument automation form, 91 a run of part files; its completion or
// time-out procedure ends it.
#pragma once

#include <cstdint>
#include <string>

#include "common/state.h"
#include "link/link.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "scripts/univ_cmd_files.h"

namespace mainwin {
class Application;
}

namespace scripts {

inline constexpr std::int16_t kUnivAsyncId = 71;
inline constexpr std::int16_t kUniv2AsyncId = 81;
inline constexpr std::int16_t kNewUnivAsyncId = 91;
// Done markers an automation client collects.
inline constexpr std::int16_t kUnivDoneId = 255;
inline constexpr std::int16_t kUniv2DoneId = 82;

class UnivCmd {
 public:
  // Takes the completions of 71, 81 and 91 from the link, makes the dialog
  // and lets the main window's Univ_Cmd button show it.
  explicit UnivCmd(mainwin::Application& app);
  ~UnivCmd();
  UnivCmd(const UnivCmd&) = delete;
  UnivCmd& operator=(const UnivCmd&) = delete;

  // Runs the command file cmd_file on the programmer, its result going to
  // res_file. The caller holds the operation's code in Exec_Code (a window
  // operation, 255 for a synchronous automation call, another code for a
  // handed-off one) and names the hand-off id (71, or 81 for the
  // two-argument automation form). True when finished with "[C]" or "[D]",
  // or handed off; the two-argument form's results come back in opt1 and
  // opt2 when it waited itself. Univ_Mode becomes 0 when both options are
  // empty; after a failure both options are "".
  bool univ_cmd_exec(std::string& cmd_file, std::string& res_file, std::string& opt1,
                     std::string& opt2, std::int16_t& Univ_Mode,
                     std::int16_t handoff_id = kUnivAsyncId);
  // The handed-off answer arrived (Async_Id 71 or 81).
  void univ_cmd_exec_END();
  // The minute timer ran out on a handed-off command (71, 81 or 91).
  void univ_cmd_exec_Timeout();

  // Runs the part files of the host command cmd_file, the results going to
  // the host log res_file. With Async_Id 91 (the dialog) each part is handed
  // off and new_univ_cmd_exec_END goes on with the next; otherwise every
  // part is waited for here.
  bool new_univ_cmd_exec(std::string& cmd_file, std::string& res_file);
  void new_univ_cmd_exec_END();

  // The two results of a handed-off two-argument command.
  std::string Univ_Arg1;
  std::string Univ_Arg2;
  std::int16_t Univ_Opt_Flag = 0;
  UnivPartFiles Univ_Part_Files;
  std::int16_t Univ_Part_No = 0;
  std::string Univ_Log_Path;

 private:
  // Box (when no client runs) or Com_Err_Msg, then RESET and a line clear
  // unless nothing was sent.
  void Failure_Report(const std::string& stored, bool cut_last, bool reset = true);
  // Done markers for a client, the operation's code given back.
  void Finish_Run();
  bool Run_Failed(const std::string& stored, std::string& opt1, std::string& opt2,
                  bool cut_last = true);
  // Arms the asynchronous receiver for the answer of the command just sent,
  // taking what already waits on the connection.
  void Hand_Off();
  std::string UnivCmd_PartExec(UnivCmdTable& table);
  std::string Part_Result(const std::string& reply, int part);
  bool New_Univ_Failed(const std::string& text, bool reset = true);
  void New_Univ_Complete();
  // The dialog's controls usable again; hidden when hide.
  void Restore_Dialog(bool hide);
  bool Firmware_Ok() const;

  mainwin::Application& app_;
  common::ProgramState& st_;
  devlink::Link& link_;
  platform::MessageBoxService& boxes_;
  UnivCmdTable table_;
};

// The dialog "Univ_cmd": hidden, never unloaded, so its fields keep their
// last entries.
class univ_cmd : public platform::Form {
 public:
  univ_cmd(platform::FormRegistry& forms, UnivCmd& univ, mainwin::Application& app);

  void Form_QueryUnload(int& cancel, int unload_mode) override;
  void exec_Click();
  void CANCEL_Click();
  // Enables the entry controls again, pointer back to the default.
  void Restore();

  platform::Label Label1{*this, "Label1"};
  platform::TextBox Text1{*this, "Text1"};
  platform::Label Label2{*this, "Label2"};
  platform::TextBox Text2{*this, "Text2"};
  platform::Label Label3{*this, "Label3"};
  platform::TextBox Text3{*this, "Text3"};
  platform::Label Label4{*this, "Label4"};
  platform::TextBox Text4{*this, "Text4"};
  platform::CheckBox chkNewCmd{*this, "chkNewCmd"};
  platform::CommandButton exec{*this, "exec"};
  platform::CommandButton CANCEL{*this, "CANCEL"};

 private:
  void Entry_Enabled(bool on);

  UnivCmd& univ_;
  mainwin::Application& app_;
};

}  // namespace scripts
