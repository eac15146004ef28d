// The writers of a stored host file and of a device file read back pass the
// link's one send path: once the program is ending or their operation was
// cut (in a wait served while they run), nothing of theirs reaches the
// device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "devfs/folders.h"
#include "devfs/tests/folder_bench.h"
#include "hostfile/host_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/halt.h"
#include "tests/support/trace_trigger.h"

namespace devfs {
namespace {

namespace fs = std::filesystem;

using testsupport::Halt;
using testsupport::Name;

class SendPathTest : public foldertest::FolderBench {
 protected:
  // A fresh program and device for each row.
  void Begin() {
    if (device) device->SetTrace(nullptr);
    service.reset();
    host.reset();
    StartTree();
    host = std::make_unique<hostfile::HostFile>(*app);
    service->Use_Host_File(*host);
    fs::create_directories(folder);
    device->SetTrace(&watch.trace());
  }
  ~SendPathTest() override {
    if (device) device->SetTrace(nullptr);
    service.reset();
    host.reset();
  }
  // What a break or the program's end leaves, served in one of the writer's
  // waits: the claim stays with the operation.
  void Stop_Now(Halt how) { testsupport::Halt_Now(state(), how); }

  testsupport::TraceTrigger watch{*loop};
  fs::path folder = dir.path() / "host";
  std::unique_ptr<hostfile::HostFile> host;
};

// The stored file's blocks: of a file of 5000 "Q", at most the block that
// was on its way when the device saw the first reaches it.
TEST_F(SendPathTest, StoredFilesBlocksStopAtTheBlockUnderWay) {
  for (Halt how : {Halt::kEnding, Halt::kCut}) {
    SCOPED_TRACE(Name(how));
    Begin();
    testsupport::WriteAll(folder / "Q.BIN", std::string(5000, 'Q'));
    const std::size_t from = watch.Host().size();
    watch.When_Sent("Q", [&] { Stop_Now(how); });
    state().Exec_Code = common::op::file_fullpath_download;
    EXPECT_FALSE(folders().UC20_Exec((folder / "Q.BIN").string(), ":\\Q\\Q.BIN"));
    RunFor(2000);
    ASSERT_TRUE(watch.Fired());
    const std::string sent = watch.Host().substr(from);
    EXPECT_LE(std::count(sent.begin(), sent.end(), 'Q'), 1024);
    state().Exec_Code = 0;
  }
}

// The read-back's command goes after the handshake: a break during the
// handshake lets the handshake end (it is the cut operation's reset), but
// the command stays home; so does it once the program ends as the handshake
// takes its last step.
TEST_F(SendPathTest, ReadBacksCommandStaysHome) {
  for (Halt how : {Halt::kEnding, Halt::kCut}) {
    SCOPED_TRACE(Name(how));
    Begin();
    watch.When_Sent(how == Halt::kCut ? "\x1b" : "}", [&] { Stop_Now(how); });
    state().Exec_Code = common::op::file_fullpath_upload;
    EXPECT_FALSE(folders().UC21_Exec((folder / "BACK.TXT").string(), ":\\Q\\NOTE.TXT"));
    RunFor(2000);
    ASSERT_TRUE(watch.Fired());
    EXPECT_EQ(watch.After().find("UC21"), std::string::npos) << watch.Text();
    EXPECT_FALSE(fs::exists(folder / "BACK.TXT"));
    state().Exec_Code = 0;
  }
}

}  // namespace
}  // namespace devfs
