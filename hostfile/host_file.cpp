/*
 * Sets up the host-file subsystem on the application: the parameter transfer and data-file checker
 * built from its parts, and factories for the two dialogs, which share engines_ and
 * movra_services_. The constructor fills the engine slots it can, and Fill_Stand_Ins turns each
 * one still empty into a not-supported failure. Use_Transfers binds the download engines and
 * routes their asynchronous endings back to the File dialog. The destructor replaces the callbacks
 * installed in the link, main window and transfer services with empty ones.
 */
#include "hostfile/host_file.h"

#include <memory>

#include "common/messages.h"
#include "devfunc/dump.h"
#include "hostfile/folder_load.h"
#include "hostfile/qim.h"
#include "params/fields.h"

namespace hostfile {

void Fill_Stand_Ins(TransferEngines& e, std::function<void(const std::string&)> fail) {
  const std::string text = common::msg::kNotSupport;
  auto path_only = [fail, text](const std::string&) { fail(text); };
  auto start = [fail, text](const std::string&) {
    fail(text);
    return 0;
  };
  if (!e.Pro_Send) e.Pro_Send = path_only;
  if (!e.Pro_Send_start) e.Pro_Send_start = start;
  if (!e.Pro_bin_Send) e.Pro_bin_Send = [fail, text](const std::string&, int) { fail(text); };
  if (!e.Pro_bin_Send_start)
    e.Pro_bin_Send_start = [fail, text](const std::string&, int) {
      fail(text);
      return 0;
    };
  if (!e.File_Send) e.File_Send = path_only;
  if (!e.File_bin_Send) e.File_bin_Send = path_only;
  if (!e.File_bin_Send_start) e.File_bin_Send_start = start;
  if (!e.Cm_Send) e.Cm_Send = path_only;
  if (!e.Cm_Bin_Send) e.Cm_Bin_Send = path_only;
  if (!e.Command_Send5)
    e.Command_Send5 = [fail, text](const std::string&, const std::string&) {
      fail(text);
      return std::string();
    };
  if (!e.MovraFile_File_RW_Click) e.MovraFile_File_RW_Click = [fail, text] { fail(text); };
  if (!e.FUNCC20_EXECUTE) e.FUNCC20_EXECUTE = [] { return 0; };
  if (!e.FUNCB7_EXECUTE) e.FUNCB7_EXECUTE = [] { return 0; };
  if (!e.Full_Path_Check)
    e.Full_Path_Check = [fail, text](const std::string&) {
      fail(text);
      return false;
    };
  if (!e.UC20_Exec)
    e.UC20_Exec = [fail, text](const std::string&, const std::string&) {
      fail(text);
      return false;
    };
}

HostFile::HostFile(mainwin::Application& app)
    : app_(app),
      prm_(app.link(), app.opening(), app.remote(), app.remote(), app.receiver(), app.lists(),
           app.GrLst(), app.images(), app.boxes()),
      checker_(app.state(), app.settings(), app.loop(),
               {app.paths().program_dir, app.paths().user_dir}) {
  // The factories capture this, and each dialog is made only when first asked for.
  app.forms().SetFactory<File>(
      [this] { return std::make_unique<File>(app_, prm_, checker_, engines_); });
  app.forms().SetFactory<MovraFile>(
      [this] { return std::make_unique<MovraFile>(app_, movra_services_); });
  // Slots filled here are set before Fill_Stand_Ins runs, so they are kept rather than replaced.
  engines_.MovraFile_File_RW_Click = [this] { movra_file().File_RW_Click(); };
  engines_.FUNCC20_EXECUTE = [this] { return FUNCC20_EXECUTE(file(), movra_services_); };
  engines_.FUNCB7_EXECUTE = [this] {
    return static_cast<int>(QIM_Folder_Load(file(), movra_services_));
  };
  prm_.services().COMM_TEST_GO = [this] { return app_.remote().COMM_TEST_GO(); };
  prm_.services().Para_Send = [this] { return app_.upload().Para_Send(); };
  checker_.Port_Label = [this] { return app_.remote().P_NO_D.Caption(); };
  engines_.Command_Send5 = [this](const std::string& command, const std::string& path) {
    return devfunc::Command_Send5(app_, command, path);
  };
  checker_.Dev_IP = [this] { return app_.images().Mod_Info.Get(params::info::Dev_IP); };
  // A function not built in is a failure of the run, never a silent success.
  Fill_Stand_Ins(engines_, [this](const std::string& text) {
    common::ProgramState& s = app_.state();
    s.Err_Msg = text;
    s.Com_Err_Msg = text;
    if (s.Exec_Code < 1) app_.boxes().Show(text, platform::kMbCritical, "Movra ERROR");
  });
  // The main window's buttons and mode switch open the dialog here.
  app.remote().hooks().File_Dialog = [this] { file().ShowModal(); };
  // Every command resets the bar; only a dialog on the screen shows it, so
  // a closed one is not loaded for it.
  app.link().services().ProgressBar1 = [this](int percent) {
    // Find rather than Get, so a progress update never creates the dialog.
    File* dlg = app_.forms().Find<File>();
    if (dlg && dlg->IsLoaded()) dlg->ProgressBar1.SetValue(percent);
  };
}

// The lambdas hold t by reference. transfers_ keeps its address so the destructor can reset the
// three service callbacks set here.
void HostFile::Use_Transfers(devfunc::Transfers& t) {
  transfers_ = &t;
  engines_.Pro_Send = [&t](const std::string& path) { t.Pro_Send(path); };
  engines_.Pro_Send_start = [&t](const std::string& path) { return t.Pro_Send_start(path); };
  engines_.Pro_bin_Send = [&t](const std::string& path, int mode) { t.Pro_bin_Send(path, mode); };
  engines_.Pro_bin_Send_start = [&t](const std::string& path, int mode) {
    return t.Pro_bin_Send_start(path, mode);
  };
  engines_.File_Send = [&t](const std::string& path) { t.File_Send(path); };
  engines_.File_bin_Send = [&t](const std::string& path) { t.File_bin_Send(path); };
  engines_.File_bin_Send_start = [&t](const std::string& path) {
    return t.File_bin_Send_start(path);
  };
  engines_.Cm_Send = [&t](const std::string& path) { t.Cm_Send(path); };
  engines_.Cm_Bin_Send = [&t](const std::string& path) { t.Cm_Bin_Send(path); };
  devfunc::TransferServices& s = t.services();
  s.FUNC41_EXECUTE_END = [this] { file().FUNC41_EXECUTE_END(); };
  s.FUNC43_EXECUTE_END = [this] { file().FUNC43_EXECUTE_END(); };
  s.Ctrl_Area = [this] { return app_.state().Ctrl_Area; };
}

// Each callback handed out to another part is swapped for a no-op. Ctrl_Area then reports false.
HostFile::~HostFile() {
  if (transfers_) {
    transfers_->services().FUNC41_EXECUTE_END = [] {};
    transfers_->services().FUNC43_EXECUTE_END = [] {};
    transfers_->services().Ctrl_Area = [] { return false; };
  }
  app_.link().services().ProgressBar1 = [](int) {};
  app_.remote().hooks().File_Dialog = [] {};
}

// Get makes the single instance on first use.
File& HostFile::file() { return app_.forms().Get<File>(); }

MovraFile& HostFile::movra_file() { return app_.forms().Get<MovraFile>(); }

}  // namespace hostfile
