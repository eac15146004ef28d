// The OK and Cancel buttons of the parameter tabs and the tab control's
// click: unsent edits are sent, dropped or guarded, and the second
// parameter table is unlocked by password once per run.
#include <utility>

#include "common/claim.h"
#include "common/messages.h"
#include "params/kept_over_cut.h"
#include "params/tabs.h"

namespace params {

namespace {

constexpr const char* kBusy = "Other command executing.\r\nMovra is busy.";
constexpr const char* kIrregular =
    "Warning\r\nIrregular parameters !\r\nThis parameter pack can not be used\r\nwith the "
    "control module in Movra";
constexpr int kTabLink = 0;

}  // namespace

void ParamTabs::Wire_Buttons() {
  ALL_SEND.OnClick = [this] { ALL_SEND_Click(); };
  CANCEL.OnClick = [this] { CANCEL_Click(); };
  tabs_->OnClick = [this](int previous) { SSTab1_Click(previous); };
}

void ParamTabs::Para_Set_Temp() {
  images_.Prm_Text1.AssignAll(AssembleImage(images_.Rcv_Lines1.text(), kBlockLines));
  images_.Prm_Save1.AssignAll(images_.Prm_Text1.text());
}

void ParamTabs::End_Window_Op() {
  hooks_.Key_onoff(1);
  hooks_.No_Info_Read(false);
  form_.SetMousePointer(platform::kPointerDefault);
}

void ParamTabs::ALL_SEND_Click() {
  if (common::Busy(state_)) {
    form_.MsgBox(kBusy, platform::kMbCritical, "Movra ERROR");
    return;
  }
  form_.SetMousePointer(platform::kPointerHourglass);
  common::OpClaim busy(state_);
  // The read before the send only checks the module: its tables are shown
  // with the read after the send. A set cut, refused or failed in between
  // leaves them as it found them, not half taken over.
  KeptOverCut kept(state_, images_, lists_, KeptOverCut::Over::kFailure);
  hooks_.No_Info_Read(true);
  const int answer = form_.MsgBox("Set parameter to Movra.",
                                  platform::kMbOkCancel | platform::kMbQuestion, "Parameter set");
  hooks_.Key_onoff(0);
  if (answer == platform::kIdOk) {
    if (hooks_.Reset_ESC() != 1 || !hooks_.Para_Rcv()) {
      if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
      const std::string text =
          lists_.List_Full_Msg.empty() ? state_.Err_Msg : std::exchange(lists_.List_Full_Msg, "");
      form_.MsgBox(text, platform::kMbExclamation, "Movra ERROR");
      End_Window_Op();
      return;
    }
    Para_Set_Temp();
    // A table loaded from a file of another control module must not reach
    // this device.
    if (images_.Prm_Save1.Get(blk1::Cm_Name) != images_.Prm_Blk1.Get(blk1::Cm_Name)) {
      form_.MsgBox(kIrregular, platform::kMbExclamation, "Para Set to Movra");
      hooks_.PC_Card(0);
      End_Window_Op();
      return;
    }
    form_.SetMousePointer(platform::kPointerHourglass);
    if (hooks_.Para_Execute()) kept.Whole();
  }
  hooks_.PC_Card(0);
  End_Window_Op();
}

void ParamTabs::CANCEL_Click() {
  if (common::Busy(state_)) {
    form_.MsgBox(kBusy, platform::kMbCritical, "Movra ERROR");
    return;
  }
  form_.SetMousePointer(platform::kPointerHourglass);
  common::OpClaim busy(state_);
  Cancel_Redisplay = 1;
  if (state_.Edit_Mode != 0) {
    CRTset_ITF();
    CRTset_Basic();
    CRTset_Target1();
    CRTset_Target2();
    CRTset_Transfer();
  } else if (tabs_) {
    Redisplay_Tab(tabs_->Tab());
  }
  state_.Para_Edit = 0;
  hooks_.PC_Card(0);
  Cancel_Redisplay = 0;
  busy.Release();
  form_.SetMousePointer(platform::kPointerDefault);
}

void ParamTabs::Redisplay_Tab(int tab) {
  switch (tab) {
    case kTabLink:
      CRTset_ITF();
      break;
    case kTabBasic:
      CRTset_Basic();
      break;
    case kTabTarget1:
      CRTset_Target1();
      break;
    case kTabTarget2:
      CRTset_Target2();
      break;
    case kTabTransfer:
      CRTset_Transfer();
      break;
    default:
      break;
  }
}

void ParamTabs::tab_stop() {
  if (!tabs_) return;
  const int top = tabs_->Tab();
  for (platform::Control* c : form_.Controls()) {
    if (c->Kind() != platform::ControlKind::kFrame || c->Container() != tabs_) continue;
    const int tab = c->ContainerTab();
    if (tab == kTabLink) continue;  // the link groups follow the interface below
    c->SetEnabled(tab == top);
  }
  const bool serial = panel_.CommIF.Value();
  panel_.Frame24.SetEnabled(top == kTabLink && serial);
  panel_.Frame16.SetEnabled(top == kTabLink && !serial);
}

void ParamTabs::Set_Tab_Unasked(int tab) {
  const bool was = std::exchange(Tab_Unasked, true);
  tabs_->SetTab(tab);
  Tab_Unasked = was;
}

void ParamTabs::SSTab1_Click(int PreviousTab) {
  if (hooks_.tab_stop)
    hooks_.tab_stop();
  else
    tab_stop();
  // An automation operation may switch tabs; it must never meet a question.
  if (state_.Exec_Code > 0 || !tabs_) return;
  const int top = tabs_->Tab();
  const bool edit = Edit_Selected();

  if (state_.Comm_Err == 0 || edit) {
    // The tab put back is never questioned: two tabs could otherwise send
    // the operator to and fro without end. Nor is one the image building
    // chooses: the table just read has replaced the edits.
    if (state_.Para_Edit == 1 && top != state_.Para_Edit_Tab && !edit && !Tab_Unasked) {
      const int answer =
          form_.MsgBox("Parameters are not set into Movra.\r\nReturn to previous window.",
                       platform::kMbYesNo | platform::kMbQuestion, "Parameter set");
      if (answer != platform::kIdNo) {
        Set_Tab_Unasked(PreviousTab);
        return;
      }
      if (PreviousTab == kTabBasic) hooks_.PC_Card(0);
      Redisplay_Tab(PreviousTab);
      state_.Para_Edit = 0;
    }
    if (hooks_.Buf_Edit_On()) {
      hooks_.PC_Card(0);
      hooks_.Reset_ESC();
    }
  }

  // The lock holds whatever the link state: a dropped link must not open
  // the table. Nobody can answer while the window is not shown, so the tab
  // then stays shut.
  if (top == kTabTarget2 && state_.Tab3_Open == 0) {
    bool opened = false;
    if (form_.IsShown()) {
      // Nothing of the table shows behind the password box.
      Frame14.SetVisible(false);
      form_.SetMousePointer(platform::kPointerHourglass);
      opened = hooks_.passwd();
      form_.SetMousePointer(platform::kPointerDefault);
      Frame14.SetVisible(true);
    }
    if (opened)
      state_.Tab3_Open = 1;
    else
      Set_Tab_Unasked(PreviousTab);
  }
}

}  // namespace params
