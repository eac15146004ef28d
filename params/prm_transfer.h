// The three PRM file procedures the host-file dialog runs: saving the images
// to a file, downloading a file into the programmer, and loading one for
// offline editing. The dialog sits above this subsystem and reaches them
// through PrmTransfer; they reach the dialog's controls through PrmDialog.
//
// Each procedure returns 1 when it did its work and 0 otherwise, and reports
// its own failures: message boxes for the operator, Com_Err_Msg while an
// automation method runs (Exec_Code above 0).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "common/state.h"
#include "link/link.h"
#include "link/opening.h"
#include "link/settings.h"
#include "params/group_list.h"
#include "params/prm_file.h"
#include "params/receive.h"
#include "params/records.h"
#include "params/tabs.h"
#include "platform/msgbox.h"
#include "platform/userdir.h"

namespace params {

// The host-file dialog's controls as the procedures use them.
class PrmDialog {
 public:
  virtual std::string Text1_Text() const = 0;
  virtual void Set_Text1_Text(const std::string& text) = 0;
  // The dialog's current host folder.
  virtual std::string Dir1_Path() const = 0;
  // Unloads the dialog's single instance.
  virtual void Unload_Dialog() = 0;

 protected:
  ~PrmDialog() = default;
};

// What the procedures need of the subsystems that wire them; each member
// has a stand-in until the owner sets it.
struct PrmServices {
  // The connection check: 1 ok, 2 failed, 3 pending command failed.
  std::function<int()> COMM_TEST_GO = [] { return 1; };
  // The "U61" upload of SendBuf1 (and SendBuf2 on generations 1 and 2);
  // reports its own failure. The stand-in uploads nothing and fails.
  std::function<bool()> Para_Send = [] { return false; };
};

inline constexpr const char* kIrregularParameters =
    "Warning\r\nIrregular parameters !\r\nThis parameter pack can not be used\r\nwith the "
    "control module in Movra";

// The host path of a name typed into a host-file dialog whose folder is
// folder: an absolute name as it is, else folder + "/" + name, without a
// second "/" when folder already ends in one.
std::string Join_Host_Path(const std::string& folder, const std::string& name);
// A typed name ending in "/" names a folder, never a file to write.
bool Names_Folder(const std::string& name);
// The name after the last "/" of a typed path holds a "." (the dialogs
// add an extension to a name without one).
bool Has_Extension(const std::string& name);

class PrmTransfer {
 public:
  PrmTransfer(devlink::Link& link, devlink::LinkOpening& opening, devlink::LinkPanel& panel,
              ParamTabs& tabs, TableReceiver& receiver, DeviceLists& lists, const GrLst& groups,
              ParamImages& images, platform::MessageBoxService& boxes);
  PrmTransfer(const PrmTransfer&) = delete;
  PrmTransfer& operator=(const PrmTransfer&) = delete;

  PrmServices& services() { return services_; }

  // Saves the images ("HD to Save" decodes the window's tabs into them
  // first; "FUNC 62" takes them as they stand).
  int HD_To_Save(PrmDialog& dlg);
  // Makes a PRM file the programmer's parameter table.
  int FUNC61_EXECUTE(PrmDialog& dlg);
  // Loads a PRM file into the window and switches to EDIT mode.
  int prm_load_execute(PrmDialog& dlg);

  // How the save writes its file (tests inject faults here).
  platform::AtomicWriteOptions Save_Options;

 private:
  bool Automation() const { return state_.Exec_Code > 0; }
  // Decodes the tabs when the mode asks for it, rebuilds the upload lines
  // and writes them; false after a reported write failure.
  bool Save_File(const std::string& path);
  int Download_Failed(PrmDialog& dlg);
  int Download_Refused(PrmDialog& dlg, const std::string& text, const std::string& title,
                       int style);
  // The panel's serial settings picked from the host link codes of a table
  // line 12 (device bytes 0x180 to 0x18D).
  void Panel_From_Codes(const std::string& line12);

  devlink::Link& link_;
  devlink::LinkOpening& opening_;
  devlink::LinkPanel& panel_;
  ParamTabs& tabs_;
  TableReceiver& receiver_;
  DeviceLists& lists_;
  const GrLst& groups_;
  ParamImages& images_;
  platform::MessageBoxService& boxes_;
  common::ProgramState& state_;
  PrmServices services_;
};

}  // namespace params
