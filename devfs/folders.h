// The device folder tree of storage model 2 as the program works on it: the
// listing dialogue, the loading of one folder level into the node tables,
// the full-path check and the folder queries, the folder, file and display
// commands, and the file purges that keep the tables in step with the
// programmer.
#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/state.h"
#include "common/tree_nodes.h"

namespace mainwin {
class Application;
}
namespace devlink {
class Link;
}
namespace platform {
class MessageBoxService;
}

namespace devfs {

inline constexpr int kListNames = 2048;  // names a listing may hold

class Folders {
 public:
  explicit Folders(mainwin::Application& app);
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;

  // ---- Listing dialogue: UC00_Exec, Folder_List_Get, Folder_List_End ----
  bool UC00_Exec();
  bool Folder_List_Get(const std::string& path);
  bool Folder_List_End();
  // Folders, "//", files of the last listing that match the pattern.
  std::string Folder_List_Match(const std::string& pattern) const;
  // Names of the last listing, upper case, followed by "".
  std::vector<std::string> Folder_List = std::vector<std::string>(kListNames + 1);
  std::vector<std::string> File_List = std::vector<std::string>(kListNames + 1);

  // ---- Folder level load ----
  // level: "R" the root, "V", "E", "M" a folder of level 1, 2, 3 whose
  // entry is parent in its table.
  bool Folder_Level_Load(const std::string& path, const std::string& level, int parent);
  // Set when the last listing ended in the device's refusal ("%"), which the
  // listing has reported: the device answered, the link is good.
  bool Listing_Refused = false;
  // Merges the last listing below parent; writes nothing and returns false
  // when the tables lack room for it.
  bool Folder_List_Merge(int& new_folders, int& new_files, const std::string& level, int start,
                         int parent);

  // ---- Full-path check and folder queries ----
  bool Full_Path_Check(const std::string& path, std::string& name1, std::string& name2,
                       std::string& name3);
  void Folder_Info_Get(const std::string& folder_name, std::string& f_list);
  void Folder_File_Find(const std::string& search_place, const std::string& search_name,
                        std::string& f_list);

  // ---- Folder, file and display commands: true when accepted ----
  bool UC10_Exec(const std::string& path);
  bool UC11_Exec(const std::string& path);
  bool UC12_Exec(const std::string& path);
  bool UC13_Exec(const std::string& source, const std::string& destination);
  bool UC22_Exec(const std::string& path);
  bool UC23_Exec(const std::string& path);
  bool UC40_Exec(const std::string& text);
  bool UC41_Exec(const std::string& text);
  bool UC70_Exec();
  // The last DOS area size the programmer gave.
  std::string Dos_Area;

  // ---- Device file store and read: a host file to or from a full path ----
  struct StoreHeader {
    bool ok = false;
    std::string record;  // with its CR LF
    std::uint64_t size = 0;
    std::string error;  // when not ok: "" for a host file that cannot be read
  };
  StoreHeader UC20_Header_Make(const std::string& host_path, const std::string& device_path);
  bool UC20_Exec(const std::string& host_path, const std::string& device_path);
  bool UC21_Exec(const std::string& host_path, const std::string& device_path);

  // ---- File purges: the tables change only as the programmer accepted ----
  bool Tree_File_Purge(const std::string& path, int& index);
  bool Tree_File_AllPurge(const std::string& path, int& index);

  // ---- Folder create, delete, copy and select ----
  // A window operation brings the tables to what the programmer will hold
  // first, then sends the command; a client's operation (Exec_Code above 0)
  // checks the path and sends the command alone. A refused or failed command
  // leaves the tables as they were before it. True when accepted.
  // send false: the tables only, nothing goes to the programmer.
  bool Tree_Folder_Create(const std::string& path, bool send = true);
  // The entries a create of path adds fit their tables.
  bool Tree_Create_Check(const std::string& path);
  bool Tree_Folder_Delete(const std::string& path);
  // Both paths of the same depth; the source with everything below it goes
  // onto the destination, which is made as needed.
  bool Tree_Folder_Copy(const std::string& source, const std::string& destination);
  // depth_code: 3 one name, 2 two names, 1 three names. The entries a copy
  // adds fit the tables and no folder gets more than its child list holds.
  bool Tree_Copy_Check(const std::string& source, const std::string& destination, int depth_code);
  // A module folder (three names) becomes the programmer's current module;
  // a window operation moves the tree's selection to it first.
  bool Tree_Folder_Select(const std::string& path);

 private:
  // A refusal of the folder operations: a box with the stop icon for a
  // window operation, the client's text otherwise.
  void Report_Refusal(const char* text, const char* title);
  // The first entry in use of level named name whose parent is parent
  // (level 1: any), -1 when none.
  int Find_Entry(int level, const std::string& name, int parent) const;
  // Appends a folder entry named name below parent (level 1: the root) and
  // links it into the parent's child list; -1 when a table or list is full.
  int Append_Entry(int level, const std::string& name, int parent);
  // Merges the children of source entry s into destination entry d, both
  // of level; false when a table or child list overflowed.
  bool Merge_Children(int level, int s, int d);

  void Common_Failure();
  // Reports a text of a listing step by the caller's kind.
  void Report_Stop(const std::string& text, const char* title, bool beep);
  // Collects an answer until "%" or "]" (or the ends given) or Func_TimeOut
  // minutes without a character, then acknowledges and reports as the
  // listing steps do.
  bool Collect_Answer(std::string& answer,
                      std::initializer_list<std::string_view> ends = {"%", "]"});
  bool Send3(const std::string& line);
  bool Text_Safe(const std::string& text);

  mainwin::Application& app_;
  common::ProgramState& state_;
  devlink::Link& link_;
  platform::MessageBoxService& boxes_;
  common::TreeNodes& nodes_;
  // The tables a table read's root listing replaced, kept for the module
  // listing that completes it: a cut of either gives them back.
  std::optional<common::TreeNodes> root_found_;
};

// The text of a store's header record: the device path, " yyyy/mm/dd
// hh:mm:ss " with the given separators, the size in at least 8 digits.
std::string UC20_Header_Text(const std::string& device_path, const std::tm& t, std::uint64_t size,
                             const std::string& date_sep, const std::string& time_sep);
// The header record of that text: LL, "01", the text's bytes and CK as hex
// pairs, CR LF.
std::string UC20_Record(std::string_view text);

// True when no character of the text is a control character (0x00 to 0x1F,
// 0x7F): such a character would end or change the command line on the wire.
bool No_Control(const std::string& text);

}  // namespace devfs
