// Files made by the usual tools from binaries of several sizes, checked as
// they come; and the library's export list.
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "checker/tests/checker_fixture.h"

namespace checker_test {
namespace {

// Returns the tool's path as printed by which, with trailing line ends removed, or an empty string
// when it prints nothing.
std::string Which(const std::string& tool) {
  std::string path;
  if (FILE* p = popen(("which " + tool + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) path += buf;
    pclose(p);
  }
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

// Each size seeds its own linear congruential sequence, so the content is the same on every run
// and differs between sizes; each byte is the top 8 bits of the state.
std::string Binary(std::size_t size) {
  std::string s(size, '\0');
  std::uint32_t x = 0x2545F491u + static_cast<std::uint32_t>(size);
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Splits at LF and drops one CR before it; a final line end adds no empty line, so "A\r\nB\n"
// gives {"A", "B"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    at = end + 1;
  }
  return lines;
}

struct Fault {
  std::int32_t result = 0;  // 0: the file passes
  std::int32_t line = 0;
  std::int32_t pos = 0;
};

struct ToolCase {
  std::string name;
  std::string tool;
  std::string file;                          // its extension may decide the format
  std::string args;                          // {in} and {out} stand for the files
  std::function<Fault(std::size_t)> expect;  // what the file of this size gives
  std::function<bool(std::size_t)> made;     // false where the tool refuses the size
  std::string must_hold_at_70000;            // a record kind the big file has to show
};

std::ostream& operator<<(std::ostream& os, const ToolCase& c) { return os << c.name; }

const Fault kPasses{};
const Fault kType04First{42, 1, 8};  // extended linear address at the top

std::vector<ToolCase> ToolCases() {
  return {
      {"objcopy_ihex", "objcopy", "o.hex", "-I binary -O ihex {in} {out}",
       [](std::size_t) { return kPasses; }, [](std::size_t n) { return n > 0; }, "\n:02000002"},
      {"objcopy_ihex_above_1M", "objcopy", "o.hex",
       "-I binary -O ihex --change-addresses 0x100000 {in} {out}",
       [](std::size_t) { return kType04First; }, [](std::size_t n) { return n > 0; }, ""},
      {"objcopy_srec", "objcopy", "o.s", "-I binary -O srec {in} {out}",
       [](std::size_t) { return kPasses; }, [](std::size_t n) { return n > 0; }, "\nS8"},
      {"objcopy_srec_forceS3", "objcopy", "o.s3", "-I binary -O srec --srec-forceS3 {in} {out}",
       [](std::size_t) { return kPasses; }, [](std::size_t n) { return n > 0; }, "\nS7"},
      {"srec_cat_motorola", "srec_cat", "c.srec", "{in} -binary -o {out} -motorola",
       [](std::size_t) { return kPasses; }, [](std::size_t) { return true; }, "\nS5"},
      {"srec_cat_intel", "srec_cat", "c.hex", "{in} -binary -o {out} -intel",
       [](std::size_t n) { return n == 0 ? kPasses : kType04First; },
       [](std::size_t) { return true; }, ""},
      {"srec_cat_intel_16bit", "srec_cat", "c.ihx",
       "{in} -binary -o {out} -intel --address-length=2", [](std::size_t) { return kPasses; },
       [](std::size_t n) { return n <= 65536; }, ""},
      // One record per byte: the S5 count must match every size, and past
      // 65535 records the tool writes S6, which the checker refuses.
      {"srec_cat_one_byte_records", "srec_cat", "c.mot",
       "{in} -binary -o {out} -motorola -Output_Block_Size=1",
       [](std::size_t n) {
         // With one data record per byte after a header line, the count record falls on line n+2;
         // its type digit at position 2 is refused.
         return n > 65535 ? Fault{22, static_cast<std::int32_t>(n) + 2, 2} : kPasses;
       },
       [](std::size_t) { return true; }, "\nS6"},
  };
}

class RealTools : public CheckerTest,
                  public ::testing::WithParamInterface<std::tuple<ToolCase, std::size_t>> {};

TEST_P(RealTools, CheckedAsTheRulesSay) {
  const auto& [tc, size] = GetParam();
  // A missing tool fails the case instead of skipping it.
  const std::string tool = Which(tc.tool);
  ASSERT_FALSE(tool.empty()) << tc.tool << " is not installed";

  const std::string bin = Write("in.bin", Binary(size));
  const std::string out = Path(tc.file);
  std::string args = tc.args;
  // The paths are put in single quotes before the command goes to the shell.
  args.replace(args.find("{in}"), 4, "'" + bin + "'");
  args.replace(args.find("{out}"), 5, "'" + out + "'");
  const int status = std::system((tool + " " + args + " 2>/dev/null").c_str());
  // For a size the tool refuses only the non-zero exit status is checked.
  if (!tc.made(size)) {
    EXPECT_NE(status, 0) << tc.tool << " was expected to refuse this size";
    return;
  }
  ASSERT_EQ(status, 0) << args;
  const std::string text = Read(out).value_or("");
  const std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  // The leading LF makes the record kind match only at the start of a line.
  if (size == 70000 && !tc.must_hold_at_70000.empty()) {
    ASSERT_NE(text.find(tc.must_hold_at_70000), std::string::npos) << tc.must_hold_at_70000;
  }

  const Fault f = tc.expect(size);
  const Outcome got = CheckFile(out);
  EXPECT_EQ(got.result, f.result);
  EXPECT_EQ(got.line, f.line);
  EXPECT_EQ(got.pos, f.pos);

  // aux: the expected checksum of the last record that was checked whole.
  const std::size_t last = f.result == 0 ? lines.size() : static_cast<std::size_t>(f.line) - 1;
  // The record before the fault line is used because each expected fault lies in the type field,
  // found before any checksum is read; with no line before it aux stays as set by Check.
  if (last == 0) {
    EXPECT_EQ(got.aux, kUnwritten);
  } else {
    const std::string& rec = lines[last - 1];
    EXPECT_EQ(got.aux, rec[0] == ':' ? IAux(rec) : SAux(rec)) << rec;
  }

  if (f.result == 0) {
    EXPECT_EQ(Out1(), text);
    EXPECT_EQ(Out2(), "");
  } else {
    std::size_t end = 0;
    for (std::int32_t i = 1; i < f.line; ++i) end = text.find('\n', end) + 1;
    EXPECT_EQ(Out1(), text.substr(0, end));
  }
}

// Every tool case runs with every size; names join both, as in objcopy_ihex_70000.
INSTANTIATE_TEST_SUITE_P(Sizes, RealTools,
                         ::testing::Combine(::testing::ValuesIn(ToolCases()),
                                            ::testing::Values(0u, 1u, 16u, 1000u, 70000u)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

using ToolFile = CheckerTest;

TEST_F(ToolFile, TailBehindTheEndRecordSplitsAtTheCtrlZ) {
  const std::string tool = Which("objcopy");
  ASSERT_FALSE(tool.empty());
  const std::string bin = Write("in.bin", Binary(5000));
  const std::string out = Path("o.s");
  ASSERT_EQ(std::system((tool + " -I binary -O srec '" + bin + "' '" + out + "'").c_str()), 0);
  const std::string records = Read(out).value_or("");
  // The tail starts with Ctrl-Z and holds text that looks like a record and three NUL bytes, all
  // of which must land unchanged in the second output.
  const std::string tail = std::string("\x1A") + "\r\nignored: S1 zz\r\n" + std::string(3, '\0');
  Write("o.s", records + tail);
  EXPECT_EQ(CheckFile(out), (Outcome{0, 0, 0, SAux(Lines(records).back())}));
  EXPECT_EQ(Out1(), records);
  EXPECT_EQ(Out2(), tail);
}

TEST(CheckerLibrary, ExportsOnlyTheCheck) {
  const std::string nm = Which("nm");
  ASSERT_FALSE(nm.empty());
  std::set<std::string> names;
  // nm prints the defined dynamic symbols, one per line with the name last, so the text after the
  // last space is taken.
  if (FILE* p = popen((nm + " -D --defined-only '" CHECKER_LIB "'").c_str(), "r")) {
    char buf[1024];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
      std::string l = buf;
      while (!l.empty() && l.back() == '\n') l.pop_back();
      names.insert(l.substr(l.rfind(' ') + 1));
    }
    pclose(p);
  }
  // The set must hold exactly the one check function and nothing else.
  EXPECT_EQ(names, std::set<std::string>{QUENBY_S2_FORM_CHK_NAME});
}

}  // namespace
}  // namespace checker_test
