// The folder-tree, full-path, QIM folder, log-file and device-settings
// methods through a client's object against the simulated programmer, with
// the device model checked afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devfiledlg/dialogs.h"
#include "devfs/areas.h"
#include "devfs/tree_service.h"
#include "devsim/filesys.h"
#include "devsim/layout.h"
#include "devsim/qim_cmd.h"
#include "devsim/trace.h"
#include "hostfile/host_file.h"
#include "scripts/clock.h"
#include "scripts/log_purge.h"
#include "scripts/settings.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;
using automation::Value;
using automation::testing::L;
using automation::testing::S;

// Reads the whole file as raw bytes; a path that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Besides the base bench, each fixture owns the host-file, tree, transfer-area and dialog objects
// that its wire callback builds for the application, plus a trace that collects what crosses the
// simulated link.
class TreeQimMethods : public automation::testing::Automation {
 public:
  // The device holds a pointer to this fixture's trace, so it is detached first. The objects are
  // then released in reverse order of building, because each later object keeps a reference to an
  // earlier one: areas to host and the tree's folders, dialogs to the tree.
  ~TreeQimMethods() override {
    if (device) device->SetTrace(nullptr);
    dialogs.reset();
    areas.reset();
    tree.reset();
    host.reset();
  }

  // Connected over TCP by the client's com_check, windows hidden.
  std::uint64_t Connected(devsim::Config c = {}) {
    // The same teardown as the destructor, so a test that connects twice starts the second
    // connection with none of the first one's objects or trace hook.
    if (device) device->SetTrace(nullptr);
    dialogs.reset();
    areas.reset();
    tree.reset();
    host.reset();
    // The host file is built first because the tree service and the transfer areas take it. The
    // areas also need the tree's folders, so the order of these steps matters.
    wire = [this](mainwin::Application& a) {
      host = std::make_unique<hostfile::HostFile>(a);
      tree = std::make_unique<devfs::TreeService>(a);
      tree->Use_Host_File(*host);
      areas = std::make_unique<devfs::TransferAreas>(a, *host, tree->folders());
      dialogs = std::make_unique<devfiledlg::DevFileDialogs>(a, *tree);
      scripts::Install_frmTime(a);
      scripts::Install_Settings(a);
      scripts::Install_frmPurgeLogFile(a);
    };
    Begin(true, std::move(c));
    // The tree only exists once Begin has run the wire callback, so the folders are handed to the
    // methods here and not earlier.
    methods->Use_Folders(tree->folders());
    const std::uint64_t id = Make(11);
    // The "E" link over TCP to the simulator's listening port on the loopback address.
    EXPECT_TRUE(Call(id, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
    // The trace is attached after the connection and cleared at once, so Sent() in a test shows
    // only bytes caused by that test's own calls, not the connect exchange.
    device->SetTrace(&trace);
    Mark();
    return id;
  }

  // Generation 1 also sets kind 'D'. For example, Firmware("1300", 1) gives the programmer without
  // the folder tree used in the gate test, and Firmware("1300") gives a generation 2 programmer.
  static devsim::Config Firmware(const std::string& version, int generation = 2) {
    devsim::Config c;
    c.generation = generation;
    if (generation == 1) c.kind = 'D';
    c.firmware_ver = version;
    return c;
  }

  // Returns null when the folder path does not exist. With no name it returns the folder itself;
  // otherwise it returns the named child, which may also be null.
  devsim::FsNode* Node(const std::vector<std::string>& folder, const std::string& name = "") {
    devsim::FsNode* f = device->state().files.Folder(folder);
    if (!f || name.empty()) return f;
    return devsim::FileSystem::Child(*f, name);
  }

  // Lets what is under way reach the trace, then starts it afresh.
  void Mark() {
    // Runs the loop first so output still in flight from the previous call lands in the trace
    // before it is wiped; otherwise that output would show up in the next Sent().
    Sent();
    trace_text.str("");
  }
  // Every byte the host sent since the trace was last cleared, escaped.
  std::string Sent() {
    // The predicate is never true, so this always runs the loop for the full timeout; the false
    // result is ignored on purpose.
    loop->WaitUntil([] { return false; }, 10);
    return testsupport::HostToDevice(trace_text.str());
  }

  std::unique_ptr<hostfile::HostFile> host;
  std::unique_ptr<devfs::TreeService> tree;
  std::unique_ptr<devfs::TransferAreas> areas;
  std::unique_ptr<devfiledlg::DevFileDialogs> dialogs;
  std::ostringstream trace_text;
  // Declared after trace_text because it is built with a reference to it, and members are
  // initialised in declaration order.
  devsim::Trace trace{*loop, trace_text};
};

TEST_F(TreeQimMethods, FolderCommandsChangeTheDeviceTree) {
  const std::uint64_t id = Connected();
  // Set to 2 beforehand, so the test can see which calls reset it. Creating a folder leaves it at
  // 2, while select and delete set it to 1.
  st().Read_State = 2;
  ASSERT_TRUE(Call(id, "folder_create", {S(":\\NEW1\\SUB\\MOD")})) << Status(id);
  EXPECT_NE(Node({"NEW1", "SUB", "MOD"}), nullptr);
  EXPECT_EQ(st().Read_State, 2);

  // A copy leaves the source tree in place and duplicates its whole depth.
  ASSERT_TRUE(Call(id, "folder_copy", {S(":\\NEW1"), S(":\\NEW2")})) << Status(id);
  EXPECT_NE(Node({"NEW2", "SUB", "MOD"}), nullptr);
  EXPECT_NE(Node({"NEW1", "SUB", "MOD"}), nullptr);

  ASSERT_TRUE(Call(id, "folder_select", {S(":\\NEW2\\SUB\\MOD")})) << Status(id);
  EXPECT_EQ(st().Read_State, 1);

  st().Read_State = 2;
  ASSERT_TRUE(Call(id, "folder_delete", {S(":\\NEW1")})) << Status(id);
  EXPECT_EQ(Node({"NEW1"}), nullptr);
  EXPECT_EQ(st().Read_State, 1);
  EXPECT_EQ(Status(id), "");
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(TreeQimMethods, BadPathsAreRefusedBeforeAnythingIsSent) {
  const std::uint64_t id = Connected(Firmware("1300"));
  struct Case {
    const char* method;
    std::vector<Value> args;
  } cases[] = {
      {"folder_select", {S(":\\NEW2")}},
      {"folder_select", {S(":\\A\\B\\C\\D")}},
      {"folder_create", {S(":\\A B")}},
      {"folder_create", {S("\\A")}},
      {"folder_create", {S(":\\A\rUC12\r:\\QIM")}},
      {"folder_delete", {S(":\\A\x01")}},
      {"folder_copy", {S(":\\QIM"), S(":\\X\\Y")}},
      {"file_fullpath_purge", {S(":\\QIM\\A\tB")}},
      {"file_fullpath_purge", {S(":\\QIM\\")}},
      {"file_fullpath_all_purge", {S(":\\QIM\\\n")}},
      {"folder_info", {S(":\\Q M"), S("kept")}},
      {"folder_file_get", {S("QIM"), S("*"), S("kept")}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.args[0].s);
    Mark();
    // The last argument is the output slot of methods that have one; a refused call must leave the
    // caller's value untouched.
    const std::string before = c.args.back().s;
    EXPECT_FALSE(Call(id, c.method, c.args));
    EXPECT_EQ(Status(id), "1066:Full Path Error!");
    EXPECT_EQ(c.args.back().s, before);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(st().Exec_Code, 0);
  }
  // The QIM folder survives, so none of the refused folder_copy or purge cases reached the device.
  EXPECT_NE(Node({"QIM"}), nullptr);
}

TEST_F(TreeQimMethods, GatesOfTheTreeMethods) {
  const char* const tree_only[] = {
      "folder_select",       "folder_create",           "folder_delete",
      "folder_copy",         "file_fullpath_download",  "file_fullpath_upload",
      "file_fullpath_purge", "file_fullpath_all_purge", "folder_info",
      "program_count"};
  // Builds arguments from the method table: 7 for each long parameter and ":\QIM" for every other.
  // An unknown name fails the test and yields no arguments.
  auto args_of = [](const std::string& name) {
    for (const automation::MethodEntry& m : automation::Method_Table())
      if (name == m.name) {
        std::vector<Value> a;
        for (const automation::Param& p : m.params)
          a.push_back(p.type == automation::ArgType::kLong ? L(7) : S(":\\QIM"));
        return a;
      }
    ADD_FAILURE() << name;
    return std::vector<Value>{};
  };
  // A programmer without the folder tree.
  std::uint64_t id = Connected(Firmware("1300", 1));
  for (const char* m : tree_only) {
    SCOPED_TRACE(m);
    std::vector<Value> a = args_of(m);
    EXPECT_FALSE(Call(id, m, a));
    EXPECT_EQ(Status(id), "900:This function is not support.");
    EXPECT_EQ(st().Exec_Code, 0);
  }
  // Another operation runs: refused, its code kept.
  id = Connected();
  // A non-zero Exec_Code stands for an operation already running. Each tree method must answer
  // "Busy" and must not overwrite that code.
  st().Exec_Code = common::op::Window;
  for (const char* m : tree_only) {
    SCOPED_TRACE(m);
    std::vector<Value> a = args_of(m);
    EXPECT_FALSE(Call(id, m, a));
    EXPECT_EQ(st().Com_Err_Msg, "Busy");
    EXPECT_EQ(st().Exec_Code, common::op::Window);
  }
  st().Exec_Code = 0;
  // The link gone.
  st().Comm_Err = 1;
  for (const char* m : {"folder_select", "folder_file_get", "dos_area_get", "program_count"}) {
    SCOPED_TRACE(m);
    std::vector<Value> a = args_of(m);
    EXPECT_FALSE(Call(id, m, a));
    EXPECT_EQ(Status(id), "110:Can not Connected to Movra. 01");
  }
  st().Comm_Err = 0;
  // program_count: nothing to count, nothing sent, count left alone.
  std::vector<Value> count = {L(42)};
  Mark();
  EXPECT_TRUE(Call(id, "program_count", count));
  EXPECT_EQ(count[0].i, 42);
  EXPECT_EQ(Sent(), "");
}

TEST_F(TreeQimMethods, ListingsAndTheSearch) {
  devsim::Config c;
  c.firmware_ver = "1300";
  // One entry per line; a trailing backslash makes a folder, any other entry is a file.
  c.file_system =
      "A\\EMPTY\\\nA\\SUB1\\\nA\\SUB2\\\nA\\F.BIN\nB\\X[1].HEX\nB\\X1.HEX\nB\\X#.HEX\nB\\Xa.HEX\n"
      "B\\abc.mot\n";
  const std::uint64_t id = Connected(c);
  struct Case {
    const char* method;
    std::vector<Value> args;
    const char* list;
  } cases[] = {
      {"folder_info", {S(":\\A"), S("")}, "EMPTY/SUB1/SUB2//F.BIN"},
      {"folder_info", {S(":\\A\\EMPTY"), S("x")}, "//"},
      {"folder_file_get", {S(":\\B"), S("x[1].hex"), S("")}, "//X[1].HEX"},
      {"folder_file_get", {S(":\\B"), S("X#.HEX"), S("")}, "//X#.HEX"},
      {"folder_file_get", {S(":\\B"), S("x?.hex"), S("")}, "//X1.HEX/X#.HEX/XA.HEX"},
      {"folder_file_get", {S(":\\B"), S("X[?].HEX"), S("")}, "//X[1].HEX"},
      {"folder_file_get", {S(":\\B"), S("*.MOT"), S("")}, "//ABC.MOT"},
      {"folder_file_get", {S(":\\A"), S("S*"), S("")}, "SUB1/SUB2//"},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(std::string(k.method) + " " + k.args[1].s);
    ASSERT_TRUE(Call(id, k.method, k.args)) << Status(id);
    // The last argument receives the listing, replacing whatever the caller put there, such as
    // "x".
    EXPECT_EQ(k.args.back().s, k.list);
  }
  // An empty search name is refused with its own code before the listing slot is touched.
  std::vector<Value> empty_name = {S(":\\B"), S(""), S("kept")};
  EXPECT_FALSE(Call(id, "folder_file_get", empty_name));
  EXPECT_EQ(Status(id), "115:The search name is not defined.");
  EXPECT_EQ(empty_name[2].s, "kept");

  // The search needs a firmware numbered 1212 or later.
  const std::uint64_t old = Connected(Firmware("1211"));
  std::vector<Value> a = {S(":\\"), S("*"), S("kept")};
  EXPECT_FALSE(Call(old, "folder_file_get", a));
  EXPECT_EQ(Status(old), "900:This function is not support.");
  EXPECT_EQ(a[2].s, "kept");
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(TreeQimMethods, FilesByFullPathRoundTripAndPurge) {
  devsim::Config c;
  c.file_system = "D\\E\\\nD\\OLD.BIN\n";
  const std::uint64_t id = Connected(c);
  const fs::path src = dir.path() / "Data.Bin";
  std::string bytes;
  // Each byte is i*13 mod 256. Since 13 and 256 share no factor, every run of 256 bytes holds
  // every byte value, so a round trip must carry zero and control bytes intact.
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 13);
  std::ofstream(src, std::ios::binary) << bytes;

  ASSERT_TRUE(Call(id, "file_fullpath_download", {S(src.string()), S(":\\D\\NEW.BIN")}))
      << Status(id);
  devsim::FsNode* stored = Node({"D"}, "NEW.BIN");
  ASSERT_NE(stored, nullptr);
  // The device's stored bytes must equal the host file exactly, not just in length.
  EXPECT_EQ(std::string(stored->bytes.begin(), stored->bytes.end()), bytes);

  const fs::path back = dir.path() / "Back.bin";
  ASSERT_TRUE(Call(id, "file_fullpath_upload", {S(back.string()), S(":\\D\\NEW.BIN")}))
      << Status(id);
  EXPECT_EQ(ReadAll(back), bytes);

  struct Refusal {
    const char* method;
    std::vector<Value> args;
    const char* text;
  } refusals[] = {
      {"file_fullpath_upload", {S(""), S(":\\D\\NEW.BIN")}, "100:File not found."},
      {"file_fullpath_upload", {S(back.string()), S("")}, "100:File not found."},
      {"file_fullpath_download",
       {S((dir.path() / "none").string()), S(":\\D\\X.BIN")},
       "100:File not found."},
      {"file_fullpath_download", {S("x"), S(":\\D\\X.BIN")}, "100:File not found."},
      {"file_fullpath_purge", {S("")}, "100:File not found."},
      {"file_fullpath_all_purge", {S("")}, "100:File not found."},
  };
  // Empty paths on either side, a missing host file and a bare relative name are all refused as
  // "File not found" before any byte goes out.
  for (Refusal& r : refusals) {
    SCOPED_TRACE(std::string(r.method) + " " + r.args[0].s);
    Mark();
    EXPECT_FALSE(Call(id, r.method, r.args));
    EXPECT_EQ(Status(id), r.text);
    EXPECT_EQ(Sent(), "");
  }

  // A purge by full path records that path in Com_Path and removes only the named file.
  ASSERT_TRUE(Call(id, "file_fullpath_purge", {S(":\\D\\NEW.BIN")})) << Status(id);
  EXPECT_EQ(st().Com_Path, ":\\D\\NEW.BIN");
  EXPECT_EQ(Node({"D"}, "NEW.BIN"), nullptr);
  EXPECT_NE(Node({"D"}, "OLD.BIN"), nullptr);
  // An all-purge removes the folder's files but keeps its subfolder E.
  ASSERT_TRUE(Call(id, "file_fullpath_all_purge", {S(":\\D")})) << Status(id);
  EXPECT_EQ(Node({"D"}, "OLD.BIN"), nullptr);
  EXPECT_NE(Node({"D", "E"}), nullptr);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(TreeQimMethods, FileAreaSize) {
  std::uint64_t id = Connected();
  std::vector<Value> size = {S("kept")};
  ASSERT_TRUE(Call(id, "dos_area_get", size)) << Status(id);
  // The default simulated device answers with this exact text, two ten-digit fields split by '/'.
  EXPECT_EQ(size[0].s, "DOS AREA 0000100000/0004000000");

  // No extended command level at the attention answer.
  devsim::Config c;
  c.level = '-';
  id = Connected(c);
  size[0].s = "kept";
  Mark();
  EXPECT_FALSE(Call(id, "dos_area_get", size));
  EXPECT_EQ(Status(id), "900:This function is not support.");
  EXPECT_EQ(size[0].s, "kept");
  EXPECT_EQ(Sent(), "");
}

TEST_F(TreeQimMethods, ProgrammerClock) {
  devsim::Config c = Firmware("1300");
  c.table = devsim::DefaultTable(c);
  const std::uint8_t clock[] = {0x25, 0x12, 0x31, 0x12, 0x00, 0x00};
  std::copy(std::begin(clock), std::end(clock),
            c.table->info.data() + devsim::layout::info::Sys_Clock.offset);
  const std::uint64_t id = Connected(c);
  // The ten digits are YYMMDDhhmm. They go out as a full date and time with "20" before the year
  // and zero seconds: 2512311530 becomes 2025/12/31 15:30:00.
  ASSERT_TRUE(Call(id, "set_programmer_time", {S("2512311530")})) << Status(id);
  EXPECT_NE(Sent().find("UCA2\\rU\\r2025/12/31 15:30:00"), std::string::npos);
  const std::uint8_t* offset =
      device->state().table.info.data() + devsim::layout::info::Writer_Offset.offset;
  EXPECT_EQ(offset[0], 0x80);
  EXPECT_EQ(offset[1], 0x03);
  EXPECT_EQ(offset[2], 0x30);

  // In turn: nine digits, eleven digits, month 13, February 30, hour 24, an embedded carriage
  // return, a minus sign, and empty text. Each is refused with nothing sent and no operation
  // started.
  for (const char* bad : {"251231153", "25123115300", "2513311530", "2502301530", "2512312430",
                          "25123115\r0", "25123115-1", ""}) {
    SCOPED_TRACE(bad);
    Mark();
    EXPECT_FALSE(Call(id, "set_programmer_time", {S(bad)}));
    EXPECT_EQ(Status(id), "131:Time Parameter Error");
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(st().Exec_Code, 0);
  }
  // After the refusals the connection still runs a call, so none of them left the link busy.
  EXPECT_TRUE(Call(id, "program_count", {L(0)}));
}

TEST_F(TreeQimMethods, LogFunctionAndProbe) {
  const std::uint64_t id = Connected(Firmware("1300"));
  devsim::DeviceSettings& set = device->state().device_settings;
  ASSERT_TRUE(Call(id, "set_log_parameter", {L(2)})) << Status(id);
  EXPECT_EQ(set.log_function, 2);
  ASSERT_TRUE(Call(id, "set_probe_select", {L(1)})) << Status(id);
  EXPECT_EQ(set.probe, 1);

  struct Case {
    const char* method;
    std::int32_t value;
    const char* text;
  } cases[] = {
      {"set_log_parameter", 3, "128:Log Function Set Error"},
      {"set_log_parameter", -1, "128:Log Function Set Error"},
      {"set_probe_select", 3, "130:Probe Select Error"},
  };
  // The refusal texts must be the same whether the window display is on or off.
  for (bool shown : {false, true}) {
    st().Disp_Mode = shown;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.value));
      Mark();
      EXPECT_FALSE(Call(id, c.method, {L(c.value)}));
      EXPECT_EQ(Status(id), c.text);
      EXPECT_EQ(Sent(), "");
      EXPECT_EQ(st().Exec_Code, 0);
    }
  }
  // The refused values did not replace the settings accepted earlier.
  EXPECT_EQ(set.log_function, 2);
  EXPECT_EQ(set.probe, 1);

  // Before the firmware that has the settings.
  const std::uint64_t old = Connected(Firmware("12FF"));
  // On this older firmware the settings methods, the log purge and the clock setting all answer
  // "not supported".
  for (const char* m : {"set_log_parameter", "set_probe_select", "logfile_allpurge"}) {
    SCOPED_TRACE(m);
    std::vector<Value> a;
    if (std::string(m) != "logfile_allpurge") a.push_back(L(1));
    EXPECT_FALSE(Call(old, m, a));
    EXPECT_EQ(Status(old), "900:This function is not support.");
  }
  EXPECT_FALSE(Call(old, "set_programmer_time", {S("2512311530")}));
  EXPECT_EQ(Status(old), "900:This function is not support.");
}

TEST_F(TreeQimMethods, LogFiles) {
  const std::uint64_t id = Connected(Firmware("1300"));
  devsim::State& dev = device->state();
  // Each stored log has its bytes and a time stamp.
  dev.log_data["LOG0001.TXT"] = devsim::StoredFile{{'o', 'n', 'e'}, "2024/01/02 03:04:05"};
  dev.log_data["LOG0002.TXT"] = devsim::StoredFile{{'t', 'w', 'o'}, "2024/01/02 03:04:05"};
  const fs::path out = dir.path() / "Logs";
  fs::create_directories(out);

  EXPECT_FALSE(Call(id, "logfile_upload", {S("")}));
  EXPECT_EQ(Status(id), "100:File not found.");
  // The host path ends in the log's name, and the file written there holds that log's bytes.
  ASSERT_TRUE(Call(id, "logfile_upload", {S((out / "LOG0001.TXT").string())})) << Status(id);
  EXPECT_EQ(ReadAll(out / "LOG0001.TXT"), "one");

  const fs::path all = dir.path() / "All";
  fs::create_directories(all);
  // With a folder as the target, every log is written under its own name.
  ASSERT_TRUE(Call(id, "logfile_allupload", {S(all.string())})) << Status(id);
  EXPECT_EQ(ReadAll(all / "LOG0002.TXT"), "two");

  // The name is matched regardless of case, and Com_Path holds it in upper case. Only that log
  // leaves the device's list.
  ASSERT_TRUE(Call(id, "logfile_purge", {S("log0001.txt")})) << Status(id);
  EXPECT_EQ(st().Com_Path, "LOG0001.TXT");
  EXPECT_EQ(dev.log_files, (std::vector<std::string>{"LOG0002.TXT"}));
  Mark();
  // A name carrying a carriage return and command text is refused as not found, with nothing sent.
  EXPECT_FALSE(Call(id, "logfile_purge", {S("A\rUCA6")}));
  EXPECT_EQ(Status(id), "100:File not found.");
  EXPECT_EQ(Sent(), "");

  ASSERT_TRUE(Call(id, "logfile_allpurge", {})) << Status(id);
  EXPECT_TRUE(dev.log_files.empty());
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(TreeQimMethods, QimFolderRoundTripAndCurrentInfo) {
  devsim::Config c = Firmware("1300");
  c.module_ver = "0215";
  std::uint64_t id = Connected(c);
  const fs::path src = dir.path() / "src" / "Abc.QIM";
  fs::create_directories(src / "SYSTEM");
  std::ofstream(src / "A.HEX", std::ios::binary) << "data";
  for (const char* f : {"BUF.SYS", "CM.SYS", "MOD.SYS"})
    std::ofstream(src / "SYSTEM" / f, std::ios::binary) << f;

  // The host folder Abc.QIM is stored on the device under the upper-case name ABC.QIM.
  ASSERT_TRUE(Call(id, "QIM_folder_load", {S(src.string())})) << Status(id);
  ASSERT_NE(devsim::FindQimFolder(device->state(), "ABC.QIM"), nullptr);

  const fs::path dst = dir.path() / "dst";
  fs::create_directories(dst);
  // Saving recreates the folder by its device name under the target, together with its SYSTEM
  // subfolder.
  ASSERT_TRUE(Call(id, "QIM_folder_save", {S("ABC.QIM"), S(dst.string())})) << Status(id);
  EXPECT_EQ(ReadAll(dst / "ABC.QIM" / "A.HEX"), "data");
  EXPECT_EQ(ReadAll(dst / "ABC.QIM" / "SYSTEM" / "CM.SYS"), "CM.SYS");

  EXPECT_FALSE(Call(id, "QIM_folder_load", {S((dir.path() / "none.QIM").string())}));
  EXPECT_EQ(Status(id), "118:Folder not found.");

  std::vector<Value> info = {S("a"), S("b"), S("c"), S("d"), S("e")};
  ASSERT_TRUE(Call(id, "get_currentqim_info", info)) << Status(id);
  EXPECT_EQ(info[0].s, "MVR_SAMPLE") << info[0].s;
  // The module version "0215" from the config is reported as "2.15".
  EXPECT_EQ(info[1].s, "2.15");
  EXPECT_TRUE(st().Full_Refresh);

  // Before the QIM folder firmware, and on a serial link.
  id = Connected(Firmware("1269"));
  EXPECT_FALSE(Call(id, "QIM_folder_save", {S("ABC.QIM"), S(dst.string())}));
  EXPECT_EQ(Status(id), "900:This function is not support.");

  // No current QIM folder: every output cleared.
  devsim::Config none = Firmware("1300");
  // With no module path there is no current QIM folder; the call fails and empties all five
  // outputs rather than leaving the caller's values.
  none.module_path = "";
  id = Connected(none);
  info = {S("a"), S("b"), S("c"), S("d"), S("e")};
  EXPECT_FALSE(Call(id, "get_currentqim_info", info));
  EXPECT_EQ(Status(id), "207:QIM folder is not selected.");
  for (const Value& v : info) EXPECT_EQ(v.s, "");
}

}  // namespace
