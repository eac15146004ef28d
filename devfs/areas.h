// The area frames of the two host transfer dialogs and the QIM folder
// buttons, as the main window's buttons and the tree's menus use them; and
// what the host-to-device dialog needs of the folder tree. Made once after
// the host-file subsystem and the tree service, and kept as long as they.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devfs/folders.h"
#include "hostfile/host_file.h"
#include "mainwin/application.h"

namespace devfs {

// The top edge of one control of a dialog, without and with its area frame.
struct AreaRow {
  const char* control;
  int hidden;
  int shown;
};

// A dialog's two layouts: its height, its frame's top while shown, and the
// controls below the frame.
struct AreaLayout {
  int hidden_height;
  int shown_height;
  int frame_top;
  std::vector<AreaRow> rows;
};

const AreaLayout& Load_Area_Layout();  // the dialog "File"
const AreaLayout& Save_Area_Layout();  // the dialog "MovraFile"

// Only the one-level kind of storage model 1 chooses an area in the
// dialogs; the others keep the design layout.
bool Uses_Area_Frames(const params::ParamImages& images);

class TransferAreas {
 public:
  TransferAreas(mainwin::Application& app, hostfile::HostFile& host, Folders& folders);
  ~TransferAreas();
  TransferAreas(const TransferAreas&) = delete;
  TransferAreas& operator=(const TransferAreas&) = delete;

  // Each Show loads its dialog hidden, moves the controls down, shows the
  // frame and selects the option of Ctrl_Area; each Hide puts the design
  // layout back and unloads the dialog.
  void LoadArea_Show();
  void LoadArea_Hide();
  void SaveArea_Show();
  void SaveArea_Hide();
  // The QIM folder load ("FUNC B7", the dialog "File") and save ("FUNC B8",
  // the dialog "MovraFile") as a window operation.
  void Load_QIM_Button();
  void Save_QIM_Button();

 private:
  void QIM_Button(const char* func, platform::Form& dialog);

  mainwin::Application& app_;
  hostfile::HostFile& host_;
  std::function<bool(const std::string&)> full_path_stand_in_;
  std::function<bool(const std::string&, const std::string&)> uc20_stand_in_;
};

}  // namespace devfs
