/*
 * Shows a 256-byte window of the device's buffer RAM as a hex dump on the main window, and reads
 * and writes single bytes in it. EDIT_ON_Click saves the device's own buffer area, taken from the
 * parameter block, and opens the start dialog. OK_Click checks the start address, points the
 * device's area at the window with FUNC_F5_SEND, then calls EDIT_ON_EXECUTE. That dumps the
 * window, parses the reply with Dump_Lines, shows the first byte and sends the saved area back.
 * The editor's state lives on the main window (Buf_Edit_On, F5_First/F5_Last and their saved
 * copies, UpDown_Busy), and every address check compares eight-digit hex strings.
 */
#include "devfunc/buffer_editor.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "common/claim.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "devfunc/dump.h"
#include "mainwin/keyfilter.h"
#include "params/fields.h"

namespace devfunc {
namespace {

using common::Mid;
using common::Right;

constexpr const char* kDumpCommand = "U42\rU\r";
constexpr const char* kAreaWarning =
    "Movra Time Out\r\rBuffer Area Address (FUNC F5) might be broken.\r\rPlease check Buffer "
    "Area Address (FUNC F5).";

// Pads DblToHex's digits on the left to at least eight, e.g. 0x1F0 gives "000001F0"; longer text
// stays as it is.
std::string Hex8(double value) {
  std::string hex = common::DblToHex(value);
  return hex.size() < 8 ? std::string(8 - hex.size(), '0') + hex : hex;
}

double Value(const std::string& hex) { return common::HexToDbl(hex); }

// Reads the first two characters as a hex byte count; empty text gives 0.
int Hex_Count(std::string_view two) {
  std::string s(two.substr(0, 2));
  return s.empty() ? 0 : static_cast<int>(common::HexToDbl(s));
}

// A start address as the dialog keeps it: a multiple of 16, eight digits.
std::string Normalised_Start(std::string text) {
  // The last digit becomes '0' to align the address to 16, e.g. "1234" becomes "1230" and then
  // "00001230"; a single character is dropped, so the result is "00000000".
  if (text.size() >= 2)
    text.back() = '0';
  else
    text.clear();
  return text.size() < 8 ? std::string(8 - text.size(), '0') + text : text;
}

}  // namespace

// Lines the reply splits into are cut at each line feed; the two characters ending each line are
// removed before the line is parsed.
std::vector<std::string> Dump_Lines(std::string_view reply, int oformat_index) {
  const bool intel = oformat_index == 0;
  const std::string_view end_record = Dump_End_Record(oformat_index);
  std::vector<std::string> lines;
  std::string upper = "0000";
  for (;;) {
    const std::size_t lf = reply.find('\n');
    // Only whole lines count; a reply without the end record ends here.
    if (lf == std::string_view::npos) break;
    std::string_view l = reply.substr(0, lf + 1);
    reply.remove_prefix(lf + 1);
    l.remove_suffix(std::min<std::size_t>(2, l.size()));
    if (l.find(end_record) != std::string_view::npos) break;

    std::string address, data;
    if (intel) {
      // Field positions count from 1 in ":LLAAAATT…": the count at 2, the low address at 4, the
      // type at 8 and the data from 10.
      const std::string type = Mid(l, 8, 2);
      if (type == "01") break;
      if (type == "02") {
        // The segment's paragraph number above the 64 KiB boundary.
        const auto segment = static_cast<std::uint32_t>(Value(Mid(l, 10, 4)));
        upper = Hex8(segment >> 12).substr(4);
        continue;
      }
      if (type == "04") {
        upper = Mid(l, 10, 4);
        continue;
      }
      // The current upper word goes in front of the record's four address digits; LL bytes give
      // 2·LL data digits.
      address = upper + Mid(l, 4, 4);
      data = Mid(l, 10, 2 * static_cast<std::size_t>(Hex_Count(Mid(l, 2, 2))));
    } else {
      // "S<kind><count><address><data><sum>": the count covers the address, the data and the one
      // checksum byte.
      const int count = Hex_Count(Mid(l, 3, 2));
      const std::string kind = Mid(l, 2, 1);
      int address_digits = 0;
      if (kind == "1") address_digits = 4;
      if (kind == "2") address_digits = 6;
      if (kind == "3") address_digits = 8;
      if (address_digits == 0) continue;
      address = std::string(8 - address_digits, '0') +
                Mid(l, 5, static_cast<std::size_t>(address_digits));
      // e.g. S1 with count 0x13 = 19 gives 19 − 2 − 1 = 16 data bytes; a too-small count gives 0,
      // not a negative length.
      const int data_bytes = std::max(0, count - address_digits / 2 - 1);
      data = Mid(l, 5 + static_cast<std::size_t>(address_digits),
                 2 * static_cast<std::size_t>(data_bytes));
    }
    // The data starts at character 10 of each line ("00001230" plus two blanks); DT_DISP patches
    // bytes by that column.
    lines.push_back(address + "  " + data);
  }
  return lines;
}

EDIT_Start::EDIT_Start(platform::FormRegistry& forms, BufferEditor& editor)
    : Form(forms, "EDIT_Start"), editor_(editor) {
  SetCaption("EDIT");
  Move(0, 0, 3345, 1965);
  Label1.SetCaption("Start Address");
  Label1.Move(240, 240, 1335, 255);
  EDIT_ST_AD.Move(1680, 210, 1215, 315);
  EDIT_ST_AD.SetMaxLength(8);
  EDIT_ST_AD.SetFontName("Courier New");
  OK.SetCaption("OK");
  OK.Move(240, 840, 1215, 375);
  CANCEL.SetCaption("Cancel");
  CANCEL.SetCancel(true);
  CANCEL.Move(1680, 840, 1215, 375);
  EDIT_ST_AD.OnKeyPress = [this](int& key) { EDIT_ST_AD_KeyPress(key); };
  EDIT_ST_AD.OnLostFocus = [this] { EDIT_ST_AD_LostFocus(); };
  OK.OnClick = [this] { OK_Click(); };
  CANCEL.OnClick = [this] { CANCEL_Click(); };
}

void EDIT_Start::EDIT_ST_AD_KeyPress(int& key) { mainwin::data1_chk(key, *this); }

// The stored start is kept normalised whenever the field loses focus.
void EDIT_Start::EDIT_ST_AD_LostFocus() { EDIT_ST_AD.SetText(Normalised_Start(EDIT_ST_AD.Text())); }

void EDIT_Start::OK_Click() {
  mainwin::Remote& r = editor_.remote_;
  common::ProgramState& state = editor_.state_;
  const params::ParamImages& images = editor_.app_.images();
  SetMousePointer(platform::kPointerHourglass);
  OK.SetEnabled(false);
  CANCEL.SetEnabled(false);

  // A Reset_ESC result of 0 means the device did not come back; an empty Err_Msg falls back to the
  // time-out text.
  if (editor_.link_.Reset_ESC() == 0) {
    if (state.Err_Msg.empty()) state.Err_Msg = common::msg::kTimeOut01;
    editor_.app_.boxes().Show(state.Err_Msg, platform::kMbExclamation, "Movra ERROR");
    Unload();
    SetMousePointer(platform::kPointerDefault);
    return;
  }
  const std::string start = Normalised_Start(EDIT_ST_AD.Text());
  EDIT_ST_AD.SetText(start);
  // The window is start + 0xFF, clipped to Addr_Max, e.g. "00001230" gives "0000132F".
  std::string last = Hex8(Value(start) + 0xFF);
  if (last > images.Addr_Max) last = images.Addr_Max;
  const auto inside = [&](const std::string& a) {
    return a >= images.Addr_Min && a <= images.Addr_Max;
  };
  // An address outside the range keeps the dialog open with its buttons enabled again; every other
  // failure unloads it.
  if (!inside(start) || !inside(last)) {
    editor_.app_.boxes().Show("Data Error", platform::kMbCritical, "Clear Buffer");
    OK.SetEnabled(true);
    CANCEL.SetEnabled(true);
    SetMousePointer(platform::kPointerDefault);
    return;
  }
  // A value of -1 marks editing as on; EDIT_ON_EXECUTE only dumps while it holds.
  r.Buf_Edit_On = -1;
  r.F5_First = start;
  r.F5_Last = last;
  // A protection refusal is shown and the link reset; any other failed F5 is reported as a
  // possibly broken buffer area.
  if (!editor_.FUNC_F5_SEND(r.F5_First, r.F5_Last)) {
    if (state.Err_Msg == common::msg::kQimProtected) {
      editor_.app_.boxes().Show(state.Err_Msg, platform::kMbCritical, "Movra ERROR");
      editor_.link_.Reset_ESC();
    } else {
      editor_.Buffer_Area_Warning();
    }
    Unload();
    SetMousePointer(platform::kPointerDefault);
    return;
  }
  // The dialog is gone before the dump runs; the first address is read only when the dump and
  // first step both succeeded.
  Unload();
  if (editor_.EDIT_ON_EXECUTE()) editor_.DT_READ();
  SetMousePointer(platform::kPointerDefault);
}

void EDIT_Start::CANCEL_Click() { Unload(); }

BufferEditor::BufferEditor(mainwin::Application& app)
    : app_(app), remote_(app.remote()), state_(app.state()), link_(app.link()) {
  // Start_Dialog gets its dialog from this factory, so each dialog is bound to this editor.
  app.forms().SetFactory<EDIT_Start>(
      [this] { return std::make_unique<EDIT_Start>(app_.forms(), *this); });
  mainwin::Remote& r = remote_;
  r.EDIT_ON.OnClick = [this] { EDIT_ON_Click(); };
  r.EDIT_DOWN.OnClick = [this] { EDIT_DOWN_Click(); };
  r.EDIT_UP.OnClick = [this] { EDIT_UP_Click(); };
  r.EDIT_OFF.OnClick = [this] { EDIT_OFF_Click(); };
  r.UP.OnClick = [this] { UP_Click(); };
  r.DOWN.OnClick = [this] { DOWN_Click(); };
  r.DT_WRITE.OnClick = [this] { DT_WRITE_Click(); };
  r.ED_DT.OnKeyPress = [this](int& key) { ED_DT_KeyPress(key); };
  r.ED_DT.OnLostFocus = [this] { ED_DT_LostFocus(); };
  r.EDIT_Addr.OnGotFocus = [this] { EDIT_Addr_GotFocus(); };
  r.EDIT_Addr.OnKeyPress = [this](int& key) { EDIT_Addr_KeyPress(key); };
  r.EDIT_Addr.OnLostFocus = [this] { EDIT_Addr_LostFocus(); };
}

EDIT_Start& BufferEditor::Start_Dialog() { return app_.forms().Get<EDIT_Start>(); }

bool BufferEditor::FUNC_F5_SEND(const std::string& dt1, const std::string& dt2) {
  // An empty reply is the only failure; the device's answer text itself is not checked.
  return !link_.Command_Send("UF5" + dt1 + " " + dt2 + "\rU\r").empty();
}

void BufferEditor::Buffer_Area_Warning() {
  app_.boxes().Show(kAreaWarning, platform::kMbCritical, "Movra ERROR");
}

// The editor's controls emptied and off, as PC_Card(0) leaves an open one.
void BufferEditor::Close_Editor() {
  remote_.Buf_Edit_On = -1;
  remote_.PC_Card(0);
}

// The list is rebuilt from scratch; events are pumped per line so a long dump keeps the window
// responsive.
void BufferEditor::Fill_List(const std::string& reply) {
  platform::ListBox& list = remote_.EDIT_List;
  list.Clear();
  for (const std::string& line : Dump_Lines(reply, remote_.oFormat.ListIndex())) {
    app_.loop().DoEvents();
    list.AddItem(line);
  }
}

bool BufferEditor::EDIT_ON_EXECUTE() {
  mainwin::Remote& r = remote_;
  bool result = false;
  bool restore = true;
  r.SetMousePointer(platform::kPointerHourglass);
  r.EDIT_ON.SetEnabled(false);

  // Without a reset, only the not-connected case goes on to the warning and the area restore; any
  // other error closes the editor at once without restoring.
  if (link_.Reset_ESC() == 0) {
    if (state_.Err_Msg != common::msg::kNotConnected01) {
      app_.boxes().Show(state_.Err_Msg, platform::kMbCritical, "Movra ERROR");
      Close_Editor();
      r.EDIT_ON.SetEnabled(true);
      return false;
    }
    Buffer_Area_Warning();
  } else if (r.Buf_Edit_On == -1) {
    const std::string reply = link_.Command_Send(kDumpCommand);
    if (reply.empty()) {
      Buffer_Area_Warning();
    } else if (reply.find('%') != std::string::npos) {
      r.Beep();
      r.EDIT_OFF.SetEnabled(true);
    } else {
      Fill_List(reply);
      link_.Reset_ESC();
      // The CR after the first address asks for that byte; a failure turns editing off, so the
      // editor is closed below.
      if (UPDOWN(r.F5_First + "\r"))
        result = true;
      else
        r.Buf_Edit_On = 0;
    }
  }

  // On Ethernet the events are pumped 1000 times and the connection is checked; a dropped
  // connection skips the restore and closes the editor.
  if (state_.Comm_Type == devlink::kEthernet) {
    for (int i = 0; i < 1000; ++i) app_.loop().DoEvents();
    platform::TcpConnection* winsock = link_.Winsock1();
    if (!winsock || winsock->State() != platform::kTcpConnected) {
      r.Buf_Edit_On = 0;
      result = false;
      restore = false;
    }
  }
  // Gives back the device's own area, which EDIT_ON_Click saved in F5_First_Sv/F5_Last_Sv.
  if (restore && !FUNC_F5_SEND(r.F5_First_Sv, r.F5_Last_Sv)) Buffer_Area_Warning();

  r.EDIT_ON.SetEnabled(true);
  if (r.Buf_Edit_On == -1)
    r.PC_Card(-1);
  else
    Close_Editor();
  return result;
}

void BufferEditor::EDIT_DISP_ONLY() {
  mainwin::Remote& r = remote_;
  r.SetMousePointer(platform::kPointerHourglass);
  const std::string reply = link_.Command_Send(kDumpCommand);
  if (reply.empty()) {
    // Outside a running method the error is shown; inside one it is left in Com_Err_Msg for the
    // caller.
    if (state_.Exec_Code <= 0)
      app_.boxes().Show(state_.Err_Msg, platform::kMbCritical, "Movra ERROR");
    else
      state_.Com_Err_Msg = state_.Err_Msg;
  } else if (reply.find('%') == std::string::npos) {
    Fill_List(reply);
    link_.Reset_ESC();
  }
  r.SetMousePointer(platform::kPointerDefault);
}

void BufferEditor::Byte_Failure() {
  // An empty message falls back to the time-out text.
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  app_.boxes().Show(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
}

// A byte group "[aaaaaa:bbrr]" from position at of the reply.
void BufferEditor::Show_Group(std::string_view reply, std::size_t at) {
  mainwin::Remote& r = remote_;
  // Blanks are removed and the address is left-padded to six digits; the top two come from F_F0_F,
  // e.g. " 1234A" with "00…" gives "0001234A". The data digits follow at +9 and the ROM digits at
  // +11.
  std::string digits;
  for (char c : Mid(reply, at + 2, 6))
    if (c != ' ') digits += c;
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  r.EDIT_Addr.SetText(Right(r.F_F0_F.Text().substr(0, 2) + digits, 8));
  r.ED_DT.SetText(Mid(reply, at + 9, 2));
  r.ED_ROM.SetCaption(Mid(reply, at + 11, 2));
}

bool BufferEditor::UPDOWN(const std::string& key) {
  bool result = false;
  remote_.SetMousePointer(platform::kPointerHourglass);
  // A reply without '[' returns false without any message; Para_Edit is cleared in every case.
  const std::string reply = link_.Command_Send4(key);
  if (reply.empty()) {
    Byte_Failure();
  } else if (const std::size_t at = reply.find('['); at != std::string::npos) {
    Show_Group(reply, at);
    result = true;
  }
  state_.Para_Edit = 0;
  return result;
}

void BufferEditor::DT_READ() {
  mainwin::Remote& r = remote_;
  r.SetMousePointer(platform::kPointerHourglass);
  if (link_.Reset_ESC() == 0) {
    Byte_Failure();
  } else if (const std::string reply = link_.Command_Send4(r.EDIT_Addr.Text() + "\r");
             reply.empty()) {
    Byte_Failure();
  } else if (reply.find('%') == std::string::npos) {
    const std::size_t p = reply.find('[');
    if (p != std::string::npos) {
      r.ED_DT.SetText(Mid(reply, p + 9, 2));
      r.ED_ROM.SetCaption(Mid(reply, p + 11, 2));
    }
    // The list line holding the address is found by its 16-aligned start, e.g. "0000123A" looks
    // for "00001230", and scrolled to the top.
    const std::string key = r.EDIT_Addr.Text().substr(0, 7) + "0";
    for (int i = 0; i < r.EDIT_List.ListCount(); ++i) {
      if (r.EDIT_List.List(i).substr(0, 8) == key) {
        r.EDIT_List.SetTopIndex(i);
        break;
      }
    }
    if (r.ED_DT.Enabled()) r.ED_DT.SetFocus();
  }
  r.SetMousePointer(platform::kPointerDefault);
}

void BufferEditor::DT_SET() {
  mainwin::Remote& r = remote_;
  r.SetMousePointer(platform::kPointerHourglass);
  std::string reply;
  if (link_.Reset_ESC() == 0 ||
      (reply = link_.Command_Send4(r.EDIT_Addr.Text() + "\r" + r.ED_DT.Text())).empty()) {
    Byte_Failure();
  } else if (reply.find('%') == std::string::npos) {
    // Pauses before the second exchange; the CR alone asks for the group the device now shows.
    app_.loop().Pause(400);
    reply = link_.Command_Send4("\r");
    if (reply.empty()) {
      Byte_Failure();
    } else if (reply.find('%') == std::string::npos) {
      // Data and address are taken before Show_Group overwrites both fields, so the list is
      // patched with what was written.
      const std::string data = r.ED_DT.Text();
      const std::string address = r.EDIT_Addr.Text();
      const std::size_t close = reply.rfind(']');
      // The group "[aaaaaa:bbrr]" is 13 characters long, so its '[' sits 12 before the last ']'.
      if (close != std::string::npos && close >= 12) Show_Group(reply, close - 12);
      DT_DISP(data, address);
      r.ED_DT.SetFocus();
    }
  }
  r.SetMousePointer(platform::kPointerDefault);
}

bool BufferEditor::DT_DISP(const std::string& data, const std::string& address) {
  platform::ListBox& list = remote_.EDIT_List;
  if (address.empty()) return false;
  const std::string key = address.substr(0, 7) + "0";
  // Each byte takes two digits after column 10, e.g. "0000123A" gives key "00001230" and column 10
  // + 2·10 = 30.
  const std::size_t column =
      10 + 2 * static_cast<std::size_t>(Value(address.substr(address.size() - 1)));
  for (int i = 0; i < list.ListCount(); ++i) {
    std::string line = list.List(i);
    if (line.substr(0, 8) != key) continue;
    // A line too short for the column, an empty address or no matching line all return false and
    // change nothing.
    if (line.size() <= column) return false;
    const std::size_t n = std::min({std::size_t{2}, data.size(), line.size() - column});
    line.replace(column, n, data.substr(0, n));
    list.SetList(i, line);
    list.SetTopIndex(i);
    return true;
  }
  return false;
}

void BufferEditor::EDIT_ON_Click() {
  mainwin::Remote& r = remote_;
  if (r.Busy_Refused()) return;
  r.SetMousePointer(platform::kPointerHourglass);
  common::OpClaim busy(state_);
  r.SSTab1.SetEnabled(false);

  const params::ParamImages& images = app_.images();
  // The saved area is the F5 offsets from parameter block 1 plus Rom_First, restored after each
  // dump.
  const double base = Value(images.Prm_Blk1.Get(params::blk1::Rom_First));
  r.F5_First_Sv = Hex8(Value(images.Prm_Blk1.Get(params::blk1::F_F5_F)) + base);
  r.F5_Last_Sv = Hex8(Value(images.Prm_Blk1.Get(params::blk1::F_F5_L)) + base);
  EDIT_Start& dialog = Start_Dialog();
  // The dialog starts from the current edit address, or from Addr_Min when there is none.
  dialog.EDIT_ST_AD.SetText(r.EDIT_Addr.Text().empty() ? images.Addr_Min : r.EDIT_Addr.Text());
  dialog.ShowModal();

  r.SSTab1.SetEnabled(true);
  busy.Release();
  r.SetMousePointer(platform::kPointerDefault);
  r.EDIT_ON.SetFocus();
}

bool BufferEditor::Widen(bool upwards) {
  mainwin::Remote& r = remote_;
  const params::ParamImages& images = app_.images();
  if (std::string refusal; !link_.Door(refusal)) {
    state_.Err_Msg = refusal;
    common::Report_Error(state_, app_.boxes(), "Movra ERR", platform::kMbCritical);
    return false;
  }
  if (upwards) {
    // Widening stops at the range ends or at FFFFFFFF/00000000; a step moves one end by 0x100,
    // clipped to the range.
    if (r.F5_Last == "FFFFFFFF" || r.F5_Last == images.Addr_Max) return false;
    const double next = Value(r.F5_Last) + 0x100;
    r.F5_Last = Value(images.Addr_Max) >= next ? Hex8(next) : images.Addr_Max;
    if (r.F5_Last < images.Addr_Min || r.F5_Last > images.Addr_Max) return false;
  } else {
    if (r.F5_First == "00000000" || r.F5_First == images.Addr_Min) return false;
    const double next = Value(r.F5_First) - 0x100;
    r.F5_First = Value(images.Addr_Min) <= next ? Hex8(next) : images.Addr_Min;
    if (r.F5_First < images.Addr_Min || r.F5_First > images.Addr_Max) return false;
  }
  // The F5 result is not checked here; EDIT_ON_EXECUTE then redumps the wider window.
  FUNC_F5_SEND(r.F5_First, r.F5_Last);
  r.EDIT_OFF.SetEnabled(false);
  const int lines = r.EDIT_List.ListCount();
  EDIT_ON_EXECUTE();
  if (upwards) {
    // Upwards, the first new line is scrolled to the top and the address becomes the start of the
    // last 256 bytes, e.g. last "0000142F" gives "00001330".
    if (lines < r.EDIT_List.ListCount()) r.EDIT_List.SetTopIndex(lines);
    r.EDIT_Addr.SetText(Hex8(Value(r.F5_Last) - 0xFF));
  } else {
    r.EDIT_Addr.SetText(r.F5_First);
  }
  DT_READ();
  return true;
}

void BufferEditor::Widen_Click(bool upwards) {
  mainwin::Remote& r = remote_;
  if (r.Busy_Refused()) return;
  r.SetMousePointer(platform::kPointerHourglass);
  common::OpClaim busy(state_);
  // These controls stay disabled for the whole exchange; focus then goes back to the button that
  // was clicked.
  platform::Control* const held[] = {&r.SSTab1, &r.Frame1, &r.Command1, &r.EDIT_UP, &r.EDIT_DOWN};
  for (platform::Control* c : held) c->SetEnabled(false);

  Widen(upwards);

  for (platform::Control* c : held) c->SetEnabled(true);
  (upwards ? r.EDIT_DOWN : r.EDIT_UP).SetFocus();
  busy.Release();
  r.SetMousePointer(platform::kPointerDefault);
}

void BufferEditor::EDIT_DOWN_Click() { Widen_Click(true); }

void BufferEditor::EDIT_UP_Click() { Widen_Click(false); }

void BufferEditor::EDIT_OFF_Click() {
  mainwin::Remote& r = remote_;
  if (r.Busy_Refused()) return;
  r.SetMousePointer(platform::kPointerHourglass);
  common::OpClaim busy(state_);
  r.Key_onoff(0);
  r.EDIT_OFF.SetEnabled(false);
  // The card is switched off before the closing exchange, and the keys are blocked around it.
  r.PC_Card(0);
  EDIT_ON_EXECUTE();
  r.Key_onoff(1);
  busy.Release();
  r.SetMousePointer(platform::kPointerDefault);
  r.EDIT_ON.SetFocus();
}

void BufferEditor::Step_Frame(const std::function<void()>& work) {
  mainwin::Remote& r = remote_;
  // A step already under way, or a busy program, drops the click; the claim on UpDown_Busy covers
  // the work.
  if (r.UpDown_Busy == 1) return;
  if (r.Busy_Refused()) return;
  common::Claim<std::int16_t> step(r.UpDown_Busy, 1);
  common::OpClaim busy(state_);
  work();
  r.SetMousePointer(platform::kPointerDefault);
}

void BufferEditor::UP_Click() {
  // The step key here is a blank; DOWN sends "/".
  Step_Frame([this] { UPDOWN(" "); });
}

void BufferEditor::DOWN_Click() {
  Step_Frame([this] { UPDOWN("/"); });
}

void BufferEditor::DT_WRITE_Click() {
  Step_Frame([this] { DT_SET(); });
}

void BufferEditor::ED_DT_KeyPress(int& key) {
  mainwin::Remote& r = remote_;
  common::Claim<std::int16_t> step(r.UpDown_Busy, 1);
  // A key that arrives while the claim cannot be taken is dropped.
  if (!step) return;
  if (key == 13) {
    // Enter pads the byte to two digits, writes it, moves the cursor to the end and is swallowed
    // by setting key to 0.
    r.ED_DT.SetText(Right("00" + r.ED_DT.Text(), 2));
    DT_SET();
    r.ED_DT.SetSelStart(static_cast<int>(r.ED_DT.Text().size()));
    key = 0;
  } else {
    mainwin::data1_chk(key, r);
  }
}

void BufferEditor::ED_DT_LostFocus() {
  remote_.ED_DT.SetText(Right("00" + remote_.ED_DT.Text(), 2));
}

void BufferEditor::EDIT_Addr_GotFocus() { remote_.Edit_Addr_Prev = remote_.EDIT_Addr.Text(); }

void BufferEditor::EDIT_Addr_KeyPress(int& key) { mainwin::data1_chk(key, remote_); }

void BufferEditor::EDIT_Addr_LostFocus() {
  mainwin::Remote& r = remote_;
  const params::ParamImages& images = app_.images();
  common::Claim<std::int16_t> step(r.UpDown_Busy, 1);
  // Pads to eight digits and clamps to the range, e.g. "12" gives "00000012" unless that is below
  // Addr_Min; the byte is re-read only when the text differs from its value on focus.
  std::string text = Right("00000000" + r.EDIT_Addr.Text(), 8);
  if (text < images.Addr_Min) text = images.Addr_Min;
  if (text > images.Addr_Max) text = images.Addr_Max;
  r.EDIT_Addr.SetText(text);
  if (text != r.Edit_Addr_Prev) DT_READ();
}

}  // namespace devfunc
