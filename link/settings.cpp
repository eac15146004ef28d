/*
 * Builds the link settings panel from named form controls and ties it to the settings file at
 * Ini_Path. The constructor sets captions, styles and event handlers, and Place_Link_Panel then
 * seats the controls on the link and transfer tabs. Init_Set reads the file into Host_Tables, the
 * per-list counts and the combo boxes; Comm_Init then shows each list's saved entry, and
 * Comm_Default_Set writes the current choices back. The three link options and the Comm_IF list
 * mirror each other and set the shared Comm_Type, enabling only the controls of the chosen link,
 * while Addr_List_Set keeps the address list newest first.
 */
#include "link/settings.h"

#include <algorithm>

#include "link/link.h"
#include "platform/ini.h"

namespace devlink {

// Each entry must end in a comma, so with count 3 the list "9600,19200,38400" yields "9600" and
// "19200" and returns 2: the third search finds no comma and stops the loop. A count of zero or
// less stores nothing.
std::size_t Split_Host_List(std::string_view list, int count, std::string* out,
                            std::size_t capacity) {
  std::size_t stored = 0;
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    std::size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) break;
    // Past capacity the loop still walks the commas but keeps nothing, so the return never exceeds
    // capacity.
    if (stored < capacity) out[stored++] = std::string(list.substr(pos, comma - pos));
    pos = comma + 1;
  }
  return stored;
}

// Each control is bound by the name passed with it; Label1 is a control array whose only element
// here is index 0.
LinkPanel::LinkPanel(platform::Form& form, common::ProgramState& state)
    : Comm_IF(form, "Comm_IF"),
      CommIF(form, "CommIF"),
      CommIF2(form, "CommIF2"),
      CommIF3(form, "CommIF3"),
      Frame16(form, "Frame16"),
      Label51(form, "Label51"),
      cmbAddress(form, "cmbAddress"),
      Label52(form, "Label52"),
      Port(form, "Port"),
      Frame24(form, "Frame24"),
      Label1(form, "Label1", {0}),
      Baud(form, "Baud"),
      Label5(form, "Label5"),
      Bit(form, "Bit"),
      Label6(form, "Label6"),
      StopB(form, "StopB"),
      Label7(form, "Label7"),
      Parity(form, "Parity"),
      Frame21(form, "Frame21"),
      ComPort(form, "ComPort"),
      P_NO_D(form, "P_NO_D"),
      Label_oFormat(form, "Label_oFormat"),
      oFormat(form, "oFormat"),
      form_(form),
      state_(state) {
  // The link list starts locked; Comm_IF_DropDown unlocks it and Comm_IF_Click locks it again
  // after a pick.
  Comm_IF.SetStyle(platform::ComboStyle::kDropDownList);
  Comm_IF.SetLocked(true);
  CommIF.SetCaption("RS232C");
  CommIF2.SetCaption("Ethernet");
  CommIF3.SetCaption("USB");
  Frame16.SetCaption(" Ethernet ");
  Label51.SetCaption("a.  Ethernet Address");
  Label52.SetCaption("b.  Port Number");
  // Four characters, the width that Port_LostFocus pads to.
  Port.SetMaxLength(4);
  Frame24.SetCaption(" RS232C ");
  Label1(0).SetCaption("a.   Baud Rate  (FUNC 7)                     bps");
  Label5.SetCaption("b.   Data Bits  (FUNC 7)                     bit");
  Label6.SetCaption("c.   Stop Bits  (FUNC 7)                     bit");
  Label7.SetCaption("d.   Parity  (FUNC 7)");
  for (platform::ComboBox* box : {&Baud, &Bit, &StopB, &Parity, &oFormat})
    box->SetStyle(platform::ComboStyle::kDropDownList);
  Frame21.SetCaption("  Serial Port No.");
  Label_oFormat.SetCaption("Object Data Format (FUNC 5)");

  Comm_IF.OnClick = [this] { Comm_IF_Click(); };
  Comm_IF.OnDropDown = [this] { Comm_IF_DropDown(); };
  CommIF.OnClick = [this] { CommIF_Click(); };
  CommIF2.OnClick = [this] { CommIF2_Click(); };
  CommIF3.OnClick = [this] { CommIF3_Click(); };
  Port.OnChange = [this] { Port_Change(); };
  Port.OnKeyPress = [this](int& key) { Port_KeyPress(key); };
  Port.OnLostFocus = [this] { Port_LostFocus(); };
  ComPort.OnClick = [this] {
    ComPort.SetToolTipText(ComPort.Text());
    // The owner's handler is optional; when it is empty only the tip is updated.
    if (ComPort_Click_Handler) ComPort_Click_Handler();
  };
  // A port may be a long device path: the label shows its head and tail,
  // and both show it whole as their tip.
  ComPort.OnChange = [this] { ComPort.SetToolTipText(ComPort.Text()); };
  P_NO_D.SetOneLine(true);
  P_NO_D.OnChange = [this] { P_NO_D.SetToolTipText(P_NO_D.Caption()); };
}

// Records the tab control so that Panel_Tabs stops returning null. The Ethernet frame sits above
// the RS232C frame at the left of the link tab, with the serial port frame to their right; only
// the format label and list go to the transfer tab.
void LinkPanel::Place_Link_Panel(platform::TabControl& tabs, int link_tab, int transfer_tab) {
  tabs_ = &tabs;
  Comm_IF.SetContainer(tabs, link_tab);
  Comm_IF.Move(240, 600, 1815, 315);
  CommIF.SetContainer(tabs, link_tab);
  CommIF.Move(2280, 600, 1170, 255);
  CommIF2.SetContainer(tabs, link_tab);
  CommIF2.Move(3480, 600, 1170, 255);
  CommIF3.SetContainer(tabs, link_tab);
  CommIF3.Move(4680, 600, 855, 255);

  Frame16.SetContainer(tabs, link_tab);
  Frame16.Move(240, 1080, 4575, 1215);
  Label51.SetContainer(Frame16);
  Label51.Move(240, 330, 1935, 255);
  cmbAddress.SetContainer(Frame16);
  cmbAddress.Move(2280, 300, 2055, 315);
  Label52.SetContainer(Frame16);
  Label52.Move(240, 750, 1935, 255);
  Port.SetContainer(Frame16);
  Port.Move(2280, 720, 735, 285);

  Frame24.SetContainer(tabs, link_tab);
  Frame24.Move(240, 2400, 4575, 2055);
  Label1(0).SetContainer(Frame24);
  Label1(0).Move(240, 330, 4095, 255);
  Baud.SetContainer(Frame24);
  Baud.Move(2460, 300, 1020, 315);
  Label5.SetContainer(Frame24);
  Label5.Move(240, 750, 4095, 255);
  Bit.SetContainer(Frame24);
  Bit.Move(2460, 720, 1020, 315);
  Label6.SetContainer(Frame24);
  Label6.Move(240, 1170, 4095, 255);
  StopB.SetContainer(Frame24);
  StopB.Move(2460, 1140, 1020, 315);
  Label7.SetContainer(Frame24);
  Label7.Move(240, 1590, 2055, 255);
  Parity.SetContainer(Frame24);
  Parity.Move(2460, 1560, 1020, 315);

  Frame21.SetContainer(tabs, link_tab);
  Frame21.Move(5040, 1080, 2175, 1215);
  ComPort.SetContainer(Frame21);
  ComPort.Move(240, 300, 1695, 315);
  P_NO_D.SetContainer(Frame21);
  P_NO_D.Move(240, 780, 1695, 255);

  Label_oFormat.SetContainer(tabs, transfer_tab);
  Label_oFormat.Move(240, 600, 2655, 255);
  oFormat.SetContainer(tabs, transfer_tab);
  oFormat.Move(3000, 570, 1695, 315);
}

// A missing key reads as 0, so a missing X_NUM gives an empty list.
int LinkPanel::Ini_Int(const char* section, const char* key) const {
  return platform::ReadIniInt(section, key, 0, Ini_Path);
}

// A missing key reads as "".
std::string LinkPanel::Ini_String(const char* section, const char* key) const {
  return platform::ReadIniString(section, key, "", Ini_Path);
}

// Reads three keys of one section: X_NUM for the entry count, X itself for the names and X_CODE
// for the codes. With HOST_BIT_NUM=2 and HOST_BIT="7,8," the names become "7" and "8", both are
// added to the box, and 2 is returned. The returned count covers the names only.
std::size_t LinkPanel::Fill_Table(const char* section, std::string* names, std::string* codes,
                                  std::size_t capacity, platform::ComboBox& box) {
  const std::string s(section);
  int n = Ini_Int(section, (s + "_NUM").c_str());
  std::size_t found = Split_Host_List(Ini_String(section, section), n, names, capacity);
  for (std::size_t i = 0; i < found; ++i) box.AddItem(names[i]);
  if (codes) Split_Host_List(Ini_String(section, (s + "_CODE").c_str()), n, codes, capacity);
  return found;
}

// Must run before Comm_Init, which indexes the tables with the counts set here. The address from
// the file is both shown and seeded as the list's first entry.
void LinkPanel::Init_Set() {
  F5_First = "00000000";
  F5_Last = "000000FF";
  state_.Comm_Type = static_cast<std::int16_t>(Ini_Int("TARGET_ADDRESS", "TARGET_ADDRESS_COMM"));
  Port.SetText(Ini_String("TARGET_ADDRESS", "TARGET_ADDRESS_PORT"));
  std::string address = Ini_String("TARGET_ADDRESS", "TARGET_ADDRESS");
  cmbAddress.SetText(address);
  cmbAddress.AddItem(address);
  HostTables& t = Host_Tables;
  // Each list has its own capacity: 21 baud rates, 37 ports and 6 for the rest; ports carry no
  // codes.
  Baud_Count = Fill_Table("HOST_BAUD", t.Baud_Name.data(), t.Baud_Code.data(), kBaudCapacity, Baud);
  Format_Count =
      Fill_Table("HOST_FORMAT", t.Format_Name.data(), t.Format_Code.data(), kListCapacity, oFormat);
  Bit_Count = Fill_Table("HOST_BIT", t.Bit_Name.data(), t.Bit_Code.data(), kListCapacity, Bit);
  Stop_Count =
      Fill_Table("HOST_STOP", t.Stop_Name.data(), t.Stop_Code.data(), kListCapacity, StopB);
  Parity_Count =
      Fill_Table("HOST_PARITY", t.Parity_Name.data(), t.Parity_Code.data(), kListCapacity, Parity);
  Port_Count = Fill_Table("HOST_PORT", t.Port_Name.data(), nullptr, kPortCapacity, ComPort);
  // Added after the file values, in the order RS232C, Ethernet, USB that the option buttons use.
  for (const char* kind : {"RS232C", "Ethernet", "USB"}) Comm_IF.AddItem(kind);
}

int LinkPanel::Def_Index(const char* section, std::size_t count) const {
  int def = Ini_Int(section, (std::string(section) + "_DEF").c_str());
  // An unselected list is written back as -1, and the file may be edited by
  // hand: anything outside the entries found means entry 0.
  if (def < 0 || static_cast<std::size_t>(def) >= count) return 0;
  return def;
}

void LinkPanel::Comm_Init() {
  const HostTables& t = Host_Tables;
  // Def_Index keeps each index below the count found, and every table has at least one slot, so
  // entry 0 is read even when a list is empty, which gives "".
  Baud.SetText(t.Baud_Name[Def_Index("HOST_BAUD", Baud_Count)]);
  oFormat.SetText(t.Format_Name[Def_Index("HOST_FORMAT", Format_Count)]);
  Bit.SetText(t.Bit_Name[Def_Index("HOST_BIT", Bit_Count)]);
  StopB.SetText(t.Stop_Name[Def_Index("HOST_STOP", Stop_Count)]);
  Parity.SetText(t.Parity_Name[Def_Index("HOST_PARITY", Parity_Count)]);
  std::string port = t.Port_Name[Def_Index("HOST_PORT", Port_Count)];
  // A command-line argument replaces the saved port, except on an automation start.
  if (!state_.Auto_Start && !Command_Line.empty()) port = Command_Line;
  ComPort.SetText(port);
  P_NO_D.SetCaption(port);
}

// Saves list positions, not names, so Comm_Init restores each entry by index; the file's lists
// must keep their order for that to hold.
void LinkPanel::Comm_Default_Set() {
  auto put = [this](const char* section, const char* key, const std::string& value) {
    platform::WriteIniString(section, key, value, Ini_Path);
  };
  put("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", std::to_string(state_.Comm_Type));
  put("TARGET_ADDRESS", "TARGET_ADDRESS", cmbAddress.Text());
  put("TARGET_ADDRESS", "TARGET_ADDRESS_PORT", Port.Text());
  put("HOST_BAUD", "HOST_BAUD_DEF", std::to_string(Baud.ListIndex()));
  put("HOST_FORMAT", "HOST_FORMAT_DEF", std::to_string(oFormat.ListIndex()));
  put("HOST_BIT", "HOST_BIT_DEF", std::to_string(Bit.ListIndex()));
  put("HOST_STOP", "HOST_STOP_DEF", std::to_string(StopB.ListIndex()));
  put("HOST_PARITY", "HOST_PARITY_DEF", std::to_string(Parity.ListIndex()));
  put("HOST_PORT", "HOST_PORT_DEF", std::to_string(ComPort.ListIndex()));
}

// Moves the current address to the head of the list, which holds at most kAddressListMax entries.
// With entries A, B, C and C typed, C is found at 2, A and B shift down one and C goes first,
// giving C, A, B. A new address is inserted at the head while the list has room; once the list is
// full, the shift starts from the last slot, so the oldest entry drops off.
void LinkPanel::Addr_List_Set() {
  const std::string a = cmbAddress.Text();
  const int count = cmbAddress.ListCount();
  int found = -1;
  // Only the first kAddressListMax entries are searched.
  for (int k = 0; k < std::min(count, kAddressListMax); ++k)
    if (cmbAddress.List(k) == a) {
      found = k;
      break;
    }
  if (found < 0 && count < kAddressListMax) {
    cmbAddress.AddItem(a, 0);
    return;
  }
  int from = found >= 0 ? found : kAddressListMax - 1;
  for (int j = from; j >= 1; --j) cmbAddress.SetList(j, cmbAddress.List(j - 1));
  cmbAddress.SetList(0, a);
  // Resets the text from the list head, which now holds the address.
  cmbAddress.SetText(cmbAddress.List(0));
}

void LinkPanel::Comm_IF_DropDown() { Comm_IF.SetLocked(false); }

// A text that matches none of the three kinds sets no option but still locks the list.
void LinkPanel::Comm_IF_Click() {
  const std::string kind = Comm_IF.Text();
  if (kind == "RS232C")
    CommIF.SetValue(true);
  else if (kind == "Ethernet")
    CommIF2.SetValue(true);
  else if (kind == "USB")
    CommIF3.SetValue(true);
  Comm_IF.SetLocked(true);
}

// The first group is the Ethernet address and port, the second the serial settings and port; USB
// passes false for both.
void LinkPanel::Enable_Groups(bool ethernet, bool serial) {
  for (platform::Control* c :
       std::initializer_list<platform::Control*>{&Frame16, &Label51, &Label52, &cmbAddress, &Port})
    c->SetEnabled(ethernet);
  for (platform::Control* c :
       std::initializer_list<platform::Control*>{&Frame24, &Frame21, &Label1(0), &Label5, &Label6,
                                                 &Label7, &ComPort, &Baud, &Bit, &StopB, &Parity})
    c->SetEnabled(serial);
}

// The list names the link the options chose; its own click then finds the
// option already on.
void LinkPanel::CommIF_Click() {
  state_.Comm_Type = kRs232c;
  Enable_Groups(false, true);
  Comm_IF.SetText("RS232C");
}

void LinkPanel::CommIF2_Click() {
  state_.Comm_Type = kEthernet;
  Enable_Groups(true, false);
  Comm_IF.SetText("Ethernet");
}

void LinkPanel::CommIF3_Click() {
  state_.Comm_Type = kUsb;
  Enable_Groups(false, false);
  Comm_IF.SetText("USB");
}

// Without a filter every key passes unchanged.
void LinkPanel::Port_KeyPress(int& key) {
  if (Port_Key_Filter) Port_Key_Filter(key);
}

// Left-pads with zeros and keeps the last four characters: "1F" becomes "001F", "12345" becomes
// "2345", and an empty box becomes "0000".
void LinkPanel::Port_LostFocus() {
  std::string padded = "00000000" + Port.Text();
  Port.SetText(padded.substr(padded.size() - 4));
}

}  // namespace devlink
