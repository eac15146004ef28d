// The format of the programmer's control-module storage ("UFC 0" FAT16,
// "UFC 1" FAT32, "UFA" the older firmware's form), and the PC side brought
// back in step afterwards: the connection checked again, the main window on
// its "File Transfer" tab, and the folder tree reset to its root.
#pragma once

namespace mainwin {
class Application;
}

namespace devfs {

class frmTreeView;

class ModuleFormat {
 public:
  ModuleFormat(mainwin::Application& app, frmTreeView& window);

  // mode: 0 FAT16, anything else FAT32 (set to 1 in the caller's variable);
  // old_form non-zero sends the older form without a type. True when the
  // device took it and the connection check after it succeeded.
  bool CM_Format_Exec(int& mode, int& old_form);

  // The main window's "FAT16" (0) and "FAT32" (1) buttons.
  void cm_format_Click(int index);

 private:
  mainwin::Application& app_;
  frmTreeView& window_;
};

}  // namespace devfs
