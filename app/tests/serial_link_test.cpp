// The whole program over the serial link against the simulated programmer
// in this process, on the virtual clock: the exchanges that only the TCP
// connection carries are refused from the window before anything reaches
// the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/wiring.h"
#include "devsim/trace.h"
#include "hostfile/movra_file.h"
#include "mainwin/tests/app_bench.h"
#include "scripts/tests/srec_parts.h"
#include "scripts/tests/when_active.h"
#include "scripts/univ_cmd.h"
#include "tests/support/trace_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace srecparts;

class SerialLink : public appbench::AppBench {
 protected:
  ~SerialLink() override {
    if (device) device->SetTrace(nullptr);
  }
  std::string Received() const {
    return testsupport::HostToDevice(text.str(), testsupport::Escapes::kUndone);
  }

  // The operator's OK in a log save's dialog once it is up, and Cancel when
  // the dialog did not close by itself.
  void SaveLog(mainwin::Application& a) {
    hostfile::MovraFile* d = a.forms().Find<hostfile::MovraFile>();
    if (!d || !d->IsShown()) return;
    if (d->List1.ListCount() > 0) d->List1.UserSelect(0);
    d->File_RW.UserClick();
    if (!d->IsLoaded()) return;
    left_open = true;
    d->CANCEL.UserClick();
  }

  std::ostringstream text;
  devsim::Trace trace{*loop, text};
  bool left_open = false;
};

TEST_F(SerialLink, TcpOnlyExchangesAreRefusedBeforeAnyTraffic) {
  const fs::path parts = dir.path() / "parts";
  fs::create_directories(parts);
  Write(parts / "CMD.QU0", Lines({Rec("0021"), Rec("0004", "01"), Rec("00FF")}));
  const fs::path log = dir.path() / "RESULT.LOG";

  struct Case {
    const char* what;
    // Opens the window's exchange; a device-bound run is taken to its end
    // as the operator would.
    std::function<void(mainwin::Application&)> run;
    std::string text, title;
  } cases[] = {
      {"New Univ Cmd",
       [&](mainwin::Application& a) {
         loop->Post([&] {
           scripts::univ_cmd& d = a.forms().Get<scripts::univ_cmd>();
           d.Text1.SetText((parts / "CMD").string());
           d.Text2.SetText(log.string());
           if (d.chkNewCmd.Value() != platform::kChecked) d.chkNewCmd.UserClick();
           d.exec.UserClick();
         });
         a.remote().Command11_Click();
       },
       "801:UNIV COMMAND EXEC ERROR ", "Movra Error"},
      {"Save Log File",
       [&](mainwin::Application& a) {
         // The operator picks the first log once the dialog is up.
         scripts::WhenActive pick(a.forms(), *loop, [&] { SaveLog(a); });
         a.remote().cmdSaveLog_Click();
       },
       "900:This function is not support.", "Movra ERROR"},
      {"Save All Log Files",
       [&](mainwin::Application& a) {
         scripts::WhenActive pick(a.forms(), *loop, [&] { SaveLog(a); });
         a.remote().cmdSaveAllLog_Click();
       },
       "900:This function is not support.", "Movra ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::Config config = appbench::DeviceOf('C', 2);
    config.firmware_ver = "1300";
    ServeSerial(config);
    mainwin::Application& a = Start();
    ASSERT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    wiring::Program program(a);
    a.remote().Show();
    boxes.shown.clear();
    left_open = false;
    text.str("");
    device->SetTrace(&trace);

    c.run(a);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
    EXPECT_EQ(boxes.shown[0].title, c.title);
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_FALSE(left_open);
    device->SetTrace(nullptr);
  }
}

}  // namespace
