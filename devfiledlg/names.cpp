/*
 * Serves the file dialogs: it reads the programmer's answers for the load and save warning and for
 * where a shown name ends, and writes the current data name to the C_file caption and into the
 * parameter images in the form each storage model keeps. It also rebuilds the flat tree from a
 * list. None of the functions keeps state of its own; each works only on what it is passed.
 */
#include "devfiledlg/names.h"

#include "common/hexname.h"
#include "devfs/tree_view.h"
#include "mainwin/remote.h"
#include "params/fields.h"

namespace devfiledlg {

bool Warned(const std::string& reply, const common::ProgramState& state) {
  const std::string& text = reply.empty() ? state.Err_Msg : reply;
  return text.find(kAddressWarning) != std::string::npos;
}

std::size_t Shown_Name_End(std::string_view answer, std::size_t open) {
  for (;;) {
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == '\n'))
      answer.remove_suffix(1);
    // Markers are stripped only while at least open+4 characters remain. Example:
    // "[DATA[1].HEX][C]\r\n" with open 0 loses the line end and "[C]", leaving the last "]" at 12.
    if (answer.size() < open + 4 || !(answer.ends_with("[C]") || answer.ends_with("[D]"))) break;
    answer.remove_suffix(3);
  }
  const std::size_t close = answer.rfind(']');
  return close == std::string_view::npos || close <= open ? std::string::npos : close;
}

std::string Dir_Form(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return name;
  std::string base = name.substr(0, dot);
  base.resize(8, ' ');
  return base + name.substr(dot + 1);
}

void Write_Current_Name(params::ParamImages& images, const std::string& caption, bool both,
                        int gen) {
  if (gen < 0) gen = images.Dev_Gen;
  if (both || gen == 0)
    images.Prm_Blk1.Set(params::blk1::Cur_File,
                        common::MojiToByte(Dir_Form(caption), 40).substr(0, 28));
  if (both || gen != 0)
    images.Prm_Blk2.Set(params::blk2::Cur_Path, common::MojiToByte(caption, 520));
}

void Set_Current_Name(mainwin::Remote& r, params::ParamImages& images, const std::string& name) {
  r.C_file.SetCaption(name);
  r.C_file.SetToolTipText(name);
  Write_Current_Name(images, name, false);
}

void Rebuild_Tree_From_List(devfs::frmTreeView& w, platform::ListBox& list) {
  platform::TreeView& tv = w.TreeView1;
  tv.Clear();
  tv.Add("", platform::Relation::kChild, devfs::kRootKey, devfs::kRootText, "pramble");
  for (int i = 0; i < list.ListCount(); ++i) {
    platform::TreeNode node = tv.Add(devfs::kRootKey, platform::Relation::kChild,
                                     "F_R1- " + std::to_string(i), list.List(i), "text");
    node.SetSelected(true);
    w.TreeView1_NodeClick(node);
  }
  platform::TreeNode root = tv.Nodes(devfs::kRootKey);
  root.SetSelected(true);
  w.TreeView1_NodeClick(root);
}

}  // namespace devfiledlg
