// The named device file dialog: loads or purges the one device file whose
// name stands in F_Label, found by stepping through the programmer's own
// file listing, or hands a save on to the file and module dialog.
#pragma once

#include <string>

#include "platform/forms.h"

namespace mainwin {
class Application;
class Remote;
}  // namespace mainwin
namespace devfs {
class TreeService;
}

namespace devfiledlg {

struct DevFileServices;

class D_File : public platform::Form {
 public:
  D_File(platform::FormRegistry& forms, mainwin::Application& app, devfs::TreeService& tree,
         DevFileServices& services);

  void Form_Activate() override;
  void D_Load_Click();
  void D_Purge_Click();
  // The end of an asynchronous purge (Async_Id 51).
  void D_Purge_ClickEnd();
  void D_Purge_TI();
  void D_Save_Click();
  void D_Cancel_Click();
  void F_Label_Change();

  // Steps the programmer's listing of mode ("Load", "Save", "Purge"; it
  // becomes the listing command) to the file named name; true when the
  // programmer shows it and waits for the confirmation.
  bool D_Func_Find(std::string& mode, const std::string& name);

  platform::Label F_Label{*this, "F_Label"};
  platform::CommandButton D_Load{*this, "D_Load"};
  platform::CommandButton D_Save{*this, "D_Save"};
  platform::CommandButton D_Purge{*this, "D_Purge"};
  platform::CommandButton D_Cancel{*this, "D_Cancel"};

 private:
  void D_Button_Off();
  void Close();
  void Report(const std::string& text);
  // The way out of a purge that failed (failed) and of the asynchronous
  // purge's end.
  void Purge_Exit(bool failed);
  // Lists, tree and current name after an accepted purge; false when the
  // list refresh failed.
  bool Purge_Update();
  void Clear_Editor_View();
  bool Window_Caller() const;
  // A client names the file in Com_Path; without a name the dialog closes
  // with "100:File not found." and false.
  bool Take_Client_Name();

  mainwin::Application& app_;
  devfs::TreeService& tree_;
  DevFileServices& services_;
};

}  // namespace devfiledlg
