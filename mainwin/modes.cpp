// The REMOTE / EDIT option pair and the PRM file entry into EDIT mode.
#include <exception>

#include "common/claim.h"
#include "mainwin/remote.h"

namespace mainwin {

// The version frame is placed before any mode handler is connected.
void Remote::Wire_Modes() {
  Place_Version();
  Option1.Connect(&platform::OptionButton::OnClick, [this](int i) { Option1_Click(i); });
  Option1.Connect(&platform::OptionButton::OnDblClick, [this](int i) { Option1_DblClick(i); });
  Menu_Go.OnClick = [this] { Menu_Go_Click(); };
  hooks_.Mode_Set = [this](int mode) { Mode_Set(mode); };
  hooks_.tab_stop = [this] { tab_stop(); };
  hooks_.CANCEL_Click = [this] { CANCEL_Click(); };
  // Stand-ins until the owners of these services wire them.
  hooks_.File_Dialog = StandIn{"File_Dialog", [this] {
                                 if (state_.Func_Name == "PRM_LOAD") state_.Edit_Mode = 0;
                               }};
  hooks_.End_Process = [this] { loop().Quit(); };
}

// Yes saves the edits through the file dialog in its "HD to Save" mode and then clears Para_Edit;
// No hands over to the Cancel button's handler.
void Remote::Save_Question() {
  const int answer = boxes_.Show("The parameter has changed.\r\nDo you want to save the changes?",
                                 platform::kMbYesNo | platform::kMbQuestion, "Parameter save");
  if (answer == platform::kIdYes) {
    state_.Func_Name = "HD to Save";
    hooks_.File_Dialog();
    state_.Para_Edit = 0;
  } else {
    hooks_.CANCEL_Click();
  }
}

// Index 0 is REMOTE and index 1 is EDIT, as Ask_Start_Mode selects them. While an operation code
// is set, a selection made in EDIT mode only drops Edit_Mode to 0; otherwise it is refused.
void Remote::Option1_Click(int index) {
  if (state_.Exec_Code != 0) {
    // An automation start selects REMOTE while its busy code is set.
    if (state_.Edit_Mode == 1) {
      state_.Edit_Mode = 0;
      return;
    }
    // A client's operation must not wait on a box nobody may be watching.
    if (state_.Exec_Code < 1) boxes_.Show(kBusyText, platform::kMbCritical, "Movra ERROR");
    return;
  }
  if (index == 0) {
    // Para_Edit 2 is the state during the load: REMOTE is then taken without questions or a
    // communication check, and only the operation buttons are unlocked.
    if (state_.Para_Edit == 2) {
      hooks_.Ope_Unlock();
      state_.Edit_Mode = 0;
      return;
    }
    if (state_.Para_Edit == 1) Save_Question();
    // Mode_Set(0), the communication test and the folder tree run only on a switch away from EDIT;
    // selecting REMOTE again only renews the caption.
    if (state_.Edit_Mode != 0) {
      hooks_.Mode_Set(0);
      Comm_Test_Click();
      hooks_.TreeWindow_Show();
    }
    SetCaption(Main_Caption());
    return;
  }

  if (state_.Para_Edit == 1) Save_Question();
  // During the load (Para_Edit 2) the change of mode is not asked.
  const bool change =
      state_.Para_Edit == 2 ||
      boxes_.Show("Change Edit Mode ?", platform::kMbYesNo | platform::kMbInformation,
                  "Change Mode") == platform::kIdYes;
  if (!change) {
    Option1(0).SetValue(true);
    return;
  }
  // With an empty CNT_CD caption, a parameter file is loaded without asking.
  const bool load =
      CNT_CD.Caption().empty() ||
      boxes_.Show("Load a parameter file?", platform::kMbYesNo | platform::kMbQuestion,
                  "EDIT MODE") == platform::kIdYes;
  if (load) {
    // A failed or cancelled load leaves the window in REMOTE mode.
    if (!PRM_Load_Show()) {
      hooks_.Mode_Set(0);
      Option1(0).SetValue(true);
    } else {
      hooks_.Mode_Set(1);
      // EDIT mode leaves both target tabs for the basic tab.
      if (SSTab1.Tab() == params::kTabTarget1 || SSTab1.Tab() == params::kTabTarget2)
        SSTab1.SetTab(kTabBasic);
    }
  } else {
    // EDIT mode without a file: the parameters are set, Para_Edit is cleared and the caption names
    // no file.
    SetCaption("Edit Mode / No FileName");
    hooks_.Para_Set();
    state_.Para_Edit = 0;
    hooks_.Mode_Set(1);
  }
  // In EDIT mode the module caption is blanked and shown without colour.
  C_module.SetCaption("");
  C_module.SetBackColor(platform::kColorButtonFace);
  hooks_.TreeWindow_Hide();
}

// A double click on EDIT loads a parameter file without the "Change Edit Mode" question.
void Remote::Option1_DblClick(int index) {
  if (index != 1) return;
  if (state_.Para_Edit == 1) Save_Question();
  if (boxes_.Show("Load a parameter file?", platform::kMbYesNo | platform::kMbQuestion,
                  "EDIT MODE") != platform::kIdYes)
    return;
  if (!PRM_Load_Show()) return;
  hooks_.Mode_Set(1);
  if (SSTab1.Tab() == params::kTabTarget1 || SSTab1.Tab() == params::kTabTarget2)
    SSTab1.SetTab(kTabBasic);
  hooks_.TreeWindow_Hide();
}

// Success is read only from Edit_Mode == 1 after the dialog; when busy, no dialog opens and the
// current mode is returned. A throwing dialog is caught, so the claim still ends here.
bool Remote::PRM_Load_Show() {
  images_.ModInfo_Valid = true;
  state_.Tab3_Open = 0;
  if (common::Busy(state_)) {
    if (state_.Exec_Code < 1) boxes_.Show(kBusyText, platform::kMbCritical, "Movra ERROR");
  } else {
    common::OpClaim busy(state_);
    state_.Func_Name = "PRM_LOAD";
    try {
      hooks_.File_Dialog();
    } catch (const std::exception&) {
    }
  }
  return state_.Edit_Mode == 1;
}

}  // namespace mainwin
