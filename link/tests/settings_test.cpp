// The link panel and Remote.ini: reading at start, writing back, the address
// list and the panel's handlers.
#include "link/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "link/tests/panel_form.h"
#include "platform/ini.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/link_bench.h"

namespace {

using linktest::PanelForm;

// Copies the box's entries in list order so a whole list can be compared in one EXPECT_EQ; an
// empty box gives an empty vector.
std::vector<std::string> Items(const platform::ComboBox& box) {
  std::vector<std::string> out;
  for (int i = 0; i < box.ListCount(); ++i) out.push_back(box.List(i));
  return out;
}

// Each test gets a virtual loop, scripted message boxes, a form registry on both, fresh program
// state and a temporary folder that holds Remote.ini.
class PanelTest : public ::testing::Test {
 protected:
  // Writes the text as Remote.ini, makes a panel in the fixture's registry over that file and runs
  // the panel's Load on it.
  PanelForm& Load(const std::string& ini_text) {
    linktest::WriteText(ini, ini_text);
    PanelForm& f = linktest::MakePanel(forms, state, ini);
    f.Load();
    return f;
  }

  // Members are built in declaration order, so loop and boxes exist before forms is built from
  // them, and dir exists before ini is built from dir.path().
  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  platform::ScriptedMessageBoxes boxes;
  platform::FormRegistry forms{*loop, boxes};
  common::ProgramState state;
  testsupport::LinkTempDir dir;
  std::filesystem::path ini = dir.path() / "Remote.ini";
};

// Rules shown: a name counts only when a comma ends it, so the unterminated 38400 is dropped. At
// most count names are kept and at most capacity. A count of 0 or below gives none. Empty names
// between commas are kept. n is how many slots were filled.
TEST(SplitHostList, TakesCommaTerminatedEntriesWithinCountAndCapacity) {
  struct Case {
    const char* what;
    const char* list;
    int count;
    std::size_t capacity;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"no comma after the last name", "9600,19200,38400", 3, 21, {"9600", "19200"}},
      {"count smaller than the list", "1,2,3,4,5,", 2, 21, {"1", "2"}},
      {"count 0", "1,2,", 0, 21, {}},
      {"empty names between commas", ",,x,", 3, 21, {"", "", "x"}},
      {"longer than the table", "a,b,c,d,e,f,g,h,", 8, 6, {"a", "b", "c", "d", "e", "f"}},
      {"count beyond the names", "a,b,", 5, 6, {"a", "b"}},
      {"negative count", "a,b,", -3, 6, {}},
  };
  for (const Case& c : cases) {
    // 21 slots cover the largest capacity any case passes; only the first n are compared.
    std::string out[21];
    std::size_t n = devlink::Split_Host_List(c.list, c.count, out, c.capacity);
    EXPECT_EQ(std::vector<std::string>(out, out + n), c.want) << c.what;
  }
}

// Init_Set keeps the port text as stored ("1F", no padding). Each code table is indexed like its
// name list, so Baud_Code[2] belongs to the third baud entry.
TEST_F(PanelTest, InitSetFillsTablesBoxesAndLinkType) {
  PanelForm& f = Load(linktest::kSampleIni);
  f.Init_Set();
  EXPECT_EQ(state.Comm_Type, devlink::kEthernet);
  EXPECT_EQ(f.Port.Text(), "1F");
  EXPECT_EQ(f.cmbAddress.Text(), "127.0.0.1");
  EXPECT_EQ(Items(f.cmbAddress), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(Items(f.Baud), (std::vector<std::string>{"9600", "19200", "38400"}));
  EXPECT_EQ(f.Host_Tables.Baud_Code[2], "0002");
  EXPECT_EQ(f.Host_Tables.Bit_Code[1], "0008");
  EXPECT_EQ(f.Host_Tables.Format_Code[1], "0060");
  EXPECT_EQ(Items(f.ComPort), (std::vector<std::string>{"1", "2", "/dev/ttyUSB0"}));
  EXPECT_EQ(Items(f.Comm_IF), (std::vector<std::string>{"RS232C", "Ethernet", "USB"}));
  EXPECT_EQ(f.F5_First, "00000000");
  EXPECT_EQ(f.F5_Last, "000000FF");
}

// With no ini file, Init_Set and Comm_Init reset the link type from 2 to 0. The address list holds
// one empty entry, and the baud list is empty with nothing selected.
TEST_F(PanelTest, MissingFileGivesNoLinkAndOneEmptyAddress) {
  PanelForm& f = linktest::MakePanel(forms, state, dir.path() / "absent.ini");
  state.Comm_Type = 2;
  f.Init_Set();
  f.Comm_Init();
  EXPECT_EQ(state.Comm_Type, 0);
  EXPECT_EQ(Items(f.cmbAddress), std::vector<std::string>{""});
  EXPECT_EQ(f.Baud.ListCount(), 0);
  EXPECT_EQ(f.Baud.ListIndex(), -1);
  EXPECT_EQ(f.Port.Text(), "");
}

TEST_F(PanelTest, DefaultIndexOutsideTheListSelectsEntryZero) {
  struct Case {
    const char* def_line;
    int want;
  };
  // Only an index from 0 to HOST_BAUD_NUM-1 is used. -1, 3 (equal to the count), 99, a non-number
  // or a missing line all select entry 0.
  const Case cases[] = {{"HOST_BAUD_DEF=2\n", 2}, {"HOST_BAUD_DEF=-1\n", 0},
                        {"HOST_BAUD_DEF=3\n", 0}, {"HOST_BAUD_DEF=99\n", 0},
                        {"HOST_BAUD_DEF=x\n", 0}, {"", 0}};
  for (const Case& c : cases) {
    platform::FormRegistry registry(*loop, boxes);
    linktest::WriteText(ini, std::string("[HOST_BAUD]\nHOST_BAUD_NUM=3\n"
                                         "HOST_BAUD=9600,19200,38400,\n") +
                                 c.def_line);
    PanelForm& f = linktest::MakePanel(registry, state, ini);
    f.Init_Set();
    f.Comm_Init();
    EXPECT_EQ(f.Baud.ListIndex(), c.want) << c.def_line;
  }
}

// 30 baud names keep 21, so Baud_Name[20] is 1200*21 = 25200. 40 ports keep 37 and 9 bit entries
// keep 6. The defaults then fall outside the kept entries (baud 25 > 20, port 39 > 36), so both
// select entry 0, and port entry 0 is "1".
TEST_F(PanelTest, OverlongListsKeepTheirFirstEntries) {
  std::string names, ports;
  for (int i = 0; i < 30; ++i) names += std::to_string(1200 * (i + 1)) + ",";
  for (int i = 1; i <= 40; ++i) ports += std::to_string(i) + ",";
  PanelForm& f = Load("[HOST_BAUD]\nHOST_BAUD_NUM=30\nHOST_BAUD=" + names +
                      "\nHOST_BAUD_DEF=25\n[HOST_PORT]\nHOST_PORT_NUM=40\nHOST_PORT=" + ports +
                      "\nHOST_PORT_DEF=39\n[HOST_BIT]\nHOST_BIT_NUM=9\nHOST_BIT=1,2,3,4,5,6,7,8,9,"
                      "\nHOST_BIT_CODE=1,2,3,4,5,6,7,8,9,\n");
  f.Init_Set();
  f.Comm_Init();
  EXPECT_EQ(f.Baud.ListCount(), 21);
  EXPECT_EQ(f.Host_Tables.Baud_Name[20], "25200");
  EXPECT_EQ(f.ComPort.ListCount(), 37);
  EXPECT_EQ(f.Bit.ListCount(), 6);
  EXPECT_EQ(f.Host_Tables.Bit_Code[5], "6");
  EXPECT_EQ(f.Baud.ListIndex(), 0);
  EXPECT_EQ(f.ComPort.Text(), "1");
}

TEST_F(PanelTest, SerialPortFromCommandLineOnlyInAnInteractiveStart) {
  // The command line's port "5" is used only when Auto_Start is false. In automation the ini
  // default "2" stays, and P_NO_D's caption follows the chosen port.
  for (bool automation : {false, true}) {
    platform::FormRegistry registry(*loop, boxes);
    linktest::WriteText(ini, linktest::kSampleIni);
    PanelForm& f = linktest::MakePanel(registry, state, ini);
    state.Auto_Start = automation;
    f.Command_Line = "5";
    f.Init_Set();
    f.Comm_Init();
    EXPECT_EQ(f.ComPort.Text(), automation ? "2" : "5");
    EXPECT_EQ(f.P_NO_D.Caption(), automation ? "2" : "5");
  }
}

// Comm_Default_Set writes the panel's selections back to the ini and leaves keys it does not set,
// such as the baud list and TGT_UART_BAUD_NUM, as they were. A reload into new state then shows
// the RS232C option, the address, the port, baud index 2 = 38400, parity index 1 = ODD and port
// index 2 = /dev/ttyUSB0.
TEST_F(PanelTest, DefaultSetWritesThePanelKeepsOtherKeysAndSurvivesAReload) {
  PanelForm& f = Load(linktest::kSampleIni);
  f.Init_Set();
  f.Comm_Init();
  f.CommIF.SetValue(true);
  f.cmbAddress.SetText("127.0.0.5");
  f.Port.SetText("2710");
  f.Baud.SetListIndex(2);
  f.Parity.SetListIndex(1);
  f.ComPort.SetListIndex(2);
  f.Comm_Default_Set();

  EXPECT_EQ(platform::ReadIniString("HOST_BAUD", "HOST_BAUD", "", ini), "9600,19200,38400,");
  EXPECT_EQ(platform::ReadIniString("TGT_UART_BAUD", "TGT_UART_BAUD_NUM", "", ini), "9");
  EXPECT_EQ(platform::ReadIniString("HOST_BAUD", "HOST_BAUD_DEF", "", ini), "2");

  platform::FormRegistry registry(*loop, boxes);
  common::ProgramState again;
  PanelForm& g = linktest::MakePanel(registry, again, ini);
  g.Init_Set();
  g.Comm_Init();
  EXPECT_EQ(again.Comm_Type, devlink::kRs232c);
  EXPECT_EQ(g.cmbAddress.Text(), "127.0.0.5");
  EXPECT_EQ(g.Port.Text(), "2710");
  EXPECT_EQ(g.Baud.Text(), "38400");
  EXPECT_EQ(g.Bit.Text(), "8");
  EXPECT_EQ(g.Parity.Text(), "ODD");
  EXPECT_EQ(g.ComPort.Text(), "/dev/ttyUSB0");
}

// An unselected list has index -1, which is written as is; reading it back falls under the
// out-of-range rule, so entry 0 is selected.
TEST_F(PanelTest, UnselectedListIsWrittenAsMinusOneAndReadBackAsEntryZero) {
  PanelForm& f = Load(linktest::kSampleIni);
  f.Init_Set();
  f.Comm_Default_Set();  // nothing selected yet
  EXPECT_EQ(platform::ReadIniString("HOST_BIT", "HOST_BIT_DEF", "", ini), "-1");
  f.Comm_Init();
  EXPECT_EQ(f.Bit.ListIndex(), 0);
}

// Addr_List_Set puts the box text first. If the text is already in the list, it is removed from
// its old place. If not, it is added at the top and a list of eight drops its last entry. Matching
// is case-sensitive, so "host" is added beside "Host". The box text is left as typed.
TEST_F(PanelTest, AddressListMovesTheCurrentAddressToTheTop) {
  struct Case {
    const char* what;
    std::vector<std::string> list;
    std::string text;
    std::vector<std::string> want;
  };
  // Eight entries, the full length these cases use.
  const std::vector<std::string> full = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
  const Case cases[] = {
      {"found at 3 of 5", {"a0", "a1", "a2", "a3", "a4"}, "a3", {"a3", "a0", "a1", "a2", "a4"}},
      {"already on top", {"a0", "a1"}, "a0", {"a0", "a1"}},
      {"new, room left", {"a0", "a1"}, "n", {"n", "a0", "a1"}},
      {"new, list full", full, "n", {"n", "a0", "a1", "a2", "a3", "a4", "a5", "a6"}},
      {"found last of a full list", full, "a7", {"a7", "a0", "a1", "a2", "a3", "a4", "a5", "a6"}},
      {"case matters", {"Host", "x"}, "host", {"host", "Host", "x"}},
  };
  for (const Case& c : cases) {
    platform::FormRegistry registry(*loop, boxes);
    PanelForm& f = linktest::MakePanel(registry, state, ini);
    for (const std::string& e : c.list) f.cmbAddress.AddItem(e);
    f.cmbAddress.SetText(c.text);
    f.Addr_List_Set();
    EXPECT_EQ(Items(f.cmbAddress), c.want) << c.what;
    EXPECT_EQ(f.cmbAddress.Text(), c.text) << c.what;
  }
}

// Port_LostFocus pads on the left with zeros to four characters: "7" gives "0007" and an empty box
// gives "0000".
TEST_F(PanelTest, PortIsPaddedToFourDigitsOnLeaving) {
  const std::pair<const char*, const char*> cases[] = {
      {"7", "0007"}, {"1F", "001F"}, {"", "0000"}, {"2710", "2710"}};
  PanelForm& f = Load(linktest::kSampleIni);
  for (auto [typed, want] : cases) {
    f.Port.SetText(typed);
    f.Port_LostFocus();
    EXPECT_EQ(f.Port.Text(), want) << typed;
  }
  // Program-set text is cut to the box's four characters first.
  f.Port.SetText("12345");
  f.Port_LostFocus();
  EXPECT_EQ(f.Port.Text(), "1234");
}

// Port_Key_Filter sees each typed key by reference; setting it to 0 drops it, so 'x' is lost and
// '1' is kept.
TEST_F(PanelTest, PortKeysGoThroughTheOwnersFilter) {
  PanelForm& f = Load(linktest::kSampleIni);
  f.Port_Key_Filter = [](int& key) { key = key == 'x' ? 0 : key; };
  f.Show();
  f.Port.SetText("");
  f.Port.UserFocus();
  f.Port.UserKeyPress('x');
  f.Port.UserKeyPress('1');
  EXPECT_EQ(f.Port.Text(), "1");
}

// CommIF sets type 2 and enables the serial group only. CommIF2 sets type 1 with the Ethernet
// group only. CommIF3 sets type 3 with both groups off. The cases run in turn on one panel, so
// each also checks that the previous group was turned off.
TEST_F(PanelTest, OptionsSetTheLinkTypeAndEnableItsGroup) {
  struct Case {
    void (devlink::LinkPanel::*handler)();
    int type;
    bool ethernet, serial;
  };
  const Case cases[] = {{&devlink::LinkPanel::CommIF_Click, 2, false, true},
                        {&devlink::LinkPanel::CommIF2_Click, 1, true, false},
                        {&devlink::LinkPanel::CommIF3_Click, 3, false, false}};
  PanelForm& f = Load(linktest::kSampleIni);
  for (const Case& c : cases) {
    (f.*c.handler)();
    EXPECT_EQ(state.Comm_Type, c.type);
    for (platform::Control* e : std::initializer_list<platform::Control*>{
             &f.Frame16, &f.Label51, &f.Label52, &f.cmbAddress, &f.Port})
      EXPECT_EQ(e->Enabled(), c.ethernet) << e->Name() << " type " << c.type;
    for (platform::Control* s : std::initializer_list<platform::Control*>{
             &f.Frame24, &f.Frame21, &f.Label1(0), &f.Label5, &f.Label6, &f.Label7, &f.ComPort,
             &f.Baud, &f.Bit, &f.StopB, &f.Parity})
      EXPECT_EQ(s->Enabled(), c.serial) << s->Name() << " type " << c.type;
  }
}

// The link-type list stays locked until dropped down. A choice turns on the matching option (0 is
// CommIF/RS232C, 2 is CommIF3/USB), sets the link type and locks the list again.
TEST_F(PanelTest, LinkTypeListTurnsOnItsOptionAndLocksAgain) {
  PanelForm& f = Load(linktest::kSampleIni);
  f.Init_Set();
  f.Show();
  EXPECT_TRUE(f.Comm_IF.Locked());
  f.Comm_IF.UserDropDown();
  EXPECT_FALSE(f.Comm_IF.Locked());
  f.Comm_IF.UserSelect(0);
  EXPECT_TRUE(f.CommIF.Value());
  EXPECT_EQ(state.Comm_Type, devlink::kRs232c);
  EXPECT_TRUE(f.Comm_IF.Locked());
  f.Comm_IF.UserDropDown();
  f.Comm_IF.UserSelect(2);
  EXPECT_TRUE(f.CommIF3.Value());
  EXPECT_EQ(state.Comm_Type, devlink::kUsb);
}

// Whichever the operator uses, the list and the options name the same link.
TEST_F(PanelTest, OptionChosenAfterTheListShowsInTheList) {
  // Each case first picks a list entry and then clicks an option. The last word goes to the
  // option: the list text and link type follow it, and the list ends locked.
  struct Case {
    int listed;  // the list entry chosen first
    platform::OptionButton PanelForm::*option;
    const char* text;
    std::int16_t type;
  } cases[] = {
      {2, &PanelForm::CommIF2, "Ethernet", devlink::kEthernet},
      {2, &PanelForm::CommIF, "RS232C", devlink::kRs232c},
      {0, &PanelForm::CommIF3, "USB", devlink::kUsb},
      {1, &PanelForm::CommIF, "RS232C", devlink::kRs232c},
  };
  PanelForm& f = Load(linktest::kSampleIni);
  f.Init_Set();
  f.Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    f.Comm_IF.UserDropDown();
    f.Comm_IF.UserSelect(c.listed);
    (f.*c.option).UserClick();
    EXPECT_TRUE((f.*c.option).Value());
    EXPECT_EQ(f.Comm_IF.Text(), c.text);
    EXPECT_EQ(state.Comm_Type, c.type);
    EXPECT_TRUE(f.Comm_IF.Locked());
  }
}

}  // namespace
