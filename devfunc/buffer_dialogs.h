// The buffer RAM dialogs: "Store Block" (Block) fills a range of the buffer
// with one byte, "Search Modified Bit" (Mod_Bit) steps through the bytes
// where the buffer differs from the device, "SUM Display" (Check_Sum) shows
// the two buffer sums; with them the QSM check and function E0.
#pragma once

#include <string>

#include "mainwin/application.h"
#include "platform/forms.h"

namespace devfunc {

class Block : public platform::Form {
 public:
  Block(platform::FormRegistry& forms, mainwin::Application& app);

  // Validates the three boxes and stores; also driven by block_store.
  void OK_Click();
  void FUNC1_EXEC();
  void CANCEL_Click();

  platform::ControlArray<platform::Label> Label1{*this, "Label1", 3};
  platform::TextBox FUNC1_FAD{*this, "FUNC1_FAD"};
  platform::TextBox FUNC1_LAD{*this, "FUNC1_LAD"};
  platform::TextBox FUNC1_DT{*this, "FUNC1_DT"};
  platform::CommandButton OK{*this, "OK"};
  platform::CommandButton CANCEL{*this, "CANCEL"};

 private:
  void Pad(platform::TextBox& box, std::size_t width);
  mainwin::Application& app_;
};

class Mod_Bit : public platform::Form {
 public:
  Mod_Bit(platform::FormRegistry& forms, mainwin::Application& app);

  // Sends one step key (" " UP, "/" DOWN) and shows where it led.
  void Mod_Search(const std::string& key);
  void MOD_NEXT_Click();
  void MOD_PREV_Click();
  void MOD_OK_Click();

  platform::ControlArray<platform::Label> Label1{*this, "Label1", 3};
  platform::Label Mod_adr{*this, "Mod_adr"};
  platform::Label Mod_AF{*this, "Mod_AF"};
  platform::Label Mod_ROM{*this, "Mod_ROM"};
  platform::CommandButton MOD_PREV{*this, "MOD_PREV"};
  platform::CommandButton MOD_NEXT{*this, "MOD_NEXT"};
  platform::CommandButton MOD_OK{*this, "MOD_OK"};

 private:
  mainwin::Application& app_;
};

class Check_Sum : public platform::Form {
 public:
  Check_Sum(platform::FormRegistry& forms, mainwin::Application& app);

  // Reads and shows the sums; also driven by request_sum.
  void Form_Activate() override;
  void Command1_Click();

  platform::Label Label1{*this, "Label1"};
  platform::Label Label2{*this, "Label2"};
  platform::Label Label3{*this, "Label3"};
  platform::Label Label4{*this, "Label4"};
  platform::CommandButton Command1{*this, "Command1"};

 private:
  void Failure();
  mainwin::Application& app_;
};

// The programmer's QSM check ("U98"), behind the check_qsm method.
void Check_QSM_main(mainwin::Application& app);
// Function E0; true when the programmer took it without an error.
bool FUNCE0_Set(mainwin::Application& app);

class BufferEditor;

// Makes the dialogs and lets the main window's buffer buttons open them.
void Wire_Buffer_Dialogs(mainwin::Application& app);
// The store and the clear refresh an open editor through it.
void Use_Buffer_Editor(mainwin::Application& app, BufferEditor& editor);

}  // namespace devfunc
