#include "mainwin/application.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "params/fields.h"
#include "platform/userdir.h"

namespace mainwin {

namespace {

// The settings store's Ports section maps a port number to a device.
platform::PortLookup Port_Map(platform::SettingsStore& settings) {
  return [&settings](int number) -> std::optional<std::string> {
    std::string device = settings.GetSetting("Ports", std::to_string(number));
    if (device.empty()) return std::nullopt;
    return device;
  };
}

}  // namespace

Application::Application(platform::EventLoop& loop, platform::MessageBoxService& boxes,
                         AppPaths paths, std::string command_line)
    : loop_(loop),
      boxes_(boxes),
      paths_(std::move(paths)),
      ini_path_(paths_.user_dir / "Remote.ini"),
      settings_(paths_.user_dir),
      PDQComm1_(loop, Port_Map(settings_)),
      winsock1_(std::make_unique<platform::TcpConnection>(loop)),
      Winsock2_(loop),
      link_(loop, state_, boxes, settings_),
      forms_(loop, boxes) {
  std::error_code ec;
  platform::PrepareUserDir(paths_.user_dir, paths_.program_dir, ec);

  link_.SetWinsock1(winsock1_.get());
  link_.SetPDQComm1(&PDQComm1_);

  forms_.SetFactory<Remote>(
      [this] { return std::make_unique<Remote>(forms_, state_, settings_, link_, boxes_); });
  remote_ = &forms_.Get<Remote>();
  remote_->Ini_Path = ini_path_;
  remote_->Command_Line = std::move(command_line);

  opening_ = std::make_unique<devlink::LinkOpening>(link_, *remote_, boxes_);
  opening_->services().Renew_Winsock1 = [this] { Renew_Winsock1(); };
  remote_->SetOpening(opening_.get());
  remote_->ComPort_Click_Handler = [this] { opening_->ComPort_Click(); };
  PDQComm1_.OnComm = [this](int event) { opening_->PDQComm1_OnComm(event); };

  devlink::LinkServices& s = link_.services();
  s.cmbAddress = [this] { return remote_->cmbAddress.Text(); };
  s.Port = [this] { return remote_->Port.Text(); };
  s.Module_Ver = [this] { return images_.Mod_Info.Get(params::info::Module_Ver); };
}

Application::~Application() {
  link_.SetWinsock1(nullptr);
  PDQComm1_.OnComm = nullptr;
}

void Application::Renew_Winsock1() {
  link_.SetWinsock1(nullptr);
  winsock1_ = std::make_unique<platform::TcpConnection>(loop_);
  link_.SetWinsock1(winsock1_.get());
}

}  // namespace mainwin
