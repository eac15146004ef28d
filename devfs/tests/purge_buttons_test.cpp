// The main window's purge-all buttons after a whole start against the
// simulated programmer, on every storage model and both roads, from the
// window and from an automation client, accepted and refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devfs/tests/tree_bench.h"
#include "params/records.h"

namespace devfs {
namespace {

using appbench::DeviceOf;

// PurgeButtons adds a count of the tree's file nodes to TreeBench; every test starts the simulated
// programmer with StartWithTree and then reads the window and the device's config to see what the
// purge left.
class PurgeButtons : public treetest::TreeBench {
 protected:
  // Counts only nodes whose image is "text", so folder nodes never add to the total; the cases
  // compare this number after the purge with their tree_files column.
  int TreeFiles() {
    int n = 0;
    for (const platform::TreeNode& node : window().TreeView1.AllNodes())
      if (node.Image() == "text") ++n;
    return n;
  }
};

// Each row picks a device by kind and generation, a button, a caller and whether the device
// refuses, then gives the counts expected afterwards; every row starts its own session, so rows do
// not share device or window state.
TEST_F(PurgeButtons, EachStorageModelRoadAndCaller) {
  // kAll drives All_Delete_Click and its All_Delete button; kCtrl drives R_all_del_Click and
  // R_all_del.
  enum Handler { kAll, kCtrl };
  struct Case {
    const char* what;
    char kind;
    // Passed with kind to DeviceOf; rows with gen 0 also fill the window's lists by hand, and only
    // those with kAll check the U97 name mark.
    int gen;
    bool auto_start;
    Handler handler;
    const char* method;  // nullptr the operator's click, else the client's method
    bool refuse;
    const char* command;  // what the device is asked
    // Afterwards: module and control files on the device, the window's
    // module and control lists, the tree's file nodes.
    std::size_t device_module, device_ctrl;
    // pc_file and r_list are the expected ListCount of PC_file and R_list. For example, the "plain
    // device, refused" row expects 2 module files and 1 control file still on the device, 2 and 1
    // in the lists, and 2 file nodes in the tree.
    int pc_file, r_list, tree_files;
    // The client's method does not offer this device: it refuses before
    // anything is sent.
    bool offered = true;
  } cases[] = {
      {"plain device", 'P', 0, false, kAll, nullptr, false, "UF7", 0, 1, 0, 1, 0},
      {"plain device, refused", 'P', 0, false, kAll, nullptr, true, "UF7", 2, 1, 2, 1, 2},
      {"plain device, client", 'P', 0, false, kAll, "file_all_purge", false, "UF7", 0, 1, 0, 1, 0},
      {"plain device, control files", 'P', 0, false, kCtrl, nullptr, false, "UF9", 2, 0, 2, 0, 0},
      {"plain device, control files, client", 'P', 0, false, kCtrl, "ctrl_file_all_purge", false,
       "UF9", 2, 1, 2, 1, 2, false},
      {"one-level device, control files, client refused", 'D', 1, false, kCtrl,
       "ctrl_file_all_purge", true, "UF9", 2, 1, 2, 1, 3},
      {"one-level device", 'D', 1, false, kAll, nullptr, false, "UF7", 0, 1, 0, 1, 1},
      {"one-level device, client refused", 'D', 1, false, kAll, "file_all_purge", true, "UF7", 2, 1,
       2, 1, 3},
      {"one-level device, control files", 'D', 1, false, kCtrl, "ctrl_file_all_purge", false, "UF9",
       2, 0, 2, 0, 2},
      {"flat marker device", 'P', 1, false, kAll, nullptr, false, "UF7", 0, 0, 0, 0, 0},
      {"folder tree", 'C', 2, false, kAll, nullptr, false, "UC23", 0, 1, 0, 1, 1},
      {"folder tree, refused", 'C', 2, false, kAll, nullptr, true, "UC23", 2, 1, 2, 1, 3},
      {"folder tree, client", 'C', 2, false, kAll, "file_all_purge", false, "UC23", 0, 1, 0, 1, 1},
      {"folder tree, control files", 'C', 2, false, kCtrl, nullptr, false, "UC23", 2, 0, 2, 0, 2},
      {"folder tree, control files, client", 'C', 2, false, kCtrl, "ctrl_file_all_purge", false,
       "UC23", 2, 1, 2, 1, 3, false},
      {"folder tree, automation start", 'C', 2, true, kAll, "file_all_purge", false, "UF7", 0, 1, 2,
       1, 3},
      {"folder tree, automation start, refused", 'C', 2, true, kAll, "file_all_purge", true, "UF7",
       2, 1, 2, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config config = DeviceOf(c.kind, c.gen);
    // The client's purge of all files wants a newer control module.
    if (c.method && c.handler == kAll) config.module_ver = "0200";
    mainwin::Application& a = StartWithTree(config);
    ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    mainwin::Remote& r = a.remote();
    a.state().Auto_Start = c.auto_start;
    // A gen 0 device gets no list from the start, so the lists are filled from the device's own
    // config and Flat_Tree_Disp redraws the tree from them before the purge.
    if (c.gen == 0) {
      // The plain device's lists as a file list read leaves them.
      for (const std::string& f : device->config().module_files) r.PC_file.AddItem(f);
      for (const std::string& f : device->config().control_files) r.R_list.AddItem(f);
      window().Flat_Tree_Disp();
    }
    // The control files' purge works on the tree's selected folder.
    if (c.handler == kCtrl) window().TreeView1.Nodes("R").SetSelected(true);
    // The refusal answers the row's command with the error text that the checks below expect; a
    // split reply fault on the same command is injected alongside it.
    if (c.refuse) {
      device->Inject(devsim::Refusal{c.command, "399:Purge refused", -1, 1});
      device->Inject(devsim::ReplyFault{c.command, 0, devsim::ReplyFault::Action::kSplit, 100});
    }
    boxes.shown.clear();
    // One answer is queued, and it is OK for the confirmation box that both handlers show first.
    boxes.answers = {platform::kIdOk};
    auto run = [&] { c.handler == kAll ? r.All_Delete_Click() : r.R_all_del_Click(); };
    // A null method means the operator clicks: boxes are expected. Otherwise the automation client
    // calls the method and no box may appear.
    if (!c.method) {
      run();
      if (c.refuse) {
        // Refused clicks show two boxes, the confirmation and then the device's message titled
        // "Movra ERROR"; accepted clicks show only the confirmation.
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text, "399:Purge refused");
        EXPECT_EQ(boxes.shown[1].title, "Movra ERROR");
      } else {
        ASSERT_EQ(boxes.shown.size(), 1u);
      }
      EXPECT_EQ(boxes.shown[0].text,
                c.handler == kAll ? "DOS File All Purge ?" : "Control File All Purge ?");
      EXPECT_EQ(boxes.shown[0].title, "Function");
    } else {
      automation::testing::Client client(a);
      // The call succeeds only when the method offers this device and the device does not refuse;
      // "900:…" is expected when it is not offered, the refusal text when refused, and an empty
      // message otherwise.
      EXPECT_EQ(client.Call(c.method), c.offered && !c.refuse);
      EXPECT_EQ(a.state().Com_Err_Msg, !c.offered ? "900:This function is not support."
                                       : c.refuse ? "399:Purge refused"
                                                  : "");
      EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_EQ(device->config().module_files.size(), c.device_module);
    EXPECT_EQ(device->config().control_files.size(), c.device_ctrl);
    EXPECT_EQ(r.PC_file.ListCount(), c.pc_file);
    EXPECT_EQ(r.R_list.ListCount(), c.r_list);
    EXPECT_EQ(TreeFiles(), c.tree_files);
    // Every row, refused or not, must leave Exec_Code at 0.
    EXPECT_EQ(a.state().Exec_Code, 0);
    // The handler gives its button back; a refused client never pressed it.
    if (c.offered) {
      EXPECT_TRUE((c.handler == kAll ? r.All_Delete : r.R_all_del).Enabled());
    }
    EXPECT_TRUE(r.SSTab1.Enabled());  // unlocked again
    // After an accepted purge on a plain device, U97 name slot 0 holds the end mark "\x1a[C]"
    // padded with spaces to kU97NameChars; a refused purge must not leave it there.
    if (c.gen == 0 && c.handler == kAll) {
      std::string end_mark = "\x1a[C]";
      end_mark.resize(params::kU97NameChars, ' ');
      EXPECT_EQ(a.images().U97_Name(0) == end_mark, !c.refuse);
    }
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

// A programmer that does not know the folder purge: the window, its buttons
// and the tree stay as they were before the click.
TEST_F(PurgeButtons, AnUnsupportedFolderPurgeLeavesTheWindowAsItWas) {
  mainwin::Application& a = StartWithTree(DeviceOf('C', 2));
  ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
  mainwin::Remote& r = a.remote();
  // With UC23 unregistered the device has no folder purge, so the click must end with the "999:…"
  // box and undo every lock it took.
  device->Unregister("UC23");
  // The file count and both button states are recorded first, so the checks after the click can
  // compare against them.
  const int files = TreeFiles();
  const bool find = window().cmdFind.Enabled();
  const bool all_view = window().cmdAllView.Enabled();
  ASSERT_TRUE(find && all_view);
  boxes.shown.clear();
  boxes.answers = {platform::kIdOk};
  r.All_Delete_Click();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "999:Unspported Command.");
  EXPECT_EQ(TreeFiles(), files);
  EXPECT_TRUE(window().cmdFind.Enabled());
  EXPECT_TRUE(window().cmdAllView.Enabled());
  EXPECT_TRUE(window().TreeView1.Enabled());
  EXPECT_TRUE(r.All_Delete.Enabled());
  EXPECT_TRUE(r.SSTab1.Enabled());
  EXPECT_EQ(a.state().Exec_Code, 0);
}

// Each row sets Exec_Code and Para_Edit before R_all_del_Click and expects the handler to stop
// before sending anything: the device's control file count and Exec_Code stay as they were.
TEST_F(PurgeButtons, RefusalsBeforeAnythingIsSent) {
  mainwin::Application& a = StartWithTree(DeviceOf('P', 0));
  mainwin::Remote& r = a.remote();
  const std::size_t files = device->config().control_files.size();
  struct Case {
    const char* what;
    // -1 shows the busy box; in the "unsent parameters, client" row, Exec_Code 249 with Para_Edit
    // 1 gives no box and "208:…" in Com_Err_Msg instead.
    std::int16_t running;  // Exec_Code when the handler starts
    std::int16_t para_edit;
    int answer;       // to the confirmation
    const char* box;  // "" none
    const char* com_err;
  } cases[] = {
      {"another operation", -1, 0, platform::kIdOk, "Other command executing.\r\nMovra is busy.",
       ""},
      {"unsent parameters", 0, 1, platform::kIdOk,
       "Parameters are not set into Movra.\r\nPush the \"OK\"Button or \"Cancel\"Button.", ""},
      {"unsent parameters, client", 249, 1, platform::kIdOk, "",
       "208:Parameters are not set into Movra."},
      {"cancelled", 0, 0, platform::kIdCancel, "Control File All Purge ?", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    boxes.answers = {c.answer};
    a.state().Para_Edit = c.para_edit;
    a.state().Exec_Code = c.running;
    a.state().Com_Err_Msg.clear();
    r.R_all_del_Click();
    // An empty box string means no box may be shown at all.
    if (*c.box) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.box);
    } else {
      EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_EQ(a.state().Com_Err_Msg, c.com_err);
    EXPECT_EQ(a.state().Exec_Code, c.running);
    EXPECT_EQ(device->config().control_files.size(), files);
  }
  // Puts back the idle state that the last row left set.
  a.state().Exec_Code = 0;
  a.state().Para_Edit = 0;
}

// "All File Purge" purges the control files, the files of the tree's root,
// whatever node is selected; the current module's files stay.
TEST_F(PurgeButtons, ControlFilesOfTheFolderTreeWhateverIsSelected) {
  // The selections cover different nodes of the folder tree, and each one restarts the device, so
  // every purge begins from full lists.
  const char* selections[] = {"Control Module", "MVR_SAMPLE", "DATA0001.HEX", "USER"};
  for (const char* selected : selections) {
    SCOPED_TRACE(selected);
    mainwin::Application& a = StartWithTree(DeviceOf('C', 2));
    ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    mainwin::Remote& r = a.remote();
    const std::vector<std::string> module_files = device->config().module_files;
    ASSERT_FALSE(module_files.empty());
    ASSERT_FALSE(device->config().control_files.empty());
    bool found = false;
    // Selects the first node with a matching text; a missing text fails the case through found.
    for (platform::TreeNode n : window().TreeView1.AllNodes())
      if (!found && n.Text() == selected) {
        n.SetSelected(true);
        found = true;
      }
    ASSERT_TRUE(found);
    boxes.shown.clear();
    boxes.answers = {platform::kIdOk};
    r.R_all_del_Click();
    // On a failure the last box's text is printed, which shows any error box that came up.
    ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown.back().text;
    EXPECT_EQ(boxes.shown[0].text, "Control File All Purge ?");
    EXPECT_TRUE(device->config().control_files.empty());
    EXPECT_EQ(device->config().module_files, module_files);
    EXPECT_EQ(r.R_list.ListCount(), 0);
    EXPECT_TRUE(a.lists().Ctrl_File_List[0].empty());
    // No file node may remain under the node keyed "R".
    for (const platform::TreeNode& n : window().TreeView1.AllNodes()) {
      const platform::TreeNode p = n.Parent();
      EXPECT_FALSE(n.Image() == "text" && p && p.Key() == "R") << n.Text();
    }
    // Only the module files' nodes remain, so the tree count equals the module file count that was
    // taken before the click.
    EXPECT_EQ(TreeFiles(), static_cast<int>(module_files.size()));
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_TRUE(r.R_all_del.Enabled());
  }
}

}  // namespace
}  // namespace devfs
