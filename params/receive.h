// Reading the device's parameter table: block 1, the module information,
// block 2 and the name lists of the device's storage.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "params/records.h"
#include "platform/msgbox.h"

namespace devlink {
class Link;
}

namespace params {

inline constexpr std::size_t kListNames = 2048;

// The name lists of the device's storage as the last table read saw them.
struct DeviceLists {
  std::vector<std::string> Mod_File_List = std::vector<std::string>(kListNames);
  std::vector<std::string> Ctrl_File_List = std::vector<std::string>(kListNames);
  std::vector<std::string> Mod_Folder_List = std::vector<std::string>(kListNames);
  // Set when a list overflowed in an automation run; the caller reports it.
  std::string List_Full_Msg;

  void Clear();
};

// What the table read needs of the device folder tree above it. The
// stand-in loads nothing and succeeds.
struct ReceiveServices {
  // Loads one level ("R" root, "M" current module) of the device's folder
  // tree from the device folder `path` under node entry `parent`.
  std::function<bool(const std::string& path, const std::string& level, int& parent)>
      Folder_Level_Load = [](const std::string&, const std::string&, int&) { return true; };
};

class TableReceiver {
 public:
  TableReceiver(devlink::Link& link, ParamImages& images, DeviceLists& lists,
                platform::MessageBoxService& boxes);

  ReceiveServices& services() { return services_; }

  // Reads the table into the line buffers and the module information. On
  // failure Err_Suffix names the step (":03" to ":08") and Conn_Start is 0.
  bool Para_Rcv();

  // The bar-mode name lists: sections of CR LF separated names of any length.
  // FileLists_Rcv reads all three and stops at the first that fails; each
  // of the others reads one section: the current module's files, the
  // control area's files, the module folders. A section without both of its
  // markers fails; a full list is shown to the operator (true) or left in
  // List_Full_Msg for a client (false).
  bool FileLists_Rcv(std::string_view reply);
  bool QimFileList_Rcv(std::string_view reply) { return Section_Rcv(reply, 0); }
  bool RootFileList_Rcv(std::string_view reply) { return Section_Rcv(reply, 1); }
  bool FoldList_Rcv(std::string_view reply) { return Section_Rcv(reply, 2); }

  // While set, a read keeps the module information of the previous read,
  // respectively skips the device folder listing.
  bool No_Info_Read = false;
  bool No_Drive_Scan = false;

 private:
  bool Read_Reply(std::string_view command, std::size_t lines, const char* check_suffix,
                  std::string& raw, std::string& aligned);
  bool Fixed_Lists(std::string_view reply);
  bool Section_Rcv(std::string_view reply, std::size_t section);
  // A section overflowed: false when the read must end.
  bool List_Full(std::size_t section);
  bool Fail(const char* suffix);

  devlink::Link& link_;
  ParamImages& images_;
  DeviceLists& lists_;
  platform::MessageBoxService& boxes_;
  ReceiveServices services_;
};

// The reply cut to start at its first complete parameter line; a reply
// without one is returned as it is.
std::string Align_Lines(std::string_view reply);

// True when the first `lines` parameter lines of an aligned reply are all
// there and their sums are right.
bool Lines_Check(std::string_view aligned, std::size_t lines);

// The device kind letter held in Mod_Info ('\0' when it is no character code).
char Dev_Kind_Letter(const ParamImages& images);

}  // namespace params
