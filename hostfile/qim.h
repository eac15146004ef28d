// The QIM folder load and save and the log-file list and saves, as the two
// host dialogs call them: the load runs in the host-file dialog ("FUNC B7"),
// the rest in the device-to-host dialog ("FUNC B8", "FUNC CA4",
// "SAVE ALL LOG"). Texts returned are "" for success or the numbered
// message to report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostfile {

class File;
class MovraFile;

// ---- QIM folder load ("FUNC B7"): the whole load; always 0 ----
std::int16_t QIM_Folder_Load(File& form);

// ---- QIM folder save ("FUNC B8") ----
// The dialog's set-up for the mode, run by its load.
void QIM_Save_Setup(MovraFile& form);
// The OK step; reports its own failures and unloads the dialog.
void QIM_Save_OK(MovraFile& form);
std::string QIM_Save_Check(MovraFile& form, const std::string& device_folder,
                           const std::string& host_parent);
// The whole "UB8" exchange into target; also the save of all log files
// (device_folder "Log").
std::string QIM_Folder_Receive(MovraFile& form, const std::string& device_folder,
                               const std::string& target);

// ---- Log files ----
// Reads the device's log list into log_list (2048 names, "" after the last).
void FCA3_Exec(MovraFile& form, std::vector<std::string>& log_list, bool& ok);
// The OK step of "SAVE ALL LOG"; result and return value always false.
bool Save_AllLogFiles(MovraFile& form, bool& result);
// found: a listed log name is a file directly in folder.
void Log_Exist_Check(MovraFile& form, const std::string& folder, bool& found);

}  // namespace hostfile
