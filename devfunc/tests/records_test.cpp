// The transfer record: layout, checksum, header text and the names it holds.
#include "devfunc/records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <string>

#include "tests/support/link_bench.h"

namespace {

using devfunc::End_Record;
using devfunc::Header_Name;
using devfunc::Header_Text;
using devfunc::Hex_Text_Record;

// Each record is LL, TT, the data as two hex digits a byte, a checksum and CR LF, where LL counts
// the data bytes plus two. Traced for "abc": LL = 3 + 2 = 05; type 02 plus 61, 62 and 63 sums to
// 0x128; the ones' complement of the low byte 28 is D7. So LL is left out of the sum.
TEST(RecordsTest, RecordsOfTheThreeTypes) {
  struct Case {
    int type;
    std::string data;
    std::string record;
  } cases[] = {
      {devfunc::kDataRecord, "abc", "0502616263D7\r\n"},
      {devfunc::kEndRecord, "1", "030331CB\r\n"},
      {devfunc::kEndRecord, "0", "030330CC\r\n"},
      {devfunc::kEndRecord, "2", "030332CA\r\n"},
      {devfunc::kEndRecord, "100", "05033130306B\r\n"},
      // A receiver that summed LL as well would reject this one.
      {devfunc::kHeaderRecord, "ABC.TXT 2024/01/02 03:04:05 00000003",
       "26014142432E54585420323032342F30312F30322030333A30343A30352030303030303030339E\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex_Text_Record(c.type, c.data), c.record) << c.data;
  // End_Record takes a number and sends it as uppercase hex text: 0 gives "0", 256 gives "100" and
  // 255 gives "FF". For "FF" the sum 03 + 46 + 46 = 8F complements to 70.
  EXPECT_EQ(End_Record(0), "030330CC\r\n");
  EXPECT_EQ(End_Record(256), "05033130306B\r\n");
  EXPECT_EQ(End_Record(255), "0403464670\r\n");
}

// 253 data bytes are the most one record holds, since LL = 253 + 2 = 255 = FF.
TEST(RecordsTest, AFullRecordBeginsFF02) {
  const std::string full = Hex_Text_Record(devfunc::kDataRecord, std::string(253, '\xAA'));
  EXPECT_EQ(full.substr(0, 4), "FF02");
  // Four hex digits of LL and TT, 506 of data, two of checksum and CR LF, so the checksum starts
  // at 4 + 506 = 510.
  EXPECT_EQ(full.size(), 4 + 506 + 2 + 2u);
  // 253 * 0xAA + 2 = 0xA804: low byte 04, complement FB.
  EXPECT_EQ(full.substr(510, 2), "FB");
}

// By these rows, generation 0 upper-cases the name and cuts it at its first dot, keeping up to
// eight characters before it and three after. So "A.B.C.D" keeps "B.C" as its extension and
// ".profile" has an empty stem. Generations 1 and 2 keep the whole name upper-cased, spaces
// included.
TEST(RecordsTest, HeaderNames) {
  struct Case {
    const char* name;
    int gen;
    const char* header;
  } cases[] = {
      {"longfilename.hex", 0, "LONGFILE.HEX"},
      {"A.B.C.D", 0, "A.B.C"},
      {".profile", 0, ".PRO"},
      {"README", 0, "README"},
      {"ABCDEFGH", 0, "ABCDEFGH"},
      {"ABCDEFGH.TXT", 0, "ABCDEFGH.TXT"},
      {"ABCDEFGHI.TXT", 0, "ABCDEFGH.TXT"},
      {"AB.CDEF", 0, "AB.CDE"},
      {"Long File Name.hex", 1, "LONG FILE NAME.HEX"},
      {"Long File Name.hex", 2, "LONG FILE NAME.HEX"},
  };
  for (const Case& c : cases) EXPECT_EQ(Header_Name(c.name, c.gen), c.header) << c.name;
}

// The size is decimal. Without the wide flag it is padded to eight digits and simply runs longer
// when it needs more; with the flag it is padded to sixteen.
TEST(RecordsTest, HeaderSizes) {
  EXPECT_EQ(Header_Text("X", "2024/01/02", "03:04:05", 100000000, false),
            "X 2024/01/02 03:04:05 100000000");
  EXPECT_EQ(Header_Text("X", "2024/01/02", "03:04:05", 100000000, true),
            "X 2024/01/02 03:04:05 0000000100000000");
  EXPECT_EQ(Header_Text("X", "2024/01/02", "03:04:05", 3, false), "X 2024/01/02 03:04:05 00000003");
}

// Make writes the file and sets both its access and modification times to the local time stamp
// that the expected header texts hold. tm_isdst = -1 lets mktime decide on daylight saving for
// that moment.
class HeaderMakeTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const std::string& content) {
    const std::string path = (dir.path() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    t.tm_isdst = -1;
    utimbuf times{std::mktime(&t), std::mktime(&t)};
    utime(path.c_str(), &times);
    return path;
  }
  testsupport::LinkTempDir dir;
};

TEST_F(HeaderMakeTest, TheWorkedExample) {
  const std::string path = Make("abc.txt", "abc");
  // The header text here is 36 characters, so LL = 36 + 2 = 0x26. The wide size adds eight digits,
  // giving 0x2E; the 12-character 8.3 name gives 12 + 29 + 2 = 0x2B.
  devfunc::HeaderRecord h = devfunc::Header_Make(path, "", 1, false);
  ASSERT_TRUE(h.ok) << h.error;
  EXPECT_EQ(h.filename, "ABC.TXT");
  EXPECT_EQ(h.size, 3u);
  EXPECT_EQ(h.record,
            "26014142432E54585420323032342F30312F30322030333A30343A30352030303030303030339E\r\n");
  EXPECT_EQ(devfunc::Header_Make(path, "", 1, true).record.substr(0, 4), "2E01");
  const std::string longname = Make("longname.txt", "abc");
  devfunc::HeaderRecord h0 = devfunc::Header_Make(longname, "", 0, false);
  EXPECT_EQ(h0.filename, "LONGNAME.TXT");
  EXPECT_EQ(h0.record.substr(0, 4), "2B01");
}

// After the name come 29 characters: a space, the ten-character date, a space, the eight-character
// time, a space and the eight-digit size. 224 + 29 = 253 fills one record (LL FF). 225 does not
// fit, and the result then carries the error text and an empty record.
TEST_F(HeaderMakeTest, RefusesWhatItCannotDescribe) {
  // 253 characters fit: the name may take 253 - 29 of them.
  const std::string fits = Make(std::string(224, 'n'), "abc");
  devfunc::HeaderRecord ok = devfunc::Header_Make(fits, "", 2, false);
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.record.substr(0, 4), "FF01");
  const std::string too_long = Make(std::string(225, 'n'), "abc");
  devfunc::HeaderRecord refused = devfunc::Header_Make(too_long, "", 2, false);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "116:File Name Error");
  EXPECT_TRUE(refused.record.empty());
  // The wider size of the over-64M mode counts as well.
  EXPECT_FALSE(devfunc::Header_Make(fits, "", 2, true).ok);
  // Under storage model 0 the name is cut to 8.3 first.
  EXPECT_TRUE(devfunc::Header_Make(too_long, "", 0, false).ok);

  // An absent path and a directory are both refused; the absent path reports the file access text.
  devfunc::HeaderRecord missing =
      devfunc::Header_Make((dir.path() / "missing.hex").string(), "", 1, false);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "101:File access error.");
  EXPECT_FALSE(devfunc::Header_Make(dir.path().string(), "", 1, false).ok);
}

}  // namespace
