// Folder create, delete, copy and select of the three-level tree against the
// simulated programmer on the virtual clock: the node tables before the
// command, the command on the wire, the device afterwards, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "devfs/folders.h"
#include "devfs/tests/folder_bench.h"

namespace devfs {
namespace {

using Names = std::vector<std::string>;
using Paths = std::set<std::string>;

// Q\G\M is the current module; Z is a branch no module lies in.
const std::string kOpsTree = std::string(foldertest::kTree) +
                             "Z\\Y\\X\\F.HEX\n"
                             "Z\\Y\\W.TXT\n"
                             "Z\\V\\\n";

// A positive Exec_Code marks a client's operation. In the tests below such runs show no box and
// leave their error text in Com_Err_Msg, while -1 stands for a window operation.
constexpr std::int16_t kClient = 3000;

class TreeFolderOps : public foldertest::FolderBench {
 protected:
  // The trace is emptied after the start, so Sent counts only what the operation under test sent.
  void Start(const std::string& tree = kOpsTree) {
    StartTree(tree);
    ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
    boxes.shown.clear();
    // What the host sends from here on.
    trace_text.str("");
  }
  // Opens folders in the tables as the node click does.
  void Open(const std::vector<std::pair<std::string, std::string>>& folders) {
    // For each path the index handed to Folder_Level_Load is that of the opened folder in its own
    // level's table. For example, ":\Z" at "V" looks up Z in level 1. Index gives -1 when the name
    // is not in the table yet.
    for (const auto& [path, level] : folders) {
      std::string n1, n2, n3;
      common::Path_Split(path, n1, n2, n3);
      int parent = 0;
      if (level == "V") parent = Index(1, n1);
      if (level == "E") parent = Index(2, n2);
      if (level == "M") parent = Index(3, n3);
      ASSERT_TRUE(this->folders().Folder_Level_Load(path, level, parent)) << path;
    }
    // The window is drawn again from the tables once all folders are loaded, so
    // ExpectTreeShowsTables and selection checks start from the loaded state.
    window().Tree_Disp();
  }
  // Index is a linear search over the used entries of one level and returns the first one with
  // that text. A name used under two parents resolves to the lower index.
  int Index(int level, const std::string& name) {
    for (int i = 0; i < nodes().Count(level); ++i)
      if (nodes().Level(level)[static_cast<std::size_t>(i)].node_text == name) return i;
    return -1;
  }
  // Every entry in use as its path ("A/B/" a folder), after checking that
  // the parent and child links agree both ways.
  Paths Tables() {
    // Tables builds each entry's path by walking parent_num up through the levels above it. For
    // example, F.HEX in level 4, under X, under Y, under Z, gives "Z/Y/X/F.HEX".
    common::TreeNodes& n = nodes();
    Paths out;
    for (int level = 1; level <= 4; ++level) {
      const std::vector<common::Node_data>& table = n.Level(level);
      for (int i = 0; i < n.Count(level); ++i) {
        const common::Node_data& e = table[static_cast<std::size_t>(i)];
        EXPECT_NE(e.parent_num, common::kFreeEntry) << level << " " << i;
        std::string path = e.node_text + (e.folder_flag ? "/" : "");
        int p = e.parent_num;
        int at = i;
        for (int up = level - 1; up >= 1; --up) {
          EXPECT_TRUE(p >= 0 && p < n.Count(up)) << level << " " << i;
          // A parent index outside its level ends the whole walk, so the returned set is partial
          // and the caller's comparison fails along with the expectation.
          if (p < 0 || p >= n.Count(up)) return out;
          const common::Node_data& parent = n.Level(up)[static_cast<std::size_t>(p)];
          const auto end = parent.child_num.begin() + parent.child_count;
          EXPECT_EQ(std::count(parent.child_num.begin(), end, at), 1) << path;
          path = parent.node_text + "/" + path;
          at = p;
          p = parent.parent_num;
        }
        out.insert(path);
      }
      // Level 4 holds files, which have no child lists, so the check that each child points back
      // to its parent stops at level 3.
      for (int i = 0; level < 4 && i < n.Count(level); ++i) {
        const common::Node_data& e = table[static_cast<std::size_t>(i)];
        for (int k = 0; k < e.child_count; ++k) {
          const int c = e.child_num[static_cast<std::size_t>(k)];
          EXPECT_TRUE(c >= 0 && c < n.Count(level + 1));
          if (c >= 0 && c < n.Count(level + 1)) {
            EXPECT_EQ(n.Level(level + 1)[static_cast<std::size_t>(c)].parent_num, i);
          }
        }
      }
      // Entries past each level's count must be marked free, so a delete that shrinks a count
      // cannot leave a used entry outside it.
      for (std::size_t i = static_cast<std::size_t>(n.Count(level)); i < table.size(); ++i)
        EXPECT_EQ(table[i].parent_num, common::kFreeEntry) << level << " " << i;
    }
    return out;
  }
  // The window's tree, drawn again from the tables, shows every entry in
  // use below the root.
  void ExpectTreeShowsTables() {
    window().Tree_Disp();
    // The tree holds one node per used table entry plus the root node.
    EXPECT_EQ(window().TreeView1.Count(), 1 + static_cast<int>(Tables().size()));
  }
  int Sent(const std::string& word) const {
    const std::string host = HostBytes();
    int count = 0;
    // Searching again from at+1 also counts overlapping matches of the word anywhere in the host's
    // bytes.
    for (std::size_t at = host.find(word); at != std::string::npos; at = host.find(word, at + 1))
      ++count;
    return count;
  }
  // DeviceHolds does a substring match on the device's description, so "Z\\" also matches any
  // deeper path under Z.
  bool DeviceHolds(const std::string& line) {
    return device->state().files.Describe().find(line) != std::string::npos;
  }
  static Paths With(Paths base, const Names& added) {
    base.insert(added.begin(), added.end());
    return base;
  }
  static Paths Without(Paths base, const Names& gone) {
    for (const std::string& g : gone) base.erase(g);
    return base;
  }
  // Runs op as a window operation or a client's, with the device's refusal
  // planned when refuse names one.
  bool Run(std::int16_t code, const std::function<bool()>& op, const char* word = "",
           const char* refuse = "") {
    // A refusal is planned only when a refusal text is given. The messages are cleared before the
    // operation, so each row reads only its own error, and Exec_Code goes back to zero afterwards.
    if (*refuse) device->Inject(devsim::Refusal{word, refuse, -1, 1});
    state().Exec_Code = code;
    state().Com_Err_Msg.clear();
    state().Err_Msg.clear();
    const bool ok = op();
    state().Exec_Code = 0;
    return ok;
  }
};

// A window create adds every missing level to the tables before sending UC11. With send false it
// only updates the tables. A client's create sends but adds nothing to the tables. Bad paths fail
// before anything is sent.
TEST_F(TreeFolderOps, CreateAddsWhatIsMissingThenSends) {
  struct Case {
    const char* what;
    std::int16_t code;
    const char* path;
    bool send;
    const char* refuse;
    bool ok;
    Names added;        // to the tables
    const char* shown;  // "title: text" of the one box, or the client's text
    int sent;
    const char* device_holds;
  } cases[] = {
      {"nothing there",
       -1,
       ":\\NEW\\B\\C",
       true,
       "",
       true,
       {"NEW/", "NEW/B/", "NEW/B/C/"},
       "",
       1,
       "NEW\\B\\C\\\n"},
      {"its parents there", -1, ":\\Q\\G\\M2", true, "", true, {"Q/G/M2/"}, "", 1, "Q\\G\\M2\\\n"},
      {"there already",
       -1,
       ":\\Q\\G",
       true,
       "",
       false,
       {},
       "Movra ERROR: 302:Already exists",
       1,
       ""},
      {"a file on the way",
       -1,
       ":\\CTRL.CMD\\X",
       true,
       "",
       false,
       {},
       "FOLDER CREATE: 1066:Full Path Error!",
       0,
       ""},
      {"a blank", -1, ":\\A B", true, "", false, {}, "FOLDER CREATE: 1066:Full Path Error!", 0, ""},
      {"four names",
       -1,
       ":\\A\\B\\C\\D",
       true,
       "",
       false,
       {},
       "Create: 1066:Full Path Error!",
       0,
       ""},
      {"the root", -1, ":\\", true, "", false, {}, "FOLDER CREATE: 1066:Full Path Error!", 0, ""},
      {"refused",
       -1,
       ":\\NEW",
       true,
       "399:Refused here",
       false,
       {},
       "Movra ERROR: 399:Refused here",
       1,
       ""},
      {"tables only", -1, ":\\NEW\\B", false, "", true, {"NEW/", "NEW/B/"}, "", 0, ""},
      {"a client's", kClient, ":\\NEW\\B", true, "", true, {}, "", 1, "NEW\\B\\\n"},
      {"a client's blank", kClient, ":\\A B", true, "", false, {}, "1066:Full Path Error!", 0, ""},
  };
  // Every row starts a new tree and device, so a folder created in one row is absent from the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    const Paths before = Tables();
    EXPECT_EQ(
        Run(
            c.code, [&] { return folders().Tree_Folder_Create(c.path, c.send); }, "UC11", c.refuse),
        c.ok);
    EXPECT_EQ(Tables(), With(before, c.added));
    ExpectTreeShowsTables();
    EXPECT_EQ(Sent("UC11"), c.sent);
    // A client's errors go to Com_Err_Msg without a box; a window operation's errors show as one
    // box.
    if (c.code > 0) {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(state().Com_Err_Msg, c.shown);
    } else {
      EXPECT_EQ(Boxes(), *c.shown ? Names{c.shown} : Names{});
    }
    if (*c.device_holds) {
      EXPECT_TRUE(DeviceHolds(c.device_holds)) << device->state().files.Describe();
    }
  }
}

// Full tables refuse a create of a new entry at their level; what is there
// already takes no room.
TEST_F(TreeFolderOps, CreateCheckCountsTheNewLevels) {
  // Each level here takes at most 500 entries, and only levels the path adds are counted. With 499
  // entries at every level, ":\N\B\C" adds one to each and reaches 500, so it passes. ":\N\B"
  // passes with level 3 at 500 because it adds nothing there.
  Start();
  common::TreeNodes& n = nodes();
  const std::string over = "1203:The number of files and folders is over!";
  struct Case {
    int v, e, m;
    const char* path;
    std::string refusal;  // "" accepted
  } cases[] = {
      {500, 500, 500, ":\\A\\B\\C", ""},
      {499, 499, 499, ":\\N\\B\\C", ""},
      {400, 500, 400, ":\\A\\N", over},
      {400, 500, 400, ":\\A\\B\\N", ""},
      {400, 400, 500, ":\\A\\B\\N", over},
      {500, 400, 400, ":\\N", over},
      {400, 500, 400, ":\\N\\B", over},
      {400, 400, 500, ":\\N\\B", ""},
      {400, 400, 500, ":\\N\\B\\C", over},
      {500, 500, 500, ":\\A", ""},
      {400, 400, 400, ":\\A\\B\\C\\D", "1066:Full Path Error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A\B\C at index 0 of each level; the rest only fills the counts.
    n.Clear();
    n.V_Node[0] = {0, {0}, 1, "A", true, false, ""};
    n.E_Node[0] = {0, {0}, 1, "B", true, false, ""};
    n.M_Node[0] = {0, {}, 0, "C", true, false, ""};
    n.V_Count = c.v;
    n.E_Count = c.e;
    n.M_Count = c.m;
    // Each row runs once as a window operation and once as a client's, so the same refusal is
    // checked both as a "Create" box and as Com_Err_Msg.
    for (const std::int16_t code : {std::int16_t{-1}, kClient}) {
      boxes.shown.clear();
      EXPECT_EQ(Run(code, [&] { return folders().Tree_Create_Check(c.path); }), c.refusal.empty());
      if (c.refusal.empty()) {
        EXPECT_TRUE(boxes.shown.empty());
      } else if (code < 0) {
        EXPECT_EQ(Boxes(), Names{"Create: " + c.refusal});
      } else {
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(state().Com_Err_Msg, c.refusal);
      }
    }
  }
}

// Z, Z\Y and Z\Y\X are listed first, so the tables hold the whole branch down to F.HEX before the
// delete takes it out.
TEST_F(TreeFolderOps, DeleteTakesTheBranchOutOfTheTables) {
  struct Case {
    const char* what;
    std::int16_t code;
    const char* path;
    const char* refuse;
    bool ok;
    Names gone;  // from the tables
    const char* shown;
    int sent;
    const char* device_lacks;
  } cases[] = {
      {"a level-1 folder with all below it",
       -1,
       ":\\Z",
       "",
       true,
       {"Z/", "Z/Y/", "Z/V/", "Z/Y/X/", "Z/Y/W.TXT", "Z/Y/X/F.HEX"},
       "",
       1,
       "Z\\"},
      {"a level-2 folder",
       -1,
       ":\\Z\\Y",
       "",
       true,
       {"Z/Y/", "Z/Y/X/", "Z/Y/W.TXT", "Z/Y/X/F.HEX"},
       "",
       1,
       "Z\\Y\\"},
      {"the last of its parent's list", -1, ":\\Z\\V", "", true, {"Z/V/"}, "", 1, "Z\\V\\"},
      {"a level-3 folder",
       -1,
       ":\\Z\\Y\\X",
       "",
       true,
       {"Z/Y/X/", "Z/Y/X/F.HEX"},
       "",
       1,
       "Z\\Y\\X\\"},
      {"not in the tables", -1, ":\\LOG", "", true, {}, "", 1, "LOG\\"},
      {"the current module's folder, refused",
       -1,
       ":\\Q",
       "",
       false,
       {},
       "Movra ERROR: 306:Current Module",
       1,
       ""},
      {"refused",
       -1,
       ":\\Z\\Y",
       "399:Refused here",
       false,
       {},
       "Movra ERROR: 399:Refused here",
       1,
       ""},
      {"the root", -1, ":\\", "", false, {}, "FOLDER CREATE: 1066:Full Path Error!", 0, ""},
      {"four names", -1, ":\\Z\\Y\\X\\F.HEX", "", false, {}, "Copy: 1066:Full Path Error!", 0, ""},
      {"a client's", kClient, ":\\Z\\Y", "", true, {}, "", 1, "Z\\Y\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    // The device refuses a delete of the current module's folder Q by itself; no refusal is
    // planned for that row.
    Open({{":\\Z", "V"}, {":\\Z\\Y", "E"}, {":\\Z\\Y\\X", "M"}});
    const Paths before = Tables();
    ASSERT_TRUE(before.count("Z/Y/X/F.HEX"));
    EXPECT_EQ(Run(
                  c.code, [&] { return folders().Tree_Folder_Delete(c.path); }, "UC12", c.refuse),
              c.ok);
    EXPECT_EQ(Tables(), Without(before, c.gone));
    ExpectTreeShowsTables();
    EXPECT_EQ(Sent("UC12"), c.sent);
    EXPECT_EQ(Boxes(), *c.shown ? Names{c.shown} : Names{});
    if (*c.device_lacks) {
      EXPECT_FALSE(DeviceHolds(c.device_lacks));
    }
    // The remaining counts are exactly the entries in use.
    EXPECT_EQ(static_cast<int>(Tables().size()),
              nodes().V_Count + nodes().E_Count + nodes().M_Count + nodes().MF_Count);
  }
}

// A copy merges the source's branch onto the destination in the tables: missing entries are added
// and same-named ones are reused. A client's copy changes only the device, and a copy onto itself
// adds nothing but is still sent.
TEST_F(TreeFolderOps, CopyMergesTheSourceOntoItsDestination) {
  struct Case {
    const char* what;
    std::int16_t code;
    const char* source;
    const char* destination;
    const char* refuse;
    bool ok;
    Names added;
    const char* shown;
    int sent;
    const char* device_holds;
  } cases[] = {
      {"onto a new folder",
       -1,
       ":\\Z",
       ":\\NEWZ",
       "",
       true,
       {"NEWZ/", "NEWZ/Y/", "NEWZ/V/", "NEWZ/Y/X/", "NEWZ/Y/W.TXT", "NEWZ/Y/X/F.HEX"},
       "",
       1,
       "NEWZ\\Y\\X\\F.HEX\n"},
      // The destination's own children stay; a same-named one is reused.
      {"onto a module with files",
       -1,
       ":\\Q\\G\\M",
       ":\\Q\\G\\OTHER",
       "",
       true,
       {"Q/G/OTHER/F1.HEX", "Q/G/OTHER/F2.HEX"},
       "",
       1,
       "Q\\G\\OTHER\\F2.HEX\n"},
      {"onto itself", -1, ":\\Z\\Y", ":\\Z\\Y", "", true, {}, "", 1, ""},
      {"a level-2 folder under a new parent",
       -1,
       ":\\Z\\Y",
       ":\\N\\Y2",
       "",
       true,
       {"N/", "N/Y2/", "N/Y2/X/", "N/Y2/W.TXT", "N/Y2/X/F.HEX"},
       "",
       1,
       "N\\Y2\\X\\F.HEX\n"},
      {"depths differ", -1, ":\\Z\\Y", ":\\N", "", false, {}, "Copy: 1066:Full Path Error!", 0, ""},
      {"the root", -1, ":\\", ":\\N", "", false, {}, "Copy: 1066:Full Path Error!", 0, ""},
      {"a file in the way",
       -1,
       ":\\Z",
       ":\\CTRL.CMD",
       "",
       false,
       {},
       "FOLDER CREATE: 1066:Full Path Error!",
       0,
       ""},
      {"refused",
       -1,
       ":\\Z",
       ":\\NEWZ",
       "399:Refused here",
       false,
       {},
       "Movra ERROR: 399:Refused here",
       1,
       ""},
      {"a client's", kClient, ":\\Z", ":\\NEWZ", "", true, {}, "", 1, "NEWZ\\Y\\X\\F.HEX\n"},
      {"a client's, depths differ",
       kClient,
       ":\\Z",
       ":\\N\\Z",
       "",
       false,
       {},
       "1066:Full Path Error!",
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    // Q\G and Q\G\OTHER are listed as well, so the module with files can be copied onto a module
    // the tables already hold.
    Open({{":\\Z", "V"},
          {":\\Z\\Y", "E"},
          {":\\Z\\Y\\X", "M"},
          {":\\Q\\G", "E"},
          {":\\Q\\G\\OTHER", "M"}});
    const Paths before = Tables();
    EXPECT_EQ(Run(
                  c.code, [&] { return folders().Tree_Folder_Copy(c.source, c.destination); },
                  "UC13", c.refuse),
              c.ok);
    EXPECT_EQ(Tables(), With(before, c.added));
    ExpectTreeShowsTables();
    EXPECT_EQ(Sent("UC13"), c.sent);
    if (c.code > 0) {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(state().Com_Err_Msg, c.shown);
    } else {
      EXPECT_EQ(Boxes(), *c.shown ? Names{c.shown} : Names{});
    }
    if (*c.device_holds) {
      EXPECT_TRUE(DeviceHolds(c.device_holds)) << device->state().files.Describe();
    }
  }
}

// The copy into a module already holding nearly a full child list: one
// child too many is refused before anything is sent, and the tables are then
// what the programmer lists at its root.
TEST_F(TreeFolderOps, CopyPastAFullChildListIsRefusedAndReloadsTheRoot) {
  // The source module M holds two files. With 499 files in BIG the merge reaches 501 children,
  // which still fits; with 500 it would reach 502 and is refused.
  for (const int files : {499, 500}) {
    SCOPED_TRACE(files);
    std::string tree = kOpsTree;
    for (int i = 0; i < files; ++i) tree += "Q\\G\\BIG\\N" + std::to_string(i) + "\n";
    Start(tree);
    Open({{":\\Q\\G", "E"}, {":\\Q\\G\\BIG", "M"}});
    // Listings is read before the copy, so the refused case can show that exactly one more listing
    // was asked for.
    const int listings = Listings();
    const Paths before = Tables();
    const bool fits = files + 2 <= common::kChildEntries;
    EXPECT_EQ(Run(-1, [&] { return folders().Tree_Folder_Copy(":\\Q\\G\\M", ":\\Q\\G\\BIG"); }),
              fits);
    if (fits) {
      EXPECT_EQ(Tables(), With(before, {"Q/G/BIG/F1.HEX", "Q/G/BIG/F2.HEX"}));
      EXPECT_EQ(Sent("UC13"), 1);
      EXPECT_TRUE(Boxes().empty());
    } else {
      EXPECT_EQ(Boxes(), Names{"Copy: 1202:The number of files and folders is over!"});
      EXPECT_EQ(Sent("UC13"), 0);
      EXPECT_EQ(Listings(), listings + 1);
      // After the refusal the tables hold only what the root listing gives plus the current
      // module's branch; BIG and the opened folders are gone.
      EXPECT_EQ(Tables(), (Paths{"Q/", "Z/", "EMPTY/", "CTRL.CMD", "Q/G/", "Q/G/M/"}));
    }
  }
}

// Tree_Copy_Check counts the entries the merge of :\A onto :\D would add: B at level 2, C at level
// 3 and two files. Levels 2 and 3 take 500 entries, files 5000, and one child list 501. For
// example, mf 4998 plus 2 reaches 5000 and passes, while 4999 fails.
TEST_F(TreeFolderOps, CopyCheckCountsWhatTheMergeAdds) {
  Start();
  common::TreeNodes& n = nodes();
  // :\A holds B, B holds the module C with two files; the destination :\D
  // is empty, or holds a B of its own without children.
  struct Case {
    const char* what;
    int e, m, mf;
    bool d_has_b;
    int d_fill;  // further children of D
    bool ok;
  } cases[] = {
      {"room", 10, 10, 10, false, 0, true},
      {"level 2 filled to 500", 499, 10, 10, false, 0, true},
      {"level 2 past 500", 500, 10, 10, false, 0, false},
      {"level 3 past 500", 10, 500, 10, false, 0, false},
      {"files filled to 5000", 10, 10, 4998, false, 0, true},
      {"files past 5000", 10, 10, 4999, false, 0, false},
      // A matched B takes no room; its children still do, as an entry
      // without children matches nothing.
      {"matched", 500, 10, 10, true, 0, true},
      {"matched, its children past 500", 500, 500, 10, true, 0, false},
      {"a child list filled to 501", 10, 10, 10, false, 500, true},
      {"a child list past 501", 10, 10, 10, false, 501, false},
      {"a matched child list past 501", 10, 10, 10, true, 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    n.Clear();
    n.V_Node[0] = {0, {0}, 1, "A", true, false, ""};
    n.V_Node[1] = {0, {}, 0, "D", true, false, ""};
    n.E_Node[0] = {0, {0}, 1, "B", true, false, ""};
    n.M_Node[0] = {0, {0, 1}, 2, "C", true, false, ""};
    n.MF_Node[0] = {0, {}, 0, "F1", false, false, ""};
    n.MF_Node[1] = {0, {}, 0, "F2", false, false, ""};
    // When D already holds a B without children, B adds nothing at level 2 or to D's child list.
    // Its child C still counts at level 3, since it matches nothing there.
    if (c.d_has_b) n.E_Node[1] = {1, {}, 0, "B", true, false, ""};
    common::Node_data& d = n.V_Node[1];
    if (c.d_has_b) d.child_num.push_back(1);
    // Fillers name a free entry, which matches nothing.
    d.child_num.resize(d.child_num.size() + static_cast<std::size_t>(c.d_fill), 400);
    d.child_count = static_cast<int>(d.child_num.size());
    n.V_Count = 2;
    n.E_Count = c.e;
    n.M_Count = c.m;
    n.MF_Count = c.mf;
    for (const std::int16_t code : {std::int16_t{-1}, kClient}) {
      boxes.shown.clear();
      EXPECT_EQ(Run(code, [&] { return folders().Tree_Copy_Check(":\\A", ":\\D", 3); }), c.ok);
      if (c.ok) {
        EXPECT_TRUE(boxes.shown.empty());
      } else if (code < 0) {
        EXPECT_EQ(Boxes(), Names{"Copy: 1202:The number of files and folders is over!"});
      } else {
        EXPECT_EQ(state().Com_Err_Msg, "1202:The number of files and folders is over!");
      }
    }
  }
}

// A select needs exactly three names after the leading mark. A window select also needs the module
// in the tables, or it fails without a box or a send. A client's select is sent without the
// tables.
TEST_F(TreeFolderOps, SelectMovesTheTreeThenSends) {
  struct Case {
    const char* what;
    std::int16_t code;
    bool open;  // Q\G listed into the tables first
    const char* path;
    const char* refuse;
    bool ok;
    const char* shown;
    int sent;
  } cases[] = {
      {"a listed module", -1, true, ":\\Q\\G\\OTHER", "", true, "", 1},
      {"not in the tables", -1, false, ":\\Q\\G\\OTHER", "", false, "", 0},
      {"two names", -1, true, ":\\Q\\G", "", false, "Select: 1066:Full Path Error!", 0},
      {"no leading mark", -1, true, "Q\\G\\OTHER", "", false, "Select: 1066:Full Path Error!", 0},
      {"refused", -1, true, ":\\Q\\G\\OTHER", "399:Refused here", false,
       "Movra ERROR: 399:Refused here", 1},
      {"a client's, not in the tables", kClient, false, ":\\Q\\G\\OTHER", "", true, "", 1},
      {"a client's, two names", kClient, false, ":\\Q\\G", "", false, "1066:Full Path Error!", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    if (c.open) Open({{":\\Q\\G", "E"}});
    const Paths before = Tables();
    const std::string selected_before = window().TreeView1.SelectedItem().Key();
    EXPECT_EQ(Run(
                  c.code, [&] { return folders().Tree_Folder_Select(c.path); }, "UC10", c.refuse),
              c.ok);
    EXPECT_EQ(Tables(), before);
    EXPECT_EQ(Sent("UC10"), c.sent);
    if (c.code > 0) {
      EXPECT_EQ(state().Com_Err_Msg, c.shown);
    } else {
      EXPECT_EQ(Boxes(), *c.shown ? Names{c.shown} : Names{});
    }
    // The device changes its current module only when the select succeeds; otherwise it stays on
    // Q\G\M.
    EXPECT_EQ(device->config().module_path, c.ok ? "Q\\G\\OTHER" : "Q\\G\\M");
    // The highlight moves before the answer, for a window's select only.
    const bool moved = c.code < 0 && c.open && c.sent == 1;
    EXPECT_EQ(window().TreeView1.SelectedItem().Key(),
              moved ? common::Node_Key(Index(3, "OTHER"), "M") : selected_before);
  }
}

}  // namespace
}  // namespace devfs
