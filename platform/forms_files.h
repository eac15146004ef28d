// The drive, folder and file list boxes of the forms model, read from the real
// file system. Paths are POSIX paths; the drive list holds the root "/" only.
// Hidden entries (names beginning with ".") are not listed; lists are sorted
// without regard to case.
#pragma once

#include <string>
#include <vector>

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

// The sub-folders of Path. List(i) for i >= 0 is the full path of sub-folder
// i, List(-1) the folder itself, List(-2) its parent and so on.
class DirListBox : public Control {
 public:
  DirListBox(Form& form, std::string name, int index = -1);
  std::string Path() const;
  // A relative path is taken from the present folder. Throws ControlError
  // when the folder does not exist; fires Change when the path changed.
  void SetPath(const std::string& path);
  int ListCount() const;
  std::string List(int index) const;  // "" beyond the root or the list
  int ListIndex() const;              // -1: the folder itself
  void Refresh();
  std::function<void()> OnChange;
  std::function<void()> OnClick;

  // The operator highlighted entry index: Click.
  void UserClick(int index);
  // The operator opened entry index: it becomes the path (Change).
  void UserOpen(int index);

 private:
  struct State {
    std::string path;
    std::vector<std::string> subdirs;
    int list_index = -1;
  };
  void SaveDesign() override;
  void RestoreDesign() override;
  void FormLoaded() override;
  void Read();
  State s_, design_s_;
};

// The files of Path matching Pattern: wildcards "*" and "?", several patterns
// separated by ";", compared without regard to case; "*.*" matches every
// name.
class FileListBox : public Control {
 public:
  FileListBox(Form& form, std::string name, int index = -1);
  std::string Path() const;
  // Throws ControlError when the folder does not exist. Rereads the list
  // and clears the selection; PathChange when the path changed.
  void SetPath(const std::string& path);
  std::string Pattern() const;
  void SetPattern(const std::string& pattern);
  int ListCount() const;
  std::string List(int index) const;  // "" outside the list
  int ListIndex() const;
  // Fires Click when it changes.
  void SetListIndex(int index);
  // The selected file's name, or "".
  std::string FileName() const;
  void Refresh();
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void()> OnPathChange;
  std::function<void()> OnPatternChange;

  void UserSelect(int index);
  void UserDblClick(int index);

 private:
  struct State {
    std::string path;
    std::string pattern = "*.*";
    std::vector<std::string> files;
    int list_index = -1;
  };
  void SaveDesign() override;
  void RestoreDesign() override;
  void FormLoaded() override;
  void Read();
  State s_, design_s_;
};

// True when name matches one of the ";"-separated wildcard patterns.
bool MatchesFilePattern(const std::string& name, const std::string& patterns);

}  // namespace platform
