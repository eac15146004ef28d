// The host-file dialog "File": a file name, a folder and drive list, the
// file list of the folder and a progress bar. Its OK button runs the
// procedure that the mode in Func_Name names; the parameter-file modes
// ("HD to Save", "FUNC 62", "FUNC 61", "PRM_LOAD") are served here.
#pragma once

#include <string>

#include "common/state.h"
#include "params/prm_transfer.h"
#include "platform/forms.h"

namespace hostfile {

class File : public platform::Form, public params::PrmDialog {
 public:
  File(platform::FormRegistry& forms, common::ProgramState& state, params::PrmTransfer& prm);

  void Form_Activate() override;
  void File_RW_Click();
  void CANCEL_Click();
  void Drive1_Change();
  void Dir1_Change();
  void File1_Click();

  // The procedures' view of the dialog.
  std::string Text1_Text() const override { return Text1.Text(); }
  void Set_Text1_Text(const std::string& text) override { Text1.SetText(text); }
  std::string Dir1_Path() const override { return Dir1.Path(); }
  void Unload_Dialog() override { Unload(); }

  platform::Label Label1{*this, "Label1"};
  platform::TextBox Text1{*this, "Text1"};
  platform::DriveListBox Drive1{*this, "Drive1"};
  platform::DirListBox Dir1{*this, "Dir1"};
  platform::FileListBox File1{*this, "File1"};
  platform::ProgressBar ProgressBar1{*this, "ProgressBar1"};
  platform::CommandButton File_RW{*this, "File_RW"};
  platform::CommandButton CANCEL{*this, "CANCEL"};

 private:
  void Enable_Input(bool on);
  // Dir1 moved to folder when it names one; a folder that has gone leaves
  // the list where it is.
  void Start_In(const std::string& folder);

  common::ProgramState& state_;
  params::PrmTransfer& prm_;
};

}  // namespace hostfile
