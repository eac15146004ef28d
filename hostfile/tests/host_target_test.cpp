// A received file placed where the host path names something else than a
// plain file: through a link it lands at the link's end and the link stays;
// a folder, FIFO, socket or device is refused and left as it was, and the
// receive file a write may not follow a link put at its name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hostfile/receive_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/host_nodes.h"
#include "tests/support/link_bench.h"

namespace hostfile {
namespace {

namespace fs = std::filesystem;
using testsupport::HostNode;
using testsupport::ReadAll;
using testsupport::WriteAll;

class ReceivedOntoNodes : public ::testing::TestWithParam<HostNode> {
 protected:
  testsupport::LinkTempDir dir;
  fs::path work = dir.path() / "work";  // the receive file's folder
  fs::path host = dir.path() / "host";
  fs::path real = dir.path() / "real";
};

TEST_P(ReceivedOntoNodes, ALinkIsWrittenThroughAndAnyOtherNodeIsLeftAsItWas) {
  const HostNode node = GetParam();
  const fs::path source = work / "remote1.tmp";
  const struct {
    const char* name;
    std::function<bool(const std::string&)> install;
  } writers[] = {{"Take_Receive_File",
                  [&](const std::string& target) {
                    WriteAll(source, "bytes[C]");
                    return Take_Receive_File(source.string(), 5, target);
                  }},
                 {"Install_Host_File",
                  [&](const std::string& target) {
                    WriteAll(source, "bytes[C]");
                    return Install_Host_File(source.string(), 5, target);
                  }},
                 {"Install_Host_Bytes",
                  [](const std::string& target) { return Install_Host_Bytes("bytes", target); }}};
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    for (const fs::path& f : {work, host, real}) {
      fs::remove_all(f);
      fs::create_directories(f);
    }
    testsupport::NodeInTheWay met(node, host / "F.BIN", real / "F.BIN");
    if (!met.Make("the user's older file"))
      GTEST_SKIP() << "this process may not make a " << testsupport::HostNodeName(node);

    if (met.Check(w.install(met.p.string()))) {
      EXPECT_EQ(ReadAll(met.end), "bytes");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, ReceivedOntoNodes, ::testing::ValuesIn(testsupport::kHostNodes),
                         [](const ::testing::TestParamInfo<HostNode>& i) {
                           return testsupport::HostNodeName(i.param);
                         });

// The check a road asks before its first exchange gives the same answer.
TEST(HostTargetCheck, APathNamingNoPlainFileIsRefused) {
  testsupport::LinkTempDir dir;
  const fs::path real = dir.path() / "real";
  fs::create_directories(real);
  WriteAll(real / "f", "f");
  fs::create_symlink(real / "f", dir.path() / "link");
  fs::create_symlink(real / "new", dir.path() / "dangling");
  fs::create_symlink(dir.path() / "gone" / "new", dir.path() / "nowhere");
  ASSERT_TRUE(testsupport::MakeHostNode(HostNode::kFifo, dir.path() / "fifo"));
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"real/f", true},   {"new", true},   {"link", true},  {"dangling", true},
               {"nowhere", false}, {"fifo", false}, {"real", false}, {"gone/new", false}};
  for (const auto& c : cases)
    EXPECT_EQ(Host_Target_Ok((dir.path() / c.name).string()), c.ok) << c.name;
}

// The receive file is reopened by its name: a link someone put there in the
// meantime is not followed into another file.
TEST(HostTargetCheck, TheReceiveFileIsNotOpenedThroughALink) {
  testsupport::LinkTempDir dir;
  const std::string temp = Tmp_File_Create(dir.path(), 1);
  ASSERT_FALSE(temp.empty());
  std::FILE* f = Receive_File_Open(temp);
  ASSERT_NE(f, nullptr);
  std::fputs("data", f);
  std::fclose(f);
  EXPECT_EQ(ReadAll(temp), "data");
  WriteAll(dir.path() / "victim", "kept");
  fs::remove(temp);
  fs::create_symlink(dir.path() / "victim", temp);
  EXPECT_EQ(Receive_File_Open(temp), nullptr);
  EXPECT_EQ(ReadAll(dir.path() / "victim"), "kept");
}

}  // namespace
}  // namespace hostfile
