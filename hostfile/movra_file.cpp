/*
 * Shows the device-to-host copy dialog. The constructor lays out the controls and binds their
 * events, and Form_Load sets the caption by the Func_Name mode and fills List1 through List1_Fill.
 * That fill uses the module or control file list, the folder tree, or the device's log list. When
 * the fill finds nothing or is refused, Close_On_Activate makes Form_Activate unload the form.
 * Report sends messages to Com_Err_Msg in automation or to a box interactively. The device-path
 * helpers turn the tree selection into a ":\…" path for UC21_Exec.
 */
#include "hostfile/movra_file.h"

#include <filesystem>

#include "common/messages.h"
#include "hostfile/qim.h"
#include "hostfile/receive_files.h"

namespace hostfile {

namespace {

// The most log names read from the device.
constexpr int kLogNames = 2048;
using common::msg::kFullPathError;

// The table index at the start of a tree key (" 12_E" gives 12); -1 when
// it holds no number.
int Key_Index(const std::string& key) {
  std::size_t i = 0;
  while (i < key.size() && key[i] == ' ') ++i;
  int n = -1;
  for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
    n = (n < 0 ? 0 : n) * 10 + (key[i] - '0');
    // A number above 1000000 gives -1, so it fails every table bound.
    if (n > 1000000) return -1;
  }
  return n;
}

// "R" for the root, otherwise the last two characters. " 12_E" gives "_E", " 3MF" gives "MF", and
// a one-character key other than "R" gives an empty string.
std::string Key_Kind(const std::string& key) {
  if (key == "R") return "R";
  return key.size() >= 2 ? key.substr(key.size() - 2) : std::string();
}

}  // namespace

MovraFile::MovraFile(mainwin::Application& app, MovraFileServices& services)
    : Form(app.forms(), "MovraFile"), app_(app), state_(app.state()), services_(services) {
  SetCaption("File name");
  // The name row and the buttons move down for the save-area frame while it
  // is shown.
  Move(0, 0, 6300, 4140);
  SetCloseEnabled(false);

  Label2.SetCaption("Control Module            >>   >>   >>          Parsonal Computer");
  Label2.Move(120, 120, 5940, 255);
  List1.Move(120, 480, 2940, 1950);
  Drive1.Move(3240, 480, 2820, 300);
  Dir1.Move(3240, 840, 2820, 1590);
  fraSaveArea.SetCaption("File Area");
  fraSaveArea.Move(120, 2520, 5940, 615);
  fraSaveArea.SetVisible(false);
  optSaveArea(0).SetCaption("Current Module");
  optSaveArea(1).SetCaption("Control Area");
  for (int i : {0, 1}) {
    optSaveArea(i).SetContainer(fraSaveArea);
    // The two options sit side by side inside the frame, at x 240 and 3120.
    optSaveArea(i).Move(240 + 2880 * i, 240, 2500, 255);
    optSaveArea(i).OnClick = [this, i] { optSaveArea_Click(i); };
  }
  Label1.SetCaption("File Name");
  Label1.Move(120, 2700, 1200, 255);
  Text1.Move(1380, 2640, 4680, 285);
  File_RW.SetCaption("OK");
  File_RW.Move(3360, 3120, 1215, 375);
  CANCEL.SetCaption("Cancel");
  CANCEL.SetCancel(true);
  CANCEL.Move(4845, 3120, 1215, 375);

  File_RW.OnClick = [this] { File_RW_Click(); };
  CANCEL.OnClick = [this] { CANCEL_Click(); };
  List1.OnClick = [this] { List1_Click(); };
  Drive1.OnChange = [this] { Drive1_Change(); };
  Dir1.OnClick = [this] { Dir1_Click(); };
  Text1.OnChange = [this] { Text1_Change(); };
}

void MovraFile::Report(const std::string& text, int style, const std::string& title) {
  if (Automation())
    state_.Com_Err_Msg = text;
  else
    app_.boxes().Show(text, style, title);
}

// Leaves Dir1 unchanged and returns false when the folder is empty or the control rejects it.
bool MovraFile::Start_In(const std::string& folder) {
  if (folder.empty()) return false;
  try {
    Dir1.SetPath(folder);
    return true;
  } catch (const platform::ControlError&) {
    return false;
  }
}

// "FUNC B8" is set up entirely by QIM_Save_Setup. Text1 stays editable only when the UNIV_CMD
// setting is "1".
void MovraFile::Form_Load() {
  const std::string mode = state_.Func_Name;
  Close_On_Activate = false;
  if (mode == "FUNC B8") {
    QIM_Save_Setup(*this);
    return;
  }
  Text1.SetLocked(app_.settings().GetSetting("Basic", "UNIV_CMD", "0") != "1");
  if (!state_.Ctrl_Area) SetCaption("File name (File Copy from DOS Area to HD)");
  if (mode == "FUNC CA4") SetCaption("Save Log File");
  if (mode == "SAVE ALL LOG") SetCaption("Save All Log Files");

  // From here a step that fails is passed over.
  try {
    Dir1.SetPath(platform::StartFolder());
    List1.Clear();
  } catch (const platform::ControlError&) {
    try {
      // Falls back to the root of the program folder's drive. If that fails too, the controls keep
      // whatever they show.
      Drive1.SetDrive(app_.paths().program_dir.root_path().string());
      Dir1.SetPath(Drive1.Drive());
    } catch (const platform::ControlError&) {
    }
    List1.Clear();
  }
  List1_Fill();
  // List1_Fill asked for a close, so nothing more is set and Form_Activate unloads.
  if (Close_On_Activate) return;
  if (mode == "SAVE ALL LOG") Text1.SetText("All Files");
  File_RW.SetEnabled(true);
  CANCEL.SetEnabled(true);
  if (mode == "FUNC 44") Start_In(state_.Dir_Func44);
  if (mode == "FUNC CA4" || mode == "SAVE ALL LOG") Start_In(state_.Dir_FuncCA4);
  // The drive Drive1_Change falls back to when a chosen drive cannot be opened.
  Saved_Drive_Index = static_cast<std::int16_t>(Drive1.ListIndex());
}

void MovraFile::Form_Activate() {
  if (Close_On_Activate) Unload();
}

void MovraFile::Fill_From(platform::ListBox& list) {
  for (int i = 0; i < list.ListCount(); ++i) List1.AddItem(list.List(i));
}

// For the root it lists the non-folder level-1 entries, and for a folder its non-folder children.
// Any other entry lists just its own name. An MF entry has no child table, so it always lists
// itself.
void MovraFile::Tree_Files(const std::string& key) {
  const common::TreeNodes& t = app_.tree_nodes();
  const std::string kind = Key_Kind(key);
  if (kind == "R") {
    for (int i = 0; i < t.V_Count && i < common::kNodeEntries; ++i)
      if (!t.V_Node[static_cast<std::size_t>(i)].folder_flag)
        List1.AddItem(t.V_Node[static_cast<std::size_t>(i)].node_text);
    return;
  }
  const int n = Key_Index(key);
  const std::vector<common::Node_data>* table = nullptr;
  const std::vector<common::Node_data>* children = nullptr;
  int limit = common::kNodeEntries, child_limit = common::kNodeEntries;
  if (kind == "_V") {
    table = &t.V_Node;
    children = &t.E_Node;
  } else if (kind == "_E") {
    table = &t.E_Node;
    children = &t.M_Node;
  } else if (kind == "_M") {
    table = &t.M_Node;
    children = &t.MF_Node;
    child_limit = common::kFileNodeEntries;
  } else if (kind == "MF") {
    table = &t.MF_Node;
    limit = common::kFileNodeEntries;
  } else {
    return;
  }
  if (n < 0 || n >= limit) return;
  const common::Node_data& entry = (*table)[static_cast<std::size_t>(n)];
  if (!children || !entry.folder_flag) {
    List1.AddItem(entry.node_text);
    return;
  }
  for (int k = 0; k < entry.child_count; ++k) {
    const int c = common::Child_Of(entry, k, child_limit);
    if (c < 0) continue;
    const common::Node_data& child = (*children)[static_cast<std::size_t>(c)];
    if (!child.folder_flag) List1.AddItem(child.node_text);
  }
}

void MovraFile::List1_Fill() {
  const std::string& mode = state_.Func_Name;
  // The logs are the device's own list whatever its storage model; the tree
  // only names the files of the file system.
  if (mode != "FUNC CA4" && mode != "SAVE ALL LOG") {
    // The tree is used only for a storage-model-2 device in an interactive run (Exec_Code below
    // 0).
    if (app_.images().Dev_Gen == 2 && state_.Exec_Code < 0) {
      Tree_Files(services_.Selected_Key());
      return;
    }
    mainwin::Remote& r = app_.remote();
    Fill_From(state_.Ctrl_Area ? r.R_list : r.PC_file);
    return;
  }
  // In automation without Disp_Mode the device's log list is not read.
  if (state_.Exec_Code >= 0 && !state_.Disp_Mode) return;
  // Refused before the list is read: no log could be saved on this link.
  if (!Logs_Travel()) {
    Report(common::msg::kNotSupport, platform::kMbCritical, "Movra ERROR");
    Close_On_Activate = true;
    return;
  }
  std::vector<std::string> logs(kLogNames);
  bool ok = false;
  FCA3_Exec(*this, logs, ok);
  int count = 0;
  // Counts names up to the first empty one. A failed read (ok false) counts 0 and closes the
  // dialog.
  while (ok && count < kLogNames && count < static_cast<int>(logs.size()) &&
         !logs[static_cast<std::size_t>(count)].empty())
    ++count;
  if (count == 0) {
    Close_On_Activate = true;
    return;
  }
  for (int i = 0; i < count; ++i) List1.AddItem(logs[static_cast<std::size_t>(i)]);
}

void MovraFile::CANCEL_Click() { Unload(); }

void MovraFile::List1_Click() {
  if (state_.Func_Name == "SAVE ALL LOG") return;
  Text1.SetText(List1.Text());
}

void MovraFile::optSaveArea_Click(int) {
  mainwin::Remote& r = app_.remote();
  // Option 0 means the current module, and anything else means the control area. The list is
  // refilled from the matching list box.
  const bool control = !optSaveArea(0).Value();
  state_.Ctrl_Area = control;
  List1.Clear();
  Fill_From(control ? r.R_list : r.PC_file);
}

void MovraFile::Drive1_Change() {
  try {
    Dir1.SetPath(Drive1.Drive());
  } catch (const platform::ControlError&) {
    try {
      // Goes back to the drive saved in Form_Load, and keeps the current state if that also fails.
      Drive1.SetDrive(Drive1.List(Saved_Drive_Index));
      Dir1.SetPath(Drive1.Drive());
    } catch (const platform::ControlError&) {
    }
  }
}

void MovraFile::Dir1_Click() { Dir1.SetToolTipText(Dir1.Path()); }

void MovraFile::Text1_Change() { Text1.SetToolTipText(Text1.Text()); }

// ------------------------------------------------ device-path copies ---

std::string MovraFile::tmp_file_open() {
  return Tmp_File_Create(app_.paths().user_dir, app_.remote().Tmp_Base);
}

// Returns an empty string for an unknown key kind or a broken chain. A folder selection gets t
// appended: a level-2 folder "B" under "A" gives ":\A\B\t". A selected file's path ends at its own
// name.
std::string MovraFile::Selected_Device_Path(const std::string& t) {
  const std::string key = services_.Selected_Key();
  const std::string kind = Key_Kind(key);
  if (kind == "R") return ":\\" + t;
  int level = kind == "_V" ? 1 : kind == "_E" ? 2 : kind == "_M" ? 3 : kind == "MF" ? 4 : 0;
  if (level == 0) return std::string();
  common::TreeNodes& nodes = app_.tree_nodes();
  auto entry = [&nodes](int lvl, int at) -> const common::Node_data* {
    const std::vector<common::Node_data>& table = nodes.Level(lvl);
    if (at < 0 || at >= static_cast<int>(table.size())) return nullptr;
    return &table[static_cast<std::size_t>(at)];
  };
  // The entries from the selected one up to level 1.
  std::vector<const common::Node_data*> chain;
  for (const common::Node_data* at = entry(level, Key_Index(key)); at;
       at = entry(level, at->parent_num)) {
    chain.insert(chain.begin(), at);
    // Each step up lowers level, and reaching 0 means the chain reached level 1.
    if (--level == 0) break;
  }
  if (level != 0 || chain.empty()) return std::string();
  std::string path = ":";
  for (const common::Node_data* e : chain) path += "\\" + e->node_text;
  if (chain.back()->folder_flag) path += "\\" + t;
  return path;
}

bool MovraFile::Func_C21_Exec(const std::string& host_path) {
  if (!services_.UC21_Exec) {
    Report("900:This function is not support.", platform::kMbCritical, "Movra ERROR");
    return false;
  }
  // Automation passes both paths straight from Com_Path and Com_Path2.
  if (state_.Exec_Code >= 0) return services_.UC21_Exec(state_.Com_Path, state_.Com_Path2);
  const std::string device = Selected_Device_Path(Text1.Text());
  // Without a target the command would go out with no path at all.
  if (device.empty()) {
    state_.Err_Msg = kFullPathError;
    Report(kFullPathError, platform::kMbExclamation, "Movra ERROR");
    return false;
  }
  return services_.UC21_Exec(host_path, device);
}

// The device path splits at its last backslash. ":\A\f.txt" checks ":\A", and ":\f.txt" (backslash
// at 1) checks ":\". The host path splits at its last '/', and that folder must exist.
bool MovraFile::com_file_fullpath_upload(const std::string& pc_path, const std::string& file_path) {
  auto refuse = [this] {
    state_.Com_Err_Msg = kFullPathError;
    return false;
  };
  if (file_path.empty() || pc_path.empty() || file_path.size() < 3) return refuse();
  const std::size_t dev_sep = file_path.rfind('\\');
  if (dev_sep == std::string::npos || dev_sep == 0) return refuse();
  const std::string folder = dev_sep == 1 ? file_path.substr(0, 2) : file_path.substr(0, dev_sep);
  if (!services_.Full_Path_Check || !services_.Full_Path_Check(folder)) {
    // An error set by Full_Path_Check itself is kept.
    if (state_.Com_Err_Msg.empty()) state_.Com_Err_Msg = kFullPathError;
    return false;
  }
  const std::size_t host_sep = pc_path.rfind('/');
  if (host_sep == std::string::npos || host_sep == 0) return refuse();
  std::error_code ec;
  if (!std::filesystem::exists(pc_path.substr(0, host_sep), ec)) return refuse();
  if (!services_.UC21_Exec) {
    state_.Com_Err_Msg = "900:This function is not support.";
    return false;
  }
  return services_.UC21_Exec(pc_path, file_path);
}

}  // namespace hostfile
