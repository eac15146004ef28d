// The Find dialog of the Folder / File List window: a name pattern for the
// module folders or the control files of the one-level device kind, with
// the last ten texts offered again.
#pragma once

#include <string>

#include "platform/forms.h"

namespace mainwin {
class Application;
}

namespace devfs {

class frmTreeView;

class frmFind : public platform::Form {
 public:
  frmFind(platform::FormRegistry& forms, mainwin::Application& app, frmTreeView& tree);

  void Form_Load() override;
  // Sees every key first: Esc closes, Enter presses Find, and what is typed
  // into the text is filtered.
  void Form_KeyPress(int& key_ascii) override;
  void cmbFind_Change();
  void cmbFind_Click();
  // Letters become upper case; only the characters of a device name and the
  // pattern characters pass, anything else is dropped with a beep.
  void cmbFind_KeyPress(int& key_ascii);
  void cmdFindOK_Click();
  void cmdFindCancel_Click();
  // Rebuilds the tree of storage model 1 with the dialog's filter; a folder
  // pattern is completed with ".QIM". Always true.
  bool Find_Apply();

  platform::Label Label1{*this, "Label1"};
  platform::ComboBox cmbFind{*this, "cmbFind"};
  platform::Frame Frame1{*this, "Frame1"};
  platform::ControlArray<platform::OptionButton> optFolderFile{*this, "optFolderFile", 2};
  platform::CommandButton cmdFindOK{*this, "cmdFindOK"};
  platform::CommandButton cmdFindCancel{*this, "cmdFindCancel"};

 private:
  void Find_Enable();

  mainwin::Application& app_;
  frmTreeView& tree_;
};

}  // namespace devfs
