// The Folder / File List window after a whole start against a simulated
// storage-model-2 programmer: its controls and popup menus, the tree from the
// device's listing, the node clicks that open folders on the device and set
// the main window's buttons, and the tree's file purges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "devfs/tests/folder_bench.h"
#include "params/fields.h"

namespace devfs {
namespace {

using Names = std::vector<std::string>;

// Each test starts from a whole start against the simulated programmer, so the tree, the main
// window's lists and the device tables are already as that start left them.
class TreeWindow : public foldertest::FolderBench {
 protected:
  void SetUp() override {
    StartTree();
    ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
    // The window is shown before any test clicks its tree.
    window().Show();
    // The start's own message boxes are dropped, so Boxes() and boxes.shown in a test hold only
    // what that test caused.
    boxes.shown.clear();
  }
  platform::TreeNode Node(const std::string& key) { return window().TreeView1.Nodes(key); }
  // The node with this full path below the root ("Q\\G").
  platform::TreeNode At(const std::string& path) {
    for (const platform::TreeNode& n : window().TreeView1.AllNodes())
      if (n.FullPath() == std::string(kRootText) + (path.empty() ? "" : "\\" + path)) return n;
    // An empty node means no such path; the tests check it with ASSERT_TRUE before clicking.
    return {};
  }
  // Reads the main window's buttons as three space-separated groups of '1'/'0': the six Command14
  // folder buttons, the FUNC_41, Command4, FUNC_61 and Command6 groups, then Command13(0),
  // Command13(1), Command5 and exec_si(1). An example is "011100 1111 1110".
  std::string Buttons() {
    mainwin::Remote& r = remote();
    std::string out;
    for (int i = 0; i < 6; ++i) out += r.Command14(i).Enabled() ? '1' : '0';
    out += ' ';
    for (platform::Control* b : std::initializer_list<platform::Control*>{&r.FUNC_41, &r.Command4,
                                                                          &r.FUNC_61, &r.Command6})
      out += b->Enabled() ? '1' : '0';
    out += ' ';
    for (platform::Control* b : std::initializer_list<platform::Control*>{
             &r.Command13(0), &r.Command13(1), &r.Command5, &r.exec_si(1)})
      out += b->Enabled() ? '1' : '0';
    return out;
  }
};

TEST_F(TreeWindow, ControlsAndMenus) {
  frmTreeView& w = window();
  EXPECT_EQ(w.Caption(), "Folder / File List");
  EXPECT_EQ(w.Label1.Caption(), "View : All Files and Folders");
  struct Placed {
    platform::Control& c;
    int left, top, width, height;
  } placed[] = {{w.cmdFind, 2640, 240, 1215, 375},
                {w.cmdAllView, 4320, 240, 1215, 375},
                {w.Label1, 240, 600, 5055, 495},
                {w.TreeView1, 240, 960, 5295, 7575}};
  // Each control's left, top, width and height must equal the window's layout values exactly.
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.c.Name());
    EXPECT_EQ(p.c.Left(), p.left);
    EXPECT_EQ(p.c.Top(), p.top);
    EXPECT_EQ(p.c.Width(), p.width);
    EXPECT_EQ(p.c.Height(), p.height);
  }
  struct Menu {
    platform::Menu& top;
    Names captions;
  } menus[] = {
      {w.mnuFolder,
       {"Select", "Create", "Delete", "Copy", "Copy File (Load)", "Load QIM Folder",
        "Save QIM Folder"}},
      {w.mnuFile, {"Purge", "Copy File (Save)"}},
      {w.mnuRoot, {"Create", "Copy", "Copy File (Load)", "Load QIM Folder", "Save QIM Folder"}},
      {w.mnuRoot_NI, {"Copy File (Load)"}},
  };
  // Every popup menu starts hidden, and its items keep the order given in the table.
  for (const Menu& m : menus) {
    SCOPED_TRACE(m.top.Name());
    EXPECT_FALSE(m.top.Visible());
    Names captions;
    for (platform::Menu* item : m.top.Items()) captions.push_back(item->Caption());
    EXPECT_EQ(captions, m.captions);
  }
  // The device tables switched Find and All View on; All View on this
  // storage model only resets the filter label.
  EXPECT_TRUE(w.cmdAllView.Enabled());
  // A filter caption is set first, so the test shows All View putting the label back.
  w.Label1.SetCaption("View : *.HEX");
  const int nodes = w.TreeView1.Count();
  w.cmdAllView_Click();
  EXPECT_EQ(w.Label1.Caption(), "View : All Files and Folders");
  // The node count is unchanged, so All View has not rebuilt the tree.
  EXPECT_EQ(w.TreeView1.Count(), nodes);
}

// Each entry reads key|text|image|parent key; the root has an empty parent.
TEST_F(TreeWindow, AStartShowsTheDevicesTreeWithItsPictures) {
  const Names expected = {"R|Control Module|pramble|", " 0_V|Q|close|R",
                          " 1_V|EMPTY|close|R",        " 0_E|G|close| 0_V",
                          " 0_M|M|close| 0_E",         " 2_V|CTRL.CMD|text|R",
                          " 0_MF|F1.HEX|text| 0_M",    " 1_MF|F2.HEX|text| 0_M"};
  EXPECT_EQ(Nodes(), expected);
  // The root's first folder shows the open picture when it is selected.
  EXPECT_EQ(Node(" 0_V").SelectedImage(), "open");
  // The current module is selected, its branch open.
  EXPECT_EQ(window().TreeView1.SelectedItem().Key(), " 0_M");
  EXPECT_TRUE(Node(" 0_E").Expanded());
  // Every picture is one of the window's four.
  for (const char* key : {"open", "close", "text", "pramble"})
    EXPECT_TRUE(remote().ImageList1.HasKey(key));
  EXPECT_EQ(remote().PC_file.ListCount(), 2);
  EXPECT_EQ(Listings(), 0);  // the trace began after the start's two listings
}

// The cases run in order on one tree, so a later case sees the folders loaded by earlier ones. For
// example, "again" sends no listing because Q is already loaded.
TEST_F(TreeWindow, NodeClicksLoadFoldersAndSetTheButtons) {
  struct Case {
    const char* what;
    const char* path;     // the node clicked
    int listings;         // listings the click sent
    Names below;          // the node's children afterwards
    const char* buttons;  // folder, groups, purge/save/script
    const char* qsv;
  } cases[] = {
      {"the root", "", 0, {"Q", "EMPTY", "CTRL.CMD"}, "010000 0100 1110", ""},
      {"a first-level folder",
       "Q",
       1,
       {"G", "DEEP", "NOTE.TXT", "RUN.QSV"},
       "011100 1111 1110",
       ""},
      {"again", "Q", 0, {"G", "DEEP", "NOTE.TXT", "RUN.QSV"}, "011100 1111 1110", ""},
      {"a script file in it", "Q\\RUN.QSV", 0, {}, "000000 0000 1111", ":\\Q\\RUN.QSV"},
      // Another file switches the script run off, the path stays.
      {"a file beside it", "Q\\NOTE.TXT", 0, {}, "000000 0000 1110", ":\\Q\\RUN.QSV"},
      {"a second-level folder", "Q\\G", 1, {"M", "OTHER"}, "011100 1111 1110", ""},
      {"a script one level deeper", "Q\\DEEP", 1, {"RUN.QSV"}, "011100 1111 1110", ""},
      {"its file", "Q\\DEEP\\RUN.QSV", 0, {}, "000000 0000 1110", ""},
      {"a module", "Q\\G\\OTHER", 1, {"X.HEX"}, "101100 1111 1110", ""},
      {"the current module", "Q\\G\\M", 0, {"F1.HEX", "F2.HEX"}, "101100 1111 1110", ""},
      {"a module file", "Q\\G\\M\\F1.HEX", 0, {}, "000000 0000 1110", ""},
      {"an empty folder", "EMPTY", 1, {}, "011100 1111 1110", ""},
  };
  frmTreeView& w = window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Listings() counts the listings the device has received, so the difference is what this one
    // click sent.
    const int before = Listings();
    platform::TreeNode node = At(c.path);
    ASSERT_TRUE(node);
    w.TreeView1.UserClickNode(node);
    EXPECT_EQ(Listings() - before, c.listings);
    // The same node stays selected, in the rebuilt tree as well.
    ASSERT_TRUE(w.TreeView1.SelectedItem());
    // Nodes are compared by full path, because a click that loads a folder rebuilds the tree and
    // the old handle may no longer be the selected one.
    EXPECT_EQ(w.TreeView1.SelectedItem().FullPath(), At(c.path).FullPath());
    Names below;
    for (platform::TreeNode k = At(c.path).Child(); k; k = k.Next()) below.push_back(k.Text());
    EXPECT_EQ(below, c.below);
    EXPECT_EQ(Buttons(), c.buttons);
    // In these cases, only RUN.QSV directly under Q sets the script path and its button. Another
    // file keeps that path, while a folder click clears it.
    EXPECT_EQ(w.QSV_path(), c.qsv);
    EXPECT_EQ(w.TreeView1.ToolTipText(), At(c.path).FullPath());
    // Each click, whether or not it loaded a folder, must leave no operation running and must end
    // the busy state.
    EXPECT_EQ(state().Exec_Code, 0);
    EXPECT_FALSE(w.Node_Busy);
  }
  // The whole walk must show no message box and cause no protocol error on the device.
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(device->protocol_errors().empty());
}

// The purge of one module file as the file dialogs run it: the tables, then
// the tree rebuilt from them.
TEST_F(TreeWindow, APurgedFileLeavesTheTreeOnlyWhenTheDeviceAccepted) {
  frmTreeView& w = window();
  // The refused pass runs first, so F1.HEX is still there for the accepted pass to purge.
  for (const bool refuse : {true, false}) {
    SCOPED_TRACE(refuse);
    if (refuse) {
      // The device refuses the purge command, and a split-reply fault is also set on the same
      // command.
      device->Inject(devsim::Refusal{"UC22", "305:File not found", -1, 1});
      device->Inject(devsim::ReplyFault{"UC22", 0, devsim::ReplyFault::Action::kSplit, 100});
    }
    const platform::TreeNode file = At("Q\\G\\M\\F1.HEX");
    ASSERT_TRUE(file);
    // atoi skips the key's leading space and stops at the underscore, so " 0_MF" gives index 0.
    int index = std::atoi(file.Key().c_str());
    // The purge runs with an operation marked as running, and that mark is cleared only after the
    // tree is rebuilt from the tables.
    state().Exec_Code = -1;
    EXPECT_EQ(folders().Tree_File_Purge(":\\Q\\G\\M\\F1.HEX", index), !refuse);
    // The tree is rebuilt only from the node tables, so F1.HEX leaves it only if the purge changed
    // those tables.
    w.Tree_Disp();
    state().Exec_Code = 0;
    Names below;
    for (platform::TreeNode k = At("Q\\G\\M").Child(); k; k = k.Next()) below.push_back(k.Text());
    EXPECT_EQ(below, refuse ? (Names{"F1.HEX", "F2.HEX"}) : (Names{"F2.HEX"}));
    // A refusal reaches the operator as one box holding the device's text after the "Movra ERROR:
    // " prefix.
    EXPECT_EQ(Boxes(), refuse ? (Names{"Movra ERROR: 305:File not found"}) : Names{});
    boxes.shown.clear();
  }
  // After both passes the device holds only F2.HEX, so the refused pass deleted nothing.
  EXPECT_EQ(device->config().module_files, (Names{"F2.HEX"}));
}

TEST_F(TreeWindow, AClickDuringAnOperationDoesNothing) {
  frmTreeView& w = window();
  // While Exec_Code is not zero, a click sends no listing and leaves the tooltip unset.
  state().Exec_Code = -1;
  w.TreeView1.UserClickNode(At("Q"));
  state().Exec_Code = 0;
  EXPECT_EQ(Listings(), 0);
  EXPECT_EQ(w.TreeView1.ToolTipText(), "");
  // A failed load still ends the busy state and sets the buttons.
  device->Inject(devsim::Refusal{"UC00", "399:No listing", 3, 1});
  w.TreeView1.UserClickNode(At("Q"));
  EXPECT_EQ(Boxes(), (Names{"Movra ERROR: 399:No listing"}));
  // After the failure, Exec_Code is back to 0 and Node_Busy is off, and the tooltip still shows
  // the clicked node.
  EXPECT_EQ(state().Exec_Code, 0);
  EXPECT_FALSE(w.Node_Busy);
  EXPECT_EQ(w.TreeView1.ToolTipText(), std::string(kRootText) + "\\Q");
}

TEST_F(TreeWindow, NoPopupAndNoKeysOnTheFolderTree) {
  frmTreeView& w = window();
  w.TreeView1.UserClickNode(At("CTRL.CMD"));
  // A right-button mouse-up on a node of this folder tree opens no popup.
  w.TreeView1.UserMouseUp(2, 0, 10, 10);
  EXPECT_EQ(w.ShownPopup(), nullptr);
  w.TreeView1.SetEnabled(false);
  // A key-up turns the disabled tree back on without setting TV_Key_Flg.
  w.TreeView1_KeyUp(46, 0);
  EXPECT_TRUE(w.TreeView1.Enabled());
  EXPECT_FALSE(w.TV_Key_Flg);
  // A double click sets no flag, sends no listing and shows no box.
  w.TreeView1.UserDblClick();
  EXPECT_FALSE(w.TV_Key_Flg);
  EXPECT_EQ(Listings(), 0);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TreeWindow, PopupsOfTheOneLevelKind) {
  frmTreeView& w = window();
  // The one-level kind is set by hand, and its nodes are added directly, because the start built
  // the folder tree.
  app->images().Dev_Gen = 1;
  app->images().Mod_Info.Set(params::info::Dev_Kind, "44");
  remote().C_module.SetCaption("A.QIM");
  w.Tree_Root();
  w.TreeView1.Add("R", platform::Relation::kChild, "D_R1-0", "A.QIM", "pramble");
  w.TreeView1.Add("R", platform::Relation::kChild, "D_R1-1", "B.QIM", "pramble");
  w.TreeView1.Add("R", platform::Relation::kChild, "F_R1-0", "C.CMD", "text");
  struct Case {
    const char* key;
    const char* version;
    platform::Menu* popup;
    Names disabled;
  } cases[] = {
      {"R", "126F", &w.mnuRoot, {"mnuRoot_LoadQIM", "mnuRoot_SaveQIM"}},
      {"R", "1270", &w.mnuRoot, {}},
      {"D_R1-0", "1270", &w.mnuFolder, {}},
      {"D_R1-1", "1270", &w.mnuFolder, {"mnuFolder_Copy", "mnuFolder_FileLoad"}},
      {"D_R1-1",
       "Z000",
       &w.mnuFolder,
       {"mnuFolder_Copy", "mnuFolder_FileLoad", "mnuFolder_LoadQIM", "mnuFolder_SaveQIM"}},
      {"F_R1-0", "1270", &w.mnuFile, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.version);
    app->images().Mod_Info.Set(params::info::Pramble_Ver, c.version);
    // The node is selected without a click, so no node click runs before the popup.
    w.TreeView1.Nodes(c.key).SetSelected(true);
    w.TreeView1.UserMouseUp(2, 0, 10, 10);
    EXPECT_EQ(w.ShownPopup(), c.popup);
    Names disabled;
    // Disabled items are gathered across all four menus, so each case also shows that every item
    // not listed is enabled.
    for (platform::Menu* top : {&w.mnuFolder, &w.mnuFile, &w.mnuRoot, &w.mnuRoot_NI})
      for (platform::Menu* item : top->Items())
        if (!item->Enabled()) disabled.push_back(item->Name());
    EXPECT_EQ(disabled, c.disabled);
  }
}

}  // namespace
}  // namespace devfs
