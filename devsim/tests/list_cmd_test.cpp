// The device's file lists and the card format, fed bytes directly and
// compared with answers written out by hand.
#include "devsim/list_cmd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devsim/device.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"

namespace devsim {
namespace {

using testlink::BufferLink;

// Each test must call Make before Run, because device stays null until then. Every device shares
// one BufferLink on a virtual clock and is connected as a serial link.
class ListCommands : public ::testing::Test {
 protected:
  void Make(Config c) {
    device = std::make_unique<Device>(*loop, std::move(c));
    device->Connect(&link, LinkKind::kSerial);
  }
  // The answer to a command line and its extra keys, the echo left out.
  std::string Run(const std::string& line, const std::string& more = "") {
    // Feeds the line, CR, "U", CR and then the extra keys all at once; Take returns all the output
    // produced for them.
    device->Feed(line + "\rU\r" + more);
    const std::string out = link.Take();
    // The expected echo turns each CR into CR LF, and any other extra key is echoed as itself.
    std::string echo = line + "\r\nU\r\n";
    for (char c : more) echo += c == '\r' ? std::string("\r\n") : std::string(1, c);
    // If the output does not start with that echo, the whole output comes back with "echo:" in
    // front. For example, "UFA" followed by "X" gives "echo:UFA\r\nU\r\n<", because "<" arrives
    // where the echo of X was expected.
    return out.compare(0, echo.size(), echo) == 0 ? out.substr(echo.size()) : "echo:" + out;
  }
  // Pads or cuts a name to width and adds CR LF. Field("F1.HEX", 32) is 6 characters, then 26
  // spaces, then CR LF: 34 bytes.
  static std::string Field(const std::string& name, std::size_t width) {
    std::string f = name;
    f.resize(width, ' ');
    return f + "\r\n";
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual();
  BufferLink link;
  std::unique_ptr<Device> device;
};

// The flat table puts the current file first, then each module file. Each entry is an 8-character
// name and a 3-character extension, cut or padded: "LONGNAME12.S" becomes "LONGNAMES  ", and
// "A.B.MOT" splits at its last dot.
TEST_F(ListCommands, FlatTableIsThirteenBytePieces) {
  Config c;
  c.kind = 'P';
  c.generation = 0;
  c.module_files = {"PROG1.HEX", "README", "LONGNAME12.S", "A.B.MOT"};
  Make(c);
  device->state().area.current_file = "PROG1.HEX";
  EXPECT_EQ(Run("U97"),
            "PROG1   HEX\r\n"
            "PROG1   HEX\r\n"
            "README     \r\n"
            "LONGNAMES  \r\n"
            "A.B     MOT\r\n"
            "[C]\r\n");
  device->state().area.current_file.clear();
  device->config().module_files.clear();
  // With no current file and no module files, one blank 11-space piece still precedes "[C]".
  EXPECT_EQ(Run("U97"), "           \r\n[C]\r\n");
  // The module lists belong to the other storage models.
  EXPECT_EQ(Run("U971"), "<");
}

TEST_F(ListCommands, SectionsByMode) {
  Config c;
  c.kind = 'D';
  c.generation = 1;
  c.module_files = {"F1.HEX", "DATA.MOT"};
  c.control_files = {"CTRL.CMD"};
  Make(c);
  device->state().area.current_file = "F1.HEX";
  // The current-file line is padded to 255 in all three modes, bar mode included. Only the entries
  // inside the sections change width: 32, 255, or bare.
  const std::string current = Field("F1.HEX", 255);
  struct Case {
    const char* what;
    bool ln, bar;
    std::string u971, u972;
  } cases[] = {
      {"short names", false, false,
       current + "/QIM-FILE-LIST S/\r\n" + Field("F1.HEX", 32) + Field("DATA.MOT", 32) +
           "/QIM-FILE-LIST E/\r\n[C]\r\n",
       "/ROOT-FILE-LIST S/\r\n" + Field("CTRL.CMD", 32) + "/ROOT-FILE-LIST E/\r\n[C]\r\n"},
      {"long names", true, false,
       current + "/QIM-FILE-LIST S/\r\n" + Field("F1.HEX", 255) + Field("DATA.MOT", 255) +
           "/QIM-FILE-LIST E/\r\n[C]\r\n",
       "/ROOT-FILE-LIST S/\r\n" + Field("CTRL.CMD", 255) + "/ROOT-FILE-LIST E/\r\n[C]\r\n"},
      {"bar mode", true, true,
       current + "/QIM-FILE-LIST S/\r\nF1.HEX\r\nDATA.MOT\r\n/QIM-FILE-LIST E/\r\n[C]\r\n",
       "/ROOT-FILE-LIST S/\r\nCTRL.CMD\r\n/ROOT-FILE-LIST E/\r\n[C]\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    device->state().ln_mode = k.ln;
    device->state().bar_mode = k.bar;
    EXPECT_EQ(Run("U971"), k.u971);
    EXPECT_EQ(Run("U972"), k.u972);
  }
  // A kind D generation 1 device refuses the flat table with "<".
  EXPECT_EQ(Run("U97"), "<");
}

TEST_F(ListCommands, ListsOverTheHostsLimitAreSentWhole) {
  Config c;
  c.generation = 1;
  c.kind = 'D';
  c.control_files.clear();
  for (int i = 0; i < 2050; ++i) c.control_files.push_back("F" + std::to_string(i) + ".HEX");
  Make(c);
  const std::string answer = Run("U972");
  // 20 bytes for "/ROOT-FILE-LIST S/\r\n", then 2050 fields of 34 bytes (every name fits in 32),
  // 20 bytes for the end line and 5 for "[C]\r\n": 69745 bytes.
  EXPECT_EQ(answer.size(), 20 + 2050 * 34 + 20 + 5);
  EXPECT_NE(answer.find(Field("F2049.HEX", 32) + "/ROOT-FILE-LIST E/"), std::string::npos);
}

TEST_F(ListCommands, FormatEmptiesTheCard) {
  struct Case {
    const char* line;
    const char* form;
  } cases[] = {{"UFC 0", "FAT16"}, {"UFC 1", "FAT32"}, {"UFA", "OLD"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    Config c;
    c.generation = 1;
    c.kind = 'D';
    Make(c);
    // Gives the card one stored module file, so the format has something to empty.
    device->state().area.module["F1.HEX"] = StoredFile{{1, 2}, ""};
    // Without its confirming CR nothing happens yet.
    EXPECT_EQ(Run(k.line), "");
    EXPECT_EQ(device->state().formats, 0);
    // The lone CR confirms the format and gets its own CR LF echo before "[C]".
    device->Feed("\r");
    EXPECT_EQ(link.Take(), "\r\n[C]\r\n");
    const Config& now = device->config();
    EXPECT_EQ(device->state().card_format, k.form);
    EXPECT_TRUE(now.module_files.empty() && now.control_files.empty() &&
                now.module_folders.empty() && device->state().area.module.empty());
    EXPECT_EQ(now.module_path, "");
    EXPECT_EQ(now.module_ver, "0000");
    EXPECT_EQ(Run("U972"), "/ROOT-FILE-LIST S/\r\n/ROOT-FILE-LIST E/\r\n[C]\r\n");
  }
}

TEST_F(ListCommands, FormatRefusesAnUnknownType) {
  Config c;
  Make(c);
  // Type 2 is refused at once. "UFA" refuses anything other than CR as its confirmation. Neither
  // leaves the card formatted, and the default module files remain.
  EXPECT_EQ(Run("UFC 2"), "<");
  EXPECT_EQ(Run("UFA", "X"), "echo:UFA\r\nU\r\n<");
  EXPECT_EQ(device->state().formats, 0);
  EXPECT_FALSE(device->config().module_files.empty());
}

}  // namespace
}  // namespace devsim
