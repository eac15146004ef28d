// The buffer editor: a stretch of the programmer's buffer RAM shown on the
// main window as a hex dump, read and written byte by byte through the key
// pad's keys. The controls and the editor's state are the main window's;
// this object holds the exchanges, the handlers it wires to those controls,
// and the start-address dialog. Made once after the application, as long as
// it lives.
//
// Other operations call FUNC_F5_SEND, EDIT_DISP_ONLY and the window's
// PC_Card through the hooks of their own owners.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mainwin/application.h"
#include "platform/forms.h"

namespace devfunc {

class BufferEditor;

// The start-address dialog "EDIT".
class EDIT_Start : public platform::Form {
 public:
  EDIT_Start(platform::FormRegistry& forms, BufferEditor& editor);

  void EDIT_ST_AD_KeyPress(int& key);
  void EDIT_ST_AD_LostFocus();
  void OK_Click();
  void CANCEL_Click();

  platform::Label Label1{*this, "Label1"};
  platform::TextBox EDIT_ST_AD{*this, "EDIT_ST_AD"};
  platform::CommandButton OK{*this, "OK"};
  platform::CommandButton CANCEL{*this, "CANCEL"};

 private:
  BufferEditor& editor_;
};

// The list lines of a dump reply: one per data record, its address as
// eight hex digits, two blanks and its data bytes, up to the end record of
// the form the object-data format list names (0 Intel HEX, else
// S-records). Segment and extended-address records move the upper address
// word and give no line; so do S-records other than S1, S2 and S3.
std::vector<std::string> Dump_Lines(std::string_view reply, int oformat_index);

class BufferEditor {
 public:
  explicit BufferEditor(mainwin::Application& app);
  BufferEditor(const BufferEditor&) = delete;
  BufferEditor& operator=(const BufferEditor&) = delete;

  // Sets the device's buffer area to dt1 .. dt2; false when no answer came
  // (the reason in Err_Msg). A refusal counts as an answer.
  bool FUNC_F5_SEND(const std::string& dt1, const std::string& dt2);
  // Dumps the window into the list and shows its first byte (true when
  // both came through), then gives the device its own buffer area back.
  bool EDIT_ON_EXECUTE();
  // Refills the list from a dump; the caller sets the window before and
  // the table's area after.
  void EDIT_DISP_ONLY();
  void DT_READ();
  void DT_SET();
  // One step key (" " or "/"), or an address and CR; shows the byte group.
  bool UPDOWN(const std::string& key);
  // Patches two hex digits into the list line of address.
  bool DT_DISP(const std::string& data, const std::string& address);

  // Handlers of the main window's editor controls.
  void EDIT_ON_Click();
  void EDIT_DOWN_Click();
  void EDIT_UP_Click();
  void EDIT_OFF_Click();
  void UP_Click();
  void DOWN_Click();
  void DT_WRITE_Click();
  void ED_DT_KeyPress(int& key);
  void ED_DT_LostFocus();
  void EDIT_Addr_GotFocus();
  void EDIT_Addr_KeyPress(int& key);
  void EDIT_Addr_LostFocus();

  EDIT_Start& Start_Dialog();

 private:
  friend class EDIT_Start;
  void Buffer_Area_Warning();
  void Close_Editor();
  void Show_Group(std::string_view reply, std::size_t at);
  void Fill_List(const std::string& reply);
  void Byte_Failure();
  bool Widen(bool upwards);
  void Widen_Click(bool upwards);
  // The busy frame of the step and write buttons.
  void Step_Frame(const std::function<void()>& work);

  mainwin::Application& app_;
  mainwin::Remote& remote_;
  common::ProgramState& state_;
  devlink::Link& link_;
};

}  // namespace devfunc
