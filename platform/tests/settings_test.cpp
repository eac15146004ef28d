/*
 * Checks the settings store and the per-user folder helpers against a fresh temporary folder for
 * each test. SettingsStore keeps section/key/value strings in a registry.ini inside the folder it
 * is given, and saves through an atomic write whose commit a hook can stop. The folder helpers
 * choose the per-user path from an environment lookup, copy the shipped files into it, and create
 * files exclusively or under unique names. They also write files atomically with mode rules, and
 * track files the process still holds so that a normal end or an ending signal removes them. Most
 * checks read files back as raw bytes, so exact layout and leftover files both count.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/userdir.h"
#include "tests/support/file_bytes.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test its own empty folder and removes it with everything inside once the
// test ends.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the trailing XXXXXX in place, so the template is passed through data() and
    // dir is set only after the call succeeds.
    std::string tmpl = (fs::temp_directory_path() / "settings_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  // The error code is ignored, so callers compare only the bytes that came back.
  static std::string Read(const fs::path& p) {
    std::string bytes;
    std::error_code ec;
    ReadFileBytes(p, &bytes, ec);
    return bytes;
  }
  // Writes through the same atomic path the code under test uses, with default options, and stops
  // the test with the error text on failure.
  static void Write(const fs::path& p, const std::string& bytes) {
    std::error_code ec;
    ASSERT_TRUE(WriteFileAtomic(p, bytes, ec)) << ec.message();
  }
  // Counts only the folder's top-level entries, without recursing, so a stray temporary file
  // beside a target raises the count by one.
  static int Entries(const fs::path& d) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(d)) ++n;
    return n;
  }

  fs::path dir;
};

using SettingsStoreTest = TempDirTest;

// A store whose folder does not exist yet answers with the given default, or with an empty string
// when none is given, and a read alone must not create the folder.
TEST_F(SettingsStoreTest, MissingValuesTakeTheirDefaults) {
  SettingsStore reg(dir / "user");
  EXPECT_EQ(reg.GetSetting("Basic", "Start_Mode", "true"), "true");
  EXPECT_EQ(reg.GetSetting("Dir", "func41_file"), "");
  EXPECT_FALSE(fs::exists(dir / "user")) << "reading creates nothing";
}

// The values hold blanks at both ends, tabs, literal escapes, line breaks that spell a section
// header, separators, and multibyte bytes whose trail byte is a backslash; each must come back
// byte for byte.
TEST_F(SettingsStoreTest, EveryValueComesBackAsStored) {
  SettingsStore reg(dir / "user");
  const std::string values[] = {
      "",
      "4096",
      " leading and trailing blanks ",
      "tab\tinside",
      "/home/op/data files/a.hex",
      "back\\slash and \\x41 literally",
      "line\nbreak\r\n[Basic]\nStart_Mode=False",
      "key=value;comment",
      "\x83\x5c\x83\x74",  // code page 932 bytes with a "\" trail byte
      "\\",
  };
  // All ten keys k0..k9 are written before any is read, so a later save must not disturb an
  // earlier key.
  int n = 0;
  for (const auto& v : values) ASSERT_TRUE(reg.SaveSetting("Dir", "k" + std::to_string(n++), v));
  n = 0;
  for (const auto& v : values) EXPECT_EQ(reg.GetSetting("Dir", "k" + std::to_string(n++)), v);
  // The value that spells "[Basic]\nStart_Mode=False" must not have become a real section, so the
  // default still comes back.
  EXPECT_EQ(reg.GetSetting("Basic", "Start_Mode", "true"), "true") << "no injected section";
}

// Names match case-insensitively: "timeout"/"dev" overwrite TIMEOUT/DEV and keep the first
// spelling. Sections appear in order of first use, keys in order of first insert, with a blank
// line between sections and LF endings.
TEST_F(SettingsStoreTest, OneIniSectionPerSettingsSection) {
  SettingsStore reg(dir);
  ASSERT_TRUE(reg.SaveSetting("TIMEOUT", "DEV", "15"));
  ASSERT_TRUE(reg.SaveSetting("IP", "IP1", "10.0.0.1"));
  ASSERT_TRUE(reg.SaveSetting("TIMEOUT", "FUNC", "5"));
  ASSERT_TRUE(reg.SaveSetting("timeout", "dev", "20"));
  EXPECT_EQ(reg.file(), dir / "registry.ini");
  EXPECT_EQ(Read(reg.file()), "[TIMEOUT]\nDEV=20\nFUNC=5\n\n[IP]\nIP1=10.0.0.1\n");
}

// A hand-edited file with CRLF endings and blanks around key and value reads back trimmed and
// matches a differently cased lookup; backslashes in such a value stay literal.
TEST_F(SettingsStoreTest, HandWrittenValuesReadAsTyped) {
  Write(dir / "registry.ini",
        "[Basic]\r\n Start_Mode = False \r\n[Dir]\r\nfunc41_file=C:\\temp\\x\r\n");
  SettingsStore reg(dir);
  EXPECT_EQ(reg.GetSetting("BASIC", "start_mode"), "False");
  EXPECT_EQ(reg.GetSetting("Dir", "func41_file"), "C:\\temp\\x");
}

// Two stores on one folder see each other's saves, so neither may answer from a copy taken before
// the other wrote; a store on another folder sees none of it.
TEST_F(SettingsStoreTest, StoresSideBySideSeeTheSameFolderOnly) {
  SettingsStore a(dir / "one"), b(dir / "one"), c(dir / "two");
  ASSERT_TRUE(a.SaveSetting("IP", "IP1", "1.1.1.1"));
  ASSERT_TRUE(c.SaveSetting("IP", "IP1", "2.2.2.2"));
  EXPECT_EQ(b.GetSetting("IP", "IP1"), "1.1.1.1");
  ASSERT_TRUE(b.SaveSetting("IP", "IP2", "3.3.3.3"));
  EXPECT_EQ(a.GetSetting("IP", "IP2"), "3.3.3.3");
  EXPECT_EQ(a.GetSetting("IP", "IP1"), "1.1.1.1");
  EXPECT_EQ(c.GetSetting("IP", "IP2"), "");
}

// before_commit receives the temporary file once the new content is complete and before it
// replaces the target; returning false stands for a crash at that point.
TEST_F(SettingsStoreTest, AWriteInterruptedBeforeItsRenameLeavesTheOldFile) {
  SettingsStore reg(dir);
  ASSERT_TRUE(reg.SaveSetting("TIMEOUT", "DEV", "15"));
  const std::string before = Read(reg.file());
  std::string seen;
  reg.before_commit = [&](const fs::path& tmp) {
    seen = Read(tmp);  // the new content is complete at this point
    return false;      // and the process "dies" here
  };
  EXPECT_FALSE(reg.SaveSetting("TIMEOUT", "DEV", "300"));
  EXPECT_NE(seen.find("DEV=300"), std::string::npos);
  EXPECT_EQ(Read(reg.file()), before);
  EXPECT_EQ(reg.GetSetting("TIMEOUT", "DEV"), "15");
  // Only registry.ini is left, so the failed save also removed its temporary file.
  EXPECT_EQ(Entries(dir), 1) << "the abandoned temporary file is removed";

  // With the hook cleared, the same save commits normally.
  reg.before_commit = nullptr;
  EXPECT_TRUE(reg.SaveSetting("TIMEOUT", "DEV", "300"));
  EXPECT_EQ(reg.GetSetting("TIMEOUT", "DEV"), "300");
}

// A ']' or '=' in a name, a line break, or an empty section could not be read back as the same
// name, so each save is refused and the file is left as it was.
TEST_F(SettingsStoreTest, UnusableNamesAreRefused) {
  SettingsStore reg(dir);
  ASSERT_TRUE(reg.SaveSetting("Basic", "DEBUG", "0"));
  const std::string before = Read(reg.file());
  EXPECT_FALSE(reg.SaveSetting("Ba]sic", "DEBUG", "1"));
  EXPECT_FALSE(reg.SaveSetting("Basic", "DE=BUG", "1"));
  EXPECT_FALSE(reg.SaveSetting("Basic", "DEBUG\n[X]", "1"));
  EXPECT_FALSE(reg.SaveSetting("", "DEBUG", "1"));
  EXPECT_EQ(Read(reg.file()), before);
}

// A newly created settings file is 0600; after a chmod to 0640 a later save keeps 0640, so the
// replacement takes the old file's mode.
TEST_F(SettingsStoreTest, KeepsTheFilesPermissions) {
  SettingsStore reg(dir);
  ASSERT_TRUE(reg.SaveSetting("Basic", "DEBUG", "0"));
  struct stat st {};
  ASSERT_EQ(stat(reg.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new settings file is private";
  ASSERT_EQ(chmod(reg.file().c_str(), 0640), 0);
  ASSERT_TRUE(reg.SaveSetting("Basic", "DEBUG", "1"));
  ASSERT_EQ(stat(reg.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// --- the per-user folder -------------------------------------------------

using UserDirTest = TempDirTest;

// UserDirPath takes a lookup function rather than the process environment, so each case supplies
// its own variables: the program's own variable is used as is when non-empty, then an absolute
// XDG_CONFIG_HOME plus the folder name, then HOME/.config plus the folder name.
TEST(UserDirPathTest, FollowsTheVariablesInOrder) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    const char* expect;
  } cases[] = {
      {{{"MOVRA_REMOTE_HOME", "/r"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/r"},
      {{{"MOVRA_REMOTE_HOME", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/movra-remote"},
      {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/movra-remote"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/movra-remote"},
      {{{"XDG_CONFIG_HOME", "rel/dir"}, {"HOME", "/h"}}, "/h/.config/movra-remote"},
      {{{"HOME", "/h"}}, "/h/.config/movra-remote"},
  };
  for (const auto& c : cases) {
    // Returns nullopt for a name missing from the map, so "unset" and "set but empty" are distinct
    // cases.
    auto env = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(UserDirPath(env), fs::path(c.expect));
  }
  // Without HOME the account's own home folder serves.
  auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  // The fallback depends on the account running the test, so only its shape is checked: an
  // absolute path ending in the folder name.
  fs::path fallback = UserDirPath(none);
  EXPECT_EQ(fallback.filename(), "movra-remote");
  EXPECT_TRUE(fallback.is_absolute());
}

// The user folder and its missing parent "cfg" are created, the folder gets mode 0700, and each
// shipped file is copied byte for byte; exactly two entries means nothing else was added.
TEST_F(UserDirTest, FirstStartCreatesTheFolderAndCopiesTheShippedFiles) {
  fs::path prog = dir / "prog";
  fs::create_directories(prog);
  Write(prog / "Remote.ini", "[TARGET_ADDRESS]\r\nTARGET_ADDRESS_COMM=2\r\n");
  Write(prog / "remote2.ini", "groups\r\n");
  fs::path user = dir / "cfg" / "movra-remote";
  std::error_code ec;
  ASSERT_TRUE(PrepareUserDir(user, prog, ec)) << ec.message();
  struct stat st {};
  ASSERT_EQ(stat(user.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Read(user / "Remote.ini"), Read(prog / "Remote.ini"));
  EXPECT_EQ(Read(user / "remote2.ini"), "groups\r\n");
  EXPECT_EQ(Entries(user), 2);
}

// A file already in the user folder is kept, even though the shipped copy differs.
TEST_F(UserDirTest, LaterStartsKeepTheUsersFiles) {
  fs::path prog = dir / "prog";
  fs::path user = dir / "user";
  fs::create_directories(prog);
  fs::create_directories(user);
  Write(prog / "Remote.ini", "shipped\n");
  Write(prog / "remote2.ini", "shipped2\n");
  Write(user / "Remote.ini", "edited by the program\n");
  std::error_code ec;
  ASSERT_TRUE(PrepareUserDir(user, prog, ec)) << ec.message();
  EXPECT_EQ(Read(user / "Remote.ini"), "edited by the program\n");
  EXPECT_EQ(Read(user / "remote2.ini"), "shipped2\n") << "only the missing file is copied";
}

// A program folder that does not exist is not an error; the user folder is still created, and it
// stays empty.
TEST_F(UserDirTest, MissingShippedFilesAreSkipped) {
  fs::path user = dir / "user";
  std::error_code ec;
  ASSERT_TRUE(PrepareUserDir(user, dir / "no-such-prog", ec)) << ec.message();
  EXPECT_TRUE(fs::is_directory(user));
  EXPECT_EQ(Entries(user), 0);
}

// OpenExclusive refuses an existing name with file_exists and does not follow a symlink, so a
// dangling link never creates its target "victim".
TEST_F(UserDirTest, ExclusiveCreationNeverOpensAnExistingName) {
  std::error_code ec;
  int fd = OpenExclusive(dir / "a.tmp", ec);
  ASSERT_GE(fd, 0) << ec.message();
  close(fd);
  EXPECT_EQ(OpenExclusive(dir / "a.tmp", ec), -1);
  EXPECT_EQ(ec, std::errc::file_exists);
  // A planted link must not redirect the write, even when it dangles.
  fs::create_symlink(dir / "victim", dir / "b.tmp");
  EXPECT_EQ(OpenExclusive(dir / "b.tmp", ec), -1);
  EXPECT_FALSE(fs::exists(dir / "victim"));

  fs::path made;
  // CreateUniqueFile makes a new file in the given folder and reports its path; rfind with
  // position 0 checks that the name starts with "chk".
  fd = CreateUniqueFile(dir, "chk", &made, ec);
  ASSERT_GE(fd, 0) << ec.message();
  close(fd);
  EXPECT_EQ(made.parent_path(), dir);
  EXPECT_EQ(made.filename().string().rfind("chk", 0), 0u);
}

// With replace set to false an existing target is refused with file_exists, its content kept and
// no temporary file left; a new name is written normally.
TEST_F(UserDirTest, AtomicWriteCanRefuseToReplace) {
  Write(dir / "f", "old");
  AtomicWriteOptions once;
  once.replace = false;
  std::error_code ec;
  EXPECT_FALSE(WriteFileAtomic(dir / "f", "new", ec, once));
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_EQ(Read(dir / "f"), "old");
  EXPECT_EQ(Entries(dir), 1);
  EXPECT_TRUE(WriteFileAtomic(dir / "g", "new", ec, once)) << ec.message();
  EXPECT_EQ(Read(dir / "g"), "new");
}

// A file made for the user gets what a plain create gives under the umask,
// settings stay private, and a replaced file keeps its permission bits
// whatever the umask, never a set-id or sticky bit; a file beside its target that is never placed
// leaves nothing.
TEST_F(UserDirTest, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
  using testsupport::ModeOf;
  // Each case from test support pairs a umask with the mode a plain create gets under it;
  // ScopedUmask puts the previous mask back at the end of each pass.
  for (const testsupport::UmaskCase& c : testsupport::kUmaskCases) {
    SCOPED_TRACE(c.mask);
    testsupport::ScopedUmask mask(c.mask);
    EXPECT_EQ(static_cast<int>(NewFileMode()), c.new_mode);
    std::error_code ec;
    AtomicWriteOptions user;
    // With new_mode from NewFileMode a new file follows the umask, while default options, as the
    // settings path uses, give 0600 whatever the mask.
    user.new_mode = NewFileMode();
    const fs::path made = dir / ("user" + std::to_string(c.mask));
    ASSERT_TRUE(WriteFileAtomic(made, "new", ec, user)) << ec.message();
    EXPECT_EQ(ModeOf(made), c.new_mode);
    const fs::path settings = dir / ("settings" + std::to_string(c.mask));
    ASSERT_TRUE(WriteFileAtomic(settings, "new", ec)) << ec.message();
    EXPECT_EQ(ModeOf(settings), 0600);
    // The same user options are used to replace both files, so the resulting mode comes from the
    // table's before/after pairs and not from new_mode.
    for (const fs::path& p : {made, settings}) {
      for (const testsupport::ReplacedModeCase& m : testsupport::kReplacedModeCases) {
        SCOPED_TRACE(::testing::Message() << std::oct << m.before);
        ASSERT_EQ(chmod(p.c_str(), m.before), 0);
        ASSERT_TRUE(WriteFileAtomic(p, "again", ec, user)) << ec.message();
        EXPECT_EQ(ModeOf(p), m.after);
        EXPECT_EQ(Read(p), "again");
      }
    }
  }
  const int before = Entries(dir);
  {
    // A FileBeside that is opened and written but never committed puts exactly one extra entry in
    // the folder, and its destructor removes it without creating the target.
    FileBeside file;
    std::error_code ec;
    ASSERT_TRUE(file.Open(dir / "never", ec)) << ec.message();
    ASSERT_TRUE(file.Write("part", ec));
    EXPECT_EQ(Entries(dir), before + 1);
  }
  EXPECT_EQ(Entries(dir), before);
  EXPECT_FALSE(fs::exists(dir / "never"));
}
// The program's end removes the files it still holds: a file beside its
// target not yet placed, and a held file that is neither placed nor let go.
// A placed file, one let go, and a file another made since under a held
// name all stay.
TEST_F(UserDirTest, TheProgramsEndRemovesOnlyTheFilesItStillHolds) {
  std::error_code ec;
  // Opened and written but never committed, so the program's end must remove its temporary file.
  FileBeside under_way;
  ASSERT_TRUE(under_way.Open(dir / "target", ec)) << ec.message();
  ASSERT_TRUE(under_way.Write("part", ec));
  // Committed with 0644, so the file now sits at "placed" and must stay.
  FileBeside placed;
  ASSERT_TRUE(placed.Open(dir / "placed", ec));
  ASSERT_TRUE(placed.Commit(0644, ec)) << ec.message();
  // Uses EXPECT rather than ASSERT because ASSERT needs a void-returning function and this lambda
  // returns the descriptor.
  auto make = [&](const char* name) {
    const int fd = OpenExclusive(dir / name, ec);
    EXPECT_GE(fd, 0) << ec.message();
    return fd;
  };
  int fd = make("held");
  // The descriptor is closed right after HoldFile, yet the "taken" case below still needs the held
  // file told apart from a newcomer by more than its name.
  HoldFile(fd, dir / "held");
  close(fd);
  fd = make("let-go");
  HoldFile(fd, dir / "let-go");
  close(fd);
  // LetGoFile drops the entry, so this file survives RemoveHeldFiles.
  LetGoFile(dir / "let-go");
  fd = make("taken");
  HoldFile(fd, dir / "taken");
  close(fd);
  // Made while the held one is still there, so it is surely another file.
  Write(dir / "other", "someone else's");
  // Removing the held file and renaming "other" over its name leaves a different file under a held
  // name.
  ASSERT_TRUE(fs::remove(dir / "taken"));
  fs::rename(dir / "other", dir / "taken");

  RemoveHeldFiles();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  // The under-way temporary file and "held" are gone; "target" was never created.
  EXPECT_EQ(left, (std::vector<std::string>{"let-go", "placed", "taken"}));
  EXPECT_EQ(Read(dir / "taken"), "someone else's");
}
// A process ended by a signal that ends it removes the files it holds, a
// file beside its target included, and still ends by that signal.
TEST_F(UserDirTest, AnEndingSignalRemovesTheHeldFilesAndStillEndsTheProcess) {
  // For each signal a child process makes a held file and an uncommitted FileBeside, then pauses;
  // the parent kills it and expects both files gone and a death by that same signal, not a normal
  // exit.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path target = dir / ("target" + std::to_string(sig));
    const fs::path held = dir / ("held" + std::to_string(sig));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit, so it never runs the test framework's exit code or the
    // parent's teardown on the shared folder.
    if (child == 0) {
      RemoveHeldFilesOnEndSignals();
      std::error_code ec;
      FileBeside file;
      const int fd = OpenExclusive(held, ec);
      if (fd < 0 || !file.Open(target, ec) || !file.Write("part", ec)) _exit(1);
      HoldFile(fd, held);
      // The byte on the pipe tells the parent that setup is done; without it the kill could arrive
      // before the files exist.
      if (write(ready[1], "r", 1) != 1) _exit(1);
      for (;;) pause();
    }
    // Closing the parent's copy of the write end means a child that dies early makes the read
    // return 0 and fail, instead of blocking forever.
    close(ready[1]);
    char r = 0;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);
    // The held file plus the FileBeside's temporary file; the target itself does not exist yet.
    EXPECT_EQ(Entries(dir), 2);
    ASSERT_EQ(kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Entries(dir), 0);
  }
}
}  // namespace
}  // namespace platform
