// The device-function dialog "DEV_FUNC": runs one of the programmer's six
// device functions (Dev_mode 1 E.P.R., 2 COPY, 3 ERASE, 4 READ, 5 BLANK,
// 6 PROGRAM) and reports its outcome and sum. Over RS-232C, and for the
// synchronous automation codes 30-35 over Ethernet, it polls the replies
// itself; otherwise it hands the run to the link's asynchronous receiver
// (Async_Id 11) and Dev_End or Dev_Timeout finish it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/state.h"
#include "link/link.h"
#include "params/records.h"
#include "platform/forms.h"
#include "platform/msgbox.h"

namespace mainwin {
class Application;
class Remote;
}  // namespace mainwin

namespace devfunc {

inline constexpr int kDevFuncAsyncId = 11;
inline constexpr int kDevFuncDoneId = 12;

class DEV_FUNC : public platform::Form {
 public:
  DEV_FUNC(platform::FormRegistry& forms, common::ProgramState& state, devlink::Link& link,
           platform::MessageBoxService& boxes, params::ParamImages& images,
           mainwin::Remote& remote);

  void Form_Load() override;
  void Form_Activate() override;
  void Func_Exec();
  void Data_Disp(const std::string& text);
  void Dev_End();
  void Dev_Timeout();
  void DEV_NEXT_Click();
  void DEV_OK_Click();

  platform::Label DEV_NM{*this, "DEV_NM"};
  platform::Label Label1{*this, "Label1"};
  platform::Label Label2{*this, "Label2"};
  platform::Label Label3{*this, "Label3"};
  platform::Label Dev_adr{*this, "Dev_adr"};
  platform::Label Dev_AF{*this, "Dev_AF"};
  platform::Label Dev_ROM{*this, "Dev_ROM"};
  platform::CommandButton DEV_NEXT{*this, "DEV_NEXT"};
  platform::CommandButton DEV_OK{*this, "DEV_OK"};

 private:
  // The polled run after the command went out.
  void Poll();
  // The end of a run that got its answer or was cancelled: closes the
  // dialog, reports an error stop, tells the operator of a handed-off run
  // that it finished, and presses RESET unless the answer was "[D]".
  void Run_End(const std::string& reply, bool error_stop, int sum_kind, const std::string& sum_text,
               bool async);
  void Failure_End();
  void Time_Out_End();
  void Verify_Stop(const std::string& reply);
  // One pause-and-yield of a poll cycle; the caller reads between.
  void First_Yield();
  bool Copy_Ack_Rule(const std::string& reply, int function) const;
  // An operator hears a beep and sees the text; a client finds it in
  // Com_Err_Msg.
  void Report(const std::string& text);
  // Async_Id and Exec_Code at the end of a handed-off run.
  void Finish_Async();
  // Exec_Code is one of the synchronous automation codes 30-35.
  bool Synchronous_Code() const;
  // A START_ run that ended without its completion still ends as one.
  void Release_Started();
  void Pointer(int pointer);
  void Close();

  common::ProgramState& state_;
  devlink::Link& link_;
  platform::MessageBoxService& boxes_;
  params::ParamImages& images_;
  mainwin::Remote& remote_;
  std::array<std::string, 7> Dev_Name_;
  std::array<std::string, 7> Dev_Cmd_;
  int func_ = 0;
  bool started_ = false;
  // The run's wait under way (Poll's or Dev_End's): Next re-arms it.
  devlink::MinuteWait* wait_ = nullptr;
};

// The value of the hex digits among the first `count` characters of text,
// read up to the first character that is not one (0 when none).
std::uint32_t Leading_Hex(const std::string& text, std::size_t count);

// An error-stop reply as reported: the sum, wide-sum and pass lines that
// lead it dropped, and its last character (the "%") cut.
std::string Error_Stop_Text(std::string reply);

// Makes the dialog, lets the main window's device-function buttons show it
// and hands it the asynchronous completion of id 11.
void Wire_Dev_Func(mainwin::Application& app);

// What the automation methods device_erase, program, read, epr, copy and
// blank (and their START_ forms) do once they hold their operation code.
void Device_Function_Method(mainwin::Application& app, std::int16_t dev_mode);

}  // namespace devfunc
