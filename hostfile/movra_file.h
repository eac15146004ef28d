// The device-to-host dialog "MovraFile": a host drive and folder, a name
// typed or picked from a list of device files (or log files), and OK, which
// copies the device file to the host folder in the mode Func_Name names:
// a file of the current module or the control area ("FUNC 44"), the control
// module ("FUNC 4B", for the host-file dialog on the screen), one log file
// ("FUNC CA4"), a file at a full device path ("FUNC C21"), a QIM folder
// ("FUNC B8") or every log file ("SAVE ALL LOG").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/state.h"
#include "mainwin/application.h"
#include "platform/forms.h"

namespace hostfile {

// What the two host dialogs need of the folder tree above them. The owner
// sets them at start-up; until then a copy by device path fails as a
// missing function.
struct MovraFileServices {
  // The key of the node selected in the Folder / File List window ("" none).
  std::function<std::string()> Selected_Key = [] { return std::string(); };
  // The device-path read into a host file; true when the host file holds it.
  std::function<bool(const std::string& host_path, const std::string& device_path)> UC21_Exec;
  // The device full-path check of a folder path; reports its own failure.
  std::function<bool(const std::string& path)> Full_Path_Check;
  // A host file stored under a device path; reports its own failures.
  std::function<bool(const std::string& host_path, const std::string& device_path)> UC20_Exec;
  // The tree redrawn from the node tables, and a node selected by key with
  // its click run.
  std::function<void()> Tree_Disp = [] {};
  std::function<void(const std::string& key)> Select_Node = [](const std::string&) {};
  // The names in a device folder that match a pattern: folders joined by
  // "/", "//", files; failures reported (a client's in Com_Err_Msg).
  std::function<void(const std::string& place, const std::string& pattern, std::string& f_list)>
      Folder_File_Find;
};

class MovraFile : public platform::Form {
 public:
  MovraFile(mainwin::Application& app, MovraFileServices& services);

  mainwin::Application& app() { return app_; }
  MovraFileServices& services() { return services_; }

  void Form_Load() override;
  void Form_Activate() override;
  void CANCEL_Click();
  void File_RW_Click();
  void List1_Click();
  void optSaveArea_Click(int index);
  void Drive1_Change();
  void Dir1_Click();
  void Text1_Change();

  // --- device-path copies and the receive file ---
  // A fresh receive file in the per-user folder, created empty and for this
  // caller alone; "" when none can be made.
  std::string tmp_file_open();
  bool Func_C21_Exec(const std::string& host_path);
  bool com_file_fullpath_upload(const std::string& pc_path, const std::string& file_path);

  // Shows text in a box (window operation) or leaves it in Com_Err_Msg.
  void Report(const std::string& text, int style, const std::string& title);
  bool Automation() const { return state_.Exec_Code > 0; }
  // The save takes the binary path: raw bytes on the TCP connection. A log
  // file travels no other way.
  bool Binary_Save() const;
  // The log saves of the mode can reach the host on this link: one log file
  // on the binary path, all of them through the folder receiver on TCP.
  bool Logs_Travel() const;

  platform::Frame fraSaveArea{*this, "fraSaveArea"};
  platform::ControlArray<platform::OptionButton> optSaveArea{*this, "optSaveArea", {0, 1}};
  platform::Label Label1{*this, "Label1"};
  platform::TextBox Text1{*this, "Text1"};
  platform::ListBox List1{*this, "List1"};
  platform::DriveListBox Drive1{*this, "Drive1"};
  platform::DirListBox Dir1{*this, "Dir1"};
  platform::Label Label2{*this, "Label2"};
  platform::CommandButton File_RW{*this, "File_RW"};
  platform::CommandButton CANCEL{*this, "CANCEL"};

  std::int16_t Saved_Drive_Index = 0;
  bool Close_On_Activate = false;

 private:
  // --- the save (device_save.cpp) ---
  struct Save {
    std::string mode;
    std::string folder;    // target folder, no trailing "/"
    std::string given;     // the name typed, picked or from Com_Path
    std::string line;      // the command line
    std::string temp;      // the receive file, "" until made
    bool asked = false;    // the operator confirmed replacing folder/given
    bool started = false;  // the command went out (or the receive file was due)
  };
  void Save_Failure(Save& s);
  // Ends a save: the receive file goes, the dialog closes.
  void Save_End(Save& s);
  void Binary_Receive(Save& s);
  void Text_Receive(Save& s);
  // Writes data (first length bytes of the receive file, or bytes) as
  // the host file: a client's given name, else the header's name, after
  // the operator's overwrite question.
  // 1 written, 0 the operator kept the old file, -1 the write failed.
  int Save_Host_File(Save& s, const std::string& header_name, const std::string* bytes,
                     std::uint64_t length);
  void Enable_Buttons(bool on);

  void List1_Fill();
  void Fill_From(platform::ListBox& list);
  void Tree_Files(const std::string& key);
  // Dir1 at folder when it names one; else where it was.
  bool Start_In(const std::string& folder);
  // The device path of the tree's selected node, T the name typed.
  std::string Selected_Device_Path(const std::string& t);

  mainwin::Application& app_;
  common::ProgramState& state_;
  MovraFileServices& services_;
};

}  // namespace hostfile
