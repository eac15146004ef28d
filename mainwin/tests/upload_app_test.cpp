// The application's parameter upload against the simulated programmer on
// the virtual clock: the host interface tab switches the programmer's serial
// settings over RS-232C and is read back like any tab over Ethernet.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/trace_bytes.h"

namespace {

using appbench::AppBench;
using appbench::DeviceOf;

class UploadApp : public AppBench {
 protected:
  ~UploadApp() override {
    if (device) device->SetTrace(nullptr);
  }
  mainwin::Application& Started() {
    mainwin::Application& a = Start();
    EXPECT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    device->SetTrace(&trace);
    return a;
  }
  // The OK button's worker on the host interface tab.
  void Upload_Link_Tab(mainwin::Application& a) {
    a.remote().SSTab1.SetTab(0);
    a.state().Exec_Code = common::op::Window;
    a.upload().Para_Execute();
    a.state().Exec_Code = common::op::Idle;
  }
  // Every byte the programmer received since the trace started.
  std::string Traced() const {
    return testsupport::HostToDevice(text.str(), testsupport::Escapes::kUndone);
  }

  std::ostringstream text;
  devsim::Trace trace{*loop, text};
};

TEST_F(UploadApp, LinkTabOverSerialSwitchesTheProgrammerAndReopens) {
  ServeSerial(DeviceOf('C', 2));
  mainwin::Application& a = Started();
  a.state().Para_Edit = 1;
  a.state().Para_Edit_Tab = 0;  // edited on the link tab
  Upload_Link_Tab(a);

  EXPECT_TRUE(boxes.shown.empty());
  const std::string traced = Traced();
  const std::size_t u61 = traced.find("U61\rU\r");
  const std::size_t u7 = traced.find("U7\rU\r");
  ASSERT_NE(u61, std::string::npos);
  ASSERT_NE(u7, std::string::npos);
  EXPECT_LT(u61, u7);
  // No read-back: the old settings are gone.
  EXPECT_EQ(traced.find("U62", u61), std::string::npos);
  // Reopened on the settings the panel holds, with its handshake.
  EXPECT_NE(traced.find('\x1b', u7), std::string::npos);
  EXPECT_TRUE(a.PDQComm1().IsOpen());
  EXPECT_EQ(a.remote().P_NO_D.Caption(), "1");
  EXPECT_EQ(a.state().Para_Edit, 0);
  EXPECT_EQ(Ini("TARGET_ADDRESS", "TARGET_ADDRESS_COMM"), "2");
  // The link works on the new settings.
  EXPECT_TRUE(a.receiver().Para_Rcv());
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(UploadApp, LinkTabOverEthernetIsReadBack) {
  Serve(DeviceOf('C', 2));
  mainwin::Application& a = Started();
  a.state().Para_Edit = 1;
  Upload_Link_Tab(a);

  EXPECT_TRUE(boxes.shown.empty());
  const std::string traced = Traced();
  const std::size_t u61 = traced.find("U61\rU\r");
  ASSERT_NE(u61, std::string::npos);
  EXPECT_EQ(traced.find("U7\rU\r"), std::string::npos);
  EXPECT_NE(traced.find("U62", u61), std::string::npos);
  EXPECT_EQ(a.state().Para_Edit, 0);
  EXPECT_TRUE(device->protocol_errors().empty());
}

}  // namespace
