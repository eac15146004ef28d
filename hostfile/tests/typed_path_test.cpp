// What the operator types into the host-file dialogs as a file: an absolute
// path is taken as it is, a relative one is joined to the dialog's folder
// with one "/", and a name ending in "/" names no file. Also the folder the
// dialogs first open on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "hostfile/tests/dialog_bench.h"
#include "hostfile/tests/save_bench.h"
#include "platform/forms_files.h"

namespace {

namespace fs = std::filesystem;
using dialogbench::ReadAll;
using dialogbench::WriteAll;

// HOME points at a folder of the test's own while it lives.
class HomeAt {
 public:
  // Remembers the previous HOME, if any, creates the folder and points HOME at it; the destructor
  // restores the old value or unsets HOME when there was none.
  explicit HomeAt(const fs::path& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeAt() {
    if (old_)
      setenv("HOME", old_->c_str(), 1);
    else
      unsetenv("HOME");
  }
  // Not copyable, so HOME is restored exactly once.
  HomeAt(const HomeAt&) = delete;
  HomeAt& operator=(const HomeAt&) = delete;

 private:
  std::optional<std::string> old_;
};

class TypedPathTest : public dialogbench::DialogBench {
 public:
  // A folder outside the dialog's own, used as the target of absolute typed paths.
  fs::path elsewhere = dir.path() / "elsewhere";
};

struct SaveCase {
  const char* what;
  std::string typed;
  bool at_root;                    // the dialog's folder is "/"
  std::string written;             // the path the save goes to; "" none
  // Each entry is formatted by Shown as "title: text".
  std::vector<std::string> boxes;  // title: text
};

// Worked with folder "/t/f" and ".HEX": "sub/X.HEX" goes to "/t/f/sub/X.HEX" and "../DATA" to
// "/t/f/../DATA.HEX". The root row drops the leading "/" of elsewhere, so joining it to "/"
// rebuilds the absolute path.
std::vector<SaveCase> SaveCases(const fs::path& folder, const fs::path& elsewhere,
                                const std::string& extension) {
  const std::string e = elsewhere.string();
  return {
      {"absolute", e + "/X" + extension, false, e + "/X" + extension, {}},
      {"absolute without extension", e + "/DATA", false, e + "/DATA" + extension, {}},
      {"absolute over an old file",
       e + "/OLD" + extension,
       false,
       "",
       {"File Save: " + e + "/OLD" + extension + "\rOver Write ?"}},
      {"relative with a folder",
       "sub/X" + extension,
       false,
       (folder / "sub").string() + "/X" + extension,
       {}},
      {"relative from the root", e.substr(1) + "/X" + extension, true, e + "/X" + extension, {}},
      // The extension goes to the name after the last "/", never to "..".
      {"relative with ..", "../DATA", false, folder.string() + "/../DATA" + extension, {}},
      {"a folder", "sub/", false, "", {"File Save: File Name ?"}},
  };
}

std::vector<std::string> Shown(const std::vector<platform::ShownBox>& boxes) {
  std::vector<std::string> t;
  for (const auto& b : boxes) t.push_back(b.title + ": " + b.text);
  return t;
}

TEST_F(TypedPathTest, DataSaveTakesTheTypedPath) {
  Begin();
  // Index 0 gives ".HEX", matching the extension SaveCases builds with.
  app->remote().oFormat.SetListIndex(0);
  fs::create_directories(folder / "sub");
  fs::create_directories(elsewhere);
  WriteAll(elsewhere / "OLD.HEX", "earlier");
  for (const SaveCase& c : SaveCases(folder, elsewhere, ".HEX")) {
    SCOPED_TRACE(c.what);
    calls.clear();
    boxes.shown.clear();
    // Cancel answers any overwrite question, so "OLD.HEX" must keep "earlier" at the end.
    boxes.answers = {platform::kIdCancel};
    hostfile::File& d = Open("FUNC 42");
    if (c.at_root) d.Dir1.SetPath("/");
    d.Text1.SetText(c.typed);
    d.File_RW.UserClick();
    EXPECT_EQ(Shown(boxes.shown), c.boxes);
    if (c.written.empty()) {
      EXPECT_TRUE(calls.empty());
      EXPECT_TRUE(d.IsLoaded());
      d.Unload();
    } else {
      EXPECT_EQ(calls, std::vector<std::string>{"Command_Send5 " + c.written});
    }
  }
  EXPECT_EQ(ReadAll(elsewhere / "OLD.HEX"), "earlier");
}

TEST_F(TypedPathTest, ParameterSaveTakesTheTypedPath) {
  Begin();
  fs::create_directories(folder / "sub");
  fs::create_directories(elsewhere);
  WriteAll(elsewhere / "OLD.PRM", "earlier");
  for (const SaveCase& c : SaveCases(folder, elsewhere, ".PRM")) {
    SCOPED_TRACE(c.what);
    // The earlier output is removed so that the regular-file check proves this click wrote it.
    if (!c.written.empty()) fs::remove(c.written);
    boxes.shown.clear();
    boxes.answers = {platform::kIdCancel};
    app->state().Edit_Mode = 1;  // written offline
    // Opens the dialog in its "HD to Save" mode.
    hostfile::File& d = Open("HD to Save");
    if (c.at_root) d.Dir1.SetPath("/");
    d.Text1.SetText(c.typed);
    d.File_RW.UserClick();
    EXPECT_EQ(Shown(boxes.shown), c.boxes);
    if (c.written.empty()) {
      EXPECT_TRUE(d.IsLoaded());
      d.Unload();
    } else {
      EXPECT_TRUE(fs::is_regular_file(c.written));
      EXPECT_FALSE(d.IsLoaded());
    }
  }
  EXPECT_EQ(ReadAll(elsewhere / "OLD.PRM"), "earlier");
}

TEST_F(TypedPathTest, DialogsFirstOpenInTheHomeFolderElseWhereTheyWereLeft) {
  Begin();
  const HomeAt home(dir.path() / "home");
  common::ProgramState& s = app->state();
  s.Exec_Code = common::op::Window;

  s.Func_Name = "FUNC 42";
  // With the remembered folder empty, the dialog opens in HOME; once the folder is set, it opens
  // there instead.
  s.Dir_Func42.clear();
  hostfile::File& d = host->file();
  d.Show();
  EXPECT_EQ(d.Dir1.Path(), (dir.path() / "home").string());
  EXPECT_EQ(d.File1.Path(), (dir.path() / "home").string());
  d.Unload();
  s.Dir_Func42 = folder.string();
  d.Show();
  EXPECT_EQ(d.Dir1.Path(), folder.string());
  d.Unload();

  for (const char* func : {"FUNC 44", "FUNC B8"}) {
    SCOPED_TRACE(func);
    s.Func_Name = func;
    // Both remembered folders are cleared, so either MovraFile mode must fall back to HOME.
    s.Dir_Func44.clear();
    s.Dir_FuncB8.clear();
    hostfile::MovraFile& m = host->movra_file();
    m.Show();
    EXPECT_EQ(m.Dir1.Path(), (dir.path() / "home").string());
    m.Unload();
  }
}

TEST(StartFolderTest, HomeWhenItIsAFolder) {
  // The process id keeps this folder apart from other runs; it is removed at the end.
  const fs::path base = fs::temp_directory_path() / ("start_folder_" + std::to_string(getpid()));
  {
    const HomeAt home(base);
    EXPECT_EQ(platform::StartFolder(), base.string());
  }
  {
    // A HOME that names no folder leaves the account's own, never a guess.
    const HomeAt home(base);
    // HOME is changed inside the HomeAt scope, so the destructor still restores the value from
    // before.
    setenv("HOME", (base / "gone").c_str(), 1);
    const std::string start = platform::StartFolder();
    EXPECT_NE(start, (base / "gone").string());
    EXPECT_TRUE(fs::is_directory(start));
  }
  fs::remove_all(base);
}

// SaveBench provides a simulated device, whose control module the save reads.
class TypedControlModuleTest : public savebench::SaveBench {};

TEST_F(TypedControlModuleTest, ControlModuleSaveTakesTheTypedPath) {
  Begin();
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(folder / "sub");
  // The device's module bytes, which each written file must hold.
  device->state().area.control_module = savebench::Vec("module bytes");
  WriteAll(elsewhere / "OLD.CM", "earlier");
  struct Case {
    const char* what;
    std::string typed;
    std::string written;  // "" none
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"absolute", (elsewhere / "M1").string(), (elsewhere / "M1.CM").string(), {}},
      {"absolute over an old file",
       (elsewhere / "OLD.CM").string(),
       "",
       {"File Save: " + (elsewhere / "OLD.CM").string() + "\rOver Write ?"}},
      {"relative with a folder", "sub/M2.CM", (folder / "sub" / "M2.CM").string(), {}},
      {"a folder", "sub/", "", {"File Save: File Name ?"}},
  };
  common::ProgramState& s = app->state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    boxes.answers = {platform::kIdCancel};
    // The mode and folder are set again on each pass because the previous pass unloaded its
    // dialogs.
    s.Exec_Code = common::op::Window;
    s.Func_Name = "FUNC 4B";
    s.Dir_Func4B = folder.string();
    hostfile::File& d = host->file();
    d.Show();
    d.Text1.SetText(c.typed);
    d.File_RW.UserClick();
    EXPECT_EQ(Shown(boxes.shown), c.boxes);
    if (!c.written.empty()) {
      EXPECT_EQ(ReadAll(c.written), "module bytes");
    }
    if (d.IsLoaded()) d.Unload();
    // The "FUNC 4B" save hands over to the MovraFile dialog, so that dialog may also be left
    // loaded.
    if (host->movra_file().IsLoaded()) host->movra_file().Unload();
    s.Exec_Code = 0;
  }
  EXPECT_EQ(ReadAll(elsewhere / "OLD.CM"), "earlier");
}

}  // namespace
