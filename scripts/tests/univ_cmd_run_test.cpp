// Local universal commands run against the simulated programmer in this
// process, on the virtual clock: every part compiled, framed, taken by the
// device and its result logged, from the dialog (each part handed off) and
// for a client (each part waited for), and the run's failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/univ_cmd.h"
#include "mainwin/tests/app_bench.h"
#include "scripts/tests/srec_parts.h"
#include "scripts/univ_cmd.h"

namespace scripts {
namespace {

namespace fs = std::filesystem;
using namespace srecparts;

// Returns the file's bytes unchanged, or an empty string when it cannot be opened.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The parts folder holds CMD.QU0, CMD.QU2, CMD.QUA and BODY.DAT, which QU2 loads through its 0011
// record.
class UnivRunTest : public appbench::AppBench {
 public:
  // The constructor writes the parts, and ClientRunFailures writes them again before each case
  // because its arrangements overwrite them.
  UnivRunTest() { Write_Parts(); }
  void Write_Parts() {
    fs::create_directories(parts);
    Write(parts / "BODY.DAT", "0A0B0C\r\n0D\r\n");
    Write(parts / "CMD.QU0", Lines({Rec("0021"), Rec("0004", "01"), Rec("00FF")}));
    Write(parts / "CMD.QU2",
          Lines({Rec("0011", HexName("BODY.DAT")), Rec("0001", "99"), Rec("0002", "AA"),
                 Rec("0003"), Rec("0004", "02"), Rec("00FF")}));
    Write(parts / "CMD.QUA",
          Lines({Rec("0021"), Rec("0004"), Rec("0021"), Rec("0004", "03"), Rec("00FF")}));
  }
  // univ is released first because it was built on the application, then the application before
  // the link it uses. A config whose firmware_ver still equals the default gets 1254, the lowest
  // version FirmwareGate lets run. Boxes shown during start-up are cleared so they do not count
  // against the test.
  mainwin::Application& Ready(devsim::Config config = {}, bool serial = false) {
    univ.reset();
    app.reset();
    pty.reset();
    server.reset();
    if (config.firmware_ver == devsim::Config{}.firmware_ver) config.firmware_ver = "1254";
    if (serial)
      ServeSerial(std::move(config));
    else
      Serve(std::move(config));
    mainwin::Application& a = Start();
    univ = std::make_unique<UnivCmd>(a);
    a.remote().Show();
    EXPECT_EQ(a.state().Comm_Err, 0);
    boxes.shown.clear();
    return a;
  }
  ~UnivRunTest() override { univ.reset(); }

  // The rows each part compiles to, in the order the parts run.
  std::vector<std::string> Payloads(std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* n : names) {
      UnivCmdTable t;
      EXPECT_EQ(UnivCmd_FileCheck((parts / n).string(), t), "") << n;
      out.push_back(t.Payload());
    }
    return out;
  }
  // The log entries the device's results make for these parts.
  std::string Log_Of(std::initializer_list<const char*> names) {
    std::string out;
    std::vector<std::string> payloads = Payloads(names);
    std::size_t i = 0;
    for (const char* n : names)
      out +=
          "/*" + (parts / n).string() + "*/\r\n" + devsim::UnivFrameResult(payloads[i++]) + "\r\n";
    return out;
  }
  // Claims new_univ_cmd and clears the message text, as an automation caller does before the call.
  bool Client_Run(std::string cmd, std::string log) {
    app->state().Exec_Code = common::op::new_univ_cmd;
    app->state().Com_Err_Msg.clear();
    return univ->new_univ_cmd_exec(cmd, log);
  }
  // The dialog's run with "New Univ Cmd" ticked; act runs once Exec was
  // pressed and the dialog is still up.
  void Dialog_Run(const std::string& cmd, const std::string& log,
                  std::function<void(univ_cmd&)> act = nullptr) {
    // The task is posted before the click so it runs while the dialog that Command11_Click opens
    // is up.
    loop->Post([this, cmd, log, act] {
      univ_cmd& d = app->forms().Get<univ_cmd>();
      d.Text1.SetText(cmd);
      d.Text2.SetText(log);
      // The box is clicked only when unticked, so a tick left from an earlier run is not cleared.
      if (d.chkNewCmd.Value() != platform::kChecked) d.chkNewCmd.UserClick();
      d.exec.UserClick();
      if (act) act(d);
    });
    app->remote().Command11_Click();
  }
  void Expect_Device_Clean() {
    // Any protocol error the simulated device recorded fails the test.
    for (const std::string& e : device->protocol_errors()) ADD_FAILURE() << e;
  }

  fs::path parts = dir.path() / "parts";
  std::string base = (parts / "CMD").string();
  std::string log = (dir.path() / "RESULT.LOG").string();
  std::unique_ptr<UnivCmd> univ;
};

// The old log's text must be gone: the log holds only the three entries, in run order.
TEST_F(UnivRunTest, DialogHandsOffEveryPartInOrder) {
  mainwin::Application& a = Ready();
  Write(log, "an old log");
  Dialog_Run(base, log);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(device->state().univ_frames, Payloads({"CMD.QU0", "CMD.QU2", "CMD.QUA"}));
  EXPECT_EQ(Read(log), Log_Of({"CMD.QU0", "CMD.QU2", "CMD.QUA"}));
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_EQ(a.state().Async_Id, 0);
  EXPECT_FALSE(a.forms().Get<univ_cmd>().IsShown());
  EXPECT_TRUE(a.forms().Get<univ_cmd>().exec.Enabled());
  Expect_Device_Clean();
}

TEST_F(UnivRunTest, ClientRunWaitsForEveryPart) {
  mainwin::Application& a = Ready();
  EXPECT_TRUE(Client_Run(base, log));
  EXPECT_EQ(a.state().Com_Err_Msg, "");
  EXPECT_EQ(device->state().univ_frames, Payloads({"CMD.QU0", "CMD.QU2", "CMD.QUA"}));
  EXPECT_EQ(Read(log), Log_Of({"CMD.QU0", "CMD.QU2", "CMD.QUA"}));
  EXPECT_EQ(a.state().Async_Id, 0);

  // One named part runs by itself.
  EXPECT_TRUE(Client_Run(base + ".QU2", log));
  // The log holds only this run's entry, so each run starts its log afresh.
  EXPECT_EQ(Read(log), Log_Of({"CMD.QU2"}));
  Expect_Device_Clean();
}

// Firmware 1253 is refused with the 900 text and nothing reaches the device; 1254 and 1300 run all
// three parts.
TEST_F(UnivRunTest, FirmwareGate) {
  const struct {
    const char* firmware;
    bool runs;
  } cases[] = {{"1253", false}, {"1254", true}, {"1300", true}};
  for (const auto& c : cases) {
    devsim::Config config;
    config.firmware_ver = c.firmware;
    mainwin::Application& a = Ready(config);
    EXPECT_EQ(Client_Run(base, log), c.runs) << c.firmware;
    EXPECT_EQ(a.state().Com_Err_Msg, c.runs ? "" : "900:This function is not support.")
        << c.firmware;
    EXPECT_EQ(device->state().univ_frames.size(), c.runs ? 3u : 0u) << c.firmware;
  }
}

// Each failure of a client's run: its text, what reached the device and
// the log, and the done marker it leaves.
TEST_F(UnivRunTest, ClientRunFailures) {
  // In logged, "0" stands for QU0's entry and "02" for those of QU0 and QU2. A part refused by the
  // compiler is never framed, so only QU0 reaches the device. A failing or silent second part
  // still counts as sent, but only a failing one is logged.
  const struct {
    const char* what;
    std::function<void(devsim::Config&)> device;
    std::function<void(UnivRunTest&)> arrange;
    bool serial;
    std::string text;
    std::size_t frames;
    std::string logged;
  } cases[] = {
      {"no part file", nullptr, [](UnivRunTest& t) { t.base = (t.parts / "NONE").string(); }, false,
       "U1:COMMAND FILE NOT FOUND ", 0, ""},
      {"a read-only old log", nullptr,
       [](UnivRunTest& t) {
         // Makes the old log read-only, so the run stops before any frame and the log keeps its
         // text.
         Write(t.log, "kept");
         fs::permissions(t.log, fs::perms::owner_read);
       },
       false, "802:LOG FILE ERROR ", 0, "kept"},
      {"a part that does not compile", nullptr,
       [](UnivRunTest& t) { Write(t.parts / "CMD.QU2", Lines({Rec("0002")})); }, false,
       "102:File format error. ", 1, "0"},
      {"the device fails the second part", [](devsim::Config& c) { c.univ.frame_fail_at = 2; },
       nullptr, false, "810:UNIV COMMAND ERROR ", 2, "02"},
      {"the serial link carries no frame", nullptr, nullptr, true, "801:UNIV COMMAND EXEC ERROR ",
       0, ""},
      {"no answer within the device time-out",
       [](devsim::Config& c) { c.univ.frame_silent_from = 2; }, nullptr, false,
       "111:Movra Time Out 01 % ", 2, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config config;
    if (c.device) c.device(config);
    // Resets the base, the parts and the log, since an earlier case may have changed them.
    base = (parts / "CMD").string();
    Write_Parts();
    fs::remove(log);
    mainwin::Application& a = Ready(config, c.serial);
    if (c.arrange) {
      ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
    }
    EXPECT_FALSE(Client_Run(base, log));
    EXPECT_EQ(a.state().Com_Err_Msg, c.text);
    EXPECT_EQ(a.state().Exec_Code, 0);
    // Every failure leaves the done marker, which a client can collect.
    EXPECT_EQ(a.state().Async_Id, kUnivDoneId);
    EXPECT_EQ(device->state().univ_frames.size(), c.frames);
    std::string want = c.logged;
    if (c.logged == "0") want = Log_Of({"CMD.QU0"});
    if (c.logged == "02") want = Log_Of({"CMD.QU0", "CMD.QU2"});
    EXPECT_EQ(fs::exists(log) ? Read(log) : "", want);
    EXPECT_TRUE(boxes.shown.empty());
    // Gives the log back its owner permissions before the next case.
    if (fs::exists(log)) fs::permissions(log, fs::perms::owner_all);
  }
}

// The operator's run stops at the first failing part with a box; a part
// that never answers ends through the minute timer, the dialog left usable.
TEST_F(UnivRunTest, DialogRunFailures) {
  // The device fails the second part: one critical box, two frames sent, both entries logged and
  // the dialog hidden.
  devsim::Config failing;
  failing.univ.frame_fail_at = 2;
  mainwin::Application& a = Ready(failing);
  Dialog_Run(base, log);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "810:UNIV COMMAND ERROR ");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
  EXPECT_EQ(boxes.shown[0].title, "Movra Error");
  EXPECT_EQ(Read(log), Log_Of({"CMD.QU0", "CMD.QU2"}));
  EXPECT_EQ(device->state().univ_frames.size(), 2u);
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_EQ(a.state().Async_Id, 0);
  EXPECT_FALSE(a.forms().Get<univ_cmd>().IsShown());

  devsim::Config silent;
  // The third part is never answered, so only the first two entries are logged.
  silent.univ.frame_silent_from = 3;
  Ready(silent);
  Dialog_Run(base, log, [this](univ_cmd& d) {
    // Waits up to an hour of virtual time for the minute timer to end the run and re-enable Exec.
    loop->WaitUntil([&] { return d.exec.Enabled(); }, 60 * 60 * 1000);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "111:Movra Time Out 01");
    EXPECT_TRUE(d.IsShown());
    EXPECT_EQ(app->state().Exec_Code, 0);
    EXPECT_EQ(app->state().Async_Id, 0);
    // Closing the dialog lets Command11_Click return.
    d.CANCEL.UserClick();
  });
  EXPECT_EQ(Read(log), Log_Of({"CMD.QU0", "CMD.QU2"}));
}

}  // namespace
}  // namespace scripts
