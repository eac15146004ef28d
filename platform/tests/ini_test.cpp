/*
 * Tests the INI reader and writer against files in a fresh temporary directory for each test. Put
 * writes raw bytes through WriteFileAtomic, the functions under test read or rewrite the file, and
 * Content reads the bytes back, so whole-file comparisons catch any change outside the edited
 * line. Reads are checked for case-insensitive names, trimming, first match on duplicates, a
 * 1023-byte cap and integer parsing. Writes are checked for in-place replacement, appending in the
 * file's own line ends, creating the file and refusing text that would change the file's
 * structure.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/userdir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "ini_test.XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and returns null on failure; failing here stops the
    // test before dir is ever used.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    file = dir / "Remote.ini";
  }
  // remove_all takes the directory and everything written into it, so no test sees another's file.
  void TearDown() override { fs::remove_all(dir); }

  void Put(const std::string& bytes) {
    std::error_code ec;
    // An ASSERT in a helper returns only from Put: the test goes on, but it is already marked
    // failed.
    ASSERT_TRUE(WriteFileAtomic(file, bytes, ec)) << ec.message();
  }
  std::string Content() {
    std::string bytes;
    std::error_code ec;
    ReadFileBytes(file, &bytes, ec);
    return bytes;
  }
  // Remote.ini should be the only entry, so a count above one shows a file left behind by a write.
  int FilesInDir() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
  }

  fs::path dir;
  fs::path file;
};

// One file holds every read rule: CRLF ends, a comment, a key before any section, padding around a
// name and value, a commented-out and a case-different duplicate, a value containing '=',
// non-ASCII bytes and an empty value.
const char kSample[] =
    "; link settings\r\n"
    "Orphan=before any section\r\n"
    "[TARGET_ADDRESS]\r\n"
    "TARGET_ADDRESS_COMM=1\r\n"
    "  TARGET_ADDRESS =  192.168.0.10  \r\n"
    "TARGET_ADDRESS_PORT=1F90\r\n"
    "\r\n"
    "[HOST_BAUD]\r\n"
    ";HOST_BAUD=commented out\r\n"
    "HOST_BAUD=9600,19200,\r\n"
    "host_baud=second copy\r\n"
    "EXPR=a=b\r\n"
    "NAME=\x83\x5c\x83\x74\r\n"
    "EMPTY=\r\n";

TEST_F(IniFileTest, ReadsValuesByCaseInsensitiveNames) {
  Put(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expect;
  } cases[] = {
      {"TARGET_ADDRESS", "TARGET_ADDRESS_COMM", "1"},
      {"target_address", "Target_Address", "192.168.0.10"},  // names any case, value trimmed
      {"HOST_BAUD", "HOST_BAUD", "9600,19200,"},             // first of two copies, comment skipped
      {"HOST_BAUD", "EXPR", "a=b"},
      {"HOST_BAUD", "NAME", "\x83\x5c\x83\x74"},  // code page 932 bytes as they are
      {"HOST_BAUD", "EMPTY", ""},
      {"HOST_BAUD", "MISSING", "dflt"},
      {"NO_SECTION", "HOST_BAUD", "dflt"},
      {"", "Orphan", "dflt"},  // keys before the first section belong to none
  };
  // Each read passes "dflt", so "dflt" means nothing was found, while "" for EMPTY shows that a
  // present empty value beats the default.
  for (const auto& c : cases)
    EXPECT_EQ(ReadIniString(c.section, c.key, "dflt", file), c.expect) << c.section << "/" << c.key;
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(ReadIniString("TARGET_ADDRESS", "TARGET_ADDRESS", "", file), "");
  EXPECT_EQ(ReadIniString("TARGET_ADDRESS", "TARGET_ADDRESS", "x", file), "x");
  EXPECT_EQ(ReadIniInt("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", 0, file), 0);
  // Reading a missing file must not create it.
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(IniFileTest, LongValuesAreCutAt1023Bytes) {
  std::string longv(1500, 'A');
  // Index 1022 is the 1023rd byte, so a 1023-byte result ending in 'Z' shows the cut falls exactly
  // there.
  longv[1022] = 'Z';
  Put("[S]\nK=" + longv + "\n");
  std::string got = ReadIniString("S", "K", "", file);
  ASSERT_EQ(got.size(), 1023u);
  EXPECT_EQ(got.back(), 'Z');
}

// Parsing stops at the first non-digit: "12abc" gives 12 and "0x10" gives 0. "abc", "" and a lone
// "-" have no digits and give the default -9. Values beyond int clamp to INT_MAX or INT_MIN.
TEST_F(IniFileTest, IntegersComeFromLeadingDigits) {
  struct Case {
    const char* value;
    int expect;
  } cases[] = {
      {"3", 3},
      {"  42  ", 42},
      {"12abc", 12},
      {"-5", -5},
      {"+7", 7},
      {"abc", -9},
      {"", -9},
      {"-", -9},
      {"0x10", 0},  // only the leading digit counts
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    Put(std::string("[HOST_BAUD]\nHOST_BAUD_NUM=") + c.value + "\n");
    // Lowercase names show that integer reads use the same case-insensitive lookup.
    EXPECT_EQ(ReadIniInt("host_baud", "host_baud_num", -9, file), c.expect)
        << "'" << c.value << "'";
  }
  EXPECT_EQ(ReadIniInt("HOST_BAUD", "MISSING", -9, file), -9);
}

TEST_F(IniFileTest, WriteReplacesOneKeyAndKeepsEveryOtherByte) {
  Put(kSample);
  ASSERT_TRUE(WriteIniString("target_address", "target_address", "10.0.0.7", file));
  std::string expect = kSample;
  // The rewritten line keeps the key's spelling from the file rather than the lowercase one
  // passed, drops the padding and keeps the CRLF.
  expect.replace(expect.find("  TARGET_ADDRESS =  192.168.0.10  \r\n"),
                 std::string("  TARGET_ADDRESS =  192.168.0.10  \r\n").size(),
                 "TARGET_ADDRESS=10.0.0.7\r\n");
  EXPECT_EQ(Content(), expect);
  EXPECT_EQ(FilesInDir(), 1) << "no temporary file may stay behind";
}

TEST_F(IniFileTest, WriteAddsKeysAndSectionsInTheFilesLineEnds) {
  Put("[A]\r\nX=1\r\n\r\n[B]\r\nY=2");  // last line without its line end
  ASSERT_TRUE(WriteIniString("A", "Z", "3", file));
  ASSERT_TRUE(WriteIniString("B", "W", "4", file));
  ASSERT_TRUE(WriteIniString("C", "V", "5", file));
  // Z lands after X but before the blank line that ends section A. The unterminated last line Y=2
  // gains CRLF before W. The new section C follows a blank line, and every added line uses the
  // CRLF found in the file.
  EXPECT_EQ(Content(), "[A]\r\nX=1\r\nZ=3\r\n\r\n[B]\r\nY=2\r\nW=4\r\n\r\n[C]\r\nV=5\r\n");
  EXPECT_EQ(ReadIniString("a", "z", "", file), "3");
  EXPECT_EQ(ReadIniString("c", "v", "", file), "5");
}

TEST_F(IniFileTest, WriteCreatesTheFile) {
  ASSERT_TRUE(WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", "2", file));
  // A file written from nothing uses plain "\n" line ends.
  EXPECT_EQ(Content(), "[TARGET_ADDRESS]\nTARGET_ADDRESS_COMM=2\n");
  EXPECT_EQ(ReadIniInt("TARGET_ADDRESS", "TARGET_ADDRESS_COMM", 0, file), 2);
}

TEST_F(IniFileTest, WriteRefusesWhatWouldBreakTheFile) {
  Put(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"TARGET_ADDRESS", "TARGET_ADDRESS", "1.2.3.4\r\n[TARGET_ADDRESS]"},
      {"TARGET_ADDRESS", "TARGET_ADDRESS", "a\nb"},
      {"TARGET_ADDRESS", "A=B", "x"},
      {"TARGET_ADDRESS", "", "x"},
      {"TARGET_ADDRESS", ";K", "x"},
      {"TAR]GET", "K", "x"},
      {"", "K", "x"},
  };
  // Each value would add a line, and each name would contain '=', ']' or a leading ';', or be
  // empty; the final comparison shows that no refused write left a partial change.
  for (const auto& c : cases)
    EXPECT_FALSE(WriteIniString(c.section, c.key, c.value, file)) << c.key << "=" << c.value;
  EXPECT_EQ(Content(), kSample);
}

TEST_F(IniFileTest, DocumentRoundTripsUntouchedFiles) {
  // Includes an empty file, a lone newline, a last line without its end and mixed line ends.
  for (const char* bytes : {"", "\n", "[A]", "[A]\nK=V", "x\r\ny", kSample})
    EXPECT_EQ(IniDocument(bytes).Bytes(), bytes);
}

}  // namespace
}  // namespace platform
