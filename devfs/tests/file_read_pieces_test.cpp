// A device file read back into a host file ("UC21") while the device's
// answer reaches the host in pieces cut at seeded places: bytes of the file
// that read as end marks stay data wherever a piece ends, the file arrives
// whole, and the device gets the one "@" of the answer's end mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/state.h"
#include "devfs/folders.h"
#include "devfs/tests/folder_bench.h"
#include "tests/support/file_bytes.h"

namespace devfs {
namespace file_read_pieces {
namespace {

namespace fs = std::filesystem;

class FileReadInPieces : public foldertest::FolderBench {
 protected:
  // file_fullpath_upload's read as a client's call runs it; its status text.
  std::string Read(const fs::path& host, const std::string& device_path) {
    state().Exec_Code = common::op::file_fullpath_upload;
    state().Com_Err_Msg.clear();
    folders().UC21_Exec(host.string(), device_path);
    state().Exec_Code = 0;
    return state().Com_Err_Msg;
  }
};

TEST_F(FileReadInPieces, MarksInsideTheFileStayDataWhereverAPieceEnds) {
  const fs::path folder = dir.path() / "host";
  fs::create_directories(folder);
  for (const std::size_t size : {40u, 1024u, 3000u}) {
    const std::string bytes = testsupport::MarkedBytes(size);
    for (std::uint32_t seed = 0; seed <= 3; ++seed) {
      SCOPED_TRACE(std::to_string(size) + " bytes, pieces of seed " + std::to_string(seed));
      StartTree();
      ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
      devsim::FileSystem::Child(*device->state().files.Folder({"Q"}), "NOTE.TXT")
          ->bytes.assign(bytes.begin(), bytes.end());
      device->config().pieces = seed;
      RunFor(10);
      const std::size_t mark = HostBytes().size();
      const fs::path host = folder / ("NOTE" + std::to_string(seed) + ".TXT");
      EXPECT_EQ(Read(host, ":\\Q\\NOTE.TXT"), "");
      EXPECT_TRUE(testsupport::ReadAll(host) == bytes);
      EXPECT_FALSE(state().D_Pending);
      // The next command goes at once.
      EXPECT_EQ(app->link().Reset_ESC(), 1);
      RunFor(10);
      const std::string sent = HostBytes().substr(mark);
      // Only the answer's own end mark behind the file was acknowledged.
      EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'), 1) << ::testing::PrintToString(sent);
      EXPECT_TRUE(device->protocol_errors().empty())
          << ::testing::PrintToString(device->protocol_errors());
    }
  }
}

}  // namespace
}  // namespace file_read_pieces
}  // namespace devfs
