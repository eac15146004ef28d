// A client on the session bus reads a programmer's file back into host paths
// of every kind, against "remote --automation" and movra-sim as separate
// processes: through a link the file lands where the link ends and the link
// stays; a FIFO, device, socket or folder is refused with the method's text,
// is left as it was, and the programmer never hears of that read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "automation/tests/bus_bench.h"
#include "tests/support/file_bytes.h"
#include "tests/support/host_nodes.h"
#include "tests/support/sim_process.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;

using automation::testing::Child;
using automation::testing::kPython;
using automation::testing::kWaitMs;
using automation::testing::PidOf;
using automation::testing::WaitGone;
using testsupport::HostNode;
using testsupport::NodeKind;
using testsupport::ReadAll;

const std::string kClient = std::string(AUTOMATION_TESTS_DIR) + "/host_target_client.py";

using HostTargetProcess = automation::testing::BusBench;

TEST_F(HostTargetProcess, AClientsReadBackIsWrittenThroughALinkAndRefusedOnAnyOtherNode) {
  const fs::path work = dir.path() / "work", host = work / "host", real = work / "real";
  fs::create_directories(host);
  fs::create_directories(real);
  testsupport::WriteAll(real / "link.bin", "the user's older file");
  const struct {
    const char* name;
    HostNode node;
    const char* end;
  } cases[] = {{"link", HostNode::kLinkToFile, "link.bin"},
               {"dangling", HostNode::kDanglingLink, "new.bin"},
               {"fifo", HostNode::kFifo, ""},
               {"device", HostNode::kDevice, ""},
               {"socket", HostNode::kSocket, ""},
               {"folder", HostNode::kFolder, ""}};
  std::vector<std::string> args = {kPython, kClient, "", work.string()};
  std::vector<std::string> want = {R"(["com_check", true])", R"(["folder_create", true])",
                                   R"(["file_fullpath_download", true])"};
  std::vector<std::string> kinds;
  int links = 0;
  for (const auto& c : cases) {
    // A device node needs the privilege; without it that column is left out.
    if (!testsupport::MakeHostNode(c.node, host / c.name, real / c.end)) continue;
    args.push_back(c.name);
    kinds.push_back(NodeKind(host / c.name));
    const bool link = testsupport::IsLink(c.node);
    links += link ? 1 : 0;
    want.push_back(link ? R"(["file_fullpath_upload", true])"
                        : R"(["file_fullpath_upload", false])");
    want.push_back(link ? R"(["status", true, ""])"
                        : R"(["status", true, "117:File Upload Error"])");
  }
  want.push_back(R"(["released"])");

  const fs::path trace = dir.path() / "sim.trace";
  {
    testsupport::SimProcess sim(MOVRA_SIM_PATH, {"--tcp", "0", "--firmware", "1300", "--module-ver",
                                                 "0100", "--trace", trace.string()});
    ASSERT_GT(sim.Port(), 0);
    args[2] = std::to_string(sim.Port());
    Child client(args);
    const std::string created = client.Line();
    ASSERT_NE(created.find("\"created\""), std::string::npos) << created;
    const pid_t server = PidOf(created);
    EXPECT_EQ(client.Lines(), want);
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_TRUE(WaitGone(server, kWaitMs));
  }

  std::string source;
  for (int i = 0; i < 2500; ++i) source += static_cast<char>((i * 7) & 0xFF);
  std::size_t at = 0;
  for (const std::string& name : std::vector<std::string>(args.begin() + 4, args.end()))
    EXPECT_EQ(NodeKind(host / name), kinds[at++]) << name;
  EXPECT_TRUE(ReadAll(real / "link.bin") == source);
  EXPECT_TRUE(ReadAll(real / "new.bin") == source);
  // Only the reads into the links reached the programmer.
  const std::string sent = testsupport::HostToDevice(ReadAll(trace));
  int reads = 0;
  for (std::size_t p = sent.find("UC21"); p != std::string::npos; p = sent.find("UC21", p + 1))
    ++reads;
  EXPECT_EQ(reads, links);
}

}  // namespace
