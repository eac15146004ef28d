// The drive, folder and file list boxes of the forms model, read from the real
// file system. Paths are POSIX paths; the drive list holds the root "/" only.
// Hidden entries (names beginning with ".") are not listed; lists are sorted
// without regard to case.
#pragma once

#include <string>
#include <vector>

#include "platform/forms_controls.h"
#include "platform/forms_core.h"

namespace platform {

class DriveListBox : public Control {
 public:
  DriveListBox(Form& form, std::string name, int index = -1);
  std::string Drive() const;
  // Only "/" exists; any other drive throws ControlError.
  void SetDrive(const std::string& drive);
  int ListCount() const;
  std::string List(int index) const;  // "" outside the list
  int ListIndex() const;
  std::function<void()> OnChange;

  void UserSelect(int index);
};

namespace control_state {
struct DirListBox {
  std::string path;
  std::vector<std::string> items;  // the sub-folders' names
  int list_index = -1;
};
struct FileListBox {
  std::string path;
  std::string pattern = "*.*";
  std::vector<std::string> items;
  int list_index = -1;
};
}  // namespace control_state

// A list read from the folder Path; it starts in the present folder.
template <class State>
class FolderListControl : public ListControl<State> {
 public:
  std::string Path() const;
  void Refresh();

 protected:
  FolderListControl(Form& form, ControlKind kind, std::string name, int index);
  // Takes path from the present folder (ControlError when it names no
  // folder) and rereads; true when the path changed.
  bool MoveTo(const std::string& path);
  // Rereads the list and clears the selection.
  virtual void Read() = 0;

 private:
  void FormLoaded() override { Read(); }
};

// The sub-folders of Path. List(i) for i >= 0 is the full path of sub-folder
// i, List(-1) the folder itself, List(-2) its parent and so on.
class DirListBox : public FolderListControl<control_state::DirListBox> {
 public:
  DirListBox(Form& form, std::string name, int index = -1);
  // A relative path is taken from the present folder. Throws ControlError
  // when the folder does not exist; fires Change when the path changed.
  void SetPath(const std::string& path);
  std::string List(int index) const;  // "" beyond the root or the list
  // ListIndex -1: the folder itself.
  std::function<void()> OnChange;
  std::function<void()> OnClick;

  // The operator highlighted entry index: Click.
  void UserClick(int index);
  // The operator opened entry index: it becomes the path (Change).
  void UserOpen(int index);

 private:
  void Read() override;
};

// The files of Path matching Pattern: wildcards "*" and "?", several patterns
// separated by ";", compared without regard to case; "*.*" matches every
// name.
class FileListBox : public FolderListControl<control_state::FileListBox> {
 public:
  FileListBox(Form& form, std::string name, int index = -1);
  // Throws ControlError when the folder does not exist. Rereads the list
  // and clears the selection; PathChange when the path changed.
  void SetPath(const std::string& path);
  std::string Pattern() const;
  void SetPattern(const std::string& pattern);
  // Fires Click when it changes.
  void SetListIndex(int index);
  // The selected file's name, or "".
  std::string FileName() const;
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void()> OnPathChange;
  std::function<void()> OnPatternChange;

  void UserSelect(int index);
  void UserDblClick(int index);

 private:
  void Read() override;
};

// The folder a host-file dialog opens on when nothing says where: the user's
// home folder ($HOME when it names a folder, else the account's), else "/".
std::string StartFolder();

// True when name matches one of the ";"-separated wildcard patterns.
bool MatchesFilePattern(const std::string& name, const std::string& patterns);

}  // namespace platform
