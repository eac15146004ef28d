#include "mainwin/entry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mainwin/registry.h"
#include "mainwin/remote.h"

namespace mainwin {

namespace {

constexpr const char* kPictures[][2] = {
    {"open", "open.png"}, {"close", "close.png"}, {"text", "text.png"}, {"pramble", "pramble.png"}};

}  // namespace

std::string Version_Text(int major, int minor) {
  char text[32];
  std::snprintf(text, sizeof text, "%c%d.%02d", major < 0 ? '-' : ' ', std::abs(major), minor);
  return text;
}

std::string Remote::Main_Caption() const {
  return "Remote Control Mode     Version " +
         Version_Text(MOVRA_VERSION_MAJOR, MOVRA_VERSION_MINOR);
}

void Main(Application& app, bool automation) {
  common::ProgramState& st = app.state();
  Remote& remote = app.remote();
  RemoteHooks& h = remote.hooks();
  st.Esc_Level0 = false;
  st.Comm_Err = 1;
  st.Com_Display = false;
  if (automation) {
    // Clients are refused as busy until the start has finished.
    st.Auto_Start = true;
    st.Exec_Code = common::op::Window;
    st.Disp_Mode = false;
    h.TreeWindow_Load();
    remote.Load();
    h.tab_stop();
    st.Exec_Code = 0;
    st.Full_Refresh = false;
    st.Read_State = 0;
    return;
  }
  st.Exec_Code = 0;
  st.Auto_Start = false;
  h.WAIT_DISP_Show();
  app.loop().DoEvents();  // lets the wait window paint
  h.TreeWindow_Load();
  remote.Show();  // the load runs here, its boxes in front of the wait window
  h.tab_stop();
  h.WAIT_DISP_Unload();
  if (st.Edit_Mode == 0) h.TreeWindow_Show();
  // Brings the main window in front of the folder tree. Activated rather
  // than hidden and shown again: a window manager can lose a window that is
  // unmapped and mapped again at once, and leave it off the screen.
  remote.ZOrder();
  st.Disp_Mode = true;
  st.No_Exit_Confirm = false;
  st.Full_Refresh = true;
  st.Read_State = 0;
}

void Remote::Place_Version() {
  Frame_Version.SetCaption("Version");
  Frame_Version.Move(9120, Frame1.Top() + Frame1.Height() + 60, 3255, 615);
  Label_Remote_Control.SetCaption("Remote Control");
  Label_Remote_Control.SetContainer(Frame_Version);
  Label_Remote_Control.Move(120, 270, 1575, 240);
  Label57.SetContainer(Frame_Version);
  Label57.Move(1800, 270, 1095, 240);
}

void Remote::Fill_ImageList() {
  // Every key is there even when its file is missing: the tree refuses a
  // node whose picture key is unknown, and the view draws a stand-in.
  ImageList1.Clear();
  for (const auto& [key, file] : kPictures) ImageList1.Add(key, (Program_Dir / file).string());
}

void Remote::Form_Load() {
  devlink::LinkState& ls = link_.link_state();
  Module_Node_Sync = true;
  state_.Err_Suffix = ":00";
  ls.Conn_Start = false;
  state_.Esc_Level2 = false;
  hooks_.Take_List_Full_Msg();
  state_.Bar_Mode = false;
  state_.D_Pending = false;
  state_.Async_Id = 0;
  state_.Async_Wait = false;
  state_.Async_Buf.clear();
  Tmp_Base = static_cast<std::int32_t>(std::lround(loop().SecondsSinceMidnight() * 100));
  ls.Listen_Port = Load_Listen_Port(settings_);
  Load_SI_Flag(settings_, state_);
  Fill_ImageList();
  Label57.SetCaption(Version_Text(MOVRA_VERSION_MAJOR, MOVRA_VERSION_MINOR));
  Load_TimeOuts(settings_, state_);
  // The device-function list offers only what the next start keeps.
  std::vector<std::string> dev_minutes, func_minutes;
  for (int m = 1; m <= kDevTimeOutMax; ++m) dev_minutes.push_back(std::to_string(m));
  for (int m = 1; m <= kFuncTimeOutMax; ++m) func_minutes.push_back(std::to_string(m));
  hooks_.Time_Out_Frm_Fill(dev_minutes, func_minutes);
  Label62.SetBackColor(params::colour::kRed);
  // This port has one connection object, so element 0 is never left open.
  state_.Sock_Index = 1;
  loop().DoEvents();
  state_.Comm_TimeOut = 10000;
  link_.Timer2.SetInterval(state_.Comm_TimeOut / 2);
  link_.Timer3.SetInterval(state_.Comm_TimeOut);
  SetMousePointer(platform::kPointerHourglass);
  SetCaption(Main_Caption());
  Repair_Quenby_Out(settings_);

  Init_Set();
  const RegLoadResult reg = Reg_LOAD(settings_, state_);
  Option1(0).SetValue(reg.remote_option);
  for (const std::string& address : reg.ip_history) cmbAddress.AddItem(address);
  if (state_.Comm_Type == devlink::kEthernet) {
    CommIF2.SetValue(true);
    Comm_IF.SetText("Ethernet");
  } else if (state_.Comm_Type == devlink::kRs232c) {
    CommIF.SetValue(true);
    Comm_IF.SetText("RS232C");
  }
  Comm_Init();
  state_.Para_Edit = 2;

  if (state_.Auto_Start) {
    Automation_Lock();
  } else {
    if (!Option1(0).Value()) Ask_Start_Mode();
    if (Option1(0).Value()) Start_Connection();
  }
  hooks_.Load_GrLst();
  state_.Para_Edit = 0;
  SetMousePointer(platform::kPointerDefault);
  const OptionalButtons shown = Load_Optional_Buttons(settings_);
  Command11.SetVisible(shown.Command11);
  comm_break.SetVisible(shown.comm_break);
  cmdSystemTime.SetVisible(shown.cmdSystemTime);
  if (images_.Dev_Gen == 2) exec_si(1).SetCaption("EXECUTE QSV");
}

void Remote::Ask_Start_Mode() {
  const int answer = boxes_.Show("Starting with EDIT MODE?",
                                 platform::kMbYesNo | platform::kMbQuestion, "Mode Select");
  // The mode handler runs inside the selection, still with Para_Edit 2.
  Option1(answer == platform::kIdYes ? 1 : 0).SetValue(true);
  if (state_.Edit_Mode == 0)
    for (int i = 0; i < kTabCount; ++i) SSTab1.SetTabEnabled(i, true);
  state_.Para_Edit = 1;
}

void Remote::Automation_Lock() {
  // Clients open the link themselves, or the programmer announces itself.
  state_.Para_Edit = 2;
  Option1(0).SetValue(true);
  state_.Edit_Mode = 0;
  state_.Err_Suffix = ":11";
  state_.Comm_Err = 1;
  hooks_.Ope_Lock();
  SSTab1.SetTab(kTabHost);
  for (int i = 1; i < kTabCount; ++i) SSTab1.SetTabEnabled(i, false);
  Menu_Go.SetEnabled(false);
  Start_Listener();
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
