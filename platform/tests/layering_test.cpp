// The bottom layers depend on nothing above them: the OS layer on nothing of
// the program, the simulated programmer on the OS layer only (its reading of
// the device must not borrow the program's), the checker on nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();

// The folders a folder's own sources name in their quoted includes, one
// entry per include that reaches outside the allowed set.
std::vector<std::string> Foreign_Includes(const std::string& folder,
                                          const std::set<std::string>& allowed) {
  std::vector<std::string> found;
  for (const fs::directory_entry& e : fs::directory_iterator(kRoot / folder)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      const std::string mark = "#include \"";
      if (line.rfind(mark, 0) != 0) continue;
      const std::string target =
          line.substr(mark.size(), line.find('"', mark.size()) - mark.size());
      const std::string top = target.substr(0, target.find('/'));
      if (!allowed.contains(top)) found.push_back(e.path().filename().string() + ": " + target);
    }
  }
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
    EXPECT_EQ(Foreign_Includes(c.folder, c.allowed), std::vector<std::string>());
  }
}

}  // namespace
