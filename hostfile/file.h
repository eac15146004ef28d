// The host-file dialog "File": a file name, a folder and drive list, the
// file list of the folder and a progress bar. Func_Name names its mode
// before it is loaded; its OK button runs the operation of that mode: data
// load and save, copy into the device's file area, control-module load and
// save, and the parameter-file modes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/state.h"
#include "hostfile/engines.h"
#include "hostfile/quenby_s2.h"
#include "mainwin/application.h"
#include "params/prm_transfer.h"
#include "platform/forms.h"

namespace hostfile {

// One row of the mode table.
struct FileMode {
  const char* func;
  const char* title;
  bool locked;             // Text1 takes no typing
  const char* pattern;     // of File1; nullptr: the filter box's registry text
  const char* filter_key;  // "Dir" key of the filter box's text
  std::string common::ProgramState::*last_folder;
  bool folder_only;  // Text1 holds the folder, the file list is hidden
};

// The row of func, nullptr for a mode the dialog does not know.
const FileMode* Find_Mode(const std::string& func);

// Results of Check_File_Format.
inline constexpr int kFormat_Hex = 1;
inline constexpr int kFormat_S = 2;
inline constexpr int kFormat_Other = -1;
inline constexpr int kFormat_Unread = 0;

// The format of a data file's first record (at most 1024 bytes looked at):
// kFormat_Hex, kFormat_S, kFormat_Other; nullopt when the file cannot be read.
std::optional<int> First_Record_Format(const std::string& path);

// The part of a host path after its last "/" (all of it without one).
std::string After_Last_Slash(const std::string& path);

// Name cut to the 8.3 form of a storage-model-0 programmer.
std::string Cut_8_3(const std::string& name);

class File : public platform::Form, public params::PrmDialog {
 public:
  File(mainwin::Application& app, params::PrmTransfer& prm, QuenbyS2& checker,
       TransferEngines& engines);

  mainwin::Application& app() { return app_; }

  void Form_Load() override;
  void Form_Activate() override;
  void Form_QueryUnload(int& cancel, int unload_mode) override;
  void File_RW_Click();
  void CANCEL_Click();
  void Drive1_Change();
  void Dir1_Change();
  void Dir1_Click();
  void File1_Click();
  void Text1_Change();
  void Text2_Change();
  void optLoadArea_Click(int index);
  // The end of an asynchronous transfer started here.
  void File_RW_FUNC_4x_end();

  // --- data load ("FUNC 41") ---
  int FUNC41_EXECUTE();
  std::int16_t Check_File_Format(const std::string& path);
  void FUNC41_EXECUTE_END();
  // --- data save ("FUNC 42") ---
  int FUNC42_EXECUTE();
  void Pro_Save_HD(const std::string& path);
  // --- copy into the file area ("FUNC 43"), control-module save ("FUNC 4B") ---
  int FUNC43_EXECUTE();
  void FUNC43_EXECUTE_END();
  bool Check_File_Full();
  int FUNC4B_EXECUTE();
  // --- control-module load ("FUNC 45") ---
  int FUNC45_EXECUTE();

  // Selects the folder tree's node of the copy's target area: the current
  // module's, or the root for the control area.
  void Select_Target_Node();
  // A client's copy of a host file to a device full path on the
  // three-level tree; reports only through Com_Err_Msg.
  void com_file_copy(const std::string& host_path, const std::string& device_path);

  // The procedures' view of the dialog.
  std::string Text1_Text() const override { return Text1.Text(); }
  void Set_Text1_Text(const std::string& text) override { Text1.SetText(text); }
  std::string Dir1_Path() const override { return Dir1.Path(); }
  void Unload_Dialog() override { Unload(); }

  platform::Label Label1{*this, "Label1"};
  platform::TextBox Text1{*this, "Text1"};
  platform::Label Label2{*this, "Label2"};
  platform::TextBox Text2{*this, "Text2"};
  platform::DriveListBox Drive1{*this, "Drive1"};
  platform::DirListBox Dir1{*this, "Dir1"};
  platform::FileListBox File1{*this, "File1"};
  platform::ProgressBar ProgressBar1{*this, "ProgressBar1"};
  platform::CommandButton File_RW{*this, "File_RW"};
  platform::CommandButton CANCEL{*this, "CANCEL"};
  platform::Frame frmLoadArea{*this, "frmLoadArea"};
  platform::ControlArray<platform::OptionButton> optLoadArea{*this, "optLoadArea", {0, 1}};

  std::int16_t Load_Drive = 0;
  std::string Send_Path;
  std::string Orig_Path;

 private:
  bool Automation() const { return state_.Exec_Code > 0; }
  bool Ethernet() const;
  void Enable_Input(bool on);
  // Dir1 moved to folder when it names one; a folder that has gone leaves
  // the list where it is.
  void Start_In(const std::string& folder);
  // Dir1's folder joined with name.
  std::string Host_Path(const std::string& name) const;
  // The window road's checks of a file to send: "File Name ?" for a missing
  // file, the double-byte message for a name outside 32..127. False when
  // either was shown.
  bool Send_File_Checks(const std::string& path, const std::string& name);
  // The attention handshake before a transfer; false after reporting it.
  bool Handshake_Before(int window_style);
  void Box(const std::string& text, int style, const std::string& title);
  // A dump's host file that cannot be written: the client's text, or the
  // operator's box ("File not found." for no path).
  void Dump_File_Failure(const std::string& path);
  // The version of the control module, read as hexadecimal.
  long Module_Ver() const;
  long Pramble_Ver() const;
  bool Binary_Way() const;
  bool Raw_Binary_Allowed() const;
  bool Name_Reported() const;
  // The control module goes by the binary engine.
  bool Cm_Binary() const;
  // The programmer told the name of the file just downloaded; false when
  // the handshake before it failed (already reported).
  bool Name_Report(const std::string& path, bool binary);
  void Set_Current_File(const std::string& name);
  void Clear_Edit_Display();
  void Checker_Files_After(bool success, const std::string& chosen, std::string& path);

  mainwin::Application& app_;
  common::ProgramState& state_;
  params::PrmTransfer& prm_;
  QuenbyS2& chk_;
  TransferEngines& engines_;
};

}  // namespace hostfile
