// The key pad "Movra Keycontrol": the programmer's own 24 keys pressed from
// the PC, with what the programmer answers in the text box Display.
#pragma once

#include <string>

#include "link/answer.h"
#include "mainwin/application.h"
#include "platform/forms.h"

namespace devfunc {

// Key codes of the keyboard shortcuts.
inline constexpr int kKeyPageUp = 33;
inline constexpr int kKeyPageDown = 34;
inline constexpr int kKeyEnd = 35;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF2 = 113;

class KEY10 : public platform::Form {
 public:
  static constexpr int kKeys = 24;
  static constexpr int kReset = 23;

  KEY10(platform::FormRegistry& forms, mainwin::Application& app);

  void Form_Load() override;
  void Key_Click(int index);
  // The dialog sees the keyboard before its controls and keeps every key
  // from them (key set to 0).
  void Form_KeyDown(int& key_code, int shift) override;
  void Form_KeyPress(int& key_ascii) override;
  void Key_Ascii_Send(int key_ascii);
  void Key_Recv_Disp();
  void tmrRecv_Timer();
  void Command1_Click();

  // What key index sends ("" for RESET, which runs the handshake).
  static std::string Key_String(int index);

  platform::ControlArray<platform::CommandButton> Key{*this, "Key", kKeys};
  platform::TextBox Display{*this, "Display"};
  platform::Label Label1{*this, "Label1"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::TimerControl tmrRecv{*this, "tmrRecv"};

  // The last exchange: the key just sent, then the answer read for it.
  std::string Last_Exchange;
  // Answer text kept between timer ticks.
  std::string Reception;
  devlink::AnswerCollector reception_{Reception, {"[D]", "%", "[C]"}};

 private:
  // The end marks of the reception text: the link takes them, the display
  // shows a refusal.
  void Analyse();
  void Append(const std::string& text);
  // Every key goes through the link's door: a command answered "[D]" ends
  // first, and nothing is typed once that failed, the program is ending or
  // the operation was cut (the display shows why).
  bool Door_Open();
  mainwin::Application& app_;
};

}  // namespace devfunc
