/*
 * KEY10 is the dialog that lays out the programmer's 24 keys as buttons and sends each pressed
 * key, or an allowed keyboard key, over the link once the door lets it through. It then reads the
 * programmer's answer 200 ms later and shows it in Display. Between keys, a one-second timer
 * collects any other incoming text into Reception through the collector reception_. When an end
 * mark closes that text, Analyse hands it to the link. Every send path disables the timer first,
 * so the timer never consumes an answer that a key exchange is still waiting for.
 */
#include "devfunc/key_pad.h"

#include <exception>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "common/text.h"

namespace devfunc {

using common::Has;

namespace {

constexpr char kCr = '\r';
constexpr char kEscape = 27;

}  // namespace

// An index outside 0 .. 23 gives "", the same as RESET, so such an index sends nothing.
std::string KEY10::Key_String(int index) {
  static const char* const kSends[kKeys] = {"0", "1", "2", "3", "X", "\r", "4", "5",
                                            "6", "7", " ", "/", "8", "9",  "A", "B",
                                            "U", "V", "C", "D", "E", "F",  "W", ""};
  return index >= 0 && index < kKeys ? kSends[index] : "";
}

KEY10::KEY10(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "KEY10"), app_(app) {
  SetCaption("Movra Keycontrol");
  Move(0, 0, 6000, 4680);
  static const char* const kCaptions[kKeys] = {
      "0", "1", "2", "3", "",     "SET", "4", "5", "6", "7", "UP", "DOWN",
      "8", "9", "A", "B", "FUNC", "DEV", "C", "D", "E", "F", "",   "RESET"};
  // Four rows of six, the row of 0 .. 3 at the bottom.
  for (int i = 0; i < kKeys; ++i) {
    platform::CommandButton& key = Key(i);
    key.SetCaption(kCaptions[i]);
    // For example, i = 0 gives row 3 and column 0, the bottom-left key at y 3120, and i = 23
    // (RESET) gives row 0 and column 5, the top-right key.
    const int row = 3 - i / 6, column = i % 6;
    key.Move(240 + 915 * column, 1320 + 600 * row, 855, 495);
    // The index is captured by value, so each button reports its own position to Key_Click.
    key.OnClick = [this, i] { Key_Click(i); };
  }
  Display.Move(240, 240, 5400, 615);
  Label1.SetCaption("Use only in [FUNCTION 8X].");
  Label1.Move(240, 960, 3000, 255);
  Command1.SetCaption("OFF");
  Command1.Move(4440, 900, 1215, 375);
  Command1.OnClick = [this] { Command1_Click(); };
  tmrRecv.SetInterval(1000);
  tmrRecv.SetEnabled(false);
  tmrRecv.OnTimer = [this] { tmrRecv_Timer(); };
}

void KEY10::Form_Load() {
  SetKeyPreview(true);
  // The constructor leaves the timer off, so polling starts only once the dialog is loaded.
  tmrRecv.SetEnabled(true);
  Reception.clear();
  reception_.Restart();
}

void KEY10::Append(const std::string& text) { Display.SetText(Display.Text() + text); }

void KEY10::Analyse() {
  app_.link().Take_Marks(Reception);
  // Only the text after the first "[D]" is kept; a "%" or "[C]" in it is handled next.
  if (Has(Reception, "[D]")) Reception = Reception.substr(Reception.find("[D]") + 3);
  if (Has(Reception, "%")) {
    Display.SetText(devlink::Before_Percent(Reception));
    Reception.clear();
  }
  if (Has(Reception, "[C]")) Reception.clear();
}

bool KEY10::Door_Open() {
  // The timer's pick-up would take the end the door waits for.
  const bool ticking = tmrRecv.Enabled();
  tmrRecv.SetEnabled(false);
  std::string refusal;
  const bool open = app_.link().Door(refusal);
  if (!open) Display.SetText(refusal);
  // The timer is restarted only if it was running before and the dialog is still loaded; otherwise
  // ticks would go on for a dialog that is gone.
  if (ticking && IsLoaded()) tmrRecv.SetEnabled(true);
  return open;
}

void KEY10::Key_Click(int index) {
  common::ProgramState& s = app_.state();
  devlink::Link& link = app_.link();
  // The form and the timer stay off for the whole exchange, so a second click or a timer tick
  // cannot read this key's answer.
  SetEnabled(false);
  tmrRecv.SetEnabled(false);
  if (Door_Open()) {
    link.Comm_Clear(s.Comm_Type);
    link.Comm_Clear(s.Comm_Type);
    // RESET sends no character and reads nothing back; Reset_ESC runs the handshake instead.
    if (index == kReset) {
      link.Reset_ESC();
    } else {
      Last_Exchange = Key_String(index);
      link.Comm_Send(s.Comm_Type, Last_Exchange);
      Key_Recv_Disp();
    }
  }
  SetEnabled(true);
  tmrRecv.SetEnabled(true);
}

void KEY10::Form_KeyDown(int& key_code, int /*shift*/) {
  const int pressed = key_code;
  // The code is zeroed before the switch, so no control acts on the key, even one that is not
  // mapped.
  key_code = 0;
  switch (pressed) {
    case kKeyF1:
      Last_Exchange = "U";
      break;
    case kKeyF2:
      Last_Exchange = "V";
      break;
    case kKeyPageUp:
      Last_Exchange = " ";
      break;
    case kKeyPageDown:
      Last_Exchange = "/";
      break;
    case kKeySpace:
      Last_Exchange = std::string(1, kCr);
      break;
    // End closes the dialog at once, without sending anything or reading an answer.
    case kKeyEnd:
      Last_Exchange.clear();
      Display.SetText("");
      Unload();
      return;
    default:
      Last_Exchange.clear();
      break;
  }
  // An unmapped key leaves Last_Exchange empty, so Key_Recv_Disp only moves the caret.
  if (!Last_Exchange.empty()) {
    if (Door_Open())
      app_.link().Comm_Send(app_.state().Comm_Type, Last_Exchange);
    else
      Last_Exchange.clear();
  }
  Key_Recv_Disp();
}

void KEY10::Form_KeyPress(int& key_ascii) {
  const int typed = key_ascii;
  key_ascii = 0;
  Last_Exchange.clear();
  Key_Ascii_Send(typed);
  Key_Recv_Disp();
}

void KEY10::Key_Ascii_Send(int key_ascii) {
  // Lower case is folded to upper case, so 'b' is sent as "B"; only ESC, 0-9 and A-F are sent, and
  // anything else beeps.
  if (key_ascii >= 'a' && key_ascii <= 'z') key_ascii -= 'a' - 'A';
  const bool sendable = key_ascii == kEscape || (key_ascii >= '0' && key_ascii <= '9') ||
                        (key_ascii >= 'A' && key_ascii <= 'F');
  if (!sendable) {
    Beep();
    return;
  }
  if (!Door_Open()) {
    Last_Exchange.clear();
    return;
  }
  Last_Exchange = std::string(1, static_cast<char>(key_ascii));
  app_.link().Comm_Send(app_.state().Comm_Type, Last_Exchange);
}

void KEY10::Key_Recv_Disp() {
  if (!Last_Exchange.empty()) {
    // The read overwrites the sent key with its answer.
    app_.loop().Pause(200);
    app_.link().Comm_Receive(app_.state().Comm_Type, 1, Last_Exchange);
    const std::string& answer = Last_Exchange;
    // An answer holding ESC belongs to the handshake and is not displayed.
    if (Has(answer, std::string_view(&kEscape, 1))) {
      // the handshake's own answer
    } else if (answer.size() == 1) {
      const char c = answer[0];
      // A single-character answer is shown unless it is the echo of one of the navigation sends
      // (CR, "/", " ", "V", "U").
      if (c != kCr && c != '/' && c != ' ' && c != 'V' && c != 'U') Append(answer);
    } else if (answer.size() > 1) {
      // A longer answer is shown from its first "[" on a line of its own, and is then analysed as
      // reception text with the collector restarted.
      const std::size_t bracket = answer.find('[');
      Append((bracket == std::string::npos ? answer : answer.substr(bracket)) + "\r\n");
      Reception = answer;
      reception_.Restart();
      Analyse();
      reception_.Restart();
    }
  }
  Display.SetSelStart(static_cast<int>(Display.Text().size()));
}

void KEY10::tmrRecv_Timer() {
  // The timer is off during the tick so that ticks cannot overlap; any exception is swallowed, so
  // the timer still restarts below.
  tmrRecv.SetEnabled(false);
  try {
    common::ProgramState& s = app_.state();
    devlink::Link& link = app_.link();
    std::string text;
    link.Comm_Receive(s.Comm_Type, 0, text);
    if (!text.empty()) link.Comm_Clear(s.Comm_Type);
    // Add returns false when the collected text overflows, so it is discarded and the display
    // reports a timeout.
    if (!reception_.Add(text)) {
      Reception.clear();
      reception_.Restart();
      link.Answer_Overflow();
      Display.SetText(common::msg::kTimeOut01);
    } else if (reception_.Ended()) {
      Analyse();
      reception_.Restart();
    }
  } catch (const std::exception&) {
  }
  if (IsLoaded()) tmrRecv.SetEnabled(true);
}

void KEY10::Command1_Click() {
  Display.SetText("");
  Unload();
}

}  // namespace devfunc
