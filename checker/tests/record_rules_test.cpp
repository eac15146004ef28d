// One table of small files, each with the result, line, position and
// auxiliary number it must give, and what the two outputs must then hold.
#include <optional>
#include <string>
#include <vector>

#include "checker/tests/checker_fixture.h"

namespace checker_test {
namespace {

// Each row becomes its own test instance named after name, so names must be unique and use only
// letters, digits and underscores.
struct Case {
  std::string name;
  std::string file;  // its extension may decide the format
  std::string content;
  // Compared whole with what CheckFile returns. Rows write it in brace order: result, line,
  // position, auxiliary number. The test treats result 0 as success and treats line as 1-based
  // when it cuts the expected first output.
  Outcome expect;
  // Defaults: on success the whole input and an empty tail; on a fault the
  // lines before the faulty one and an empty tail.
  std::optional<std::string> out1 = std::nullopt;
  // nullopt means an empty tail, since the test compares Out2 with value_or(""); only rows that
  // leave bytes behind the end record set it.
  std::optional<std::string> out2 = std::nullopt;
};

// Lets Google Test print a failing parameter as its case name instead of raw record bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// Returns the prefix of s through its nth LF by hopping from one LF to the next:
// FirstLines("a\nb\nc", 2) finds LFs at 1 and 3 and returns "a\nb\n", and n = 0 gives "". Only LF
// counts, so a CRLF line keeps its CR.
std::string FirstLines(const std::string& s, int n) {
  std::size_t end = 0;
  for (int i = 0; i < n; ++i) end = s.find('\n', end) + 1;
  return s.substr(0, end);
}

// pos1 is 1-based, like the positions in the expected outcomes, so Put(kS1a, 42, 'x') overwrites
// index 41, the last checksum digit.
std::string Put(std::string s, std::size_t pos1, char c) {
  s[pos1 - 1] = c;
  return s;
}

// Lowers only the hex letters A to F from the second character on, leaving the record mark as it
// is; rows built with it expect the same auxiliary number as the upper-case record.
std::string Lower(std::string s) {
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i] >= 'A' && s[i] <= 'F') s[i] = static_cast<char>(s[i] - 'A' + 'a');
  return s;
}

// Short alias for the fault rows, which expect the auxiliary number to stay kUnwritten.
constexpr std::int32_t U = kUnwritten;

// Built once when the suite is instantiated. The literal rows show the auxiliary number of a
// passing file: the last record's checksum byte, so kS9's FC gives 0xFC. For Intel HEX the same
// byte is read as signed, so kIEnd's FF gives -1 and ":020000021000EC" gives -0x14.
std::vector<Case> Cases() {
  // Z is the Ctrl-Z byte. Rows use it to start an accepted tail right after the end record, and
  // also as a stray byte that fails before a record or after a data record.
  const std::string CRLF = "\r\n", LF = "\n", Z = "\x1A";
  const std::string kS0 = "S00600004844521B";  // "HDR"
  // Its count field at positions 3 and 4 is 0x13: 16 data bytes, 2 address bytes and the checksum.
  // Put(kS1a, 4, '5') makes it 0x15, two bytes past the 42 characters, so reading hits the CR at
  // 43 and gives fault 61 there.
  const std::string kS1a = SRec('1', "0000", DataHex(16));
  const std::string kS1b = SRec('1', "0010", DataHex(16, 1));
  // Count 03 covers the two address bytes 0001 and the checksum FB, so no data follows; the 0001
  // stands for one preceding data record.
  const std::string kS5one = "S5030001FB";
  // Address 0000, checksum FC. An empty line or a record after it fails with 63 at position 1 of
  // that line, while a following Ctrl-Z starts the tail.
  const std::string kS9 = "S9030000FC";
  // 43 characters. Put(kI0a, 3, '2') raises the length from 0x10 to 0x12, so the CR at 44 is read
  // as a digit and gives 61 there. kI0a[42] is character 43, the low checksum digit; swapping it
  // for '1' or '0' always changes it, giving 45 at 42.
  const std::string kI0a = IRec(0x00, 0x0000, DataHex(16));
  // Length 00, address 0000, type 01, checksum FF, which passing rows read as the signed auxiliary
  // number -1.
  const std::string kIEnd = ":00000001FF";
  // An S3 carries a four-byte address and here 32 data bytes, and is paired with kS7's four-byte
  // address.
  const std::string kS3 = SRec('3', "00010000", DataHex(32));
  const std::string kS7 = SRec('7', "00000000", "");
  // S2 and S8 use three-byte addresses; S2_below_minimum_count shows a count of 04 is refused with
  // 23.
  const std::string kS2 = SRec('2', "010000", DataHex(8));
  const std::string kS8 = SRec('8', "000000", "");
  // An end record carrying one data byte, AB, which its checksum must cover.
  const std::string kS9data = SRec('9', "0000", "AB");
  // kS1a is 42 characters, its checksum at 41-42; kI0a is 43, checksum at 42-43.

  return {
      // S-record: passing records
      {"S0_header", "t.s", kS0 + CRLF, {0, 0, 0, 0x1B}},
      {"S5_matches_one_S1", "t.s", kS1a + LF + kS5one + LF, {0, 0, 0, 0xFB}},
      {"S2_and_S8", "t.s", kS2 + LF + kS8 + LF, {0, 0, 0, SAux(kS8)}},
      {"S3_and_S7", "t.s", kS3 + CRLF + kS7 + CRLF, {0, 0, 0, SAux(kS7)}},
      {"S9_data_bytes_summed", "t.s", kS9data + LF, {0, 0, 0, SAux(kS9data)}},
      {"S_lower_case_digits", "t.s", Lower(kS1a) + LF, {0, 0, 0, SAux(kS1a)}},
      {"S_no_end_record", "t.s", kS1a + LF + kS1b + LF, {0, 0, 0, SAux(kS1b)}},

      // S-record: type and count
      {"S4_refused", "t.s", "S4030000FC" + LF, {22, 1, 2, U}},
      {"S6_refused", "t.s", "S6030000FC" + LF, {22, 1, 2, U}},
      {"S_type_not_a_digit", "t.s", "SX030000FC" + LF, {22, 1, 2, U}},
      {"S_alone_at_end_of_file", "t.s", "S", {22, 1, 2, U}},
      {"S1_without_data_byte", "t.s", "S1030000FC" + LF, {23, 1, 3, U}},
      {"S2_below_minimum_count", "t.s", "S204000000FB" + LF, {23, 1, 3, U}},
      {"S3_below_minimum_count", "t.s", "S30500000000FA" + LF, {23, 1, 3, U}},
      {"S_count_cut_by_end_of_file", "t.s", "S11", {23, 1, 3, U}},
      {"S_count_high_digit", "t.s", "S1G30000" + LF, {61, 1, 3, U}},
      {"S_count_low_digit", "t.s", "S11G0000" + LF, {61, 1, 4, U}},
      {"S_data_cut_by_end_of_file", "t.s", "S1130000" + DataHex(4), {23, 1, 3, U}},
      {"S_count_runs_into_line_end", "t.s", Put(kS1a, 4, '5') + CRLF + kS9 + CRLF, {61, 1, 43, U}},

      // S-record: address
      {"S0_address_0001", "t.s", "S00600014844521A" + LF, {24, 1, 8, U}},
      {"S0_address_letter", "t.s", "S00600G04844521A" + LF, {24, 1, 7, U}},
      {"S_address_cut_by_end_of_file", "t.s", "S11300", {24, 1, 5, U}},
      {"S_address_digit", "t.s", Put(kS1a, 6, 'Z') + LF, {61, 1, 6, U}},
      {"S5_after_two_S1", "t.s", kS1a + LF + kS1b + LF + kS5one + LF, {25, 3, 5, 2}},

      // S-record: data and checksum
      {"S_data_digit", "t.s", Put(kS1a, 9, 'G') + LF, {61, 1, 9, U}},
      {"S_checksum_digit", "t.s", Put(kS1a, 42, 'x') + LF, {61, 1, 42, U}},
      {"S_wrong_checksum",
       "t.s",
       kS0 + LF + Put(kS1a, 42, kS1a[41] == '0' ? '1' : '0') + LF,
       {26, 2, 41, SAux(kS1a)}},
      {"S_checksum_missing", "t.s", kS0 + LF + "S1040000D8", {26, 2, 11, 0}},

      // S-record: record starts
      {"S_lower_case_s", "t.s", kS1a + LF + "s" + kS1b.substr(1) + LF, {21, 2, 1, SAux(kS1a)}},
      {"S_empty_line", "t.s", kS1a + LF + LF + kS9 + LF, {21, 2, 1, SAux(kS1a)}},
      {"S_Ctrl_Z_first", "t.s", Z + kS9, {21, 1, 1, U}},

      // Intel HEX: passing records
      {"I_data_and_end_crlf", "t.hex", kI0a + CRLF + kIEnd + CRLF, {0, 0, 0, -1}},
      {"I_data_lf", "t.hex", kI0a + LF, {0, 0, 0, IAux(kI0a)}},
      {"I_type_02", "t.hex", ":020000021000EC" + LF, {0, 0, 0, -0x14}},
      {"I_type_03", "t.hex", IRec(0x03, 0, "00001234") + LF, {0, 0, 0, -0x4D}},
      {"I_lower_case_digits", "t.hex", Lower(kI0a) + LF, {0, 0, 0, IAux(kI0a)}},

      // Intel HEX: type, length, address
      {"I_end_with_address", "t.hex", ":00000101FE" + LF, {44, 1, 4, U}},
      {"I_end_with_length", "t.hex", ":0100000100FE" + LF, {46, 1, 2, U}},
      {"I_type_04", "t.hex", IRec(0x04, 0, "0001") + LF, {42, 1, 8, U}},
      {"I_type_05", "t.hex", IRec(0x05, 0, "00000000") + LF, {42, 1, 8, U}},
      {"I_type_06", "t.hex", IRec(0x06, 0, "00") + LF, {43, 1, 8, U}},
      {"I_type_FF", "t.hex", IRec(0xFF, 0, "") + LF, {43, 1, 8, U}},
      {"I_data_length_0", "t.hex", ":0000000000" + LF, {46, 1, 2, U}},
      {"I_type_02_length_4", "t.hex", IRec(0x02, 0, "00001000") + LF, {46, 1, 2, U}},
      {"I_type_02_with_address", "t.hex", IRec(0x02, 0x10, "1000") + LF, {44, 1, 4, U}},
      {"I_type_03_length_2", "t.hex", IRec(0x03, 0, "0000") + LF, {46, 1, 2, U}},
      {"I_colon_alone", "t.hex", ":", {46, 1, 2, U}},
      {"I_length_cut", "t.hex", ":1", {46, 1, 2, U}},
      {"I_address_cut", "t.hex", ":10", {44, 1, 4, U}},
      {"I_address_cut_after_one_byte", "t.hex", ":1000", {44, 1, 4, U}},
      {"I_type_cut", "t.hex", ":1000000", {43, 1, 8, U}},
      {"I_data_cut_by_end_of_file", "t.hex", ":10000000" + DataHex(5), {46, 1, 2, U}},
      {"I_length_runs_into_line_end",
       "t.hex",
       Put(kI0a, 3, '2') + CRLF + kIEnd + CRLF,
       {61, 1, 44, U}},

      // Intel HEX: digits and checksum
      {"I_length_digit", "t.hex", Put(kI0a, 3, 'G') + LF, {61, 1, 3, U}},
      {"I_address_digit", "t.hex", Put(kI0a, 5, 'G') + LF, {61, 1, 5, U}},
      {"I_type_digit", "t.hex", Put(kI0a, 9, 'G') + LF, {61, 1, 9, U}},
      {"I_data_digit", "t.hex", Put(kI0a, 10, ' ') + LF, {61, 1, 10, U}},
      {"I_checksum_digit", "t.hex", Put(kI0a, 43, 'g') + LF, {61, 1, 43, U}},
      {"I_wrong_checksum",
       "t.hex",
       Put(kI0a, 43, kI0a[42] == '0' ? '1' : '0') + LF,
       {45, 1, 42, IAux(kI0a)}},
      {"I_checksum_missing", "t.hex", ":10000000" + DataHex(16), {45, 1, 42, 0}},
      {"I_checksum_missing_after_record",
       "t.hex",
       kI0a + LF + ":10001000" + DataHex(16),
       {45, 2, 42, 0}},
      {"I_missing_colon", "t.hex", kI0a + LF + kI0a.substr(1) + LF, {41, 2, 1, IAux(kI0a)}},
      {"I_empty_line", "t.hex", kI0a + CRLF + CRLF + kIEnd + CRLF, {41, 2, 1, IAux(kI0a)}},

      // line ends, end record and tail
      {"tail_after_end_crlf",
       "t.s",
       kS0 + CRLF + kS1a + CRLF + kS9 + CRLF + Z + "rest\r\nS1",
       {0, 0, 0, 0xFC},
       kS0 + CRLF + kS1a + CRLF + kS9 + CRLF,
       Z + "rest\r\nS1"},
      {"Ctrl_Z_right_behind_end",
       "t.s",
       kS1a + LF + kS9 + Z + "x",
       {0, 0, 0, 0xFC},
       kS1a + LF + kS9,
       Z + "x"},
      {"I_Ctrl_Z_right_behind_end",
       "t.hex",
       kI0a + LF + kIEnd + Z,
       {0, 0, 0, -1},
       kI0a + LF + kIEnd,
       Z},
      {"tail_copied_unchecked",
       "t.s",
       kS9 + LF + Z + std::string("\0\xFF\r", 3) + kS1a,
       {0, 0, 0, 0xFC},
       kS9 + LF,
       Z + std::string("\0\xFF\r", 3) + kS1a},
      {"end_last_without_line_end", "t.s", kS1a + LF + kS9, {0, 0, 0, 0xFC}},
      {"I_end_last_without_line_end", "t.hex", kI0a + LF + kIEnd, {0, 0, 0, -1}},
      {"end_then_empty_line", "t.s", kS1a + CRLF + kS9 + CRLF + CRLF, {63, 3, 1, 0xFC}},
      {"end_then_record", "t.s", kS9 + LF + kS1a + LF, {63, 2, 1, 0xFC}},
      {"I_end_then_record", "t.hex", kIEnd + CRLF + kI0a + CRLF, {63, 2, 1, -1}},
      {"last_record_without_line_end", "t.s", kS1a + LF + kS1b, {62, 2, 43, SAux(kS1b)}},
      {"lone_CR_inside", "t.s", kS1a + "\r" + kS1b + LF, {62, 1, 43, SAux(kS1a)}},
      {"lone_CR_at_end_of_file", "t.s", kS1a + "\r", {62, 1, 43, SAux(kS1a)}},
      {"LF_CR", "t.s", kS1a + "\n\r" + kS1b + LF, {21, 2, 1, SAux(kS1a)}},
      {"trailing_space", "t.s", kS1a + " " + LF, {62, 1, 43, SAux(kS1a)}},
      {"I_trailing_space", "t.hex", kI0a + " " + CRLF, {62, 1, 44, IAux(kI0a)}},
      {"Ctrl_Z_after_data_record", "t.s", kS1a + Z + "x", {62, 1, 43, SAux(kS1a)}},
      {"Ctrl_Z_after_end_and_CR", "t.s", kS9 + "\r" + Z, {62, 1, 11, 0xFC}},
  };
}

class RecordRules : public CheckerTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RecordRules, GivesResultAndOutputs) {
  const Case& c = GetParam();
  // Writes content under the row's file name and checks that file; the fixture's Out1 and Out2
  // then give its two outputs.
  const Outcome got = CheckFile(Write(c.file, c.content));
  EXPECT_EQ(got, c.expect);
  const std::string out1 = c.out1                 ? *c.out1
                           : c.expect.result == 0 ? c.content
                                                  : FirstLines(c.content, c.expect.line - 1);
  EXPECT_EQ(Out1(), out1);
  EXPECT_EQ(Out2(), c.out2.value_or(""));
}

// Uses each row's name as the instance suffix, for example
// Cases/RecordRules.GivesResultAndOutputs/S0_header.
INSTANTIATE_TEST_SUITE_P(Cases, RecordRules, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace checker_test
