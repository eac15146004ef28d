// The QSV dialog "QSV": checks and runs a script stored in a first-level
// folder of the storage-model-2 programmer, with optional power checks
// around the run, a status poll at the chosen interval showing one line per
// unit, the break, and the run's log file added to the cached folder tree.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"

namespace mainwin {
class Application;
}
namespace devfs {
class QsvCommands;
class TreeService;
}  // namespace devfs

namespace scripts {

class QSV_frm : public platform::Form {
 public:
  QSV_frm(platform::FormRegistry& forms, mainwin::Application& app, devfs::TreeService& tree);

  void Form_Load() override;
  void Form_QueryUnload(int& cancel, int unload_mode) override;
  void Cehck_btn_Click();
  void Exec_btn_Click();
  void Break_btn_Click();
  void Close_btn_Click();
  bool start_check();
  bool end_check();
  void qsv_log();

  // The script the Execute button runs (":\FOLDER\NAME.QSV"), set by the
  // folder tree when a script file is clicked; kept between showings.
  std::string QSV_path;
  std::int16_t Run_Minutes = 0;
  std::int16_t Poll_Ticks = 0;
  bool Break_Req = false;

  platform::Label Label1{*this, "Label1"};
  platform::TextBox Text1{*this, "Text1"};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::ListBox List1{*this, "List1"};
  platform::CheckBox Check1{*this, "Check1"};
  platform::CheckBox Check2{*this, "Check2"};
  platform::CommandButton Cehck_btn{*this, "Cehck_btn"};
  platform::CommandButton Exec_btn{*this, "Exec_btn"};
  platform::CommandButton Break_btn{*this, "Break_btn"};
  platform::CommandButton Close_btn{*this, "Close_btn"};
  platform::Label Label2{*this, "Label2"};
  platform::TimerControl Timer1{*this, "Timer1"};
  platform::TimerControl Timer2{*this, "Timer2"};

 private:
  // The index text that goes after the script path: a blank for none.
  std::string Index() const;
  bool Power_Check(platform::CheckBox& box, bool on);
  void Show_Status(const std::string& piece);
  void Run_End();

  mainwin::Application& app_;
  devfs::TreeService& tree_;
  devfs::QsvCommands& qsv_;
  bool break_sent_ = false;
  // A check or run is in progress: the window stays until it has ended.
  bool busy_ = false;
};

// Shows the dialog modally. Its opener holds Exec_Code for the showing;
// the dialog never writes it.
void Show_QSV_frm(mainwin::Application& app);

// Makes the dialog and points the folder tree's script path at its QSV_path.
void Install_QSV_frm(mainwin::Application& app, devfs::TreeService& tree);

}  // namespace scripts
