// Universal commands through the link's one send path: once the program is
// ending or the run was cut, no frame reaches the device, and a run's door
// refuses at once without the handshake.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "devsim/univ_cmd.h"
#include "mainwin/tests/app_bench.h"
#include "scripts/tests/srec_parts.h"
#include "scripts/univ_cmd.h"
#include "tests/support/halt.h"
#include "tests/support/trace_trigger.h"

namespace scripts {
namespace {

namespace fs = std::filesystem;

using testsupport::Halt;
using testsupport::Name;

class SendPathTest : public appbench::AppBench {
 protected:
  mainwin::Application& Ready() {
    if (device) device->SetTrace(nullptr);
    univ.reset();
    app.reset();
    server.reset();
    devsim::Config config;
    config.firmware_ver = "1254";
    Serve(config);
    devsim::PutModuleFile(*device, "JOB.UCM", "OUT job $1\r\n");
    mainwin::Application& a = Start();
    univ = std::make_unique<UnivCmd>(a);
    a.remote().Show();
    EXPECT_EQ(a.state().Comm_Err, 0);
    device->SetTrace(&watch.trace());
    return a;
  }
  ~SendPathTest() override {
    if (device) device->SetTrace(nullptr);
    univ.reset();
  }
  // What a break or the program's end leaves: the claim stays with the run.
  void Stop_Now(Halt how) { testsupport::Halt_Now(app->state(), how); }

  testsupport::TraceTrigger watch{*loop};
  std::unique_ptr<UnivCmd> univ;
};

// A part's frame goes after its "V02" line: once the program ends as the
// line goes, the frame stays home. (A cut there already ends the line's
// echo; that row guards the frame's own refusal.)
TEST_F(SendPathTest, PartsFrameStaysHome) {
  const fs::path parts = dir.path() / "parts";
  fs::create_directories(parts);
  srecparts::Write(parts / "CMD.QU0",
                   srecparts::Lines({srecparts::Rec("0021"), srecparts::Rec("0004", "01"),
                                     srecparts::Rec("00FF")}));
  for (Halt how : {Halt::kEnding, Halt::kCut}) {
    SCOPED_TRACE(Name(how));
    mainwin::Application& a = Ready();
    watch.When_Sent("V02\rV\r", [&] { Stop_Now(how); });
    a.state().Exec_Code = common::op::new_univ_cmd;
    std::string cmd = (parts / "CMD").string(), log = (dir.path() / "RESULT.LOG").string();
    EXPECT_FALSE(univ->new_univ_cmd_exec(cmd, log));
    ASSERT_TRUE(watch.Fired());
    EXPECT_TRUE(device->state().univ_frames.empty());
    a.state().Exec_Code = 0;
  }
}

// A run's door: once the program is ending it does not wait for a command
// the device only accepted, and a cut run neither resets the device nor
// sends its command.
TEST_F(SendPathTest, RunsDoorRefusesAtOnceWithNothingSent) {
  for (Halt how : {Halt::kEnding, Halt::kCut}) {
    SCOPED_TRACE(Name(how));
    mainwin::Application& a = Ready();
    common::ProgramState& s = a.state();
    s.Exec_Code = common::op::univ_cmd;
    s.Com_Err_Msg.clear();
    // Never ended by the device: only the door's refusal ends its wait.
    s.D_Pending = how == Halt::kEnding;
    Stop_Now(how);
    const std::size_t from = watch.Host().size();
    const platform::Millis t0 = loop->Now();
    std::string cmd = "job.ucm", res = "res.txt", o1, o2;
    std::int16_t mode = 0;
    EXPECT_FALSE(univ->univ_cmd_exec(cmd, res, o1, o2, mode, kUnivAsyncId));
    EXPECT_LT(loop->Now() - t0, 1000);
    EXPECT_NE(s.Com_Err_Msg, "");
    loop->WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(watch.Host().substr(from), "");
    s.Exec_Code = 0;
  }
}

}  // namespace
}  // namespace scripts
