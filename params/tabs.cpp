/*
 * Builds the parameter window's tab pages. The constructor binds each control to the form by name,
 * sets captions, styles and input lengths, and wires the edit handlers; Place_Param_Tabs, called
 * later with the window's tab control, remembers it, wires the buttons and moves every control
 * onto its tab page or into its frame, in twips. The *_disp methods and folder_disp enable button
 * groups from flags, and iEdit_set records that a parameter was edited and on which tab.
 */
#include "params/tabs.h"

#include <cstdio>

namespace params {

namespace {

using platform::ComboStyle;

// The value is cut to its low byte and written as two upper-case hex digits: 10 gives "0A", 300
// gives "2C".
std::string Hex2(int v) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v) & 0xFFu);
  return buf;
}

// One caption per row of the byte grid on tab 3, in row order, shown to the left of that row's
// sixteen boxes.
constexpr const char* kRowLabels[kFunc8Rows] = {
    "0C0:", "0D0:", "0E0:", "0F0:", "140:", "600:", "610:", "620:", "630:"};

// Twips: a text line, a box and a button.
constexpr int kLine = 255;
// Boxes are taller than text lines, so a caption beside a box is placed 30 twips lower than the
// box, as the rows helper and the grid rows do.
constexpr int kBox = 315;
constexpr int kButtonH = 375;

}  // namespace

// Each control is looked up on the form by the name given here; those given a count are indexed
// from 0 below, as in Label_Group(g). exec_si is bound with {1}, and only exec_si(1) is used in
// this file.
ParamTabs::ParamTabs(platform::Form& form, devlink::LinkPanel& panel, common::ProgramState& state,
                     ParamImages& images, DeviceLists& lists)
    : ALL_SEND(form, "ALL_SEND"),
      CANCEL(form, "CANCEL"),
      HD_To_Save(form, "HD_To_Save"),
      Frame_Module(form, "Frame_Module"),
      Label_CNT_CD(form, "Label_CNT_CD"),
      CNT_CD(form, "CNT_CD"),
      Label_MP_NM(form, "Label_MP_NM"),
      MP_NM(form, "MP_NM"),
      Label_MCU_NM(form, "Label_MCU_NM"),
      MCU_NM(form, "MCU_NM"),
      Label_C_module(form, "Label_C_module"),
      C_module(form, "C_module"),
      Label_Ver(form, "Label_Ver"),
      Label58(form, "Label58"),
      Label59(form, "Label59"),
      Label29(form, "Label29"),
      Label61(form, "Label61"),
      Label62(form, "Label62"),
      Frame_C_file(form, "Frame_C_file"),
      C_file(form, "C_file"),
      Frame_PC_file(form, "Frame_PC_file"),
      PC_file(form, "PC_file"),
      Label_F5(form, "Label_F5"),
      F_F5_F(form, "F_F5_F"),
      F_F5_L(form, "F_F5_L"),
      Label_F0(form, "Label_F0"),
      F_F0_F(form, "F_F0_F"),
      F_F0_L(form, "F_F0_L"),
      Label_Verify(form, "Label_Verify"),
      Verify_MODE(form, "Verify_MODE"),
      Command1(form, "Command1"),
      Command2(form, "Command2"),
      Command3(form, "Command3"),
      FUNC_93(form, "FUNC_93"),
      FUNC91(form, "FUNC91"),
      FUNC95(form, "FUNC95"),
      Label_MCU_Type(form, "Label_MCU_Type"),
      MCU_Type(form, "MCU_Type"),
      Label_TVcc(form, "Label_TVcc"),
      TVcc(form, "TVcc"),
      Label_D6(form, "Label_D6"),
      F_D6_F(form, "F_D6_F"),
      F_D6_S(form, "F_D6_S"),
      Frame10(form, "Frame10"),
      Label_G_STS(form, "Label_G_STS"),
      Label_G_BSZ(form, "Label_G_BSZ"),
      Label_Group(form, "Label_Group", blk1::kGroups),
      G_STS(form, "G_STS", blk1::kGroups),
      G_BSZ(form, "G_BSZ", blk1::kGroups),
      Label_Freq(form, "Label_Freq"),
      MCU_Freq(form, "MCU_Freq"),
      Label_OPMD(form, "Label_OPMD"),
      MCU_OPMD(form, "MCU_OPMD"),
      Label_WDT(form, "Label_WDT"),
      WDT(form, "WDT"),
      Frame_D1(form, "Frame_D1"),
      FUNC_D1(form, "FUNC_D1", 2),
      Frame_D7(form, "Frame_D7"),
      FUNC_D7(form, "FUNC_D7", 4),
      Label_UART(form, "Label_UART"),
      UART_Baud(form, "UART_Baud"),
      Label_CSI(form, "Label_CSI"),
      CSI_Baud(form, "CSI_Baud"),
      Label_BufInit(form, "Label_BufInit"),
      BufferRAM_Init(form, "BufferRAM_Init"),
      Label_SUM(form, "Label_SUM"),
      SUM_MODE(form, "SUM_MODE"),
      FUNC8_Col(form, "FUNC8_Col", 16),
      FUNC8_Row(form, "FUNC8_Row", kFunc8Rows),
      FUNC8_1(form, "FUNC8_1", kFunc8Boxes),
      FUNC8_1_CHR(form, "FUNC8_1_CHR", kFunc8Rows),
      Frame28(form, "Frame28"),
      M_list(form, "M_list"),
      M_exchange(form, "M_exchange"),
      M_create(form, "M_create"),
      M_delete(form, "M_delete"),
      M_copy(form, "M_copy"),
      Frame29(form, "Frame29"),
      R_list(form, "R_list"),
      R_load(form, "R_load"),
      R_save(form, "R_save"),
      R_purge(form, "R_purge"),
      R_all_del(form, "R_all_del"),
      Frame27(form, "Frame27"),
      cm_format(form, "cm_format", 2),
      Frame2(form, "Frame2"),
      FUNC_61(form, "FUNC_61"),
      FUNC_62(form, "FUNC_62"),
      Frm_CM(form, "Frm_CM"),
      Command6(form, "Command6"),
      Command10(form, "Command10"),
      Frame20(form, "Frame20"),
      FUNC_41(form, "FUNC_41"),
      FUNC_42(form, "FUNC_42"),
      ld_chk(form, "ld_chk"),
      Frame26(form, "Frame26"),
      Label_DOS(form, "Label_DOS"),
      Command4(form, "Command4"),
      Command5(form, "Command5"),
      Command13(form, "Command13", 2),
      All_Delete(form, "All_Delete"),
      Frame22(form, "Frame22"),
      Label31(form, "Label31", 2),
      BA_F5_F(form, "BA_F5_F"),
      BA_F5_L(form, "BA_F5_L"),
      Label32(form, "Label32", 2),
      Ram_disk_faddr(form, "Ram_disk_faddr"),
      Ram_disk_size(form, "Ram_disk_size"),
      Frame30(form, "Frame30"),
      Command14(form, "Command14", 6),
      frmLog(form, "frmLog"),
      cmdSaveLog(form, "cmdSaveLog"),
      cmdSaveAllLog(form, "cmdSaveAllLog"),
      cmdPurgeLog(form, "cmdPurgeLog"),
      cmdPurgeAllLog(form, "cmdPurgeAllLog"),
      cmdTime(form, "cmdTime"),
      cmdLogSetting(form, "cmdLogSetting"),
      cmdProbeSelect(form, "cmdProbeSelect"),
      cmdDIOFilter(form, "cmdDIOFilter"),
      cmdSystemTime(form, "cmdSystemTime"),
      Command11(form, "Command11"),
      exec_si(form, "exec_si", {1}),
      file_load(form, "file_load"),
      file_save(form, "file_save"),
      Frame7(form, "Frame7"),
      Frame23(form, "Frame23"),
      Frame9(form, "Frame9"),
      Frame11(form, "Frame11"),
      Frame14(form, "Frame14"),
      Frame15(form, "Frame15"),
      form_(form),
      panel_(panel),
      state_(state),
      images_(images),
      lists_(lists) {
  // Only captions, styles and lengths are set here; nothing is positioned until Place_Param_Tabs
  // runs.
  ALL_SEND.SetCaption("OK");
  CANCEL.SetCaption("Cancel");
  HD_To_Save.SetCaption("Save to HD");

  Frame_Module.SetCaption(" Control Module ");
  Label_CNT_CD.SetCaption("MODEL CODE");
  Label_MP_NM.SetCaption("MCU PACK No.");
  Label_MCU_NM.SetCaption("MCU TYPE");
  Label_C_module.SetCaption("Current Pramble Module");
  Label_Ver.SetCaption("Version  (Module / Firmware / Parameter)");
  Label61.SetCaption("Control Module Battery");
  // Label62 gets no caption; its back colour is what stands beside the battery caption.
  Label62.SetBackColor(colour::kGreen);
  Frame_C_file.SetCaption("Current File (FUNC F4)");
  Frame_PC_file.SetCaption("File List");
  Frame7.SetCaption("Buffer Area (FUNC F5)");
  Frame23.SetCaption("File Operation");
  Frame11.SetCaption("Data Communication");
  Frame14.SetCaption("Specific Parameter for this Control Module (FUNC 8X)");
  Label_F0.SetCaption("Device Function Area (FUNC 0)");
  Label_Verify.SetCaption("Verify Mode");
  Command1.SetCaption("10KEY");
  Command2.SetCaption("Store Block");
  Command3.SetCaption("Clear Buffer");
  FUNC_93.SetCaption("Buffer SUM");
  FUNC91.SetCaption("Beep (FUNC 91)");
  FUNC95.SetCaption("    Tone Control      (FUNC 95)");

  Label_MCU_Type.SetCaption("MCU Type (FUNC D8)");
  // Input lengths: 20 characters for the MCU type, 3 for the threshold and the WDT period, 5 for
  // the clock and 4 for the operation mode.
  MCU_Type.SetMaxLength(20);
  Label_TVcc.SetCaption("TVcc Threshold (FUNC D3)  V");
  TVcc.SetMaxLength(3);
  Frame9.SetCaption("Flash ROM (FUNC D6)");
  // The frames carry these captions.
  Label_D6.SetVisible(false);
  Label_F5.SetVisible(false);
  Frame10.SetCaption("ROM Block Configuration");
  Label_G_STS.SetCaption("Start Address");
  Label_G_BSZ.SetCaption("Block Size (byte)");
  for (int g = 0; g < blk1::kGroups; ++g)
    Label_Group(g).SetCaption("Group " + std::to_string(g + 1));
  Label_Freq.SetCaption("MCU Clock Frequency (FUNC DF)  MHz");
  MCU_Freq.SetMaxLength(5);
  Label_OPMD.SetCaption("MCU Operation Mode (FUNC D4)");
  MCU_OPMD.SetMaxLength(4);
  Label_WDT.SetCaption("WDT Clock Period          (FUNC D5)                   [ms]");
  WDT.SetMaxLength(3);
  Frame_D1.SetCaption("Interface(FUNC D1)");
  FUNC_D1(0).SetCaption("UART");
  FUNC_D1(1).SetCaption("CSI");
  Frame_D7.SetCaption("Channel No.(FUNC D7)");
  for (int i = 0; i < 4; ++i) FUNC_D7(i).SetCaption(std::to_string(i));
  Label_UART.SetCaption("UART Baud Rate (FUNC D2)");
  Label_CSI.SetCaption("CSI Baud Rate     (FUNC D9)");
  Label_BufInit.SetCaption("BufferRAM Initialize Mode (FUNC 9A)");
  Label_SUM.SetCaption("SUM Check Mode (FUNC 9C)");
  // The list style limits these boxes to the entries filled into them, so a value is chosen, not
  // typed.
  for (platform::ComboBox* box : {&Verify_MODE, &UART_Baud, &CSI_Baud, &BufferRAM_Init, &SUM_MODE})
    box->SetStyle(ComboStyle::kDropDownList);
  // Addresses and sizes take up to eight characters, the width of the eight-hex-digit addresses
  // kept in ParamImages.
  for (platform::TextBox* box : {&F_F5_F, &F_F5_L, &F_F0_F, &F_F0_L, &F_D6_F, &F_D6_S, &BA_F5_F,
                                 &BA_F5_L, &Ram_disk_faddr, &Ram_disk_size})
    box->SetMaxLength(8);
  for (int g = 0; g < blk1::kGroups; ++g) {
    G_STS(g).SetMaxLength(8);
    G_BSZ(g).SetMaxLength(8);
  }

  // Column headers 00 to 0F, one per byte column of the grid.
  for (int c = 0; c < 16; ++c) FUNC8_Col(c).SetCaption(Hex2(c));
  for (int r = 0; r < kFunc8Rows; ++r) {
    FUNC8_Row(r).SetCaption(kRowLabels[r]);
    // A fixed-pitch font gives each character of a row's preview the same width.
    FUNC8_1_CHR(r).SetFontName("Courier New");
  }
  // Each byte box takes two characters, one byte in hex; box 16 × r + c is row r, column c.
  for (int i = 0; i < kFunc8Boxes; ++i) FUNC8_1(i).SetMaxLength(2);

  Frame28.SetCaption("Current Module File List");
  M_exchange.SetCaption("Select");
  M_create.SetCaption("Create");
  M_delete.SetCaption("Delete");
  M_copy.SetCaption("Copy");
  Frame29.SetCaption("Control File List");
  R_load.SetCaption("Copy (Load)");
  R_save.SetCaption("Copy (Save)");
  R_purge.SetCaption("File Purge");
  R_all_del.SetCaption("All File Purge");
  Frame27.SetCaption("Compact Module Format");
  cm_format(0).SetCaption("FAT16");
  cm_format(1).SetCaption("FAT32");

  Frame2.SetCaption("Parameter Table");
  FUNC_61.SetCaption("Load Parameter");
  FUNC_62.SetCaption("Save Parameter");
  Frm_CM.SetCaption("Control Module");
  Command6.SetCaption("Load Definition Program");
  Command10.SetCaption("Save Definition Program");
  Frame20.SetCaption("Object Data");
  FUNC_41.SetCaption("Load Object Data");
  FUNC_42.SetCaption("Save Object Data");
  ld_chk.SetCaption("Download Data Check");
  Frame26.SetCaption("Bundle File");
  Label_DOS.SetCaption("To and From DOS Area");
  Command4.SetCaption("Copy File (Load)");
  Command5.SetCaption("Copy File (Save)");
  Command13(0).SetCaption("Purge File");
  Command13(1).SetCaption("Purge All File");
  All_Delete.SetCaption("Purge All File");
  Frame22.SetCaption("Buffer Area (FUNC F5)");
  Frame15.SetCaption("BufferRAM");
  Label31(0).SetCaption("First");
  Label31(1).SetCaption("Last");
  Label32(0).SetCaption("RAM DISK Area (FUNC FB)  First");
  Label32(1).SetCaption("Size");
  Frame30.SetCaption("Pramble Folder");
  Command14(0).SetCaption("Select QIM folder");
  Command14(1).SetCaption("Create QIM folder");
  Command14(2).SetCaption("Delete QIM folder");
  Command14(3).SetCaption("Copy QIM folder");
  Command14(4).SetCaption("Load QIM folder");
  Command14(5).SetCaption("Save QIM folder");
  frmLog.SetCaption("Log File");
  cmdSaveLog.SetCaption("Save Log File");
  cmdSaveAllLog.SetCaption("Save All Log Files");
  cmdPurgeLog.SetCaption("Purge Log File");
  cmdPurgeAllLog.SetCaption("Purge All Log Files");
  cmdTime.SetCaption("   Time Settings     (FUNC CA2)");
  cmdLogSetting.SetCaption("    Log Settings     (FUNC CA0)");
  cmdProbeSelect.SetCaption(" Probe Select Settings    (FUNC CD0)");
  cmdDIOFilter.SetCaption("      DIO  Filter        (FUNC CD1)");
  cmdSystemTime.SetCaption("SystemTime");
  Command11.SetCaption("Univ_Cmd");
  exec_si(1).SetCaption("Execute QMN");
  file_load.SetCaption("Load File   (FUNC F1)");
  file_save.SetCaption("Save File   (FUNC F2)");

  // The tool tip repeats the current file name, so it can be read whole where the label's width
  // cuts it off.
  C_file.OnChange = [this] { C_file.SetToolTipText(C_file.Caption()); };
  // The edit handlers are wired last, after every caption and length is set.
  Wire_Edit_Handlers();
}

bool ParamTabs::Edit_Selected() const {
  // A set hook decides alone; without one the shared Edit_Mode must be 1.
  return hooks_.Edit_Selected ? hooks_.Edit_Selected() : state_.Edit_Mode == 1;
}

void ParamTabs::Place_Param_Tabs(platform::TabControl& tabs) {
  // Kept for iEdit_set, which records tab 0 until this has run.
  tabs_ = &tabs;
  Wire_Buttons();
  static constexpr const char* kCaptions[] = {"Basic Operation", "Parameter Table 1",
                                              "Parameter Table 2", "CF Card Infomation",
                                              "File Transfer"};
  // kCaptions is indexed by t - 1, so kTabBasic to kTabTransfer must number 1 up to 5 in this
  // order; tab 0 keeps whatever caption it already has.
  for (int t = kTabBasic; t <= kTabTransfer; ++t) tabs.SetTabCaption(t, kCaptions[t - 1]);

  // Places a control straight on a tab page, in the tab control's coordinates.
  auto on = [&](platform::Control& c, int tab, int left, int top, int width, int height) {
    c.SetContainer(tabs, tab);
    c.Move(left, top, width, height);
  };
  // Places a control inside a frame; left and top then count from the frame's corner, so the
  // control moves with its frame.
  auto in = [](platform::Control& c, platform::Control& frame, int left, int top, int width,
               int height) {
    c.SetContainer(frame);
    c.Move(left, top, width, height);
  };

  // Below the tab control, right-aligned.
  const int below = tabs.Top() + tabs.Height() + 120;
  const int right = tabs.Left() + tabs.Width();
  // The three buttons end 120 twips short of the tab control's right edge: CANCEL spans right -
  // 1455 to right - 120, ALL_SEND right - 2940 to right - 1605, HD_To_Save right - 4500 to right -
  // 3045.
  HD_To_Save.Move(right - 4500, below, 1455, kButtonH);
  ALL_SEND.Move(right - 2940, below, 1335, kButtonH);
  CANCEL.Move(right - 1455, below, 1335, kButtonH);

  // Tab 1: the module on the left, the current file in the middle, the
  // device functions on the right (the window's own frames), the areas and
  // settings buttons below.
  on(Frame_Module, kTabBasic, 240, 480, 4335, 2895);
  // Rows 360 twips apart: the four caption and value pairs at 300, 660, 1020 and 1380, the version
  // caption at 1740, its three value labels at 2040 and the battery row at 2460, all inside the
  // 2895-twip frame.
  int y = 300;
  for (auto [label, value] :
       {std::pair{&Label_CNT_CD, &CNT_CD}, std::pair{&Label_MP_NM, &MP_NM},
        std::pair{&Label_MCU_NM, &MCU_NM}, std::pair{&Label_C_module, &C_module}}) {
    in(*label, Frame_Module, 120, y, 2295, kLine);
    in(*value, Frame_Module, 2460, y, 1755, kLine);
    y += 360;
  }
  in(Label_Ver, Frame_Module, 120, y, 4095, kLine);
  y += 300;
  in(Label58, Frame_Module, 240, y, 1095, kLine);
  in(Label59, Frame_Module, 1440, y, 1095, kLine);
  in(Label29, Frame_Module, 2640, y, 1575, kLine);
  y += 420;
  in(Label61, Frame_Module, 120, y, 2175, kLine);
  in(Label62, Frame_Module, 2400, y, 495, kLine);

  on(Frame_C_file, kTabBasic, 4800, 480, 3975, 615);
  in(C_file, Frame_C_file, 120, 270, 3735, kLine);
  on(Frame_PC_file, kTabBasic, 4800, 1155, 3975, 1455);
  in(PC_file, Frame_PC_file, 120, 270, 3735, 1095);
  on(Frame7, kTabBasic, 240, 3420, 2895, 675);
  // Label_F5 is hidden and shrunk to 15 twips at the frame's corner, so it takes no room.
  in(Label_F5, Frame7, 120, 0, 15, 15);
  in(F_F5_F, Frame7, 120, 270, 1275, 285);
  in(F_F5_L, Frame7, 1500, 270, 1275, 285);
  on(Label_F0, kTabBasic, 240, 4230, 2895, kLine);
  on(F_F0_F, kTabBasic, 3240, 4200, 1095, 285);
  on(F_F0_L, kTabBasic, 4440, 4200, 1095, 285);
  on(Label_Verify, kTabBasic, 240, 4620, 2895, kLine);
  on(Verify_MODE, kTabBasic, 3240, 4590, 1575, kBox);
  on(Command1, kTabBasic, 3360, 3480, 1335, kButtonH);
  on(FUNC_93, kTabBasic, 5640, 4170, 1455, kButtonH);
  on(FUNC91, kTabBasic, 7200, 4170, 1695, kButtonH);
  on(FUNC95, kTabBasic, 5640, 4545, 3255, kButtonH);
  on(Frame23, kTabBasic, 4800, 2640, 4215, 1455);
  in(file_load, Frame23, 120, 270, 1935, 495);
  in(file_save, Frame23, 2160, 270, 1935, 495);
  in(All_Delete, Frame23, 2160, 855, 1935, 495);

  // Tab 2: the single fields on the left, the block table on the right.
  struct Row {
    platform::Label* label;
    platform::Control* field;
    int left;
    int width;
  };
  // Places each row 390 twips below the last, its caption 30 lower than its field, and returns the
  // top for whatever follows.
  auto rows = [&](std::initializer_list<Row> list, int top) {
    for (const Row& r : list) {
      // A caption with its unit after a gap holds its field in the gap.
      on(*r.label, kTabTarget1, 240, top + 30, r.label == &Label_WDT ? 4935 : 3615, kLine);
      on(*r.field, kTabTarget1, r.left, top, r.width, kBox);
      top += 390;
    }
    return top;
  };
  // MCU_Type at 540 and TVcc at 930 leave 1320 for the flash frame; the next rows start 780 lower,
  // at 2100, 2490 and 2880, leaving 3270 for Frame11; the last two rows go 1980 below that, at
  // 5250 and 5640.
  y = rows({{&Label_MCU_Type, &MCU_Type, 3900, 2175}, {&Label_TVcc, &TVcc, 3900, 495}}, 540);
  on(Frame9, kTabTarget1, 240, y, 4575, 675);
  in(Label_D6, Frame9, 120, 0, 15, 15);
  in(F_D6_F, Frame9, 120, 270, 1095, kBox);
  in(F_D6_S, Frame9, 1320, 270, 1095, kBox);
  y = rows({{&Label_Freq, &MCU_Freq, 3900, 735},
            {&Label_OPMD, &MCU_OPMD, 3900, 615},
            // In the gap its caption leaves before the unit.
            {&Label_WDT, &WDT, 3480, 495}},
           y + 780);
  on(Frame11, kTabTarget1, 240, y, 6975, 1875);
  in(Frame_D1, Frame11, 120, 270, 2055, 615);
  in(FUNC_D1(0), Frame_D1, 120, 270, 900, kLine);
  in(FUNC_D1(1), Frame_D1, 1080, 270, 900, kLine);
  in(Frame_D7, Frame11, 2280, 270, 2655, 615);
  // Channel buttons are 615 twips apart, so channel 3 starts at 120 + 1845 = 1965.
  for (int i = 0; i < 4; ++i) in(FUNC_D7(i), Frame_D7, 120 + 615 * i, 270, 555, kLine);
  in(Label_UART, Frame11, 120, 1050, 3375, kLine);
  in(UART_Baud, Frame11, 3540, 1020, 1335, kBox);
  in(Label_CSI, Frame11, 120, 1440, 3375, kLine);
  in(CSI_Baud, Frame11, 3540, 1410, 1335, kBox);
  rows({{&Label_BufInit, &BufferRAM_Init, 3900, 1335}, {&Label_SUM, &SUM_MODE, 3900, 1335}},
       y + 1980);

  // The block table stands right of the fields; group g's row is at 600 + 320 × g, so group index
  // 2 sits at 1240.
  on(Frame10, kTabTarget1, 7440, 420, 4575, 5160);
  in(Label_G_STS, Frame10, 1080, 240, 1455, kLine);
  in(Label_G_BSZ, Frame10, 2640, 240, 1815, kLine);
  for (int g = 0; g < blk1::kGroups; ++g) {
    const int gy = 600 + 320 * g;
    in(Label_Group(g), Frame10, 120, gy + 30, 915, kLine);
    in(G_STS(g), Frame10, 1080, gy, 1215, 285);
    in(G_BSZ(g), Frame10, 2640, gy, 1215, 285);
  }

  // Tab 3: nine rows of sixteen byte boxes with their preview.
  on(Frame14, kTabTarget2, 240, 480, 9135, 4695);
  // Column c sits at 720 + 390 × c, so column 15 spans 6570 to 6915, ahead of the preview at 7020;
  // row r sits at 660 + 450 × r, so row 8 is at 4260.
  for (int c = 0; c < 16; ++c) in(FUNC8_Col(c), Frame14, 720 + 390 * c, 300, 345, kLine);
  for (int r = 0; r < kFunc8Rows; ++r) {
    const int ry = 660 + 450 * r;
    in(FUNC8_Row(r), Frame14, 120, ry + 30, 555, kLine);
    for (int c = 0; c < 16; ++c) in(FUNC8_1(16 * r + c), Frame14, 720 + 390 * c, ry, 345, 285);
    in(FUNC8_1_CHR(r), Frame14, 7020, ry + 30, 1935, kLine);
  }

  // Tab 4: the card format frame with the module and control file lists.
  on(Frame27, kTabCard, 240, 480, 9615, 4575);
  // Each list has its buttons in a column beside it, the module list's at 3240 and the control
  // list's at 7920, each button 480 twips below the one before.
  in(Frame28, Frame27, 120, 300, 3015, 3495);
  in(M_list, Frame28, 120, 300, 2775, 3015);
  y = 300;
  for (platform::CommandButton* b : {&M_exchange, &M_create, &M_delete, &M_copy}) {
    in(*b, Frame27, 3240, y, 1335, kButtonH);
    y += 480;
  }
  in(Frame29, Frame27, 4800, 300, 3015, 3495);
  in(R_list, Frame29, 120, 300, 2775, 3015);
  y = 300;
  for (platform::CommandButton* b : {&R_load, &R_save, &R_purge, &R_all_del}) {
    in(*b, Frame27, 7920, y, 1575, kButtonH);
    y += 480;
  }
  in(cm_format(0), Frame27, 120, 3960, 1335, kButtonH);
  in(cm_format(1), Frame27, 1560, 3960, 1335, kButtonH);

  // Tab 5: three columns of button groups under the object format row,
  // stretched across the tab so the captions fit.
  auto W = [](int twips) { return twips * 27 / 20; };
  const int bw = 1335;
  const int tall = 555;  // two lines of a caption
  on(Frame2, kTabTransfer, W(240), 1020, W(2895), 735);
  in(FUNC_61, Frame2, W(120), 270, W(bw), kButtonH);
  in(FUNC_62, Frame2, W(1500), 270, W(bw), kButtonH);
  on(Frm_CM, kTabTransfer, W(240), 1800, W(2895), 915);
  in(Command6, Frm_CM, W(120), 270, W(bw), tall);
  in(Command10, Frm_CM, W(1500), 270, W(bw), tall);
  on(Frame20, kTabTransfer, W(240), 2760, W(2895), 1095);
  in(FUNC_41, Frame20, W(120), 270, W(bw), kButtonH);
  in(FUNC_42, Frame20, W(1500), 270, W(bw), kButtonH);
  in(ld_chk, Frame20, W(120), 720, W(2655), kLine);
  on(Frame26, kTabTransfer, W(240), 3900, W(2895), 1515);
  in(Label_DOS, Frame26, W(120), 270, W(2655), kLine);
  in(Command4, Frame26, W(120), 570, W(bw), kButtonH);
  in(Command5, Frame26, W(1500), 570, W(bw), kButtonH);
  in(Command13(0), Frame26, W(120), 1020, W(bw), kButtonH);
  in(Command13(1), Frame26, W(1500), 1020, W(bw), kButtonH);

  // The second column of tab 5: the buffer and RAM disk frame above the log frame.
  on(Frame15, kTabTransfer, W(3240), 1020, W(2775), 2355);
  in(Frame22, Frame15, W(120), 270, W(2535), 675);
  in(Label31(0), Frame22, W(120), 300, W(375), kLine);
  in(BA_F5_F, Frame22, W(520), 270, W(815), 285);
  in(Label31(1), Frame22, W(1380), 300, W(375), kLine);
  in(BA_F5_L, Frame22, W(1760), 270, W(745), 285);
  in(Label32(0), Frame15, W(120), 1020, W(2535), kLine);
  in(Ram_disk_faddr, Frame15, W(120), 1290, W(1095), 285);
  in(Label32(1), Frame15, W(1290), 1320, W(375), kLine);
  in(Ram_disk_size, Frame15, W(1710), 1290, W(975), 285);
  in(Command2, Frame15, W(120), 1770, W(1215), kButtonH);
  in(Command3, Frame15, W(1470), 1770, W(1215), kButtonH);
  on(frmLog, kTabTransfer, W(3240), 3480, W(2775), 1455);
  in(cmdSaveLog, frmLog, W(120), 270, W(bw - 120), tall);
  in(cmdSaveAllLog, frmLog, W(1380), 270, W(bw - 120), tall);
  in(cmdPurgeLog, frmLog, W(120), 855, W(bw - 120), tall);
  in(cmdPurgeAllLog, frmLog, W(1380), 855, W(bw - 120), tall);

  on(Frame30, kTabTransfer, W(6120), 480, W(2775), 2070);
  // Two columns and three rows: i % 2 picks the column and i / 2 the row, so button 3 sits W(1440)
  // = 1944 across and 870 down.
  for (int i = 0; i < 6; ++i)
    in(Command14(i), Frame30, W(120 + 1320 * (i % 2)), 270 + 600 * (i / 2), W(1215), tall);

  // Tab 0: the device settings buttons sit on the tab itself, right of the
  // window's check and time-out buttons.
  y = 1080;
  // Four buttons at x 9720, 720 twips apart, with tops at 1080, 1800, 2520 and 3240.
  for (platform::CommandButton* b : {&cmdTime, &cmdLogSetting, &cmdProbeSelect, &cmdDIOFilter}) {
    on(*b, 0, 9720, y, 2295, 615);
    y += 720;
  }

  // Outside the tabs, in the row under the window's own buttons.
  exec_si(1).Move(1320, below + 600, 1695, kButtonH);
  Command11.Move(3105, below + 600, 1335, kButtonH);
  cmdSystemTime.Move(4530, below + 600, 1335, kButtonH);
}

void ParamTabs::iEdit_set() {
  state_.Para_Edit = 1;
  // Without a placed tab control the edit is recorded on tab 0.
  state_.Para_Edit_Tab = static_cast<std::int16_t>(tabs_ ? tabs_->Tab() : 0);
}

void ParamTabs::folder_disp(int disp0, int disp1, int disp2, int disp3, int disp4, int disp5) {
  // Each flag enables one of the six folder buttons, and any nonzero value counts as on.
  Command14(0).SetEnabled(disp0 != 0);
  Command14(1).SetEnabled(disp1 != 0);
  Command14(2).SetEnabled(disp2 != 0);
  const int sel = tree_.Selected();
  // Only a node whose index is above 0 and whose image is "pramble" counts as a selection.
  const bool pramble = sel > 0 && tree_.Image(sel) == "pramble";
  // Copy also needs a current module name and either that selection or storage model 2.
  Command14(3).SetEnabled(disp3 != 0 && !C_module.Caption().empty() &&
                          (pramble || images_.Dev_Gen == 2));
  // Load and save need Pramble_Ver read as hex to reach 0x1270: "1265" leaves them off and "1270"
  // turns them on; 8000 or more reads negative as a signed 16-bit number and also leaves them off.
  const bool new_firmware = Ver_Hex(Info(info::Pramble_Ver)) >= 0x1270;
  Command14(4).SetEnabled(new_firmware && disp4 != 0);
  Command14(5).SetEnabled(new_firmware && disp5 != 0);
}

void ParamTabs::obj_disp(int disp) {
  // Only 0 and 1 are acted on, 1 enabling and 0 disabling; any other value leaves the buttons as
  // they are.
  if (disp != 0 && disp != 1) return;
  for (platform::Control* c :
       std::initializer_list<platform::Control*>{&FUNC_41, &FUNC_42, &ld_chk})
    c->SetEnabled(disp == 1);
}

void ParamTabs::bdl_disp(int disp) {
  // Same rule as obj_disp, for the four bundle-file buttons.
  if (disp != 0 && disp != 1) return;
  for (platform::Control* c : std::initializer_list<platform::Control*>{
           &Command4, &Command5, &Command13(0), &Command13(1)})
    c->SetEnabled(disp == 1);
}

void ParamTabs::prm_disp(int disp) {
  // Same rule, for loading and saving the parameter table.
  if (disp != 0 && disp != 1) return;
  FUNC_61.SetEnabled(disp == 1);
  FUNC_62.SetEnabled(disp == 1);
}

void ParamTabs::def_disp(int disp) {
  // Same rule, for loading and saving the definition program.
  if (disp != 0 && disp != 1) return;
  Command6.SetEnabled(disp == 1);
  Command10.SetEnabled(disp == 1);
}

}  // namespace params
