// The main window "Remote": the six tabs, the link panel on the first tab,
// and the load that prepares the link and opens it at start.
//
// Each subsystem's controls come in as a mixin base holding them, so the
// window reads them as its own members (Remote::cmbAddress, Remote::Port).
#pragma once

#include <functional>
#include <string>

#include "common/state.h"
#include "link/link.h"
#include "link/opening.h"
#include "link/settings.h"
#include "platform/forms.h"
#include "platform/settings.h"

namespace mainwin {

inline constexpr int kTabHost = 0;
inline constexpr int kTabBasic = 1;
inline constexpr int kTabFileTransfer = 5;
inline constexpr int kTabCount = 6;

// What the load needs of the subsystems that are wired in by the
// application; each has a harmless stand-in.
struct RemoteHooks {
  // Reads the parameter tables and module information; true when read.
  std::function<bool()> Para_Rcv = [] { return true; };
  std::function<void()> Para_Set = [] {};
  std::function<void()> CRT_Set = [] {};
  std::function<void()> Ope_Lock = [] {};
  std::function<void()> Load_GrLst = [] {};
  // The deferred list-full message of the table read ("" when none).
  std::function<std::string()> Take_List_Full_Msg = [] { return std::string(); };
};

class Remote : public platform::Form, public devlink::LinkPanel {
 public:
  Remote(platform::FormRegistry& forms, common::ProgramState& state,
         platform::SettingsStore& settings, devlink::Link& link,
         platform::MessageBoxService& boxes);

  // The opening procedures work on this window's panel; set once both exist.
  void SetOpening(devlink::LinkOpening* opening) { opening_ = opening; }
  RemoteHooks& hooks() { return hooks_; }

  void Form_Load() override;
  // The interactive start's connection sequence in REMOTE mode: opens the
  // link, reads the tables, and on failure locks the window, reports and
  // starts the announcement listener.
  void Start_Connection();

  platform::TabControl SSTab1{*this, "SSTab1"};

 private:
  void Connection_Failed(const std::string& message, bool send_esc);
  void Start_Listener();

  common::ProgramState& state_;
  platform::SettingsStore& settings_;
  devlink::Link& link_;
  // The load runs before any window is visible; its boxes must still show.
  platform::MessageBoxService& boxes_;
  devlink::LinkOpening* opening_ = nullptr;
  RemoteHooks hooks_;
};

}  // namespace mainwin
