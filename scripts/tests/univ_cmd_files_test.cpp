// The file steps of local universal commands: device name checks, S-record
// lines, finding the part files, the result log, and the part compiler with
// the files its records name.
#include "scripts/univ_cmd_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scripts/tests/srec_parts.h"
#include "tests/support/link_bench.h"

namespace scripts {
namespace {

namespace fs = std::filesystem;
using namespace srecparts;

// The cases pin the name check's edges as listed: a name is refused when empty, when nine
// characters come without a dot, or when a part grows by one past what its passing neighbour
// holds, while "A.B.C" and a leading dot before eleven characters pass.
TEST(UnivNameCheck, EightDotThreeNames) {
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"A.TXT", true},
      {"ABCDEFGH.TXT", true},
      {"A.B.C", true},
      {".ABCDEFGHIJK", true},
      {"ABCDEFGH", true},
      {"A", true},
      {"", false},
      {"ABCDEFGHI", false},
      {"ABCDEFGHI.TX", false},
      {"ABCD.TEXT", false},
      {".ABCDEFGHIJKL", false},
      {"ABCDEFGH.TXTX", false},
  };
  // The name is quoted in the failure text so an empty entry still shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(Univ_Name_Check(c.name), c.ok) << '"' << c.name << '"';
}

// Srec_Split returns the record type, kSrecEmpty for an empty line or -1 for a refused one. Worked
// example: in "S10500040011E5" the count 05 covers two address bytes, two data bytes and the
// checksum. The bytes 05+00+04+00+11 sum to 0x1A, whose one's complement low byte is E5, so E6 is
// refused. Lower-case checksum digits pass but a lower-case "s" does not.
TEST(SrecLines, CheckAndSplit) {
  const struct {
    std::string line;
    int type;
    const char* address;
    const char* data;
  } cases[] = {
      {"", kSrecEmpty, "", ""},
      {S1("0001", "0102030405"), 1, "0001", "0102030405"},
      {Srec('2', "120004", "0A0B"), 2, "120004", "0A0B"},
      {Srec('3', "12340004", ""), 3, "12340004", ""},
      {"S1060004001122", -1, "", ""},  // count and length disagree
      {"S10500040011E5", 1, "0004", "0011"},
      {"s10500040011E5", -1, "", ""},  // the S must be upper case
      {"S10500040011e5", 1, "0004", "0011"},
      {"S10500040011E6", -1, "", ""},  // checksum off by one
      {"S10500040011", -1, "", ""},
      {"S00600004844521B", 0, "", ""},
      {"S5030003F9", 5, "0003", ""},
      {"S9030000FC", 9, "", ""},
      {"S9030001FB", -1, "", ""},  // an end record's address is zero
      {"S804000000FB", 8, "", ""},
      {"S70500000000FA", 7, "", ""},
      {"S40500040011E5", -1, "", ""},  // no such type
      {"S1050004001XE5", -1, "", ""},
  };
  for (const auto& c : cases) {
    // address and data start as "x" so the expectations prove every outcome overwrites them, with
    // empty strings for header, end and refused lines.
    std::string address = "x", data = "x";
    int count = 0;
    EXPECT_EQ(Srec_Split(c.line, address, data, count), c.type) << c.line;
    EXPECT_EQ(address, c.address) << c.line;
    EXPECT_EQ(data, c.data) << c.line;
    // count starts at 0 and must come back 1 only for data types 1 to 3, so the split tallies data
    // records for a later S5 count to be checked against.
    EXPECT_EQ(count, c.type >= 1 && c.type <= 3 ? 1 : 0) << c.line;
  }
}

// The 16-digit hexadecimal prefix counts the payload plus the two closing "#" marks: "#00FF" is 5
// characters, plus 2 makes 7, and 300 plus 2 makes 302, which is 0x12E.
TEST(UnivFrame, LengthCountsThePayloadAndItsEndMark) {
  EXPECT_EQ(Univ_Part_Frame("#00FF"), "0000000000000007#00FF##");
  EXPECT_EQ(Univ_Part_Frame(std::string(300, 'A')),
            "000000000000012E" + std::string(300, 'A') + "##");
}

class PartFiles : public ::testing::Test {
 protected:
  // Writes the records as lines to a part file in the temporary folder, CMD.QU0 unless named, and
  // returns its path for the compiler.
  std::string Part(const std::vector<std::string>& records, const char* name = "CMD.QU0") {
    const fs::path p = dir.path() / name;
    Write(p, srecparts::Lines(records));
    return p.string();
  }
  // The table is cleared before each compile so rows from an earlier case cannot leak into this
  // one. Returning the payload on success and the error text otherwise lets one comparison check
  // either outcome.
  std::string Compile(const std::vector<std::string>& records) {
    table.Clear();
    error = UnivCmd_FileCheck(Part(records), table);
    return error.empty() ? table.Payload() : error;
  }

  testsupport::LinkTempDir dir;
  UnivCmdTable table;
  std::string error;
};

// 32 hex characters make 16 bytes, the shortest 0000 row the refusal cases accept.
const std::string k32 = "00112233445566778899AABBCCDDEEFF";

// Good parts: the frame payload each compiles to.
TEST_F(PartFiles, GoodPartsCompileToTheirRows) {
  // DATA.TXT's two CRLF lines come back joined as 0A0B0C0D in the payload; BODY.BIN is one line.
  Write(dir.path() / "DATA.TXT", "0A0B\r\n0C0D\r\n");
  Write(dir.path() / "BODY.BIN", "FEDCBA98");
  // The payloads show the row order: the 0004 row moves to the front, followed by any 0013, then
  // the other rows in file order. Short 0001 data is padded with zero bytes to 8: "99" plus the
  // four file bytes is 5 bytes, so "990A0B0C0D000000". The first case gives "#000401" before
  // "#0000…".
  const struct {
    const char* what;
    std::vector<std::string> records;
    std::string payload;
  } cases[] = {
      {"a closing record after a header row",
       {Rec("0000", k32), Rec("0021"), Rec("0004", "01"), Rec("00FF")},
       "#000401#0000" + k32 + "#0021#00FF"},
      {"a whole command: short data padded, 0013 in row 1, 0005 and 0006 after its body",
       {Rec("0001", "010203040506"), Rec("0002", "AB"), Rec("0003", "0011223344556677"),
        Rec("0013", "00010F00"), Rec("0004", "FF"), Rec("0005", "1111111111111111"),
        Rec("0006", "2222222222222222"), Rec("00FF")},
       "#0004FF#001300010F00#00010102030405060000#0002AB#00030011223344556677"
       "#00051111111111111111#00062222222222222222#00FF"},
      {"file data behind 0011 joins the next 0001",
       {Rec("0011", HexName("DATA.TXT")), Rec("0001", "99"), Rec("0002"), Rec("0003"), Rec("0004"),
        Rec("00FF")},
       "#0004#0001990A0B0C0D000000#0002#0003#00FF"},
      {"file data behind 0012 joins the next 0002",
       {Rec("0021"), Rec("0012", HexName("BODY.BIN")), Rec("0002", "01"), Rec("0003"), Rec("0004"),
        Rec("00FF")},
       "#0004#0021#000201FEDCBA98#0003#00FF"},
      {"two commands, a later 0013 replacing the first",
       {Rec("0021"), Rec("0013", "00000000"), Rec("0013", "00050000"), Rec("0004", "AA"),
        Rec("0021"), Rec("0004", "BB"), Rec("00FF")},
       "#0004AA#001300050000#0021#0004BB#0021#00FF"},
      {"a lower-case key and keys outside the table pass over",
       {Rec("0021"), Rec("00ff"), Rec("1234", "55"), Rec("0004"), Rec("00FF")},
       "#0004#0021#00FF"},
      {"header, count and end records; the count matches every record line",
       {"S00600004844521B", Rec("0021"), Rec("00ff"), Rec("0004"), Rec("00FF"), "S5030004F8",
        "S9030000FC"},
       "#0004#0021#00FF"},
      {"a count of 0 is not checked",
       {Rec("0021"), Rec("0004"), Rec("00FF"), "S5030000FC"},
       "#0004#0021#00FF"},
      {"blank lines are skipped",
       {"", Rec("0021"), "", Rec("0004"), Rec("00FF"), ""},
       "#0004#0021#00FF"},
  };
  // Each case compiles on the cleared table, so the expected payload holds only that case's rows.
  for (const auto& c : cases) EXPECT_EQ(Compile(c.records), c.payload) << c.what;
}

// Each refusal of the compiler.
TEST_F(PartFiles, EachRefusal) {
  // Malformed files give the format text; the two table limits at the end give the check text.
  const std::string format = "102:File format error.";
  const std::string check = "800:COMMAND FILE CHECK ERROR";
  // Builds 64 commands, each a 0021 row closed by 0004, then 00FF; the compiler refuses this with
  // the check error.
  std::vector<std::string> many_commands;
  for (int i = 0; i < 64; ++i) {
    many_commands.push_back(Rec("0021"));
    many_commands.push_back(Rec("0004"));
  }
  many_commands.push_back(Rec("00FF"));
  // Puts 255 body rows before the closing 0004, taking the command past row 255.
  std::vector<std::string> long_command;
  for (int i = 0; i < 255; ++i) long_command.push_back(Rec("0021"));
  long_command.push_back(Rec("0004"));
  long_command.push_back(Rec("00FF"));
  const struct {
    const char* what;
    std::vector<std::string> records;
    std::string error;
  } cases[] = {
      {"a bad line", {Rec("0021"), "S1050004001XE5", Rec("0004"), Rec("00FF")}, format},
      {"0002 first", {Rec("0002"), Rec("0004"), Rec("00FF")}, format},
      {"0005 after 0006",
       {Rec("0021"), Rec("0004"), Rec("0005", "1111111111111111"), Rec("0006", "2222222222222222"),
        Rec("0005", "1111111111111111"), Rec("00FF")},
       format},
      {"0013 with characters 3-4 above 0F", {Rec("0021"), Rec("0013", "00100000")}, format},
      {"0013 of the wrong width", {Rec("0021"), Rec("0013", "000100"), Rec("0004")}, format},
      {"0003 not a multiple of 8 bytes",
       {Rec("0001"), Rec("0002"), Rec("0003", "00112233445566778899"), Rec("0004")},
       format},
      {"0000 shorter than 16 bytes", {Rec("0000", "0011"), Rec("0021"), Rec("0004")}, format},
      {"0000 after a body row", {Rec("0021"), Rec("0000", k32)}, format},
      {"0001 longer than 8 bytes", {Rec("0001", "001122334455667788")}, format},
      {"0005 of the wrong width",
       {Rec("0021"), Rec("0004"), Rec("0005", "11"), Rec("00FF")},
       format},
      {"0004 after 0000 alone", {Rec("0000", k32), Rec("0004"), Rec("00FF")}, format},
      {"a record line after 00FF", {Rec("0021"), Rec("0004"), Rec("00FF"), Rec("1234")}, format},
      {"the file ends after 0001", {Rec("0001", "01")}, format},
      {"the file ends after 0005",
       {Rec("0021"), Rec("0004"), Rec("0005", "1111111111111111")},
       format},
      {"an announced count that does not match",
       {Rec("0021"), Rec("0021"), Rec("0021"), Rec("0021"), Rec("0004"), "S5030003F9"},
       format},
      {"a type-4 line", {Rec("0021"), "S40500040011E5"}, format},
      {"a name of a file that is not there", {Rec("0011", HexName("NONE.TXT"))}, format},
      {"more than 64 commands", many_commands, check},
      {"a command past row 255", long_command, check},
  };
  // Every case must fail with exactly the given text, not an empty string or a payload.
  for (const auto& c : cases) EXPECT_EQ(Compile(c.records), c.error) << c.what;
}

// A part file names a file beside itself; no name reaches anything else.
TEST_F(PartFiles, HostileFileNamesLoadNothing) {
  // SECRET lies outside the parts folder and INNER in a subfolder of it; only GOOD sits beside the
  // part.
  fs::create_directories(dir.path() / "parts" / "sub");
  Write(dir.path() / "SECRET", "5EC2E75EC2E7");
  Write(dir.path() / "parts" / "sub" / "INNER", "1111");
  Write(dir.path() / "parts" / "GOOD", "ABCD");
  const std::string part_dir = (dir.path() / "parts").string();
  const std::string part = part_dir + "/CMD.QU0";
  // The names cover a parent reference, an absolute path, a subfolder with either separator, the
  // dot names, a drive prefix, a trailing newline, an embedded NUL and the empty name.
  const std::string hostile[] = {
      "../SECRET",
      (dir.path() / "SECRET").string(),
      "sub/INNER",
      "sub\\INNER",
      "..",
      ".",
      "C:SECRET",
      "GOOD\n",
      std::string("GO\0OD", 5),
      "",
  };
  // Each name must load nothing directly, and a part that names it through 0011 must fail with the
  // format error. A refused data file therefore refuses the whole part rather than compiling
  // without its bytes.
  for (const std::string& name : hostile) {
    EXPECT_EQ(UnivCmd_DataLoad(HexName(name), part), "") << name;
    // The table is cleared because FileCheck adds to it.
    table.Clear();
    Write(part, srecparts::Lines({Rec("0011", HexName(name)), Rec("0001"), Rec("0021"), Rec("0004"),
                                  Rec("00FF")}));
    EXPECT_EQ(UnivCmd_FileCheck(part, table), "102:File format error.") << name;
  }
  // GOOD loads when read through the same part, so the refusals above come from the names and not
  // from the folder.
  EXPECT_EQ(UnivCmd_DataLoad(HexName("GOOD"), part), "ABCD");
  EXPECT_EQ(UnivCmd_DataLoad(HexName("GOOD"), "GOOD"), "");  // a part path without a folder
  EXPECT_EQ(UnivCmd_DataLoad("474F4F4", part), "");          // half a character: "GOO" is not there
}

// Of these names the expectations keep only CMD.QU0, CMD.QU2 and CMD.QUA. They drop QUG, the
// lower-case qu3 and QUb, the two-character QU12 and another base name.
TEST_F(PartFiles, FindsThePartsOfABaseNameInDigitOrder) {
  for (const char* name :
       {"CMD.QU2", "CMD.QUA", "CMD.QU0", "CMD.QUG", "CMD.qu3", "CMD.QU12", "OTHER.QU1", "CMD.QUb"})
    Write(dir.path() / name, "");
  fs::create_directories(dir.path() / "CMD.QU5");  // a folder is no part
  const std::string base = (dir.path() / "CMD").string();
  UnivPartFiles parts;
  EXPECT_EQ(UnivCmd_FileFind(base, parts), "");
  // parts fills from index 0 in suffix order, digits before letters, and the entry after the last
  // part found is empty.
  EXPECT_EQ(parts[0], base + ".QU0");
  EXPECT_EQ(parts[1], base + ".QU2");
  EXPECT_EQ(parts[2], base + ".QUA");
  EXPECT_EQ(parts[3], "");

  // A name with an extension is one part by itself.
  EXPECT_EQ(UnivCmd_FileFind(base + ".qu3", parts), "");
  // A search by base skips the lower-case qu3, but naming it directly finds it. Entry 1 is
  // emptied, clearing the earlier search's second part.
  EXPECT_EQ(parts[0], base + ".qu3");
  EXPECT_EQ(parts[1], "");

  // The bad bases cover a missing base, a missing named part, a name without a folder, a relative
  // path, a folder path and a "?" character.
  const std::string not_found = "U1:COMMAND FILE NOT FOUND";
  for (const std::string& bad :
       {(dir.path() / "NONE").string(), (dir.path() / "NONE.QU0").string(), std::string("CMD"),
        std::string("relative/CMD"), (dir.path() / "").string(), base + "?"}) {
    EXPECT_EQ(UnivCmd_FileFind(bad, parts), not_found) << bad;
    // A failed search also empties parts[0], so no part from an earlier search survives.
    EXPECT_EQ(parts[0], "") << bad;
  }
}

TEST_F(PartFiles, ResultLogOpensWhereItMay) {
  const fs::path folder = dir.path();
  Write(folder / "OLD.LOG", "old");
  Write(folder / "RO.LOG", "kept");
  // RO.LOG is left without write permission and must be refused and kept.
  fs::permissions(folder / "RO.LOG", fs::perms::owner_read | fs::perms::group_read);
  Write(folder / ".HIDDEN.LOG", "kept");
  const struct {
    std::string path;
    bool ok;
  } cases[] = {
      {(folder / "NEW.LOG").string(), true},
      {(folder / "OLD.LOG").string(), true},
      {(folder / "RO.LOG").string(), false},
      {(folder / ".HIDDEN.LOG").string(), false},
      {(folder / "NOFOLDER" / "A.LOG").string(), false},
      {"A.LOG", false},
      {folder.string() + "//A.LOG", false},
      {(folder / "A?.LOG").string(), false},
      {folder.string(), false},  // a folder is no log
  };
  // The expectations show an existing writable log is accepted and deleted, while a read-only or
  // dot-named one is refused and stays.
  for (const auto& c : cases) EXPECT_EQ(UnivCmd_LogOpen(c.path), c.ok) << c.path;
  EXPECT_FALSE(fs::exists(folder / "OLD.LOG"));
  EXPECT_TRUE(fs::exists(folder / "RO.LOG"));
  EXPECT_TRUE(fs::exists(folder / ".HIDDEN.LOG"));

  const std::string log = (folder / "NEW.LOG").string();
  // Each write appends the text followed by CRLF, so "OK" ends with CRLF and the second entry ends
  // with two.
  EXPECT_TRUE(UnivCmd_LogWrite(log, "/*a*/\r\nOK"));
  EXPECT_TRUE(UnivCmd_LogWrite(log, "/*b*/\r\n"));
  std::ifstream in(log, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "/*a*/\r\nOK\r\n/*b*/\r\n\r\n");
  // A log in a missing folder cannot be written.
  EXPECT_FALSE(UnivCmd_LogWrite((folder / "NOFOLDER" / "A.LOG").string(), "x"));
}

}  // namespace
}  // namespace scripts
