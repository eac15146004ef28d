// The folder tree of the device model and the commands acting on it, fed
// bytes directly.
#include "devsim/folder_cmd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "devsim/device.h"
#include "devsim/filesys.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using testlink::BufferLink;

// One path per line. A trailing backslash makes the entry a folder, and any other entry is a file.
// The folders on the way to an entry come into being with it.
const char kTree[] =
    "A\\M1\\MOD\\F1.HEX\n"
    "A\\M1\\MOD\\F2.HEX\n"
    "A\\M1\\SPARE\\\n"
    "A\\NOTE.TXT\n"
    "B\\\n"
    "ROOT.CMD\n";

class FolderCommands : public ::testing::Test {
 protected:
  // A fresh device replaces the last one, so each Make starts from the given config's tree.
  void Make(Config c) {
    device = std::make_unique<Device>(*loop, std::move(c));
    device->Connect(&link, LinkKind::kSerial);
  }
  void SetUp() override {
    Config c;
    c.file_system = kTree;
    c.module_path = "A\\M1\\MOD";
    Make(c);
  }
  // The answer to one command line, its echo left out.
  std::string Run(const std::string& line) {
    // The extra "U" line after the command is part of what Run expects as echo; the answer follows
    // it.
    device->Feed(line + "\rU\r");
    const std::string out = link.Take();
    const std::string echo = line + "\r\nU\r\n";
    // When the echo is missing, the whole output comes back marked "echo:", so a comparison fails
    // showing what came.
    return out.compare(0, echo.size(), echo) == 0 ? out.substr(echo.size()) : "echo:" + out;
  }
  std::string Tree() { return device->state().files.Describe(); }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  BufferLink link;
  std::unique_ptr<Device> device;
};

// A listing takes three steps: the command, then the path and CR, which brings the entries, then
// "-", which ends it with "[C]". Folders are marked '+' and files ' '. An empty folder such as B
// gives an empty line.
TEST_F(FolderCommands, ListingHasItsThreeSteps) {
  struct Case {
    const char* path;
    const char* answer;
  } cases[] = {
      {":\\", "\r\n+A\r\n+B\r\n ROOT.CMD\r\n[C]\r\n"},
      {":\\A", "\r\n+M1\r\n NOTE.TXT\r\n[C]\r\n"},
      {":\\a\\m1", "\r\n+MOD\r\n+SPARE\r\n[C]\r\n"},  // names compare without case
      {":\\A\\M1\\MOD", "\r\n F1.HEX\r\n F2.HEX\r\n[C]\r\n"},
      {":\\B", "\r\n\r\n[C]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Run("UC00"), "");
    device->Feed(std::string(c.path) + "\r");
    EXPECT_EQ(link.Take(), c.answer);  // the path is not echoed
    device->Feed("-");
    EXPECT_EQ(link.Take(), "[C]");
    EXPECT_FALSE(device->Running());
  }
}

TEST_F(FolderCommands, ListingRefusesWhatItCannotList) {
  // The refused paths are: a missing folder, a file at the root, a file deeper down, a path
  // without the leading ":\", and one with an empty name between backslashes.
  for (const char* path : {":\\C", ":\\ROOT.CMD", ":\\A\\M1\\MOD\\F1.HEX", "A", ":\\A\\\\B"}) {
    SCOPED_TRACE(path);
    Run("UC00");
    device->Feed(std::string(path) + "\r");
    const std::string out = link.Take();
    EXPECT_EQ(out.substr(0, 2), "\r\n");
    EXPECT_EQ(out.back(), '%');
    EXPECT_FALSE(device->Running());
  }
}

TEST_F(FolderCommands, PathCommandsActOnTheTree) {
  struct Case {
    const char* line;
    const char* answer;
    // Both checks are substring searches on the described tree. For example, "NOTE.TXT\\" not
    // being found shows NOTE.TXT did not become a folder.
    const char* holds;      // a line the tree holds afterwards ("" none)
    const char* not_holds;  // a line it no longer holds ("" none)
  } cases[] = {
      {"UC11:\\B\\NEW", "[C]\r\n", "B\\NEW\\\n", ""},
      {"UC11:\\B\\NEW", "302:Already exists%", "", ""},
      // The folders on the way are made with the new one; a file on the way
      // stops it.
      {"UC11:\\X\\NEW", "[C]\r\n", "X\\NEW\\\n", ""},
      {"UC11:\\A\\NOTE.TXT\\X", "303:Path Error%", "", "NOTE.TXT\\"},
      {"UC11:\\A\\B\\C\\D", "303:Path Error%", "", "A\\B\\C\\D"},
      {"UC13:\\A\\M1/:\\B\\M2", "[C]\r\n", "B\\M2\\MOD\\F1.HEX\n", ""},
      // Onto a copy made before: merged, nothing twice; onto a folder still
      // to be made; a file in the way.
      {"UC13:\\A\\M1/:\\B\\M2", "[C]\r\n", "B\\M2\\MOD\\F2.HEX\nB\\M2\\SPARE\\\n", ""},
      {"UC13:\\A/:\\Y", "[C]\r\n", "Y\\M1\\MOD\\F2.HEX\n", ""},
      {"UC13:\\B/:\\A\\NOTE.TXT", "303:Path Error%", "A\\NOTE.TXT\n", "NOTE.TXT\\"},
      {"UC13:\\A\\M1/:\\B", "303:Path Error%", "", ""},
      {"UC12:\\A\\M1", "306:Current Module%", "A\\M1\\\n", ""},
      {"UC12:\\B\\M2", "[C]\r\n", "", "B\\M2\\"},
      {"UC12:\\B\\M2", "301:Folder not found%", "", ""},
      {"UC22:\\A\\M1\\MOD\\F1.HEX", "[C]\r\n", "", "A\\M1\\MOD\\F1.HEX"},
      {"UC22:\\A\\M1\\MOD\\F1.HEX", "305:File not found%", "", ""},
      {"UC22:\\A\\M1", "305:File not found%", "A\\M1\\\n", ""},
      {"UC23:\\", "[C]\r\n", "A\\NOTE.TXT\n", "ROOT.CMD"},
      {"UC23:\\A", "[C]\r\n", "A\\M1\\\n", "A\\NOTE.TXT"},
      {"UC10:\\A\\M1\\SPARE", "[C]\r\n", "", ""},
      {"UC10:\\A\\M1", "303:Path Error%", "", ""},
      {"UC40DISPLAY LINE 1", "[C]\r\n", "", ""},
      {"UC41A TEXT OF 17 CHAR", "307:Text Error%", "", ""},
  };
  // The cases run in order on one tree, and each depends on what the earlier ones left. For
  // example, the second "UC11:\\B\\NEW" fails only because the first made it, and "UC12:\\B\\M2"
  // fails the second time. "UC23" removes only the files directly in the folder named: the root
  // loses ROOT.CMD but A\NOTE.TXT stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Run(c.line), c.answer);
    if (*c.holds) {
      EXPECT_NE(Tree().find(c.holds), std::string::npos) << Tree();
    }
    if (*c.not_holds) {
      EXPECT_EQ(Tree().find(c.not_holds), std::string::npos) << Tree();
    }
  }
  // The "UC10" to SPARE made that folder the module, which also makes the later "UC12:\\A\\M1" a
  // refusal of the current module.
  EXPECT_EQ(device->config().module_path, "A\\M1\\SPARE");
  EXPECT_EQ(device->state().display[0], "DISPLAY LINE 1");
  // The 17-character text was refused, so the second line stayed empty.
  EXPECT_EQ(device->state().display[1], "");
}

// A device that only accepts a display line at first: "[D]", then "[C]"
// once shown; what the host types before that "[C]" is its fault.
TEST_F(FolderCommands, ADisplayLineAcceptedFirstEndsLater) {
  // The display line is held for 300 ms before the device ends it. A byte sent inside that time
  // gets no answer and is logged as one protocol error.
  Config c;
  c.file_system = kTree;
  c.qsv.display_accept_ms = 300;
  Make(c);
  EXPECT_EQ(Run("UC40DISPLAY LINE 1"), "[D]\r\n");
  device->Feed("[");
  // At 299 ms nothing has come; one more millisecond brings the "[C]".
  loop->WaitUntil([&] { return false; }, 299);
  EXPECT_EQ(link.Take(), "");
  ASSERT_EQ(device->protocol_errors().size(), 1u);
  EXPECT_NE(device->protocol_errors()[0].find("while a command runs"), std::string::npos);
  loop->WaitUntil([&] { return false; }, 1);
  EXPECT_EQ(link.Take(), "[C]\r\n");
  EXPECT_EQ(device->state().display[0], "DISPLAY LINE 1");
  // Refused at once as before.
  EXPECT_EQ(Run("UC41A TEXT OF 17 CHAR"), "307:Text Error%");
}

TEST_F(FolderCommands, AFullFolderTakesNoMore) {
  Config c;
  // "capacity 2" limits every folder to two entries. The root already holds A and B, so a third is
  // refused, while A still has room.
  c.file_system = "capacity 2\nA\\\nB\\\n";
  Make(c);
  EXPECT_EQ(Run("UC11:\\C"), "304:Folder Full%");
  EXPECT_EQ(Run("UC11:\\A\\X"), "[C]\r\n");
  // A copy that fills a folder half way leaves nothing of it behind.
  c.file_system = "capacity 2\nA\\P\\\nB\\K1\nB\\K2\n";
  Make(c);
  EXPECT_EQ(Run("UC13:\\B/:\\A"), "304:Folder Full%");
  EXPECT_EQ(Tree(), "A\\\nA\\P\\\nB\\\nB\\K1\nB\\K2\n");
  EXPECT_EQ(Run("UC11:\\A\\P\\Q"), "[C]\r\n");
  // B is full with K1 and K2, so making P inside it fails even though Q would fit in a new P.
  EXPECT_EQ(Run("UC11:\\B\\P\\Q"), "304:Folder Full%");
  EXPECT_EQ(Tree(), "A\\\nA\\P\\\nA\\P\\Q\\\nB\\\nB\\K1\nB\\K2\n");
}

TEST_F(FolderCommands, AControlCharacterInATextEndsTheLine) {
  // The control byte is echoed as "<" and ends the command; nothing else is sent.
  device->Feed("UC22:\\A\x01");
  EXPECT_EQ(link.Take(), "UC22:\\A<");
  EXPECT_FALSE(device->Running());
}

// Only the end of the answer is fixed: "[C]" with no line end after it.
TEST_F(FolderCommands, DosAreaEndsAtItsMark) {
  const std::string answer = Run("UC70");
  ASSERT_GE(answer.size(), 3u);
  EXPECT_EQ(answer.substr(answer.size() - 3), "[C]");
}

TEST_F(FolderCommands, PurgeAllOnEveryStorageModel) {
  // UF7 empties the module files and UF9 the control files, except that P of generation 1 clears
  // both lists on UF7.
  struct Case {
    char kind;
    int generation;
    const char* line;
    bool module_files_left;
    bool control_files_left;
  } cases[] = {
      {'P', 0, "UF7", false, true},  {'P', 0, "UF9", true, false}, {'D', 1, "UF7", false, true},
      {'P', 1, "UF7", false, false}, {'D', 1, "UF9", true, false}, {'C', 2, "UF7", false, true},
      {'C', 2, "UF9", true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(1, k.kind) + std::to_string(k.generation) + k.line);
    Config c;
    c.kind = k.kind;
    c.generation = k.generation;
    Make(c);
    device->Feed(std::string(k.line) + "\rU\r");
    link.Take();
    // Both purges wait for one more CR after the command line before they act.
    EXPECT_TRUE(device->Running());  // the confirming CR is still owed
    device->Feed("\r");
    EXPECT_EQ(link.Take(), "\r\n[C]\r\n");
    EXPECT_EQ(device->config().module_files.empty(), !k.module_files_left);
    EXPECT_EQ(device->config().control_files.empty(), !k.control_files_left);
    // Only generation 2 keeps these files in the folder tree as well, so the tree is checked there
    // alone. Folders other than the purged ones must survive.
    if (k.generation == 2) {
      const std::string tree = Tree();
      EXPECT_EQ(tree.find("DATA0001.HEX") != std::string::npos, k.module_files_left) << tree;
      EXPECT_EQ(tree.find("CONTROL.CMD") != std::string::npos, k.control_files_left) << tree;
      EXPECT_NE(tree.find("USER\\START.QSV"), std::string::npos);  // other folders stay
    }
  }
}

// A file may sit three folders deep, but a fourth folder level is refused. Comment lines and blank
// lines are skipped. Errors name the line they were found on, and an empty string means the text
// loaded.
TEST(FileSystemDescription, LoadsOrSaysWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"A\\B\\C\\F\n# comment\n\nX\n", ""},          {"A\\B\\C\\D\\\n", "line 1: too deep"},
      {"A\\B\\C\\D\\E\n", "line 1: too deep"},       {"F\nF\\G\n", "line 2: F is a file"},
      {"capacity 1\nA\nB\n", "line 3: folder full"}, {"capacity x\n", "line 1: bad capacity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FileSystem fs;
    EXPECT_EQ(fs.Load(c.text), c.error);
  }
}

// The default description must place the module's files, in order, under the config's module path,
// so a fresh device finds its current module in the tree.
TEST(FileSystemDescription, TheDefaultHoldsTheCurrentModule) {
  Config c;
  FileSystem fs;
  ASSERT_EQ(fs.Load(DefaultFileSystem(c)), "");
  std::vector<std::string> names;
  ASSERT_TRUE(SplitDevicePath(":\\" + c.module_path, names));
  const FsNode* module = fs.Folder(names);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(module->children.size(), c.module_files.size());
  EXPECT_EQ(module->children[0].name, c.module_files[0]);
}

}  // namespace
}  // namespace devsim
