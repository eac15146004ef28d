// What the file dialogs share: the current data name as the main window and
// the parameter images keep it, and the flat folder tree rebuilt from the
// main window's file list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/state.h"
#include "params/records.h"
#include "platform/forms.h"

namespace mainwin {
class Remote;
}
namespace devfs {
class frmTreeView;
}

namespace devfiledlg {

// Title of the questions that have none of their own.
inline constexpr const char* kAppTitle = "Remote";
// The warning the programmer sends with a load or save it has done.
inline constexpr const char* kAddressWarning = "ADDRESS WARNING";

// Where the name the programmer's listing shows from the "[" at open ends:
// the last "]" before the end marks and line ends that may follow it, so that
// a name holding "[" or "]" itself (DATA[1].HEX) is read whole. npos: no "]"
// behind open yet.
std::size_t Shown_Name_End(std::string_view answer, std::size_t open);

// The answer to a load or save confirmation, or the device text the echo
// check took in its place, holds the warning of a done load or save.
bool Warned(const std::string& reply, const common::ProgramState& state);

// The 8.3 directory form: the part before the first "." cut or blank-filled
// to 8 characters, then the part after it; a name without "." unchanged.
std::string Dir_Form(const std::string& name);

// The images' current data name from the caption: Cur_File (storage model
// 0, directory form) or Cur_Path (models 1 and 2) by gen (-1: the images'
// own model), or both with both.
void Write_Current_Name(params::ParamImages& images, const std::string& caption, bool both,
                        int gen = -1);

// C_file caption and tool tip become name; the images follow.
void Set_Current_Name(mainwin::Remote& r, params::ParamImages& images, const std::string& name);

// The tree of the flat kinds without module information: the root
// "Control Module" and one node per list entry ("F_R1- " and its index),
// each clicked as it is added, then the root clicked.
void Rebuild_Tree_From_List(devfs::frmTreeView& w, platform::ListBox& list);

}  // namespace devfiledlg
