#include "hostfile/file.h"

namespace hostfile {

namespace {

bool Save_Mode(const std::string& mode) { return mode == "FUNC 62" || mode == "HD to Save"; }
bool Load_Mode(const std::string& mode) { return mode == "FUNC 61" || mode == "PRM_LOAD"; }

}  // namespace

File::File(platform::FormRegistry& forms, common::ProgramState& state, params::PrmTransfer& prm)
    : Form(forms, "File"), state_(state), prm_(prm) {
  SetCaption("File");
  Move(0, 0, 6300, 4800);

  Label1.SetCaption("File Name");
  Label1.Move(120, 120, 1200, 255);
  Text1.Move(120, 400, 5940, 285);
  Drive1.Move(3240, 840, 2820, 300);
  Dir1.Move(3240, 1260, 2820, 2100);
  File1.Move(120, 840, 2940, 2520);
  ProgressBar1.Move(120, 3480, 5940, 255);
  File_RW.SetCaption("OK");
  File_RW.Move(3360, 3900, 1215, 375);
  CANCEL.SetCaption("Cancel");
  CANCEL.Move(4845, 3900, 1215, 375);

  File_RW.OnClick = [this] { File_RW_Click(); };
  CANCEL.OnClick = [this] { CANCEL_Click(); };
  Drive1.OnChange = [this] { Drive1_Change(); };
  Dir1.OnChange = [this] { Dir1_Change(); };
  File1.OnClick = [this] { File1_Click(); };
}

void File::Start_In(const std::string& folder) {
  if (folder.empty()) return;
  try {
    Dir1.SetPath(folder);
  } catch (const platform::ControlError&) {
  }
}

void File::Form_Activate() {
  const std::string& mode = state_.Func_Name;
  if (!Save_Mode(mode) && !Load_Mode(mode)) return;
  SetCaption(Save_Mode(mode) ? "Parameter Save to HD" : "Parameter Load from HD");
  // A file to load is picked from the list, never typed.
  Text1.SetLocked(Load_Mode(mode));
  File1.SetPattern("*.prm");
  if (Save_Mode(mode))
    Start_In(state_.Dir_Func62);
  else if (mode == "FUNC 61")
    Start_In(state_.Dir_Func61);
  else
    Start_In(state_.Dir_Prm_Load);
  Drive1.SetDrive("/");
  File1.SetPath(Dir1.Path());
}

void File::Enable_Input(bool on) {
  File_RW.SetEnabled(on);
  CANCEL.SetEnabled(on);
  Text1.SetEnabled(on);
}

void File::File_RW_Click() {
  Enable_Input(false);
  const std::string mode = state_.Func_Name;
  int result = 0;
  if (Save_Mode(mode)) {
    state_.Dir_Func62 = Dir1.Path();
    result = prm_.HD_To_Save(*this);
  } else if (mode == "FUNC 61") {
    state_.Dir_Func61 = Dir1.Path();
    result = prm_.FUNC61_EXECUTE(*this);
  } else if (mode == "PRM_LOAD") {
    state_.Dir_Prm_Load = Dir1.Path();
    result = prm_.prm_load_execute(*this);
  }
  if (result == 1) {
    state_.Func_Name.clear();
    state_.Para_Edit = 0;
  }
  // Touching a control of an unloaded dialog would load it again, hidden.
  if (IsLoaded()) Enable_Input(true);
}

void File::CANCEL_Click() {
  if (state_.Func_Name == "PRM_LOAD") state_.Edit_Mode = 0;
  Unload();
}

void File::Drive1_Change() {
  try {
    Dir1.SetPath(Drive1.Drive());
  } catch (const platform::ControlError&) {
  }
}

void File::Dir1_Change() { File1.SetPath(Dir1.Path()); }

void File::File1_Click() { Text1.SetText(File1.FileName()); }

}  // namespace hostfile
