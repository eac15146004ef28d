// The application object: owns the program-wide state, the settings store,
// the forms with the main window, the parameter images, the link controls
// (serial port PDQComm1, connection Winsock1, the announcement listener
// Winsock2 in its announcer), the device link and the readers above it, wired together on the loop
// it is given. Tests make several side by side, headless, on the virtual clock.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "common/state.h"
#include "common/tree_nodes.h"
#include "link/announce.h"
#include "link/comm_break.h"
#include "link/link.h"
#include "link/opening.h"
#include "mainwin/remote.h"
#include "params/group_list.h"
#include "params/receive.h"
#include "params/records.h"
#include "params/upload.h"
#include "platform/forms.h"
#include "platform/icmp.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/tcp.h"

namespace mainwin {

struct AppPaths {
  std::filesystem::path program_dir;  // read-only files beside the executable
  std::filesystem::path user_dir;     // every file the program writes
};

class Application {
 public:
  // Copies the shipped ini files into the per-user folder when it lacks them.
  // listen_address: where the announcement listener listens ("" every IPv4
  // address).
  Application(platform::EventLoop& loop, platform::MessageBoxService& boxes, AppPaths paths,
              std::string command_line = {}, std::string listen_address = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  platform::EventLoop& loop() { return loop_; }
  common::ProgramState& state() { return state_; }
  platform::SettingsStore& settings() { return settings_; }
  platform::MessageBoxService& boxes() { return boxes_; }
  platform::FormRegistry& forms() { return forms_; }
  params::ParamImages& images() { return images_; }
  devlink::Link& link() { return link_; }
  devlink::LinkOpening& opening() { return *opening_; }
  Remote& remote() { return *remote_; }
  platform::SerialPort& PDQComm1() { return PDQComm1_; }
  platform::TcpConnection& Winsock1() { return *winsock1_; }
  devlink::Announcer& announcer() { return *announcer_; }
  params::DeviceLists& lists() { return lists_; }
  // The device folder tree's node tables.
  common::TreeNodes& tree_nodes() { return tree_nodes_; }
  params::TableReceiver& receiver() { return *receiver_; }
  params::ParamUpload& upload() { return *upload_; }
  devlink::CommBreak& comm_break() { return *comm_break_; }
  const params::GrLst& GrLst() const { return grlst_; }
  const AppPaths& paths() const { return paths_; }
  // The per-user copy of Remote.ini.
  const std::filesystem::path& Ini_Path() const { return ini_path_; }

  // Unloads element Sock_Index of Winsock1 and loads a fresh one.
  void Renew_Winsock1();
  // Where the "Comm Break" button's echo goes out (tests fake the network).
  void Use_Icmp_Opener(platform::IcmpSocketOpener opener);

 private:
  platform::EventLoop& loop_;
  platform::MessageBoxService& boxes_;
  AppPaths paths_;
  std::filesystem::path ini_path_;
  common::ProgramState state_;
  platform::SettingsStore settings_;
  params::ParamImages images_;
  platform::SerialPort PDQComm1_;
  std::unique_ptr<platform::TcpConnection> winsock1_;
  devlink::Link link_;
  common::TreeNodes tree_nodes_;
  platform::FormRegistry forms_;
  Remote* remote_ = nullptr;
  std::unique_ptr<devlink::LinkOpening> opening_;
  params::DeviceLists lists_;
  params::GrLst grlst_;
  std::unique_ptr<params::TableReceiver> receiver_;
  std::unique_ptr<params::ParamUpload> upload_;
  std::unique_ptr<devlink::Announcer> announcer_;
  std::unique_ptr<devlink::CommBreak> comm_break_;
};

}  // namespace mainwin
