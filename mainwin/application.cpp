/*
 * Builds the whole program around the loop it is given: prepares the per-user folder, hands the
 * serial port and TCP connection to the link, and creates the main Remote form through a
 * registered factory. It then creates the opening logic, the table receiver, the uploader, the
 * announcer and the comm-break helper. It joins them through std::function service and hook slots
 * that read or set the Remote form's controls and the parameter images. Every slot captures this,
 * so the slots may run only while the Application is alive; the destructor detaches the callbacks
 * that other members still hold.
 */
#include "mainwin/application.h"

#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

#include "params/fields.h"
#include "params/header.h"
#include "platform/userdir.h"

namespace mainwin {

namespace {

// The settings store's Ports section maps a port number to a device.
platform::PortLookup Port_Map(platform::SettingsStore& settings) {
  // The lookup keeps a reference to the store; settings_ is declared before PDQComm1_, so the
  // store is built before the serial port that holds this lookup and destroyed after it. An empty
  // setting means that port number has no device and gives nullopt.
  return [&settings](int number) -> std::optional<std::string> {
    std::string device = settings.GetSetting("Ports", std::to_string(number));
    if (device.empty()) return std::nullopt;
    return device;
  };
}

}  // namespace

// Members are built in header declaration order, not list order. paths_ is declared before
// ini_path_, so ini_path_ reads the moved-in paths_ rather than the moved-from argument. state_
// and settings_ are built before link_, which is handed both.
Application::Application(platform::EventLoop& loop, platform::MessageBoxService& boxes,
                         AppPaths paths, std::string command_line, std::string listen_address)
    : loop_(loop),
      boxes_(boxes),
      paths_(std::move(paths)),
      ini_path_(paths_.user_dir / "Remote.ini"),
      settings_(paths_.user_dir),
      PDQComm1_(loop, Port_Map(settings_)),
      winsock1_(std::make_unique<platform::TcpConnection>(loop)),
      link_(loop, state_, boxes, settings_),
      forms_(loop, boxes) {
  std::error_code ec;
  // PrepareUserDir reports trouble through ec instead of throwing, and the constructor goes on
  // whatever ec holds.
  platform::PrepareUserDir(paths_.user_dir, paths_.program_dir, ec);

  link_.SetWinsock1(winsock1_.get());
  link_.SetPDQComm1(&PDQComm1_);
  // A modal form's loop belongs to whoever opened it: its own buttons are
  // that operation's steps, not another's.
  state_.Loop_Depth = [this] { return loop_.Depth() - forms_.ModalDepth(); };

  // The factory must be registered before Get<Remote>, so the first Get builds the form with these
  // collaborators; forms_ owns it and remote_ only points at it.
  forms_.SetFactory<Remote>([this] {
    return std::make_unique<Remote>(forms_, state_, settings_, link_, boxes_, images_, lists_);
  });
  remote_ = &forms_.Get<Remote>();
  remote_->Ini_Path = ini_path_;
  remote_->Program_Dir = paths_.program_dir;
  remote_->Command_Line = std::move(command_line);
  remote_->Use_Tree_Nodes(&tree_nodes_);

  // opening_ takes *remote_, so it can only be made once the form exists.
  opening_ = std::make_unique<devlink::LinkOpening>(link_, *remote_, boxes_);
  opening_->services().Renew_Winsock1 = [this] { Renew_Winsock1(); };
  remote_->SetOpening(opening_.get());
  remote_->ComPort_Click_Handler = [this] { opening_->ComPort_Click(); };
  PDQComm1_.OnComm = [this](int event) { opening_->PDQComm1_OnComm(event); };

  devlink::LinkServices& s = link_.services();
  s.cmbAddress = [this] { return remote_->cmbAddress.Text(); };
  s.Port = [this] { return remote_->Port.Text(); };
  s.F_F5_F = [this] { return remote_->F_F5_F.Text(); };
  s.F_F5_L = [this] { return remote_->F_F5_L.Text(); };
  s.Module_Ver = [this] { return images_.Mod_Info.Get(params::info::Module_Ver); };
  // before lives in the mutable capture and starts as the default pointer. on saves the form's
  // current pointer and shows the hourglass; off puts the saved one back.
  s.Wait_Pointer = [this, before = int{platform::kPointerDefault}](bool on) mutable {
    if (on) {
      before = remote_->MousePointer();
      remote_->SetMousePointer(platform::kPointerHourglass);
    } else {
      remote_->SetMousePointer(before);
    }
  };

  receiver_ = std::make_unique<params::TableReceiver>(link_, images_, lists_, boxes_);
  RemoteHooks& h = remote_->hooks();
  h.Para_Rcv = [this] { return receiver_->Para_Rcv(); };
  h.Para_Get = [this] {
    params::HeaderView view;
    view.C_module = [this](const std::string& name) { remote_->C_module.SetCaption(name); };
    view.F_F5_F = [this](const std::string& text) { remote_->F_F5_F.SetText(text); };
    view.F_F5_L = [this](const std::string& text) { remote_->F_F5_L.SetText(text); };
    view.BA_F5_F = [this](const std::string& text) { remote_->BA_F5_F.SetText(text); };
    view.BA_F5_L = [this](const std::string& text) { remote_->BA_F5_L.SetText(text); };
    return params::Para_Get(link_, images_, view);
  };
  h.Winsock1_Unload = [this] { Renew_Winsock1(); };
  // The uploader takes opening_, the form twice and receiver_, so it is built after all three.
  upload_ = std::make_unique<params::ParamUpload>(link_, *opening_, *remote_, *remote_, *receiver_,
                                                  images_, lists_, boxes_);
  // std::exchange returns the pending message and leaves an empty string behind, so each message
  // is handed out once.
  h.Take_List_Full_Msg = [this] { return std::exchange(lists_.List_Full_Msg, std::string()); };
  params::ParamTabsHooks& t = remote_->ParamTabs::hooks();
  t.Para_Rcv = [this] { return receiver_->Para_Rcv(); };
  t.No_Info_Read = [this](bool on) { receiver_->No_Info_Read = on; };
  t.Key_onoff = [this](int mode) { remote_->hooks().Key_onoff(mode); };
  t.Para_Execute = [this] { return upload_->Para_Execute(); };
  t.Buf_Edit_On = [this] { return remote_->Buf_Edit_On != 0; };
  h.Load_GrLst = [this] {
    params::Load_GrLst(paths_.user_dir / "remote2.ini", &grlst_, state_, boxes_);
  };

  devlink::OpeningServices& o = opening_->services();
  o.COMM_TEST_GO = [this] { return remote_->COMM_TEST_GO(); };
  o.Key_onoff = [this](int mode) { remote_->hooks().Key_onoff(mode); };
  o.Ope_Lock = [this] { remote_->hooks().Ope_Lock(); };

  announcer_ = std::make_unique<devlink::Announcer>(loop_, link_, std::move(listen_address));
  devlink::AnnounceServices& a = announcer_->services();
  a.Set_cmbAddress = [this](const std::string& text) { remote_->cmbAddress.SetText(text); };
  a.Set_Port = [this](const std::string& text) { remote_->Port.SetText(text); };
  // Marks the images as device generation 2 with module info counted as valid.
  a.Set_Three_Level = [this] {
    images_.Dev_Gen = 2;
    images_.ModInfo_Valid = true;
  };
  a.Set_Mod_Info = [this](const std::string& dev_kind, const std::string& pramble_ver) {
    images_.Mod_Info.Set(params::info::Dev_Kind, dev_kind);
    images_.Mod_Info.Set(params::info::Pramble_Ver, pramble_ver);
  };
  a.WAIT_DISP_Show = [this] { remote_->hooks().WAIT_DISP_Show(); };
  a.WAIT_DISP_Unload = [this] { remote_->hooks().WAIT_DISP_Unload(); };
  a.Comm_RESET = [this] { return opening_->Comm_RESET(); };
  a.COMM_TEST_GO = [this] { return remote_->COMM_TEST_GO(); };
  a.Show_File_Transfer = [this] {
    remote_->SSTab1.SetTabEnabled(kTabFileTransfer, true);
    remote_->SSTab1.SetTab(kTabFileTransfer);
  };

  // The constructor installs the real ICMP opener; tests call Use_Icmp_Opener again to put in a
  // fake.
  Use_Icmp_Opener(platform::OpenIcmpSocket);
}

// opening_ is declared after PDQComm1_, so it is destroyed first. OnComm is cleared so the port
// cannot call into a destroyed opening_. The announcer is reset while the form and link it calls
// into are still alive.
Application::~Application() {
  announcer_.reset();
  link_.SetWinsock1(nullptr);
  PDQComm1_.OnComm = nullptr;
}

void Application::Renew_Winsock1() {
  // The link drops its pointer before the assignment below destroys the old connection, so it
  // never holds a freed connection.
  link_.SetWinsock1(nullptr);
  winsock1_ = std::make_unique<platform::TcpConnection>(loop_);
  link_.SetWinsock1(winsock1_.get());
}

void Application::Use_Icmp_Opener(platform::IcmpSocketOpener opener) {
  // Replacing comm_break_ destroys the previous helper. The hook reads comm_break_ on each call,
  // so it always reaches the newest helper.
  comm_break_ = std::make_unique<devlink::CommBreak>(loop_, std::move(opener));
  remote_->hooks().comm_break_exec = [this](const std::string& address) {
    return comm_break_->comm_break_exec(address);
  };
}

}  // namespace mainwin
