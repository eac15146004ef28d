// Host files written where a path names something else than a plain file:
// a link is written through to where it ends (the link stays a link), and a
// folder, FIFO, socket or device is refused and left as it was, by every
// writer of the platform: the whole-file write, the file beside its target,
// the ini files (Remote.ini) and the settings store, and the append.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ini.h"
#include "platform/settings.h"
#include "platform/userdir.h"
#include "tests/support/file_bytes.h"
#include "tests/support/host_nodes.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::HostNode;
using testsupport::Listing;
using testsupport::ModeOf;
using testsupport::NodeKind;
using testsupport::ReadAll;
using testsupport::WriteAll;

class HostTargetDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "host_target_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    host = dir / "host";
    real = dir / "real";
    fs::create_directories(host);
    fs::create_directories(real);
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  fs::path dir;
  fs::path host;  // where the writers are pointed
  fs::path real;  // where the links end
};

// ------------------------------------------------------------- the check ---

using ResolveHostTargetTest = HostTargetDir;

TEST_F(ResolveHostTargetTest, FollowsLinksToTheirEndAndTellsWhatIsThere) {
  WriteAll(real / "f", "f");
  fs::create_directories(dir / "deep" / "a" / "b");
  WriteAll(dir / "deep" / "a" / "f", "physical");
  ASSERT_EQ(mkfifo((real / "fifo").c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::function<void(const fs::path& p)> make;
    std::error_condition error;  // none: a file may be written
    fs::path end;
    bool exists;
  } cases[] = {
      {"a plain file", [](const fs::path& p) { WriteAll(p, "x"); }, {}, "host/x", true},
      {"nothing yet", [](const fs::path&) {}, {}, "host/x", false},
      {"nothing in a missing folder", [](const fs::path&) {}, std::errc::no_such_file_or_directory,
       "", false},
      {"a link to a file, relative",
       [](const fs::path& p) { fs::create_symlink("../real/f", p); },
       {},
       "real/f",
       true},
      {"a link to a file, absolute",
       [this](const fs::path& p) { fs::create_symlink(real / "f", p); },
       {},
       "real/f",
       true},
      {"a link to a link to a file",
       [this](const fs::path& p) {
         fs::create_symlink("f", real / "via");
         fs::create_symlink(real / "via", p);
       },
       {},
       "real/f",
       true},
      // ".." after a linked folder is that folder's parent, as the kernel
      // reads it, never folded away by name.
      {"a link through a linked folder and \"..\"",
       [this](const fs::path& p) {
         fs::create_symlink(dir / "deep" / "a" / "b", host / "lnk");
         fs::create_symlink("lnk/../f", p);
       },
       {},
       "deep/a/f",
       true},
      {"a dangling link into an existing folder",
       [](const fs::path& p) { fs::create_symlink("../real/new", p); },
       {},
       "real/new",
       false},
      {"a dangling link into a missing folder",
       [](const fs::path& p) { fs::create_symlink("../gone/new", p); },
       std::errc::no_such_file_or_directory, "", false},
      {"a link to a folder", [this](const fs::path& p) { fs::create_symlink(real, p); },
       std::errc::is_a_directory, "", false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, std::errc::is_a_directory,
       "", false},
      {"a link to a FIFO", [this](const fs::path& p) { fs::create_symlink(real / "fifo", p); },
       make_error_code(HostTargetErrc::kFifo).default_error_condition(), "", false},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       make_error_code(HostTargetErrc::kFifo).default_error_condition(), "", false},
      {"a socket", [](const fs::path& p) { ASSERT_TRUE(testsupport::MakeSocket(p)); },
       make_error_code(HostTargetErrc::kSocket).default_error_condition(), "", false},
      {"links in a loop",
       [this](const fs::path& p) {
         fs::create_symlink(host / "x", host / "back");
         fs::create_symlink(host / "back", p);
       },
       std::errc::too_many_symbolic_link_levels, "", false},
      {"a link to itself", [](const fs::path& p) { fs::create_symlink("x", p); },
       std::errc::too_many_symbolic_link_levels, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(host);
    fs::create_directories(host);
    const bool missing_folder = std::string(c.what) == "nothing in a missing folder";
    const fs::path p = missing_folder ? host / "gone" / "x" : host / "x";
    ASSERT_NO_FATAL_FAILURE(c.make(p));
    const std::string kind = NodeKind(p);
    HostTarget end;
    std::error_code ec;
    const bool ok = ResolveHostTarget(p, &end, ec);
    EXPECT_EQ(HostTargetError(p), ec);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(ec.default_error_condition(), c.error) << ec.message();
    } else {
      ASSERT_TRUE(ok) << ec.message();
      EXPECT_EQ(end.exists, c.exists);
      EXPECT_EQ(fs::weakly_canonical(end.path), fs::weakly_canonical(dir / c.end));
    }
    EXPECT_EQ(NodeKind(p), kind);
  }
}

TEST_F(ResolveHostTargetTest, ADeviceIsRefused) {
  if (!testsupport::MakeHostNode(HostNode::kDevice, host / "dev"))
    GTEST_SKIP() << "this process may not make a device node";
  EXPECT_EQ(HostTargetError(host / "dev"), HostTargetErrc::kDevice);
  EXPECT_EQ(NodeKind(host / "dev"), "char device");
}

// ------------------------------------------------------------- writers ---

// One writer of host files: what it writes at p, and what the file at the
// link's end holds afterwards given what it held before ("" none).
struct Writer {
  const char* what;
  const char* name;  // the file's name, as the program names it
  std::function<bool(const fs::path& p)> write;
  std::function<void(const fs::path& end, const std::string& before)> check;
};

std::vector<Writer> Writers() {
  auto whole = [](const fs::path& end, const std::string&) { EXPECT_EQ(ReadAll(end), "new"); };
  return {
      {"the whole-file write", "F.BIN",
       [](const fs::path& p) {
         std::error_code ec;
         AtomicWriteOptions user;
         user.new_mode = NewFileMode();
         return WriteFileAtomic(p, "new", ec, user);
       },
       whole},
      {"the file beside its target", "F.BIN",
       [](const fs::path& p) {
         FileBeside file;
         std::error_code ec;
         return file.Open(p, ec) && file.Write("new", ec) && file.Commit(NewFileMode(), ec);
       },
       whole},
      {"Remote.ini", "Remote.ini",
       [](const fs::path& p) { return WriteIniString("TARGET_ADDRESS", "TARGET_ADDRESS", "h", p); },
       [](const fs::path& end, const std::string& before) {
         EXPECT_EQ(ReadIniString("TARGET_ADDRESS", "TARGET_ADDRESS", "", end), "h");
         if (!before.empty()) {
           EXPECT_EQ(ReadIniString("OLD", "KEY", "", end), "old");
         }
       }},
      {"the settings store", SettingsStore::kFileName,
       [](const fs::path& p) { return SettingsStore(p.parent_path()).SaveSetting("S", "K", "v"); },
       [](const fs::path& end, const std::string& before) {
         EXPECT_EQ(ReadIniString("S", "K", "", end), "v");
         if (!before.empty()) {
           EXPECT_EQ(ReadIniString("OLD", "KEY", "", end), "old");
         }
       }},
      {"the append", "U.LOG",
       [](const fs::path& p) {
         std::error_code ec;
         const int fd = OpenAppend(p, ec);
         if (fd < 0) return false;
         const bool ok = write(fd, "entry", 5) == 5;
         return close(fd) == 0 && ok;
       },
       [](const fs::path& end, const std::string& before) {
         EXPECT_EQ(ReadAll(end), before + "entry");
       }},
  };
}

class HostTargetWriters : public HostTargetDir, public ::testing::WithParamInterface<HostNode> {};

TEST_P(HostTargetWriters, ALinkIsWrittenThroughAndAnyOtherNodeIsLeftAsItWas) {
  const HostNode node = GetParam();
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    fs::remove_all(host);
    fs::remove_all(real);
    fs::create_directories(host);
    fs::create_directories(real);
    testsupport::NodeInTheWay met(node, host / w.name, real / w.name);
    const std::string before = node == HostNode::kLinkToFile ? "[OLD]\r\nKEY=old\r\n" : "";
    if (!met.Make(before))
      GTEST_SKIP() << "this process may not make a " << testsupport::HostNodeName(node);

    if (met.Check(w.write(met.p))) w.check(met.end, before);
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, HostTargetWriters, ::testing::ValuesIn(testsupport::kHostNodes),
                         [](const ::testing::TestParamInfo<HostNode>& i) {
                           return testsupport::HostNodeName(i.param);
                         });

// A file made where a dangling link points is the user's, as a plain create
// makes it; a FIFO put in the file's place while it was written stays, and
// so does nothing of the file.
TEST_F(HostTargetDir, TheFileTakesOnlyAPlainFilesPlace) {
  testsupport::ScopedUmask mask(022);
  fs::create_symlink("../real/new", host / "link");
  std::error_code ec;
  AtomicWriteOptions user;
  user.new_mode = NewFileMode();
  ASSERT_TRUE(WriteFileAtomic(host / "link", "new", ec, user)) << ec.message();
  EXPECT_EQ(ModeOf(real / "new"), 0644);
  EXPECT_EQ(NodeKind(host / "link"), "link to ../real/new");

  FileBeside file;
  ASSERT_TRUE(file.Open(host / "late", ec)) << ec.message();
  ASSERT_TRUE(file.Write("new", ec));
  ASSERT_EQ(mkfifo((host / "late").c_str(), 0644), 0);
  EXPECT_FALSE(file.Commit(NewFileMode(), ec));
  EXPECT_EQ(ec, HostTargetErrc::kFifo);
  file.Discard();
  EXPECT_EQ(NodeKind(host / "late"), "fifo");
  EXPECT_EQ(Listing(host), (std::vector<std::string>{"late", "link"}));
}

// A settings file read where it is a FIFO would wait for a writer that
// never comes: it is refused unopened, as is an append onto one.
TEST_F(HostTargetDir, AFifoIsNeitherReadNorAppendedTo) {
  ASSERT_EQ(mkfifo((host / "Remote.ini").c_str(), 0644), 0);
  std::string bytes;
  std::error_code ec;
  EXPECT_FALSE(ReadFileBytes(host / "Remote.ini", &bytes, ec));
  EXPECT_EQ(ec, HostTargetErrc::kFifo);
  EXPECT_EQ(ReadIniString("A", "B", "def", host / "Remote.ini"), "def");
  // A reader at the other end: the append still does not write into it.
  const int reader = open((host / "Remote.ini").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(OpenAppend(host / "Remote.ini", ec), -1);
  EXPECT_EQ(ec, HostTargetErrc::kFifo);
  char c;
  EXPECT_EQ(read(reader, &c, 1), 0);
  close(reader);
}

}  // namespace
}  // namespace platform
