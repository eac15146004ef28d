// The key pad's file and module functions of the device model, fed bytes
// directly: the name listings with their steps, the confirmations and what
// they change, the warnings, refusals and slow answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devsim/devfile_cmd.h"
#include "devsim/device.h"
#include "devsim/filesys.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using testlink::BufferLink;

class KeyPadFilesTest : public ::testing::Test {
 protected:
  void Make(Config c) {
    device = std::make_unique<Device>(*loop, std::move(c));
    device->Connect(&link, LinkKind::kSerial);
  }
  // Generation 0 gives kind P with no module info; any other generation gives kind D with module
  // info.
  static Config Flat(std::vector<std::string> files, int generation = 1) {
    Config c;
    c.kind = generation == 0 ? 'P' : 'D';
    c.generation = generation;
    c.module_info = generation != 0;
    c.module_files = std::move(files);
    return c;
  }
  // Types keys one at a time, as the echo-checked sender does.
  std::string Keys(const std::string& keys) {
    // Each byte is fed on its own, so the device sees keys as a key pad would, and the output of
    // all of them is returned together.
    for (char c : keys) device->Feed(std::string(1, c));
    return link.Take();
  }
  void Wait(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  BufferLink link;
  std::unique_ptr<Device> device;
};

// In the listing, a space steps forward and "/" steps back, wrapping at both ends. From A.HEX, "/"
// shows C.HEX, and from C.HEX a space shows A.HEX again.
TEST_F(KeyPadFilesTest, ListingsStepRoundTheNames) {
  Make(Flat({"A.HEX", "B.HEX", "C.HEX"}));
  struct Step {
    const char* keys;
    const char* shown;
  } steps[] = {
      {"UF1", "UF1[A.HEX]"}, {" ", " [B.HEX]"}, {"/", "/[A.HEX]"},
      {"/", "/[C.HEX]"},     {" ", " [A.HEX]"}, {" ", " [B.HEX]"},
  };
  for (const Step& s : steps) EXPECT_EQ(Keys(s.keys), s.shown) << s.keys;
  // The save listing offers a new name after the files there are.
  Keys("\x1b");
  // Stepping back from the first name in the save listing lands on the generated name
  // DATA0001.HEX, which stands after the files there are.
  EXPECT_EQ(Keys("UF2"), "UF2[A.HEX]");
  EXPECT_EQ(Keys("/"), "/[DATA0001.HEX]");
  Keys("\x1b");
  Make(Flat({}));
  // With no files the listing shows "[NO FILES]" on every step, and confirming it is a
  // file-not-found refusal.
  EXPECT_EQ(Keys("UF3"), "UF3[NO FILES]");
  EXPECT_EQ(Keys(" "), " [NO FILES]");
  EXPECT_EQ(Keys("\rU\r"), "\r\nU\r\n305:File not found%");
}

TEST_F(KeyPadFilesTest, LoadSavePurgeConfirmations) {
  Config c = Flat({"A.HEX", "B.HEX", "W.HEX", "R.HEX"});
  c.keypad_files.warn_file = "W.HEX";
  c.keypad_files.refuse_file = "R.HEX";
  Make(c);
  device->state().area.module["B.HEX"] = StoredFile{{0x12, 0x34}, ""};
  struct Case {
    // The cases run in order on one device, so the files and current file each expects follow from
    // the ones before.
    const char* keys;  // listing and steps
    const char* confirm;
    const char* answer;
    std::vector<std::string> files_after;
    const char* current_after;
  } cases[] = {
      {"UF1 ", "\rU\r", "\r\nU\r\n[C]\r\n", {"A.HEX", "B.HEX", "W.HEX", "R.HEX"}, "B.HEX"},
      {"UF1  ",
       "\rU\r",
       "\r\nU\r\nADDRESS WARNING%",
       {"A.HEX", "B.HEX", "W.HEX", "R.HEX"},
       "W.HEX"},
      {"UF1/",
       "\rU\r",
       "\r\nU\r\n308:File Access Error%",
       {"A.HEX", "B.HEX", "W.HEX", "R.HEX"},
       "W.HEX"},
      {"UF2/",
       "\rU\r",
       "\r\nU\r\n[C]\r\n",
       {"A.HEX", "B.HEX", "W.HEX", "R.HEX", "DATA0001.HEX"},
       "DATA0001.HEX"},
      {"UF3",
       "\rU\r\r",
       "\r\nU\r\n\r\n[C]\r\n",
       {"B.HEX", "W.HEX", "R.HEX", "DATA0001.HEX"},
       "DATA0001.HEX"},
      {"UF3  ",
       "\rU\r\r",
       "\r\nU\r\n\r\n308:File Access Error%",
       {"B.HEX", "W.HEX", "R.HEX", "DATA0001.HEX"},
       "DATA0001.HEX"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    Keys(k.keys);
    std::string answer = Keys(k.confirm);
    // Loads and saves answer after a delay, so the rest of the answer is collected after 50 ms of
    // virtual time.
    Wait(50);  // a load or save takes a moment
    EXPECT_EQ(answer + link.Take(), k.answer);
    EXPECT_EQ(device->config().module_files, k.files_after);
    EXPECT_EQ(device->state().area.current_file, k.current_after);
    EXPECT_FALSE(device->Running());
  }
  // Loading B.HEX copied its stored bytes 12 34 into the buffer from its start, and saving stored
  // the new file in the area.
  EXPECT_EQ(device->state().memory.buffer_image()[0], 0x12);
  EXPECT_EQ(device->state().area.module.count("DATA0001.HEX"), 1u);
}

TEST_F(KeyPadFilesTest, FolderTreeKindListsTheCurrentModule) {
  Config c;
  c.file_system = "Q\\G\\M\\F1.HEX\nQ\\G\\M\\F2.HEX\nQ\\G\\SUB\\\nROOT.CMD\n";
  c.module_path = "Q\\G\\M";
  Make(c);
  // The purge listing, stepped once, stands on F2.HEX, so confirming it leaves only F1.HEX in the
  // current module folder.
  EXPECT_EQ(Keys("UF3 "), "UF3[F1.HEX] [F2.HEX]");
  Keys("\rU\r\r");
  EXPECT_EQ(CurrentModuleFiles(*device), std::vector<std::string>{"F1.HEX"});
  EXPECT_EQ(Keys("UF2/\rU\r"), "UF2[F1.HEX]/[DATA0001.HEX]\r\nU\r\n");
  Wait(50);
  EXPECT_EQ(link.Take(), "[C]\r\n");
  // A save in this kind writes the new file into the module folder of the tree.
  EXPECT_NE(device->state().files.Describe().find("Q\\G\\M\\DATA0001.HEX"), std::string::npos);
  // The control-file purge works on the root.
  EXPECT_EQ(Keys("UF8ROOT.CMD\rU\r\r"), "UF8ROOT.CMD\r\nU\r\n\r\n[C]\r\n");
  EXPECT_EQ(device->state().files.Describe().find("ROOT.CMD"), std::string::npos);
}

TEST_F(KeyPadFilesTest, SlowPurgeAnswersLater) {
  // The purge answer comes purge_ms after the confirming CR. Nothing comes at 2900 ms, and the
  // "[C]" has come by 3100 ms.
  Config c = Flat({"A.HEX"});
  c.keypad_files.purge_ms = 3000;
  Make(c);
  EXPECT_EQ(Keys("UF3\rU\r\r"), "UF3[A.HEX]\r\nU\r\n\r\n");
  Wait(2900);
  EXPECT_EQ(link.Take(), "");
  Wait(200);
  EXPECT_EQ(link.Take(), "[C]\r\n");
}

TEST_F(KeyPadFilesTest, ModuleCommands) {
  Config c = Flat({});
  c.module_folders = {"MOD1.QIM", "MOD2"};
  c.module_name = "MOD1.QIM";
  c.control_files = {"CTL.CMD"};
  Make(c);
  struct Case {
    const char* line;
    const char* answer;
    std::vector<std::string> modules;
    const char* current;
  } cases[] = {
      {"UB0MOD2.QIM", "[C]\r\n", {"MOD1.QIM", "MOD2"}, "MOD2"},
      {"UB0NONE.QIM", "301:Folder not found%", {"MOD1.QIM", "MOD2"}, "MOD2"},
      {"UB1NEW.QIM", "[C]\r\n", {"MOD1.QIM", "MOD2", "NEW.QIM"}, "MOD2"},
      {"UB1mod1", "302:Already exists%", {"MOD1.QIM", "MOD2", "NEW.QIM"}, "MOD2"},
      // A module is one folder entry: no name that leaves the area or splits.
      {"UB1../../ETC/X.QIM", "303:Path Error%", {"MOD1.QIM", "MOD2", "NEW.QIM"}, "MOD2"},
      {"UB1..", "303:Path Error%", {"MOD1.QIM", "MOD2", "NEW.QIM"}, "MOD2"},
      {"UB3A:B.QIM", "303:Path Error%", {"MOD1.QIM", "MOD2", "NEW.QIM"}, "MOD2"},
      {"UB1A\\B.QIM", "303:Path Error%", {"MOD1.QIM", "MOD2", "NEW.QIM"}, "MOD2"},
      {"UB0/TMP/X", "303:Path Error%", {"MOD1.QIM", "MOD2", "NEW.QIM"}, "MOD2"},
      {"UB3CPY.QIM", "[C]\r\n", {"MOD1.QIM", "MOD2", "NEW.QIM", "CPY.QIM"}, "MOD2"},
      {"UB2MOD2.QIM", "[C]\r\n", {"MOD1.QIM", "NEW.QIM", "CPY.QIM"}, ""},
      {"UB2MOD2.QIM", "301:Folder not found%", {"MOD1.QIM", "NEW.QIM", "CPY.QIM"}, ""},
      {"UF8CTL.CMD", "[C]\r\n", {"MOD1.QIM", "NEW.QIM", "CPY.QIM"}, ""},
      {"UF8CTL.CMD", "305:File not found%", {"MOD1.QIM", "NEW.QIM", "CPY.QIM"}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    const std::string echo = std::string(k.line) + "\r\nU\r\n\r\n";
    EXPECT_EQ(Keys(std::string(k.line) + "\rU\r\r"), echo + k.answer);
    EXPECT_EQ(device->config().module_folders, k.modules);
    EXPECT_EQ(device->config().module_name, k.current);
  }
  EXPECT_TRUE(device->config().control_files.empty());
  // 255 characters fit one entry, 256 do not.
  for (const std::size_t n : {std::size_t{255}, std::size_t{256}}) {
    // The name is n-4 letters plus ".QIM", n characters in all. Only the 255-character one is
    // added, which brings the list to four.
    const std::string line = "UB1" + std::string(n - 4, 'L') + ".QIM";
    const std::string answer = n == 255 ? "[C]\r\n" : "303:Path Error%";
    EXPECT_EQ(Keys(line + "\rU\r\r"), line + "\r\nU\r\n\r\n" + answer);
  }
  EXPECT_EQ(device->config().module_folders.size(), 4u);
}

TEST_F(KeyPadFilesTest, SlowSelectAndTreeKindRefusal) {
  Config c = Flat({});
  c.keypad_files.select_ms = 2500;
  Make(c);
  // Selection answers select_ms after the confirming CR; by 2600 ms the 2500 ms delay has passed.
  EXPECT_EQ(Keys("UB0MVR_SPARE.QIM\rU\r\r"), "UB0MVR_SPARE.QIM\r\nU\r\n\r\n");
  Wait(2600);
  EXPECT_EQ(link.Take(), "[C]\r\n");
  Make(Config{});  // kind C, storage model 2
  // The default model refuses UB0 at once with "<", right after the command's "U" line and without
  // waiting for a confirming CR.
  EXPECT_EQ(Keys("UB0MVR_SPARE\rU\r"), "UB0MVR_SPARE\r\nU\r\n<");
}

}  // namespace
}  // namespace devsim
