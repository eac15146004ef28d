// The device file list refresh against the simulated programmer: on every
// storage model, in each list mode, the main window's lists, the name tables
// and the tree's file nodes follow what the device holds; full and broken
// lists fail as they must.
#include "devfs/refresh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devfs/tests/tree_bench.h"
#include "params/receive.h"
#include "params/records.h"

namespace devfs {
namespace {

using Names = std::vector<std::string>;

// Numbered builds the names stem0.HEX up to stem(n-1).HEX. For stem "C" and n 2049 the last name
// is "C2048.HEX", so a list that keeps 2048 names ends at "C2047.HEX". An n of zero or less gives
// an empty list.
Names Numbered(const std::string& stem, int n) {
  Names out;
  for (int i = 0; i < n; ++i) out.push_back(stem + std::to_string(i) + ".HEX");
  return out;
}

class Refresh : public treetest::TreeBench {
 protected:
  // Begin clears the boxes that the start itself raised, so a later check on boxes.shown sees only
  // what the refresh under test showed.
  mainwin::Application& Begin(devsim::Config c) {
    mainwin::Application& a = StartWithTree(std::move(c));
    EXPECT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    boxes.shown.clear();
    return a;
  }
  // Ctrl_Area holds only for this one refresh and is put back to false afterwards, so a
  // control-area run cannot carry into the next Run or the next case's Begin. With true, the
  // refresh fills the control lists (R_list, Ctrl_File_List); with false, it fills the module
  // lists.
  bool Run(bool ctrl_area = false) {
    app->state().Ctrl_Area = ctrl_area;
    const bool ok = service->refresh().func_97();
    app->state().Ctrl_Area = false;
    return ok;
  }
  // Items copies the list box entries in index order.
  static Names Items(const platform::ListBox& list) {
    Names out;
    for (int i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
    return out;
  }
  // "key|text" of the file nodes (image "text") under the node with that key.
  Names Files_Under(const std::string& key) {
    // The parent check skips the root, which has no parent. The image check leaves out folder
    // nodes. An unknown key, or a key whose node holds no files, gives an empty result.
    Names out;
    for (const platform::TreeNode& n : window().TreeView1.AllNodes()) {
      const platform::TreeNode p = n.Parent();
      if (p && p.Key() == key && n.Image() == "text") out.push_back(n.Key() + "|" + n.Text());
    }
    return out;
  }
  // Table stops at the first empty entry, so a name table padded with blanks after its names
  // yields only the names. A table with no empty entry is read whole.
  Names Table(const std::vector<std::string>& list) {
    Names out;
    for (const std::string& n : list) {
      if (n.empty()) break;
      out.push_back(n);
    }
    return out;
  }
  // Module_Key returns the key of the first node whose text equals the module caption, or "" when
  // no node matches.
  std::string Module_Key() {
    for (const platform::TreeNode& n : window().TreeView1.AllNodes())
      if (n.Text() == remote().C_module.Caption()) return n.Key();
    return "";
  }
};

// The level character picks the list mode the cases below expect: '-' short fixed fields, '0' long
// fixed fields, '2' the line sections.
devsim::Config Device(char kind, int generation, char level) {
  devsim::Config c;
  c.kind = kind;
  c.generation = generation;
  c.level = level;
  if (kind == 'D') {
    // The one-level kind names its module folders "*.QIM".
    c.module_path = "MVR_SAMPLE.QIM";
    c.module_folders = {"MVR_SAMPLE.QIM", "SPARE.QIM"};
  }
  return c;
}

// The flat model (kind 'P', generation 0) keys its file nodes F_R1-i under the root "R".
// U97_Name(1) holds the second name blank-padded to 11 characters plus CRLF. For "README" that is
// six letters, five blanks and "\r\n", 13 bytes.
TEST_F(Refresh, FlatStorageReadsTheThirteenByteTable) {
  devsim::Config c = Device('P', 0, '-');
  c.module_files = {"PROG1.HEX", "README", "DATA.MOT"};
  Begin(c);
  // The device's current file is set after the start, so the caption checked below can only come
  // from this refresh.
  device->state().area.current_file = "DATA.MOT";
  ASSERT_TRUE(Run());
  EXPECT_EQ(remote().C_file.Caption(), "DATA.MOT");
  EXPECT_EQ(Items(remote().PC_file), (Names{"PROG1.HEX", "README", "DATA.MOT"}));
  EXPECT_EQ(Table(app->lists().Mod_File_List), (Names{"PROG1.HEX", "README", "DATA.MOT"}));
  EXPECT_EQ(Files_Under("R"), (Names{"F_R1-0|PROG1.HEX", "F_R1-1|README", "F_R1-2|DATA.MOT"}));
  EXPECT_EQ(app->images().U97_Name(1), "README     \r\n");
  EXPECT_EQ(window().TreeView1.SelectedItem().Key(), "R");

  // A device without files keeps its current file.
  device->config().module_files.clear();
  ASSERT_TRUE(Run());
  EXPECT_EQ(remote().C_file.Caption(), "DATA.MOT");
  EXPECT_TRUE(Items(remote().PC_file).empty());
  EXPECT_TRUE(Files_Under("R").empty());
}

// With 130 files the refresh fails quietly: no box is shown, unlike the full control lists further
// down.
TEST_F(Refresh, FlatTableWithoutEndMarkFails) {
  devsim::Config c = Device('P', 0, '-');
  c.module_files = Numbered("F", 130);
  Begin(c);
  EXPECT_FALSE(Run());
  EXPECT_TRUE(boxes.shown.empty());
}

// Every list mode of the module devices: short and long fixed fields, and
// the line sections of bar mode.
TEST_F(Refresh, ModuleAndControlListsInEveryMode) {
  struct Case {
    const char* what;
    char level;
    char kind;
  } cases[] = {
      {"short names, one-level", '-', 'D'}, {"long names, one-level", '0', 'D'},
      {"sections, one-level", '2', 'D'},    {"short names, flat", '-', 'P'},
      {"sections, flat", '2', 'P'},
  };
  // Each row starts a new application and device through Begin, so the lists of one mode never
  // meet those of another.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    devsim::Config c = Device(k.kind, 1, k.level);
    // In short mode the second name is cut to a 32-byte field. Its first 32 characters end in a
    // blank, which is dropped, leaving the 31 characters of "A LONG NAME OF MORE THAN THIRTY".
    c.module_files = {"F1.HEX", "A LONG NAME OF MORE THAN THIRTY TWO CHARACTERS.HEX"};
    c.control_files = {"CTRL.CMD"};
    Begin(c);
    device->state().area.current_file = "F1.HEX";
    // These files are added after the start, so the lists must come from the device's answer to
    // this refresh and not from what the start loaded.
    device->config().module_files.push_back("NEW.MOT");
    device->config().control_files.push_back("NEW.CMD");
    ASSERT_TRUE(Run());
    const bool long_names = k.level != '-';
    const std::string second = long_names ? "A LONG NAME OF MORE THAN THIRTY TWO CHARACTERS.HEX"
                                          : "A LONG NAME OF MORE THAN THIRTY";
    const Names module{"F1.HEX", second, "NEW.MOT"};
    EXPECT_EQ(remote().C_file.Caption(), "F1.HEX");
    EXPECT_EQ(Items(remote().PC_file), module);
    EXPECT_EQ(Table(app->lists().Mod_File_List), module);
    // The flat kind shows its files in the control list too, but not from
    // the sections; the one-level kind keeps its control files.
    if (k.kind == 'D')
      EXPECT_EQ(Items(remote().R_list), (Names{"CTRL.CMD"}));
    else if (k.level == '2')
      EXPECT_TRUE(Items(remote().R_list).empty());
    else
      EXPECT_EQ(Items(remote().R_list), module);
    // The one-level kind keys its file nodes folder-i under the module's folder node. The flat
    // kind keys them R-i under the root, unlike the F_R1-i keys of the generation-0 test above.
    if (k.kind == 'D') {
      const std::string folder = Module_Key();
      ASSERT_FALSE(folder.empty());
      EXPECT_EQ(Files_Under(folder),
                (Names{folder + "-0|F1.HEX", folder + "-1|" + second, folder + "-2|NEW.MOT"}));
    } else {
      EXPECT_EQ(Files_Under("R"), (Names{"R-0|F1.HEX", "R-1|" + second, "R-2|NEW.MOT"}));
    }

    // Only the one-level kind has its own control list. The control-area run must fill it without
    // touching the module folder's three file nodes.
    if (k.kind == 'D') {
      ASSERT_TRUE(Run(true));
      EXPECT_EQ(Items(remote().R_list), (Names{"CTRL.CMD", "NEW.CMD"}));
      EXPECT_EQ(Table(app->lists().Ctrl_File_List), (Names{"CTRL.CMD", "NEW.CMD"}));
      EXPECT_EQ(Files_Under("R"), (Names{"F_R1-0|CTRL.CMD", "F_R1-1|NEW.CMD"}));
      // The module's files stay where they were.
      EXPECT_EQ(Files_Under(Module_Key()).size(), 3u);
    }
  }
}

// Both list modes run once for the module area and once for the control area, so neither run may
// leave file nodes from the start behind.
TEST_F(Refresh, EmptyListsLeaveNoFileNodes) {
  for (const char level : {'-', '2'}) {
    SCOPED_TRACE(level);
    devsim::Config c = Device('D', 1, level);
    Begin(c);
    device->config().module_files.clear();
    device->config().control_files.clear();
    ASSERT_TRUE(Run());
    ASSERT_TRUE(Run(true));
    EXPECT_TRUE(Items(remote().PC_file).empty());
    EXPECT_TRUE(Items(remote().R_list).empty());
    EXPECT_TRUE(Files_Under("R").empty());
    EXPECT_TRUE(Files_Under(Module_Key()).empty());
  }
}

TEST_F(Refresh, ListsOfTheFolderTree) {
  devsim::Config c = Device('C', 2, '-');
  c.module_path = "Q\\G\\M";
  c.file_system = "Q\\G\\M\\F1.HEX\nA.CMD\nB.CMD\nSUB\\\n";
  Begin(c);
  // C.CMD is put straight into the device's root after the start, so only the control-area refresh
  // can bring it into the list.
  device->state().files.root().children.push_back(devsim::FsNode{"C.CMD", false, {}});
  ASSERT_TRUE(Run(true));
  EXPECT_EQ(Items(remote().R_list), (Names{"A.CMD", "B.CMD", "C.CMD"}));
  // The tree is drawn from its tables, which now hold the file the device
  // added: the folders come first.
  EXPECT_EQ(Files_Under("R"), (Names{" 2_V|A.CMD", " 3_V|B.CMD", " 4_V|C.CMD"}));
  // The current module's files go under the module's node, which the tree
  // keeps selected.
  const std::string module = window().TreeView1.SelectedItem().Key();
  // The module node is found through the selection, so the module's files are checked under that
  // key.
  ASSERT_EQ(window().TreeView1.SelectedItem().Text(), "M");
  device->state().area.current_file = "F1.HEX";
  ASSERT_TRUE(Run());
  EXPECT_EQ(remote().C_file.Caption(), "F1.HEX");
  EXPECT_EQ(Files_Under(module), (Names{" 0_MF|F1.HEX"}));
  EXPECT_EQ(window().TreeView1.SelectedItem().Key(), module);
}

// The limit of 2048 names: for the operator a box and the first 2048 kept,
// for a client a pending text and no tree nodes.
TEST_F(Refresh, FullListsByModeAndCaller) {
  // Each row gives the list mode, the number of control names, whether a client runs the refresh,
  // and what must come out. That is the return value, the one box as "title: text", and the
  // pending text.
  struct Case {
    const char* what;
    char level;
    int names;
    bool client;
    bool ok;
    const char* box;
    const char* list_full;
  } cases[] = {
      {"fixed, 2048", '-', 2048, false, true, "", ""},
      {"fixed, 2049, operator", '-', 2049, false, true,
       "File List: 205:Control File Full.\r\nSome Files are not Displayed.\r\nPlease Purge some "
       "Files.",
       ""},
      {"fixed, 2049, client", '-', 2049, true, false, "", "205:Control File Full"},
      {"sections, 2048", '2', 2048, false, true, "", ""},
      {"sections, 2049, operator", '2', 2049, false, true,
       "Communication Check: 205:Control File Full.\r\nSome Files are not Displayed.\r\nPlease "
       "Purge some Files.",
       ""},
      {"sections, 2049, client", '2', 2049, true, false, "", "205:Control File Full"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    devsim::Config c = Device('D', 1, k.level);
    Begin(c);
    device->config().control_files = Numbered("C", k.names);
    // A client run is marked by the purge operation's code in Exec_Code. Zero stands for the
    // operator. Disp_Mode is true in every row, so only the caller differs.
    app->state().Exec_Code = k.client ? common::op::ctrl_file_purge : 0;
    app->state().Disp_Mode = true;
    // An overfull list is not an error for the operator: the run succeeds and shows a box. Fixed
    // mode titles the box "File List" and sections mode "Communication Check". For a client the
    // run fails and leaves only List_Full_Msg.
    EXPECT_EQ(Run(true), k.ok);
    app->state().Exec_Code = 0;
    Names shown;
    for (const auto& b : boxes.shown) shown.push_back(b.title + ": " + b.text);
    EXPECT_EQ(shown, k.box[0] ? Names{k.box} : Names{});
    EXPECT_EQ(app->lists().List_Full_Msg, k.list_full);
    // List_Full_Msg is cleared by hand, since the next row's Begin is not relied on to reset it.
    app->lists().List_Full_Msg.clear();
    // On success the first 2048 of the 2049 names are kept, in the list box, in the tree and in
    // the table, whose entry 2047 is the last one kept.
    if (k.ok) {
      EXPECT_EQ(remote().R_list.ListCount(), 2048);
      EXPECT_EQ(Files_Under("R").size(), 2048u);
      EXPECT_EQ(app->lists().Ctrl_File_List[2047], "C2047.HEX");
    } else {
      EXPECT_TRUE(Files_Under("R").empty());
    }
  }
}

// With Disp_Mode false a client's refresh fills the control list box with the device's names but
// draws no file nodes in the tree.
TEST_F(Refresh, HiddenClientRunFillsTheListsOnly) {
  Begin(Device('D', 1, '-'));
  app->state().Exec_Code = common::op::ctrl_file_purge;
  app->state().Disp_Mode = false;
  EXPECT_TRUE(Run(true));
  app->state().Exec_Code = 0;
  EXPECT_EQ(Items(remote().R_list), device->config().control_files);
  EXPECT_TRUE(Files_Under("R").empty());
}

TEST_F(Refresh, RefusalAndTimeOutFail) {
  Begin(Device('D', 1, '-'));
  // U971 answers the module-area run and U972 the control-area run. The refusal text reaches
  // Err_Msg as it stands, while a reply that stops makes the refresh report a time-out.
  device->Inject(devsim::Refusal{"U971", "301:List Error"});
  EXPECT_FALSE(Run());
  EXPECT_EQ(app->state().Err_Msg, "301:List Error");
  device->Inject(devsim::ReplyFault{"U972", 3, devsim::ReplyFault::Action::kStop});
  EXPECT_FALSE(Run(true));
  EXPECT_EQ(app->state().Err_Msg, "111:Movra Time Out 01");
}

// Answers the device got wrong: nothing is cut out of them, and no box.
TEST_F(Refresh, MalformedAnswersFail) {
  // Each answer opens with the current file's line, 255 characters padded with blanks plus CRLF,
  // followed by entries in 32-character fields for the fixed modes. Each case drops one marker or
  // line end.
  std::string current = "F1.HEX";
  current.resize(255, ' ');
  current += "\r\n";
  std::string field = "A.HEX";
  field.resize(32, ' ');
  struct Case {
    const char* what;
    char level;
    std::string answer;
  } cases[] = {
      {"fixed, no start marker", '-', current + field + "\r\n/QIM-FILE-LIST E/\r\n"},
      {"fixed, no end marker", '-', current + "/QIM-FILE-LIST S/\r\n" + field + "\r\n"},
      {"sections, no start marker", '2', current + "A.HEX\r\n/QIM-FILE-LIST E/\r\n"},
      {"sections, entry without line end", '2',
       current + "/QIM-FILE-LIST S/\r\nA.HEX/QIM-FILE-LIST E/\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Begin(Device('D', 1, k.level));
    // The U971 handler is replaced, so the refresh receives exactly this answer text and then the
    // reply's end.
    device->Register('U', "971", [answer = k.answer](devsim::Device& d, const devsim::Command&) {
      d.Answer(answer);
      d.Complete();
    });
    EXPECT_FALSE(Run());
    EXPECT_TRUE(boxes.shown.empty());
    // A broken answer adds no file node under the module, even for the entries before the break.
    EXPECT_TRUE(Files_Under(Module_Key()).empty());
  }
}

// Answers cut by hand: a section must have both of its markers.
TEST_F(Refresh, FixedSectionNeedsBothMarkers) {
  // Fixed_Section is called directly on hand-cut answers, without going through the device.
  Begin(Device('D', 1, '-'));
  const ListSection section{"/ROOT-FILE-LIST S/", "/ROOT-FILE-LIST E/", "205:Control File Full",
                            "Please Purge some Files."};
  std::string field = "A.CMD";
  field.resize(32, ' ');
  struct Case {
    const char* what;
    std::string answer;
    bool ok;
    Names names;
  } cases[] = {
      {"whole",
       "/ROOT-FILE-LIST S/\r\n" + field + "\r\n/ROOT-FILE-LIST E/\r\n[C]",
       true,
       {"A.CMD"}},
      {"empty", "/ROOT-FILE-LIST S/\r\n/ROOT-FILE-LIST E/\r\n[C]", true, {}},
      {"no start marker",
       "12345678901234567890" + field + "\r\n/ROOT-FILE-LIST E/\r\n[C]",
       false,
       {}},
      {"no end marker", "/ROOT-FILE-LIST S/\r\n" + field + "\r\n[C]", false, {}},
      {"end before start", "/ROOT-FILE-LIST E/\r\n/ROOT-FILE-LIST S/\r\n[C]", false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Names names;
    // Names is filled only when both markers are found in order. Each failing case leaves it
    // empty, and an empty section between the markers succeeds with no names.
    EXPECT_EQ(service->refresh().Fixed_Section(k.answer, section, names), k.ok);
    EXPECT_EQ(names, k.names);
  }
}

}  // namespace
}  // namespace devfs
