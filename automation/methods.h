// The version-11 behaviour of the automation methods: the busy gate, the
// claim of the operation code, the gates, the driven handler and the result
// rule, on the program-wide state of the application.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/table.h"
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

class Methods {
 public:
  explicit Methods(mainwin::Application& app);
  Methods(const Methods&) = delete;
  Methods& operator=(const Methods&) = delete;

  mainwin::Application& app() { return app_; }

  // Runs one version-11 method. An exception out of the driven code releases
  // the operation code, leaves a numbered text and is passed on.
  bool Run(const MethodEntry& method, std::vector<Value>& args);

  // The text status reports now: a refusal during a client's running
  // operation reads "Busy" until that operation releases its code, without
  // touching the operation's own text.
  std::string Status_Text() const;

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
  // Ends whatever operation holds Exec_Code, as its time-out would, and
  // gives the code back.
  void End_Running_Operation();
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

  // A refusal's text: into Com_Err_Msg when no client operation runs, else
  // noted for status while that operation keeps its own text.
  void Note(const std::string& text);

  mainwin::Application& app_;
  common::ProgramState& st_;
  // Serial of the last claim, and the claim during which a text was noted.
  std::uint64_t claim_serial_ = 0;
  std::uint64_t note_serial_ = 0;
  std::string note_;
  bool noted_ = false;
  // --- universal commands ---
  scripts::UnivCmd* univ_ = nullptr;
  // --- QSV scripts and display lines ---
  devfs::QsvCommands* qsv_ = nullptr;
  devfs::Folders* folders_ = nullptr;
  bool Qsv_Gates();
  bool Qsv_Script(std::int16_t code, std::vector<Value>& args, bool start);
  bool Qsv_Check_Run(std::int16_t code, bool start);
  bool Led_Line(std::int16_t code, const std::string& text, bool first);
};

}  // namespace automation
