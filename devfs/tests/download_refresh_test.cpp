// A host file copied into the programmer through the host-file dialog and
// the real download engines: the device lists are read again from the
// simulated programmer, and the main window's lists and the folder tree
// show the new file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devfs/tests/folder_bench.h"
#include "devfunc/transfers.h"
#include "hostfile/file.h"
#include "hostfile/host_file.h"

namespace devfs {
namespace {

namespace fs = std::filesystem;

class DownloadRefresh : public foldertest::FolderBench {
 protected:
  ~DownloadRefresh() override {
    service.reset();
    host.reset();
    transfers = nullptr;
  }
  void Begin(bool serial) {
    devsim::Config c;
    c.kind = 'D';
    c.generation = 1;
    c.module_path = "B.QIM";
    c.module_folders = {"A.QIM", "B.QIM"};
    c.module_files = {"F1.HEX"};
    c.control_files = {"CTRL.CMD"};
    Begin(serial, c);
  }
  // A device of the folder tree, its current module at Q\G\M.
  static devsim::Config Tree() {
    devsim::Config c;
    c.kind = 'C';
    c.generation = 2;
    c.module_path = "Q\\G\\M";
    c.file_system = foldertest::kTree;
    return c;
  }
  void Begin(bool serial, const devsim::Config& c) {
    // What served the last start goes first: it holds the application.
    service.reset();
    host.reset();
    transfers = nullptr;
    if (serial) {
      Stop();
      ServeSerial(c);
      app = std::make_unique<mainwin::Application>(*loop, boxes, mainwin::AppPaths{program, user},
                                                   std::string(), "127.0.0.1");
      service = std::make_unique<devfs::TreeService>(*app);
      app->settings().SaveSetting("WINSOCK2", "No", std::to_string(listen_port));
      app->settings().SaveSetting("Ports", "1", serial_path);
      app->state().Full_Refresh = true;
      app->remote().Load();
    } else {
      StartWithTree(c);
    }
    ASSERT_EQ(app->state().Comm_Err, 0) << app->state().Err_Suffix;
    device->SetTrace(&trace);
    host = std::make_unique<hostfile::HostFile>(*app);
    host->Use_Transfers(std::make_unique<devfunc::Transfers>(*app));
    transfers = &host->transfers();
    service->Use_Transfers(*transfers);
    window().Show();
    boxes.shown.clear();
  }
  // The operator's copy of a host file into the current module or the
  // control area.
  void Copy(const std::string& name, bool control) {
    const fs::path folder = dir.path() / "host";
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << "copied " << name << "\r\n";
    common::ProgramState& s = app->state();
    s.Ctrl_Area = control;
    s.Func_Name = "FUNC 43";
    s.Dir_Func43 = folder.string();
    s.Exec_Code = common::op::Window;
    hostfile::File& d = host->file();
    d.Show();
    d.File1.Refresh();
    for (int i = 0; i < d.File1.ListCount(); ++i)
      if (d.File1.List(i) == name) d.File1.UserSelect(i);
    ASSERT_EQ(d.Text1.Text(), name);
    d.File_RW.UserClick();
    // A refused copy leaves the dialog open; the operator closes it.
    closed = loop->WaitUntil([&] { return !d.IsLoaded(); }, 60 * 60'000);
    if (!closed) d.Unload();
    s.Exec_Code = 0;
    s.Ctrl_Area = false;
  }
  bool closed = false;  // the last copy closed its dialog
  std::vector<std::string> Items(const platform::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
    return out;
  }
  std::vector<std::string> Under(const std::string& text) {
    std::vector<std::string> out;
    for (const platform::TreeNode& n : window().TreeView1.AllNodes()) {
      const platform::TreeNode p = n.Parent();
      if (p && p.Text() == text && n.Image() == "text") out.push_back(n.Text());
    }
    return out;
  }

  devfunc::Transfers* transfers = nullptr;  // the host-file subsystem's
  std::unique_ptr<hostfile::HostFile> host;
};

TEST_F(DownloadRefresh, ListsAndTreeShowTheNewFile) {
  struct Case {
    const char* what;
    bool serial;
    bool control;
    const char* list_command;
  } cases[] = {
      {"current module, binary over TCP", false, false, "U971"},
      {"control area, binary over TCP", false, true, "U972"},
      {"current module, records over a pty", true, false, "U971"},
      {"control area, records over a pty", true, true, "U972"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(c.serial);
    Copy("NEW.DAT", c.control);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(boxes.shown.empty()) << testing::PrintToString(Boxes());
    EXPECT_NE(HostBytes().find(c.list_command), std::string::npos);
    const auto& area = c.control ? device->state().area.control : device->state().area.module;
    EXPECT_NE(area.find("NEW.DAT"), area.end());
    if (c.control) {
      EXPECT_EQ(Items(remote().R_list), (std::vector<std::string>{"CTRL.CMD", "NEW.DAT"}));
      EXPECT_EQ(Under("Control Module"), (std::vector<std::string>{"CTRL.CMD", "NEW.DAT"}));
    } else {
      EXPECT_EQ(Items(remote().PC_file), (std::vector<std::string>{"F1.HEX", "NEW.DAT"}));
      EXPECT_EQ(Under("B.QIM"), (std::vector<std::string>{"F1.HEX", "NEW.DAT"}));
    }
  }
}

// A copy onto a control file the device holds asks the operator first, on
// the one-level device and on the folder tree alike; a cancel sends nothing.
TEST_F(DownloadRefresh, ACopyOntoAHeldControlFileAsksFirst) {
  const devsim::Config tree = Tree();
  struct Case {
    const char* what;
    bool folder_tree;
    int answer;
    bool client = false;  // a client's copy: never asked
  } cases[] = {
      {"one-level device, cancelled", false, platform::kIdCancel},
      {"one-level device, replaced", false, platform::kIdOk},
      {"one-level device, client", false, platform::kIdOk, true},
      {"folder tree, cancelled", true, platform::kIdCancel},
      {"folder tree, replaced", true, platform::kIdOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folder_tree)
      Begin(false, tree);
    else
      Begin(false);
    const std::string before = HostBytes();
    const auto& area = device->state().area.control;
    if (c.client) {
      std::ofstream(dir.path() / "CTRL.CMD", std::ios::binary) << "from a client";
      automation::testing::Client client(*app);
      EXPECT_TRUE(client.Call("ctrl_dosfile_download",
                              {automation::testing::S((dir.path() / "CTRL.CMD").string())}))
          << state().Com_Err_Msg;
      EXPECT_TRUE(boxes.shown.empty()) << testing::PrintToString(Boxes());
      EXPECT_NE(area.find("CTRL.CMD"), area.end());
      continue;
    }
    boxes.answers = {c.answer};
    Copy("CTRL.CMD", true);
    ASSERT_EQ(boxes.shown.size(), 1u) << testing::PrintToString(Boxes());
    EXPECT_EQ(boxes.shown[0].title, "File Save");
    EXPECT_TRUE(boxes.shown[0].text.ends_with("CTRL.CMD\rOver Write ?")) << boxes.shown[0].text;
    if (c.answer == platform::kIdCancel) {
      EXPECT_FALSE(closed);
      EXPECT_EQ(HostBytes(), before);
      EXPECT_EQ(area.find("CTRL.CMD"), area.end());
    } else {
      EXPECT_TRUE(closed);
      EXPECT_NE(area.find("CTRL.CMD"), area.end());
    }
  }
}

// On the folder tree the control files are the root's: the list shows what
// the device last told of its root after each operation that reads or
// changes it.
TEST_F(DownloadRefresh, ControlFileListFollowsTheTreeRoot) {
  Begin(false, Tree());
  using Names = std::vector<std::string>;
  auto ctrl_names = [this] {
    Names out;
    for (const std::string& name : app->lists().Ctrl_File_List)
      if (!name.empty()) out.push_back(name);
    return out;
  };
  mainwin::Remote& r = remote();
  EXPECT_EQ(Items(r.R_list), Names{"CTRL.CMD"});

  // A file the device gained meanwhile shows after a communication check.
  device->state().files.root().children.emplace_back("CTRLX.BIN", false);
  r.Comm_Test_Click();
  EXPECT_EQ(Items(r.R_list), (Names{"CTRL.CMD", "CTRLX.BIN"}));
  EXPECT_EQ(ctrl_names(), (Names{"CTRL.CMD", "CTRLX.BIN"}));

  // A copy into the root.
  service->Use_Host_File(*host);
  const fs::path folder = dir.path() / "host";
  fs::create_directories(folder);
  std::ofstream(folder / "new.bin", std::ios::binary) << "new";
  state().Exec_Code = common::op::Window;
  state().Func_Name = "FUNC C20";
  state().Dir_Func43 = folder.string();
  hostfile::File& d = host->file();
  d.Show();
  d.Text1.SetText("new.bin");
  window().TreeView1.Nodes(devfs::kRootKey).SetSelected(true);
  ASSERT_EQ(host->engines().FUNCC20_EXECUTE(), 1);
  state().Exec_Code = 0;
  EXPECT_EQ(Items(r.R_list), (Names{"CTRL.CMD", "CTRLX.BIN", "NEW.BIN"}));

  // The purge of every control file, refused and accepted.
  device->Inject(devsim::Refusal{"UC23", "305:File not found", -1, 1});
  window().TreeView1.Nodes(devfs::kRootKey).SetSelected(true);
  r.R_all_del_Click();
  EXPECT_EQ(Items(r.R_list), (Names{"CTRL.CMD", "CTRLX.BIN", "NEW.BIN"}));
  window().TreeView1.Nodes(devfs::kRootKey).SetSelected(true);
  r.R_all_del_Click();
  EXPECT_EQ(Items(r.R_list), Names{});
  EXPECT_EQ(ctrl_names(), Names{});
  for (const devsim::FsNode& n : device->state().files.root().children)
    EXPECT_TRUE(n.folder) << n.name;
}

// Without the folder tree behind them the engines cannot read the lists
// again, and say so instead of reporting success.
TEST_F(DownloadRefresh, WithoutTheTreeTheReloadFails) {
  Begin(false);
  const devfunc::TransferServices stand_in;
  transfers->services().func_97 = stand_in.func_97;
  Copy("NEW.DAT", false);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Movra ERROR: 900:This function is not support."}));
}

// On the folder tree the node tables are what the dialogs and every redraw
// read: a copied file enters them, and the tree drawn from them shows it.
TEST_F(DownloadRefresh, FolderTreeTablesFollowTheCopy) {
  struct Case {
    const char* what;
    bool control;
    const char* name;
    int level;           // the table that holds the file
    const char* parent;  // the tree node the file hangs under
  } cases[] = {
      {"control area", true, "CTRLX.BIN", 1, "Control Module"},
      {"current module", false, "NEW.DAT", 4, "M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(false, Tree());
    window().TreeView1.Nodes("R").SetSelected(true);
    Copy(c.name, c.control);
    EXPECT_TRUE(boxes.shown.empty()) << testing::PrintToString(Boxes());
    const std::vector<std::string> level = Level(c.level);
    EXPECT_EQ(std::count(level.begin(), level.end(), c.name), 1) << testing::PrintToString(level);
    if (c.control) {
      EXPECT_EQ(Items(remote().R_list), (std::vector<std::string>{"CTRL.CMD", c.name}));
      EXPECT_EQ(app->lists().Ctrl_File_List[1], c.name);
    } else {
      EXPECT_EQ(Items(remote().PC_file), (std::vector<std::string>{"F1.HEX", "F2.HEX", c.name}));
    }
    // Every node is one of the tables', and a redraw from them keeps the file.
    for (int redraw = 0; redraw < 2; ++redraw) {
      for (const platform::TreeNode& n : window().TreeView1.AllNodes()) {
        const std::string key = n.Key();
        EXPECT_TRUE(key == "R" || key.ends_with("_V") || key.ends_with("_E") ||
                    key.ends_with("_M") || key.ends_with("_MF"))
            << key;
      }
      const std::vector<std::string> under = Under(c.parent);
      EXPECT_EQ(std::count(under.begin(), under.end(), c.name), 1) << testing::PrintToString(under);
      window().Tree_Disp();
    }
  }
}

}  // namespace
}  // namespace devfs
