/*
 * Copies a host file into a folder chosen in a storage-model-2 programmer's folder tree, and keeps
 * the node tables in step with the device. The selected tree key is turned into a table level and
 * index, and the device folder path is built by walking parent links. Then come the host-name
 * checks, the room in the receiving table and in the target's children, and an existing child with
 * the same upper-case name (overwrite) or a new appended entry. UC20_Exec does the copy. If it
 * fails, the node tables are restored from a snapshot taken before the change.
 */
#include "hostfile/folder_load.h"

#include <filesystem>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/file.h"
#include "hostfile/movra_file.h"

namespace hostfile {

namespace {

namespace msg = common::msg;

// Entry limits for the receiving table: levels 1 to 3 hold folders and files, and level 4 holds
// only files.
constexpr int kFolderTableFull = 500;
constexpr int kFileTableFull = 5000;

// The index at the start of a key (" 7_E" gives 7), -1 without one.
int Key_Index(const std::string& key) {
  std::size_t i = 0;
  while (i < key.size() && key[i] == ' ') ++i;
  int n = -1;
  // Digits stop once the value reaches 1000000, which keeps the int from overflowing: "12345678_E"
  // gives 1234567, and that fails the table bound below.
  for (; i < key.size() && key[i] >= '0' && key[i] <= '9' && n < 1000000; ++i)
    n = (n < 0 ? 0 : n) * 10 + (key[i] - '0');
  return n;
}

}  // namespace

int FUNCC20_EXECUTE(File& dlg, MovraFileServices& tree) {
  mainwin::Application& app = dlg.app();
  platform::MessageBoxService& boxes = app.boxes();
  common::TreeNodes& nodes = app.tree_nodes();

  // The target: the root or a folder of level 1 to 3.
  const std::string key = tree.Selected_Key();
  // The last character picks the level: 'V', 'E' and 'M' give levels 1 to 3, and "R" is the root.
  // Any other key, such as one ending in "MF", gives -1 and is refused below.
  const char kind = key.empty() ? 0 : key.back();
  const int index = key == "R" ? 0 : Key_Index(key);
  const int level = key == "R" ? 0 : kind == 'V' ? 1 : kind == 'E' ? 2 : kind == 'M' ? 3 : -1;
  common::Node_data* target = nullptr;
  std::string folder = ":";
  // A usable key ends in "_" plus the kind letter and carries an index inside the node tables.
  if (level > 0 && key.size() >= 2 && key[key.size() - 2] == '_' && index >= 0 &&
      index < common::kNodeEntries) {
    target = &nodes.Level(level)[static_cast<std::size_t>(index)];
    std::vector<std::string> names;
    // Walks parent_num up to level 1 and puts each name in front. A level-3 entry "C" under "B"
    // under "A" gives the folder ":\A\B\C".
    for (int l = level, i = index; l >= 1 && i >= 0 && i < common::kNodeEntries; --l) {
      const common::Node_data& e = nodes.Level(l)[static_cast<std::size_t>(i)];
      names.insert(names.begin(), e.node_text);
      i = e.parent_num;
    }
    // A walk cut short by a bad parent index yields fewer names than the level, so the target is
    // dropped and the refusal below applies.
    if (static_cast<int>(names.size()) != level) target = nullptr;
    for (const std::string& n : names) folder += "\\" + n;
  }
  // The root always passes. Any other level needs a resolved target that is a folder.
  if (level != 0 && (!target || !target->folder_flag)) {
    boxes.Show(msg::kFullPathError, platform::kMbExclamation, "Movra ERROR");
    return 0;
  }

  const std::string name = common::Trim(dlg.Text1.Text());
  if (name.empty()) {
    boxes.Show("File Name ?", platform::kMbCritical, "File Send");
    return 0;
  }
  const std::string host = params::Join_Host_Path(dlg.Dir1.Path(), name);
  std::error_code ec;
  // Both host-name checks run before returning, so a missing file with a double-byte name shows
  // both boxes.
  const bool missing = !std::filesystem::is_regular_file(host, ec);
  if (missing) boxes.Show("File Name ?", platform::kMbCritical, "File Send");
  const bool wide = !common::Ascii_Check(name);
  if (wide)
    boxes.Show("Can not use double byte character to filename.\r\r" + name, platform::kMbCritical,
               "File Save");
  if (missing || wide) return 0;
  // A host name may hold "\", which the device reads as a folder.
  if (!common::FileName_Check(name)) {
    boxes.Show(msg::kFileNameError, platform::kMbCritical, "File Load");
    return 0;
  }
  const std::string upper = common::Upper(name);

  // The receiving table's total, and the target's own children.
  const int receiving = level + 1;
  const bool files_table = receiving == 4;
  // The root's children are every level-1 entry counted by V_Count. A folder's children are
  // counted by its own child_count.
  const int children = level == 0 ? nodes.V_Count : target->child_count;
  const bool table_full =
      nodes.Count(receiving) >= (files_table ? kFileTableFull : kFolderTableFull);
  if (table_full || children >= common::kChildEntries) {
    // kFilesFoldersOver only when a folder table (levels 1 to 3) is full. A full file table or a
    // full child list gives kFilesOver.
    boxes.Show(files_table || !table_full ? msg::kFilesOver : msg::kFilesFoldersOver,
               platform::kMbCritical, "File Load");
    dlg.Unload();
    return 0;
  }

  // Snapshot of all node tables, put back if the device copy does not succeed.
  const common::TreeNodes before = nodes;
  std::vector<common::Node_data>& table = nodes.Level(receiving);
  const int limit = files_table ? common::kFileNodeEntries : common::kNodeEntries;
  int existing = -1;
  // At the root, k indexes the level-1 table directly and skips free entries. Below the root, it
  // goes through the target's child links. The names are compared in upper case.
  for (int k = 0; k < children && existing < 0; ++k) {
    const int c = level == 0 ? k : common::Child_Of(*target, k, limit);
    if (c < 0 || c >= limit) continue;
    const common::Node_data& e = table[static_cast<std::size_t>(c)];
    if (level == 0 && e.parent_num == common::kFreeEntry) continue;
    if (common::Upper(e.node_text) == upper) existing = c;
  }
  if (existing >= 0) {
    // A folder with the same name blocks the copy. A file with the same name needs the user's OK
    // to overwrite.
    if (table[static_cast<std::size_t>(existing)].folder_flag) {
      boxes.Show("FOLDER IS EXIST", platform::kMbExclamation, "Movra ERROR");
      return 0;
    }
    if (boxes.Show(host + "\rOver Write ?", platform::kMbExclamation | platform::kMbOkCancel,
                   "File Save") != platform::kIdOk)
      return 0;
  } else {
    // The new entry goes at the first unused slot, Count(receiving), with the name upper-cased.
    // Its parent is the target's index, or 0 at the root. The parent's child_num is grown first
    // when it has no slot for the new link.
    const int at = nodes.Count(receiving);
    common::Node_data& entry = table[static_cast<std::size_t>(at)];
    entry = common::Node_data{};
    entry.child_count = 0;
    entry.folder_flag = false;
    entry.node_text = upper;
    entry.parent_num = level == 0 ? 0 : index;
    ++nodes.Count(receiving);
    if (level != 0) {
      if (static_cast<int>(target->child_num.size()) <= target->child_count)
        target->child_num.resize(static_cast<std::size_t>(target->child_count) + 1);
      target->child_num[static_cast<std::size_t>(target->child_count)] = at;
      ++target->child_count;
    }
    nodes.Tree_Table_Sort();
  }

  const std::string device_folder = level == 0 ? ":" : folder;
  // Without UC20_Exec the box shows, the condition below fails, and the tables are restored.
  if (!tree.UC20_Exec) boxes.Show(msg::kNotSupport, platform::kMbCritical, "Movra ERROR");
  if (!tree.UC20_Exec || !tree.UC20_Exec(host, device_folder + "\\" + upper)) {
    // The device does not hold the file: the tree must not show it.
    nodes = before;
    return 0;
  }
  mainwin::Remote& r = app.remote();
  // The name goes into PC_file only when the target folder is the module shown in C_module's
  // caption, and only if it is not listed yet.
  if (":\\" + r.C_module.Caption() == device_folder) {
    bool listed = false;
    for (int i = 0; i < r.PC_file.ListCount() && !listed; ++i) listed = r.PC_file.List(i) == upper;
    if (!listed) r.PC_file.AddItem(upper);
  }
  tree.Tree_Disp();
  // Redrawing the tree can lose the selection, so the same key is selected again.
  tree.Select_Node(key);
  dlg.Unload();
  return 1;
}

}  // namespace hostfile
