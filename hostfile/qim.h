// QIM folders and log files between the programmer and host folders: the
// load of a host QIM folder ("FUNC B7", in the host-file dialog), the save of
// a device QIM folder ("FUNC B8") and the log-file list and saves ("FUNC
// CA4", "SAVE ALL LOG"), in the device-to-host dialog. Texts returned are ""
// for success or the numbered message to report.
//
// A QIM folder travels as entry lines, one per entry, each field but the
// blanks between them written as the hex codes of its characters:
//   kind and name ("01\SYSTEM", "00\NAME", "00\SYSTEM\NAME"),
//   for a file: blank, date "yyyy/mm/dd hh:mm:ss", blank, size in decimal,
//   blank, the two hex digits of 255 minus the character sum of the line so
//   far, CR LF.
// A file's line is followed by exactly its bytes.
//
// Porting choices: a host folder's names keep their case; the device gets
// them upper-cased, so names that then collide make the folder unusable.
// The host's file attributes map as follows: a name starting with "." is
// hidden and is loaded like any other file; a special file (pipe, socket,
// device) stands for a system file and makes the folder unusable; a file
// without any write permission bit is read-only: it is loaded, and a save
// does not replace it (the save fails instead).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostfile {

class File;
class MovraFile;
struct MovraFileServices;

// Entry kinds of QIM_Header_Make.
inline constexpr int kQimSystemFolder = 0;
inline constexpr int kQimRootFile = 1;
inline constexpr int kQimSystemFile = 2;

// The device folder name under which "UB8" sends every log file.
inline constexpr const char* kLogFolder = "Log";

// Most root files a QIM folder may hold.
inline constexpr std::size_t kQimRootFiles = 2048;

// ---- the entry line ----
// One entry line, CR LF included, from its parts: name is the file's name
// for kinds 1 and 2 (upper-cased here), date "yyyy/mm/dd hh:mm:ss".
std::string QIM_Entry_Line(int kind, const std::string& name, const std::string& date,
                           std::uint64_t size);
// The same for a host file (its name, modification time and size) or, for
// kind 0, the SYSTEM folder. "" when the file cannot be read.
std::string QIM_Header_Make(const std::string& host_path, int kind);
// Reads an entry line without its CR LF: kind 0 a file, 1 a folder; name as
// decoded, its leading "\" kept.
void QIM_Header_Parse(const std::string& line, std::int16_t& kind, std::string& name,
                      std::string& date, double& size, bool& valid);

// ---- QIM folder load ("FUNC B7"): the whole load; always 0 ----
std::int16_t QIM_Folder_Load(File& form, MovraFileServices& services);
// Device folder name check, device-side lookup, overwrite question and host
// folder scan: "", "Cancel" or a message.
std::string QIM_Folder_Check(File& form, MovraFileServices& services,
                             std::vector<std::string>& root_files, const std::string& host_folder,
                             const std::string& device_folder);
std::string QIM_Folder_Find(File& form, MovraFileServices& services,
                            const std::string& device_folder, bool& found, std::int16_t& count);
std::string QIM_Folder_Scan(const std::string& host_folder, std::vector<std::string>& root_files);

// ---- QIM folder save ("FUNC B8") ----
// The dialog's set-up for the mode, run by its load.
void QIM_Save_Setup(MovraFile& form);
// The OK step; reports its own failures and unloads the dialog.
void QIM_Save_OK(MovraFile& form);
std::string QIM_Save_Check(MovraFile& form, const std::string& device_folder,
                           const std::string& host_parent);
// How the received files take their places: all together once the device
// has sent its final "[C]", so a save that fails leaves the target as it
// was; or each as soon as it is complete.
enum class QimPlacing { kWhole, kEachFile };
// The whole "UB8" exchange into target; also the save of all log files
// (device_folder "Log").
std::string QIM_Folder_Receive(MovraFile& form, const std::string& device_folder,
                               const std::string& target, QimPlacing placing);

// ---- Log files ----
// Reads the device's log list into log_list (2048 names, "" after the last).
void FCA3_Exec(MovraFile& form, std::vector<std::string>& log_list, bool& ok);
// The OK step of "SAVE ALL LOG"; result and return value always false.
bool Save_AllLogFiles(MovraFile& form, bool& result);
// found: a listed log name is a file directly in folder.
void Log_Exist_Check(MovraFile& form, const std::string& folder, bool& found);

}  // namespace hostfile
