/*
 * Sets up and drives the host-file dialog. A constant mode table, keyed by Func_Name, gives each
 * mode its caption, whether Text1 is locked, a file pattern or a registry filter key, and the
 * ProgramState member that remembers its last folder. Form_Activate prepares the controls from
 * that row. File_RW_Click saves the folder and filter, then runs the mode's operation: a method
 * here, one of the parameter transfer, or an engine. An asynchronous Ethernet transfer makes the
 * click return early; File_RW_FUNC_4x_end later gives the controls back and clears Exec_Code.
 */
#include "hostfile/file.h"

#include <filesystem>

#include "common/hexname.h"
#include "common/messages.h"
#include "link/link.h"
#include "params/fields.h"

namespace hostfile {

namespace {

using common::ProgramState;

// "HD to Save" shares Dir_Func62 with "FUNC 62", and "FUNC C20" shares Dir_Func43 and the
// File_Pattern key with "FUNC 43", so a folder accepted in one mode is where its partner opens.
// "FUNC B7" has neither pattern nor filter key, so File1 keeps the pattern it already had.
constexpr FileMode kModes[] = {
    {"FUNC 41", "Data Load from HD", true, nullptr, "Data_Pattern", &ProgramState::Dir_Func41,
     false},
    {"FUNC 42", "Data Save to HD", false, "*.*", nullptr, &ProgramState::Dir_Func42, false},
    {"FUNC 43", "File Copy from HD to DOS Area", true, nullptr, "File_Pattern",
     &ProgramState::Dir_Func43, false},
    {"FUNC 45", "Definition Program Load from HD", true, "*.cm", nullptr, &ProgramState::Dir_Func45,
     false},
    {"FUNC 4B", "Definition Program Save to HD", false, "*.cm", nullptr, &ProgramState::Dir_Func4B,
     false},
    {"FUNC 61", "Parameter Load from HD", true, "*.prm", nullptr, &ProgramState::Dir_Func61, false},
    {"FUNC 62", "Parameter Save to HD", false, "*.prm", nullptr, &ProgramState::Dir_Func62, false},
    {"HD to Save", "Parameter Save to HD", false, "*.prm", nullptr, &ProgramState::Dir_Func62,
     false},
    {"PRM_LOAD", "Parameter Load from HD", true, "*.prm", nullptr, &ProgramState::Dir_Prm_Load,
     false},
    {"FUNC C20", "File Copy from HD to DOS Area", true, nullptr, "File_Pattern",
     &ProgramState::Dir_Func43, false},
    {"FUNC B7", "QIM Folder Load", true, nullptr, nullptr, &ProgramState::Dir_FuncB7, true},
};

}  // namespace

// "a/b/c.hex" gives "c.hex", "c.hex" is returned whole, and "dir/" gives an empty string.
std::string After_Last_Slash(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A linear search that returns the first row whose func matches.
const FileMode* Find_Mode(const std::string& func) {
  for (const FileMode& m : kModes)
    if (func == m.func) return &m;
  return nullptr;
}

File::File(mainwin::Application& app, params::PrmTransfer& prm, QuenbyS2& checker,
           TransferEngines& engines)
    : Form(app.forms(), "File"),
      app_(app),
      state_(app.state()),
      prm_(prm),
      chk_(checker),
      engines_(engines) {
  SetCaption("File name");
  // The lower rows move down for the load-area frame while it is shown.
  Move(0, 0, 6300, 4155);
  File1.Move(120, 120, 2940, 1950);
  File1.SetPattern("*.prm;*.hex;*.s");
  Drive1.Move(3240, 120, 2820, 300);
  Dir1.Move(3240, 480, 2820, 1560);
  ProgressBar1.Move(120, 2160, 5940, 255);
  frmLoadArea.SetCaption("Load Area");
  frmLoadArea.Move(120, 2520, 5940, 615);
  frmLoadArea.SetVisible(false);
  optLoadArea(0).SetCaption("Current Module");
  optLoadArea(1).SetCaption("Control Area");
  // The two options sit at x 240 and 3120. Each click passes its index, and index 1 selects the
  // control area.
  for (int i : {0, 1}) {
    optLoadArea(i).SetContainer(frmLoadArea);
    optLoadArea(i).Move(240 + 2880 * i, 240, 2500, 255);
    optLoadArea(i).OnClick = [this, i] { optLoadArea_Click(i); };
  }
  Label1.SetCaption("File Name");
  Label1.Move(120, 2640, 1200, 255);
  Text1.Move(1380, 2640, 4680, 285);
  Label2.SetCaption("File Filter");
  Label2.Move(120, 3165, 1200, 255);
  Label2.SetVisible(false);
  Text2.Move(1380, 3150, 1680, 285);
  Text2.SetVisible(false);
  File_RW.SetCaption("OK");
  File_RW.Move(3360, 3150, 1215, 375);
  CANCEL.SetCaption("Cancel");
  CANCEL.SetCancel(true);
  CANCEL.Move(4845, 3150, 1215, 375);

  File_RW.OnClick = [this] { File_RW_Click(); };
  CANCEL.OnClick = [this] { CANCEL_Click(); };
  Drive1.OnChange = [this] { Drive1_Change(); };
  Dir1.OnChange = [this] { Dir1_Change(); };
  Dir1.OnClick = [this] { Dir1_Click(); };
  File1.OnClick = [this] { File1_Click(); };
  Text1.OnChange = [this] { Text1_Change(); };
  Text2.OnChange = [this] { Text2_Change(); };
}

bool File::Ethernet() const { return state_.Comm_Type == devlink::kEthernet; }

void File::Start_In(const std::string& folder) {
  // An empty folder leaves Dir1 alone. A failed SetPath is swallowed, so the list stays where it
  // was.
  if (folder.empty()) return;
  try {
    Dir1.SetPath(folder);
  } catch (const platform::ControlError&) {
  }
}

void File::Form_Load() {
  const std::string& mode = state_.Func_Name;
  Text1.SetLocked(mode == "FUNC 61" || mode == "FUNC 41" || mode == "PRM_LOAD");
  // Remembered so that Drive1_Change can fall back to this drive when a newly chosen one cannot be
  // opened.
  Load_Drive = static_cast<std::int16_t>(Drive1.ListIndex());
  try {
    Dir1.SetPath(platform::StartFolder());
  } catch (const platform::ControlError&) {
  }
}

void File::Form_Activate() {
  // A client's run sets nothing up: it hands its path over itself.
  if (state_.Exec_Code > 0) return;
  const FileMode* m = Find_Mode(state_.Func_Name);
  if (!m) return;
  Text1.SetLocked(m->locked);
  if (m->filter_key) {
    Label2.SetVisible(true);
    Text2.SetVisible(true);
    // An empty registry value falls back to "*.*", which is also written into the filter box.
    std::string pattern = app_.settings().GetSetting("Dir", m->filter_key, "");
    if (pattern.empty()) pattern = "*.*";
    Text2.SetText(pattern);
    File1.SetPattern(pattern);
  } else if (m->pattern) {
    File1.SetPattern(m->pattern);
  }
  // The pointer to member picks this mode's own remembered folder out of the program state.
  const std::string& last = state_.*(m->last_folder);
  if (!last.empty()) {
    Start_In(last);
    // The drive is only reset when a remembered folder exists. A failure is ignored.
    try {
      Drive1.SetDrive("/");
    } catch (const platform::ControlError&) {
    }
  }
  // Only "FUNC B7" sets folder_only. Its operation works on the folder, so Text1 shows the path
  // and the file list is hidden.
  if (m->folder_only) {
    Text1.SetText(Dir1.Path());
    File1.SetVisible(false);
  }
  try {
    File1.SetPath(Dir1.Path());
  } catch (const platform::ControlError&) {
  }
  // For example, "FUNC 42" gives "File name (Data Save to HD)".
  SetCaption(std::string("File name (") + m->title + ")");
  ProgressBar1.SetValue(0);
}

void File::Form_QueryUnload(int& cancel, int unload_mode) {
  const std::string& mode = state_.Func_Name;
  // Closed by its close box, a parameter-file load leaves EDIT mode unentered.
  if (mode == "PRM_LOAD" && unload_mode == platform::kUnloadControlMenu) state_.Edit_Mode = 0;
  Label2.SetVisible(false);
  Text2.SetVisible(false);
}

void File::Enable_Input(bool on) {
  File_RW.SetEnabled(on);
  CANCEL.SetEnabled(on);
  Text1.SetEnabled(on);
  Text2.SetEnabled(on);
}

void File::File_RW_Click() {
  SetMousePointer(platform::kPointerHourglass);
  Enable_Input(false);
  // A copy, because operations may clear Func_Name while the mode is still needed below.
  const std::string mode = state_.Func_Name;
  const FileMode* m = Find_Mode(mode);
  int result = 0;
  // An unknown mode runs nothing and keeps result 0, but the controls are still re-enabled at the
  // end.
  if (m) {
    // The folder is remembered before the operation runs, so a failed operation still keeps it.
    state_.*(m->last_folder) = Dir1.Path();
    // The next opening starts from the filter of the last one accepted, not
    // of one cancelled; kept here, as the operations clear Func_Name before
    // they close the dialog.
    if (m->filter_key && Text2.Visible())
      app_.settings().SaveSetting("Dir", m->filter_key, Text2.Text());
    if (mode == "FUNC 41") {
      result = FUNC41_EXECUTE();
    } else if (mode == "FUNC 42") {
      result = FUNC42_EXECUTE();
    } else if (mode == "FUNC 43") {
      result = FUNC43_EXECUTE();
    } else if (mode == "FUNC 45") {
      result = FUNC45_EXECUTE();
    } else if (mode == "FUNC 4B") {
      result = FUNC4B_EXECUTE();
    } else if (mode == "FUNC 61") {
      result = prm_.FUNC61_EXECUTE(*this);
    } else if (mode == "FUNC 62" || mode == "HD to Save") {
      result = prm_.HD_To_Save(*this);
    } else if (mode == "PRM_LOAD") {
      result = prm_.prm_load_execute(*this);
    } else if (mode == "FUNC C20") {
      result = engines_.FUNCC20_EXECUTE();
    } else if (mode == "FUNC B7") {
      result = engines_.FUNCB7_EXECUTE();
    }
  }
  if (mode == "FUNC 41") {
    // Handed to the completion, which gives the controls back.
    if (result == 1 && Ethernet() && state_.Exec_Code != common::op::file_download) return;
    // Whenever FUNC 41 is not handed over, the remote edit view is emptied, and the current file
    // name is cleared unless the name was reported.
    Clear_Edit_Display();
    if (!Name_Reported()) Set_Current_File("");
  } else if (mode == "FUNC 43" && result == 1 && Ethernet() &&
             state_.Exec_Code != common::op::dosfile_download &&
             state_.Exec_Code != common::op::ctrl_dosfile_download) {
    return;
  }
  // Only a result of 1 ends the mode. A failure keeps Func_Name, so OK can be pressed again.
  if (result == 1) {
    state_.Func_Name.clear();
    state_.Para_Edit = 0;
  }
  // Touching a control of an unloaded dialog would load it again, hidden.
  if (IsLoaded()) {
    Enable_Input(true);
    SetMousePointer(platform::kPointerDefault);
  }
}

void File::File_RW_FUNC_4x_end() {
  if (IsLoaded()) {
    Enable_Input(true);
    SetMousePointer(platform::kPointerDefault);
  }
  // Exec_Code is cleared even when the dialog has already been unloaded.
  state_.Exec_Code = 0;
}

void File::CANCEL_Click() {
  // This matches the close-box path in Form_QueryUnload, so EDIT mode is never entered after a
  // cancelled parameter load.
  if (state_.Func_Name == "PRM_LOAD") state_.Edit_Mode = 0;
  Unload();
}

void File::Drive1_Change() {
  try {
    Dir1.SetPath(Drive1.Drive());
  } catch (const platform::ControlError&) {
    // The new drive could not be opened, so Dir1 goes back to the drive that was listed at
    // Form_Load.
    try {
      Dir1.SetPath(Drive1.List(Load_Drive));
    } catch (const platform::ControlError&) {
    }
  }
  try {
    File1.SetPath(Dir1.Path());
  } catch (const platform::ControlError&) {
  }
  Text1.SetText(File1.FileName());
}

void File::Dir1_Change() {
  try {
    File1.SetPath(Dir1.Path());
  } catch (const platform::ControlError&) {
  }
  // "FUNC B7" works on folders, so Text1 follows the folder rather than the selected file.
  Text1.SetText(state_.Func_Name == "FUNC B7" ? Dir1.Path() : File1.FileName());
}

void File::Dir1_Click() { Dir1.SetToolTipText(Dir1.Path()); }

void File::File1_Click() {
  Text1.SetText(File1.FileName());
  File1.SetToolTipText(File1.FileName());
}

void File::Text2_Change() { File1.SetPattern(Text2.Text()); }

// ------------------------------------------------------------- helpers ---

std::string File::Host_Path(const std::string& name) const {
  return params::Join_Host_Path(Dir1.Path(), name);
}

void File::Box(const std::string& text, int style, const std::string& title) {
  app_.boxes().Show(text, style, title);
}

bool File::Send_File_Checks(const std::string& path, const std::string& name) {
  std::error_code ec;
  // Both checks always run, so a missing file with a wide name shows two boxes.
  const bool missing = !std::filesystem::is_regular_file(path, ec);
  if (missing) Box("File Name ?", platform::kMbCritical, "File Send");
  const bool wide = !common::Ascii_Check(name);
  if (wide)
    Box("Can not use double byte character to filename.\r\r" + name, platform::kMbCritical,
        "File Save");
  return !missing && !wide;
}

bool File::Handshake_Before(int window_style) {
  // A Reset_ESC result of 1 means the handshake succeeded. Any other value fills an empty Err_Msg
  // with the timeout text. A client run receives the message in Com_Err_Msg instead of a box.
  if (app_.link().Reset_ESC() == 1) return true;
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  if (Automation())
    state_.Com_Err_Msg = state_.Err_Msg;
  else
    Box(state_.Err_Msg, window_style, "Movra ERROR");
  return false;
}

long File::Module_Ver() const {
  // The module-info text is read as hexadecimal and truncated, so "1A" gives 26.
  return static_cast<long>(common::HexToDbl(app_.images().Mod_Info.Get(params::info::Module_Ver)));
}

long File::Pramble_Ver() const {
  return static_cast<long>(common::HexToDbl(app_.images().Mod_Info.Get(params::info::Pramble_Ver)));
}

// Empties the main window's edit list, address, data and ROM fields after a data load.
void File::Clear_Edit_Display() {
  mainwin::Remote& r = app_.remote();
  r.EDIT_List.Clear();
  r.EDIT_Addr.SetText("");
  r.ED_DT.SetText("");
  r.ED_ROM.SetCaption("");
}

}  // namespace hostfile
