#include "mainwin/remote.h"

#include "mainwin/keyfilter.h"
#include "mainwin/registry.h"

namespace mainwin {

Remote::Remote(platform::FormRegistry& forms, common::ProgramState& state,
               platform::SettingsStore& settings, devlink::Link& link,
               platform::MessageBoxService& boxes, params::ParamImages& images,
               params::DeviceLists& lists)
    : Form(forms, "Remote"),
      LinkPanel(static_cast<platform::Form&>(*this), state),
      ParamTabs(static_cast<platform::Form&>(*this), static_cast<devlink::LinkPanel&>(*this), state,
                images, lists),
      state_(state),
      settings_(settings),
      link_(link),
      boxes_(boxes),
      images_(images),
      purge_lists_(lists) {
  SetCaption("Remote Control Mode");
  Move(0, 0, 12600, 10335);
  // The second check button sits above the tabs.
  SSTab1.Move(120, 855, 12255, 7455);
  SSTab1.SetTabs(kTabCount);
  const char* captions[kTabCount] = {
      "Host Interface Configuration", "Basic Operation", "Parameter Table 1", "Parameter Table 2",
      "CF Card Infomation",           "File Transfer"};
  for (int i = 0; i < kTabCount; ++i) SSTab1.SetTabCaption(i, captions[i]);
  Place_Link_Panel(SSTab1, kTabHost, kTabFileTransfer);
  Place_Param_Tabs(SSTab1);
  Wire_Param_Hooks();
  Port_Key_Filter = [this](int& key) { data1_chk(key, *this); };
  Place_Controls();
  Place_Guard_Controls();
  Place_Buffer_Editor();
  Wire_Guard();
  Wire_Modes();
  Wire_Host_File_Buttons();
  Wire_Buffer_Buttons();
  Wire_Dev_Func_Buttons();
  Wire_Purge_Buttons();
  Wire_Dialog_Buttons();
  Wire_Script_Buttons();
}

void Remote::Place_Controls() {
  Comm_Test.SetCaption("   Communication            Check");
  Comm_Test.SetContainer(SSTab1, kTabHost);
  Comm_Test.Move(7440, 1080, 2175, 495);
  Comm_Test.OnClick = [this] { Comm_Test_Click(); };

  EDIT_List.SetContainer(SSTab1, kTabBasic);
  // Below the parameter tabs' own controls on the same tab.
  EDIT_List.Move(240, 4920, 8655, 2295);
  EDIT_List.SetFontName("Courier New");

  Command8.SetCaption(" Communication           Check");
  Command8.Move(120, 120, 2775, 615);
  Command8.OnClick = [this] { Command8_Click(); };
  Command7.OnClick = [this] { hooks_.Time_Out_Frm_Show(); };

  // The row below the tabs: mode, the link break, and on the right the frame
  // of the parameter buttons and the exit.
  const int row = SSTab1.Top() + SSTab1.Height() + 120;
  Option1(0).SetCaption("REMOTE");
  Option1(0).Move(120, row, 1185, 255);
  Option1(1).SetCaption("EDIT");
  Option1(1).Move(120, row + 330, 1185, 255);
  Option1(0).SetValue(true);
  struct Placed {
    platform::CommandButton& button;
    int width;
  };
  comm_break.SetCaption("Comm Break");
  // In line with the buttons of the frame on the right.
  comm_break.Move(1320, row + 120, 1335, 375);
  const Placed buttons[] = {{HD_To_Save, 1455}, {ALL_SEND, 1335}, {CANCEL, 1335}, {Menu_Go, 1335}};
  Menu_Go.SetCaption("Exit");
  int left = 120;
  for (const Placed& p : buttons) {
    p.button.SetContainer(Frame1);
    p.button.Move(left, 240, p.width, 375);
    left += p.width + 90;
  }
  Frame1.Move(SSTab1.Left() + SSTab1.Width() - (left + 30), row - 120, left + 30, 735);
  // The keys exist from the start so the tree can be built before the load
  // points them at the pictures beside the program.
  for (const char* key : {"open", "close", "text", "pramble"})
    ImageList1.Add(key, std::string(key) + ".png");
  comm_break.OnClick = [this] { comm_break_Click(); };
  // Shown by the registry switches at the end of the load.
  Command11.SetVisible(false);
  comm_break.SetVisible(false);
  cmdSystemTime.SetVisible(false);
}

void Remote::Wire_Param_Hooks() {
  params::ParamTabsHooks& h = ParamTabs::hooks();
  h.Edit_Selected = [this] { return Option1(1).Value(); };
  h.Reset_ESC = [this] { return link_.Reset_ESC(); };
  h.Ln_Block = [this] { return link_.link_state().Ln_Block; };
  h.Clear_Conn_Start = [this] { link_.link_state().Conn_Start = false; };
  h.data1_chk = [this](int& key) { data1_chk(key, *this); };
  h.data2_chk = [this](int& key) { data2_chk(key, *this); };
  h.data3_chk = [this](int& key) { data3_chk(key, *this); };
  h.data4_chk = [this](int& key) { data4_chk(key, *this); };
  hooks_.Para_Set = [this] { Para_Set(); };
  hooks_.CRT_Set = [this] { CRT_Set(); };
}

}  // namespace mainwin
