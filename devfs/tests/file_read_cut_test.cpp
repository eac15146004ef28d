// A device file read back into a host file ("UC21") that a break cuts, as
// its command has just gone out or as the rest of the file reaches the host
// unread: the read fails and the host file stays as it was, whatever of the
// file had arrived; the reset after the cut passes over the file's bytes,
// whatever they read as, acknowledges only the answer's own end mark and
// resets the device as it would an idle one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/claim.h"
#include "common/state.h"
#include "devfs/folders.h"
#include "devfs/tests/folder_bench.h"
#include "devsim/trace.h"
#include "tests/support/file_bytes.h"
#include "tests/support/read_cut.h"

namespace devfs {
namespace file_read_cut {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadCutAt;
using testsupport::ReadCutRow;

class FileReadCut : public foldertest::FolderBench {
 protected:
  // Where what the device takes from now on starts in HostBytes().
  std::size_t Mark() {
    RunFor(10);
    return HostBytes().size();
  }
  std::string Sent_Since(std::size_t mark) {
    RunFor(10);
    return HostBytes().substr(mark);
  }
  // The link's reset as it goes to an idle device.
  std::string Reset() {
    const std::size_t mark = Mark();
    EXPECT_EQ(app->link().Reset_ESC(), 1);
    return Sent_Since(mark);
  }
};

TEST_F(FileReadCut, CutReadKeepsTheHostFileAndTheResetPassesOverTheFile) {
  const ReadCutRow rows[] = {
      {"as its command went out", ReadCutAt::kCommandSent, 3000, 0},
      {"as the file's rest arrived unread", ReadCutAt::kRestArrived, 3000, 1000},
      {"as the rest of a long file arrived unread", ReadCutAt::kRestArrived, 200000, 100000},
  };
  const fs::path folder = dir.path() / "host";
  fs::create_directories(folder);
  const fs::path host = folder / "NOTE.TXT";
  const std::string command = devsim::Trace::Escape("UC21:\\Q\\NOTE.TXT\rU\r");
  for (const ReadCutRow& row : rows) {
    SCOPED_TRACE(std::string("cut ") + row.when + ", " + std::to_string(row.size) + " bytes");
    StartTree();
    ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
    const std::string bytes = testsupport::MarkedBytes(row.size);
    devsim::FileSystem::Child(*device->state().files.Folder({"Q"}), "NOTE.TXT")
        ->bytes.assign(bytes.begin(), bytes.end());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << "EARLIER";
    const std::string reset = Reset();
    if (row.rest_from > 0)
      device->Inject(
          devsim::ReplyFault{"UC21", row.rest_from, devsim::ReplyFault::Action::kSplit, 3000});
    const std::size_t mark = Mark();
    bool ok = true;
    {
      testsupport::ReadCut cut(*loop, app->link(), state(), row.at);
      // A client's read: its claim's release runs the reset after the cut.
      common::OpClaim claim(state(), common::op::file_fullpath_upload);
      ok = folders().UC21_Exec(host.string(), ":\\Q\\NOTE.TXT");
      EXPECT_TRUE(cut.done());
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(testsupport::ReadAll(host) == "EARLIER") << "the host file was replaced";
    // The read's own reset and command, the "@" of the answer's end mark
    // behind the file, and the reset after the cut.
    EXPECT_EQ(Sent_Since(mark), reset + command + "@" + reset);
    EXPECT_TRUE(device->protocol_errors().empty())
        << ::testing::PrintToString(device->protocol_errors());
  }
}

}  // namespace
}  // namespace file_read_cut
}  // namespace devfs
