// The dialog itself: its activation, the device steps, OK, Cancel and the
// name box's key filters.
#include "devfiledlg/func123.h"

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "devfiledlg/names.h"
#include "devfs/tree_service.h"
#include "mainwin/application.h"
#include "mainwin/keyfilter.h"
#include "params/fields.h"

namespace devfiledlg {

using common::Has;

namespace {

// create and copy refuse names of this many characters or more; "fits" is a strict less-than.
constexpr int kModuleNameLimit = 256;

// Names carrying these markers are placeholders shown instead of a file, so OK and the step
// buttons stay off for them.
bool Unlisted(const std::string& name) {
  return Has(name, "NO FILE") || Has(name, "NO FILES") || Has(name, "NO MODULES");
}

}  // namespace

FUNC123::FUNC123(platform::FormRegistry& forms, mainwin::Application& app, devfs::TreeService& tree,
                 DevFileServices& services)
    : Form(forms, "FUNC123"), app_(app), tree_(tree), services_(services) {
  SetCaption("File Name");
  Move(0, 0, 5790, 2010);
  filename.Move(240, 240, 5175, 345);
  filename.SetFontName("Arial");
  MODE.Move(240, 720, 1335, 255);
  MODE.SetFontName("Arial");
  DOWN.SetCaption("-");
  DOWN.Move(1800, 720, 495, 375);
  UP.SetCaption("+");
  UP.Move(2400, 720, 495, 375);
  FL_OK.SetCaption("OK");
  FL_OK.Move(3120, 1200, 1095, 375);
  FL_CANCEL.SetCaption("Cancel");
  FL_CANCEL.SetCancel(true);
  FL_CANCEL.Move(4320, 1200, 1095, 375);
  filename_o.SetVisible(false);
  filename.OnChange = [this] { filename_Change(); };
  filename.OnKeyPress = [this](int& key) { filename_KeyPress(key); };
  UP.OnClick = [this] { UP_Click(); };
  DOWN.OnClick = [this] { DOWN_Click(); };
  FL_OK.OnClick = [this] { FL_OK_Click(); };
  FL_CANCEL.OnClick = [this] { FL_CANCEL_Click(); };
}

mainwin::Remote& FUNC123::R() { return app_.remote(); }

common::TreeNodes& FUNC123::Nodes() { return app_.tree_nodes(); }

// Dev_Kind is read as hex and compared as a character code: "43" gives 0x43, which equals 'C'.
// Text strtol cannot parse gives 0, matching no letter.
int FUNC123::Kind_Letter() const {
  const std::string hex = app_.images().Mod_Info.Get(params::info::Dev_Kind);
  return static_cast<int>(std::strtol(hex.c_str(), nullptr, 16));
}

bool FUNC123::Kind_C() const { return app_.images().ModInfo_Valid && Kind_Letter() == 'C'; }

// For example, caption "Module Name" with mode "Create" is not stepping, so the operator types the
// name; any other caption steps.
bool FUNC123::Stepping_Mode() const {
  const std::string& mode = app_.state().File_Mode;
  return mode == "Delete" || mode == "Select" || Caption() != "Module Name";
}

// With cancel_too false, Cancel stays enabled, so the operator can still leave.
void FUNC123::Buttons(bool on, bool cancel_too) {
  DOWN.SetEnabled(on);
  UP.SetEnabled(on);
  FL_OK.SetEnabled(on);
  if (cancel_too) FL_CANCEL.SetEnabled(on);
}

void FUNC123::No_Names(const char* text) {
  filename.SetText(text);
  Buttons(false, false);
  FL_CANCEL.SetFocus();
}

void FUNC123::Report_A(int style) {
  common::ProgramState& s = app_.state();
  if (s.Err_Msg.empty()) s.Err_Msg = common::msg::kTimeOut01;
  common::Report_Error(s, app_.boxes(), "Movra ERROR", style);
}

// For a client with a pending list-full text, that text becomes Com_Err_Msg and is consumed, and
// Err_Msg is not reported.
void FUNC123::Report_B() {
  common::ProgramState& s = app_.state();
  std::string& full = app_.lists().List_Full_Msg;
  if (s.Exec_Code >= 1 && !full.empty()) {
    s.Com_Err_Msg = full;
    full.clear();
    return;
  }
  Report_A();
}

// Only a loaded form is unloaded, so a second call does nothing.
void FUNC123::Close() {
  if (IsLoaded()) Unload();
}

// An empty reply gives "". A reply with "%" is returned whole so the caller can react to it.
// Otherwise the name lies strictly between the first '[' and the end Shown_Name_End finds: with
// open 2 and close 6, the result is the three characters at 3..5.
std::string FUNC123::Name_Step(const std::string& cmd) {
  const std::string reply = app_.link().Command_Send3(cmd);
  if (reply.empty()) return "";
  if (Has(reply, "%")) return reply;
  const std::size_t open = reply.find('[');
  // No '[' leaves close at npos, so the result is "".
  const std::size_t close = open == std::string::npos ? open : Shown_Name_End(reply, open);
  if (close == std::string::npos) return "";
  return reply.substr(open + 1, close - open - 1);
}

void FUNC123::Form_Activate() {
  common::ProgramState& s = app_.state();
  mainwin::Remote& r = R();
  r.M_list.SetToolTipText("");
  r.R_list.SetToolTipText("");
  const bool stepping = Stepping_Mode();
  // While stepping, the box is locked and the buttons stay off until a name is shown.
  filename.SetLocked(stepping);
  filename.SetTabStop(!stepping);
  UP.SetVisible(stepping);
  DOWN.SetVisible(stepping);
  if (stepping) Buttons(false, false);
  Record_Selection();
  MODE.SetCaption(s.File_Mode);

  // Control areas and generation-2 purges take names from the tables; every other case asks the
  // programmer's listing.
  if (s.Ctrl_Area || (s.File_Mode == "Purge" && app_.images().Dev_Gen == 2)) {
    First_Name();
  } else {
    const std::string cmd = s.File_Mode == "Load" ? "UF1" : s.File_Mode == "Save" ? "UF2" : "UF3";
    // The listing is only asked for when the reset returns status 1; any other status, or an empty
    // name, reports and closes.
    const int status = app_.link().Reset_ESC();
    std::string name;
    if (status == 1) name = common::Upper(Name_Step(cmd));
    if (status != 1 || name.empty()) {
      Report_A();
      Close();
      return;
    }
    filename.SetText(name);
    if (Has(name, "%")) {
      Close();
      return;
    }
    if (Has(name, "NO FILE")) No_Names(name.c_str());
  }
  // The steps above may have closed the form.
  if (!IsLoaded()) return;
  // OK and the steps are enabled only for a real name, and never for Create or Copy.
  if (stepping && !Unlisted(filename.Text()) && s.File_Mode != "Create" && s.File_Mode != "Copy") {
    Buttons(true, false);
    FL_OK.SetFocus();
  }
}

void FUNC123::Step(bool up) {
  common::ProgramState& s = app_.state();
  platform::CommandButton& pressed = up ? UP : DOWN;
  if (s.Ctrl_Area) {
    Buttons(false, true);
    Walk(up);
    Buttons(true, true);
    pressed.SetFocus();
    return;
  }
  // When the busy flag for this direction cannot be claimed, the press is dropped.
  common::Claim<std::int16_t> guard(up ? s.Step_Up_Busy : s.Step_Down_Busy, 1);
  if (!guard) return;
  Buttons(false, true);
  if (s.File_Mode == "Load" || s.File_Mode == "Save" || app_.images().Dev_Gen != 2) {
    // Up sends " " and down sends "/" to move through the listing.
    const std::string name = common::Upper(Name_Step(up ? " " : "/"));
    if (name.empty()) {
      Report_A();
      Close();
      return;
    }
    filename.SetText(name);
    // The programmer left its listing: nothing more can be stepped or
    // confirmed there.
    if (Has(name, "%")) {
      Close();
      return;
    }
  } else {
    Walk(up);
  }
  // Close may already have run above, so buttons are only restored on a loaded form.
  if (!IsLoaded()) return;
  Buttons(true, true);
  pressed.SetFocus();
}

void FUNC123::UP_Click() { Step(true); }

void FUNC123::DOWN_Click() { Step(false); }

void FUNC123::FL_OK_Click() {
  common::ProgramState& s = app_.state();
  // Select phase 2 skips the mode dispatch and goes straight to the select.
  bool select = s.Sel_Phase == 2;
  if (!select) {
    SetMousePointer(platform::kPointerHourglass);
    Buttons(false, true);
    filename.SetEnabled(false);
    const std::string mode = MODE.Caption();
    if (!s.Ctrl_Area) {
      if (mode == "Load")
        LOAD();
      else if (mode == "Save")
        SAVE();
      else if (app_.images().Dev_Gen == 2 && s.Purge_From_List == 1)
        Purge_F3();
      else
        PURGE();
    } else if (filename.Text().empty()) {
      app_.boxes().Show(mode == "Purge" ? "File Name ?" : "Module Name ?", platform::kMbCritical,
                        "ERROR");
    } else {
      // Example: "ABC" becomes "ABC.QIM", 7 characters, which fits. The length check below runs
      // after this append.
      if (app_.images().Dev_Gen != 2 && mode != "Purge" && !filename.Text().ends_with(".QIM"))
        filename.SetText(filename.Text() + ".QIM");
      const bool fits = filename.Text().size() < kModuleNameLimit;
      auto too_long = [&] {
        if (s.Exec_Code < 1)
          app_.boxes().Show("Module Name is too long.", platform::kMbCritical, "ERROR");
        else
          s.Com_Err_Msg = common::msg::kModuleNameTooLong;
      };
      if (mode == "Select")
        select = true;
      else if (mode == "Create")
        fits ? exec_cmd(2) : too_long();
      else if (mode == "Delete")
        exec_cmd(3);
      else if (mode == "Copy")
        fits ? exec_cmd(4) : too_long();
      else if (mode == "Purge")
        exec_cmd(5);
      else
        Close();
    }
  }
  // The select's early returns leave the buttons disabled and the hourglass on; the completion or
  // the second phase finishes it.
  if (select) {
    exec_cmd(1);
    // The select finishes in its completion, or in the client's second phase.
    if (s.Comm_Type == 1 && s.Exec_Code != common::op::select_module) return;
    if (s.Sel_Phase == 1) return;
  }
  if (!IsLoaded()) return;
  Buttons(true, true);
  filename.SetEnabled(true);
  SetMousePointer(platform::kPointerDefault);
}

void FUNC123::FL_CANCEL_Click() {
  common::ProgramState& s = app_.state();
  SetMousePointer(platform::kPointerHourglass);
  FL_CANCEL.SetEnabled(false);
  // Only outside a control area are the mode dropped and the link reset.
  if (!s.Ctrl_Area) {
    s.File_Mode.clear();
    app_.link().Reset_ESC();
  }
  FL_CANCEL.SetEnabled(true);
  SetMousePointer(platform::kPointerDefault);
  Close();
}

void FUNC123::filename_Change() { filename.SetToolTipText(filename.Text()); }

void FUNC123::filename_KeyPress(int& key) {
  if (filename.Locked()) return;
  const int gen = app_.images().Dev_Gen;
  if (gen == 1) {
    mainwin::data5_chk(key, *this);
    return;
  }
  // Devices of neither generation 1 nor 2 get no key filter.
  if (gen != 2) return;
  mainwin::data6_chk(key, *this);
  const std::string text = filename.Text();
  const int p = filename.SelStart();
  // at() yields '\0' outside the text, so checks at the ends need no bounds tests.
  const auto at = [&](int i) {
    return i >= 0 && i < static_cast<int>(text.size()) ? text[i] : '\0';
  };
  // Setting key to 0 drops it. A backslash is refused at position 0, at 1 when one follows, and
  // from 2 on beside an existing one: in ":\AB" with the caret at 2, at(1) is '\' and the key is
  // dropped.
  if (key == '\\') {
    if (p == 0 || (p == 1 && at(1) == '\\') || (p >= 2 && (at(p - 1) == '\\' || at(p) == '\\')))
      key = 0;
  } else if (key == ':') {
    // A colon is only taken at the start, and only once.
    if (p != 0 || text.starts_with(":")) key = 0;
  }
}

}  // namespace devfiledlg
