/*
 * Builds both device file dialogs on demand through the form registry, handing each the same
 * DevFileServices, which Wire_Tree_Services binds to the folder tree first. The constructor also
 * routes asynchronous completions 31 and 51 on the link to the dialogs, and fills the main
 * window's dialog hooks. The destructor unregisters both completions and swaps every hook for one
 * that reports "not supported", so nothing reaches this object after it is gone.
 */
#include "devfiledlg/dialogs.h"

#include <memory>

#include "common/messages.h"
#include "devfs/tree_service.h"
#include "mainwin/application.h"

namespace devfiledlg {

namespace {

// A service that is not there yet fails as its caller reports failures.
bool Not_Supported(mainwin::Application& app) {
  common::ProgramState& s = app.state();
  // Err_Msg is set first because Report_Error reports from the state it is given.
  s.Err_Msg = common::msg::kNotSupport;
  common::Report_Error(s, app.boxes(), "Movra ERROR", platform::kMbExclamation);
  return false;
}

}  // namespace

DevFileDialogs::DevFileDialogs(mainwin::Application& app, devfs::TreeService& tree)
    : app_(app), tree_(tree) {
  // The forms hold services_ by reference, so its members are bound before any form can be built
  // and call them.
  Wire_Tree_Services();
  platform::FormRegistry& forms = app.forms();
  forms.SetFactory<FUNC123>(
      [this] { return std::make_unique<FUNC123>(app_.forms(), app_, tree_, services_); });
  forms.SetFactory<D_File>(
      [this] { return std::make_unique<D_File>(app_.forms(), app_, tree_, services_); });
  devlink::Link& link = app.link();
  // Each completion fetches its form from the registry when it fires, not when it is registered.
  link.Register_Send3_Async(31, [this] { func123().exec_cmd_end(); });
  link.Register_Send3_Async(51, [this] { d_file().D_Purge_ClickEnd(); });

  mainwin::DialogHooks& d = app.remote().dialog_hooks();
  d.FUNC123_Show = [this](const std::string& caption) {
    FUNC123& f = func123();
    if (f.IsShown()) return;  // an asynchronous select still holds it open
    f.SetCaption(caption);
    f.ShowModal();
  };
  // Drives the dialog without showing it: load the form, fill name and mode, then run OK as a
  // click would.
  d.FUNC123_OK = [this](const std::string& name, const std::string& mode) {
    FUNC123& f = func123();
    f.Load();
    f.filename.SetText(name);
    f.MODE.SetCaption(mode);
    f.FL_OK_Click();
  };
  d.D_File_Show = [this] {
    D_File& f = d_file();
    if (!f.IsShown()) f.ShowModal();
  };
  d.D_File_Purge = [this](const std::string& name) {
    D_File& f = d_file();
    f.Load();
    // The purge dialog is only shown for a client call when Disp_Mode is set.
    if (app_.state().Disp_Mode && app_.state().Exec_Code >= 1) f.Show();
    f.F_Label.SetCaption(name);
    f.D_Purge_Click();
  };
}

DevFileDialogs::~DevFileDialogs() {
  app_.link().Unregister_Async(31);
  app_.link().Unregister_Async(51);
  mainwin::DialogHooks& d = app_.remote().dialog_hooks();
  mainwin::Application& app = app_;
  d.FUNC123_Show = [&app](const std::string&) { Not_Supported(app); };
  d.FUNC123_OK = [&app](const std::string&, const std::string&) { Not_Supported(app); };
  d.D_File_Show = [&app] { Not_Supported(app); };
  d.D_File_Purge = [&app](const std::string&) { Not_Supported(app); };
}

void DevFileDialogs::Wire_Tree_Services() {
  services_.func_97 = [this] { return tree_.refresh().func_97(); };
  services_.Tree_File_Add = [this](int node, int kind, const std::string& name) {
    std::string n = name;
    tree_.window().Tree_File_Add(node, kind, n);
  };
  // The folder lambdas keep the Folders reference taken here, so that object must outlive
  // services_.
  devfs::Folders& f = tree_.folders();
  services_.Tree_Folder_Select = [&f](std::string& path) { return f.Tree_Folder_Select(path); };
  services_.Tree_Folder_Create = [&f](std::string& path, bool send) {
    return f.Tree_Folder_Create(path, send);
  };
  services_.Tree_Folder_Delete = [&f](std::string& path) { return f.Tree_Folder_Delete(path); };
  services_.Tree_Folder_Copy = [&f](std::string& source, std::string& destination) {
    return f.Tree_Folder_Copy(source, destination);
  };
}

FUNC123& DevFileDialogs::func123() { return app_.forms().Get<FUNC123>(); }

D_File& DevFileDialogs::d_file() { return app_.forms().Get<D_File>(); }

}  // namespace devfiledlg
