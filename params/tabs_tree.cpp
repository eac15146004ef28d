// The end of the image building: the device tree, the module and file lists
// and the buttons that depend on how the device stores its modules.
#include <algorithm>
#include <cctype>
#include <functional>

#include "common/hexname.h"
#include "common/text.h"
#include "common/tree_nodes.h"
#include "params/display.h"
#include "params/rates.h"
#include "params/tabs.h"

namespace params {

using common::Upper;

namespace {

// When the decoded MCU_Type equals this text, the commands that need a defined module are
// disabled.
constexpr const char* kUndefined = "CM UNDEFINED";

// A failing statement must not stop the rest of the set-up.
void Step(const std::function<void()>& statement) {
  // Only platform::ControlError is swallowed; any other exception still leaves the set-up.
  try {
    statement();
  } catch (const platform::ControlError&) {
  }
}

void Enable(std::initializer_list<platform::Control*> controls, bool on) {
  for (platform::Control* c : controls) c->SetEnabled(on);
}

// Adds the names up to the first empty one; the lists never hold more.
void Fill_List(platform::ListBox& box, const std::vector<std::string>& names,
               const std::function<bool(const std::string&)>& keep = {}) {
  // A filter left empty keeps every name; otherwise only names it accepts are added, but an empty
  // name still ends the list.
  for (std::size_t i = 0; i < names.size() && i < kListNames; ++i) {
    if (names[i].empty()) break;
    if (!keep || keep(names[i])) box.AddItem(names[i]);
  }
}

}  // namespace

// Tree nodes are numbered from 1, so 0 means no node has the key; callers test for 0 before
// selecting.
int ParamTabs::Tree_Node(const std::string& key) const {
  const int count = tree_.Count();
  for (int i = 1; i <= count; ++i)
    if (tree_.Key(i) == key) return i;
  return 0;
}

void ParamTabs::Tree_Setup() {
  Step([this] { hooks_.Tree_Root(); });
  // The device buttons that a failed read locks start from their state in a
  // new window, so the storage model below gates them as at the start.
  if (!Edit_Selected())
    Enable({&FUNC91, &cmdTime, &cmdLogSetting, &cmdProbeSelect, &cmdDIOFilter}, true);
  // Generations other than 0, 1 and 2 leave the buttons as the steps above set them.
  switch (images_.Dev_Gen) {
    case 0:
      Storage_Model0();
      break;
    case 1:
      Storage_Model1();
      break;
    case 2:
      Storage_Model2();
      break;
    default:
      break;
  }
}

// The log, time and probe buttons and the six Command14 buttons are all disabled, while both
// frames stay enabled.
void ParamTabs::Storage_Model0() {
  si_disp(2);
  for (int i = 0; i < 6; ++i) Command14(i).SetEnabled(false);
  Frame27.SetEnabled(true);
  Frame28.SetEnabled(true);
  Step([this] { hooks_.Tree_Buttons_Enable(false); });
  Enable({&cmdSaveLog, &cmdSaveAllLog, &cmdPurgeLog, &cmdPurgeAllLog, &cmdTime, &cmdLogSetting,
          &cmdProbeSelect, &cmdDIOFilter},
         false);
}

void ParamTabs::Storage_Model1() {
  const bool edit = state_.Edit_Mode != 0;
  const bool dos = Dev_Kind_Char() == 'D';
  Label61.SetEnabled(false);
  Label62.SetBackColor(colour::kButtonFace);
  Frame27.SetEnabled(true);
  // The version is compared as hex, so these buttons need Pramble_Ver 0x1300 or later.
  Enable({&cmdTime, &cmdLogSetting, &cmdProbeSelect, &cmdDIOFilter, &cmdSaveLog, &cmdSaveAllLog,
          &cmdPurgeLog, &cmdPurgeAllLog},
         Ver_Hex(Info(info::Pramble_Ver)) >= 0x1300);

  // A flat device shows its files as its control files too.
  const bool r_list = !edit && !dos;
  // The control-file list gets the module files only outside edit mode and for a kind other than
  // 'D'.
  PC_file.Clear();
  if (r_list) R_list.Clear();
  Fill_List(PC_file, lists_.Mod_File_List);
  if (r_list) Fill_List(R_list, lists_.Mod_File_List);

  // A kind 'D' device outside edit mode shows its module path and lists only folder entries ending
  // in ".QIM" in any case, for example "abc.qim".
  if (!edit && dos) {
    C_module.SetCaption(common::ByteToMoji(Info(info::Mod_Path)));
    C_module.SetBackColor(colour::kCyan);
    const bool module = !C_module.Caption().empty();
    Enable({&exec_si(1), &Frame28, &Frame29, &M_exchange, &M_create, &M_delete}, true);
    M_copy.SetEnabled(module);
    Enable({&R_load, &R_save, &R_purge, &R_all_del, &cm_format(0)}, true);
    // The second format button needs the version read as decimal to be 1239 or more.
    cm_format(1).SetEnabled(Ver_Decimal(Info(info::Pramble_Ver)) >= 1239);
    M_list.Clear();
    Fill_List(M_list, lists_.Mod_Folder_List, [](const std::string& name) {
      return name.size() >= 4 && Upper(name.substr(name.size() - 4)) == ".QIM";
    });
    R_list.Clear();
    Fill_List(R_list, lists_.Ctrl_File_List);
    Step([this] { hooks_.Flat_Tree_Disp(); });
    // Without a module path every module command is off; with one, the commands that need the MCU
    // type stay off while that type is undefined.
    if (module) {
      Command6.SetEnabled(true);
      const bool undefined = common::ByteToMoji(Blk1(blk1::MCU_Type)) == kUndefined;
      Enable({&Command10, &Command13(0), &Command13(1)}, !undefined);
    } else {
      Enable({&Command6, &Command10, &Command13(0), &Command13(1)}, false);
    }
    Step([this] { hooks_.Tree_Buttons_Enable(true); });
  } else if (!edit) {
    PC_file.Clear();
    Fill_List(PC_file, lists_.Mod_File_List);
    Step([this] { hooks_.Flat_Tree_Disp(); });
    // Selects the "R" node and raises its click handler, as if the operator had clicked it;
    // nothing happens when the node is missing.
    Step([this] {
      const int root = Tree_Node("R");
      if (root == 0) return;
      tree_.Select(root);
      hooks_.TreeView1_NodeClick(root);
    });
    C_module.SetBackColor(colour::kButtonFace);
    C_module.SetCaption("");
    Enable({&Frame28, &Frame29}, true);
    M_list.Clear();
    Enable({&Command6, &Command13(0), &Command13(1)}, true);
    exec_si(1).SetEnabled(false);
    Step([this] { hooks_.Tree_Buttons_Enable(false); });
  }

  Enable({&Command4, &Command5}, true);
  // A module version of "0000" turns parameter editing off and switches to the transfer tab.
  if (Info(info::Module_Ver) == "0000") {
    si_disp(1);
    state_.Para_Edit = 0;
    Step([this] {
      if (tabs_) tabs_->SetTab(kTabTransfer);
    });
  } else {
    si_disp(2);
  }
  exec_si(1).SetCaption("Execute QMN");
}

// The list box and the name array are emptied first, so no stale names remain when there is no
// node table.
void ParamTabs::Control_Files_Disp() {
  R_list.Clear();
  std::fill(lists_.Ctrl_File_List.begin(), lists_.Ctrl_File_List.end(), std::string());
  if (!nodes_) return;
  const std::vector<common::Node_data>& root = nodes_->V_Node;
  // The count is clamped to the node vector's size, so a count that runs past it or is negative
  // cannot index out of range.
  const int count = std::clamp(nodes_->V_Count, 0, static_cast<int>(root.size()));
  std::size_t next = 0;
  for (int i = 0; i < count && next < lists_.Ctrl_File_List.size(); ++i) {
    const common::Node_data& e = root[static_cast<std::size_t>(i)];
    // Folders and unnamed nodes are skipped, and the loop ends when the name array is full.
    if (e.folder_flag || e.node_text.empty()) continue;
    R_list.AddItem(e.node_text);
    lists_.Ctrl_File_List[next++] = e.node_text;
  }
}

void ParamTabs::Storage_Model2() {
  C_module.SetCaption(common::ByteToMoji(Info(info::Mod_Path)));
  C_module.SetBackColor(colour::kCyan);
  const std::string module = C_module.Caption();
  Enable({&exec_si(1), &Frame27, &M_exchange, &M_create, &M_delete}, true);
  M_copy.SetEnabled(!module.empty());
  Enable({&R_load, &R_save, &R_purge, &R_all_del, &cm_format(0)}, true);
  cm_format(1).SetEnabled(Ver_Decimal(Info(info::Pramble_Ver)) >= 1239);

  Step([this] { hooks_.Tree_Disp(); });
  Step([this] {
    if (const int root = Tree_Node("R")) tree_.Select(root);
  });

  int found = -1;
  if (!module.empty() && nodes_) {
    std::string a, b, c;
    // Prefixing ":\\" gives the path the form Path_Split takes; when no module matches, found
    // stays -1 and the file list stays empty.
    if (common::Path_Split(":\\" + module, a, b, c)) found = common::Find_Module(*nodes_, a, b, c);
    if (found >= 0)
      Step([&] {
        if (const int node = Tree_Node(common::Node_Key(found, "M"))) tree_.Select(node);
      });
  }

  PC_file.Clear();
  std::fill(lists_.Mod_File_List.begin(), lists_.Mod_File_List.end(), std::string());
  if (found >= 0) {
    const common::Node_data& m = nodes_->M_Node[static_cast<std::size_t>(found)];
    std::size_t next = 0;
    for (int k = 0; k < m.child_count && next < lists_.Mod_File_List.size(); ++k) {
      // A child whose index Child_Of returns as negative is skipped, as are folders.
      const int f = common::Child_Of(m, k, static_cast<int>(nodes_->MF_Node.size()));
      if (f < 0) continue;
      const common::Node_data& file = nodes_->MF_Node[static_cast<std::size_t>(f)];
      if (file.folder_flag) continue;
      PC_file.AddItem(file.node_text);
      lists_.Mod_File_List[next++] = file.node_text;
    }
  }

  folder_disp(0, 1, 0, 0, 0, 0);
  obj_disp(0);
  bdl_disp(1);
  prm_disp(0);
  def_disp(0);
  exec_si(1).SetCaption("EXECUTE QSV");

  // With no module or an undefined MCU type, the tabs from basic to card are disabled and file
  // load and save are turned off; the view moves to the transfer tab unless it already shows tab 0
  // or that tab.
  if (module.empty() || common::ByteToMoji(Blk1(blk1::MCU_Type)) == kUndefined) {
    Step([this] {
      if (!tabs_) return;
      if (tabs_->Tab() != 0 && tabs_->Tab() != kTabTransfer) Set_Tab_Unasked(kTabTransfer);
      for (int t = kTabBasic; t <= kTabCard; ++t) tabs_->SetTabEnabled(t, false);
    });
    Enable({&file_load, &file_save}, false);
  }
  exec_si(1).SetEnabled(false);
  Step([this] { hooks_.Tree_Buttons_Enable(true); });
}

}  // namespace params
