// The device file list refresh that every file change ends with: the device
// sends its current lists ("U97" on storage model 0, "U971" for the current
// module, "U972" for the control area) and the main window's file lists,
// the name tables and the file nodes of the Folder / File List window are
// built again from the answer.
#pragma once

#include <string>
#include <vector>

namespace mainwin {
class Application;
}

namespace devfs {

class frmTreeView;

// What the fixed-width section parse writes, and how it reports a full list.
struct ListSection {
  const char* start;        // the start marker; the entries follow its CR LF
  const char* end;          // the end marker
  const char* full_client;  // List_Full_Msg for a client
  const char* full_box;     // the box's text for the operator, lines by CR LF
};

class FileListRefresh {
 public:
  FileListRefresh(mainwin::Application& app, frmTreeView& window);

  // True when the list was read and shown. Reports nothing itself: the
  // sender has reported a time-out or a refusal; a list too long for a
  // client is left in List_Full_Msg.
  bool func_97();

  // The fixed-width entries of a section: names of 32 characters (255 in
  // long-name mode), each with its 2-character separator, trimmed. False
  // when a marker is missing, or when the list is full in a client's run
  // (List_Full_Msg set); at most 2048 names are taken.
  bool Fixed_Section(const std::string& answer, const ListSection& section,
                     std::vector<std::string>& names);

 private:
  bool Flat_Refresh(const std::string& answer);
  bool Module_Refresh(const std::string& answer);
  bool Control_Refresh(const std::string& answer);
  // Removes, from position 2 on, every node the test picks; the count is
  // read afresh as a removal takes the children too.
  template <class Pick>
  void Remove_Nodes(Pick pick);
  void Lone_Root();
  // The folder tree's tables of storage model 2 follow the list just read
  // (the root's files, or the current module's), and the tree is drawn
  // from them again.
  void Tables_Follow(bool control);
  char Kind() const;

  mainwin::Application& app_;
  frmTreeView& window_;
};

}  // namespace devfs
