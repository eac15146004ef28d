#include <initializer_list>

#include "common/messages.h"
#include "mainwin/remote.h"
#include "params/display.h"
#include "params/fields.h"

namespace mainwin {

namespace {

void Set_All(std::initializer_list<platform::Control*> controls, bool on) {
  for (platform::Control* c : controls) c->SetEnabled(on);
}

}  // namespace

void Remote::Wire_Guard() {
  hooks_.Key_onoff = [this](int onoff) { Key_onoff(onoff); };
  hooks_.Ope_Lock = [this] { Ope_Lock(); };
  hooks_.Ope_Unlock = [this] { Ope_Unlock(); };
  // Frames of a tab left behind would otherwise keep taking input.
  // The tab control's click itself belongs to the parameter tabs.
  ParamTabs::hooks().tab_stop = [this] { tab_stop(); };
}

bool Remote::Busy_Refused(std::initializer_list<std::int16_t> admitted) {
  if (common::May_Start(state_, admitted)) return false;
  // A client's run must never wait on a box nobody may see.
  if (state_.Exec_Code < 1) boxes_.Show(kBusyText, platform::kMbCritical, "Movra ERROR");
  return true;
}

bool Remote::Para_Refused() {
  if (state_.Para_Edit == 0) return false;
  if (state_.Exec_Code < 1) boxes_.Show(kParaText, platform::kMbQuestion, "Parameter set");
  return true;
}

void Remote::Report_Failure() {
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  common::Report_Error(state_, boxes_, "Movra ERROR", platform::kMbExclamation);
}

int Remote::Dev_Kind_Letter() const {
  return params::Hex_Value(images_.Mod_Info.Get(params::info::Dev_Kind)).value_or(0);
}

void Remote::Key_onoff(int onoff) {
  if (onoff != 1) {
    Set_All({&SSTab1, &Option1(1), &Option1(0), &Command8, &Command1, &HD_To_Save, &ALL_SEND,
             &CANCEL, &Menu_Go, &exec_si(1), &cmbAddress, &Port},
            false);
    hooks_.TreeView_Enable(false);
    hooks_.TreeButtons_Enable(false);
    return;
  }
  Set_All({&SSTab1, &Option1(0), &Option1(1), &Command8}, true);
  // With the link down the parameter and key-pad buttons stay as the lock
  // left them, until a communication check succeeds.
  if (state_.Comm_Err == 0) {
    if (images_.Dev_Gen != 1) {
      Set_All({&Command1, &HD_To_Save, &ALL_SEND, &CANCEL}, true);
      exec_si(1).SetEnabled(false);
    } else {
      const bool has_module = images_.Mod_Info.Get(params::info::Module_Ver) != "0000";
      Set_All({&Command1, &HD_To_Save, &ALL_SEND, &CANCEL}, has_module);
      if (Dev_Kind_Letter() == 'D') {
        exec_si(1).SetEnabled(true);
        hooks_.TreeButtons_Enable(true);
      } else {
        exec_si(1).SetEnabled(false);
      }
    }
  }
  Menu_Go.SetEnabled(true);
  if (state_.Comm_Type == devlink::kEthernet)
    Set_All({&cmbAddress, &Port}, true);
  else if (state_.Comm_Type == devlink::kRs232c)
    Set_All({&cmbAddress, &Port}, false);
  hooks_.TreeView_Enable(true);
}

void Remote::Ope_Lock() {
  Set_All({&FUNC91, &FUNC95, &cmdTime, &cmdLogSetting, &cmdProbeSelect, &cmdDIOFilter, &HD_To_Save,
           &ALL_SEND, &CANCEL, &Command1, &exec_si(1)},
          false);
}

void Remote::Ope_Unlock() {
  // The other locked buttons depend on the device and come back with the
  // parameter display and the mode's look.
  Set_All({&HD_To_Save, &ALL_SEND, &CANCEL, &Command1}, true);
}

void Remote::tab_stop() {
  // The window's frames by the tab they sit on.
  struct TabFrames {
    int tab;
    std::initializer_list<platform::Frame*> frames;
  };
  const TabFrames by_tab[] = {
      {kTabBasic, {&Frame5, &Frame7, &Frame8, &Frame23}},
      {params::kTabTarget1, {&Frame9, &Frame10, &Frame11}},
      {params::kTabTarget2, {&Frame14}},
      {params::kTabCard, {&Frame27}},
      {kTabFileTransfer,
       {&Frame2, &Frame20, &Frame22, &Frame26, &Frm_CM, &Frame15, &Frame30, &frmLog}},
  };
  Frame16.SetEnabled(false);
  Frame24.SetEnabled(false);
  for (const TabFrames& t : by_tab)
    for (platform::Frame* f : t.frames) f->SetEnabled(false);

  const int tab = SSTab1.Tab();
  if (tab == kTabHost) {
    (CommIF.Value() ? Frame24 : Frame16).SetEnabled(true);
    return;
  }
  for (const TabFrames& t : by_tab)
    if (t.tab == tab)
      for (platform::Frame* f : t.frames) f->SetEnabled(true);
}

}  // namespace mainwin
