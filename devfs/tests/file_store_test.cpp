// Host files stored under full device paths and read back, against the
// simulated programmer: the header record's fixed form, the round trip of
// the bytes, the failures that leave both sides as they were, and the
// host-file dialog's copy into a tree folder with its table limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "devfs/folders.h"
#include "devfs/tests/folder_bench.h"
#include "hostfile/host_file.h"
#include "tests/support/file_bytes.h"

namespace devfs {
namespace {

namespace fs = std::filesystem;
using testsupport::Listing;
using Names = std::vector<std::string>;

using testsupport::ReadAll;

using testsupport::WriteAll;

std::string Bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

TEST(StoreHeader, FixedRecords) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  struct Case {
    const char* path;
    std::uint64_t size;
    const char* date_sep;
    const char* text;
    const char* record;
  } cases[] = {
      {":\\A\\B\\F.BIN", 300, "/", ":\\A\\B\\F.BIN 2024/01/02 03:04:05 00000300",
       "2A013A5C415C425C462E42494E20323032342F30312F30322030333A30343A3035203030303030333030"
       "74\r\n"},
      {":\\A\\B\\F.BIN", 300, ".", ":\\A\\B\\F.BIN 2024.01.02 03:04:05 00000300", nullptr},
      {":\\a\\Mixed.Bin", 123456789, "/", ":\\a\\Mixed.Bin 2024/01/02 03:04:05 123456789", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = UC20_Header_Text(c.path, t, c.size, c.date_sep, ":");
    EXPECT_EQ(text, c.text);
    if (c.record) {
      EXPECT_EQ(UC20_Record(text), c.record);
    }
  }
}

class FileStoreTest : public foldertest::FolderBench {
 protected:
  void SetUp() override {
    Begin();
    fs::create_directories(folder);
  }
  ~FileStoreTest() override {
    service.reset();
    host.reset();
  }
  void Begin(devsim::Config c = {}) {
    service.reset();
    host.reset();
    StartTree(foldertest::kTree, c);
    host = std::make_unique<hostfile::HostFile>(*app);
    service->Use_Host_File(*host);
    boxes.shown.clear();
  }

  // Runs body as an automation method with this code; true when it left
  // no result text.
  template <class F>
  bool AsClient(std::int16_t code, F body) {
    state().Exec_Code = code;
    state().Com_Err_Msg.clear();
    body();
    state().Exec_Code = 0;
    return state().Com_Err_Msg.empty();
  }
  bool Store(const fs::path& host_path, const std::string& device_path) {
    return AsClient(common::op::file_fullpath_download,
                    [&] { folders().UC20_Exec(host_path.string(), device_path); });
  }
  bool Read(const fs::path& host_path, const std::string& device_path) {
    return AsClient(common::op::file_fullpath_upload,
                    [&] { folders().UC21_Exec(host_path.string(), device_path); });
  }
  devsim::FsNode* DeviceFile(const std::string& path) {
    std::vector<std::string> names;
    if (!devsim::SplitDevicePath(path, names) || names.empty()) return nullptr;
    const std::string name = names.back();
    names.pop_back();
    devsim::FsNode* f = device->state().files.Folder(names);
    return f ? devsim::FileSystem::Child(*f, name) : nullptr;
  }
  int ReceiveFiles() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(user))
      n += e.path().filename().string().starts_with("remote") && e.path().extension() == ".tmp";
    return n;
  }
  std::string Key_Of(const std::string& text) {
    for (const platform::TreeNode& n : window().TreeView1.AllNodes())
      if (n.Text() == text) return n.Key();
    return "";
  }
  void Select(const std::string& key) { window().TreeView1.Nodes(key).SetSelected(true); }
  // The operator's "Copy File (Save)" with the node of that text selected
  // (a file, or the folder of the file name) into the host file name.
  hostfile::MovraFile& SaveAsOperator(const std::string& node, const std::string& name) {
    state().Exec_Code = common::op::Window;
    state().Func_Name = "FUNC C21";
    Select(Key_Of(node));
    hostfile::MovraFile& d = host->movra_file();
    d.Show();
    d.Dir1.SetPath(folder.string());
    d.Text1.SetText(name);
    d.File_RW.UserClick();
    state().Exec_Code = 0;
    return d;
  }

  fs::path folder = dir.path() / "host";
  std::unique_ptr<hostfile::HostFile> host;
};

TEST_F(FileStoreTest, StoredFilesReadBackIdentical) {
  for (std::size_t size : {0u, 1u, 1024u, 1025u, 2048u, 40000u}) {
    SCOPED_TRACE(size);
    const std::string bytes = Bytes(size, static_cast<unsigned>(size));
    const std::string name = "F" + std::to_string(size) + ".BIN";
    WriteAll(folder / name, bytes);
    ASSERT_TRUE(Store(folder / name, ":\\Q\\" + name)) << state().Com_Err_Msg;
    devsim::FsNode* stored = DeviceFile(":\\Q\\" + name);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(std::string(stored->bytes.begin(), stored->bytes.end()) == bytes);
    ASSERT_TRUE(Read(folder / ("back_" + name), ":\\Q\\" + name)) << state().Com_Err_Msg;
    EXPECT_TRUE(ReadAll(folder / ("back_" + name)) == bytes);
  }
  EXPECT_EQ(ReceiveFiles(), 0);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(FileStoreTest, StoreRefusals) {
  WriteAll(folder / "A.BIN", Bytes(5000, 1));
  struct Case {
    const char* what;
    std::string device_path;
    int comm_type;
    const char* message;
  } cases[] = {
      {"header text over a record", ":\\Q\\" + std::string(230, 'N'), 1, "1066:Full Path Error!"},
      {"serial link", ":\\Q\\A.BIN", 2, "110:Can not Connected to Movra. 01"},
      {"no such folder", ":\\NONE\\A.BIN", 1, "331:Folder not found"},
      {"a folder of that name", ":\\Q\\G", 1, "333:Folder exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sent_before = HostBytes();
    state().Comm_Type = static_cast<std::int16_t>(c.comm_type);
    EXPECT_FALSE(Store(folder / "A.BIN", c.device_path));
    state().Comm_Type = 1;
    EXPECT_EQ(state().Com_Err_Msg, c.message);
    if (c.comm_type != 1 || std::string(c.message).starts_with("1066")) {
      EXPECT_EQ(HostBytes(), sent_before);
    }
  }
  // A refusal while the blocks go stops them within a block.
  device->config().download.refuse_at = 2;
  device->config().download.refuse_text = "340:Disk Full";
  EXPECT_FALSE(Store(folder / "A.BIN", ":\\Q\\A.BIN"));
  EXPECT_EQ(state().Com_Err_Msg, "340:Disk Full");
  EXPECT_EQ(DeviceFile(":\\Q\\A.BIN"), nullptr);
  device->config().download.refuse_at = -1;
  // The operator sees the device's text with a beep.
  state().Exec_Code = common::op::Window;
  EXPECT_FALSE(folders().UC20_Exec((folder / "A.BIN").string(), ":\\NONE\\A.BIN"));
  state().Exec_Code = 0;
  EXPECT_EQ(Boxes(), Names{"Movra ERR: 331:Folder not found"});
}

TEST_F(FileStoreTest, AcceptedStoreMakesTheNextCommandWait) {
  devsim::Config c;
  c.download.pending_end = true;
  Begin(c);
  WriteAll(folder / "A.BIN", "abc");
  ASSERT_TRUE(Store(folder / "A.BIN", ":\\Q\\A.BIN")) << state().Com_Err_Msg;
  EXPECT_TRUE(state().D_Pending);
  WriteAll(folder / "B.BIN", "de");
  ASSERT_TRUE(Store(folder / "B.BIN", ":\\Q\\B.BIN")) << state().Com_Err_Msg;
  ASSERT_NE(DeviceFile(":\\Q\\A.BIN"), nullptr);
  ASSERT_NE(DeviceFile(":\\Q\\B.BIN"), nullptr);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(FileStoreTest, ReadFailuresLeaveTheHostFile) {
  device->state().files.Folder({"Q"})->children.emplace_back("BIG.BIN", false);
  DeviceFile(":\\Q\\BIG.BIN")->bytes.assign(10000, 0x41);
  using Action = devsim::ReplyFault::Action;
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> fault;
    const char* message;
  } cases[] = {
      {"no such file", ":\\Q\\NONE.BIN", [] {}, "330:File not found"},
      {"silent after the header", ":\\Q\\BIG.BIN",
       [this] {
         device->Inject(devsim::ReplyFault{"UC21", 100, Action::kStop});
       },
       "111:Movra Time Out 01"},
      {"closed mid-file", ":\\Q\\BIG.BIN",
       [this] {
         device->Inject(devsim::ReplyFault{"UC21", 5000, Action::kClose});
       },
       "111:Movra Time Out 01"},
      {"one byte too many", ":\\Q\\BIG.BIN", [this] { device->config().sends.extra_bytes = 1; },
       "133:Format error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin();
    device->state().files.Folder({"Q"})->children.emplace_back("BIG.BIN", false);
    DeviceFile(":\\Q\\BIG.BIN")->bytes.assign(10000, 0x41);
    WriteAll(folder / "BIG.BIN", "the user's file");
    c.fault();
    EXPECT_FALSE(Read(folder / "BIG.BIN", c.path));
    EXPECT_EQ(state().Com_Err_Msg, c.message);
    EXPECT_EQ(ReadAll(folder / "BIG.BIN"), "the user's file");
    EXPECT_EQ(ReceiveFiles(), 0);
  }
  // A serial link is refused before anything is sent.
  const std::string sent_before = HostBytes();
  state().Comm_Type = 2;
  EXPECT_FALSE(Read(folder / "BIG.BIN", ":\\Q\\BIG.BIN"));
  state().Comm_Type = 1;
  EXPECT_EQ(state().Com_Err_Msg, "110:Can not Connected to Movra. 01");
  EXPECT_EQ(HostBytes(), sent_before);
}

// The device may name the file in the header by its full path (as the
// store's header does), by its name alone or otherwise: the host file is
// the one the operator or the client named, and holds the device's bytes.
TEST_F(FileStoreTest, ReadsWhateverTheHeaderNamesTheFile) {
  struct Form {
    const char* what;
    std::function<void(devsim::Config&)> set;
  } forms[] = {
      {"full path", [](devsim::Config&) {}},
      {"bare name", [](devsim::Config& c) { c.sends.bare_path_name = true; }},
      {"a path outside", [](devsim::Config& c) { c.sends.header_name = "..\\..\\x"; }},
  };
  const std::string bytes = Bytes(5000, 9);
  for (const Form& f : forms) {
    for (bool window : {false, true}) {
      SCOPED_TRACE(std::string(f.what) + (window ? " window" : " client"));
      devsim::Config c;
      f.set(c);
      Begin(c);
      fs::remove_all(folder);
      fs::create_directories(folder);
      DeviceFile(":\\Q\\G\\M\\F1.HEX")->bytes.assign(bytes.begin(), bytes.end());
      const std::vector<std::string> outside = Listing(dir.path());
      if (window) {
        EXPECT_FALSE(SaveAsOperator("F1.HEX", "Back.bin").IsLoaded());
        EXPECT_TRUE(boxes.shown.empty()) << Boxes().front();
      } else {
        EXPECT_TRUE(AsClient(common::op::file_fullpath_upload, [&] {
          host->movra_file().com_file_fullpath_upload((folder / "Back.bin").string(),
                                                      ":\\Q\\G\\M\\F1.HEX");
        })) << state().Com_Err_Msg;
      }
      EXPECT_TRUE(ReadAll(folder / "Back.bin") == bytes);
      EXPECT_EQ(Listing(folder), Names{"Back.bin"});
      EXPECT_EQ(Listing(dir.path()), outside);
      EXPECT_EQ(ReceiveFiles(), 0);
    }
  }
}

// The operator is asked before a host file of that name is replaced;
// Cancel sends nothing and keeps both the file and the dialog.
TEST_F(FileStoreTest, OperatorCopyAsksBeforeReplacing) {
  const std::string question = "File Save: " + (folder / "F1.HEX").string() + "\rOver Write ?";
  struct Case {
    const char* what;
    bool exists;
    int answer;
    Names boxes;
    bool replaced;
  } cases[] = {
      {"no file", false, platform::kIdOk, {}, true},
      {"file, OK", true, platform::kIdOk, {question}, true},
      {"file, Cancel", true, platform::kIdCancel, {question}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin();
    fs::remove_all(folder);
    fs::create_directories(folder);
    DeviceFile(":\\Q\\G\\M\\F1.HEX")->bytes = {'n', 'e', 'w'};
    if (c.exists) WriteAll(folder / "F1.HEX", "the user's file");
    boxes.answers = {c.answer};
    const std::string sent_before = HostBytes();
    hostfile::MovraFile& d = SaveAsOperator("M", "F1.HEX");
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(ReadAll(folder / "F1.HEX"), c.replaced ? "new" : "the user's file");
    EXPECT_EQ(HostBytes() == sent_before, !c.replaced);
    EXPECT_EQ(d.IsLoaded(), !c.replaced);
    if (d.IsLoaded()) {
      EXPECT_TRUE(d.File_RW.Enabled());
      d.Unload();
    }
    EXPECT_EQ(ReceiveFiles(), 0);
  }
}

TEST_F(FileStoreTest, DevicePathOfTheSelectedNode) {
  hostfile::MovraFile& d = host->movra_file();
  std::vector<std::string> asked;
  host->movra_services().UC21_Exec = [&](const std::string&, const std::string& device_path) {
    asked.push_back(device_path);
    return true;
  };
  struct Case {
    const char* node;  // text of the node selected, "" the root
    const char* expect;
  } cases[] = {
      {"", ":\\T.BIN"},        {"Q", ":\\Q\\T.BIN"},       {"CTRL.CMD", ":\\CTRL.CMD"},
      {"G", ":\\Q\\G\\T.BIN"}, {"M", ":\\Q\\G\\M\\T.BIN"}, {"F2.HEX", ":\\Q\\G\\M\\F2.HEX"},
  };
  state().Exec_Code = common::op::Window;
  d.Text1.SetText("T.BIN");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    asked.clear();
    Select(*c.node ? Key_Of(c.node) : "R");
    EXPECT_TRUE(d.Func_C21_Exec("/x"));
    EXPECT_EQ(asked, Names{c.expect});
  }
  // A node the tables do not know sends nothing.
  asked.clear();
  window().TreeView1.Add("R", platform::Relation::kChild, "odd", "ODD", "text");
  Select("odd");
  EXPECT_FALSE(d.Func_C21_Exec("/x"));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Boxes().back(), "Movra ERROR: 1066:Full Path Error!");
  state().Exec_Code = 0;
}

TEST_F(FileStoreTest, ClientPathUpload) {
  device->state().files.Folder({"Q"})->children.emplace_back("C.BIN", false);
  DeviceFile(":\\Q\\C.BIN")->bytes = {1, 2, 3};
  hostfile::MovraFile& d = host->movra_file();
  struct Case {
    std::string pc;
    std::string dev;
    const char* message;
  } cases[] = {
      {"", ":\\Q\\C.BIN", "1066:Full Path Error!"},
      {(folder / "C.BIN").string(), "X.BIN", "1066:Full Path Error!"},
      {(folder / "C.BIN").string(), ":\\", "1066:Full Path Error!"},
      {"C.BIN", ":\\Q\\C.BIN", "1066:Full Path Error!"},
      {(folder / "gone" / "C.BIN").string(), ":\\Q\\C.BIN", "1066:Full Path Error!"},
      {(folder / "C.BIN").string(), ":\\Q\\C.BIN", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc + " " + c.dev);
    const std::string sent_before = HostBytes();
    AsClient(common::op::file_fullpath_upload, [&] { d.com_file_fullpath_upload(c.pc, c.dev); });
    EXPECT_EQ(state().Com_Err_Msg, c.message);
    if (*c.message) {
      EXPECT_EQ(HostBytes(), sent_before);
    }
  }
  EXPECT_EQ(ReadAll(folder / "C.BIN"), std::string("\x01\x02\x03"));
}

// ------------------------------------------------ host file into a folder ---

class FolderLoadTest : public FileStoreTest {
 protected:
  // The operator's copy of name from the host folder into the node of key.
  int Copy(const std::string& key, const std::string& name) {
    state().Exec_Code = common::op::Window;
    state().Func_Name = "FUNC C20";
    state().Dir_Func43 = folder.string();
    hostfile::File& d = host->file();
    d.Show();
    d.Text1.SetText(name);
    Select(key);
    const int result = host->engines().FUNCC20_EXECUTE();
    state().Exec_Code = 0;
    return result;
  }
  bool Loaded() { return host->file().IsLoaded(); }
};

TEST_F(FolderLoadTest, CopiesIntoTheSelectedFolder) {
  WriteAll(folder / "data.hex", "0123");
  ASSERT_EQ(Copy("R", "data.hex"), 1);
  EXPECT_EQ(ReadAll(folder / "data.hex"), "0123");
  ASSERT_NE(DeviceFile(":\\DATA.HEX"), nullptr);
  EXPECT_EQ(Level(1).back(), "DATA.HEX");
  EXPECT_FALSE(Loaded());
  EXPECT_FALSE(Key_Of("DATA.HEX").empty());

  // Into the current module: its list gets the name once.
  const std::string m = Key_Of("M");
  ASSERT_EQ(Copy(m, "data.hex"), 1);
  ASSERT_NE(DeviceFile(":\\Q\\G\\M\\DATA.HEX"), nullptr);
  mainwin::Remote& r = remote();
  auto listed = [&r] {
    int n = 0;
    for (int i = 0; i < r.PC_file.ListCount(); ++i) n += r.PC_file.List(i) == "DATA.HEX";
    return n;
  };
  EXPECT_EQ(listed(), 1);
  // The same name again asks, and adds no entry.
  boxes.answers = {platform::kIdOk};
  const int files = nodes().MF_Count;
  ASSERT_EQ(Copy(Key_Of("M"), "data.hex"), 1);
  EXPECT_EQ(nodes().MF_Count, files);
  EXPECT_EQ(listed(), 1);
  EXPECT_EQ(Boxes().back(), "File Save: " + (folder / "data.hex").string() + "\rOver Write ?");
}

TEST_F(FolderLoadTest, RefusalsBeforeAnyTraffic) {
  WriteAll(folder / "g", "x");
  WriteAll(folder / "ok.bin", "x");
  WriteAll(folder / "a\\b", "x");
  const std::string q = Key_Of("Q");
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string key;
    std::string name;
    const char* box;
    bool unloads;
  } cases[] = {
      {"a folder of that name", [] {}, q, "g", "Movra ERROR: FOLDER IS EXIST", false},
      {"no name", [] {}, q, "  ", "File Send: File Name ?", false},
      {"no such host file", [] {}, q, "none.bin", "File Send: File Name ?", false},
      {"a name with a device separator", [] {}, q, "a\\b", "File Load: 116:File Name Error", false},
      {"level-2 table full", [this] { nodes().E_Count = 500; }, q, "ok.bin",
       "File Load: 1203:The number of files and folders is over!", true},
      {"file table full", [this] { nodes().MF_Count = 5000; }, Key_Of("M"), "ok.bin",
       "File Load: 1202:The number of files is over!", true},
      {"folder holds 501",
       [this, q] {
         common::Node_data& e = nodes().V_Node[static_cast<std::size_t>(std::atoi(q.c_str()))];
         e.child_count = 501;
       },
       q, "ok.bin", "File Load: 1202:The number of files is over!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin();
    fs::create_directories(folder);
    ASSERT_NO_FATAL_FAILURE(c.setup());
    const common::TreeNodes before = nodes();
    const std::string sent_before = HostBytes();
    EXPECT_EQ(Copy(c.key, c.name), 0);
    EXPECT_EQ(Boxes().back(), c.box);
    EXPECT_EQ(Loaded(), !c.unloads);
    EXPECT_EQ(nodes().E_Count, before.E_Count);
    EXPECT_EQ(nodes().MF_Count, before.MF_Count);
    EXPECT_EQ(HostBytes(), sent_before);
  }
}

TEST_F(FolderLoadTest, FailedStoreLeavesNoEntry) {
  WriteAll(folder / "new.bin", Bytes(3000, 5));
  device->config().download.refuse_at = 1;
  const std::vector<std::string> before = Level(2);
  EXPECT_EQ(Copy(Key_Of("Q"), "new.bin"), 0);
  EXPECT_EQ(Level(2), before);
  EXPECT_EQ(DeviceFile(":\\Q\\NEW.BIN"), nullptr);
  EXPECT_TRUE(Loaded());
  EXPECT_EQ(Boxes().back(), "Movra ERR: 301:Download Refused");
}

}  // namespace
}  // namespace devfs
