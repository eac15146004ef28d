// Image building and the device display: the images from the received
// lines, the window reset, the version gates, the mode and rate lists, and
// the module-dependent enables.
#include <cstdint>

#include "common/hexname.h"
#include "params/display.h"
#include "params/tabs.h"
#include "platform/ini.h"
#include "platform/msgbox.h"

namespace params {

namespace {

// The module-information image takes one line's bytes at two text characters per byte; only that
// many characters of the assembled text are copied into Mod_Info.
constexpr std::size_t kInfoChars = 2 * info::kLineBytes;

// " 1.05" from "0105": the major part as a number with a blank for its sign.
std::string Version_Text(const std::string& ver) {
  // A version shorter than two characters gives an empty minor part, because substr at the
  // string's size returns "" rather than failing.
  return " " + std::to_string(Ver_Major(ver)) + "." + ver.substr(ver.size() < 2 ? ver.size() : 2);
}

// Clearing first means the list holds exactly these items in this order, so list index 0 is the
// first item named.
void Fill(platform::ComboBox& box, std::initializer_list<const char*> items) {
  box.Clear();
  for (const char* item : items) box.AddItem(item);
}

// Selects entry v when the list has it; a stored mode outside the list is
// not shown.
void Select(platform::ComboBox& box, int v) {
  if (v >= 0 && v < box.ListCount()) box.SetListIndex(v);
}

}  // namespace

// Callers compare this with character codes such as 'C' and 'D'; a field that does not parse gives
// 0, which matches neither.
int ParamTabs::Dev_Kind_Char() const { return Hex_Value(Info(info::Dev_Kind)).value_or(0); }

// Block 1 is always rebuilt from the received lines; block 2 is rebuilt only for a nonzero device
// generation and otherwise keeps its previous contents.
void ParamTabs::Para_Set() {
  images_.Prm_Text1.AssignAll(AssembleImage(images_.Rcv_Lines1.text(), kBlockLines));
  images_.Prm_Blk1.AssignAll(images_.Prm_Text1.text());
  if (images_.Dev_Gen != 0) {
    images_.Prm_Text2.AssignAll(AssembleImage(images_.Rcv_Lines2.text(), kBlockLines));
    images_.Prm_Blk2.AssignAll(images_.Prm_Text2.text());
  }
  // A device of kind 'C' with valid module information, outside edit mode, is raised from any
  // nonzero generation to generation 2.
  if (images_.ModInfo_Valid && images_.Dev_Gen != 0 && state_.Edit_Mode == 0 &&
      Dev_Kind_Char() == 'C')
    images_.Dev_Gen = 2;

  // Runs before the module-information steps, so the enables left by the previous device are
  // cleared before Show_Versions and Module_Lists turn on what this module supports.
  Reset_Window();

  if (images_.ModInfo_Valid) {
    images_.Mod_Info_Text.AssignAll(AssembleImage(images_.Rcv_Info_Lines.text(), kInfoLines));
    images_.Mod_Info.Assign(0, kInfoChars, images_.Mod_Info_Text.text());
    // In long-name mode, the module path is replaced by the handshake's long-name block.
    if (state_.Ln_Mode) images_.Mod_Info.Set(info::Mod_Path, hooks_.Ln_Block());
    Label58.SetEnabled(true);
    Label59.SetEnabled(true);
    Label29.SetEnabled(true);
    // Below version 0x100 the three version labels stay blank and disabled from Reset_Window, and
    // the version-gated buttons stay off.
    if (Ver_Hex(Info(info::Module_Ver)) >= 0x100) Show_Versions();
    Module_Lists();
  }

  if (Edit_Selected()) Edit_Lists();
  // Runs after Edit_Lists, so the rate fills can overwrite the INI-placed entries at the same
  // indices.
  Rate_Selection();
  hooks_.Clear_Conn_Start();

  // Short-circuiting means the handshake is attempted only outside edit mode and only when SI_Flag
  // decodes to 0. A failed handshake skips Tree_Setup: with a positive Exec_Code the message is
  // saved in Com_Err_Msg, otherwise it is shown at once.
  if (!Edit_Selected() && Dec_Code(state_.SI_Flag) == 0 && hooks_.Reset_ESC() == 0) {
    if (state_.Exec_Code > 0)
      state_.Com_Err_Msg = state_.Err_Msg;
    else
      form_.registry().MsgBox(state_.Err_Msg, platform::kMbCritical, "Movra ERROR");
    return;
  }
  Tree_Setup();
}

// Returns the controls to their state for a module without information; later steps enable only
// what the current device allows.
void ParamTabs::Reset_Window() {
  for (platform::Label* l : {&Label58, &Label59, &Label29}) {
    l->SetCaption("");
    l->SetEnabled(false);
  }
  Label61.SetEnabled(true);
  Label62.SetBackColor(colour::kGreen);
  for (platform::Control* c :
       std::initializer_list<platform::Control*>{&FUNC_93, &FUNC95, &All_Delete})
    c->SetEnabled(false);
  for (platform::ComboBox* box : {&BufferRAM_Init, &SUM_MODE, &Verify_MODE}) {
    box->SetEnabled(false);
    box->SetBackColor(colour::kButtonFace);
  }
  Command4.SetEnabled(false);
  Command5.SetEnabled(false);
  // A parameter-file download decides the definition button itself.
  if (state_.Func_Name != "FUNC 61") Command6.SetEnabled(false);
  Command10.SetEnabled(false);
  ld_chk.SetEnabled(false);
  C_module.SetBackColor(colour::kButtonFace);
  C_module.SetCaption("");
  exec_si(1).SetEnabled(false);
  for (platform::Frame* f : {&Frame27, &Frame28, &Frame29}) f->SetEnabled(false);
  M_list.Clear();
  for (platform::CommandButton* b : {&M_exchange, &M_create, &M_delete, &M_copy})
    b->SetEnabled(false);
  R_list.Clear();
  for (platform::CommandButton* b : {&R_load, &R_save, &R_purge, &R_all_del}) b->SetEnabled(false);
  cm_format(0).SetEnabled(false);
  cm_format(1).SetEnabled(false);
  // With valid module information, Command13(1) keeps whatever state it already had.
  if (!images_.ModInfo_Valid) Command13(1).SetEnabled(false);
}

void ParamTabs::Show_Versions() {
  Label58.SetCaption(Version_Text(Info(info::Module_Ver)));
  Label59.SetCaption(Version_Text(Info(info::Pramble_Ver)));
  Label29.SetCaption(common::ByteToMoji(Blk1(blk1::Prm_Ver)));
  const std::string battery = Info(info::Battery_State);
  // A battery code other than these three leaves the green that Reset_Window set.
  if (battery == "0000") Label62.SetBackColor(colour::kGreen);
  if (battery == "0001") Label62.SetBackColor(colour::kYellow);
  if (battery == "0002") Label62.SetBackColor(colour::kRed);
  for (platform::CommandButton* b : {&FUNC_93, &FUNC95, &Command4, &Command5}) b->SetEnabled(true);
  // When the stored load code is 00020000, Command6 keeps the state Reset_Window left it in.
  if (Blk1(blk1::Def_Load_Code) != "00020000") Command6.SetEnabled(true);
}

// Lists grow with the version. For example, decimal 250 with major 2 gives two SUM modes and two
// verify modes; 300 or more with major 3 adds " 8/16bit" as the third SUM entry.
void ParamTabs::Module_Lists() {
  const std::string ver = Info(info::Module_Ver);
  const int decimal = Ver_Decimal(ver);
  const int major = Ver_Major(ver);
  if (decimal >= 200) {
    Fill(BufferRAM_Init, {"KEEP", "CLEAR"});
    BufferRAM_Init.SetEnabled(false);
    BufferRAM_Init.SetBackColor(colour::kButtonFace);
    Fill(SUM_MODE, {" 8/ 8bit"});
    if (major >= 2) SUM_MODE.AddItem("16/16bit");
    Fill(Verify_MODE, {"FULL READ"});
    if (major >= 2) Verify_MODE.AddItem("SUM READ");
    for (platform::ComboBox* box : {&BufferRAM_Init, &SUM_MODE, &Verify_MODE}) {
      box->SetEnabled(true);
      box->SetBackColor(colour::kWindow);
    }
    All_Delete.SetEnabled(true);
  }
  if (decimal >= 300) {
    if (major >= 3) SUM_MODE.AddItem(" 8/16bit");
    SUM_MODE.SetEnabled(true);
    SUM_MODE.SetBackColor(colour::kWindow);
  }
  if (decimal >= 370) {
    // When the stored save code is 00200000, Command10 stays disabled.
    if (Blk1(blk1::Def_Save_Code) != "00200000") Command10.SetEnabled(true);
    ld_chk.SetEnabled(true);
  }
}

void ParamTabs::Edit_Lists() {
  Label58.SetCaption("");
  Label59.SetCaption("");
  Label29.SetCaption(common::ByteToMoji(Blk1(blk1::Prm_Ver)));

  // What is stored here survives only where the fills below write nothing.
  const int n = platform::ReadIniInt("TGT_UART_BAUD", "TGT_UART_BAUD_NUM", 0, panel_.Ini_Path);
  // An INI index outside the rate table is ignored, and nothing is added for it.
  if (n >= 0 && n < static_cast<int>(kRateEntries)) {
    Rates.UART_Baud_Name[n] = "10400";
    Rates.UART_Baud_Code[n] = "0009";
    UART_Baud.AddItem(Rates.UART_Baud_Name[n]);
  }
  const int m = platform::ReadIniInt("TGT_CSI_BAUD", "TGT_CSI_BAUD_NUM", 0, panel_.Ini_Path);
  int k = m;
  // The two CSI names take consecutive slots from the INI index. For example, 5 places "1.25M" at
  // 5 and "850K" at 6, each with its own index as its code; an out-of-range slot is skipped, but
  // the index still advances.
  for (const char* name : {"1.25M", "850K"}) {
    if (k >= 0 && k < static_cast<int>(kRateEntries)) {
      Rates.CSI_Baud_Name[k] = name;
      Rates.CSI_Baud_Code[k] = Code4(k);
      CSI_Baud.AddItem(name);
    }
    ++k;
  }

  struct Mode {
    platform::ComboBox& box;
    std::initializer_list<const char*> items;
    Field field;
  };
  for (const Mode& mode : {Mode{BufferRAM_Init, {"KEEP", "CLEAR"}, blk1::BufferRAM_Init},
                           Mode{SUM_MODE, {" 8/ 8bit", "16/16bit", " 8/16bit"}, blk1::SUM_MODE},
                           Mode{Verify_MODE, {"FULL READ", "SUM READ"}, blk1::Verify_MODE}}) {
    Fill(mode.box, mode.items);
    // Reset_Window disables all three boxes, so a box is enabled here only if Module_Lists enabled
    // it for this module. Such a box shows its stored mode; any other box is enabled on entry 0.
    if (!mode.box.Enabled()) {
      mode.box.SetEnabled(true);
      mode.box.SetBackColor(colour::kWindow);
      mode.box.SetListIndex(0);
    } else {
      Select(mode.box, Dec_Code(Blk1(mode.field)));
    }
  }
}

void ParamTabs::Rate_Selection() {
  const RateInputs in{Edit_Selected(), Info(info::Module_Ver), Info(info::Pramble_Ver),
                      Blk1(blk1::Prm_Head)};
  CSI_Baud_Fill(Rates, CSI_Baud, in);
  UART_Baud_Fill(Rates, UART_Baud, in);
  struct Rate {
    platform::ComboBox& box;
    const std::array<std::string, kRateEntries>& names;
    Field field;
  };
  for (const Rate& r : {Rate{CSI_Baud, Rates.CSI_Baud_Name, blk1::CSI_Baud},
                        Rate{UART_Baud, Rates.UART_Baud_Name, blk1::UART_Baud}}) {
    // The stored rate code is read as a hexadecimal table index. For example, "0003" gives entry
    // 3; a code that does not parse gives -1.
    const int i = Hex_Value(Blk1(r.field)).value_or(-1);
    if (i < 0 || i >= static_cast<int>(kRateEntries)) {
      // A code without a table entry keeps the text the box has.
      r.box.SetEnabled(true);
      continue;
    }
    const bool known = !r.names[i].empty();
    // An index with no name shows entry 0's name, and the box is disabled so the stored code
    // cannot be changed from it.
    r.box.SetText(known ? r.names[i] : r.names[0]);
    r.box.SetEnabled(known);
  }
}

// Mode 1 locks the window down to the file-transfer services, and mode 2 turns them back on; any
// other mode changes nothing.
void ParamTabs::si_disp(int disp_mode) {
  const int firmware = Ver_Hex(Info(info::Pramble_Ver));
  if (disp_mode == 1) {
    for (platform::CommandButton* b : {&Command1, &HD_To_Save, &ALL_SEND, &CANCEL})
      b->SetEnabled(false);
    // Before Place_Param_Tabs there is no tab control, so the tab enables are skipped.
    if (tabs_)
      for (int t : {kTabBasic, kTabTarget1, kTabTarget2}) tabs_->SetTabEnabled(t, false);
    for (platform::CommandButton* b : {&FUNC91, &FUNC95, &FUNC_41, &FUNC_42}) b->SetEnabled(false);
    const bool dos = Dev_Kind_Char() == 'D';
    // Command4 and Command5 stay usable in mode 1 except on a kind-'D' device.
    Command4.SetEnabled(!dos);
    Command5.SetEnabled(!dos);
    FUNC_61.SetEnabled(false);
    FUNC_62.SetEnabled(false);
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             &BA_F5_F, &BA_F5_L, &Label31(0), &Label31(1), &Ram_disk_faddr, &Ram_disk_size,
             &Label32(0), &Label32(1), &Command2, &Command3, &panel_.Label_oFormat,
             &panel_.oFormat})
      c->SetEnabled(false);
  } else if (disp_mode == 2) {
    // FUNC91 and FUNC95 are re-enabled only for firmware below 0x1300; for later firmware they
    // keep their current state.
    if (firmware < 0x1300) {
      FUNC91.SetEnabled(true);
      FUNC95.SetEnabled(true);
    }
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             &FUNC_41, &FUNC_42, &Command4, &Command5, &FUNC_61, &FUNC_62, &BA_F5_F, &BA_F5_L,
             &Label31(0), &Label31(1)})
      c->SetEnabled(true);
    // The RAM-disk fields are enabled only from firmware 0x1229 on.
    const bool ram_disk = firmware >= 0x1229;
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             &Ram_disk_faddr, &Ram_disk_size, &Label32(0), &Label32(1)})
      c->SetEnabled(ram_disk);
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             &Command2, &Command3, &panel_.Label_oFormat, &panel_.oFormat})
      c->SetEnabled(true);
    // Without module information, Command4 and Command5 are switched back off after the general
    // enable above.
    if (!images_.ModInfo_Valid) {
      Command4.SetEnabled(false);
      Command5.SetEnabled(false);
    }
  }
}

}  // namespace params
