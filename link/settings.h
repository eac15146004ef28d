// The link panel of the main window's first tab and the link settings file
// Remote.ini behind it: the link type, the device address and port, the
// serial line lists with the codes the programmer stores them under, and the
// most-recent-first address list.
//
// The panel's controls belong to the main window, which sits above the link
// subsystem; the window derives from LinkPanel so that it holds them as its
// own members, and hands the panel the tab control they sit on.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/state.h"
#include "platform/forms.h"

namespace devlink {

inline constexpr std::size_t kBaudCapacity = 21;
inline constexpr std::size_t kListCapacity = 6;
inline constexpr std::size_t kPortCapacity = 37;
inline constexpr int kAddressListMax = 8;

// The host tables, filled once from Remote.ini; entries not found stay "".
struct HostTables {
  std::array<std::string, kBaudCapacity> Baud_Name, Baud_Code;
  std::array<std::string, kListCapacity> Format_Name, Format_Code;
  std::array<std::string, kListCapacity> Bit_Name, Bit_Code;
  std::array<std::string, kListCapacity> Stop_Name, Stop_Code;
  std::array<std::string, kListCapacity> Parity_Name, Parity_Code;
  std::array<std::string, kPortCapacity> Port_Name;
};

// Splits up to count comma-terminated entries of list into out; a text
// after the last comma is not an entry, entries beyond out's size are
// dropped. Returns how many entries were stored.
std::size_t Split_Host_List(std::string_view list, int count, std::string* out,
                            std::size_t capacity);

class LinkPanel {
 public:
  explicit LinkPanel(platform::Form& form, common::ProgramState& state);
  LinkPanel(const LinkPanel&) = delete;
  LinkPanel& operator=(const LinkPanel&) = delete;

  // Puts the controls on their tabs: the link tab and the transfer tab.
  void Place_Link_Panel(platform::TabControl& tabs, int link_tab, int transfer_tab);
  // The tab control the panel sits on (null before Place_Link_Panel).
  platform::TabControl* Panel_Tabs() const { return tabs_; }
  platform::Form& Panel_Form() const { return form_; }

  void Init_Set();
  void Comm_Init();
  void Comm_Default_Set();
  void Addr_List_Set();

  void Comm_IF_Click();
  void Comm_IF_DropDown();
  void CommIF_Click();
  void CommIF2_Click();
  void CommIF3_Click();
  void Port_Change() {}
  void Port_KeyPress(int& key);
  void Port_LostFocus();

  // The full path of Remote.ini, set by the owner before the load.
  std::filesystem::path Ini_Path;
  // The program's command-line argument ("" when none).
  std::string Command_Line;
  // The key filter of the port box (hex digits), set by the owner.
  std::function<void(int& key)> Port_Key_Filter;
  // Runs on a pick in ComPort (the link opening sets it).
  std::function<void()> ComPort_Click_Handler;

  // Bounds of the buffer edit window; Init_Set gives them their first values.
  std::string F5_First, F5_Last;

  HostTables Host_Tables;
  // Entries actually found per list, for the range of the X_DEF indexes.
  std::size_t Baud_Count = 0, Format_Count = 0, Bit_Count = 0, Stop_Count = 0, Parity_Count = 0,
              Port_Count = 0;

  platform::ComboBox Comm_IF;
  platform::OptionButton CommIF;
  platform::OptionButton CommIF2;
  platform::OptionButton CommIF3;
  platform::Frame Frame16;
  platform::Label Label51;
  platform::ComboBox cmbAddress;
  platform::Label Label52;
  platform::TextBox Port;
  platform::Frame Frame24;
  platform::ControlArray<platform::Label> Label1;
  platform::ComboBox Baud;
  platform::Label Label5;
  platform::ComboBox Bit;
  platform::Label Label6;
  platform::ComboBox StopB;
  platform::Label Label7;
  platform::ComboBox Parity;
  platform::Frame Frame21;
  platform::ComboBox ComPort;
  platform::Label P_NO_D;
  platform::Label Label_oFormat;
  platform::ComboBox oFormat;

 private:
  int Ini_Int(const char* section, const char* key) const;
  std::string Ini_String(const char* section, const char* key) const;
  std::size_t Fill_Table(const char* section, std::string* names, std::string* codes,
                         std::size_t capacity, platform::ComboBox& box);
  // X_DEF of the section, entry 0 when it is outside the entries found.
  int Def_Index(const char* section, std::size_t count) const;
  void Enable_Groups(bool ethernet, bool serial);

  platform::Form& form_;
  common::ProgramState& state_;
  platform::TabControl* tabs_ = nullptr;
};

}  // namespace devlink
