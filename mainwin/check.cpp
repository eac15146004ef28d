// The connection check and the two check buttons of the main window, and the
// "Comm Break" button.
#include <string>
#include <utility>
#include <vector>

#include "common/claim.h"
#include "common/messages.h"
#include "mainwin/remote.h"
#include "params/fields.h"

namespace mainwin {

namespace {

// Back colour of Label62 after a failed check.
constexpr std::uint32_t kRed = 255;

}  // namespace

// An operator, with Exec_Code at or below 0, gets a box. A client run instead gets the text in
// Com_Err_Msg for its caller.
void Remote::Report(const std::string& text, int style, const std::string& title) {
  if (state_.Exec_Code <= 0)
    boxes_.Show(text, style, title);
  else
    state_.Com_Err_Msg = text;
}

// Returns kCheckOk, kCheckFailed, kCheckPendingFailed or kCheckCut. The order is: Comm_RESET,
// Reset_ESC, the parameter read, then the tabs, defaults and address list.
int Remote::COMM_TEST_GO() {
  devlink::LinkState& ls = link_.link_state();
  SetMousePointer(platform::kPointerHourglass);
  ls.Conn_Start = true;

  // A step a break cut is no word of the link or the device: what the
  // check changed so far is given back and only the operation fails. The
  // table read gives its own tables back, its folder listings the node
  // tables.
  const std::string suffix = state_.Err_Suffix;
  // Holds the edit list's lines from before the list is cleared, so cut can put them back. They
  // are restored only if the list is still empty at that point.
  std::vector<std::string> edit_lines;
  const auto cut = [&] {
    if (!edit_lines.empty() && EDIT_List.ListCount() == 0)
      for (const std::string& line : edit_lines) EDIT_List.AddItem(line);
    state_.Err_Suffix = suffix;
    ls.Conn_Start = false;
    SetMousePointer(platform::kPointerDefault);
    // The operator's own check tells why it ended; a client's caller does.
    if (state_.Op_Window && !client_check_ && state_.Exec_Code <= 0)
      boxes_.Show(common::msg::kTimeOut01, platform::kMbCritical, "Communication");
    return kCheckCut;
  };

  // Without opening_, reset is 1, so the check fails with status 0 unless it was cut. A value of 0
  // goes on to Reset_ESC; 2 ends as pending-failed.
  const int reset = opening_ ? opening_->Comm_RESET() : 1;
  if (reset != 0 && common::Cut(state_)) return cut();
  if (reset == 2) {
    ls.Conn_Start = false;
    SetMousePointer(platform::kPointerDefault);
    return kCheckPendingFailed;
  }
  if (reset == 1) return Check_Failed(0);
  // Any status other than 1 fails. The status is passed on, and in Check_Failed a 2 marks a device
  // error.
  const int s = link_.Reset_ESC();
  if (s != 1) return common::Cut(state_) ? cut() : Check_Failed(s);
  for (int i = 0; i < EDIT_List.ListCount(); ++i) edit_lines.push_back(EDIT_List.List(i));
  EDIT_List.Clear();

  // Full_Refresh picks the full receive with Para_Rcv, which is later applied with Para_Set and
  // CRT_Set. Otherwise Para_Get is used.
  if (state_.Full_Refresh) {
    if (!hooks_.Para_Rcv()) return common::Cut(state_) ? cut() : Check_Failed(s);
  } else if (!hooks_.Para_Get()) {
    if (common::Cut(state_)) return cut();
    // An empty reason or the not-connected message means there is no link.
    if (state_.Err_Msg.empty() || state_.Err_Msg == common::msg::kNotConnected01)
      return Check_Failed(s);
    // The programmer answered, only with an error: the link itself is good.
    Report(state_.Err_Msg, platform::kMbCritical, "Movra ERROR");
  }
  if (state_.Full_Refresh) {
    hooks_.Para_Set();
    hooks_.CRT_Set();
  }

  // Only a plain operator check is loud. The "Connected" box is also suppressed for "FUNC B7".
  const bool loud = !state_.Auto_Start && !client_check_ && state_.Func_Name != "FUNC 45" &&
                    !state_.Quiet_Check && state_.Exec_Code != common::op::com_check &&
                    state_.Exec_Code != common::op::parameter_upload;
  if (loud && state_.Func_Name != "FUNC B7")
    boxes_.Show("Connected to Movra.", platform::kMbInformation, "Communication");

  const int gen = images_.Dev_Gen;
  const bool no_module = C_module.Caption().empty();
  // A module version other than "0000", or generation 0, enables every tab and shows Basic.
  // Generation 2 with an empty module caption moves to File Transfer; the block at 419 does this
  // even when this condition fails.
  if (images_.Mod_Info.Get(params::info::Module_Ver) != "0000" || gen == 0) {
    for (int i = 1; i < kTabCount; ++i) SSTab1.SetTabEnabled(i, true);
    state_.Para_Edit = 0;
    SSTab1.SetTab(kTabBasic);
    if (gen == 2 && no_module) SSTab1.SetTab(kTabFileTransfer);
  }
  if (gen == 2 && no_module) {
    state_.Para_Edit = 0;
    SSTab1.SetTab(kTabFileTransfer);
  }
  SSTab1.SetEnabled(true);
  hooks_.Ope_Unlock();

  if (loud) SetMousePointer(platform::kPointerHourglass);
  Comm_Default_Set();
  Addr_List_Set();

  state_.Err_Suffix.clear();
  state_.Comm_Err = 0;
  state_.Para_Edit = 0;
  SetMousePointer(platform::kPointerDefault);
  // Read_State is 2 after a full refresh and 1 otherwise.
  state_.Read_State = state_.Full_Refresh ? 2 : 1;
  return kCheckOk;
}

// Message precedence is: a pending list-full message, then Err_Msg for a device error (status 2),
// then the generic not-connected text. Only a device error also sends an ESC byte.
int Remote::Check_Failed(int handshake_status) {
  Label62.SetBackColor(kRed);
  hooks_.Tree_Clear();
  const std::string list_full = hooks_.Take_List_Full_Msg();
  const bool device_error = list_full.empty() && handshake_status == 2;
  // Automatic and client checks store the reason in Com_Err_Msg instead of showing a box.
  if (state_.Auto_Start || client_check_) {
    state_.Com_Err_Msg = !list_full.empty() ? list_full
                         : device_error     ? state_.Err_Msg
                                            : common::msg::kNotConnected00;
  } else {
    boxes_.Show(!list_full.empty() ? list_full
                : device_error     ? state_.Err_Msg
                                   : std::string(devlink::kCanNotConnected),
                platform::kMbCritical, "Communication");
  }
  if (device_error) link_.Comm_Send(state_.Comm_Type, std::string(1, devlink::kEsc));
  link_.link_state().Conn_Start = false;
  SetMousePointer(platform::kPointerDefault);
  return kCheckFailed;
}

void Remote::Comm_Test_Click() {
  if (Busy_Refused()) return;
  common::OpClaim busy(state_);
  Comm_Test_Run();
}

// client_check_ is set only for the duration of the run. No claim is taken here.
void Remote::Comm_Test_For_Client() {
  client_check_ = true;
  Comm_Test_Run();
  client_check_ = false;
}

void Remote::Comm_Test_Run() {
  // The lock's end sets the buttons by what the check learned; a cut check
  // learned nothing, and the window goes back as it found it.
  std::vector<std::pair<platform::Control*, bool>> found;
  // The enabled state of every control is recorded here and restored only when the check is cut.
  for (platform::Control* c : Controls()) found.emplace_back(c, c->Enabled());
  const bool tree_buttons = hooks_.TreeButtons_Enabled();
  Comm_Test.SetEnabled(false);
  hooks_.Key_onoff(0);
  const int r = COMM_TEST_GO();
  if (r == kCheckFailed) {
    state_.Comm_Err = 1;
    // An empty or ":00" suffix becomes ":15"; any other suffix is kept.
    if (state_.Err_Suffix.empty() || state_.Err_Suffix == ":00") state_.Err_Suffix = ":15";
    hooks_.Ope_Lock();
    for (int i = 1; i < kTabCount; ++i) SSTab1.SetTabEnabled(i, false);
  } else if (r == kCheckOk) {
    auto enable = [this](std::initializer_list<int> tabs) {
      for (int t : tabs) SSTab1.SetTabEnabled(t, true);
    };
    // Tabs by generation: 0 gets tabs 0–5, plus file load and save unless MCU_NM reads "CM
    // UNDEFINED". 1 gets 0, 4 and 5. 2 gets 0 and 5. Any other generation enables none.
    switch (images_.Dev_Gen) {
      case 0:
        enable({0, 1, 2, 3, 4, 5});
        if (MCU_NM.Caption() != "CM UNDEFINED") {
          file_load.SetEnabled(true);
          file_save.SetEnabled(true);
        }
        break;
      case 1:
        enable({0, 4, 5});
        break;
      case 2:
        enable({0, 5});
        break;
      default:
        break;
    }
  }
  Comm_Test.SetEnabled(true);
  hooks_.Key_onoff(1);
  if (r == kCheckCut) {
    for (const auto& [control, enabled] : found) control->SetEnabled(enabled);
    hooks_.TreeButtons_Enable(tree_buttons);
  }
}

void Remote::Command8_Click() {
  // The tab that was open before the check, used to go back after it.
  const int remembered = SSTab1.Tab() != kTabHost ? SSTab1.Tab() : kTabHost;
  if (Busy_Refused()) return;
  common::OpClaim busy(state_);
  SSTab1.SetTab(kTabHost);
  SSTab1.SetEnabled(false);
  Comm_Test_Run();
  SSTab1.SetEnabled(true);
  // A cut check goes back to the tab it was called from.
  if (SSTab1.Tab() != kTabHost || common::Cut(state_)) SSTab1.SetTab(remembered);
}

// No claim is taken. The buttons in kept are re-enabled only if they were enabled before. The
// option buttons, tabs, Command11 and cmdSystemTime always come back on after comm_break_exec.
void Remote::comm_break_Click() {
  comm_break.SetEnabled(false);
  SetMousePointer(platform::kPointerHourglass);
  platform::CommandButton* kept[] = {&Command8, &Command1, &exec_si(1), &HD_To_Save,
                                     &ALL_SEND, &CANCEL,   &Menu_Go};
  bool was_enabled[std::size(kept)];
  for (std::size_t i = 0; i < std::size(kept); ++i) was_enabled[i] = kept[i]->Enabled();

  Option1(0).SetEnabled(false);
  Option1(1).SetEnabled(false);
  SSTab1.SetEnabled(false);
  for (platform::CommandButton* b : kept) b->SetEnabled(false);
  Command11.SetEnabled(false);
  cmdSystemTime.SetEnabled(false);

  hooks_.comm_break_exec(cmbAddress.Text());

  Option1(0).SetEnabled(true);
  Option1(1).SetEnabled(true);
  SSTab1.SetEnabled(true);
  for (std::size_t i = 0; i < std::size(kept); ++i)
    if (was_enabled[i]) kept[i]->SetEnabled(true);
  Command11.SetEnabled(true);
  cmdSystemTime.SetEnabled(true);
  SetMousePointer(platform::kPointerDefault);
  comm_break.SetEnabled(true);
}

}  // namespace mainwin
