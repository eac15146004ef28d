// The device folder work against the simulated programmer on the virtual
// clock: the listing dialogue, the level load and its merge, the full-path
// check and the queries, the folder, file and display commands, and the
// file purges that keep the node tables in step with the device.
#include "devfs/folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "devfs/tests/folder_bench.h"

namespace devfs {
namespace {

using Names = std::vector<std::string>;

class FolderWork : public foldertest::FolderBench {
 protected:
  void SetUp() override {
    StartTree(std::string(foldertest::kTree) + "Q\\" + kLong + "\n" + "B\\LOG\nB\\lower.txt\n");
    ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
    boxes.shown.clear();
  }
  // The three listing steps as a client's query runs them.
  bool List(const std::string& path) {
    state().Exec_Code = 3072;
    state().Com_Err_Msg.clear();
    Folders& f = folders();
    const bool ok = f.UC00_Exec() && f.Folder_List_Get(path) && f.Folder_List_End();
    state().Exec_Code = 0;
    return ok;
  }
  static Names Upto(const std::vector<std::string>& list) {
    Names out;
    for (const std::string& n : list) {
      if (n.empty()) break;
      out.push_back(n);
    }
    return out;
  }

  const std::string kLong = std::string(200, 'L') + ".TXT";
};

TEST_F(FolderWork, ListingFillsTheTwoLists) {
  struct Case {
    const char* path;
    bool ok;
    Names folders;
    Names files;
    const char* error;
  } cases[] = {
      {":\\", true, {"Q", "EMPTY", "B"}, {"CTRL.CMD"}, ""},
      {":\\Q\\G", true, {"M", "OTHER"}, {}, ""},
      {":\\Q\\G\\M", true, {}, {"F1.HEX", "F2.HEX"}, ""},
      {":\\EMPTY", true, {}, {}, ""},
      // A file named LOG is listed; names come in upper case.
      {":\\B", true, {}, {"LOG", "LOWER.TXT"}, ""},
      // A folder the device lacks: the lists keep the last listing.
      {":\\NONE", false, {}, {"LOG", "LOWER.TXT"}, "301:Folder not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(List(c.path), c.ok);
    EXPECT_EQ(Upto(folders().Folder_List), c.folders);
    EXPECT_EQ(Upto(folders().File_List), c.files);
    EXPECT_EQ(state().Com_Err_Msg, c.error);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(device->Running());  // closed, or reset after the refusal
  }
  EXPECT_TRUE(device->protocol_errors().empty());
}

// 2048 names of a kind fit; the next one fails the listing with the text
// of its kind, keeping the names read.
TEST_F(FolderWork, FullListsAreRefused) {
  struct Case {
    const char* folder;  // "" the root
    bool folders;
    int names;
    const char* error;
  } cases[] = {
      {"BIG", false, 2048, ""},
      {"BIG", false, 2049, "206:Current Module File Full"},
      {"BIG", true, 2049, "204:QIM Folder Full"},
      // The start's own root listing meets it.
      {"", false, 2049, "205:Control File Full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string tree = "capacity 3000\nQ\\G\\M\\\n";
    const std::string prefix = *c.folder ? std::string(c.folder) + "\\" : "";
    for (int i = 0; i < c.names; ++i)
      tree += prefix + "N" + std::to_string(i) + (c.folders ? "\\\n" : "\n");
    boxes.shown.clear();
    StartTree(tree);
    Folders& f = folders();
    if (!*c.folder) {
      // The start then fails as a failed root load does.
      ASSERT_FALSE(Boxes().empty());
      EXPECT_EQ(Boxes()[0], "Movra ERROR: 205:Control File Full");
    } else {
      ASSERT_EQ(state().Comm_Err, 0);
      state().Exec_Code = 3072;
      state().Com_Err_Msg.clear();
      EXPECT_EQ(f.UC00_Exec() && f.Folder_List_Get(std::string(":\\") + c.folder), !*c.error);
      state().Exec_Code = 0;
      EXPECT_EQ(state().Com_Err_Msg, c.error);
    }
    const std::vector<std::string>& list = c.folders ? f.Folder_List : f.File_List;
    EXPECT_EQ(list[2047], "N2047");
    EXPECT_EQ(list[2048], "");
  }
}

TEST_F(FolderWork, ListingTakesLongNames) {
  ASSERT_TRUE(List(":\\Q"));
  EXPECT_EQ(Upto(folders().File_List), (Names{"NOTE.TXT", "RUN.QSV", kLong}));
}

TEST_F(FolderWork, ListingWaitsForASplitAnswer) {
  // The rest of the answer two minutes later, well inside the function
  // time-out; and an answer whose first CR LF comes in two pieces.
  struct Case {
    std::size_t at;
    platform::Millis delay;
  } cases[] = {{12, 120000}, {1, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    device->Inject(devsim::ReplyFault{"UC00", c.at, devsim::ReplyFault::Action::kSplit, c.delay});
    const platform::Millis start = loop->Now();
    ASSERT_TRUE(List(":\\Q\\G\\M"));
    EXPECT_GE(loop->Now() - start, c.delay);
    EXPECT_EQ(Upto(folders().File_List), (Names{"F1.HEX", "F2.HEX"}));
  }
}

// A listing cut in two at any place, its closing end mark, its line ending
// and the answer to "-" included, on both links, read by a client's query
// and by the tree's level load: the lists hold the names alone and the query
// gives the same text as whole.
TEST_F(FolderWork, ListingSplitAnywhereIsReadWhole) {
  struct Case {
    const char* path;
    const char* level;  // of the tree's load, below the folder
    int parent;
    Names folders;
    Names files;
    const char* info;
  } cases[] = {
      {":\\Q\\G\\M", "M", 0, {}, {"F1.HEX", "F2.HEX", "X[1].HEX"}, "//F1.HEX/F2.HEX/X[1].HEX"},
      {":\\Q\\G", "E", 0, {"M", "OTHER"}, {}, "M/OTHER//"},
      {":\\EMPTY", "V", 1, {}, {}, "//"},
  };
  for (const bool serial : {false, true}) {
    // A name's own "]" is no end of the listing, wherever the cut falls.
    StartTree(std::string(foldertest::kTree) + "Q\\G\\M\\X[1].HEX\n", {}, serial);
    ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
    for (const Case& c : cases) {
      // CR LF, the lines of marker and name apart by CR LF, CR LF "[C]" CR
      // LF, and the "[C]" that answers "-".
      std::size_t lines = 0;
      for (const Names* names : {&c.folders, &c.files})
        for (const std::string& n : *names) lines += (lines ? 2 : 0) + 1 + n.size();
      const std::size_t length = 2 + lines + 7 + 3;
      for (const bool tree : {false, true}) {
        for (std::size_t at = 1; at < length; ++at) {
          SCOPED_TRACE(std::string(serial ? "RS-232C, " : "TCP, ") +
                       (tree ? "level load of " : "query of ") + c.path + ", cut at " +
                       std::to_string(at));
          device->Inject(devsim::ReplyFault{"UC00", at, devsim::ReplyFault::Action::kSplit, 2});
          state().Exec_Code = 3072;
          state().Com_Err_Msg.clear();
          if (tree) {
            EXPECT_TRUE(folders().Folder_Level_Load(c.path, c.level, c.parent));
          } else {
            std::string info = "as passed";
            folders().Folder_Info_Get(c.path, info);
            EXPECT_EQ(info, c.info);
          }
          state().Exec_Code = 0;
          EXPECT_EQ(state().Com_Err_Msg, "");
          EXPECT_EQ(Upto(folders().Folder_List), c.folders);
          EXPECT_EQ(Upto(folders().File_List), c.files);
          RunFor(10);
        }
      }
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(device->protocol_errors().empty())
        << ::testing::PrintToString(device->protocol_errors());
  }
}

TEST_F(FolderWork, ListingTimesOutAfterTheFunctionMinutes) {
  ASSERT_TRUE(List(":\\B"));
  device->Inject(devsim::ReplyFault{"UC00", 8, devsim::ReplyFault::Action::kStop});
  const platform::Millis start = loop->Now();
  state().Exec_Code = -1;
  Folders& f = folders();
  EXPECT_TRUE(f.UC00_Exec());
  EXPECT_FALSE(f.Folder_List_Get(":\\Q"));
  state().Exec_Code = 0;
  EXPECT_GE(loop->Now() - start, state().Func_TimeOut * 60000);
  EXPECT_EQ(Boxes(), (Names{"Movra ERROR: 111:Movra Time Out 01"}));
  // Nothing was read into the lists.
  EXPECT_EQ(Upto(folders().File_List), (Names{"LOG", "LOWER.TXT"}));
}

// A device that closes its listing without the CR LF before the end mark.
TEST_F(FolderWork, ListingShorterThanItsClosingPartIsEmpty) {
  ASSERT_TRUE(List(":\\B"));
  device->Register('U', "C00", [](devsim::Device& d, const devsim::Command&) {
    auto listed = std::make_shared<bool>(false);
    d.Capture([&d, listed](char c) {
      if (*listed && c == '-') d.End("[C]");
      if (c == '\r' && !*listed) {
        *listed = true;
        d.Marked("\r\n[C]");
      }
    });
  });
  EXPECT_TRUE(List(":\\B"));
  EXPECT_TRUE(Upto(folders().Folder_List).empty());
  EXPECT_TRUE(Upto(folders().File_List).empty());
}

TEST_F(FolderWork, ListingMatchAndQueries) {
  ASSERT_TRUE(List(":\\Q"));
  Folders& f = folders();
  EXPECT_EQ(f.Folder_List_Match(""), "G/DEEP//NOTE.TXT/RUN.QSV/" + kLong);
  EXPECT_EQ(f.Folder_List_Match("r*"), "//RUN.QSV");
  EXPECT_EQ(f.Folder_List_Match("?"), "G//");
  EXPECT_EQ(f.Folder_List_Match("[*"), "//");

  struct Case {
    const char* place;
    const char* name;
    const char* list;
    const char* error;
  } finds[] = {
      {":\\Q\\G", "*", "M/OTHER//", ""},
      {":\\Q", "*.QSV", "//RUN.QSV", ""},
      {":\\Q", "", "old", "115:The search name is not defined."},
      {":", "*", "old", "1066:Full Path Error!"},
      {":\\Q G", "*", "old", "1066:Full Path Error!"},
      {":\\Q\r-", "*", "old", "1066:Full Path Error!"},
      {":\\NONE", "*", "old", "301:Folder not found"},
  };
  for (const Case& c : finds) {
    SCOPED_TRACE(c.place);
    const int before = Listings();
    std::string list = "old";
    state().Exec_Code = 3072;
    state().Com_Err_Msg.clear();
    f.Folder_File_Find(c.place, c.name, list);
    state().Exec_Code = 0;
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(state().Com_Err_Msg, c.error);
    // A refused argument never reaches the device.
    if (std::string(c.error).starts_with("1066")) {
      EXPECT_EQ(Listings(), before);
    }
  }
  std::string info = "old";
  state().Exec_Code = 3072;
  f.Folder_Info_Get(":\\Q\\G\\M", info);
  state().Exec_Code = 0;
  EXPECT_EQ(info, "//F1.HEX/F2.HEX");
}

// A client's search runs on the window's thread: a pattern full of stars
// over a listing of long names must be decided at once, not by trying
// every way of splitting each name among the stars. The clock is only a
// failsafe against such a matcher; the work is a few million steps.
TEST_F(FolderWork, SearchWithManyStarsOverLongNamesEnds) {
  std::string stars8, stars16;
  for (int i = 0; i < 8; ++i) stars8 += "*A";
  for (int i = 0; i < 16; ++i) stars16 += "*a";
  const std::string a60(60, 'A');
  struct Case {
    int names;  // listed files, each a60
    std::string pattern;
    bool match;
  } cases[] = {
      {1, stars8 + "*B", false},
      {1, stars8 + "*", true},
      {kListNames, stars16 + "*B", false},
      {kListNames, stars16 + "?", true},
  };
  Folders& f = folders();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " over " + std::to_string(c.names));
    std::fill(f.Folder_List.begin(), f.Folder_List.end(), std::string());
    std::fill(f.File_List.begin(), f.File_List.end(), std::string());
    for (int i = 0; i < c.names; ++i) f.File_List[static_cast<std::size_t>(i)] = a60;
    const auto start = std::chrono::steady_clock::now();
    const std::string found = f.Folder_List_Match(c.pattern);
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::string want = "//";
    for (int i = 0; c.match && i < c.names; ++i) want += (i ? "/" : "") + a60;
    EXPECT_EQ(found, want);
  }
}

TEST_F(FolderWork, FullPathCheckAcceptsDeviceNamesOnly) {
  struct Case {
    std::string path;
    bool ok;
    const char* names;  // name1|name2|name3 when ok, else the box title
  } cases[] = {
      {":\\", true, "||"},
      {":\\A", true, "A||"},
      {":\\A\\B", true, "A|B|"},
      {":\\A\\B\\C", true, "A|B|C"},
      {":\\A\\", true, "A||"},
      {":\\\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf", true, "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf||"},
      {":\\" + std::string(255, 'N'), true, ""},
      {":\\A B", false, "FOLDER CREATE"},
      {"A\\B", false, "FOLDER CREATE"},
      {"", false, "FOLDER CREATE"},
      {":\\\\B", false, "FOLDER CREATE"},
      {":\\A\\\\C", false, "FOLDER CREATE"},
      {":\\A\\B\\C\\D", false, "Copy"},
      {":\\A*B", false, "FOLDER CREATE"},
      {":\\A\\B:C", false, "FOLDER CREATE"},
      {":\\A\\\"B\"", false, "FOLDER CREATE"},
      {":\\A\rUC12:\\B", false, "FOLDER CREATE"},
      {":\\A\x7f", false, "FOLDER CREATE"},
      {std::string(":\\A\0B", 5), false, "FOLDER CREATE"},
      {":\\" + std::string(256, 'N'), false, "FOLDER CREATE"},
  };
  Folders& f = folders();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const std::int16_t code : {std::int16_t{-1}, std::int16_t{3089}}) {
      boxes.shown.clear();
      state().Exec_Code = code;
      state().Com_Err_Msg.clear();
      std::string a, b, n3;
      EXPECT_EQ(f.Full_Path_Check(c.path, a, b, n3), c.ok);
      state().Exec_Code = 0;
      if (c.ok) {
        if (*c.names) {
          EXPECT_EQ(a + "|" + b + "|" + n3, c.names);
        }
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(state().Com_Err_Msg, "");
      } else if (code < 0) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, c.names);
        EXPECT_EQ(boxes.shown[0].text, "1066:Full Path Error!");
        EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
      } else {
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(state().Com_Err_Msg, "1066:Full Path Error!");
      }
    }
  }
}

TEST_F(FolderWork, CommandsAcceptedRefusedAndTimedOut) {
  Folders& f = folders();
  struct Case {
    const char* key;
    std::function<bool()> run;
    std::function<bool()> done;  // the device shows the command's effect
  } cases[] = {
      {"UC11", [&] { return f.UC11_Exec(":\\EMPTY\\NEW"); },
       [&] { return device->state().files.Describe().find("EMPTY\\NEW\\") != std::string::npos; }},
      {"UC13", [&] { return f.UC13_Exec(":\\Q\\G", ":\\EMPTY\\G2"); },
       [&] {
         return device->state().files.Describe().find("EMPTY\\G2\\M\\F1.HEX") != std::string::npos;
       }},
      {"UC12", [&] { return f.UC12_Exec(":\\EMPTY\\G2"); },
       [&] { return device->state().files.Describe().find("G2") == std::string::npos; }},
      {"UC22", [&] { return f.UC22_Exec(":\\Q\\NOTE.TXT"); },
       [&] { return device->state().files.Describe().find("NOTE.TXT") == std::string::npos; }},
      {"UC23", [&] { return f.UC23_Exec(":\\B"); },
       [&] { return device->state().files.Describe().find("B\\LOG") == std::string::npos; }},
      {"UC40", [&] { return f.UC40_Exec("LINE ONE        "); },
       [&] { return device->state().display[0] == "LINE ONE        "; }},
      {"UC41", [&] { return f.UC41_Exec("LINE TWO        "); },
       [&] { return device->state().display[1] == "LINE TWO        "; }},
      {"UC10", [&] { return f.UC10_Exec(":\\Q\\G\\OTHER"); },
       [&] { return device->config().module_path == "Q\\G\\OTHER"; }},
      {"UC70", [&] { return f.UC70_Exec(); },
       [&] { return f.Dos_Area == "DOS AREA 0000100000/0004000000"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Refused: the device's text, shown once; nothing changed. The refusal
    // comes a moment after the echo, as the device works on it.
    device->Inject(devsim::Refusal{c.key, "399:Refused here", -1, 1});
    device->Inject(devsim::ReplyFault{c.key, 0, devsim::ReplyFault::Action::kSplit, 100});
    boxes.shown.clear();
    state().Exec_Code = -1;
    EXPECT_FALSE(c.run());
    EXPECT_FALSE(c.done());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "399:Refused here");
    EXPECT_EQ(boxes.shown[0].title, std::string(c.key) == "UC70" ? "Movra ERR" : "Movra ERROR");

    // Accepted.
    state().Err_Msg.clear();
    boxes.shown.clear();
    EXPECT_TRUE(c.run());
    EXPECT_TRUE(c.done());
    EXPECT_TRUE(boxes.shown.empty());

    // Timed out, for a client: no box, the time-out text.
    device->Inject(devsim::ReplyFault{c.key, 0, devsim::ReplyFault::Action::kStop});
    state().Exec_Code = 3072;
    state().Com_Err_Msg.clear();
    state().Err_Msg.clear();
    const platform::Millis start = loop->Now();
    EXPECT_FALSE(c.run());
    EXPECT_GE(loop->Now() - start, state().Func_TimeOut * 60000);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(state().Com_Err_Msg, "111:Movra Time Out 01");
    device->ClearFaults();
    state().Exec_Code = 0;
  }
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(FolderWork, AControlCharacterNeverReachesTheWire) {
  Folders& f = folders();
  state().Exec_Code = 3106;
  EXPECT_FALSE(f.UC22_Exec(":\\Q\\NOTE.TXT\rU\r\rUC12:\\Q"));
  EXPECT_EQ(state().Com_Err_Msg, "1066:Full Path Error!");
  EXPECT_FALSE(f.UC40_Exec("LINE\r"));
  EXPECT_FALSE(f.UC13_Exec(":\\Q\x1b", ":\\B"));
  // A listing opened for such a path is reset instead.
  EXPECT_TRUE(f.UC00_Exec());
  EXPECT_FALSE(f.Folder_List_Get(":\\Q\r-"));
  EXPECT_EQ(state().Com_Err_Msg, "1066:Full Path Error!");
  EXPECT_FALSE(device->Running());
  state().Exec_Code = 0;
  EXPECT_EQ(HostBytes().find(":\\\\Q\\r-"), std::string::npos);
  for (const char* word : {"UC22", "UC40", "UC13"})
    EXPECT_EQ(HostBytes().find(word), std::string::npos) << word;
}

// The root and the module are in the tables after the start; opening a
// folder merges its listing below it.
TEST_F(FolderWork, LevelLoadMergesBelowItsFolder) {
  EXPECT_EQ(Level(1), (Names{"Q/", "EMPTY/", "B/", "CTRL.CMD"}));
  EXPECT_EQ(Level(2), (Names{"G/"}));
  EXPECT_EQ(Level(3), (Names{"M/"}));
  EXPECT_EQ(Level(4), (Names{"F1.HEX", "F2.HEX"}));
  EXPECT_TRUE(nodes().M_Node[0].child_loaded);
  EXPECT_FALSE(nodes().V_Node[0].child_loaded);

  // Q: G is known already, DEEP and the files are new.
  state().Exec_Code = -1;
  ASSERT_TRUE(folders().Folder_Level_Load(":\\Q", "V", 0));
  EXPECT_EQ(Level(2), (Names{"G/", "DEEP/", "NOTE.TXT", "RUN.QSV", kLong}));
  const common::Node_data& q = nodes().V_Node[0];
  EXPECT_EQ(q.child_count, 5);
  EXPECT_EQ(std::vector<int>(q.child_num.begin(), q.child_num.begin() + 5),
            (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(q.child_loaded);
  // Again: nothing new.
  ASSERT_TRUE(folders().Folder_Level_Load(":\\Q", "V", 0));
  EXPECT_EQ(nodes().E_Count, 5);
  // A level-3 folder keeps its files only.
  ASSERT_TRUE(folders().Folder_Level_Load(":\\Q\\G", "E", 0));
  EXPECT_EQ(Level(3), (Names{"M/", "OTHER/"}));
  ASSERT_TRUE(folders().Folder_Level_Load(":\\Q\\G\\OTHER", "M", 1));
  EXPECT_EQ(Level(4), (Names{"F1.HEX", "F2.HEX", "X.HEX"}));
  EXPECT_EQ(nodes().MF_Node[2].parent_num, 1);
  // A folder gone from the device: reported, the tables as they were.
  ASSERT_TRUE(folders().Folder_Level_Load(":\\EMPTY", "V", 1));
  EXPECT_FALSE(folders().Folder_Level_Load(":\\GONE", "V", 1));
  state().Exec_Code = 0;
  EXPECT_EQ(Boxes(), (Names{"Movra ERR: 301:Folder not found"}));
  EXPECT_EQ(nodes().E_Count, 5);
}

TEST_F(FolderWork, MergeChecksTheRoomBeforeWriting) {
  common::TreeNodes& n = nodes();
  Folders& f = folders();
  auto listing = [&f](int folders, int files) {
    std::fill(f.Folder_List.begin(), f.Folder_List.end(), std::string());
    std::fill(f.File_List.begin(), f.File_List.end(), std::string());
    for (int i = 0; i < folders; ++i)
      f.Folder_List[static_cast<std::size_t>(i)] = "D" + std::to_string(i);
    for (int i = 0; i < files; ++i)
      f.File_List[static_cast<std::size_t>(i)] = "F" + std::to_string(i);
  };
  struct Case {
    const char* what;
    const char* level;
    int start;
    int parent;
    int folders, files;
    int preset_children;  // children the parent has already
    bool ok;
    int new_folders, new_files;
  } cases[] = {
      {"root, 501 names", "R", 0, 0, 300, 201, 0, true, 300, 201},
      {"root, 502 names", "R", 0, 0, 300, 202, 0, false, 0, 0},
      {"level 2 up to its last entry", "V", 400, 0, 50, 51, 0, true, 50, 51},
      {"level 2 past its last entry", "V", 401, 0, 50, 51, 0, false, 0, 0},
      {"a parent's 501st child", "V", 0, 0, 0, 1, 500, true, 0, 1},
      {"a parent's 502nd child", "V", 0, 0, 0, 2, 500, false, 0, 0},
      // The module's folders are not kept, but take their indexes.
      {"module files up to 5000", "M", 4970, 0, 20, 11, 0, true, 0, 11},
      {"module files past 5000", "M", 4970, 0, 20, 12, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    n.Clear();
    n.V_Count = n.E_Count = n.M_Count = 1;
    n.V_Node[0] = {0, {}, 0, "Q", true, false, ""};
    n.M_Node[0] = {0, {}, 0, "M", true, false, ""};
    common::Node_data& parent = std::string(c.level) == "M" ? n.M_Node[0] : n.V_Node[0];
    parent.child_num.assign(static_cast<std::size_t>(c.preset_children), 7000);
    parent.child_count = c.preset_children;
    listing(c.folders, c.files);
    common::TreeNodes before = n;
    int nf = -1, nfile = -1;
    EXPECT_EQ(f.Folder_List_Merge(nf, nfile, c.level, c.start, c.parent), c.ok);
    EXPECT_EQ(nf, c.new_folders);
    EXPECT_EQ(nfile, c.new_files);
    if (!c.ok) {
      // Nothing written: no half-linked entry for a later sort to pull in.
      for (int level = 1; level <= 4; ++level)
        for (std::size_t i = 0; i < n.Level(level).size(); ++i) {
          const common::Node_data& a = n.Level(level)[i];
          const common::Node_data& b = before.Level(level)[i];
          ASSERT_EQ(a.node_text, b.node_text) << level << " " << i;
          ASSERT_EQ(a.parent_num, b.parent_num) << level << " " << i;
          ASSERT_EQ(a.child_count, b.child_count) << level << " " << i;
        }
    }
  }
}

TEST_F(FolderWork, PurgesFollowTheDevicesAnswer) {
  Folders& f = folders();
  state().Exec_Code = -1;
  ASSERT_TRUE(f.Folder_Level_Load(":\\Q", "V", 0));
  const common::TreeNodes loaded = nodes();
  struct Case {
    const char* what;
    bool refuse;
    std::function<bool()> run;
    Names level2, level4;
  } cases[] = {
      // Refused: the tables as the device holds them.
      {"one file, refused",
       true,
       [&] {
         int i = 3;
         return f.Tree_File_Purge(":\\Q\\RUN.QSV", i);
       },
       {"G/", "DEEP/", "NOTE.TXT", "RUN.QSV", kLong},
       {"F1.HEX", "F2.HEX"}},
      {"one file",
       false,
       [&] {
         int i = 3;
         return f.Tree_File_Purge(":\\Q\\RUN.QSV", i);
       },
       {"G/", "DEEP/", "NOTE.TXT", kLong},
       {"F1.HEX", "F2.HEX"}},
      // An index that names another entry leaves the tables alone; the
      // device purges what the path names.
      {"one file, wrong index",
       false,
       [&] {
         int i = 0;
         return f.Tree_File_Purge(":\\Q\\NOTE.TXT", i);
       },
       {"G/", "DEEP/", "NOTE.TXT", kLong},
       {"F1.HEX", "F2.HEX"}},
      {"a module file",
       false,
       [&] {
         int i = 1;
         return f.Tree_File_Purge(":\\Q\\G\\M\\F2.HEX", i);
       },
       {"G/", "DEEP/", "NOTE.TXT", kLong},
       {"F1.HEX"}},
      {"all of Q, refused",
       true,
       [&] {
         int i = 0;
         return f.Tree_File_AllPurge(":\\Q", i);
       },
       {"G/", "DEEP/", "NOTE.TXT", kLong},
       {"F1.HEX"}},
      {"all of Q",
       false,
       [&] {
         int i = 0;
         return f.Tree_File_AllPurge(":\\Q", i);
       },
       {"G/", "DEEP/"},
       {"F1.HEX"}},
      {"four names",
       false,
       [&] {
         int i = 0;
         return f.Tree_File_AllPurge(":\\Q\\G\\M\\X", i);
       },
       {"G/", "DEEP/"},
       {"F1.HEX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = std::string(c.what).starts_with("all") ? "UC23" : "UC22";
    if (c.refuse) {
      device->Inject(devsim::Refusal{key, "305:File not found", -1, 1});
      device->Inject(devsim::ReplyFault{key, 0, devsim::ReplyFault::Action::kSplit, 100});
    }
    boxes.shown.clear();
    const bool expect_ok = !c.refuse && std::string(c.what) != "four names";
    EXPECT_EQ(c.run(), expect_ok);
    EXPECT_EQ(Level(2), c.level2);
    EXPECT_EQ(Level(4), c.level4);
    if (c.refuse) {
      EXPECT_EQ(Boxes(), (Names{"Movra ERROR: 305:File not found"}));
    }
    // The child lists follow the entries that are left.
    const common::Node_data& q = nodes().V_Node[0];
    EXPECT_EQ(q.child_count, static_cast<int>(c.level2.size()));
    for (int k = 0; k < q.child_count; ++k)
      EXPECT_EQ(nodes()
                    .E_Node[static_cast<std::size_t>(q.child_num[static_cast<std::size_t>(k)])]
                    .parent_num,
                0);
  }
  state().Exec_Code = 0;
  const std::string tree = device->state().files.Describe();
  EXPECT_EQ(tree.find("Q\\NOTE.TXT"), std::string::npos);
  EXPECT_EQ(tree.find("Q\\G\\M\\F2.HEX"), std::string::npos);
  EXPECT_NE(tree.find("Q\\DEEP\\RUN.QSV"), std::string::npos);
  (void)loaded;
}

// The device names a current module whose folders its card no longer holds
// (as after a format). A table read asks only for a folder the root listing
// shows; a folder the device then refuses to list is reported with the
// device's text, and the link stays up.
class ModuleFolderRefresh : public foldertest::FolderBench {};

TEST_F(ModuleFolderRefresh, AsksOnlyForListedFoldersAndARefusalKeepsTheLink) {
  struct Case {
    const char* what;
    const char* tree;
    bool asked;           // the module's folder is asked for
    const char* refusal;  // what the operator or the client is told
  } cases[] = {
      {"every folder of the module gone", "CTRL.CMD\n", false, ""},
      {"the module's own folder gone", "Q\\G\\X.HEX\nCTRL.CMD\n", true, "301:Folder not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    StartTree(c.tree);
    EXPECT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
    const Names refused = *c.refusal ? Names{std::string("Movra ERR: ") + c.refusal} : Names{};
    EXPECT_EQ(Boxes(), refused);
    EXPECT_NE(std::find(Level(1).begin(), Level(1).end(), "CTRL.CMD"), Level(1).end());

    // The operator's check and a client's, each reading the whole table.
    for (const bool client : {false, true}) {
      SCOPED_TRACE(client ? "client" : "operator");
      trace_text.str("");
      boxes.shown.clear();
      state().Com_Err_Msg.clear();
      state().Full_Refresh = true;
      if (client) {
        state().Exec_Code = common::op::parameter_upload;
        remote().Comm_Test_For_Client();
        state().Exec_Code = 0;
        EXPECT_EQ(state().Com_Err_Msg, c.refusal);
        EXPECT_TRUE(boxes.shown.empty());
      } else {
        remote().Comm_Test_Click();
        Names shown = refused;
        shown.push_back("Communication: Connected to Movra.");
        EXPECT_EQ(Boxes(), shown);
      }
      EXPECT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
      EXPECT_EQ(HostBytes().find("Q\\\\G\\\\M") != std::string::npos, c.asked) << HostBytes();
    }
  }
}

}  // namespace
}  // namespace devfs
