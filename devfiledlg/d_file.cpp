/*
 * Loads, saves or purges one named device file, serving either the window or a client request,
 * which Window_Caller tells apart by Exec_Code. Load and purge first step through the device's
 * file listing with D_Func_Find until the name comes up, then send the command; a purge then
 * updates the file list, tree and current name through Purge_Update. A purge runs synchronously or
 * is started asynchronously with Async_Id 51 and finished in D_Purge_ClickEnd, and Purge_Exit
 * restores the codes either way.
 */
#include "devfiledlg/d_file.h"

#include <cstdlib>
#include <string>

#include "common/messages.h"
#include "common/text.h"
#include "devfiledlg/func123.h"
#include "devfiledlg/names.h"
#include "devfs/tree_service.h"
#include "mainwin/application.h"
#include "params/fields.h"

namespace devfiledlg {

using common::Has;
using common::Upper;

namespace {

// Far above any listing answer; a peer that streams without "]" ends the
// search as a silent one does.
constexpr std::size_t kAnswerLimit = 2048 * 257;
// More steps than an area holds names: the listing has come round even if
// its first name, read from a piece cut inside it, is never shown the same.
constexpr int kStepLimit = 2048;

}  // namespace

D_File::D_File(platform::FormRegistry& forms, mainwin::Application& app, devfs::TreeService& tree,
               DevFileServices& services)
    : Form(forms, "D_File"), app_(app), tree_(tree), services_(services) {
  SetCaption("File Name");
  Move(0, 0, 4455, 1935);
  F_Label.Move(120, 120, 4095, 375);
  D_Load.SetCaption("Load");
  D_Load.Move(120, 600, 1335, 375);
  D_Save.SetCaption("Save");
  D_Save.Move(1500, 600, 1335, 375);
  D_Purge.SetCaption("Purge");
  D_Purge.Move(2880, 600, 1335, 375);
  D_Cancel.SetCaption("Cancel");
  D_Cancel.SetCancel(true);
  D_Cancel.Move(120, 1080, 4095, 375);
  F_Label.OnChange = [this] { F_Label_Change(); };
  D_Load.OnClick = [this] { D_Load_Click(); };
  D_Save.OnClick = [this] { D_Save_Click(); };
  D_Purge.OnClick = [this] { D_Purge_Click(); };
  D_Cancel.OnClick = [this] { D_Cancel_Click(); };
}

// A code below 1 means the dialog serves the window; otherwise it serves a client request, whose
// errors go to Com_Err_Msg rather than a box.
bool D_File::Window_Caller() const { return app_.state().Exec_Code < 1; }

void D_File::D_Button_Off() {
  D_Load.SetEnabled(false);
  D_Save.SetEnabled(false);
  D_Purge.SetEnabled(false);
  D_Cancel.SetEnabled(false);
}

void D_File::Close() {
  SetMousePointer(platform::kPointerDefault);
  if (IsLoaded()) Unload();
}

// Err_Msg is set first because Report_Error reads it; as the state tests show, window codes get a
// box and client codes a copy in Com_Err_Msg.
void D_File::Report(const std::string& text) {
  common::ProgramState& s = app_.state();
  s.Err_Msg = text;
  common::Report_Error(s, app_.boxes(), "Movra ERROR", platform::kMbExclamation);
}

void D_File::Clear_Editor_View() {
  mainwin::Remote& r = app_.remote();
  r.EDIT_List.Clear();
  r.EDIT_Addr.SetText("");
  r.ED_DT.SetText("");
  r.ED_ROM.SetCaption("");
}

void D_File::Form_Activate() {
  if (Window_Caller()) F_Label.SetCaption(app_.remote().PC_file.Text());
}

void D_File::F_Label_Change() { F_Label.SetToolTipText(F_Label.Caption()); }

bool D_File::D_Func_Find(std::string& mode, const std::string& name) {
  common::ProgramState& s = app_.state();
  devlink::Link& link = app_.link();
  // Any mode other than "Load" or "Save" selects the purge listing; mode is rewritten in place, so
  // the caller sees the command code.
  mode = mode == "Load" ? "UF1" : mode == "Save" ? "UF2" : "UF3";
  if (link.Reset_ESC() == 0) {
    Report(common::msg::kTimeOut00);
    return false;
  }
  std::string answer = link.Command_Send3(mode);
  if (answer.empty()) {
    link.Reset_ESC();
    // The listing never opened: that is a failure to report, not a search
    // that found nothing.
    Report(s.Err_Msg.empty() ? std::string(common::msg::kTimeOut01) : s.Err_Msg);
    return false;
  }
  // A "%" in the first answer ends the search quietly, with no report.
  if (Has(answer, "%")) {
    link.Reset_ESC();
    return false;
  }
  const int type = s.Comm_Type;
  devlink::MinuteWait wait(link, s.Func_TimeOut);
  std::string first;
  int min_count = 0;
  int steps = 0;
  for (;;) {
    app_.loop().DoEvents();
    if (wait.Over() || answer.size() > kAnswerLimit) {
      link.Timer1.SetEnabled(false);
      Report(common::msg::kTimeOut01);
      return false;
    }
    std::string r;
    if (!link.Comm_Receive(type, min_count, r)) continue;
    wait.Stop();
    answer += r;
    const std::size_t open = answer.find('[');
    std::size_t close = open == std::string::npos ? open : Shown_Name_End(answer, open);
    // A piece of the wanted name's display that ends inside the name at one
    // of its own "]": its rest is on the way.
    const std::string wanted = "[" + name + "]";
    // Example: name "A]B" is shown as "[A]B]"; if only "[A]" has arrived, it is shorter than that
    // and a case-insensitive prefix of it, so the end found is ignored.
    if (close != std::string::npos && answer.size() - open < wanted.size() &&
        Upper(wanted).starts_with(Upper(answer.substr(open))))
      close = std::string::npos;
    // Nothing complete yet: the next read waits for more.
    if (close == std::string::npos) min_count = 1;
    if (close != std::string::npos) {
      const std::string shown = answer.substr(open, close - open + 1);
      // The first shown name marks where the listing started, so seeing it again means every name
      // has been passed.
      if (first.empty()) {
        first = shown;
        if (shown == "[NO FILES]") {
          s.Com_Err_Msg = common::msg::kFileNotFound;
          link.Reset_ESC();
          return false;
        }
      } else if (shown == first || steps > kStepLimit) {
        // Only a client gets the not-found text; the window caller ends silently.
        if (!Window_Caller()) s.Com_Err_Msg = common::msg::kFileNotFound;
        link.Reset_ESC();
        return false;
      }
      // The brackets are stripped and only the shown name is upper-cased, so name matches only
      // when it is already in upper case.
      if (Upper(shown.substr(1, shown.size() - 2)) == name) {
        link.Take_Marks(answer);
        return true;
      }
      // No match: the buffer is dropped and a blank is sent to step the listing to its next name.
      answer.clear();
      link.Comm_Clear(type);
      link.Comm_Send(type, " ");
      ++steps;
      min_count = 1;
    }
    wait.Rearm();
  }
}

// A client needs Com_Path to name the file; without it the request ends as file-not-found and the
// dialog closes.
bool D_File::Take_Client_Name() {
  if (Window_Caller()) return true;
  common::ProgramState& s = app_.state();
  if (s.Com_Path.empty()) {
    s.Com_Err_Msg = common::msg::kFileNotFound;
    Close();
    return false;
  }
  F_Label.SetCaption(s.Com_Path);
  return true;
}

void D_File::D_Load_Click() {
  common::ProgramState& s = app_.state();
  SetMousePointer(platform::kPointerHourglass);
  D_Button_Off();
  if (!Take_Client_Name()) return;
  const std::string name = F_Label.Caption();
  std::string mode = "Load";
  if (!D_Func_Find(mode, name)) {
    app_.link().Reset_ESC();
    Close();
    return;
  }
  const std::string reply = app_.link().Command_Send3("\rU\r");
  // Warned is read before the empty check: a warned empty reply reports Err_Msg instead of the
  // time-out text, and a warning also lets the name become current.
  const bool warned = Warned(reply, s);
  if (reply.empty()) Report(warned ? s.Err_Msg : std::string(common::msg::kTimeOut01));
  if ((!reply.empty() && !Has(reply, "%")) || warned)
    Set_Current_Name(app_.remote(), app_.images(), name);
  Close();
  Clear_Editor_View();
}

// When failed, the time-out is reported: in a box for the window, or for a client as the lists'
// List_Full_Msg when one is pending, else the time-out text; the pending message is then cleared.
void D_File::Purge_Exit(bool failed) {
  common::ProgramState& s = app_.state();
  const bool window = Window_Caller();
  if (failed) {
    s.Err_Msg = common::msg::kTimeOut01;
    if (window) {
      app_.boxes().Show(s.Err_Msg, platform::kMbExclamation, "Movra ERROR");
    } else {
      std::string& full = app_.lists().List_Full_Msg;
      s.Com_Err_Msg = full.empty() ? s.Err_Msg : full;
      full.clear();
    }
  }
  Close();
  // An asynchronous purge ends here, started or not, and gives back the code
  // its caller kept for it; a synchronous one leaves its caller's claim.
  const bool handed_off = s.Async_Id == 51;
  if (window) {
    s.Async_Id = 0;
  } else if (handed_off) {
    s.Async_Id = 255;
  }
  if (handed_off) s.Exec_Code = 0;
}

// Returns false only when func_97 fails; every other path updates the view and returns true.
bool D_File::Purge_Update() {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = app_.remote();
  const std::string name = F_Label.Caption();
  auto remove_listed = [&] {
    for (int i = 0; i < r.PC_file.ListCount(); ++i)
      if (Upper(r.PC_file.List(i)) == Upper(name)) {
        r.PC_file.RemoveItem(i);
        return;
      }
  };
  platform::TreeView& tv = tree_.window().TreeView1;
  const bool info = app_.images().ModInfo_Valid;
  if (Window_Caller() && info) {
    // The version text is parsed as hex, so "FF" reads 255, and an empty or unparsable text reads
    // 0.
    const long module_ver =
        std::strtol(app_.images().Mod_Info.Get(params::info::Module_Ver).c_str(), nullptr, 16);
    if (app_.images().Dev_Gen != 1 && module_ver < 0x100) {
      remove_listed();
    } else {
      const platform::TreeNode selected = tv.SelectedItem();
      // A selected node keyed with "D" gives way to its parent, unless that parent is the root.
      if (selected && selected.Key().starts_with("D")) {
        platform::TreeNode parent = selected.Parent();
        if (parent && parent.Key() != devfs::kRootKey) parent.SetSelected(true);
      }
      if (!services_.func_97()) return false;
    }
  } else {
    remove_listed();
    if (!Window_Caller()) {
      if (s.Disp_Mode) {
        // No node of the current module: the file goes from below the node
        // selected now.
        platform::TreeNode module = tv.SelectedItem();
        for (platform::TreeNode node : tv.AllNodes())
          if (node.Text() == r.C_module.Caption()) {
            module = node;
            node.SetSelected(true);
            break;
          }
        const std::string module_text = module ? module.Text() : std::string();
        for (platform::TreeNode node : tv.AllNodes()) {
          const platform::TreeNode parent = node.Parent();
          if (node.Index() > 1 && parent && parent.Text() == module_text &&
              Upper(node.Text()) == Upper(name)) {
            tv.Remove(node);
            break;
          }
        }
      }
    } else {
      Rebuild_Tree_From_List(tree_.window(), r.PC_file);
    }
  }
  // The purged file was the current one, so the current name is cleared on screen and written out
  // empty.
  if (Upper(r.C_file.Caption()) == Upper(name)) {
    r.C_file.SetCaption("");
    r.C_file.SetToolTipText("");
    Write_Current_Name(app_.images(), "", true);
  }
  return true;
}

void D_File::D_Purge_Click() {
  common::ProgramState& s = app_.state();
  SetMousePointer(platform::kPointerHourglass);
  D_Button_Off();
  // Dev_Gen 2 outside Auto_Start purges through the tree tables instead of the listing search.
  if (app_.images().Dev_Gen == 2 && !s.Auto_Start) {
    D_Purge_TI();
    Close();
    return;
  }
  if (!Take_Client_Name()) return;
  const std::string name = F_Label.Caption();
  std::string mode = "Purge";
  if (!D_Func_Find(mode, name)) {
    Close();
    return;
  }
  if (Window_Caller() &&
      app_.boxes().Show(name + "\r\nPurge OK?", platform::kMbOkCancel | platform::kMbQuestion,
                        kAppTitle) != platform::kIdOk) {
    Close();
    return;
  }
  devlink::Link& link = app_.link();
  // Synchronous unless the link is type 1 and the running code is not file_purge; a reply holding
  // "%" counts as done and skips Purge_Update.
  if (s.Comm_Type != 1 || s.Exec_Code == common::op::file_purge) {
    const std::string reply = link.Command_Send3("\rU\r\r");
    if (reply.empty() || (!Has(reply, "%") && !Purge_Update())) {
      Purge_Exit(true);
      return;
    }
    Close();
    return;
  }
  // Marks the purge as handed off; Purge_Exit checks this value to release Exec_Code later.
  s.Async_Id = 51;
  if (!link.Command_Send3_start("\rU\r\r")) Purge_Exit(true);
}

void D_File::D_Purge_ClickEnd() {
  const std::string reply = app_.state().Async_Reply;
  // The same test as the synchronous path, applied to the reply the asynchronous send left in
  // Async_Reply.
  Purge_Exit(reply.empty() || (!Has(reply, "%") && !Purge_Update()));
}

void D_File::D_Purge_TI() {
  mainwin::Remote& r = app_.remote();
  if (Window_Caller() &&
      app_.boxes().Show("Purge OK?", platform::kMbOkCancel | platform::kMbQuestion, kAppTitle) !=
          platform::kIdOk)
    return;
  const std::string name = F_Label.Caption();
  std::string a, b, c;
  common::Path_Split(":\\" + r.C_module.Caption(), a, b, c);
  std::string path = ":\\" + r.C_module.Caption() + "\\" + name;
  const common::TreeNodes& n = app_.tree_nodes();
  // The module caption is split as a device path, then the file is looked up by exact name among
  // the counted file entries whose parent is that module.
  const int module = common::Find_Module(n, a, b, c);
  int file = -1;
  for (int i = 0; i < n.MF_Count && i < common::kFileNodeEntries && module >= 0; ++i) {
    const common::Node_data& e = n.MF_Node[static_cast<std::size_t>(i)];
    if (e.node_text == name && e.parent_num == module) {
      file = i;
      break;
    }
  }
  // No module or no such file: nothing is purged, and the caller closes the dialog.
  if (file < 0) return;
  const bool purged = tree_.folders().Tree_File_Purge(path, file);
  tree_.window().Tree_Disp();
  if (purged) {
    if (r.PC_file.ListIndex() >= 0) r.PC_file.RemoveItem(r.PC_file.ListIndex());
    if (Upper(r.C_file.Caption()) == name) r.C_file.SetCaption("");
  }
  Write_Current_Name(app_.images(), r.C_file.Caption(), false, 2);
  Close();
}

void D_File::D_Save_Click() {
  // The caller holds the window operation's claim for the save that follows.
  SetMousePointer(platform::kPointerHourglass);
  D_Button_Off();
  // File_Mode tells the caller what was chosen; Cancel clears it.
  app_.state().File_Mode = "Save";
  Close();
}

void D_File::D_Cancel_Click() {
  SetMousePointer(platform::kPointerHourglass);
  app_.state().File_Mode.clear();
  app_.link().Reset_ESC();
  Close();
}

}  // namespace devfiledlg
