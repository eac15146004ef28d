// The device folder tree by full paths for a client: folders, files to and
// from device paths, purges, listings, the search and the file-area size.
// None of them touches the tree window's tables.
#include <string>

#include "automation/methods.h"
#include "common/messages.h"
#include "devfiledlg/func123.h"
#include "devfs/folders.h"
#include "hostfile/file.h"
#include "hostfile/movra_file.h"
#include "params/fields.h"

namespace automation {

namespace op = common::op;

// The tree object is held by pointer and not owned; while it is set, Folders() prefers it to a
// private one.
void Methods::Use_Folders(devfs::Folders& folders) { folders_ = &folders; }

// Without a shared tree object, a private one is created on first use and kept for later calls.
devfs::Folders& Methods::Folders() {
  if (folders_) return *folders_;
  if (!own_folders_) own_folders_ = std::make_shared<devfs::Folders>(app_);
  return *own_folders_;
}

// This is the common frame for tree calls: busy gate, claim, link gate, then the work. The work
// runs only on Dev_Gen 2; any other generation gets kNotSupport. The work reports failure only by
// setting Com_Err_Msg and returning.
bool Methods::Tree_Method(std::int16_t code, bool stale_lists, const std::function<void()>& work) {
  if (!Busy_Gate()) return false;
  Claim(code);
  if (Link_Gate()) {
    if (app_.images().Dev_Gen != 2)
      st_.Com_Err_Msg = common::msg::kNotSupport;
    else
      work();
  }
  const bool ok = Finish();
  // This is set after Finish so it cannot affect the answer. Read_State 1 makes the next file
  // selection refresh the device lists, which the select or delete made stale.
  if (stale_lists) st_.Read_State = 1;
  return ok;
}

bool Methods::folder_select(std::vector<Value>& a) {
  return Tree_Method(op::folder_select, true, [&] { Folders().Tree_Folder_Select(a[0].s); });
}

bool Methods::folder_create(std::vector<Value>& a) {
  return Tree_Method(op::folder_create, false, [&] { Folders().Tree_Folder_Create(a[0].s, true); });
}

bool Methods::folder_delete(std::vector<Value>& a) {
  return Tree_Method(op::folder_delete, true, [&] { Folders().Tree_Folder_Delete(a[0].s); });
}

bool Methods::folder_copy(std::vector<Value>& a) {
  return Tree_Method(op::folder_copy, false, [&] { Folders().Tree_Folder_Copy(a[0].s, a[1].s); });
}

bool Methods::file_fullpath_download(std::vector<Value>& a) {
  return Tree_Method(op::file_fullpath_download, false, [&] {
    // Only an absolute host path within the system's length limits goes on to the copy.
    if (const char* why = Host_Path_Refusal(a[0].s, common::msg::kFileNotFound)) {
      st_.Com_Err_Msg = why;
      return;
    }
    hostfile::File& dlg = app_.forms().Get<hostfile::File>();
    dlg.com_file_copy(a[0].s, a[1].s);
  });
}

bool Methods::file_fullpath_upload(std::vector<Value>& a) {
  return Tree_Method(op::file_fullpath_upload, false, [&] {
    // Both names must be given before the host path is checked.
    if (a[0].s.empty() || a[1].s.empty()) {
      st_.Com_Err_Msg = common::msg::kFileNotFound;
      return;
    }
    if (const char* why = Host_Path_Refusal(a[0].s, common::msg::kFullPathError)) {
      st_.Com_Err_Msg = why;
      return;
    }
    hostfile::MovraFile& dlg = app_.forms().Get<hostfile::MovraFile>();
    dlg.com_file_fullpath_upload(a[0].s, a[1].s);
  });
}

bool Methods::file_fullpath_purge(std::vector<Value>& a) {
  return Tree_Method(op::file_fullpath_purge, false, [&] {
    st_.Com_Path = a[0].s;
    if (st_.Com_Path.empty())
      st_.Com_Err_Msg = common::msg::kFileNotFound;
    else
      app_.forms().Get<devfiledlg::FUNC123>().com_PURGE();
  });
}

bool Methods::file_fullpath_all_purge(std::vector<Value>& a) {
  return Tree_Method(op::file_fullpath_all_purge, false, [&] {
    st_.Com_Path = a[0].s;
    if (st_.Com_Path.empty())
      st_.Com_Err_Msg = common::msg::kFileNotFound;
    else
      app_.forms().Get<devfiledlg::FUNC123>().com_ALLPURGE();
  });
}

bool Methods::folder_info(std::vector<Value>& a) {
  return Tree_Method(op::folder_info, false, [&] {
    // The work is done on a copy. The client's argument changes only when no error text was set,
    // so a failed listing leaves it as passed.
    std::string list = a[1].s;
    Folders().Folder_Info_Get(a[0].s, list);
    if (st_.Com_Err_Msg.empty()) a[1].s = list;
  });
}

bool Methods::folder_file_get(std::vector<Value>& a) {
  if (!Busy_Gate()) return false;
  Claim(op::folder_file_get);
  const params::ParamImages& im = app_.images();
  if (Link_Gate()) {
    // The version is compared as text, as the firmware numbers it.
    if (im.Dev_Gen == 0 || im.Mod_Info.Get(params::info::Pramble_Ver) < "1212") {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else {
      std::string list = a[2].s;
      Folders().Folder_File_Find(a[0].s, a[1].s, list);
      if (st_.Com_Err_Msg.empty()) a[2].s = list;
    }
  }
  return Finish();
}

bool Methods::dos_area_get(std::vector<Value>& a) {
  if (!Busy_Gate()) return false;
  Claim(op::dos_area_get);
  if (Link_Gate()) {
    // Without Esc_Level0 the call is unsupported. Dos_Area reaches the client only when UC70_Exec
    // succeeds and leaves no error text.
    if (!st_.Esc_Level0)
      st_.Com_Err_Msg = common::msg::kNotSupport;
    else if (Folders().UC70_Exec() && st_.Com_Err_Msg.empty())
      a[0].s = Folders().Dos_Area;
  }
  return Finish();
}

// The device keeps no count a client could read: the call only tells that a
// folder-tree programmer is linked.
bool Methods::program_count(std::vector<Value>&) {
  // The work does nothing, so the answer reflects only the busy gate, the link gate and the
  // Dev_Gen 2 check.
  return Tree_Method(op::program_count, false, [] {});
}

}  // namespace automation
