// The file and module dialogs on the folder-tree storage model against the
// simulated programmer: purges from the window's list and from the tree,
// accepted and refused, the file limit of one module, and the module
// select, create and delete through the folder-tree operations.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "devfiledlg/tests/dlg_bench.h"
#include "devsim/devfile_cmd.h"
#include "devsim/trace.h"
#include "tests/support/trace_bytes.h"

namespace devfiledlg {
namespace {

class TreeKind : public dlgtest::DlgBench {
 protected:
  bool InTree(const std::string& text) {
    for (const platform::TreeNode& n : window().TreeView1.AllNodes())
      if (n.Text() == text) return true;
    return false;
  }
  const std::vector<std::string> kBoth = {"DATA0001.HEX", "DATA0002.MOT"};
};

TEST_F(TreeKind, PurgesOfTheCurrentModule) {
  struct Case {
    const char* what;
    std::int16_t purge_from_list;
    const char* select;  // the tree node selected first
    const char* keys;
    bool refuse;
    std::vector<std::string> boxes;
    std::vector<std::string> left;  // on the device, in the list
  } cases[] = {
      {"from the window's list", 1, "MVR_SAMPLE", "+", false, {}, {"DATA0001.HEX"}},
      {"from the tree",
       0,
       "DATA0001.HEX",
       "",
       false,
       {":\\QIM\\GROUP1\\MVR_SAMPLE\\DATA0001.HEX\r\nPurge OK?"},
       {"DATA0002.MOT"}},
      {"refused",
       0,
       "DATA0001.HEX",
       "",
       true,
       {":\\QIM\\GROUP1\\MVR_SAMPLE\\DATA0001.HEX\r\nPurge OK?", "305:File not found"},
       {"DATA0001.HEX", "DATA0002.MOT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDlg();
    if (c.refuse) device->Inject(devsim::Refusal{"UC22", "305:File not found", -1, 1});
    remote().C_file.SetCaption("DATA0001.HEX");
    SelectNode(c.select);
    FUNC123& f = Open("Purge", false, "File Name", c.purge_from_list);
    for (const char* k = c.keys; *k; ++k) f.UP_Click();
    f.FL_OK_Click();
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(devsim::CurrentModuleFiles(*device), c.left);
    EXPECT_EQ(List(remote().PC_file), c.left);
    for (const std::string& name : kBoth) {
      const bool left = std::find(c.left.begin(), c.left.end(), name) != c.left.end();
      EXPECT_EQ(InTree(name), left) << name;
    }
    // Only a purge the programmer took clears the current data name.
    EXPECT_EQ(remote().C_file.Caption(),
              c.left[0] == "DATA0001.HEX" ? std::string("DATA0001.HEX") : std::string());
  }
  // The named file dialog of the double click purges through the tree.
  StartDlg();
  remote().PC_file.SetListIndex(1);
  state().Exec_Code = -1;
  D_File& d = dfile();
  d.Load();
  d.F_Label.SetCaption("DATA0002.MOT");
  d.D_Purge_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Purge OK?"});
  EXPECT_EQ(devsim::CurrentModuleFiles(*device), std::vector<std::string>{"DATA0001.HEX"});
  EXPECT_EQ(List(remote().PC_file), std::vector<std::string>{"DATA0001.HEX"});
  EXPECT_FALSE(InTree("DATA0002.MOT"));
}

// The full-path purges a client hands over: only a path that names a file
// in a valid folder is sent, and every refusal is the path error.
TEST_F(TreeKind, FullPathPurgesOfAClient) {
  struct Case {
    const char* what;
    bool all;
    const char* path;
    const char* text;
    std::vector<std::string> left;
  } cases[] = {
      {"a file", false, ":\\QIM\\GROUP1\\MVR_SAMPLE\\DATA0001.HEX", "", {"DATA0002.MOT"}},
      {"a folder's path with its backslash",
       false,
       ":\\QIM\\GROUP1\\MVR_SAMPLE\\",
       "1066:Full Path Error!",
       {"DATA0001.HEX", "DATA0002.MOT"}},
      {"a control character behind the name",
       false,
       ":\\QIM\\GROUP1\\MVR_SAMPLE\\DATA0001.HEX\r",
       "1066:Full Path Error!",
       {"DATA0001.HEX", "DATA0002.MOT"}},
      {"a bare name",
       false,
       "DATA0001.HEX",
       "1066:Full Path Error!",
       {"DATA0001.HEX", "DATA0002.MOT"}},
      {"every file of a folder", true, ":\\QIM\\GROUP1\\MVR_SAMPLE", "", {}},
      {"every file of no valid folder",
       true,
       ":\\QIM\\GROUP1\\MVR SAMPLE",
       "1066:Full Path Error!",
       {"DATA0001.HEX", "DATA0002.MOT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDlg();
    state().Exec_Code = common::op::file_fullpath_purge;
    state().Com_Path = c.path;
    state().Com_Err_Msg.clear();
    const bool ok = c.all ? f123().com_ALLPURGE() : f123().com_PURGE();
    EXPECT_EQ(ok, std::string(c.text).empty());
    EXPECT_EQ(state().Com_Err_Msg, c.text);
    EXPECT_EQ(devsim::CurrentModuleFiles(*device), c.left);
    EXPECT_TRUE(boxes.shown.empty());
    state().Exec_Code = 0;
  }
}

TEST_F(TreeKind, AModuleHoldsWhatItsNodeCanList) {
  StartDlg();
  common::TreeNodes& n = app->tree_nodes();
  const int module = common::Find_Module(n, "QIM", "GROUP1", "MVR_SAMPLE");
  ASSERT_GE(module, 0);
  n.M_Node[static_cast<std::size_t>(module)].child_count = common::kChildEntries;
  n.M_Node[static_cast<std::size_t>(module)].child_num.resize(common::kChildEntries);
  FUNC123& f = Open("Save", false, "File Name");
  f.DOWN_Click();
  EXPECT_EQ(f.filename.Text(), "DATA0002.HEX");
  f.FL_OK_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kFileNumberOver});
  EXPECT_EQ(devsim::CurrentModuleFiles(*device), kBoth);
}

TEST_F(TreeKind, ModuleOperations) {
  StartDlg();
  // The group's modules are listed on its first click.
  SelectNode("GROUP1");
  window().TreeView1_NodeClick(window().TreeView1.SelectedItem());
  // Select another module from the tree.
  SelectNode("MVR_SPARE");
  FUNC123& f = Open("Select", true, "Module Name");
  EXPECT_EQ(f.filename.Text(), ":\\QIM\\GROUP1\\MVR_SPARE");
  f.FL_OK_Click();
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_EQ(device->config().module_path, "QIM\\GROUP1\\MVR_SPARE");
  EXPECT_EQ(remote().C_module.Caption(), "QIM\\GROUP1\\MVR_SPARE");
  EXPECT_EQ(remote().SSTab1.Tab(), mainwin::kTabFileTransfer);
  EXPECT_TRUE(remote().file_load.Enabled());
  EXPECT_EQ(state().Exec_Code, -1);  // the window's claim is back
  EXPECT_FALSE(state().Quiet_Check);

  // Create below a level-2 folder; a typed full path is refused.
  SelectNode("GROUP1");
  FUNC123& g = Open("Create", true, "Module Name");
  g.filename.SetText("NEWMOD");
  g.FL_OK_Click();
  EXPECT_TRUE(InTree("NEWMOD"));
  std::vector<std::string> path = {"QIM", "GROUP1", "NEWMOD"};
  EXPECT_NE(device->state().files.Folder(path), nullptr);
  boxes.shown.clear();
  SelectNode("GROUP1");
  FUNC123& h = Open("Create", true, "Module Name");
  h.filename.SetText(":\\X");
  h.FL_OK_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"1066:Full Path Error"});

  // Deleting a folder takes its files and sub-folders: the operator is
  // asked, and a cancel sends nothing.
  const std::vector<std::string> sample = {"QIM", "GROUP1", "MVR_SAMPLE"};
  const std::string question = ":\\QIM\\GROUP1\\MVR_SAMPLE\r\nDelete OK?";
  std::ostringstream trace_text;
  devsim::Trace trace(*loop, trace_text);
  device->SetTrace(&trace);
  boxes.shown.clear();
  boxes.answers = {platform::kIdCancel};
  SelectNode("MVR_SAMPLE");
  FUNC123& j = Open("Delete", true, "Module Name");
  j.FL_OK_Click();
  device->SetTrace(nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{question});
  EXPECT_EQ(testsupport::HostToDevice(trace_text.str()), "");
  EXPECT_NE(device->state().files.Folder(sample), nullptr);
  EXPECT_TRUE(InTree("MVR_SAMPLE"));
  EXPECT_FALSE(j.IsLoaded());
  EXPECT_FALSE(state().Quiet_Check);

  // Delete another module on OK; the programmer refuses to delete the
  // current one.
  boxes.shown.clear();
  SelectNode("MVR_SAMPLE");
  FUNC123& k = Open("Delete", true, "Module Name");
  EXPECT_EQ(k.filename.Text(), ":\\QIM\\GROUP1\\MVR_SAMPLE");
  k.FL_OK_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{question});
  EXPECT_EQ(device->state().files.Folder(sample), nullptr);
  EXPECT_FALSE(InTree("MVR_SAMPLE"));
  SelectNode("MVR_SPARE");
  FUNC123& m = Open("Delete", true, "Module Name");
  m.FL_OK_Click();
  EXPECT_TRUE(InTree("MVR_SPARE"));
  EXPECT_EQ(remote().C_module.Caption(), "QIM\\GROUP1\\MVR_SPARE");

  // A client's delete is not asked.
  boxes.shown.clear();
  FUNC123& n = Open("Delete", true, "Module Name");
  n.filename.SetText(":\\QIM\\GROUP1\\NEWMOD");
  state().Exec_Code = common::op::delete_module;
  n.FL_OK_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(device->state().files.Folder(path), nullptr);
  EXPECT_FALSE(InTree("NEWMOD"));
  state().Exec_Code = 0;
}

}  // namespace
}  // namespace devfiledlg
