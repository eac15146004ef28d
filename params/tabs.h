// The parameter tabs of the main window (tabs 1 to 5: "Basic Operation",
// "Parameter Table 1", "Parameter Table 2", "CF Card Infomation", "File
// Transfer") with the window-level controls they drive, the image building
// that brings them in line with a table just read, and their display.
//
// Like the link panel, the controls belong to the main window, which sits
// above this subsystem: the window derives from ParamTabs so that it holds
// them as its own members, and hands the tab control they sit on to
// Place_Param_Tabs. What the window or the folder tree must do for the
// tabs comes in as hooks; each has a harmless stand-in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/state.h"
#include "common/tree_nodes.h"
#include "link/settings.h"
#include "params/rates.h"
#include "params/receive.h"
#include "params/records.h"
#include "platform/forms.h"

namespace params {

inline constexpr int kTabBasic = 1;
inline constexpr int kTabTarget1 = 2;
inline constexpr int kTabTarget2 = 3;
inline constexpr int kTabCard = 4;
inline constexpr int kTabTransfer = 5;

inline constexpr int kFunc8Boxes = 144;
inline constexpr int kFunc8Rows = 9;

// Colours as the window system takes them (blue-green-red).
namespace colour {
inline constexpr std::uint32_t kGreen = 0x00FF00;
inline constexpr std::uint32_t kYellow = 0x00FFFF;
inline constexpr std::uint32_t kRed = 0x0000FF;
inline constexpr std::uint32_t kCyan = 0xFFFF00;
inline constexpr std::uint32_t kButtonFace = 0x8000000F;
inline constexpr std::uint32_t kWindow = 0x80000005;
}  // namespace colour

// The device folder tree of the Folder / File List window, as the tabs see
// it. Nodes count from 1 in display order; node 1 is the root.
struct TreeAccess {
  std::function<int()> Count = [] { return 0; };
  std::function<std::string(int)> Text = [](int) { return std::string(); };
  std::function<std::string(int)> Key = [](int) { return std::string(); };
  std::function<std::string(int)> Image = [](int) { return std::string(); };
  // The selected node, 0 when none.
  std::function<int()> Selected = [] { return 0; };
  std::function<void(int)> Select = [](int) {};
  std::function<void(int)> EnsureVisible = [](int) {};
};

struct ParamTabsHooks {
  // The EDIT option button of the window is selected.
  std::function<bool()> Edit_Selected;
  // The attention handshake of the REMOTE-mode image building: 0 failed.
  std::function<int()> Reset_ESC = [] { return 1; };
  // The long-name block of the handshake ("" when none).
  std::function<std::string()> Ln_Block = [] { return std::string(); };
  std::function<void()> Clear_Conn_Start = [] {};
  // The Folder / File List window's tree: emptied down to its root node
  // ("R", "Control Module"); rebuilt from the node tables (storage model 2);
  // rebuilt from the window's lists (storage models 0 and 1); a node click
  // run from code, with the node's position from 1.
  std::function<void()> Tree_Root = [] {};
  std::function<void()> Tree_Disp = [] {};
  std::function<void()> Flat_Tree_Disp = [] {};
  std::function<void(int node)> TreeView1_NodeClick = [](int) {};
  // The window's "Find" and "All View" buttons.
  std::function<void(bool enabled)> Tree_Buttons_Enable = [](bool) {};
  // The window's key filters (hex, alphanumeric, decimal, binary): each
  // replaces the typed code, 0 dropping the key.
  std::function<void(int& key)> data1_chk = [](int&) {};
  std::function<void(int& key)> data2_chk = [](int&) {};
  std::function<void(int& key)> data3_chk = [](int&) {};
  std::function<void(int& key)> data4_chk = [](int&) {};

  // --- OK, Cancel and the tab change ---
  // The upload of the edited tables; true once the device took them and
  // what the program holds of them stands (read back and shown, or, for the
  // link settings over RS-232C, the port switched over).
  std::function<bool()> Para_Execute = [] { return false; };
  // Reads the device's table into the line buffers; false when it failed.
  std::function<bool()> Para_Rcv = [] { return false; };
  // While on, a table read keeps the module information it has.
  std::function<void(bool on)> No_Info_Read = [](bool) {};
  // The window's lock: 0 locks, 1 unlocks.
  std::function<void(int mode)> Key_onoff = [](int) {};
  // The buffer-RAM edit window: mode 0 leaves it when it is on.
  std::function<void(int mode)> PC_Card = [](int) {};
  std::function<bool()> Buf_Edit_On = [] { return false; };
  // The parameter lock dialog, shown modally: its LoginSucceeded.
  std::function<bool()> passwd = [] { return false; };
  // Enables the frames of the tab on top; unset, the tabs' own tab_stop.
  std::function<void()> tab_stop;
};

// cur placed in the group of blocks of `size` bytes from `start` (texts of
// eight hex digits). A group without a size has no blocks to step through:
// cur comes back as it is.
std::string BLOCK_ARA_SUB(const std::string& cur, const std::string& start, const std::string& size,
                          const std::string& FR);

class ParamTabs {
 public:
  ParamTabs(platform::Form& form, devlink::LinkPanel& panel, common::ProgramState& state,
            ParamImages& images, DeviceLists& lists);
  ParamTabs(const ParamTabs&) = delete;
  ParamTabs& operator=(const ParamTabs&) = delete;

  // Captions the tabs 1 to 5 and puts the controls on them; the OK, Cancel
  // and save buttons go below the tab control.
  void Place_Param_Tabs(platform::TabControl& tabs);

  ParamTabsHooks& hooks() { return hooks_; }
  TreeAccess& tree() { return tree_; }
  // The folder tree's node tables; without them no module is found.
  void Use_Tree_Nodes(const common::TreeNodes* nodes) { nodes_ = nodes; }
  // The folder tree's root files, in table order, as the control file list
  // and its names: the tables hold what the device last told of its root.
  void Control_Files_Disp();

  // --- image building and device display ---
  void Para_Set();
  void si_disp(int disp_mode);
  // The end of the image building: the tree root, then the lists, tree and
  // buttons of the device's storage model.
  void Tree_Setup();

  // --- display ---
  void CRT_Set();
  void CRTset_ITF();
  void CRTset_Basic();
  void CRTset_Target1();
  void CRTset_Target2();
  void CRTset_Transfer();
  void FUNC8_CHR(int row);
  // An address of the function area placed on the flash blocks: "F" the
  // first byte of its block, any other mode the last.
  std::string BLOCK_ARA(const std::string& data, const std::string& FR) const;
  // The RAM-disk area kept inside the flash ROM area on 512-byte units.
  void Ram_disk_faddr_LostFocus();
  void Ram_disk_size_LostFocus();

  // --- decoding: each tab's controls written back into the images ---
  void D_Set_ITF();
  void D_Set_Basic();
  void D_Set_Tgt1();
  void D_Set_Tgt2();
  void D_Set_Apl() {}
  void D_Set_Trsf();
  // The decoder of the tab with that index (0 the link tab); none for others.
  void D_Set_Tab(int tab);

  // --- checks of the edited tabs before they are decoded: 0 valid, else
  // the failed check's status after its "Data Error" report ---
  std::int16_t CHK_Basic();
  std::int16_t CHK_Tgt1();
  std::int16_t CHK_Apl();
  std::int16_t CHK_Trsf();
  // The tab on top of the tab control (0 before the tabs are placed).
  int Current_Tab() const;

  // --- the window's button-group services ---
  void iEdit_set();
  void folder_disp(int disp0, int disp1, int disp2, int disp3, int disp4, int disp5);
  void obj_disp(int disp);
  void bdl_disp(int disp);
  void prm_disp(int disp);
  void def_disp(int disp);

  // --- OK, Cancel and the tab change ---
  void ALL_SEND_Click();
  void CANCEL_Click();
  void SSTab1_Click(int PreviousTab);
  // Keeps block 1 as the device just sent it in Prm_Save1.
  void Para_Set_Temp();
  // Frames placed on the tab control: those of the tab on top enabled, the
  // others disabled; on the link tab only the group of the chosen interface.
  void tab_stop();

  RateTables Rates;
  // Set by the Cancel button while it redisplays.
  int Cancel_Redisplay = 0;

  // --- window level ---
  platform::CommandButton ALL_SEND;
  platform::CommandButton CANCEL;
  platform::CommandButton HD_To_Save;

  // --- tab 1: Basic Operation ---
  platform::Frame Frame_Module;
  platform::Label Label_CNT_CD;
  platform::Label CNT_CD;
  platform::Label Label_MP_NM;
  platform::Label MP_NM;
  platform::Label Label_MCU_NM;
  platform::Label MCU_NM;
  platform::Label Label_C_module;
  platform::Label C_module;
  platform::Label Label_Ver;  // caption of the three version values
  platform::Label Label58;
  platform::Label Label59;
  platform::Label Label29;
  platform::Label Label61;
  platform::Label Label62;
  platform::Frame Frame_C_file;
  platform::Label C_file;
  platform::Frame Frame_PC_file;
  platform::ListBox PC_file;
  platform::Label Label_F5;
  platform::TextBox F_F5_F;
  platform::TextBox F_F5_L;
  platform::Label Label_F0;
  platform::TextBox F_F0_F;
  platform::TextBox F_F0_L;
  platform::Label Label_Verify;
  platform::ComboBox Verify_MODE;
  platform::CommandButton Command1;
  platform::CommandButton Command2;
  platform::CommandButton Command3;
  platform::CommandButton FUNC_93;
  platform::CommandButton FUNC91;
  platform::CommandButton FUNC95;

  // --- tab 2: Parameter Table 1 ---
  platform::Label Label_MCU_Type;
  platform::TextBox MCU_Type;
  platform::Label Label_TVcc;
  platform::TextBox TVcc;
  platform::Label Label_D6;
  platform::TextBox F_D6_F;
  platform::TextBox F_D6_S;
  platform::Frame Frame10;
  platform::Label Label_G_STS;
  platform::Label Label_G_BSZ;
  platform::ControlArray<platform::Label> Label_Group;
  platform::ControlArray<platform::TextBox> G_STS;
  platform::ControlArray<platform::TextBox> G_BSZ;
  platform::Label Label_Freq;
  platform::TextBox MCU_Freq;
  platform::Label Label_OPMD;
  platform::TextBox MCU_OPMD;
  platform::Label Label_WDT;
  platform::TextBox WDT;
  platform::Frame Frame_D1;
  platform::ControlArray<platform::OptionButton> FUNC_D1;
  platform::Frame Frame_D7;
  platform::ControlArray<platform::OptionButton> FUNC_D7;
  platform::Label Label_UART;
  platform::ComboBox UART_Baud;
  platform::Label Label_CSI;
  platform::ComboBox CSI_Baud;
  platform::Label Label_BufInit;
  platform::ComboBox BufferRAM_Init;
  platform::Label Label_SUM;
  platform::ComboBox SUM_MODE;

  // --- tab 3: Parameter Table 2 ---
  platform::ControlArray<platform::Label> FUNC8_Col;
  platform::ControlArray<platform::Label> FUNC8_Row;
  platform::ControlArray<platform::TextBox> FUNC8_1;
  platform::ControlArray<platform::Label> FUNC8_1_CHR;

  // --- tab 4: CF Card Infomation ---
  platform::Frame Frame28;
  platform::ListBox M_list;
  platform::CommandButton M_exchange;
  platform::CommandButton M_create;
  platform::CommandButton M_delete;
  platform::CommandButton M_copy;
  platform::Frame Frame29;
  platform::ListBox R_list;
  platform::CommandButton R_load;
  platform::CommandButton R_save;
  platform::CommandButton R_purge;
  platform::CommandButton R_all_del;
  platform::Frame Frame27;
  platform::ControlArray<platform::CommandButton> cm_format;

  // --- tab 5: File Transfer ---
  platform::Frame Frame2;
  platform::CommandButton FUNC_61;
  platform::CommandButton FUNC_62;
  platform::Frame Frm_CM;
  platform::CommandButton Command6;
  platform::CommandButton Command10;
  platform::Frame Frame20;
  platform::CommandButton FUNC_41;
  platform::CommandButton FUNC_42;
  platform::CheckBox ld_chk;
  platform::Frame Frame26;
  platform::Label Label_DOS;  // the bundle frame's subtitle
  platform::CommandButton Command4;
  platform::CommandButton Command5;
  platform::ControlArray<platform::CommandButton> Command13;
  platform::CommandButton All_Delete;
  platform::Frame Frame22;
  platform::ControlArray<platform::Label> Label31;
  platform::TextBox BA_F5_F;
  platform::TextBox BA_F5_L;
  platform::ControlArray<platform::Label> Label32;
  platform::TextBox Ram_disk_faddr;
  platform::TextBox Ram_disk_size;
  platform::Frame Frame30;
  platform::ControlArray<platform::CommandButton> Command14;
  platform::Frame frmLog;
  platform::CommandButton cmdSaveLog;
  platform::CommandButton cmdSaveAllLog;
  platform::CommandButton cmdPurgeLog;
  platform::CommandButton cmdPurgeAllLog;
  platform::CommandButton cmdTime;
  platform::CommandButton cmdLogSetting;
  platform::CommandButton cmdProbeSelect;
  platform::CommandButton cmdDIOFilter;
  platform::CommandButton cmdSystemTime;
  platform::CommandButton Command11;
  platform::ControlArray<platform::CommandButton> exec_si;
  platform::CommandButton file_load;
  platform::CommandButton file_save;

  // The frames the tab lock enables by the tab shown; each holds its
  // group, so disabling it disables what it holds.
  platform::Frame Frame7;   // tab 1, "Buffer Area (FUNC F5)"
  platform::Frame Frame23;  // tab 1, "File Operation"
  platform::Frame Frame9;   // tab 2, "Flash ROM (FUNC D6)"
  platform::Frame Frame11;  // tab 2, "Data Communication"
  platform::Frame Frame14;  // tab 3, the FUNC 8X bytes
  platform::Frame Frame15;  // tab 5, "BufferRAM"

 private:
  bool Edit_Selected() const;
  int Dev_Kind_Char() const;
  std::string Blk1(Field f) const { return images_.Prm_Blk1.Get(f); }
  std::string Blk2(Field f) const { return images_.Prm_Blk2.Get(f); }
  std::string Info(Field f) const { return images_.Mod_Info.Get(f); }
  void Reset_Window();
  // The RAM-disk fields of the basic and transfer tabs, placed on the flash
  // ROM from base.
  void Ram_Disk_Disp(double base);
  void Module_Lists();
  void Edit_Lists();
  void Rate_Selection();
  // A field shown as a choice out of a list: the code its control gives,
  // nothing when it gives none; and the control's look.
  std::optional<std::string> Listed_Code(Field f);
  std::string Listed_Look(Field f);
  // After the field's display: noted when its control cannot give the
  // stored value back.
  void Note_Listed(Field f);
  // The decoders' write of such a field: a noted field whose control still
  // looks as the display left it keeps its stored value.
  void Put_Listed(Field f);
  // The noted fields of block 1 by device offset, with their control's look.
  std::map<std::size_t, std::string> Unlisted;
  void Show_Versions();
  void Wire_Edit_Handlers();
  void Storage_Model0();
  void Storage_Model1();
  void Storage_Model2();
  // The tree node with this key (position from 1), 0 when none.
  int Tree_Node(const std::string& key) const;
  void Wire_Buttons();
  void Redisplay_Tab(int tab);
  void End_Window_Op();
  // Puts a tab on top without the unsent-edits question: the tab put back
  // after that question, or one the image building chooses.
  void Set_Tab_Unasked(int tab);
  bool Tab_Unasked = false;

  platform::Form& form_;
  devlink::LinkPanel& panel_;
  common::ProgramState& state_;
  ParamImages& images_;
  DeviceLists& lists_;
  platform::TabControl* tabs_ = nullptr;
  ParamTabsHooks hooks_;
  TreeAccess tree_;
  const common::TreeNodes* nodes_ = nullptr;
};

}  // namespace params
