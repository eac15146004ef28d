/*
 * Switches the two host transfer dialogs between a design layout and a layout with an area frame,
 * and runs the QIM folder buttons as window operations. TransferAreas writes its six handlers into
 * the main window's remote hooks. It also replaces the host file's Full_Path_Check and UC20_Exec
 * engines with calls into Folders, keeping the previous engines in its fields. The destructor
 * writes a default RemoteHooks's handlers back and restores the kept engines, so the application,
 * the host file and the folders must outlive the object. Each Show or Hide loads its dialog and
 * passes a fixed layout to Apply; Hide then unloads the dialog.
 */
#include "devfs/areas.h"

#include "common/claim.h"
#include "mainwin/remote.h"
#include "params/receive.h"

namespace devfs {

namespace {

// Sets the dialog height. Then, for each row, it moves every control of that name with a negative
// Index() to the row's hidden or shown top; a row naming no control moves nothing. The frame's top
// is set only when shown. With the load layout shown, the dialog becomes 4750 high and File_RW
// moves from 3150 to 3720.
void Apply(platform::Form& dialog, platform::Control& frame, const AreaLayout& layout, bool shown) {
  dialog.Move(dialog.Left(), dialog.Top(), dialog.Width(),
              shown ? layout.shown_height : layout.hidden_height);
  for (const AreaRow& row : layout.rows)
    for (platform::Control* c : dialog.Controls())
      if (c->Name() == row.control && c->Index() < 0) c->SetTop(shown ? row.shown : row.hidden);
  if (shown) frame.SetTop(layout.frame_top);
  frame.SetVisible(shown);
}

}  // namespace

// Built once on the first call; the returned reference stays valid for the rest of the program.
const AreaLayout& Load_Area_Layout() {
  static const AreaLayout layout{4155,
                                 4750,
                                 2520,
                                 {{"File_RW", 3150, 3720},
                                  {"CANCEL", 3150, 3720},
                                  {"Text1", 2640, 3240},
                                  {"Text2", 3150, 3720},
                                  {"Label1", 2640, 3330},
                                  {"Label2", 3165, 3820}}};
  return layout;
}

const AreaLayout& Save_Area_Layout() {
  static const AreaLayout layout{4140,
                                 5055,
                                 2520,
                                 {{"Label1", 2700, 3400},
                                  {"Text1", 2640, 3360},
                                  {"File_RW", 3120, 3960},
                                  {"CANCEL", 3120, 3960}}};
  return layout;
}

bool Uses_Area_Frames(const params::ParamImages& images) {
  return images.Dev_Gen == 1 && params::Dev_Kind_Letter(images) == 'D';
}

TransferAreas::TransferAreas(mainwin::Application& app, hostfile::HostFile& host, Folders& folders)
    : app_(app),
      host_(host),
      full_path_stand_in_(host.engines().Full_Path_Check),
      uc20_stand_in_(host.engines().UC20_Exec) {
  // Every hook captures this, so the destructor must overwrite them before the object goes.
  mainwin::RemoteHooks& h = app.remote().hooks();
  h.LoadArea_Show = [this] { LoadArea_Show(); };
  h.LoadArea_Hide = [this] { LoadArea_Hide(); };
  h.SaveArea_Show = [this] { SaveArea_Show(); };
  h.SaveArea_Hide = [this] { SaveArea_Hide(); };
  h.Load_QIM_Button = [this] { Load_QIM_Button(); };
  h.Save_QIM_Button = [this] { Save_QIM_Button(); };
  // Only the bool result is used; the three split parts are thrown away. Both engines hold folders
  // by reference.
  host.engines().Full_Path_Check = [&folders](const std::string& path) {
    std::string n1, n2, n3;
    return folders.Full_Path_Check(path, n1, n2, n3);
  };
  host.engines().UC20_Exec = [&folders](const std::string& host_path,
                                        const std::string& device_path) {
    return folders.UC20_Exec(host_path, device_path);
  };
}

TransferAreas::~TransferAreas() {
  const mainwin::RemoteHooks stand_in;
  mainwin::RemoteHooks& h = app_.remote().hooks();
  h.LoadArea_Show = stand_in.LoadArea_Show;
  h.LoadArea_Hide = stand_in.LoadArea_Hide;
  h.SaveArea_Show = stand_in.SaveArea_Show;
  h.SaveArea_Hide = stand_in.SaveArea_Hide;
  h.Load_QIM_Button = stand_in.Load_QIM_Button;
  h.Save_QIM_Button = stand_in.Save_QIM_Button;
  host_.engines().Full_Path_Check = full_path_stand_in_;
  host_.engines().UC20_Exec = uc20_stand_in_;
}

void TransferAreas::LoadArea_Show() {
  hostfile::File& f = host_.file();
  f.Load();
  Apply(f, f.frmLoadArea, Load_Area_Layout(), true);
  // Selecting runs the dialog's option handling, which sets Ctrl_Area again.
  f.optLoadArea(app_.state().Ctrl_Area ? 1 : 0).SetValue(true);
}

void TransferAreas::LoadArea_Hide() {
  hostfile::File& f = host_.file();
  f.Load();
  // The dialog is loaded first so its controls exist for Apply, and unloaded once the design
  // layout is back.
  Apply(f, f.frmLoadArea, Load_Area_Layout(), false);
  f.Unload();
}

void TransferAreas::SaveArea_Show() {
  hostfile::MovraFile& f = host_.movra_file();
  f.Load();
  Apply(f, f.fraSaveArea, Save_Area_Layout(), true);
  f.optSaveArea(app_.state().Ctrl_Area ? 1 : 0).SetValue(true);
}

void TransferAreas::SaveArea_Hide() {
  hostfile::MovraFile& f = host_.movra_file();
  f.Load();
  Apply(f, f.fraSaveArea, Save_Area_Layout(), false);
  f.Unload();
}

// Refused with a box when an operation is running or Para_Edit is nonzero. Otherwise the claim and
// Func_Name are set before the modal dialog opens, and the claim lives until this method returns,
// after the dialog has closed. A ControlError from ShowModal is swallowed, so the method returns
// normally.
void TransferAreas::QIM_Button(const char* func, platform::Form& dialog) {
  common::ProgramState& s = app_.state();
  platform::MessageBoxService& boxes = app_.boxes();
  // The operator pressed it: the box is for the operator even while a
  // client's operation runs.
  if (common::Busy(s)) {
    boxes.Show(mainwin::kBusyText, platform::kMbCritical, "Movra ERROR");
    return;
  }
  if (s.Para_Edit != 0) {
    boxes.Show(mainwin::kParaText, platform::kMbQuestion, "Parameter set");
    return;
  }
  common::OpClaim claim(s);
  s.Func_Name = func;
  try {
    dialog.ShowModal();
  } catch (const platform::ControlError&) {
  }
}

void TransferAreas::Load_QIM_Button() { QIM_Button("FUNC B7", host_.file()); }

void TransferAreas::Save_QIM_Button() { QIM_Button("FUNC B8", host_.movra_file()); }

}  // namespace devfs
