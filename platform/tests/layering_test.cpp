// The bottom layers depend on nothing above them: the OS layer on nothing of
// the program, the simulated programmer on the OS layer only (its reading of
// the device must not borrow the program's), the checker on nothing at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();

// The program folder an include reaches, "" for one outside the program (the
// system's and the libraries' headers). A quoted include is looked up beside
// its file first, as the compiler does; either form names a program folder
// by its first component otherwise.
std::string Included_Folder(const fs::path& root, const fs::path& file, char form,
                            const std::string& target) {
  fs::path reached = fs::path(target).lexically_normal();
  if (form == '"' && fs::exists(file.parent_path() / target))
    reached = (file.parent_path() / target).lexically_normal().lexically_relative(root);
  const std::string top = reached.begin() == reached.end() ? "" : reached.begin()->string();
  if (top == "..") return top;  // out of the tree altogether
  return fs::is_directory(root / top) ? top : "";
}

// Every include of a folder's sources, its sub-folders' included, that
// reaches a program folder outside the allowed set. Sources under a tests/
// folder may also use the shared test fixtures.
std::vector<std::string> Foreign_Includes(const fs::path& root, const std::string& folder,
                                          const std::set<std::string>& allowed) {
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]*)[>"])");
  std::vector<std::string> found;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const fs::path name = e.path().lexically_relative(root / folder);
    std::set<std::string> may = allowed;
    if (std::find(name.begin(), name.end(), fs::path("tests")) != name.end()) may.insert("tests");
    std::ifstream in(e.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, m, include)) continue;
      const std::string top = Included_Folder(root, e.path(), m[1].str()[0], m[2].str());
      if (!top.empty() && !may.contains(top))
        found.push_back(name.string() + ": " + m[0].str().substr(m[0].str().find(m[1].str())));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Layering, BottomFoldersIncludeNothingAboveThem) {
  struct Case {
    const char* folder;
    std::set<std::string> allowed;
  } cases[] = {
      {"platform", {"platform"}},
      {"devsim", {"devsim", "platform"}},
      {"checker", {"checker"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(fs::is_directory(kRoot / c.folder));
    EXPECT_EQ(Foreign_Includes(kRoot, c.folder, c.allowed), std::vector<std::string>());
  }
}

// A small tree with one planted include in each form and place the check
// must see, beside includes it must let pass.
TEST(Layering, EveryIncludeFormAndPlaceIsSeen) {
  const fs::path root = fs::path(testing::TempDir()) / ("layering_" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* dir : {"low/sub/deeper", "low/tests", "common", "tests/support"})
    fs::create_directories(root / dir);
  for (const char* file : {"common/text.h", "low/own.h", "tests/support/fixture.h"})
    std::ofstream(root / file) << "\n";
  auto plant = [&](const char* file, const std::string& text) {
    std::ofstream(root / file) << text;
  };
  plant("low/angle.cpp", "#include <vector>\n#include <common/text.h>\n");
  plant("low/quoted.cpp", "#include \"low/own.h\"\n#include \"common/text.h\"\n");
  plant("low/spaced.h", "#pragma once\n  #  include \"common/text.h\"\n");
  plant("low/tight.cpp", "#include\"common/text.h\"\n");
  plant("low/beside.cpp", "#include \"own.h\"\n#include \"../common/text.h\"\n");
  plant("low/commented.cpp", "// #include \"common/text.h\"\n#include <sys/types.h>\n");
  plant("low/sub/deeper/nested.h", "#include <common/text.h>\n");
  plant("low/tests/own_test.cpp",
        "#include \"tests/support/fixture.h\"\n#include \"common/text.h\"\n");
  plant("low/fixture_use.cpp", "#include \"tests/support/fixture.h\"\n");

  EXPECT_EQ(Foreign_Includes(root, "low", {"low"}),
            (std::vector<std::string>{
                "angle.cpp: <common/text.h>",
                "beside.cpp: \"../common/text.h\"",
                "fixture_use.cpp: \"tests/support/fixture.h\"",
                "quoted.cpp: \"common/text.h\"",
                "spaced.h: \"common/text.h\"",
                "sub/deeper/nested.h: <common/text.h>",
                "tests/own_test.cpp: \"common/text.h\"",
                "tight.cpp: \"common/text.h\"",
            }));
  fs::remove_all(root);
}

}  // namespace
