// The parameter table answers, read the way the host reads them.
#include "devsim/tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "devsim/layout.h"
#include "devsim/options.h"
#include "devsim/tests/buffer_link.h"
#include "platform/loop.h"

namespace devsim {
namespace {

namespace blk1 = layout::blk1;
namespace info = layout::info;

using testlink::BufferLink;

// A device on the virtual clock that a test talks to byte by byte.
class Sim {
 public:
  // The loop and link members are declared before device, so they are initialized before the
  // device constructor uses them.
  explicit Sim(Config config) : device(*loop, std::move(config)) {
    device.Connect(&link, LinkKind::kEthernet);
  }
  // The answer of one table command, without its echo.
  std::string Ask(const std::string& word) {
    // Each command is one line followed by a lone "U" line, and the device echoes both lines with
    // CR LF.
    const std::string frame = "U" + word + "\rU\r";
    device.Feed(frame);
    // The answer is taken right after Feed without running the loop, so only what the device
    // writes during Feed is seen.
    std::string got = link.Take();
    const std::string echo = "U" + word + "\r\nU\r\n";
    EXPECT_EQ(got.substr(0, echo.size()), echo);
    // min keeps substr from throwing when the reply is shorter than the echo; a start equal to the
    // size gives an empty string.
    return got.substr(std::min(echo.size(), got.size()));
  }

  std::unique_ptr<platform::EventLoop> loop = platform::EventLoop::CreateVirtual(0, 0);
  BufferLink link;
  Device device;
};

// Parses the two hex digits at position at; std::stoi throws if there is no hex digit at that
// position.
int Hex2(const std::string& s, std::size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16); }

// The n lines that follow the text before them: each 68 characters, its 33
// bytes summing to zero. Returns the data bytes and what follows the lines.
std::vector<std::uint8_t> ReadLines(const std::string& text, std::size_t n, std::string* rest) {
  std::vector<std::uint8_t> bytes;
  // Each line is 64 data digits (32 bytes), 2 check digits and CR LF, so n lines need n * 68
  // characters.
  if (text.size() < n * 68) {
    ADD_FAILURE() << "answer too short: " << text.size();
    return bytes;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::string line = text.substr(k * 68, 68);
    unsigned sum = 0;
    // For example, data bytes summing to 0x1F0 need the check byte 0x10, because 0x1F0 + 0x10 =
    // 0x200 and 0x200 & 255 is 0.
    for (std::size_t i = 0; i < 66; i += 2) {
      const int b = Hex2(line, i);
      sum += static_cast<unsigned>(b);
      // The byte at i == 64 is the check byte: it counts in the sum but is not returned.
      if (i < 64) bytes.push_back(static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(sum & 255, 0u) << "line " << k + 1;
    EXPECT_EQ(line.substr(66), "\r\n") << "line " << k + 1;
  }
  *rest = text.substr(n * 68);
  return bytes;
}

// Expectations for one configuration: the mark line that opens the U62 and U64 answers, and
// whether U64 and U66 answer or only reply "<".
struct GenCase {
  const char* name;
  char kind;
  int generation;
  bool module_info;
  std::string mark;  // line before block 1's lines
  bool answers_u64;
  bool answers_u66;
};

const GenCase kGens[] = {
    {"no module information", 'P', 0, false, "", false, false},
    {"module information only", 'D', 0, true, "!\r\n", true, false},
    {"module information and block 2", 'D', 1, true, "#\r\n", true, true},
    {"folder tree", 'C', 2, true, "#\r\n", true, true},
};

Config ConfigFor(const GenCase& c) {
  Config config;
  config.kind = c.kind;
  config.generation = c.generation;
  config.module_info = c.module_info;
  // Every case must be a valid configuration, which Check reports as an empty string.
  EXPECT_EQ(config.Check(), "");
  return config;
}

TEST(TableAnswers, EachGenerationAnswersItsCommandsWithValidLines) {
  for (const auto& c : kGens) {
    SCOPED_TRACE(c.name);
    Sim sim(ConfigFor(c));
    std::string rest;

    std::string u62 = sim.Ask("62");
    ASSERT_EQ(u62.substr(0, c.mark.size()), c.mark);
    // Block 1 comes as 32 lines, that is 1024 bytes, followed only by the completion mark.
    auto b1 = ReadLines(u62.substr(c.mark.size()), 32, &rest);
    EXPECT_EQ(rest, "[C]\r\n");
    // The host decides from the marks alone which command comes next.
    EXPECT_EQ(u62.find('!') != std::string::npos, c.mark == "!\r\n");
    EXPECT_EQ(u62.find('#') != std::string::npos, c.mark == "#\r\n");

    std::string u64 = sim.Ask("64");
    if (!c.answers_u64) {
      // A command that the configuration does not answer gets "<" as its whole answer.
      EXPECT_EQ(u64, "<");
    } else {
      ASSERT_EQ(u64.substr(0, c.mark.size()), c.mark);
      // The module information is 18 lines, that is 576 bytes.
      auto in = ReadLines(u64.substr(c.mark.size()), 18, &rest);
      EXPECT_EQ(rest, "[C]\r\n");
      EXPECT_EQ(in[info::Dev_Kind.offset], static_cast<std::uint8_t>(c.kind));
    }

    std::string u66 = sim.Ask("66");
    if (!c.answers_u66) {
      EXPECT_EQ(u66, "<");
    } else {
      // U66 has no mark line: 50 lines, with the information block first (as the loaded-table test
      // below shows), then the folder-name sections and the completion mark.
      auto lines = ReadLines(u66, 50, &rest);
      EXPECT_EQ(lines[info::Dev_Kind.offset], static_cast<std::uint8_t>(c.kind));
      EXPECT_EQ(rest.substr(rest.size() - 5), "[C]\r\n");
      EXPECT_NE(rest.find("/FOLD-LIST E/"), std::string::npos);
    }
    // Answers lie in the table, which the header fields stand over.
    EXPECT_EQ(b1[blk1::Rom_First.offset + 3], 0x00);
    EXPECT_EQ(b1[blk1::Cm_Name.offset], 'M');
  }
}

TEST(TableAnswers, HeaderFieldsOfTheConfigShowInTheTable) {
  Config config;
  // A range from 0x00100000 to 0x0017FFFF gives a size of 0x80000, which the table holds as the
  // big-endian bytes 00 08 00 00.
  config.flash_first = 0x00100000;
  config.flash_last = 0x0017FFFF;
  config.buffer_first = 0x20;
  config.buffer_last = 0x7FFF;
  config.firmware_ver = "0215";
  config.module_ver = "04A0";
  // Exactly 20 characters, the width of the name field checked below.
  config.module_name = "EXACTLY_TWENTY_CHARS";
  config.module_path = ":\\MODULE\\M1";
  Sim sim(config);
  // The table is built when asked, so this later change is what U62 reports, zero-padded to 20
  // bytes.
  sim.device.config().module_name = "LATER";  // changed while running, as the header would show
  std::string rest;
  // substr(3) skips the three-character mark line before block 1.
  auto b1 = ReadLines(sim.Ask("62").substr(3), 32, &rest);
  auto bytes_at = [&](const std::vector<std::uint8_t>& v, layout::Field f) {
    return std::vector<std::uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(f.offset),
                                     v.begin() + static_cast<std::ptrdiff_t>(f.offset + f.width));
  };
  using B = std::vector<std::uint8_t>;
  EXPECT_EQ(bytes_at(b1, blk1::Rom_First), (B{0x00, 0x10, 0x00, 0x00}));
  EXPECT_EQ(bytes_at(b1, blk1::Flash_Size), (B{0x00, 0x08, 0x00, 0x00}));
  EXPECT_EQ(bytes_at(b1, blk1::Buffer_First), (B{0x00, 0x00, 0x00, 0x20}));
  EXPECT_EQ(bytes_at(b1, blk1::Buffer_Last), (B{0x00, 0x00, 0x7F, 0xFF}));
  B name(20, 0);
  std::copy_n("LATER", 5, name.begin());
  EXPECT_EQ(bytes_at(b1, blk1::Cm_Name), name);

  auto in = ReadLines(sim.Ask("64").substr(3), 18, &rest);
  // The four hex digits "0215" are stored as the two bytes 0x02 and 0x15.
  EXPECT_EQ(bytes_at(in, info::Pramble_Ver), (B{0x02, 0x15}));
  EXPECT_EQ(bytes_at(in, info::Module_Ver), (B{0x04, 0xA0}));
  B path(32, 0);
  std::copy_n(":\\MODULE\\M1", 11, path.begin());
  // The path fills the last 32 bytes of the 576-byte block, from offset 0x220 (544), padded with
  // zeros.
  EXPECT_EQ(std::vector<std::uint8_t>(in.begin() + 0x220, in.end()), path);
}

// Fixed-width name sections, parsed as the host parses them.
std::vector<std::string> Section(const std::string& reply, const std::string& list,
                                 std::size_t width) {
  // The start marker is followed by CR LF, which the +2 skips; each entry is then width characters
  // plus CR LF, for example 34 characters at width 32.
  const std::string start = "/" + list + " S/";
  const std::size_t s = reply.find(start) + start.size() + 2;
  const std::size_t e = reply.find("/" + list + " E/");
  std::vector<std::string> names;
  for (std::size_t at = s; at < e; at += width + 2) {
    EXPECT_EQ(reply.substr(at + width, 2), "\r\n");
    std::string n = reply.substr(at, width);
    // An entry of only spaces gives npos + 1 == 0 here, so the whole entry is erased and an empty
    // name is kept.
    n.erase(n.find_last_not_of(' ') + 1);
    names.push_back(n);
  }
  return names;
}

TEST(TableAnswers, NameListsComeFromTheConfigAtTheEntryWidthOfTheMode) {
  Config config;
  config.module_files = {"A.HEX", std::string(40, 'L')};
  config.control_files = {};
  config.module_folders = {"F1", "F2", "F3"};
  Sim sim(config);
  std::string rest;
  ReadLines(sim.Ask("66"), 50, &rest);
  // In the default mode a 40-character name is cut to the 32-character entry width, and an empty
  // list gives an empty section.
  EXPECT_EQ(Section(rest, "QIM-FILE-LIST", 32),
            (std::vector<std::string>{"A.HEX", std::string(32, 'L')}));
  EXPECT_TRUE(Section(rest, "ROOT-FILE-LIST", 32).empty());
  EXPECT_EQ(Section(rest, "FOLD-LIST", 32), (std::vector<std::string>{"F1", "F2", "F3"}));
  // The order the host reads them in.
  EXPECT_LT(rest.find("/QIM-FILE-LIST E/"), rest.find("/ROOT-FILE-LIST S/"));
  EXPECT_LT(rest.find("/ROOT-FILE-LIST E/"), rest.find("/FOLD-LIST S/"));

  // ln_mode widens entries to 255 characters, so the long name arrives whole.
  sim.device.state().ln_mode = true;
  ReadLines(sim.Ask("66"), 50, &rest);
  EXPECT_EQ(Section(rest, "QIM-FILE-LIST", 255),
            (std::vector<std::string>{"A.HEX", std::string(40, 'L')}));
}

TEST(TableAnswers, BarModeSendsNamesUnpadded) {
  Config config;
  config.module_files = {"A.HEX", std::string(40, 'L')};
  config.control_files = {"C.CMD"};
  config.module_folders = {};
  Sim sim(config);
  // In bar_mode each name is sent as it is on a line of its own, and an empty list leaves only its
  // start and end markers.
  sim.device.state().bar_mode = true;
  std::string rest;
  ReadLines(sim.Ask("66"), 50, &rest);
  EXPECT_EQ(rest, "/QIM-FILE-LIST S/\r\nA.HEX\r\n" + std::string(40, 'L') +
                      "\r\n/QIM-FILE-LIST E/\r\n/ROOT-FILE-LIST S/\r\nC.CMD\r\n"
                      "/ROOT-FILE-LIST E/\r\n/FOLD-LIST S/\r\n/FOLD-LIST E/\r\n[C]\r\n");
}

// A table with a different byte in every place, written to a real file.
class TableFileTest : public ::testing::Test {
 protected:
  // Each block gets its own formula, so a byte read from the wrong offset or the wrong block shows
  // up as a mismatch.
  TableFileTest() {
    for (std::size_t i = 0; i < table.block1.size(); ++i)
      table.block1[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < table.block2.size(); ++i)
      table.block2[i] = static_cast<std::uint8_t>(i * 11 + 2);
    for (std::size_t i = 0; i < table.info.size(); ++i)
      table.info[i] = static_cast<std::uint8_t>(i * 13 + 3);
    // Loading the table takes the kind from this byte, which is checked after loading.
    table.info[info::Dev_Kind.offset] = 'D';
    // Names ended by a NUL with bytes behind it that must survive.
    std::copy_n("CM\0XYZ", 6, table.block1.begin() + blk1::Cm_Name.offset);
    std::copy_n(":\\P\0Q", 5, table.info.begin() + info::Mod_Path.offset);
    // mkdtemp fills in the X's in this local array, so its result is copied into dir_ before the
    // array goes out of scope.
    char dir[] = "/tmp/movra-table-XXXXXX";
    dir_ = mkdtemp(dir);
    path = dir_ + "/table.txt";
  }
  // rmdir succeeds only once the file inside has been removed.
  ~TableFileTest() override {
    std::remove(path.c_str());
    rmdir(dir_.c_str());
  }
  // Binary mode writes the text's line ends unchanged.
  void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  ParamTable table;
  std::string path;

 private:
  std::string dir_;
};

std::vector<std::uint8_t> Bytes(const auto& a) { return {a.begin(), a.end()}; }

TEST_F(TableFileTest, LoadedTableComesBackByteForByte) {
  // TableText writes the table out, and --table loads it into the configuration.
  Write(TableText(table));
  Options options;
  ASSERT_EQ(ParseOptions({"--tcp", "0", "--table", path}, options), "");
  EXPECT_EQ(options.config.kind, 'D');
  // In kGens, kind D at generation 0 does not answer U66, so generation 1 is set before U66 is
  // asked.
  EXPECT_EQ(options.config.generation, 0);  // the kind's default generation
  options.config.generation = 1;
  ASSERT_EQ(options.config.Check(), "");
  EXPECT_EQ(options.config.module_name, "CM");

  Sim sim(options.config);
  std::string rest;
  auto b1 = ReadLines(sim.Ask("62").substr(3), 32, &rest);
  EXPECT_EQ(b1, Bytes(table.block1));
  auto u66 = ReadLines(sim.Ask("66"), 50, &rest);
  std::vector<std::uint8_t> want = Bytes(table.info);
  want.insert(want.end(), table.block2.begin(), table.block2.end());
  // The 50 U66 lines carry the information block and then block 2, byte for byte.
  EXPECT_EQ(u66, want);

  // The status header reports what the table holds.
  sim.device.Feed("\x1a");
  // At level 2 the status header stays back until this NUL arrives.
  sim.device.Feed(std::string(1, '\0'));  // at level 2 the header waits for this
  const std::string header = sim.link.Take();
  // +9 skips the echoed 0x1a and the eight length digits.
  const std::size_t f = header.find('\x1a') + 9;
  char first[9];
  std::snprintf(first, sizeof first, "%02X%02X%02X%02X", table.block1[0x78], table.block1[0x79],
                table.block1[0x7A], table.block1[0x7B]);
  EXPECT_EQ(header.substr(f, 8), first);
  EXPECT_EQ(header[f + 24], 'D');
  // All three bytes are compared, so the NUL behind "CM" must be sent too.
  EXPECT_EQ(header.substr(f + 26, 3), std::string("CM\0", 3));
}

TEST_F(TableFileTest, ChecksAreOptionalButMustBeRight) {
  std::string text = TableText(table);
  // Without the check digits and with CR LF line ends.
  std::string plain;
  // Keeps the '#' lines, cuts every other line to its 64 data digits and ends each line with CR
  // LF.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl - at);
    plain += (line[0] == '#' ? line : line.substr(0, 64)) + "\r\n";
    at = nl + 1;
  }
  ParamTable got;
  ASSERT_EQ(ParseTableText(plain, got), "");
  // Parsing the form without checks must give back an equal table.
  EXPECT_EQ(got, table);

  struct Bad {
    const char* name;
    std::string text;
    std::string error;
  };
  std::string wrong_check = text;
  wrong_check[text.find('\n') + 1 + 64] ^= 1;  // first data line's check
  const Bad bad[] = {
      {"wrong check", wrong_check, "line 2: wrong check"},
      {"one line missing", text.substr(0, text.rfind('\n', text.size() - 2) + 1),
       "a table needs 82 lines, found 81"},
      {"not hex", "# x\n" + std::string(63, '0') + "G\n", "line 2: not hex"},
      {"short line", "00\n", "line 1: needs 64 hex digits"},
  };
  for (const auto& b : bad) {
    ParamTable t;
    EXPECT_EQ(ParseTableText(b.text, t), b.error) << b.name;
  }
  Options options;
  // An unreadable --table path is reported as an options error naming the path.
  EXPECT_EQ(ParseOptions({"--tcp", "0", "--table", path + ".none"}, options),
            "--table: cannot read " + path + ".none");
}

}  // namespace
}  // namespace devsim
