/*
 * Runs and checks a QSV script on the programmer from a modal dialog. Execute resets the link,
 * optionally checks power on, and starts the script. It then loops on the event loop: a
 * half-second tick counter sets the status poll and a minute counter sets the time-out, until an
 * end mark arrives. It ends with an optional power-off check and a new log entry in the cached
 * folder tree. Break only raises Break_Req, which the loops turn into a single break command.
 * busy_ blocks closing from the title bar while a check or run is in progress, and Run_End
 * restores the buttons on every exit of a run.
 */
#include "scripts/qsv_frm.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "common/messages.h"
#include "common/text.h"
#include "devfs/qsv.h"
#include "devfs/tree_service.h"
#include "link/link.h"
#include "mainwin/application.h"

namespace scripts {

namespace {

// Entry i of the combo reads (i/2).(5 or 0) seconds: i=1 gives "0.5sec", i=2 gives "1.0sec", and
// i=20 gives "10.0sec".
constexpr int kIntervals = 20;
// A run's log entry is not added once the second level holds this many.
constexpr int kLogEntryLimit = 500;

// Turns a unit's two-character status code into its word. An unknown code gives an empty word, so
// the line reads, for example, "ECU-3:".
const char* Unit_Word(const std::string& code) {
  if (code == "01") return "Executing";
  if (code == "02") return "Pass";
  if (code == "03") return "Error";
  if (code == "04") return "Retry";
  return "";
}

}  // namespace

QSV_frm::QSV_frm(platform::FormRegistry& forms, mainwin::Application& app, devfs::TreeService& tree)
    : Form(forms, "QSV_frm"), app_(app), tree_(tree), qsv_(tree.qsv()) {
  SetCaption("QSV");
  Move(0, 0, 5370, 4500);
  Label1.SetCaption("Index");
  Label1.Move(240, 240, 735, 255);
  Text1.Move(1080, 195, 1455, 330);
  Combo1.SetStyle(platform::ComboStyle::kDropDownList);
  Combo1.Move(2760, 195, 1215, 330);
  Label2.SetCaption("Busy");
  Label2.Move(4080, 240, 735, 255);
  List1.Move(240, 720, 3735, 2550);
  List1.SetFontName("Courier New");
  Check1.SetCaption("Power ON Check");
  Check1.Move(240, 3420, 2055, 300);
  Check2.SetCaption("Power OFF Check");
  Check2.Move(2400, 3420, 2055, 300);
  Cehck_btn.SetCaption("Check");
  Cehck_btn.Move(4140, 720, 1035, 375);
  Exec_btn.SetCaption("Execute");
  Exec_btn.Move(4140, 1200, 1035, 375);
  Break_btn.SetCaption("Break");
  Break_btn.Move(4140, 1680, 1035, 375);
  Close_btn.SetCaption("Close");
  Close_btn.Move(4140, 2895, 1035, 375);
  // Timer1 ticks once a minute to drive the run time-out; Timer2 ticks every 500 ms to pace the
  // status polls.
  Timer1.SetInterval(60000);
  Timer1.SetEnabled(false);
  Timer2.SetInterval(500);
  Timer2.SetEnabled(false);

  Cehck_btn.OnClick = [this] { Cehck_btn_Click(); };
  Exec_btn.OnClick = [this] { Exec_btn_Click(); };
  Break_btn.OnClick = [this] { Break_btn_Click(); };
  Close_btn.OnClick = [this] { Close_btn_Click(); };
  // The timers only count. The run loop compares the counts and resets them.
  Timer1.OnTimer = [this] { ++Run_Minutes; };
  Timer2.OnTimer = [this] { ++Poll_Ticks; };
}

void QSV_frm::Form_Load() {
  Text1.SetText("");
  for (int i = 1; i <= kIntervals; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%d.%dsec", i / 2, i % 2 ? 5 : 0);
    Combo1.AddItem(entry);
  }
  // Entry 0 is the shortest interval. The loop polls once Poll_Ticks exceeds the index plus 1, so
  // entry k waits k+2 ticks; entry 0 waits two 500 ms ticks.
  Combo1.SetListIndex(0);
  Break_btn.SetEnabled(false);
}

void QSV_frm::Form_QueryUnload(int& cancel, int /*unload_mode*/) {
  // Closed from its title bar while the device still checks or runs the
  // script, the window would leave the poll without anyone to end it.
  if (busy_) cancel = 1;
}

std::string QSV_frm::Index() const {
  const std::string text = Text1.Text();
  return text.empty() ? std::string(" ") : text;
}

void QSV_frm::Cehck_btn_Click() {
  common::ProgramState& st = app_.state();
  // The link is reset before the check. If the reset fails, the message the link left is shown and
  // no button changes state.
  if (app_.link().Reset_ESC() == 0) {
    app_.boxes().Show(st.Err_Msg, platform::kMbCritical, "Movra ERROR");
    return;
  }
  // The buttons stay disabled and busy_ stays set for the whole check, so neither Execute nor a
  // close can start in the middle of it.
  Cehck_btn.SetEnabled(false);
  Exec_btn.SetEnabled(false);
  Close_btn.SetEnabled(false);
  busy_ = true;
  // A passed check is silent; a refusal or time-out was reported there.
  qsv_.UC31_Exec(QSV_path, Index());
  busy_ = false;
  Close_btn.SetEnabled(true);
  Exec_btn.SetEnabled(true);
  Cehck_btn.SetEnabled(true);
}

// Only a request is recorded here. The run loop or the power check sends the break on its next
// pass, and the button stays disabled so it is asked for once.
void QSV_frm::Break_btn_Click() {
  Break_Req = true;
  Break_btn.SetEnabled(false);
}

void QSV_frm::Close_btn_Click() { Unload(); }

void QSV_frm::Show_Status(const std::string& piece) {
  // The first and last characters are stripped before splitting. For example, "[0102]" becomes
  // "0102", which gives "ECU-1:Executing" and "ECU-2:Pass"; an odd last character makes a unit
  // with an empty word.
  std::string codes = piece.substr(1, piece.size() - 2);
  List1.Clear();
  for (int unit = 1; !codes.empty(); ++unit) {
    const std::string code = common::Left(codes, 2);
    codes.erase(0, code.size());
    List1.AddItem("ECU-" + std::to_string(unit) + ":" + Unit_Word(code));
  }
}

void QSV_frm::Exec_btn_Click() {
  common::ProgramState& st = app_.state();
  devlink::Link& link = app_.link();
  // Cleared so that a Break pressed during an earlier run does not cut this one.
  Break_Req = false;
  Cehck_btn.SetEnabled(false);
  Exec_btn.SetEnabled(false);
  Break_btn.SetEnabled(true);
  Close_btn.SetEnabled(false);
  List1.Clear();
  // Cleared per run, so each run sends its break command at most once.
  break_sent_ = false;
  busy_ = true;

  // Every early return leaves only this lambda, so Run_End below still resets busy_, the timers
  // and the buttons.
  [&] {
    if (link.Reset_ESC() == 0) {
      app_.boxes().Show(st.Err_Msg, platform::kMbCritical, "Movra ERROR");
      return;
    }
    if (!start_check()) return;
    if (!qsv_.UC30_Exec(QSV_path, Index())) return;
    // The counters are zeroed before the timers start, so both the time-out and the first poll
    // count from the start of the run.
    Run_Minutes = 0;
    Poll_Ticks = 0;
    Timer1.SetEnabled(true);
    Timer2.SetEnabled(true);
    for (;;) {
      // Lets the timers and the Break button run; without this the counters and Break_Req would
      // never change.
      app_.loop().WaitEvents();
      // A break from outside cut the run: it ends as its time-out does, with
      // nothing more sent.
      if (link.Cut()) {
        Beep();
        app_.boxes().Show(common::msg::kTimeOut01, platform::kMbExclamation, "Movra ERROR");
        return;
      }
      // Example: with Dev_TimeOut 5, the run counts as timed out once Run_Minutes reaches 7.
      const bool timed_out = Run_Minutes > st.Dev_TimeOut + 1;
      const bool break_due = !break_sent_ && Break_Req;
      if (Poll_Ticks > Combo1.ListIndex() + 1 || timed_out || break_due) {
        // A time-out or a pending break polls once more and then sends the break; otherwise only
        // the status is read.
        const bool polled = timed_out || break_due ? qsv_.Poll_Then_Break() : qsv_.QSV_Status_Get();
        if (!polled) return;
        // Once sent, the break stays recorded, so break_due stays false on later passes.
        break_sent_ = break_sent_ || break_due;
        const std::string& m = qsv_.QSV_Msg;
        // Either end mark ends the loop and leads to the power-off check. Any other non-empty
        // status redraws the per-unit list.
        if (m == "[D]" || m == "[C]") break;
        if (!m.empty()) Show_Status(m);
        Poll_Ticks = 0;
      }
      // A run whose end mark waits for the next poll has not timed out.
      if (timed_out && !qsv_.End_Read) {
        Beep();
        app_.boxes().Show(common::msg::kTimeOut01, platform::kMbExclamation, "Movra ERROR");
        return;
      }
    }
    // The log entry and the final reset follow only when the power-off check succeeded; with
    // Check2 clear it only resets the link.
    if (end_check()) {
      qsv_log();
      if (!st.D_Pending) link.Reset_ESC();
    }
  }();
  Run_End();
}

void QSV_frm::Run_End() {
  busy_ = false;
  Timer1.SetEnabled(false);
  Timer2.SetEnabled(false);
  Close_btn.SetEnabled(true);
  Exec_btn.SetEnabled(true);
  Break_btn.SetEnabled(false);
  Cehck_btn.SetEnabled(true);
}

bool QSV_frm::start_check() { return Power_Check(Check1, true); }

bool QSV_frm::end_check() { return Power_Check(Check2, false); }

bool QSV_frm::Power_Check(platform::CheckBox& box, bool on) {
  common::ProgramState& st = app_.state();
  devlink::Link& link = app_.link();
  if (link.Reset_ESC() == 0) {
    app_.boxes().Show(st.Err_Msg, platform::kMbCritical, "Movra ERROR");
    return false;
  }
  // The link is reset even when the box is clear, so a clear box still fails on an unreachable
  // programmer.
  if (box.Value() == 0) return true;
  // Check1 sends the power-on check and Check2 the power-off check. A failed send ends the check
  // before any wait.
  if (!(on ? qsv_.UC60_Exec() : qsv_.UC61_Exec())) return false;

  // The answer ends the wait; a device that never answers ends it after the
  // function minutes without a character. Break ends it too, once the
  // device confirmed the break, whose end mark is owed its "@".
  const int type = st.Comm_Type;
  std::string text = qsv_.Take_Reply();
  bool broke = false;
  devlink::MinuteWait wait(link, st.Func_TimeOut);
  for (;;) {
    // Before a break, a "%" or any "]" ends the wait. After a break, only "[C]", "[D]" or "%" end
    // it, the device's answer to the break.
    if (broke ? common::Has(text, "[C]") || common::Has(text, "[D]") || common::Has(text, "%")
              : common::Has(text, "%") || common::Has(text, "]")) {
      // The status text is kept only for an answer to the check itself. An answer to a break is
      // not stored.
      if (!broke) qsv_.QSV_Msg = text;
      break;
    }
    if (Break_Req && !broke) {
      // The text is cleared after the break is sent, so a "]" that arrived before the break cannot
      // end the wait for the break's answer.
      qsv_.QSV_Break_Send();
      broke = true;
      text.clear();
      continue;
    }
    if (wait.Over()) {
      link.Timer1.SetEnabled(false);
      st.Err_Msg = common::msg::kTimeOut01;
      common::Report_Error(st, app_.boxes(), "Movra ERROR", platform::kMbExclamation);
      return false;
    }
    std::string r;
    // One character is read per pass, and each one restarts the minute wait, so only silence times
    // the check out.
    if (link.Comm_Receive(type, 1, r) && !r.empty()) {
      text += r;
      wait.Rearm();
    }
  }
  link.Timer1.SetEnabled(false);
  // The marks in the answer are handed to the link once the timer is stopped.
  link.Take_Marks(text);
  return true;
}

void QSV_frm::qsv_log() {
  std::string folder_name, file_name, third;
  common::Path_Split(QSV_path, folder_name, file_name, third);
  common::TreeNodes& n = app_.tree_nodes();
  // When no first-level node carries the folder's name, the entry goes under node 0.
  int v = 0;
  for (int i = 0; i < n.V_Count && i < common::kNodeEntries; ++i)
    if (n.V_Node[static_cast<std::size_t>(i)].node_text == folder_name) {
      v = i;
      break;
    }
  common::Node_data& folder = n.V_Node[static_cast<std::size_t>(v)];

  std::set<std::string> taken;
  for (int k = 0; k < folder.child_count; ++k) {
    const int c = common::Child_Of(folder, k, common::kNodeEntries);
    if (c < 0) continue;
    const std::string& t = n.E_Node[static_cast<std::size_t>(c)].node_text;
    // Only twelve-character names ending in ".LOG" count, for example "0000001A.LOG", whose
    // eight-character stem is marked as taken.
    if (t.size() == 12 && t.ends_with(".LOG")) taken.insert(t.substr(0, 8));
  }
  std::string name;
  // The smallest unused number is chosen. With 00000000 and 00000001 taken, the name is
  // "00000002.LOG".
  for (std::uint32_t number = 0;; ++number) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(number));
    if (!taken.count(digits)) {
      name = std::string(digits) + ".LOG";
      break;
    }
  }
  // The folder's child list has no room either: nothing is added.
  if (n.E_Count >= kLogEntryLimit || folder.child_count >= common::kChildEntries) return;

  const int index = n.E_Count;
  common::Node_data& entry = n.E_Node[static_cast<std::size_t>(index)];
  // The slot may hold an old entry, so it is cleared before being filled.
  entry = common::Node_data{};
  entry.child_count = 0;
  entry.child_loaded = true;
  entry.folder_flag = false;
  entry.node_text = name;
  entry.parent_num = v;
  ++n.E_Count;
  // child_num is trimmed to child_count first, so the new index lands at position child_count even
  // if the vector held stale entries.
  folder.child_num.resize(static_cast<std::size_t>(folder.child_count));
  folder.child_num.push_back(index);
  ++folder.child_count;

  // Sorting can move entries, so the script's node is found again by name and parent below instead
  // of by its old index.
  n.Tree_Table_Sort();
  devfs::frmTreeView& window = tree_.window();
  window.Tree_Disp();
  for (int i = 0; i < n.E_Count; ++i) {
    const common::Node_data& e = n.E_Node[static_cast<std::size_t>(i)];
    const int p = e.parent_num;
    // Only an entry with the script's name whose parent is a first-level node named like the
    // script's folder is selected. A missing tree node is skipped through the ControlError catch.
    if (e.node_text != file_name || p < 0 || p >= common::kNodeEntries) continue;
    if (n.V_Node[static_cast<std::size_t>(p)].node_text != folder_name) continue;
    try {
      window.TreeView1.Nodes(common::Node_Key(i, "E")).SetSelected(true);
    } catch (const platform::ControlError&) {
    }
  }
}

void Show_QSV_frm(mainwin::Application& app) {
  try {
    app.forms().Get<QSV_frm>().ShowModal();
  } catch (const platform::ControlError&) {
    // Already open: this request is not served.
  }
}

void Install_QSV_frm(mainwin::Application& app, devfs::TreeService& tree) {
  app.forms().SetFactory<QSV_frm>(
      [&app, &tree] { return std::make_unique<QSV_frm>(app.forms(), app, tree); });
  // Get creates the form here, so the tree's pointer refers to this form instance's QSV_path from
  // install on.
  tree.window().Use_QSV_path(&app.forms().Get<QSV_frm>().QSV_path);
}

}  // namespace scripts
