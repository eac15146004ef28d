// A client's QIM folder load looks the folder up in the device's root
// listing ("UC00") through the real folder queries: a folder not there yet
// is loaded, one already there is replaced without a question, and a root
// already holding 2048 folders takes no new one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "automation/tests/object_bench.h"
#include "devfs/tests/tree_bench.h"
#include "devsim/qim_cmd.h"
#include "devsim/trace.h"
#include "hostfile/host_file.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;

class QimLookupTest : public treetest::TreeBench {
 protected:
  ~QimLookupTest() override {
    service.reset();
    host.reset();
    if (device) device->SetTrace(nullptr);
  }
  void Begin(const std::string& root) {
    service.reset();
    host.reset();
    devsim::Config c = appbench::DeviceOf('D', 1);
    c.firmware_ver = "1300";
    c.file_system = root;
    StartWithTree(c);
    host = std::make_unique<hostfile::HostFile>(*app);
    service->Use_Host_File(*host);
    device->SetTrace(&trace);
  }
  fs::path Folder(const std::string& name) {
    const fs::path at = dir.path() / "src" / name;
    fs::create_directories(at / "SYSTEM");
    std::ofstream(at / "A.HEX") << "data of " << name;
    for (const char* f : {"BUF.SYS", "CM.SYS", "MOD.SYS"}) std::ofstream(at / "SYSTEM" / f) << f;
    return at;
  }
  // A client's QIM_folder_load.
  bool Load(const fs::path& folder) {
    automation::testing::Client client(*app);
    return client.Call("QIM_folder_load", {automation::testing::S(folder.string())});
  }
  // What the host sent, joined (escaped as the trace writes it).
  std::string Sent() const { return testsupport::HostToDevice(trace_text.str()); }

  std::unique_ptr<hostfile::HostFile> host;
  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
};

TEST_F(QimLookupTest, NewAndExistingFoldersLoadWithoutAQuestion) {
  Begin("OLD.QIM\\\nOLD.QIM\\A.HEX\nLOG\\\nCTRL.CMD\n");
  ASSERT_TRUE(Load(Folder("new.qim"))) << app->state().Com_Err_Msg;
  EXPECT_NE(Sent().find("UC00"), std::string::npos);
  ASSERT_NE(devsim::FindQimFolder(device->state(), "NEW.QIM"), nullptr);

  trace_text.str("");
  ASSERT_TRUE(Load(Folder("OLD.QIM"))) << app->state().Com_Err_Msg;
  const devsim::QimFolder* old = devsim::FindQimFolder(device->state(), "OLD.QIM");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(std::string(old->entries.at(0).bytes.begin(), old->entries.at(0).bytes.end()),
            "data of OLD.QIM");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(QimLookupTest, AFullRootTakesNoNewFolder) {
  // The listing leaves LOG out: 2048 other folders fill the root.
  std::string root = "LOG\\\n";
  for (int i = 0; i < 2048; ++i) root += "F" + std::to_string(i) + ".QIM\\\n";
  Begin("capacity 4096\n" + root);
  EXPECT_FALSE(Load(Folder("NEW.QIM")));
  EXPECT_EQ(app->state().Com_Err_Msg, "204:QIM Folder Full");
  EXPECT_EQ(Sent().find("UB7"), std::string::npos);
  // An existing one is still replaced.
  EXPECT_TRUE(Load(Folder("F7.QIM"))) << app->state().Com_Err_Msg;
}

}  // namespace
