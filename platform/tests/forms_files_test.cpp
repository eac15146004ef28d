// Drive, folder and file list boxes on a real temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "tests/support/sample_form.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::SampleForm;
using Names = std::vector<std::string>;

// tmp/ a.prm B.PRM c.hex d.s notes.txt .hidden.prm prm.dir/ Zed/ alpha/
class FileListsTest : public ::testing::Test {
 protected:
  // Makes a fresh folder per test with mkdtemp, which rewrites the XXXXXX of the template in place
  // and so needs the writable string; then builds the tree shown above and points both lists at
  // it, clearing the log so those path changes don't count.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "forms_files_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    for (const char* name : {"a.prm", "B.PRM", "c.hex", "d.s", "notes.txt", ".hidden.prm"})
      std::ofstream(fs::path(dir) / name) << "x";
    for (const char* name : {"prm.dir", "Zed", "alpha"}) fs::create_directory(fs::path(dir) / name);
    f.File1.SetPath(dir);
    f.Dir1.SetPath(dir);
    f.log.clear();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Reads File1's entries in list order, so comparisons check the order too.
  Names Files() {
    Names names;
    for (int i = 0; i < f.File1.ListCount(); ++i) names.push_back(f.File1.List(i));
    return names;
  }

  std::string dir;
  std::unique_ptr<EventLoop> loop = EventLoop::CreateVirtual();
  ScriptedMessageBoxes boxes;
  FormRegistry forms{*loop, boxes};
  SampleForm& f = forms.Get<SampleForm>();
};

struct PatternCase {
  const char* name;
  const char* pattern;
  Names files;
};

// Failure messages name the parameter by its pattern.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.pattern; }

class FilePatternTest : public FileListsTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(FilePatternTest, ListsTheMatchingFilesOnly) {
  f.File1.SetPattern(GetParam().pattern);
  EXPECT_EQ(Files(), GetParam().files);
}

// Entries come sorted without regard to case ("a.prm" before "B.PRM"), the match ignores case, and
// folders and names starting with a dot never appear, even under "*.*". Blanks around each
// ";"-separated pattern are dropped, and "?" stands for exactly one character.
const PatternCase kPatternCases[] = {
    {"OneExtensionAnyCase", "*.prm", {"a.prm", "B.PRM"}},
    {"SeveralPatterns", "*.prm;*.hex;*.s", {"a.prm", "B.PRM", "c.hex", "d.s"}},
    {"BlanksAroundPatterns", " *.hex ; *.s", {"c.hex", "d.s"}},
    {"StarDotStarTakesAll", "*.*", {"a.prm", "B.PRM", "c.hex", "d.s", "notes.txt"}},
    {"QuestionMarkIsOneCharacter", "?.s", {"d.s"}},
    {"QuestionMarkNeedsACharacter", "??.s", {}},
    {"NoMatch", "*.cm", {}},
};

INSTANTIATE_TEST_SUITE_P(Files, FilePatternTest, ::testing::ValuesIn(kPatternCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileListsTest, PathAndPatternChangesRereadAndClearTheSelection) {
  f.File1.SetPattern("*.prm");
  f.File1.SetListIndex(1);
  EXPECT_EQ(f.File1.FileName(), "B.PRM");
  std::ofstream(fs::path(dir) / "e.prm") << "x";
  // Setting the same pattern rereads the folder and drops the selection but logs no second
  // PatternChange.
  f.File1.SetPattern("*.prm");  // same pattern: reread, no event
  EXPECT_EQ(Files(), (Names{"a.prm", "B.PRM", "e.prm"}));
  EXPECT_EQ(f.File1.FileName(), "");
  // The empty subfolder gives an empty list; a missing folder throws and leaves Path as it was.
  f.File1.SetPath(dir + "/alpha");
  EXPECT_EQ(f.File1.ListCount(), 0);
  EXPECT_EQ(f.log, (Names{"File1_PatternChange", "File1_Click", "File1_PathChange"}));
  EXPECT_THROW(f.File1.SetPath(dir + "/missing"), ControlError);
  EXPECT_EQ(f.File1.Path(), dir + "/alpha");
}

TEST_F(FileListsTest, OperatorPicksAFile) {
  f.File1.SetPattern("*.hex;*.s");
  f.Show();
  f.log.clear();
  f.File1.UserSelect(1);
  // The double click selects entry 0, raising Click before DblClick.
  f.File1.UserDblClick(0);
  EXPECT_EQ(f.File1.FileName(), "c.hex");
  EXPECT_EQ(f.log, (Names{"File1_Click", "File1_Click", "File1_DblClick"}));
}

TEST_F(FileListsTest, FolderListShowsSubFoldersAndAncestors) {
  // Entries 0..2 are the subfolders in case-blind order; -1 is the folder itself and -2 its
  // parent, and at the root -2 reads "".
  EXPECT_EQ(f.Dir1.ListCount(), 3);
  EXPECT_EQ(f.Dir1.List(0), dir + "/alpha");
  EXPECT_EQ(f.Dir1.List(1), dir + "/prm.dir");
  EXPECT_EQ(f.Dir1.List(2), dir + "/Zed");
  EXPECT_EQ(f.Dir1.List(-1), dir);
  EXPECT_EQ(f.Dir1.List(-2), fs::path(dir).parent_path().string());
  EXPECT_EQ(f.Dir1.List(3), "");

  // Paths are normalized: ".." and a trailing slash are resolved, and a relative path is taken
  // from the current folder, so ".." from Zed returns to dir.
  f.Dir1.SetPath(dir + "/alpha/../Zed/");
  EXPECT_EQ(f.Dir1.Path(), dir + "/Zed");
  f.Dir1.SetPath("..");
  EXPECT_EQ(f.Dir1.Path(), dir);
  f.Dir1.SetPath(dir);  // no change, no event
  EXPECT_EQ(f.log, (Names{"Dir1_Change", "Dir1_Change"}));
  EXPECT_THROW(f.Dir1.SetPath(dir + "/a.prm"), ControlError);

  f.Dir1.SetPath("/");
  EXPECT_EQ(f.Dir1.List(-1), "/");
  EXPECT_EQ(f.Dir1.List(-2), "");
}

TEST_F(FileListsTest, OperatorOpensAFolder) {
  f.Show();
  f.log.clear();
  // A single click only selects; opening a folder changes the path and resets the selection to -1,
  // logging Change without another Click.
  f.Dir1.UserClick(2);
  EXPECT_EQ(f.Dir1.ListIndex(), 2);
  f.Dir1.UserOpen(2);
  EXPECT_EQ(f.Dir1.Path(), dir + "/Zed");
  EXPECT_EQ(f.Dir1.ListIndex(), -1);
  EXPECT_EQ(f.log, (Names{"Dir1_Click", "Dir1_Change"}));
}

TEST_F(FileListsTest, DriveListHoldsTheRootOnly) {
  EXPECT_EQ(f.Drive1.Drive(), "/");
  EXPECT_EQ(f.Drive1.ListCount(), 1);
  EXPECT_EQ(f.Drive1.List(0), "/");
  // Only "/" is listed; setting it again fires nothing, and any other drive throws.
  f.Drive1.SetDrive("/");
  EXPECT_THROW(f.Drive1.SetDrive("c:"), ControlError);
  EXPECT_TRUE(f.log.empty());
}

}  // namespace
}  // namespace platform
