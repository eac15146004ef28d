// The parameter table read against the simulated programmer on the virtual
// clock.
#include "params/receive.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/hexname.h"
#include "devsim/tables.h"
#include "tests/support/link_bench.h"

namespace params {
namespace {

using devsim::Command;
using devsim::Config;
using devsim::Device;
using testsupport::LinkBench;

// Writes each byte as two upper-case hex digits, high digit first. The byte 0x1F gives "1F".
std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}
// Lets the device table's fixed-size byte blocks be compared as hex text.
template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& a) {
  return Hex(a.data(), N);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The level defaults to '-', the fixed 32-character list mode.
Config DeviceOf(char kind, int generation, char level = '-') {
  Config c;
  c.kind = kind;
  c.generation = generation;
  c.level = level;
  return c;
}

// A link to the simulator after the handshake, the images and a reader whose
// folder-tree loader records its calls.
class TableRead : public ::testing::Test {
 protected:
  // Replaces the bench on every call, so a test can open a fresh device in each pass of a loop.
  // The images, lists and loads belong to the fixture and carry over unless a test resets them.
  void Open(Config config, bool serial = false) {
    b = std::make_unique<LinkBench>(std::move(config));
    if (serial)
      b->OpenSerial();
    else
      b->OpenEthernet();
    // The ESC handshake must answer 1 before the table read starts.
    ASSERT_EQ(b->link.Reset_ESC(), 1);
    reader = std::make_unique<TableReceiver>(b->link, images, lists, b->boxes);
    reader->services().Folder_Level_Load = [this](const std::string& path, const std::string& level,
                                                  int& parent) {
      loads.push_back(level + " " + path + " " + std::to_string(parent));
      return level == "R" ? root_loads : module_loads;
    };
  }
  // What the device received from here on.
  std::size_t Mark() { return b->HostBytes().size(); }
  // Runs the bench for 1 first, so bytes still on their way reach the device before they are read.
  std::string SentSince(std::size_t mark) {
    b->RunFor(1);
    return b->HostBytes().substr(mark);
  }
  // The table the simulator serves right now, built from its state and config, so expectations
  // follow whatever the device holds.
  devsim::ParamTable DeviceTable() {
    return devsim::CurrentTable(b->device.state().table, b->device.config());
  }
  // Replaces the answer of "U<word>" by the real one passed through edit.
  void EditAnswer(const std::string& word, std::function<void(std::string&)> edit) {
    // The handler builds the device's real answer for "62" or "64", and the U66 answer for any
    // other word. It passes that answer through edit, sends it and then completes the command.
    b->device.Register('U', word, [this, word, edit](Device& d, const Command&) {
      const devsim::ParamTable t = DeviceTable();
      std::string text = word == "62"   ? devsim::U62Answer(t, d.config())
                         : word == "64" ? devsim::U64Answer(t, d.config())
                                        : devsim::U66Answer(t, d.config(), 32);
      edit(text);
      d.Answer(text);
      d.Complete();
    });
  }
  // Flips a data digit of line k (from 0) of an answer.
  static void BreakLine(std::string& text, std::size_t k) {
    // first is where the aligned lines begin, past any mark line such as "!\r\n" in front of them.
    const std::size_t first = text.size() - Align_Lines(text).size();
    // Character 10 of a line is a data digit, so flipping it breaks that line's sum while leaving
    // its length and hex form intact.
    char& c = text[first + k * kLineChars + 10];
    c = c == '0' ? '1' : '0';
  }

  std::unique_ptr<LinkBench> b;
  ParamImages images;
  DeviceLists lists;
  std::unique_ptr<TableReceiver> reader;
  std::vector<std::string> loads;
  // What the substitute loader returns for the root level and for module levels. Both default to
  // success.
  bool root_loads = true;
  bool module_loads = true;
};

// ---- Line alignment ----

TEST(AlignLines, DropsTextBeforeTheFirstCompleteLine) {
  // Param_Line_Make adds the check digits and CR LF to 64 data characters to make one whole line.
  const std::string line = Param_Line_Make(std::string(64, 'A'));
  struct Case {
    const char* name;
    std::string reply, aligned;
  } cases[] = {
      {"aligned already", line + line, line + line},
      {"mark line in front", "!\r\n" + line + "[C]\r\n", line + "[C]\r\n"},
      {"stray text without CR LF", "xyz" + line, line},
      {"no complete line", "[C]\r\n", "[C]\r\n"},
      {"CR LF only near the start", "ab\r\n" + std::string(30, 'F'),
       "ab\r\n" + std::string(30, 'F')},
  };
  // Text before the first complete line is dropped. When no complete line follows, the reply comes
  // back unchanged.
  for (const auto& c : cases) EXPECT_EQ(Align_Lines(c.reply), c.aligned) << c.name;
}

TEST(LinesCheck, NeedsEveryLineWholeAndSummed) {
  const std::string good =
      Param_Line_Make("0102030405060708090A0B0C0D0E0F10" + std::string(32, 'F'));
  // The second argument is the number of whole, correctly summed lines the text must hold.
  EXPECT_TRUE(Lines_Check(good + good, 2));
  EXPECT_FALSE(Lines_Check(good + good.substr(0, 60), 2)) << "reply ends inside a line";
  EXPECT_FALSE(Lines_Check(good, 2)) << "a line missing";
  std::string bad = good;
  // Flips the first check digit so the second line's sum no longer matches.
  bad[64] = bad[64] == '0' ? '1' : '0';
  EXPECT_FALSE(Lines_Check(good + bad, 2));
  std::string not_hex = good;
  not_hex[3] = 'G';
  EXPECT_FALSE(Lines_Check(not_hex, 1));
}

// ---- The whole table for each storage model ----

struct GenerationCase {
  char kind;
  int generation;
  std::vector<std::string> commands;  // sent after "U62"
  // The Dev_Gen the read should store. Generation 2 stores 1.
  std::int16_t dev_gen;
  // The folder-loader calls expected. Only kind 'C' loads the folder tree.
  std::vector<std::string> loads;
  bool serial = false;
  friend void PrintTo(const GenerationCase& c, std::ostream* os) {
    *os << "kind " << c.kind << (c.serial ? " over RS-232C" : "");
  }
};

// The root level is loaded first. The module level follows with the device's module path, both
// with parent 0.
const std::vector<std::string> kTreeLoads = {"R :\\ 0", "M :\\QIM\\GROUP1\\MVR_SAMPLE 0"};

class EveryGeneration : public TableRead, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(EveryGeneration, StoresWhatTheDeviceHolds) {
  const GenerationCase& c = GetParam();
  Open(DeviceOf(c.kind, c.generation), c.serial);
  // Presets ten characters just past the two information lines, where the read must not write.
  images.Mod_Info.Assign(2 * info::kLineBytes, 10, "ZZZZZZZZZZ");
  const std::size_t mark = Mark();
  ASSERT_TRUE(reader->Para_Rcv()) << b->state.Err_Msg;
  const std::string sent = SentSince(mark);
  // "U62" is always sent. Generation 0 follows it with "U64", the others with "U66".
  EXPECT_TRUE(Contains(sent, "U62\r")) << sent;
  for (const char* word : {"U64\r", "U66\r"}) {
    const bool expected = std::find(c.commands.begin(), c.commands.end(), word) != c.commands.end();
    EXPECT_EQ(Contains(sent, word), expected) << word;
  }

  const devsim::ParamTable t = DeviceTable();
  // AssembleImage joins the received lines back into one image, which can be compared with the
  // device block in hex.
  EXPECT_EQ(AssembleImage(images.Rcv_Lines1.text(), kBlockLines), Hex(t.block1));
  EXPECT_EQ(images.Mod_Info.Slice(0, 2 * info::kLineBytes), Hex(t.info));
  if (c.generation != 0)
    EXPECT_EQ(AssembleImage(images.Rcv_Lines2.text(), kBlockLines), Hex(t.block2));
  else
    EXPECT_EQ(images.Rcv_Lines2.text(), std::string(kBlockLines * kLineChars, ' '));
  EXPECT_TRUE(images.ModInfo_Valid);
  EXPECT_EQ(images.Dev_Gen, c.dev_gen);

  // A few fields read through the field map.
  EXPECT_EQ(images.Mod_Info.Get(info::Dev_Kind),
            Hex(reinterpret_cast<const std::uint8_t*>(&c.kind), 1));
  EXPECT_EQ(images.Mod_Info.Get(info::Pramble_Ver), b->device.config().firmware_ver);
  // The one-level kind names its current module by its ".QIM" folder.
  EXPECT_EQ(common::ByteToMoji(images.Mod_Info.Get(info::Mod_Path)),
            c.kind == 'D' ? "MVR_SAMPLE.QIM" : "QIM\\GROUP1\\MVR_SAMPLE");
  // The module name sits in block 1 at the Cm_Name field.
  EXPECT_EQ(common::ByteToMoji(AssembleImage(images.Rcv_Lines1.text(), kBlockLines)
                                   .substr(blk1::Cm_Name.first_char(), blk1::Cm_Name.chars())),
            "MVR_SAMPLE");
  EXPECT_EQ(images.Mod_Info.Slice(2 * info::kLineBytes, 10), "ZZZZZZZZZZ")
      << "the tail of the module path is not the lines'";
  EXPECT_EQ(loads, c.loads);
  EXPECT_TRUE(b->device.protocol_errors().empty());
}

// Only the kind 'C' case also runs over RS-232C.
INSTANTIATE_TEST_SUITE_P(Models, EveryGeneration,
                         ::testing::Values(GenerationCase{'P', 0, {"U64\r"}, 0, {}},
                                           GenerationCase{'D', 1, {"U66\r"}, 1, {}},
                                           GenerationCase{'C', 2, {"U66\r"}, 1, kTreeLoads},
                                           GenerationCase{'C', 2, {"U66\r"}, 1, kTreeLoads, true}));

TEST_F(TableRead, WithoutMarkReadsBlockOneOnly) {
  Config c = DeviceOf('P', 0);
  // Without module information the device gives no mark, so the read stops after block 1.
  c.module_info = false;
  Open(c);
  // Fills Mod_Info with 'E' to show that the read leaves it untouched.
  images.Mod_Info.AssignAll(std::string(1600, 'E'));
  const std::size_t mark = Mark();
  ASSERT_TRUE(reader->Para_Rcv());
  const std::string sent = SentSince(mark);
  EXPECT_FALSE(Contains(sent, "U64") || Contains(sent, "U66")) << sent;
  EXPECT_FALSE(images.ModInfo_Valid);
  EXPECT_EQ(images.Dev_Gen, 0);
  EXPECT_EQ(images.Mod_Info.text(), std::string(1600, 'E'));
  EXPECT_EQ(AssembleImage(images.Rcv_Lines1.text(), kBlockLines), Hex(DeviceTable().block1));
}

TEST_F(TableRead, BlockOneReadBlanksTheStorageModelZeroNames) {
  Open(DeviceOf('P', 0));
  // Fills block 1's lines with 'X' so a name left over would show.
  images.Rcv_Lines1.AssignAll(std::string(images.Rcv_Lines1.size(), 'X'));
  ASSERT_TRUE(reader->Para_Rcv());
  EXPECT_EQ(images.U97_Name(127), std::string(kU97NameChars, ' '));
}

TEST_F(TableRead, NoInfoReadKeepsTheLastModuleInformation) {
  Open(DeviceOf('P', 0));
  ASSERT_TRUE(reader->Para_Rcv());
  const std::string before = images.Mod_Info.Slice(0, 2 * info::kLineBytes);
  // A new firmware version would change the information if it were read again.
  b->device.config().firmware_ver = "0999";
  reader->No_Info_Read = true;
  // Clears Mod_Info, so its contents afterwards can only come from the lines kept from the first
  // read.
  images.Mod_Info.AssignAll("");
  const std::size_t mark = Mark();
  ASSERT_TRUE(reader->Para_Rcv());
  EXPECT_FALSE(Contains(SentSince(mark), "U64"));
  EXPECT_TRUE(images.ModInfo_Valid);
  EXPECT_EQ(images.Mod_Info.Slice(0, 2 * info::kLineBytes), before) << "rebuilt from the old lines";
}

// No_Info_Read skips "U64" but not "U66", which still brings block 2 and sets Dev_Gen 1.
TEST_F(TableRead, NoInfoReadStillFollowsTheBlockTwoMark) {
  Open(DeviceOf('D', 1));
  reader->No_Info_Read = true;
  ASSERT_TRUE(reader->Para_Rcv());
  EXPECT_EQ(images.Dev_Gen, 1);
  EXPECT_EQ(AssembleImage(images.Rcv_Lines2.text(), kBlockLines), Hex(DeviceTable().block2));
}

// ---- Failures ----

struct BadLineCase {
  const char* name;
  char kind;
  int generation;
  std::string word;
  std::size_t line;  // line of the answer whose sum breaks
  // The Err_Suffix naming the failed step: ":03" for block 1, ":04" for the information and ":05"
  // for the "U66" answer.
  std::string suffix;
  friend void PrintTo(const BadLineCase& c, std::ostream* os) { *os << c.name; }
};

class BadLine : public TableRead, public ::testing::WithParamInterface<BadLineCase> {};

TEST_P(BadLine, EndsTheReadWithItsStep) {
  const BadLineCase& c = GetParam();
  Open(DeviceOf(c.kind, c.generation));
  // Set beforehand so the test can see a failed read clear it.
  b->link.link_state().Conn_Start = true;
  EditAnswer(c.word, [&c](std::string& text) { BreakLine(text, c.line); });
  EXPECT_FALSE(reader->Para_Rcv());
  EXPECT_EQ(b->state.Err_Suffix, c.suffix);
  EXPECT_FALSE(b->link.link_state().Conn_Start);
  // A failed table read never reaches the folder tree.
  EXPECT_TRUE(loads.empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, BadLine,
                         ::testing::Values(BadLineCase{"block1_first", 'P', 0, "62", 0, ":03"},
                                           BadLineCase{"block1_last", 'C', 2, "62", 31, ":03"},
                                           BadLineCase{"info_last", 'P', 0, "64", 17, ":04"},
                                           BadLineCase{"u66_info", 'D', 1, "66", 3, ":05"},
                                           BadLineCase{"u66_block2_last", 'C', 2, "66", 49, ":05"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShortCase {
  const char* name;
  std::string word;
  std::function<void(std::string&)> edit;
  std::string suffix;
};

TEST_F(TableRead, ShortOrMalformedRepliesFailWithoutReadingPastThem) {
  const ShortCase cases[] = {
      {"block 1 cut inside its lines", "62", [](std::string& t) { t.resize(20 * 68 + 30); }, ":03"},
      {"block 1 reduced to its mark", "62", [](std::string& t) { t = "!\r\n"; }, ":03"},
      {"info with a non-hex digit", "64", [](std::string& t) { t[t.size() - 20] = 'Z'; }, ":04"},
      {"info cut", "64", [](std::string& t) { t.resize(5 * 68); }, ":04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the images between cases, because the fixture keeps them across Open calls.
    images = ParamImages();
    Open(DeviceOf('P', 0));
    EditAnswer(c.word, c.edit);
    EXPECT_FALSE(reader->Para_Rcv());
    EXPECT_EQ(b->state.Err_Suffix, c.suffix);
  }
}

TEST_F(TableRead, BlockTwoCutAfterItsInformationLinesFails) {
  Open(DeviceOf('D', 1));
  // Keeps all 18 information lines and 100 characters of block 2.
  EditAnswer("66", [](std::string& t) { t.resize(18 * 68 + 100); });
  EXPECT_FALSE(reader->Para_Rcv());
  EXPECT_EQ(b->state.Err_Suffix, ":05");
  // A block 2 that fails its check leaves Dev_Gen at 0.
  EXPECT_EQ(images.Dev_Gen, 0);
}

TEST_F(TableRead, SilentDeviceIsATimeOut) {
  Open(DeviceOf('P', 0));
  b->link.link_state().Conn_Start = true;
  // The handler never answers, so the read waits until it times out.
  b->device.Register('U', "64", [](Device&, const Command&) {});
  EXPECT_FALSE(reader->Para_Rcv());
  EXPECT_EQ(b->state.Err_Suffix, ":08");
  EXPECT_EQ(b->state.Err_Msg, "111:Movra Time Out 01");
  EXPECT_FALSE(b->link.link_state().Conn_Start);
  EXPECT_FALSE(images.ModInfo_Valid) << "the mark counts once its lines came";
}

TEST_F(TableRead, RefusalKeepsTheSendersMessage) {
  Open(DeviceOf('D', 1));
  // The device refuses 1000 time units after the command.
  b->device.Register(
      'U', "66", [](Device& d, const Command&) { d.After(1000, [&d] { d.Fail("E31:Busy"); }); });
  b->state.Err_Msg = "before";
  EXPECT_FALSE(reader->Para_Rcv());
  EXPECT_EQ(b->state.Err_Suffix, ":08");
  // The device's refusal goes into the message box, and Err_Msg keeps its earlier text.
  EXPECT_EQ(b->state.Err_Msg, "before");
  ASSERT_EQ(b->boxes.shown.size(), 1u);
  EXPECT_EQ(b->boxes.shown[0].text, "E31:Busy");
  EXPECT_EQ(images.Dev_Gen, 0);
}

// ---- Folder tree ----

TEST_F(TableRead, FolderTreeLevels) {
  // A root failure gives ":06" and stops before the module level. A module failure gives ":07". An
  // empty module path loads the root only. No_Drive_Scan skips both levels and succeeds even when
  // both loaders would fail.
  struct Case {
    const char* name;
    std::string module_path;
    bool root_ok, module_ok, no_scan;
    bool ok;
    std::string suffix;
    std::vector<std::string> loads;
  } cases[] = {
      {"both levels", "A\\B\\M1", true, true, false, true, "", {"R :\\ 0", "M :\\A\\B\\M1 0"}},
      {"no current module", "", true, true, false, true, "", {"R :\\ 0"}},
      {"root fails", "A\\B\\M1", false, true, false, false, ":06", {"R :\\ 0"}},
      {"module fails",
       "A\\B\\M1",
       true,
       false,
       false,
       false,
       ":07",
       {"R :\\ 0", "M :\\A\\B\\M1 0"}},
      {"no drive scan", "A\\B\\M1", false, false, true, true, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config config = DeviceOf('C', 2);
    config.module_path = c.module_path;
    Open(config);
    // The log belongs to the fixture and outlives each Open, so it is emptied per case.
    loads.clear();
    root_loads = c.root_ok;
    module_loads = c.module_ok;
    reader->No_Drive_Scan = c.no_scan;
    b->state.Err_Suffix.clear();
    EXPECT_EQ(reader->Para_Rcv(), c.ok);
    EXPECT_EQ(b->state.Err_Suffix, c.suffix);
    EXPECT_EQ(loads, c.loads);
  }
}

// ---- Name lists ----

std::vector<std::string> Names(const std::string& stem, std::size_t n) {
  // Numbers the names from 0, so Names("F", 3) gives F0, F1 and F2.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

// Lists are fixed-size with empty unused slots, so only the filled names are compared.
std::vector<std::string> Used(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const auto& n : list)
    if (!n.empty()) out.push_back(n);
  return out;
}

struct ListModeCase {
  const char* name;
  char level;  // "-": fixed 32, "0": long names, "2": bar mode
  friend void PrintTo(const ListModeCase& c, std::ostream* os) { *os << c.name; }
};

class ListModes : public TableRead, public ::testing::WithParamInterface<ListModeCase> {};

TEST_P(ListModes, ListsHoldTheDevicesNames) {
  Config c = DeviceOf('D', 1, GetParam().level);
  const std::string long_name(40, 'L');
  // The leading blank of " LEAD.MOT" is trimmed away. Modes other than '-' also get a 40-character
  // name.
  c.module_files = {"DATA0001.HEX", " LEAD.MOT", GetParam().level == '-' ? "X" : long_name};
  c.control_files = {};
  c.module_folders = {"MOD_A", "MOD_B.QIM"};
  Open(c);
  // A stale entry that the read must clear.
  lists.Mod_File_List[100] = "left over";
  ASSERT_TRUE(reader->Para_Rcv()) << b->state.Err_Msg;
  EXPECT_EQ(Used(lists.Mod_File_List),
            (std::vector<std::string>{"DATA0001.HEX", "LEAD.MOT", c.module_files[2]}));
  EXPECT_EQ(Used(lists.Ctrl_File_List), std::vector<std::string>{});
  EXPECT_EQ(Used(lists.Mod_Folder_List), c.module_folders);
  // The list keeps its full kListNames slots whatever the device sends.
  EXPECT_EQ(lists.Mod_File_List.size(), kListNames);
  EXPECT_TRUE(b->boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Widths, ListModes,
                         ::testing::Values(ListModeCase{"fixed", '-'}, ListModeCase{"long", '0'},
                                           ListModeCase{"bar", '2'}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FullCase {
  const char* name;
  char level;
  std::size_t files, folders;
  // The run kind. 0 and -1 give a message box, while com_check fails the read and sets
  // List_Full_Msg.
  std::int16_t exec_code;
  bool ok;
  std::string box;  // "" none
  // The message's first line without its final period, for example "206:Current Module File Full".
  std::string list_full_msg;
  friend void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }
};

class FullLists : public TableRead, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullLists, OverflowIsReportedByRunKind) {
  const FullCase& f = GetParam();
  Config c = DeviceOf('D', 1, f.level);
  c.module_files = Names("F", f.files);
  c.control_files = {"CONTROL.CMD"};
  c.module_folders = Names("D", f.folders);
  Open(c);
  b->state.Exec_Code = f.exec_code;
  EXPECT_EQ(reader->Para_Rcv(), f.ok);
  EXPECT_EQ(lists.List_Full_Msg, f.list_full_msg);
  if (f.box.empty()) {
    EXPECT_TRUE(b->boxes.shown.empty());
  } else {
    ASSERT_EQ(b->boxes.shown.size(), 1u);
    EXPECT_EQ(b->boxes.shown[0].text, f.box);
    EXPECT_EQ(b->boxes.shown[0].style, platform::kMbCritical);
    EXPECT_EQ(b->boxes.shown[0].title, "Communication Check");
  }
  if (f.ok) {
    // kListNames is 2048, so 2049 names fill every slot and the last name is dropped.
    EXPECT_EQ(Used(lists.Mod_File_List).size(), std::min<std::size_t>(f.files, kListNames));
    // The last slot holds F2047, so on overflow only the names past the list's end are lost.
    EXPECT_EQ(lists.Mod_File_List[kListNames - 1], f.files >= kListNames ? "F2047" : "");
    EXPECT_EQ(Used(lists.Ctrl_File_List), std::vector<std::string>{"CONTROL.CMD"});
    EXPECT_EQ(Used(lists.Mod_Folder_List).size(), std::min<std::size_t>(f.folders, kListNames));
  } else {
    // An overflow in an automation run fails the read at the ":08" step.
    EXPECT_EQ(b->state.Err_Suffix, ":08");
  }
}

const std::string kFilesFull =
    "206:Current Module File Full.\r\nSome Files are not Displayed.\r\nPlease Purge some Files.";
const std::string kFoldersFull =
    "204:QIM Folder Full.\r\nSome Folders are not Displayed.\r\nPlese Purge some Folders.";

// 2048 names exactly fill a list and report nothing. One more reports in the way the run kind
// chooses.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullLists,
    ::testing::Values(FullCase{"fixed_exactly_full", '-', 2048, 2, 0, true, "", ""},
                      FullCase{"fixed_window_files", '-', 2049, 2, 0, true, kFilesFull, ""},
                      FullCase{"fixed_window_folders", '-', 3, 2049, -1, true, kFoldersFull, ""},
                      FullCase{"fixed_automation", '-', 2049, 2, common::op::com_check, false, "",
                               "206:Current Module File Full"},
                      FullCase{"bar_exactly_full", '2', 2048, 2, 0, true, "", ""},
                      FullCase{"bar_window_files", '2', 2049, 2, 0, true, kFilesFull, ""},
                      FullCase{"bar_automation_folders", '2', 1, 2049, common::op::com_check, false,
                               "", "204:QIM Folder Full"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableRead, FixedListWithoutEndMarkerIsEmpty) {
  Open(DeviceOf('D', 1));
  // "/ROOT-FILE-LIST E/" is 18 characters long, so this removes the whole end marker.
  EditAnswer("66", [](std::string& t) { t.erase(t.find("/ROOT-FILE-LIST E/"), 18); });
  ASSERT_TRUE(reader->Para_Rcv());
  // In fixed mode a section without its end marker reads as empty, and the read still succeeds
  // with the folders after it.
  EXPECT_EQ(Used(lists.Ctrl_File_List), std::vector<std::string>{});
  EXPECT_EQ(Used(lists.Mod_Folder_List).size(), 2u);
}

TEST_F(TableRead, BarListsWithoutASectionFail) {
  Open(DeviceOf('D', 1, '2'));
  b->device.Register('U', "66", [this](Device& d, const Command&) {
    // Truncating at the folder list's start marker leaves bar mode without that section.
    std::string t = devsim::U66Answer(DeviceTable(), d.config(), 0);
    t.erase(t.find("/FOLD-LIST S/"));
    d.Answer(t);
    d.Complete();
  });
  EXPECT_FALSE(reader->Para_Rcv());
  EXPECT_EQ(b->state.Err_Suffix, ":08");
  EXPECT_EQ(Used(lists.Mod_File_List).size(), 2u) << "sections before the failing one are kept";
}

TEST_F(TableRead, BarSectionsAreReadLineByLine) {
  Open(DeviceOf('D', 1, '2'));
  const std::string root = "/ROOT-FILE-LIST S/\r\nCONTROL.CMD\r\n/ROOT-FILE-LIST E/";
  const std::string fold = "/FOLD-LIST S/\r\n/FOLD-LIST E/";
  struct Case {
    const char* name;
    std::string qim;  // the first section; the other two follow it
    bool ok;
    std::vector<std::string> files;
    bool later_sections_read;
  } cases[] = {
      {"names trimmed",
       "/QIM-FILE-LIST S/\r\n  A.HEX \r\nB.MOT\r\n/QIM-FILE-LIST E/",
       true,
       {"A.HEX", "B.MOT"},
       true},
      {"empty section", "/QIM-FILE-LIST S/\r\n/QIM-FILE-LIST E/", true, {}, true},
      {"last line without CR LF",
       "/QIM-FILE-LIST S/\r\nA.HEX\r\nB.MOT/QIM-FILE-LIST E/",
       false,
       {"A.HEX"},
       false},
      {"one stray character before the end marker",
       "/QIM-FILE-LIST S/\r\nA.HEX\r\nB/QIM-FILE-LIST E/",
       true,
       {"A.HEX"},
       true},
      {"end marker before the start marker",
       "/QIM-FILE-LIST E/\r\n/QIM-FILE-LIST S/\r\nA.HEX\r\n",
       false,
       {},
       false},
      {"end marker inside the start marker's line end",
       "/QIM-FILE-LIST S/\r/QIM-FILE-LIST E/",
       false,
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists.Clear();
    // Each case's first section is followed by the control file and folder sections, each ending
    // in CR LF.
    EXPECT_EQ(reader->FileLists_Rcv(c.qim + "\r\n" + root + "\r\n" + fold + "\r\n"), c.ok);
    EXPECT_EQ(Used(lists.Mod_File_List), c.files);
    // A failing first section stops the parse, so the control file list is read only when the
    // first section passes.
    EXPECT_EQ(Used(lists.Ctrl_File_List), c.later_sections_read
                                              ? std::vector<std::string>{"CONTROL.CMD"}
                                              : std::vector<std::string>{});
  }
}

TEST_F(TableRead, EachSectionReaderReadsOnlyItsSection) {
  Open(DeviceOf('D', 1, '2'));
  const std::string answer = "F1.HEX\r\n/ROOT-FILE-LIST S/\r\nC.CMD\r\n/ROOT-FILE-LIST E/\r\n[C]";
  lists.Clear();
  // The names before the section's start marker are not taken.
  EXPECT_TRUE(reader->RootFileList_Rcv(answer));
  EXPECT_EQ(Used(lists.Ctrl_File_List), std::vector<std::string>{"C.CMD"});
  // Without their own markers the others read nothing, not the text around.
  EXPECT_FALSE(reader->QimFileList_Rcv(answer));
  EXPECT_FALSE(reader->FoldList_Rcv(answer));
  EXPECT_TRUE(Used(lists.Mod_File_List).empty());
  EXPECT_TRUE(Used(lists.Mod_Folder_List).empty());
}

}  // namespace
}  // namespace params
