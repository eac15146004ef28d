/*
 * Lists the programmer's log files in a multi-select list and deletes the selected ones over the
 * link. Form_Load fills the list through FCA3_Exec, claiming the Window operation itself only when
 * Exec_Code is 0 or less. cmdPurge_Click takes and releases a Window claim around each FCA5_Exec
 * call, one file at a time, and removes the deleted entries afterwards. A failed load or a failed
 * delete unloads the dialog.
 */
#include "scripts/log_purge.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "hostfile/movra_file.h"
#include "hostfile/qim.h"
#include "link/link.h"
#include "mainwin/application.h"

namespace scripts {

namespace {

const char kTitle[] = "Purge Log File";

}  // namespace

frmPurgeLogFile::frmPurgeLogFile(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "frmPurgeLogFile"), app_(app) {
  SetCaption("Purge");
  Move(0, 0, 4650, 4560);
  lstLogFile.SetMulti(platform::MultiSelect::kExtended);
  lstLogFile.Move(240, 240, 4095, 3180);
  cmdPurge.SetCaption("Purge");
  cmdPurge.Move(600, 3600, 1335, 435);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.Move(2640, 3600, 1335, 435);
  cmdPurge.OnClick = [this] { cmdPurge_Click(); };
  cmdCancel.OnClick = [this] { cmdCancel_Click(); };
}

void frmPurgeLogFile::Form_Load() {
  common::ProgramState& st = app_.state();
  Load_Failed = false;
  // A client that only deletes a named file needs no listing.
  if (st.Exec_Code >= 1 && !st.Disp_Mode) return;
  std::optional<common::OpClaim> claim;
  // With Exec_Code of 1 or more no claim is taken here; the optional releases any claim when the
  // load returns.
  if (st.Exec_Code <= 0) claim.emplace(st, std::initializer_list<std::int16_t>{common::op::Window});
  std::vector<std::string> names;
  bool ok = false;
  // On failure the list stays empty and Form_Activate closes the dialog.
  hostfile::FCA3_Exec(app_.forms().Get<hostfile::MovraFile>(), names, ok);
  if (!ok) {
    Load_Failed = true;
    return;
  }
  for (const std::string& name : names) {
    // The listing ends at the first empty name; later names are not shown.
    if (name.empty()) break;
    lstLogFile.AddItem(name);
  }
}

void frmPurgeLogFile::Form_Activate() {
  if (Load_Failed) Unload();
}

void frmPurgeLogFile::cmdPurge_Click() {
  common::ProgramState& st = app_.state();
  SetMousePointer(platform::kPointerHourglass);
  cmdPurge.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  // Indexes of the deleted entries, collected in rising order.
  std::vector<int> purged;
  for (int i = 0; i < lstLogFile.ListCount(); ++i) {
    if (!lstLogFile.Selected(i)) continue;
    // Another operation holds the programmer: nothing is sent, the dialog
    // stays as it was.
    if (app_.remote().Busy_Refused({common::op::Window})) {
      cmdPurge.SetEnabled(true);
      cmdCancel.SetEnabled(true);
      SetMousePointer(platform::kPointerDefault);
      return;
    }
    bool ok = false;
    {
      // The claim is held for one deletion only, so each selected file passes Busy_Refused again.
      common::OpClaim claim(st, {common::op::Window});
      FCA5_Exec(lstLogFile.List(i), ok);
    }
    if (!ok) {
      // What was deleted so far stays deleted; nothing more is tried.
      SetMousePointer(platform::kPointerDefault);
      Unload();
      return;
    }
    purged.push_back(i);
  }
  // With nothing selected nothing was sent, and only the warning appears.
  if (purged.empty()) {
    app_.boxes().Show("Select Log File!", platform::kMbExclamation, kTitle);
  } else {
    app_.boxes().Show("Purge of log files was finished.", platform::kMbOk, kTitle);
    // Removing from the highest index down keeps lower indexes valid. With entries 1 and 3 purged,
    // removing 3 then 1 works, while removing 1 first would move entry 3 to index 2.
    for (auto it = purged.rbegin(); it != purged.rend(); ++it) lstLogFile.RemoveItem(*it);
  }
  cmdPurge.SetEnabled(true);
  cmdCancel.SetEnabled(true);
  SetMousePointer(platform::kPointerDefault);
}

void frmPurgeLogFile::cmdCancel_Click() { Unload(); }

void frmPurgeLogFile::Report(const std::string& text, int style) {
  common::ProgramState& st = app_.state();
  st.Err_Msg = text;
  common::Report_Error(st, app_.boxes(), kTitle, style);
}

void frmPurgeLogFile::FCA5_Exec(const std::string& name, bool& ok) {
  common::ProgramState& st = app_.state();
  devlink::Link& link = app_.link();
  ok = false;
  try {
    // A CR in the name would end the line and type the rest as a command.
    if (common::Has_Control(name)) {
      Report(common::msg::kLogFileAccessError, platform::kMbOk);
      return;
    }
    // Only a return of 0 is reported as not connected; any other value goes on.
    if (link.Reset_ESC() == 0) {
      Report(common::msg::kNotConnected01, platform::kMbExclamation);
      return;
    }
    // The name follows the command directly: a name "A.LOG" sends "UCA5A.LOG\rU\r\r".
    const std::string reply = link.Command_SendA("UCA5" + name + "\rU\r\r");
    if (reply.empty()) {
      Report(st.Err_Msg, platform::kMbCritical);
      return;
    }
    // A refusal was reported by the sender.
    ok = !common::Has(reply, "%");
  } catch (const std::exception&) {
    Report(common::msg::kLogFileAccessError, platform::kMbOk);
  }
}

void Show_frmPurgeLogFile(mainwin::Application& app) {
  try {
    app.forms().Get<frmPurgeLogFile>().ShowModal();
  } catch (const platform::ControlError&) {
    // Already open: this request is not served.
  }
}

void Install_frmPurgeLogFile(mainwin::Application& app) {
  app.forms().SetFactory<frmPurgeLogFile>(
      [&app] { return std::make_unique<frmPurgeLogFile>(app.forms(), app); });
}

}  // namespace scripts
