// A client's save of a device file over raw bytes that a break cuts, as its
// command has just gone out or as the rest of the file reaches the host
// unread: the save fails and the host file stays as it was, whatever of the
// file had arrived; the reset after the cut passes over the file's bytes,
// whatever they read as, acknowledges only the answer's own end mark and
// resets the device as it would an idle one.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "devsim/trace.h"
#include "hostfile/tests/save_bench.h"
#include "link/link.h"
#include "tests/support/file_bytes.h"
#include "tests/support/read_cut.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadCutAt;
using testsupport::ReadCutRow;

class SaveCut : public savebench::SaveBench {
 protected:
  ~SaveCut() override {
    if (device) device->SetTrace(nullptr);
  }
  void Open() {
    if (device) device->SetTrace(nullptr);
    Begin();
    device->SetTrace(&trace);
  }
  void RunFor(platform::Millis ms) {
    loop->WaitUntil([] { return false; }, ms);
  }
  // Every byte the device took since Mark().
  void Mark() {
    RunFor(10);
    trace_text.str("");
  }
  std::string Sent() {
    RunFor(10);
    return testsupport::HostToDevice(trace_text.str());
  }
  // The link's reset as it goes to an idle device.
  std::string Reset() {
    Mark();
    EXPECT_EQ(app->link().Reset_ESC(), 1);
    return Sent();
  }

  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
};

TEST_F(SaveCut, CutSaveKeepsTheHostFileAndTheResetPassesOverTheFile) {
  const ReadCutRow rows[] = {
      {"as its command went out", ReadCutAt::kCommandSent, 3000, 0},
      {"as the file's rest arrived unread", ReadCutAt::kRestArrived, 3000, 1000},
  };
  const std::string command = devsim::Trace::Escape("U4AF.BIN\rU\r");
  for (const ReadCutRow& row : rows) {
    SCOPED_TRACE(std::string("cut ") + row.when);
    Open();
    Put("F.BIN", testsupport::MarkedBytes(row.size));
    const fs::path host = folder / "F.BIN";
    std::ofstream(host, std::ios::binary | std::ios::trunc) << "EARLIER";
    const std::string reset = Reset();
    if (row.rest_from > 0)
      device->Inject(
          devsim::ReplyFault{"U4A", row.rest_from, devsim::ReplyFault::Action::kSplit, 3000});
    Mark();
    bool ok = true;
    {
      testsupport::ReadCut cut(*loop, app->link(), app->state(), row.at);
      ok = SaveAsClient("dosfile_upload", host.string());
      EXPECT_TRUE(cut.done());
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(dialogbench::ReadAll(host) == "EARLIER") << "the host file was replaced";
    EXPECT_EQ(ReceiveFiles(), 0);
    // The save's own reset and command, the "@" of the answer's end mark
    // behind the file, and the reset after the cut.
    EXPECT_EQ(Sent(), reset + command + "@" + reset);
    EXPECT_TRUE(device->protocol_errors().empty())
        << ::testing::PrintToString(device->protocol_errors());
  }
}

}  // namespace
