/*
 * Builds the program's windows, dialogs and engines and connects them to the application and to
 * each other. Set_Program_End wraps the given end so that held files are removed first. Program
 * builds its members in declaration order, then fills the main window's hooks and dialog hooks and
 * installs the script forms. Wire is called afterwards to hand the automation methods the parts
 * they drive. Many of these hooks capture this Program, so it must not be copied and must stay
 * alive while those hooks can still run.
 */
#include "app/wiring.h"

#include <memory>
#include <utility>

#include "automation/methods.h"
#include "devfunc/buffer_dialogs.h"
#include "devfunc/dev_func.h"
#include "devfunc/transfers.h"
#include "devfunc/wait_disp.h"
#include "platform/userdir.h"
#include "scripts/clock.h"
#include "scripts/log_purge.h"
#include "scripts/passwd.h"
#include "scripts/qmn.h"
#include "scripts/qsv_frm.h"
#include "scripts/settings.h"
#include "scripts/timeouts.h"

namespace wiring {

void Set_Program_End(mainwin::Application& app, std::function<void()> end) {
  // Assigning here replaces any End_Process already set, so a later call wins; end is moved into
  // the lambda and lives as long as the hook does.
  app.remote().hooks().End_Process = [end = std::move(end)] {
    platform::RemoveHeldFiles();
    end();
  };
}

// Members are built in order: the tree needs the host-file dialog, the
// areas and the device file dialogs need the tree.
Program::Program(mainwin::Application& app)
    : host_file_(app),
      tree_service_(app),
      transfer_areas_(app, host_file_, tree_service_.folders()),
      devfile_dialogs_(app, tree_service_),
      buffer_editor_(app),
      univ_cmd_(app) {
  // The download engines; the host-file dialog runs them.
  host_file_.Use_Transfers(std::make_unique<devfunc::Transfers>(app));
  // Comes after Use_Transfers, so host_file_.transfers() is only asked for once the download
  // engines are in place.
  tree_service_.Use_Host_File(host_file_);
  tree_service_.Use_Transfers(host_file_.transfers());
  mainwin::DialogHooks& dialogs = app.remote().dialog_hooks();
  // Captures this, so the dialog opened is the host-file dialog that this Program owns, shown
  // modally.
  dialogs.MovraFile_Show = [this] { host_file_.movra_file().ShowModal(); };
  devfunc::Wire_Wait_Window(app);
  devfunc::Wire_Buffer_Dialogs(app);
  devfunc::Wire_Dev_Func(app);
  devfunc::Use_Buffer_Editor(app, buffer_editor_);
  scripts::Install_passwd(app.forms(), app.settings(), app.remote());
  scripts::Install_SI_exec(app);
  // This hook goes on the main hooks, not the dialog hooks; Install_QSV_frm also gets the tree
  // service that the form works on.
  app.remote().hooks().QSV_frm_Show = [&app] { scripts::Show_QSV_frm(app); };
  scripts::Install_QSV_frm(app, tree_service_);
  scripts::Install_frmTime(app);
  scripts::Install_Settings(app);
  scripts::Install_Time_Out_Frm(app);
  scripts::Install_frmPurgeLogFile(app);
  // The bool the caller gives is passed through unchanged, so a single hook serves both uses of
  // the time form.
  dialogs.frmTime_Show = [&app](bool system_time) { scripts::Show_frmTime(app, system_time); };
  dialogs.frmLogSetting_Show = [&app] { scripts::Show_frmLogSetting(app); };
  dialogs.frmProbeSelect_Show = [&app] { scripts::Show_frmProbeSelect(app); };
  dialogs.frmDIOFilter_Show = [&app] { scripts::Show_frmDIOFilter(app); };
  dialogs.frmPurgeLogFile_Show = [&app] { scripts::Show_frmPurgeLogFile(app); };
}

void Program::Wire(automation::Methods& methods) {
  // Both arguments are references forwarded unchanged, so whatever the tree's format step writes
  // into them reaches the automation caller.
  methods.drives().CM_Format_Exec = [this](int& mode, int& old_form) {
    return tree_service_.format().CM_Format_Exec(mode, old_form);
  };
  // UnivCmd, the QSV view and the folders all come from members of this Program, so Wire only
  // works after the constructor has finished.
  methods.Use_Univ_Cmd(univ_cmd_);
  methods.Use_Qsv(tree_service_.qsv(), tree_service_.folders());
  methods.Use_Folders(tree_service_.folders());
}

}  // namespace wiring
