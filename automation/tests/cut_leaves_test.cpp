// A break cuts an operation in a step that reads the device: its connection
// test or its table read. Only the operation fails: what the program knew of
// the link and of the device (connected, its tables, lists and model) stays
// as the operation found it, no host file is written, and the next calls
// reach the device at once. The program's own break on the cut bench, on the
// virtual clock. So it is when the device does not take a table it was sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "automation/tests/cut_bench.h"
#include "automation/tests/send_codes.h"
#include "devfs/tree_service.h"
#include "devfunc/key_pad.h"

namespace cut_leaves_tests {

using automation::testing::S;
using cutbench::CutBench;
using cutbench::Exchange;
using cutbench::Road;

// What the program knows of the link and the device, part by part, and the
// host files.
struct KnownPart {
  const char* name;
  std::string text;
};

std::vector<KnownPart> Known_Now(CutBench& t) {
  const params::ParamImages& im = t.app->images();
  const params::DeviceLists& lists = t.app->lists();
  common::TreeNodes& nodes = t.app->tree_nodes();
  mainwin::Remote& r = t.app->remote();
  const auto names = [](const std::vector<std::string>& list) {
    std::string s;
    for (const std::string& e : list)
      if (!e.empty()) s += e + "|";
    return s;
  };
  std::string file_box;
  for (int i = 0; i < r.PC_file.ListCount(); ++i) file_box += r.PC_file.List(i) + "|";
  std::string table;
  for (int level = 1; level <= 4; ++level) {
    table += std::to_string(nodes.Count(level)) + ":";
    for (const common::Node_data& n : nodes.Level(level))
      if (n.parent_num != common::kFreeEntry) table += n.node_text + "|";
  }
  std::string dump;
  for (int i = 0; i < r.EDIT_List.ListCount(); ++i) dump += r.EDIT_List.List(i) + "|";
  std::string host;
  for (const auto& e : std::filesystem::recursive_directory_iterator(t.dir.path()))
    host += e.path().lexically_relative(t.dir.path()).string() + "|";
  std::string tree;
  for (const platform::TreeNode& n : t.tree->window().TreeView1.AllNodes()) tree += n.Text() + "|";
  return {
      {"link down", std::to_string(t.st().Comm_Err) + t.st().Err_Suffix},
      {"link light", std::to_string(r.Label62.BackColor())},
      {"generation", std::to_string(im.Dev_Gen) + (im.ModInfo_Valid ? " with" : " without") +
                         " module information"},
      {"module information", im.Mod_Info.text()},
      {"block 1", im.Prm_Blk1.text() + im.Rcv_Lines1.text()},
      {"block 2", im.Prm_Blk2.text() + im.Rcv_Lines2.text()},
      {"model", r.MCU_NM.Caption() + "/" + r.C_module.Caption()},
      {"device lists", names(lists.Mod_File_List) + "/" + names(lists.Ctrl_File_List) + "/" +
                           names(lists.Mod_Folder_List)},
      {"file list box", file_box},
      {"buffer dump", dump},
      {"node tables", table},
      {"tree", tree},
      {"host files", host},
  };
}

void Expect_As_Before(CutBench& t, const std::vector<KnownPart>& before) {
  const std::vector<KnownPart> now = Known_Now(t);
  ASSERT_EQ(now.size(), before.size());
  for (std::size_t i = 0; i < now.size(); ++i)
    EXPECT_EQ(now[i].text, before[i].text) << before[i].name << " changed";
}

// A client's parameter download to a folder-tree device: its run tests the
// connection before anything else. Refused, the device takes the table and
// answers with its numbered text.
constexpr const char* kTableRefusal = "61:PARAMETER WRITE ERROR";

Exchange Table_Download(const char* name, Road road, bool refused) {
  return {.name = name,
          .road = road,
          .device = cutbench::Tree_Device,
          .prepare =
              [refused](CutBench& t) {
                const std::string file = cutbench::Host(t, "T.PRM").string();
                ASSERT_TRUE(t.Call(t.a, "parameter_upload", {S(file)})) << t.Status(t.a);
                if (refused) t.device->Inject(devsim::Refusal{"U61", kTableRefusal});
              },
          .run =
              [](CutBench& t) {
                return t.Call(t.a, "parameter_download", {S(cutbench::Host(t, "T.PRM").string())});
              },
          .refusal = refused ? kTableRefusal : nullptr};
}

// The node tables hold the root's listing, as a start reads it; the device
// answers this command of a later read only after a while.
void Late_After_Start(CutBench& t, const char* late) {
  ASSERT_TRUE(t.tree->folders().Folder_Level_Load(":\\", "R", 0));
  t.app->link().Reset_ESC();
  t.device->Inject(devsim::ReplyFault{late, 0, devsim::ReplyFault::Action::kSplit, 400});
}

// A client's parameter upload into a host file: the tables are read afresh
// when due, then its run tests the connection before it saves.
Exchange Table_Save(const char* name, Road road, const char* late = nullptr) {
  return {.name = name,
          .road = road,
          .device = cutbench::Tree_Device,
          .prepare =
              [late](CutBench& t) {
                t.st().Read_State = late ? 1 : 2;
                if (late) Late_After_Start(t, late);
              },
          .run =
              [](CutBench& t) {
                return t.Call(t.a, "parameter_upload", {S(cutbench::Host(t, "T.PRM").string())});
              }};
}

// A client's QIM folder load: once the device took the folder, the run tests
// the connection again.
Exchange Qim_Load() {
  return {
      .name = "QimFolderLoad",
      .road = Road::kTcp,
      .device = cutbench::Tree_Device,
      .prepare = [](CutBench& t) { automation::testing::Method_Host_Files(t.dir.path() / "qim"); },
      .run =
          [](CutBench& t) {
            return t.Call(t.a, "QIM_folder_load", {S((t.dir.path() / "qim" / "RT.QIM").string())});
          }};
}

// A client's file selection that refreshes the lists.
Exchange List_Refresh(const char* name, const char* late) {
  return {.name = name,
          .road = Road::kTcp,
          .device = cutbench::Tree_Device,
          .prepare =
              [late](CutBench& t) {
                t.st().Read_State = 1;
                Late_After_Start(t, late);
              },
          .run = [](CutBench& t) { return t.Call(t.a, "file_select", {S("*")}); }};
}

// A client turns the windows on: the lists are read afresh when due, the
// folder tree's root among them.
Exchange Display_On() {
  return {.name = "DisplayOnInItsFolderListing",
          .road = Road::kTcp,
          .device = cutbench::Tree_Device,
          .prepare =
              [](CutBench& t) {
                t.st().Read_State = 1;
                Late_After_Start(t, "UC00");
              },
          .run = [](CutBench& t) { return t.Call(t.a, "display_type", {S("ON")}); }};
}

// The operator's table set, after a full check drew the window: the
// device's table is read, the window's table sent, and the device's table
// read again. The question is the only box of a run that went well.
Exchange Table_Set() {
  return {.name = "WindowTableSet",
          .road = Road::kTcp,
          .device = cutbench::Tree_Device,
          .prepare =
              [](CutBench& t) {
                t.app->remote().Show();
                t.st().Full_Refresh = true;
                t.app->remote().Command8.UserClick();
                cutbench::On_Tab(t, params::kTabBasic);
              },
          .run =
              [](CutBench& t) {
                t.boxes.shown.clear();
                t.app->remote().ALL_SEND.UserClick();
                return t.boxes.shown.size() == 1;
              },
          .told = cutbench::Last_Box};
}

// The key pad: FUNC 91 SET, the beep, then OFF; the window reads the tables
// again.
Exchange Key_Pad() {
  return {.name = "WindowKeyPad",
          .road = Road::kTcp,
          .device = cutbench::Tree_Device,
          .prepare =
              [](CutBench& t) {
                t.app->remote().Show();
                cutbench::In_Modal(t, t.app->remote().hooks().KEY10_Show, [&t] {
                  devfunc::KEY10& pad = t.app->forms().Get<devfunc::KEY10>();
                  for (int k : {16, 13, 1, 5, 16, 5}) pad.Key(k).UserClick();
                  pad.Command1.UserClick();
                });
              },
          .run =
              [](CutBench& t) {
                const int beeps = t.device->state().beeps;
                t.boxes.shown.clear();
                t.app->remote().Command1.UserClick();
                return t.boxes.shown.empty() && t.device->state().beeps == beeps + 1;
              },
          .told = cutbench::Any_Box};
}

// The operator's table download from a host file over RS-232C: the device's
// tables are read before the file's table goes out. Over RS-232C a download
// that went well tells nothing.
Exchange Window_Table_Download() {
  return {.name = "WindowTableDownloadOverRs232c",
          .road = Road::kSerial,
          .device = cutbench::Tree_Device,
          .prepare =
              [](CutBench& t) {
                const std::string file = cutbench::Host(t, "T.PRM").string();
                ASSERT_TRUE(t.Call(t.a, "parameter_upload", {S(file)})) << t.Status(t.a);
                cutbench::On_Tab(t, params::kTabTransfer);
                t.st().Dir_Func61 = t.dir.path().string();
                cutbench::In_Modal(t, t.app->remote().hooks().File_Dialog, [&t] {
                  hostfile::File& d = t.host->file();
                  d.Text1.SetText("T.PRM");
                  d.File_RW.UserClick();
                  // A download that failed leaves its dialog to the operator.
                  if (d.IsLoaded()) d.CANCEL.UserClick();
                });
              },
          .run =
              [](CutBench& t) {
                t.boxes.shown.clear();
                t.app->remote().FUNC_61.UserClick();
                return t.boxes.shown.empty();
              },
          .told = cutbench::Any_Box};
}

// An exchange and when the break comes.
struct LeftByACut {
  const char* name;
  Exchange x;
  cutbench::Plan plan;
};

void PrintTo(const LeftByACut& c, std::ostream* os) { *os << c.name; }

cutbench::Plan At_Ms(platform::Millis at) {
  cutbench::Plan p;
  p.cut = true;
  p.burst = 0;
  p.at = at;
  return p;
}

cutbench::Plan Upon(const char* sent) {
  cutbench::Plan p;
  p.cut = true;
  p.burst = -1;
  p.upon = sent;
  return p;
}

const std::vector<LeftByACut>& Left_By_A_Cut() {
  static const std::vector<LeftByACut> rows = [] {
    std::vector<LeftByACut> r;
    const struct {
      const char* name;
      Road road;
      bool refused;
    } downloads[] = {
        {"TableTransferOverTcp", Road::kTcp, false},
        {"RefusedTableTransferOverTcp", Road::kTcp, true},
        {"TableTransferOverRs232c", Road::kSerial, false},
        {"RefusedTableTransferOverRs232c", Road::kSerial, true},
    };
    for (const auto& d : downloads) {
      const Exchange x = Table_Download(d.name, d.road, d.refused);
      // In the reset that opens the test, and as the device takes the
      // request for its header.
      r.push_back({"InItsResetBeforeTheTest", x, At_Ms(50)});
      r.push_back({"AsItAsksForTheHeader", x, Upon("\\x1a")});
    }
    for (const auto& [name, road] : {std::pair{"TableSaveOverTcp", Road::kTcp},
                                     std::pair{"TableSaveOverRs232c", Road::kSerial}}) {
      r.push_back({"InItsResetBeforeTheTest", Table_Save(name, road), At_Ms(50)});
      // The refresh before it, in its table read and in its folder listing.
      r.push_back({"AsItAsksForTheSecondTable", Table_Save(name, road, "U66"), Upon("U66\\rU\\r")});
      r.push_back({"AsItAsksForTheRoot", Table_Save(name, road, "UC00"), Upon("UC00\\rU\\r")});
    }
    r.push_back({"AsItsLastTestAsksForTheHeader", Qim_Load(), Upon("\\x1a")});
    const Exchange table = List_Refresh("FileListRefreshInItsTableRead", "U66");
    r.push_back({"AsItAsksForTheSecondTable", table, Upon("U66\\rU\\r")});
    r.push_back({"WhileTheDeviceIsLate", table, At_Ms(300)});
    const Exchange listing = List_Refresh("FileListRefreshInItsFolderListing", "UC00");
    r.push_back({"AsItAsksForTheRoot", listing, Upon("UC00\\rU\\r")});
    r.push_back({"AsItAsksForTheRoot", Display_On(), Upon("UC00\\rU\\r")});
    r.push_back({"AsItAsksForTheRoot", Key_Pad(), Upon("UC00\\rU\\r")});
    r.push_back({"AsItAsksForTheModule", Key_Pad(), Upon(":\\\\Q\\\\G\\\\M\\r")});
    r.push_back({"AsItAsksForTheRoot", Window_Table_Download(), Upon("UC00\\rU\\r")});
    r.push_back({"AsItsTableGoesOut", Window_Table_Download(), Upon("U61\\rU\\r")});
    r.push_back({"AsItsTableGoesOut", Table_Set(), Upon("U61\\rU\\r")});
    r.push_back({"AsItAsksForTheRoot", Table_Set(), Upon("UC00\\rU\\r")});
    // The read after the table went out.
    r.push_back({"AsItsSecondReadAsksForTheRoot", Table_Set(),
                 Upon("\\r\\n@U62\\rU\\r@U66\\rU\\r@UC00\\rU\\r")});
    r.push_back({"AsItAsksForTheModule", Table_Save("TableSaveOverTcp", Road::kTcp, "UC00"),
                 Upon(":\\\\Q\\\\G\\\\M\\r")});
    return r;
  }();
  return rows;
}

std::string Left_Row_Name(const ::testing::TestParamInfo<LeftByACut>& i) {
  return std::string(i.param.x.name) + "_" + i.param.name;
}

class CutLeaves : public CutBench, public ::testing::WithParamInterface<LeftByACut> {};

// The cut operation answers False with the time-out; the program knows what
// it knew before, and the next calls reach the device.
TEST_P(CutLeaves, OnlyTheOperationFailsAndTheNextCallsReachTheDevice) {
  const LeftByACut& row = GetParam();
  const Exchange& x = row.x;
  Open(x);
  // The buffer editor shows what it last read of the device's buffer.
  app->remote().EDIT_List.AddItem("00000000 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF");
  const std::string reset = Reset();
  const std::vector<KnownPart> before = Known_Now(*this);
  const cutbench::Outcome o = Go(x, row.plan);
  ASSERT_TRUE(o.broke);
  ASSERT_TRUE(o.running) << "the break came after the exchange";
  EXPECT_TRUE(o.break_result);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.text, cutbench::kTimeOut);
  EXPECT_TRUE(cutbench::Only_Resets(o.after, reset));
  EXPECT_EQ(st().Exec_Code, 0);
  Expect_As_Before(*this, before);

  std::size_t from = bytes.sent.size();
  EXPECT_TRUE(Call(c, "led_disp1", {S("AFTER THE BREAK!")})) << Status(c);
  EXPECT_EQ(device->state().display[0], "AFTER THE BREAK!");
  EXPECT_NE(bytes.sent.size(), from) << "led_disp1 reached nothing";

  // The exchange itself runs again as it does alone.
  from = bytes.sent.size();
  EXPECT_EQ(x.run(*this), !x.refusal) << Status(a);
  if (x.refusal) {
    EXPECT_EQ(Status(a), x.refusal);
  }
  EXPECT_NE(bytes.sent.size(), from) << x.name << " reached nothing";
  EXPECT_EQ(st().Comm_Err, 0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutLeaves, ::testing::ValuesIn(Left_By_A_Cut()), Left_Row_Name);

// A table the device did not take: it refused it with its numbered text, or
// took it and never answered. The operation fails with that text, and what
// the program knew stays as the operation found it, whatever it read of the
// device before it sent.
Exchange Refused(const char* name, Exchange x) {
  x.name = name;
  x.prepare = [prepare = x.prepare](CutBench& t) {
    if (prepare) prepare(t);
    t.device->Inject(devsim::Refusal{"U61", kTableRefusal});
  };
  x.refusal = kTableRefusal;
  return x;
}

Exchange Unanswered(const char* name, Exchange x) {
  x.name = name;
  x.prepare = [prepare = x.prepare](CutBench& t) {
    if (prepare) prepare(t);
    t.device->Inject(devsim::ReplyFault{"U61", 0, devsim::ReplyFault::Action::kStop});
  };
  x.refusal = cutbench::kTimeOut;
  return x;
}

const std::vector<Exchange>& Not_Taken() {
  static const std::vector<Exchange> rows = {
      Refused("RefusedTableTransferOverTcp", Table_Download("", Road::kTcp, false)),
      Refused("RefusedTableTransferOverRs232c", Table_Download("", Road::kSerial, false)),
      Refused("RefusedWindowTableDownloadOverRs232c", Window_Table_Download()),
      Refused("RefusedWindowTableSet", Table_Set()),
      Unanswered("UnansweredTableTransferOverRs232c", Table_Download("", Road::kSerial, false)),
      Unanswered("UnansweredWindowTableSet", Table_Set()),
  };
  return rows;
}

class NotTakenLeaves : public CutBench, public ::testing::WithParamInterface<Exchange> {};

TEST_P(NotTakenLeaves, OnlyTheOperationFailsAndTheNextCallsReachTheDevice) {
  const Exchange& x = GetParam();
  Open(x);
  const std::vector<KnownPart> before = Known_Now(*this);
  EXPECT_FALSE(x.run(*this));
  EXPECT_EQ(x.told ? x.told(*this) : Status(a), x.refusal);
  EXPECT_EQ(st().Exec_Code, 0);
  Expect_As_Before(*this, before);

  const std::size_t from = bytes.sent.size();
  EXPECT_TRUE(Call(c, "led_disp1", {S("AFTER A REFUSAL!")})) << Status(c);
  EXPECT_EQ(device->state().display[0], "AFTER A REFUSAL!");
  EXPECT_NE(bytes.sent.size(), from) << "led_disp1 reached nothing";
  No_Protocol_Errors();
}

INSTANTIATE_TEST_SUITE_P(Tables, NotTakenLeaves, ::testing::ValuesIn(Not_Taken()),
                         [](const ::testing::TestParamInfo<Exchange>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace cut_leaves_tests
