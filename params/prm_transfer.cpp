#include "params/prm_transfer.h"

#include <filesystem>
#include <utility>

#include "common/hexname.h"
#include "common/messages.h"
#include "common/text.h"
#include "params/display.h"
#include "params/kept_over_cut.h"

namespace params {

namespace {

constexpr const char* kFileName = "File Name ?";
// The host link codes: the first 28 characters of block 1's line 12.
constexpr std::size_t kHostCodesLine = 12;
constexpr std::size_t kHostCodesChars = 28;

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

template <std::size_t N>
void Pick(platform::ComboBox& box, const std::array<std::string, N>& names, int index) {
  if (index >= 0 && index < static_cast<int>(N)) box.SetText(names[index]);
}

// Puts the first 66 characters of each line into its slot of a received-line
// buffer, leaving the slot's last two characters as they were.
template <std::size_t N>
void Store_Lines(FixedText& buffer, const std::array<std::string, N>& lines) {
  for (std::size_t i = 0; i < N; ++i)
    buffer.Assign(i * kLineChars, kPrmLineText, lines[i].substr(0, kPrmLineText));
}

}  // namespace

std::string Join_Host_Path(const std::string& folder, const std::string& name) {
  if (name.starts_with('/')) return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool Names_Folder(const std::string& name) { return name.ends_with('/'); }

bool Has_Extension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

PrmTransfer::PrmTransfer(devlink::Link& link, devlink::LinkOpening& opening,
                         devlink::LinkPanel& panel, ParamTabs& tabs, TableReceiver& receiver,
                         DeviceLists& lists, const GrLst& groups, ParamImages& images,
                         platform::MessageBoxService& boxes)
    : link_(link),
      opening_(opening),
      panel_(panel),
      tabs_(tabs),
      receiver_(receiver),
      lists_(lists),
      groups_(groups),
      images_(images),
      boxes_(boxes),
      state_(link.state()) {}

// ---------------------------------------------------------------- save ---

bool PrmTransfer::Save_File(const std::string& path) {
  if (state_.Func_Name == "HD to Save") {
    if (state_.Edit_Mode != 0) {
      tabs_.D_Set_ITF();
      tabs_.D_Set_Basic();
      tabs_.D_Set_Tgt1();
      tabs_.D_Set_Tgt2();
      tabs_.D_Set_Apl();
      tabs_.D_Set_Trsf();
    } else if (const platform::TabControl* tabs = panel_.Panel_Tabs()) {
      tabs_.D_Set_Tab(tabs->Tab());
    }
  }
  SendBuf_Make(images_);
  return Para_Save_HD(path, images_, state_, boxes_, Save_Options) == 1;
}

int PrmTransfer::HD_To_Save(PrmDialog& dlg) {
  dlg.Set_Text1_Text(common::Trim(dlg.Text1_Text()));

  if (Automation()) {
    const int check = services_.COMM_TEST_GO();
    // A check a break cut said nothing of the link: nothing is saved.
    if (common::Cut(state_)) {
      state_.Com_Err_Msg = common::msg::kTimeOut01;
      dlg.Unload_Dialog();
      return 0;
    }
    if (check == 2) state_.Comm_Err = 1;
    if (check == 3) return 0;
    if (link_.Reset_ESC() == 1) {
      dlg.Set_Text1_Text(state_.Com_Path);
      const bool saved = Save_File(state_.Com_Path);
      if (saved) state_.Func_Name.clear();
      dlg.Unload_Dialog();
      return saved ? 1 : 0;
    }
    if (state_.Err_Msg == common::msg::kNotConnected01) state_.Err_Msg = common::msg::kTimeOut00;
    state_.Com_Err_Msg = state_.Err_Msg;
    dlg.Unload_Dialog();
    return 0;
  }

  if (dlg.Text1_Text().empty() || Names_Folder(dlg.Text1_Text())) {
    boxes_.Show(kFileName, platform::kMbCritical, "File Save");
    return 0;
  }
  if (!Has_Extension(dlg.Text1_Text())) dlg.Set_Text1_Text(dlg.Text1_Text() + ".PRM");
  const std::string path = Join_Host_Path(dlg.Dir1_Path(), dlg.Text1_Text());
  if (!Para_Save_Target_Ok(path, state_, boxes_)) return 0;
  if (Exists(path) &&
      boxes_.Show(path + "\rOver Write ?", platform::kMbOkCancel + platform::kMbExclamation,
                  "File Save") != platform::kIdOk)
    return 0;

  if (state_.Edit_Mode != 0) {
    // No step of this road asks the device, so none learns of a cut for it.
    if (common::Cut(state_)) {
      state_.Err_Msg = common::msg::kTimeOut01;
      boxes_.Show(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
      return 0;
    }
    if (!Save_File(path)) return 0;
    panel_.Panel_Form().SetCaption("Edit Mode / " + path);
    state_.Func_Name.clear();
    dlg.Unload_Dialog();
    return 1;
  }
  if (link_.Reset_ESC() == 1) {
    if (!Save_File(path)) return 0;
    state_.Func_Name.clear();
    dlg.Unload_Dialog();
    return 1;
  }
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  boxes_.Show(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
  return 0;
}

// ------------------------------------------------------------ download ---

int PrmTransfer::Download_Failed(PrmDialog& dlg) {
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  std::string text =
      lists_.List_Full_Msg.empty() ? state_.Err_Msg : std::exchange(lists_.List_Full_Msg, {});
  if (Automation()) {
    state_.Com_Err_Msg = std::move(text);
    dlg.Unload_Dialog();
  } else {
    boxes_.Show(text, platform::kMbExclamation, "Movra ERROR");
  }
  receiver_.No_Info_Read = false;
  return 0;
}

int PrmTransfer::Download_Refused(PrmDialog& dlg, const std::string& text, const std::string& title,
                                  int style) {
  receiver_.No_Info_Read = false;
  if (Automation()) {
    state_.Com_Err_Msg = text;
    dlg.Unload_Dialog();
  } else {
    boxes_.Show(text, style, title);
  }
  return 0;
}

void PrmTransfer::Panel_From_Codes(const std::string& line12) {
  auto code = [&line12](Field f) {
    const std::size_t pos = f.first_char() - kHostCodesLine * kLineData;
    return Dec_Code(line12.substr(pos, f.chars()));
  };
  const devlink::HostTables& host = panel_.Host_Tables;
  Pick(panel_.Baud, host.Baud_Name, code(blk1::Baud));
  Pick(panel_.Bit, host.Bit_Name, code(blk1::Bit) - 7);
  Pick(panel_.StopB, host.Stop_Name, code(blk1::StopB));
  Pick(panel_.Parity, host.Parity_Name, code(blk1::Parity));
}

int PrmTransfer::FUNC61_EXECUTE(PrmDialog& dlg) {
  const bool automation = Automation();
  if (automation && images_.Dev_Gen == 2) {
    receiver_.No_Drive_Scan = true;
    const int check = services_.COMM_TEST_GO();
    state_.Exec_Code = common::op::parameter_download;
    receiver_.No_Drive_Scan = false;
    // A check a break cut said nothing of the link: the download ends here.
    if (common::Cut(state_)) return Download_Failed(dlg);
    if (check == 2) state_.Comm_Err = 1;
    if (check == 2 || check == 3) dlg.Unload_Dialog();
  }

  dlg.Set_Text1_Text(automation ? state_.Com_Path : common::Trim(dlg.Text1_Text()));
  if (dlg.Text1_Text().empty()) {
    if (automation)
      state_.Com_Err_Msg = common::msg::kFileNotFound;
    else
      boxes_.Show(kFileName, platform::kMbCritical, "File Send");
    return 0;
  }
  if (link_.Reset_ESC() != 1) return Download_Failed(dlg);

  const std::string path =
      automation ? dlg.Text1_Text() : Join_Host_Path(dlg.Dir1_Path(), dlg.Text1_Text());
  if (!Exists(path)) {
    if (automation) {
      state_.Com_Err_Msg = common::msg::kFileNotFound;
      dlg.Unload_Dialog();
    } else {
      boxes_.Show(kFileName, platform::kMbCritical, "File Send");
    }
    return 0;
  }

  receiver_.No_Info_Read = true;
  // Over RS-232C the tables are read before the send and shown after it: a
  // download cut, refused or failed in between leaves them as it found them.
  KeptOverCut kept(state_, images_, lists_, KeptOverCut::Over::kFailure);
  const std::string saved_codes = images_.SendBuf1[kHostCodesLine].substr(0, kHostCodesChars);
  if (state_.Comm_Type != devlink::kEthernet && !receiver_.Para_Rcv()) return Download_Failed(dlg);

  const PrmLines file = Prm_Read_Lines(path);
  if (file.fault == PrmFault::kUnreadable) {
    if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kFileAccessError;
    return Download_Failed(dlg);
  }
  if (file.fault != PrmFault::kNone)
    return Download_Refused(dlg, common::msg::kDownloadUnmatching, "File Send",
                            platform::kMbCritical);

  // The file's lines by slot; a slot the file leaves empty would upload
  // whatever the buffer held before, so every slot the device takes must
  // be filled.
  std::array<std::string, kPrmMaxLines> image;
  for (std::size_t i = 0; i < file.lines.size(); ++i) image[i] = file.lines[i];
  const bool second_block = images_.Dev_Gen == 1 || images_.Dev_Gen == 2;
  const std::size_t needed = second_block ? kPrmMaxLines : kBlockLines;
  for (std::size_t i = 0; i < needed; ++i)
    if (image[i].empty())
      return Download_Refused(dlg, common::msg::kDownloadUnmatching, "File Send",
                              platform::kMbCritical);

  const std::string device_name = images_.Prm_Blk1.Get(blk1::Cm_Name);
  const std::string file_name = image[1].substr(8, blk1::Cm_Name.chars());
  if (file_name != device_name && !groups_.InGroup(device_name, file_name)) {
    return Download_Refused(dlg, automation ? common::msg::kIrregular : kIrregularParameters,
                            "File Send", platform::kMbExclamation);
  }

  std::array<std::string, kBlockLines> send1, send2;
  for (std::size_t i = 0; i < kBlockLines; ++i) {
    send1[i] = image[i];
    send2[i] = image[kBlockLines + i];
  }
  // The device's own module name goes in, so a file of a group member
  // becomes a table of the device's module.
  send1[1] = Param_Line_Make(image[1].substr(0, 8) + device_name + image[1].substr(48, 16));

  // The tables change only once the device has taken the new one.
  images_.SendBuf1 = send1;
  if (second_block) images_.SendBuf2 = send2;
  if (!services_.Para_Send()) {
    receiver_.No_Info_Read = false;
    dlg.Unload_Dialog();
    return 0;
  }
  // The device took the table: from here the tables are its word.
  kept.Whole();
  Store_Lines(images_.Rcv_Lines1, send1);
  if (second_block) Store_Lines(images_.Rcv_Lines2, send2);

  if (!automation) {
    state_.Para_Edit = 0;
    tabs_.Para_Set();
    tabs_.CRT_Set();
    tabs_.CRTset_ITF();
  }

  const std::string& line12 = send1[kHostCodesLine];
  if (line12.substr(0, kHostCodesChars) != saved_codes && state_.Comm_Type == devlink::kRs232c) {
    // The window path has just shown the new codes on the panel; an
    // automation run must take them too, or the port reopens with the old
    // settings while the device has switched.
    if (automation) Panel_From_Codes(line12);
    panel_.Comm_Default_Set();
    opening_.Com_Chg_Send("U7\rU\r");
    if (std::string text; !link_.Door(text)) {
      if (automation)
        state_.Com_Err_Msg = text;
      else
        boxes_.Show(text, platform::kMbCritical, "Movra ERROR");
      link_.Reset_ESC();
      if (automation) dlg.Unload_Dialog();
      receiver_.No_Info_Read = false;
      return 0;
    }
    if (platform::SerialPort* port = link_.PDQComm1()) port->Close();
    if (opening_.Comm_Init_Set() != 1) return Download_Failed(dlg);
  }

  state_.Para_Edit = 0;
  dlg.Unload_Dialog();
  receiver_.No_Info_Read = false;
  return 1;
}

// --------------------------------------------------------- offline load ---

int PrmTransfer::prm_load_execute(PrmDialog& dlg) {
  dlg.Set_Text1_Text(common::Trim(dlg.Text1_Text()));
  if (dlg.Text1_Text().empty()) {
    boxes_.Show(kFileName, platform::kMbCritical, "Parameter File Load");
    return 0;
  }
  const std::string path = Join_Host_Path(dlg.Dir1_Path(), dlg.Text1_Text());
  if (!Exists(path)) {
    boxes_.Show(kFileName, platform::kMbCritical, "Parameter File Load");
    return 0;
  }
  state_.Com_Err_Msg.clear();

  // Every record is read and checked before anything is stored, so a
  // refused file leaves the tables and the generation as they were.
  const PrmRecords file = Prm_Read_Records(path);
  switch (file.fault) {
    case PrmFault::kNone:
      break;
    case PrmFault::kWrongSum:
      boxes_.Show("Wrong File", platform::kMbCritical, "Error");
      return 0;
    case PrmFault::kUnreadable:
      if (!Exists(path)) {
        boxes_.Show(kFileName, platform::kMbCritical, "ERROR");
        return 0;
      }
      [[fallthrough]];
    default:
      boxes_.Show(kIrregularParameters, platform::kMbExclamation, "File Open");
      return 0;
  }

  images_.Dev_Gen = file.Dev_Gen;
  for (std::size_t i = 0; i < file.records.size(); ++i) {
    FixedText& buffer = i < kBlockLines ? images_.Rcv_Lines1 : images_.Rcv_Lines2;
    buffer.Assign((i % kBlockLines) * kLineChars, kPrmLineText,
                  file.records[i].substr(0, kPrmLineText));
  }

  panel_.Panel_Form().SetCaption("Edit Mode / " + path);
  tabs_.Para_Set();
  tabs_.CRT_Set();
  state_.Para_Edit = 0;
  state_.Edit_Mode = 1;
  dlg.Unload_Dialog();
  return 1;
}

}  // namespace params
