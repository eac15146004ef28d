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
      images_(images) {
  SetCaption("Remote Control Mode");
  Move(0, 0, 12600, 9000);
  SSTab1.Move(120, 120, 12255, 7455);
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
  Wire_Guard();
}

void Remote::Place_Controls() {
  Comm_Test.SetCaption("Communication Check");
  Comm_Test.SetContainer(SSTab1, kTabHost);
  Comm_Test.Move(7440, 1080, 2175, 495);
  Comm_Test.OnClick = [this] { Comm_Test_Click(); };

  EDIT_List.SetContainer(SSTab1, kTabBasic);
  // Below the parameter tabs' own controls on the same tab.
  EDIT_List.Move(240, 4920, 8655, 2295);
  EDIT_List.SetFontName("Courier New");

  // The row below the tabs: mode, the check, and the window's own buttons;
  // the parameter tabs right-align theirs on the same row.
  const int row = 7680;
  Option1(0).SetCaption("REMOTE");
  Option1(0).Move(120, row, 1095, 255);
  Option1(1).SetCaption("EDIT");
  Option1(1).Move(120, row + 330, 1095, 255);
  Option1(0).SetValue(true);
  struct Placed {
    platform::CommandButton& button;
    const char* caption;
    int width;
  };
  // The check's caption is laid out for two lines; buttons here show one.
  const Placed buttons[] = {
      {Command8, " Communication           Check", 2775},
      {comm_break, "Comm Break", 1335},
      {Menu_Go, "Exit", 1335},
  };
  int left = 1320;
  for (const Placed& p : buttons) {
    p.button.SetCaption(p.caption);
    p.button.Move(left, row, p.width, 615);
    left += p.width + 90;
  }
  Command8.OnClick = [this] { Command8_Click(); };
  // Pictures beside the program; the view draws a stand-in for a missing one.
  for (const char* key : {"open", "close", "text", "pramble"})
    ImageList1.Add(key, std::string(key) + ".bmp");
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

void Remote::Form_Load() {
  state_.Err_Suffix = ":00";
  link_.link_state().Conn_Start = false;
  state_.Esc_Level2 = false;
  state_.Bar_Mode = false;
  state_.D_Pending = false;
  state_.Async_Id = 0;
  state_.Async_Wait = false;
  state_.Async_Buf.clear();
  link_.link_state().Listen_Port = Load_Listen_Port(settings_);
  Load_SI_Flag(settings_, state_);
  Load_TimeOuts(settings_, state_);
  state_.Sock_Index = 1;
  state_.Comm_TimeOut = 10000;
  link_.Timer2.SetInterval(state_.Comm_TimeOut / 2);
  link_.Timer3.SetInterval(state_.Comm_TimeOut);
  SetMousePointer(platform::kPointerHourglass);

  Init_Set();
  for (const std::string& address : Reg_LOAD(settings_, state_).ip_history)
    cmbAddress.AddItem(address);
  if (state_.Comm_Type == devlink::kEthernet) {
    CommIF2.SetValue(true);
    Comm_IF.SetText("Ethernet");
  } else if (state_.Comm_Type == devlink::kRs232c) {
    CommIF.SetValue(true);
    Comm_IF.SetText("RS232C");
  }
  Comm_Init();

  if (state_.Auto_Start) {
    // Clients open the link themselves, or the programmer announces itself.
    state_.Err_Suffix = ":11";
    state_.Comm_Err = 1;
    hooks_.Ope_Lock();
    SSTab1.SetTab(kTabHost);
    for (int i = 1; i < kTabCount; ++i) SSTab1.SetTabEnabled(i, false);
    Start_Listener();
  } else if (state_.Edit_Mode == 0) {
    Start_Connection();
  }
  hooks_.Load_GrLst();
  const OptionalButtons shown = Load_Optional_Buttons(settings_);
  Command11.SetVisible(shown.Command11);
  comm_break.SetVisible(shown.comm_break);
  cmdSystemTime.SetVisible(shown.cmdSystemTime);
  state_.Para_Edit = 0;
  SetMousePointer(platform::kPointerDefault);
}

void Remote::Start_Connection() {
  link_.link_state().Conn_Start = true;
  const int status = opening_ ? opening_->Comm_Init_Set() : 0;
  auto unset = [this] { return state_.Err_Suffix.empty() || state_.Err_Suffix == ":00"; };
  if (status == 1) {
    if (hooks_.Para_Rcv()) {
      hooks_.Para_Set();
      hooks_.CRT_Set();
      state_.Comm_Err = 0;
      return;
    }
    if (unset()) state_.Err_Suffix = ":10";
    std::string list_full = hooks_.Take_List_Full_Msg();
    Connection_Failed(list_full.empty() ? devlink::kCanNotConnected : list_full, false);
    return;
  }
  link_.link_state().Conn_Start = false;
  if (unset()) state_.Err_Suffix = ":09";
  if (status == 4)
    Connection_Failed(state_.Err_Msg, true);
  else
    Connection_Failed(devlink::kCanNotConnected, false);
}

void Remote::Connection_Failed(const std::string& message, bool send_esc) {
  state_.Comm_Err = 1;
  hooks_.Ope_Lock();
  for (int i = 1; i < kTabCount; ++i) SSTab1.SetTabEnabled(i, false);
  SSTab1.SetTab(kTabHost);
  boxes_.Show(message, platform::kMbCritical, "Communication");
  if (send_esc) link_.Comm_Send(state_.Comm_Type, std::string(1, devlink::kEsc));
  Start_Listener();
}

void Remote::Start_Listener() {
  link_.link_state().Listen_On = false;
  link_.services().Winsock2_Listen(link_.link_state().Listen_Port);
}

}  // namespace mainwin
