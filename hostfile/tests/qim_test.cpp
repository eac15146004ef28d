// QIM folders between host folders and the simulated programmer: the entry
// line as the format fixes it, the host folder's checks, a folder loaded and
// saved back byte for byte, device entries that would leave the target, the
// failures part way, and the log files.
#include "hostfile/qim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "common/text.h"
#include "devsim/log_cmd.h"
#include "devsim/qim_cmd.h"
#include "devsim/trace.h"
#include "hostfile/tests/save_bench.h"
#include "tests/support/file_bytes.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;
using dialogbench::ReadAll;
using dialogbench::WriteAll;
using savebench::Bytes;
using testsupport::Listing;
using savebench::Vec;

// ---- the entry line ----

TEST(QimEntryLine, FixedVectors) {
  struct Case {
    int kind;
    const char* name;
    const char* date;
    std::uint64_t size;
    const char* line;
  };
  const Case cases[] = {
      {hostfile::kQimSystemFolder, "", "", 0, "30315C53595354454D 3138\r\n"},
      {hostfile::kQimRootFile, "A.HEX", "2010/01/02 03:04:05", 1234,
       "30305C412E484558 323031302F30312F30322030333A30343A3035 31323334 4637\r\n"},
      // The name goes upper-cased; the same line as above.
      {hostfile::kQimRootFile, "a.hex", "2010/01/02 03:04:05", 1234,
       "30305C412E484558 323031302F30312F30322030333A30343A3035 31323334 4637\r\n"},
      {hostfile::kQimSystemFile, "cm.sys", "2024/12/31 23:59:59", 0,
       "30305C53595354454D5C434D2E535953 323032342F31322F33312032333A35393A3539 30 3936\r\n"},
  };
  for (const Case& c : cases) {
    const std::string line = hostfile::QIM_Entry_Line(c.kind, c.name, c.date, c.size);
    EXPECT_EQ(line, c.line) << c.name;
  }
  // The whole line is compared, so its length pins the framing as well: 18 hex characters, one
  // blank, a 4-character check and CR LF make 25 bytes, and any extra or missing terminator byte
  // shows up here.
  EXPECT_EQ(hostfile::QIM_Entry_Line(hostfile::kQimSystemFolder, "", "", 0).size(), 25u);
}

TEST(QimEntryLine, ParseTakesWhatTheFormatAllowsOnly) {
  // The defaults let a rejected line be written as just its text and false, because the outputs
  // are not compared for those.
  struct Case {
    const char* line;
    bool valid;
    std::int16_t kind = 0;
    const char* name = "";
    double size = 0;
  };
  // The rejected lines vary one thing each from a good one: a check one off, a check cut short, no
  // blank before the check, a kind outside 00/01, no check field at all, an odd-length hex field,
  // a non-hex digit, a trailing blank, and an empty line.
  const Case cases[] = {
      {"30315C53595354454D 3138", true, 1, "\\SYSTEM", 0},
      {"30305C412E484558 323031302F30312F30322030333A30343A3035 31323334 4637", true, 0, "\\A.HEX",
       1234},
      {"30305C53595354454D5C434D2E535953 323032342F31322F33312032333A35393A3539 30 3936", true, 0,
       "\\SYSTEM\\CM.SYS", 0},
      {"30315C53595354454D 3139", false},  // check one off
      {"30315C53595354454D 31", false},    // check cut short
      {"30315C53595354454D3138", false},   // no blank
      {"30325C53595354454D 3138", false},  // kind "02"
      {"30305C412E484558 323031302F30312F30322030333A30343A3035 31323334", false},
      {"30305C412E484558 3230313 31323334 4637", false},                                 // odd
      {"30305C412E484558 323031302F30312F30322030333A30343A3035 3132333X 4637", false},  // hex
      {"30305C412E484558 323031302F30312F30322030333A30343A3035 31323334 4637 ", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The outputs start at values no good line yields, so a parser that never assigns them cannot
    // pass by accident.
    std::int16_t kind = -1;
    std::string name, date;
    double size = -1;
    // valid starts as the opposite of the expected answer, so the parse must set it either way for
    // the comparison to hold.
    bool valid = !c.valid;
    hostfile::QIM_Header_Parse(c.line, kind, name, date, size, valid);
    EXPECT_EQ(valid, c.valid) << c.line;
    // Only accepted lines have their decoded kind, name and size checked; what a rejected line
    // leaves in them is not part of the contract.
    if (!c.valid) continue;
    EXPECT_EQ(kind, c.kind) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    // The size comes back as a double, and whole byte counts like 1234 compare exactly.
    EXPECT_EQ(size, c.size) << c.line;
  }
}

TEST(QimEntryLine, HeaderMakeReadsTheFilesTimeAndSize) {
  // QIM_Header_Make reads the size and modification time from the file on disk, so the file is
  // given the same size and time as the A.HEX vector and must produce the very same line.
  testsupport::LinkTempDir dir;
  const fs::path f = dir.path() / "a.hex";
  WriteAll(f, std::string(1234, 'x'));
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 110 and 0 mean January 2010; tm_isdst of -1
  // lets mktime work out daylight saving for the local zone.
  t.tm_year = 110;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  t.tm_isdst = -1;
  const timespec when[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
  // Both the access and modification times are set to the same instant; a failure here would make
  // the expected line meaningless, hence ASSERT.
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), when, 0), 0);
  EXPECT_EQ(hostfile::QIM_Header_Make(f.string(), hostfile::kQimRootFile),
            "30305C412E484558 323031302F30312F30322030333A30343A3035 31323334 4637\r\n");
  // A path that does not exist gives an empty string, not a line with zero size.
  EXPECT_EQ(hostfile::QIM_Header_Make((dir.path() / "none").string(), hostfile::kQimRootFile), "");
}

// ---- host folders ----

// A host QIM folder: root files and the three SYSTEM files.
void Make_Folder(const fs::path& at, const std::map<std::string, std::string>& root,
                 bool system = true) {
  // Root files are written first and the SYSTEM folder after it, holding BUF.SYS of 1500 bytes,
  // CM.SYS of 2048 bytes and an empty MOD.SYS.
  fs::create_directories(at);
  for (const auto& [name, bytes] : root) WriteAll(at / name, bytes);
  // With system false the SYSTEM folder is left out, so callers can build a folder whose layout
  // the scan must refuse.
  if (!system) return;
  fs::create_directories(at / "SYSTEM");
  WriteAll(at / "SYSTEM" / "BUF.SYS", Bytes(1500, 1));
  WriteAll(at / "SYSTEM" / "CM.SYS", Bytes(2048, 2));
  WriteAll(at / "SYSTEM" / "MOD.SYS", "");
}

TEST(QimFolderScan, LayoutNamesAndLimits) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> shape;
    const char* result;
  };
  // Each case makes one change to a good folder, and every layout fault gives the same 122
  // message; only a name outside 32..127 gets its own 104. A case-only clash (a.hex beside A.HEX,
  // or a file "system" beside the SYSTEM folder) counts as a layout fault.
  const Case cases[] = {
      {"good", [](const fs::path&) {}, ""},
      {"another sub-folder", [](const fs::path& p) { fs::create_directory(p / "DATA"); },
       "122:QIM Folder System Error."},
      {"System beside SYSTEM", [](const fs::path& p) { fs::create_directory(p / "System"); },
       "122:QIM Folder System Error."},
      {"no CM.SYS", [](const fs::path& p) { fs::remove(p / "SYSTEM" / "CM.SYS"); },
       "122:QIM Folder System Error."},
      {"MOD.SYS a folder",
       [](const fs::path& p) {
         // MOD.SYS is removed before the folder is made, so the name still exists but with the
         // wrong type.
         fs::remove(p / "SYSTEM" / "MOD.SYS");
         fs::create_directory(p / "SYSTEM" / "MOD.SYS");
       },
       "122:QIM Folder System Error."},
      {"a pipe among the files", [](const fs::path& p) { ::mkfifo((p / "P").c_str(), 0600); },
       "122:QIM Folder System Error."},
      {"names equal upper-cased", [](const fs::path& p) { WriteAll(p / "a.hex", "y"); },
       "122:QIM Folder System Error."},
      {"a file named like the SYSTEM folder", [](const fs::path& p) { WriteAll(p / "system", ""); },
       "122:QIM Folder System Error."},
      {"a name outside 32..127", [](const fs::path& p) { WriteAll(p / "\xe6\x97\xa5.HEX", ""); },
       "104:Can not use double byte character to filename."},
      {"extra files in SYSTEM are not looked at",
       [](const fs::path& p) { WriteAll(p / "SYSTEM" / "\xe6\x97\xa5", ""); }, ""},
  };
  for (const Case& c : cases) {
    // A new temporary directory for each case keeps one case's change from leaking into the next.
    testsupport::LinkTempDir dir;
    const fs::path folder = dir.path() / "X.QIM";
    // The dot file is there to show hidden names are listed like any other root file.
    Make_Folder(folder, {{"A.HEX", "x"}, {".hidden", "h"}});
    c.shape(folder);
    std::vector<std::string> files;
    EXPECT_EQ(hostfile::QIM_Folder_Scan(folder.string(), files), c.result) << c.what;
    // On success only the root files are listed, without SYSTEM or its contents; the list is
    // sorted first because the scan returns them in directory order.
    if (std::string(c.result).empty()) {
      std::sort(files.begin(), files.end());
      EXPECT_EQ(files, (std::vector<std::string>{".hidden", "A.HEX"})) << c.what;
    }
  }
  testsupport::LinkTempDir dir;
  // The folder's own name goes through the same character check as the files inside it.
  const fs::path wide = dir.path() / "\xe6\x97\xa5.QIM";
  Make_Folder(wide, {});
  std::vector<std::string> files;
  EXPECT_EQ(hostfile::QIM_Folder_Scan(wide.string(), files),
            "104:Can not use double byte character to filename.");
  // 2048 root files are taken, the 2049th is one too many.
  const fs::path many = dir.path() / "MANY.QIM";
  Make_Folder(many, {});
  // The 2048 new root files sit beside the three SYSTEM files, which do not count toward the
  // limit.
  for (int i = 0; i < 2048; ++i) WriteAll(many / ("F" + std::to_string(i)), "");
  EXPECT_EQ(hostfile::QIM_Folder_Scan(many.string(), files), "");
  EXPECT_EQ(files.size(), 2048u);
  WriteAll(many / "ONE.MORE", "");
  // One more root file makes 2049 and the scan refuses it with 206.
  EXPECT_EQ(hostfile::QIM_Folder_Scan(many.string(), files), "206:Current Module File Full");
}

// ---- against the simulated programmer ----

class QimTest : public savebench::SaveBench {
 public:
  // A one-level programmer that keeps QIM folders, on loopback TCP.
  static devsim::Config Qim_Device(const char* firmware = "1300") {
    // OLD.QIM is preset as a module folder, so every device begins with a folder that a load can
    // replace and a save can fetch.
    devsim::Config c = appbench::DeviceOf('D', 1);
    // The firmware string is a parameter because the refusal cases use older values such as "126F"
    // and "12FF".
    c.firmware_ver = firmware;
    c.module_folders = {"OLD.QIM"};
    return c;
  }
  void Begin_Qim(devsim::Config c = Qim_Device()) {
    // Begin runs first so the lookup hook set below replaces whatever Begin left there.
    Begin(std::move(c));
    // A client's lookup lists the device's root as it holds it.
    host->movra_services().Folder_File_Find =
        [this](const std::string& place, const std::string& pattern, std::string& f_list) {
          // Each lookup is recorded as "place pattern", so a test can check how many lookups were
          // made and what they asked for.
          lookups.push_back(place + " " + pattern);
          // The listing leaves the log folder out.
          std::string folders;
          // Root folders are joined with "/" and closed with "//", and the result is read from the
          // device's live state at the moment of the call.
          for (const devsim::FsNode& n : device->state().files.root().children)
            if (n.folder && n.name != "LOG") folders += (folders.empty() ? "" : "/") + n.name;
          f_list = folders + "//";
        };
    // Clearing the text on each Begin_Qim means Host_Text shows only traffic from the latest
    // device, even when a test starts several in a row.
    trace_text.str("");
    device->SetTrace(&trace);
  }
  ~QimTest() override {
    // The trace is a member of this class and is destroyed before the base class's device, so it
    // is detached first and the device never keeps a pointer to it.
    if (device) device->SetTrace(nullptr);
  }

  bool Load_As_Client(const fs::path& folder_path) {
    automation::testing::Client client(*app);
    // The folder path goes as the one string argument, and the call's boolean result is returned;
    // the error text stays in Com_Err_Msg.
    return client.Call("QIM_folder_load", {automation::testing::S(folder_path.string())});
  }
  void Load_As_Operator(const fs::path& folder_path) {
    common::ProgramState& s = app->state();
    // The state is set as if the FUNC B7 window were open; Dir_FuncB7 is the remembered folder
    // that Show must copy into the name box, which the ASSERT confirms before the click.
    s.Exec_Code = common::op::Window;
    s.Func_Name = "FUNC B7";
    s.Dir_FuncB7 = folder_path.string();
    hostfile::File& d = host->file();
    d.Show();
    ASSERT_EQ(d.Text1.Text(), folder_path.string());
    d.File_RW.UserClick();
    // Exec_Code is reset after the click so later steps do not run as if the window were still
    // open.
    s.Exec_Code = 0;
  }
  bool Save_As_Client(const std::string& device_folder, const fs::path& parent) {
    automation::testing::Client client(*app);
    // The device folder name comes first and the host parent second, in the order the automation
    // entry takes them.
    return client.Call("QIM_folder_save", {automation::testing::S(device_folder),
                                           automation::testing::S(parent.string())});
  }
  bool Save_All_Logs_As_Client(const fs::path& folder) {
    automation::testing::Client client(*app);
    return client.Call("logfile_allupload", {automation::testing::S(folder.string())});
  }
  void Save_As_Operator(const std::string& device_folder, const fs::path& parent) {
    common::ProgramState& s = app->state();
    // For a save the parent is the remembered directory Dir_FuncB8, while the device folder name
    // is typed into the dialog's name box.
    s.Exec_Code = common::op::Window;
    s.Func_Name = "FUNC B8";
    s.Dir_FuncB8 = parent.string();
    hostfile::MovraFile& d = dlg();
    d.Show();
    d.Text1.SetText(device_folder);
    d.File_RW.UserClick();
    s.Exec_Code = 0;
  }

  // Every byte the host sent since the trace began.
  std::string Host_Text() const {
    // Only the host-to-device direction is kept, with escapes undone, so searches for command
    // names and entry lines match their plain text.
    return testsupport::HostToDevice(trace_text.str(), testsupport::Escapes::kUndone);
  }

  // Every file below root with its bytes, paths relative to root.
  static std::map<std::string, std::string> Tree(const fs::path& root) {
    // Folders map to "<dir>" so an empty folder still shows in the comparison; keys are paths
    // relative to root with '/' separators, as the SYSTEM/CM.SYS keys in the tests expect.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string rel = fs::relative(e.path(), root).string();
      out[rel] = e.is_directory() ? "<dir>" : ReadAll(e.path());
    }
    return out;
  }

  devsim::QimFolder Stored(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& files) {
    // An entry whose content is "<dir>" becomes a folder entry with no bytes; the entries keep the
    // order given.
    devsim::QimFolder f{name, {}};
    for (const auto& [n, bytes] : files) {
      const bool folder = bytes == "<dir>";
      f.entries.push_back(
          devsim::QimEntry{n, folder, folder ? std::vector<std::uint8_t>{} : Vec(bytes)});
    }
    return f;
  }

  // lookups is never cleared by Begin_Qim, so it gathers every lookup the test causes.
  std::vector<std::string> lookups;
  std::ostringstream trace_text;
  // trace is declared after trace_text because it binds to it at construction, and members are
  // built in declaration order.
  devsim::Trace trace{*loop, trace_text};
};

TEST_F(QimTest, FolderLoadedAndSavedBackByteForByte) {
  Begin_Qim();
  // The lower-case name shows that the load stores the folder under its upper-cased name, ABC.QIM.
  const fs::path src = dir.path() / "src" / "abc.qim";
  // The sizes cover an empty file, a single byte, 1024 and 1025 bytes, and a 40000-byte file, plus
  // a dot file.
  const std::map<std::string, std::string> root = {{"EMPTY.BIN", ""},
                                                   {"ONE.BIN", "\x1b"},
                                                   {"BLOCK.BIN", Bytes(1024, 3)},
                                                   {"BLOCK1.BIN", Bytes(1025, 4)},
                                                   {"BIG.BIN", Bytes(40000, 5)},
                                                   {".hidden", "@@@"}};
  Make_Folder(src, root);
  ::chmod((src / "ONE.BIN").c_str(), 0444);
  ASSERT_TRUE(Load_As_Client(src)) << app->state().Com_Err_Msg;
  // A client load makes exactly one lookup, of the device root with the pattern "*".
  EXPECT_EQ(lookups, (std::vector<std::string>{":\\ *"}));

  // The device took ABC.QIM: the root files in the folder's order, then the
  // SYSTEM entry and its three files in this order.
  const devsim::QimFolder* f = devsim::FindQimFolder(device->state(), "ABC.QIM");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name, "ABC.QIM");
  // Six root files plus the SYSTEM folder entry and its three files give 10 entries.
  ASSERT_EQ(f->entries.size(), root.size() + 4);
  const std::vector<std::string> tail = {"\\SYSTEM", "\\SYSTEM\\BUF.SYS", "\\SYSTEM\\CM.SYS",
                                         "\\SYSTEM\\MOD.SYS"};
  // The SYSTEM entries come after all root entries, folder first, then BUF.SYS, CM.SYS and
  // MOD.SYS.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f->entries[root.size() + i].name, tail[i]);
  for (const devsim::QimEntry& e : f->entries) {
    if (e.folder) continue;
    // Device names are mapped back to host paths: the leading backslash is dropped, the backslash
    // after "SYSTEM" (index 6) becomes '/', and the upper-cased dot file gets its host spelling
    // back.
    std::string host_name = e.name.substr(1);
    if (host_name.starts_with("SYSTEM\\")) host_name.replace(6, 1, "/");
    if (host_name == ".HIDDEN") host_name = ".hidden";
    EXPECT_TRUE(std::string(e.bytes.begin(), e.bytes.end()) == ReadAll(src / host_name)) << e.name;
  }
  // The SYSTEM folder's entry line appears on the wire exactly as in the fixed vector above.
  EXPECT_NE(Host_Text().find("30315C53595354454D 3138\r\n"), std::string::npos);
  EXPECT_TRUE(device->protocol_errors().empty());
  // The state was read again: the module list shows the new folder.
  EXPECT_EQ(app->remote().M_list.List(app->remote().M_list.ListCount() - 1), "ABC.QIM");

  // Saved back under another parent: the same tree, byte for byte (the
  // device upper-cases the names).
  const fs::path back = dir.path() / "back";
  fs::create_directories(back);
  ASSERT_TRUE(Save_As_Client("ABC.QIM", back)) << app->state().Com_Err_Msg;
  std::map<std::string, std::string> expected;
  // Upper-casing the root names, ".hidden" included, gives the names the saved tree is expected to
  // have.
  for (const auto& [name, bytes] : root) expected[common::Upper(name)] = bytes;
  expected["SYSTEM"] = "<dir>";
  for (const char* s : {"BUF.SYS", "CM.SYS", "MOD.SYS"})
    expected[std::string("SYSTEM/") + s] = ReadAll(src / "SYSTEM" / s);
  EXPECT_TRUE(Tree(back / "ABC.QIM") == expected);
  EXPECT_EQ(ReceiveFiles(), 0);
  // A client save also records its parent as the remembered save directory.
  EXPECT_EQ(app->state().Dir_FuncB8, back.string());
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QimTest, OperatorLoadAsksBeforeReplacingAndClosesTheDialog) {
  Begin_Qim();
  const fs::path src = dir.path() / "OLD.QIM";
  Make_Folder(src, {{"A.HEX", "a"}});
  // Cancel comes first: the question names the device folder, nothing is sent, and the dialog
  // stays open.
  boxes.answers = {platform::kIdCancel};
  Load_As_Operator(src);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"QIM Folder Load: OLD.QIM\rOver Write ?"}));
  EXPECT_EQ(Host_Text(), "");
  EXPECT_TRUE(host->file().IsLoaded());
  // The dialog is closed by hand so the next Load_As_Operator starts from a fresh Show.
  host->file().Unload();

  boxes.shown.clear();
  boxes.answers = {platform::kIdOk};
  Load_As_Operator(src);
  // With OK the single question is answered, the folder is loaded, and the dialog closes.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_NE(devsim::FindQimFolder(device->state(), "OLD.QIM"), nullptr);
  EXPECT_FALSE(host->file().IsLoaded());
  EXPECT_EQ(app->state().Dir_FuncB7, src.string());
  // The operator's load makes no root lookup, unlike the client's load in the first test.
  EXPECT_TRUE(lookups.empty());
}

TEST_F(QimTest, LoadRefusals) {
  struct Case {
    const char* what;
    const char* firmware;
    bool serial;
    std::function<fs::path(const fs::path&)> folder;
    std::function<void(devsim::Device&)> fault;
    const char* message;
    // traffic is true only for the cases expected to send the load command UB7.
    bool traffic;  // the load reached the device
  };
  auto good = [](const fs::path& d) {
    // This folder holds six entries: A.HEX, B.HEX, the SYSTEM folder and its three files. So
    // refuse_entry 7 refuses after the last entry, and 2 refuses at B.HEX.
    Make_Folder(d / "NEW.QIM", {{"A.HEX", "a"}, {"B.HEX", Bytes(3000, 9)}});
    return d / "NEW.QIM";
  };
  auto none = [](devsim::Device&) {};
  const Case cases[] = {
      {"firmware before QIM folders", "126F", false, good, none,
       "900:This function is not support.", false},
      // A client's load needs the network link.
      {"RS-232C", "1300", true, good, none, "900:This function is not support.", false},
      {"empty path", "1300", false, [](const fs::path&) { return fs::path(); }, none,
       "117:Folder Name Error", false},
      {"no such folder", "1300", false, [](const fs::path& d) { return d / "GONE.QIM"; }, none,
       "118:Folder not found.", false},
      {"not a QIM folder", "1300", false,
       [](const fs::path& d) {
         Make_Folder(d / "NEW", {});
         return d / "NEW";
       },
       none, "117:Folder Name Error", false},
      {"a DEL in the name", "1300", false,
       [](const fs::path& d) {
         Make_Folder(d / "N\x7f.QIM", {});
         return d / "N\x7f.QIM";
       },
       none, "117:Folder Name Error", false},
      {"a wrong layout", "1300", false,
       [](const fs::path& d) {
         Make_Folder(d / "NEW.QIM", {}, false);
         return d / "NEW.QIM";
       },
       none, "122:QIM Folder System Error.", false},
      {"the device full", "1300", false, good,
       [](devsim::Device& d) {
         // 2048 folders at the root leave the device no room, so the load is refused with 204
         // before anything is sent.
         for (int i = 0; i < 2048; ++i)
           d.state().files.root().children.push_back(devsim::FsNode{std::to_string(i), true});
       },
       "204:QIM Folder Full", false},
      {"refused at once", "1300", false, good,
       [](devsim::Device& d) {
         d.Inject(devsim::Refusal{"UB7", "340:Busy"});
       },
       "340:Busy", true},
      {"refused at the second entry", "1300", false, good,
       [](devsim::Device& d) { d.config().qim.refuse_entry = 2; }, "321:QIM Load Refused", true},
      {"refused at a block", "1300", false, good,
       [](devsim::Device& d) { d.config().qim.refuse_block = 2; }, "321:QIM Load Refused", true},
      {"refused at the end", "1300", false, good,
       [](devsim::Device& d) { d.config().qim.refuse_entry = 7; }, "321:QIM Load Refused", true},
      {"no acceptance", "1300", false, good,
       [](devsim::Device& d) {
         d.Inject(devsim::ReplyFault{"UB7", 0, devsim::ReplyFault::Action::kStop});
       },
       "111:Movra Time Out 00", true},
      // Whether the next block finds the connection gone or the answer
      // never comes depends on when the host learns of the close.
      {"closed mid-file", "1300", false, good,
       [](devsim::Device& d) { d.config().qim.close_after = 1500; },
       "999:Unknown Error|111:Movra Time Out 01", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config config = Qim_Device(c.firmware);
    // A serial start does not go through Begin_Qim, so its lookup hook (an empty list) and trace
    // are set here by hand.
    if (c.serial) {
      BeginSerial(config);
      host->movra_services().Folder_File_Find = [](const std::string&, const std::string&,
                                                   std::string& f) { f = "//"; };
      trace_text.str("");
      device->SetTrace(&trace);
    } else {
      Begin_Qim(config);
    }
    c.fault(*device);
    const fs::path work = dir.path() / "work";
    // The work directory is recreated for each case so folders made by earlier cases cannot affect
    // the next.
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path folder = c.folder(work);
    EXPECT_FALSE(Load_As_Client(folder));
    const std::string got = app->state().Com_Err_Msg;
    // message may list alternatives separated by '|'. Both sides are wrapped in '|' so only a
    // whole alternative matches, e.g. "111:Movra Time Out 01" matches but "111" alone does not.
    EXPECT_TRUE(!got.empty() && common::Has(std::string("|") + c.message + "|", "|" + got + "|"))
        << got;
    // The cases refused by host-side checks must not send UB7; the others must.
    EXPECT_EQ(Host_Text().find("UB7") != std::string::npos, c.traffic);
    // After every failure the device holds no NEW.QIM, not even a partial one.
    EXPECT_EQ(devsim::FindQimFolder(device->state(), "NEW.QIM"), nullptr);
    // A client failure reports through Com_Err_Msg and shows no message box.
    EXPECT_TRUE(boxes.shown.empty());
  }
}

TEST_F(QimTest, OperatorLoadFailureKeepsTheDialogOpen) {
  Begin_Qim();
  // The first block is refused, so the 5000-byte file cannot get through.
  device->config().qim.refuse_block = 1;
  const fs::path src = dir.path() / "NEW.QIM";
  Make_Folder(src, {{"A.HEX", Bytes(5000, 1)}});
  Load_As_Operator(src);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"QIM Folder Load: 321:QIM Load Refused"}));
  // The failure box uses the critical style, checked as a bit in its style flags.
  EXPECT_EQ(boxes.shown.at(0).style & platform::kMbCritical, platform::kMbCritical);
  // The dialog stays open with its button enabled, so the operator can try again.
  EXPECT_TRUE(host->file().IsLoaded());
  EXPECT_TRUE(host->file().File_RW.Enabled());
  // The blocks after the refusal were not sent.
  EXPECT_LT(Host_Text().size(), 3000u);
}

// ---- saves ----

TEST_F(QimTest, DeviceEntriesThatWouldLeaveTheTargetWriteNothing) {
  // Each name breaks the entry form another way: parent steps, a drive, forward slashes, no
  // leading backslash, a bare or dotted name, three levels, a control character, a trailing
  // backslash, and a doubled backslash.
  const std::string names[] = {"\\..\\..\\x", "\\C:\\x", "/etc/x",     "\\a/b",
                               "\\..",        "\\.",     "\\",         "A.HEX",
                               "\\A\\B\\C",   "\\x\ty",  "\\SYSTEM\\", "\\\\x"};
  for (const std::string& bad : names) {
    SCOPED_TRACE(bad);
    Begin_Qim();
    devsim::StoreQimFolder(*device, Stored("EVIL.QIM", {{"\\GOOD.BIN", "good"}, {bad, "bad"}}));
    const fs::path parent = dir.path() / "save";
    fs::remove_all(parent);
    fs::create_directories(parent);
    // The listing of the whole test directory is taken before the save, so any file written
    // outside the target shows up as a difference.
    const auto outside = Listing(dir.path());
    EXPECT_FALSE(Save_As_Client("EVIL.QIM", parent));
    EXPECT_EQ(app->state().Com_Err_Msg, "133:Format error.");
    // Not even GOOD.BIN, which comes before the bad entry, is left in the target.
    EXPECT_TRUE(Listing(parent).empty());
    EXPECT_EQ(Listing(dir.path()), outside);
    EXPECT_EQ(ReceiveFiles(), 0);
  }
}

TEST_F(QimTest, LinksInAnExistingTargetAreNotFollowed) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const Case cases[] = {
      {"a folder entry onto a link", {{"\\SYSTEM", "<dir>"}, {"\\SYSTEM\\X.SYS", "x"}}},
      {"a file below a link", {{"\\SYSTEM\\X.SYS", "x"}}},
      {"a file below a missing folder", {{"\\NONE\\X.SYS", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin_Qim();
    devsim::StoreQimFolder(*device, Stored("A.QIM", c.entries));
    const fs::path outside = dir.path() / "outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    // The target already exists, and its SYSTEM is a directory link to outside, so any write
    // through SYSTEM would land outside the target.
    fs::remove_all(folder / "A.QIM");
    fs::create_directories(folder / "A.QIM");
    fs::create_directory_symlink(outside, folder / "A.QIM" / "SYSTEM");
    EXPECT_FALSE(Save_As_Client("A.QIM", folder));
    // All three cases fail with 125, including the one whose folder NONE does not exist, which
    // creates nothing.
    EXPECT_EQ(app->state().Com_Err_Msg, "125:QIM Folder Save Error.");
    EXPECT_TRUE(Listing(outside).empty());
    // The target still holds only the link itself.
    EXPECT_EQ(Listing(folder / "A.QIM"), std::vector<std::string>{"SYSTEM"});
  }
}

TEST_F(QimTest, SaveFailuresPartWay) {
  struct Case {
    const char* what;
    std::function<void(devsim::Device&)> fault;
    const char* message;
  };
  using Action = devsim::ReplyFault::Action;
  // The stored folder's entries are A.BIN, B.BIN, SYSTEM and SYSTEM\CM.SYS, so refuse_entry 3
  // refuses after the two files and 4 refuses after the SYSTEM folder entry.
  const Case cases[] = {
      {"refused at the start",
       [](devsim::Device& d) {
         d.Inject(devsim::Refusal{"UB8", "340:Busy"});
       },
       "340:Busy"},
      {"refused at an entry", [](devsim::Device& d) { d.config().qim.refuse_entry = 2; },
       "321:QIM Load Refused"},
      {"refused after two files", [](devsim::Device& d) { d.config().qim.refuse_entry = 3; },
       "321:QIM Load Refused"},
      {"refused after a folder", [](devsim::Device& d) { d.config().qim.refuse_entry = 4; },
       "321:QIM Load Refused"},
      {"one byte too many", [](devsim::Device& d) { d.config().qim.surplus_entry = 2; },
       "133:Format error."},
      {"a wrong check", [](devsim::Device& d) { d.config().qim.bad_check_entry = 4; },
       "133:Format error."},
      {"silent mid-file",
       [](devsim::Device& d) {
         // The reply stops or closes after 2500 bytes, partway through the answer.
         d.Inject(devsim::ReplyFault{"UB8", 2500, Action::kStop});
       },
       "111:Movra Time Out 01"},
      {"closed mid-folder",
       [](devsim::Device& d) {
         d.Inject(devsim::ReplyFault{"UB8", 2500, Action::kClose});
       },
       "111:Movra Time Out 01"},
  };
  // Sizes of 2000 and 3000 bytes put the 2500-byte fault points inside the transfer rather than at
  // its edges.
  const devsim::QimFolder stored = Stored("A.QIM", {{"\\A.BIN", Bytes(2000, 1)},
                                                    {"\\B.BIN", Bytes(3000, 2)},
                                                    {"\\SYSTEM", "<dir>"},
                                                    {"\\SYSTEM\\CM.SYS", Bytes(100, 3)}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin_Qim();
    devsim::StoreQimFolder(*device, stored);
    c.fault(*device);
    // A new target goes again.
    const fs::path fresh = dir.path() / "fresh";
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    EXPECT_FALSE(Save_As_Client("A.QIM", fresh));
    EXPECT_EQ(app->state().Com_Err_Msg, c.message);
    // A failed save into a new target leaves nothing in it, not even the files finished before the
    // fault.
    EXPECT_TRUE(Listing(fresh).empty());
    EXPECT_EQ(ReceiveFiles(), 0);

    // An existing one the operator agreed to replace is as it was: none of
    // the files already received has taken its place.
    Begin_Qim();
    devsim::StoreQimFolder(*device, stored);
    c.fault(*device);
    const fs::path kept = dir.path() / "kept";
    fs::remove_all(kept);
    fs::create_directories(kept / "A.QIM");
    // User content under the same names as the device files, plus MINE.TXT, which the device
    // folder does not have.
    WriteAll(kept / "A.QIM" / "A.BIN", "the user's A");
    WriteAll(kept / "A.QIM" / "B.BIN", "the user's B");
    WriteAll(kept / "A.QIM" / "MINE.TXT", "mine");
    const std::map<std::string, std::string> before = Tree(kept / "A.QIM");
    boxes.answers = {platform::kIdOk};
    Save_As_Operator("A.QIM", kept);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "QIM Folder Save: " + (kept / "A.QIM").string() + "\rOver Write ?",
                           std::string("QIM Folder Save: ") + c.message}));
    // The existing folder is byte for byte as before, so no received file replaced the user's
    // before the failure.
    EXPECT_TRUE(Tree(kept / "A.QIM") == before);
    EXPECT_EQ(ReceiveFiles(), 0);
  }

  // Without a fault the same save replaces them all and keeps the rest.
  Begin_Qim();
  devsim::StoreQimFolder(*device, stored);
  const fs::path kept = dir.path() / "kept";
  // kept/A.QIM still exists from the last loop case, and a client save replaces it without asking.
  ASSERT_TRUE(Save_As_Client("A.QIM", kept)) << app->state().Com_Err_Msg;
  // A.BIN and B.BIN are replaced, SYSTEM is added, and MINE.TXT, which the device does not hold,
  // stays.
  EXPECT_TRUE(Tree(kept / "A.QIM") ==
              (std::map<std::string, std::string>{{"A.BIN", Bytes(2000, 1)},
                                                  {"B.BIN", Bytes(3000, 2)},
                                                  {"MINE.TXT", "mine"},
                                                  {"SYSTEM", "<dir>"},
                                                  {"SYSTEM/CM.SYS", Bytes(100, 3)}}));
}

// The files of a folder save and of a save of every log are the user's: a
// new one gets what a plain create gives under the umask, one replaced keeps
// its permission bits, never a set-id or sticky bit.
TEST_F(QimTest, SavedFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
  using testsupport::ModeOf;
  Begin_Qim();
  devsim::StoreQimFolder(*device, Stored("A.QIM", {{"\\A.BIN", Bytes(2000, 1)},
                                                   {"\\SYSTEM", "<dir>"},
                                                   {"\\SYSTEM\\CM.SYS", Bytes(100, 3)}}));
  // The log goes beside the folder in the same parent, so one umask case checks both save paths.
  device->state().log_data["LOG0001.TXT"] =
      devsim::StoredFile{Vec("first\r\n"), "2024/01/02 03:04:05"};
  for (const testsupport::UmaskCase& c : testsupport::kUmaskCases) {
    SCOPED_TRACE(c.mask);
    // The umask is set only for the scope of each case and restored when it ends.
    testsupport::ScopedUmask mask(c.mask);
    const fs::path parent = dir.path() / ("modes" + std::to_string(c.mask));
    fs::create_directories(parent);
    const fs::path files[] = {parent / "A.QIM" / "A.BIN", parent / "A.QIM" / "SYSTEM" / "CM.SYS",
                              parent / "LOG0001.TXT"};
    // The first save of each case creates every file, so each must get the mode a plain create
    // gives under this umask.
    ASSERT_TRUE(Save_As_Client("A.QIM", parent)) << app->state().Com_Err_Msg;
    ASSERT_TRUE(Save_All_Logs_As_Client(parent)) << app->state().Com_Err_Msg;
    for (const fs::path& f : files) {
      EXPECT_EQ(ModeOf(f), c.new_mode) << f;
    }
    for (const testsupport::ReplacedModeCase& m : testsupport::kReplacedModeCases) {
      SCOPED_TRACE(::testing::Message() << std::oct << m.before);
      // Every file is given the "before" mode, then the saves are repeated over them, and the
      // resulting mode must equal the table's "after".
      for (const fs::path& f : files) ASSERT_EQ(::chmod(f.c_str(), m.before), 0);
      ASSERT_TRUE(Save_As_Client("A.QIM", parent)) << app->state().Com_Err_Msg;
      ASSERT_TRUE(Save_All_Logs_As_Client(parent)) << app->state().Com_Err_Msg;
      for (const fs::path& f : files) EXPECT_EQ(ModeOf(f), m.after) << f;
    }
  }
  EXPECT_EQ(ReceiveFiles(), 0);
}

TEST_F(QimTest, RepliesCutAnywhereGiveTheSameFolder) {
  Begin_Qim();
  const devsim::QimFolder stored = Stored("A.QIM", {{"\\A.BIN", Bytes(40, 1)},
                                                    {"\\E.BIN", ""},
                                                    {"\\SYSTEM", "<dir>"},
                                                    {"\\SYSTEM\\CM.SYS", Bytes(30, 2)}});
  devsim::StoreQimFolder(*device, stored);
  const std::map<std::string, std::string> expected = {
      {"A.BIN", Bytes(40, 1)}, {"E.BIN", ""}, {"SYSTEM", "<dir>"}, {"SYSTEM/CM.SYS", Bytes(30, 2)}};
  // The answer's bytes: the echo (16), each entry line and its data.
  for (std::size_t at = 1; at < 260; at += 7) {
    SCOPED_TRACE(at);
    // The UB8 reply is split at byte at; whatever the split point, the saved tree must be the
    // same.
    device->Inject(devsim::ReplyFault{"UB8", at, devsim::ReplyFault::Action::kSplit, 300});
    const fs::path parent = dir.path() / "cut";
    fs::remove_all(parent);
    fs::create_directories(parent);
    ASSERT_TRUE(Save_As_Client("A.QIM", parent)) << app->state().Com_Err_Msg;
    EXPECT_TRUE(Tree(parent / "A.QIM") == expected);
    // Faults are cleared after each run so the splits do not pile up on the next save.
    device->ClearFaults();
  }
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QimTest, SaveNameChecks) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"a.qim", "124:QIM Folder Name Error"},    {"..\\X.QIM", "124:QIM Folder Name Error"},
      {"../X.QIM", "124:QIM Folder Name Error"}, {"A\rU\rX.QIM", "124:QIM Folder Name Error"},
      {"A", "124:QIM Folder Name Error"},        {"NONE.QIM", "325:QIM Folder not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Begin_Qim();
    const fs::path parent = dir.path() / "names";
    fs::remove_all(parent);
    fs::create_directories(parent);
    EXPECT_FALSE(Save_As_Client(c.name, parent));
    EXPECT_EQ(app->state().Com_Err_Msg, c.message);
    EXPECT_TRUE(Listing(parent).empty());
    // UB8 appears on the wire only in the 325 case, so name checks run before any traffic.
    EXPECT_EQ(Host_Text().find("UB8") != std::string::npos,
              std::string(c.message).starts_with("325"));
  }
  // A firmware before QIM folders, a serial link, a missing parent, a file
  // where the folder would go.
  Begin_Qim(Qim_Device("126F"));
  EXPECT_FALSE(Save_As_Client("OLD.QIM", folder));
  EXPECT_EQ(app->state().Com_Err_Msg, "900:This function is not support.");
  BeginSerial(Qim_Device());
  EXPECT_FALSE(Save_As_Client("OLD.QIM", folder));
  EXPECT_EQ(app->state().Com_Err_Msg, "900:This function is not support.");
  // Neither refusal writes anything into the parent folder.
  EXPECT_TRUE(Listing(folder).empty());
  Begin_Qim();
  EXPECT_FALSE(Save_As_Client("OLD.QIM", folder / "gone"));
  EXPECT_EQ(app->state().Com_Err_Msg, "123:Folder Path Error");
  WriteAll(folder / "OLD.QIM", "a file");
  EXPECT_FALSE(Save_As_Client("OLD.QIM", folder));
  // A plain file where the folder would go is reported as a name error.
  EXPECT_EQ(app->state().Com_Err_Msg, "124:QIM Folder Name Error");
  // Host_Text covers the latest device, so it shows that the missing-parent and file-in-the-way
  // cases sent nothing.
  EXPECT_EQ(Host_Text(), "");
}

TEST_F(QimTest, OperatorSave) {
  Begin_Qim();
  devsim::StoreQimFolder(*device, Stored("OLD.QIM", {{"\\A.BIN", "new"}}));
  // The dialog lists the module folders.
  common::ProgramState& s = app->state();
  s.Exec_Code = common::op::Window;
  s.Func_Name = "FUNC B8";
  dlg().Show();
  EXPECT_EQ(dlg().Caption(), "Save QIM Folder");
  EXPECT_EQ(dlg().Label1.Caption(), "Folder Name");
  // The list shows the device's module folders, here only the preset OLD.QIM.
  ASSERT_EQ(dlg().List1.ListCount(), 1);
  EXPECT_EQ(dlg().List1.List(0), "OLD.QIM");
  dlg().Text1.SetText("");
  dlg().File_RW.UserClick();
  // An empty name is refused with a question, and the dialog stays open for another try.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"File QIM Folder: Folder Name ?"}));
  EXPECT_TRUE(dlg().IsLoaded());
  dlg().Unload();
  s.Exec_Code = 0;

  // An existing target: the question, Cancel keeps everything.
  fs::create_directories(folder / "OLD.QIM");
  WriteAll(folder / "OLD.QIM" / "A.BIN", "old");
  boxes.shown.clear();
  boxes.answers = {platform::kIdCancel};
  Save_As_Operator("OLD.QIM", folder);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"QIM Folder Save: " + (folder / "OLD.QIM").string() +
                                               "\rOver Write ?"}));
  // Cancel keeps the old file and sends nothing to the device.
  EXPECT_EQ(ReadAll(folder / "OLD.QIM" / "A.BIN"), "old");
  EXPECT_EQ(Host_Text(), "");
  dlg().Unload();
  boxes.shown.clear();
  boxes.answers = {platform::kIdOk};
  Save_As_Operator("OLD.QIM", folder);
  EXPECT_EQ(ReadAll(folder / "OLD.QIM" / "A.BIN"), "new");
  EXPECT_FALSE(dlg().IsLoaded());
  // After the save the dialog closes and the parent is remembered.
  EXPECT_EQ(s.Dir_FuncB8, folder.string());

  // A read-only host file is not replaced.
  devsim::StoreQimFolder(*device, Stored("OLD.QIM", {{"\\A.BIN", "newer"}}));
  ::chmod((folder / "OLD.QIM" / "A.BIN").c_str(), 0444);
  boxes.shown.clear();
  boxes.answers = {platform::kIdOk};
  Save_As_Operator("OLD.QIM", folder);
  EXPECT_EQ(Boxes().back(), "QIM Folder Save: 125:QIM Folder Save Error.");
  // The save fails with 125 and the read-only file still holds the previous content.
  EXPECT_EQ(ReadAll(folder / "OLD.QIM" / "A.BIN"), "new");
}

// ---- log files ----

TEST_F(QimTest, LogFilesListedAndAllSaved) {
  Begin_Qim();
  devsim::State& st = device->state();
  st.log_files = {"LOG0001.TXT", "LOG0002.TXT", "EMPTY.LOG", "BIG.LOG"};
  // LOG0002.TXT is listed but has no entry in log_data, so its expected bytes are taken from
  // devsim::LogFile instead of a literal.
  st.log_data["LOG0001.TXT"] = devsim::StoredFile{Vec("first\r\n"), "2024/01/02 03:04:05"};
  st.log_data["EMPTY.LOG"] = devsim::StoredFile{{}, "2024/01/02 03:04:05"};
  st.log_data["BIG.LOG"] = devsim::StoredFile{Vec(Bytes(5000, 8)), "2024/01/02 03:04:05"};
  common::ProgramState& s = app->state();

  // The operator's dialog lists them; nothing of them in the folder yet.
  s.Exec_Code = common::op::Window;
  s.Func_Name = "SAVE ALL LOG";
  s.Dir_FuncCA4 = folder.string();
  dlg().Show();
  ASSERT_EQ(dlg().List1.ListCount(), 4);
  EXPECT_EQ(dlg().List1.List(3), "BIG.LOG");
  dlg().File_RW.UserClick();
  // None of the files exist yet, so the save asks nothing and closes the dialog.
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(dlg().IsLoaded());
  EXPECT_EQ(ReadAll(folder / "LOG0001.TXT"), "first\r\n");
  EXPECT_EQ(ReadAll(folder / "EMPTY.LOG"), "");
  EXPECT_TRUE(ReadAll(folder / "BIG.LOG") == Bytes(5000, 8));
  const devsim::StoredFile& written = devsim::LogFile(st, "LOG0002.TXT");
  EXPECT_TRUE(ReadAll(folder / "LOG0002.TXT") ==
              std::string(written.bytes.begin(), written.bytes.end()));

  // Now they are there: the question, Cancel saves nothing.
  st.log_data["LOG0001.TXT"].bytes = Vec("second\r\n");
  boxes.answers = {platform::kIdCancel};
  dlg().Show();
  dlg().File_RW.UserClick();
  // With files present the question comes once, and Cancel keeps the dialog open and the old
  // content.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Save Log File: Over Write ?"}));
  EXPECT_EQ(ReadAll(folder / "LOG0001.TXT"), "first\r\n");
  EXPECT_TRUE(dlg().IsLoaded());
  boxes.shown.clear();
  boxes.answers = {platform::kIdOk};
  dlg().File_RW.UserClick();
  EXPECT_EQ(ReadAll(folder / "LOG0001.TXT"), "second\r\n");
  s.Exec_Code = 0;

  // A client: no question; a file it cannot replace reads as a log failure,
  // and the logs saved before it stay.
  st.log_data["LOG0001.TXT"].bytes = Vec("third\r\n");
  ::chmod((folder / "BIG.LOG").c_str(), 0444);
  EXPECT_FALSE(Save_All_Logs_As_Client(folder));
  EXPECT_EQ(s.Com_Err_Msg, "126:Log file access error.");
  // LOG0001.TXT is written before the save fails on BIG.LOG and keeps the new bytes, since a
  // failure does not undo files already saved.
  EXPECT_EQ(ReadAll(folder / "LOG0001.TXT"), "third\r\n");
  EXPECT_EQ(ReceiveFiles(), 0);
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QimTest, OneLogSavedThroughTheDialog) {
  Begin_Qim();
  devsim::State& st = device->state();
  st.log_files = {"LOG0001.TXT", "LOG0002.TXT"};
  st.log_data["LOG0001.TXT"] = devsim::StoredFile{Vec(Bytes(40000, 3)), "2024/01/02 03:04:05"};
  st.log_data["LOG0002.TXT"] = devsim::StoredFile{{}, "2024/01/02 03:04:05"};

  // The operator picks the log from the list the dialog read.
  common::ProgramState& s = app->state();
  s.Exec_Code = common::op::Window;
  s.Func_Name = "FUNC CA4";
  s.Dir_FuncCA4 = folder.string();
  dlg().Show();
  EXPECT_EQ(dlg().Caption(), "Save Log File");
  ASSERT_EQ(dlg().List1.ListCount(), 2);
  // Selecting the first row copies its name into the name box, which the click then saves.
  dlg().List1.UserSelect(0);
  ASSERT_EQ(dlg().Text1.Text(), "LOG0001.TXT");
  dlg().File_RW.UserClick();
  s.Exec_Code = 0;
  EXPECT_TRUE(boxes.shown.empty()) << Boxes().front();
  EXPECT_TRUE(ReadAll(folder / "LOG0001.TXT") == Bytes(40000, 3));

  // A client names the host file; an empty log makes an empty file.
  EXPECT_TRUE(SaveAsClient("logfile_upload", (folder / "LOG0002.TXT").string())) << s.Com_Err_Msg;
  EXPECT_TRUE(fs::exists(folder / "LOG0002.TXT"));
  EXPECT_EQ(ReadAll(folder / "LOG0002.TXT"), "");
  EXPECT_TRUE(device->protocol_errors().empty());

  // A header naming a path writes nothing (the save gives up at once, with
  // the handshake in place of the end mark's acknowledgement).
  device->config().sends.header_name = "..\\LOG0001.TXT";
  EXPECT_FALSE(SaveAsClient("logfile_upload", (folder / "LOG0001.TXT").string()));
  EXPECT_EQ(s.Com_Err_Msg, "133:Format error.");
  EXPECT_TRUE(ReadAll(folder / "LOG0001.TXT") == Bytes(40000, 3));
  EXPECT_EQ(ReceiveFiles(), 0);
}

// On a programmer with a folder tree the tree names files of its file
// system; the log modes list the logs all the same.
TEST_F(QimTest, LogModesListTheLogsOnAFolderTreeDevice) {
  devsim::Config c = Qim_Device();
  c.kind = 'C';
  c.generation = 2;
  Begin_Qim(c);
  ASSERT_EQ(app->images().Dev_Gen, 2);
  devsim::State& st = device->state();
  st.log_files = {"LOG0001.TXT", "LOG0002.TXT"};
  st.log_data["LOG0001.TXT"] = devsim::StoredFile{Vec("one\r\n"), "2024/01/02 03:04:05"};
  st.log_data["LOG0002.TXT"] = devsim::StoredFile{Vec("two\r\n"), "2024/01/02 03:04:05"};
  // The root is selected in the tree and holds a file.
  common::TreeNodes& t = app->tree_nodes();
  // The tree holds one file at the root and the root is selected, so a save that took the tree's
  // selection would pick DATA.BIN instead of a log.
  t.V_Node[0].node_text = "DATA.BIN";
  t.V_Node[0].folder_flag = false;
  t.V_Node[0].parent_num = 0;
  t.V_Count = 1;
  host->movra_services().Selected_Key = [] { return std::string("R"); };

  struct Case {
    const char* func;
    const char* caption;
    const char* name;  // the name box after the load
    std::map<std::string, std::string> saved;
  };
  const Case cases[] = {
      {"FUNC CA4", "Save Log File", "", {{"LOG0002.TXT", "two\r\n"}}},
      {"SAVE ALL LOG",
       "Save All Log Files",
       "All Files",
       {{"LOG0001.TXT", "one\r\n"}, {"LOG0002.TXT", "two\r\n"}}},
  };
  common::ProgramState& s = app->state();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.func);
    fs::remove_all(folder);
    fs::create_directories(folder);
    trace_text.str("");
    s.Exec_Code = common::op::Window;
    s.Func_Name = k.func;
    s.Dir_FuncCA4 = folder.string();
    hostfile::MovraFile& d = dlg();
    d.Show();
    EXPECT_EQ(d.Caption(), k.caption);
    // Opening the dialog asks the device for its log list with UCA3 instead of reading the tree.
    EXPECT_NE(Host_Text().find("UCA3"), std::string::npos);
    std::vector<std::string> listed;
    for (int i = 0; i < d.List1.ListCount(); ++i) listed.push_back(d.List1.List(i));
    EXPECT_EQ(listed, (std::vector<std::string>{"LOG0001.TXT", "LOG0002.TXT"}));
    d.List1.UserSelect(1);
    // For one log, selecting row 1 fills the name box with LOG0002.TXT. For all logs the box keeps
    // "All Files" and the selection does not change it.
    EXPECT_EQ(d.Text1.Text(), *k.name ? k.name : "LOG0002.TXT");
    d.File_RW.UserClick();
    s.Exec_Code = 0;
    EXPECT_TRUE(boxes.shown.empty()) << Boxes().front();
    EXPECT_FALSE(d.IsLoaded());
    // The folder is recreated for each case, so the saved set is exactly the expected logs.
    EXPECT_TRUE(Tree(folder) == k.saved);
  }
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QimTest, LogListRecordsAndRefusals) {
  Begin_Qim();
  devsim::State& st = device->state();
  st.log_files.clear();
  // 2049 logs on the device, one more than the list takes.
  for (int i = 0; i < 2049; ++i) st.log_files.push_back("L" + std::to_string(i));
  std::vector<std::string> names;
  bool ok = false;
  hostfile::FCA3_Exec(dlg(), names, ok);
  ASSERT_TRUE(ok);
  // The first 2048 names come back in device order, and the 2049th is dropped without a failure.
  ASSERT_EQ(names.size(), 2048u);
  EXPECT_EQ(names.front(), "L0");
  EXPECT_EQ(names.back(), "L2047");

  // A list without its end marker.
  common::ProgramState& s = app->state();
  // Window mode is set so the failure is shown in a message box that Boxes can read.
  s.Exec_Code = common::op::Window;
  device->Unregister("UCA3");
  // The replacement UCA3 handler answers the list header and one name but no end marker, then
  // completes.
  device->Register('U', "CA3", [](devsim::Device& d, const devsim::Command&) {
    d.Answer("/LOG-FILE-LIST S/\r\nA.LOG");
    d.Complete();
  });
  hostfile::FCA3_Exec(dlg(), names, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Log file save: 126:Log file access error."}));
  s.Exec_Code = 0;

  // Saving all logs: a firmware before log files, and a serial link.
  for (bool serial : {false, true}) {
    // The two refusals come from different checks: serial fails with the connection error 110, and
    // firmware "12FF" with 900.
    if (serial)
      BeginSerial(Qim_Device());
    else
      Begin_Qim(Qim_Device("12FF"));
    EXPECT_FALSE(Save_All_Logs_As_Client(folder));
    EXPECT_EQ(app->state().Com_Err_Msg,
              serial ? "110:Can not Connected to Movra. 01" : "900:This function is not support.");
    EXPECT_TRUE(Listing(folder).empty());
  }
}

}  // namespace
