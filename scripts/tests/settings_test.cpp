// The log function, probe selection and input filter dialogs against the
// simulated programmer: the read at load, the write on OK with any value
// byte, the range checks before traffic, a client's write, and the claim.
#include "scripts/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mainwin/tests/app_bench.h"
#include "scripts/tests/traced_bench.h"
#include "scripts/tests/when_active.h"

namespace scripts {
namespace {

using Lines = std::vector<std::string>;

class Settings : public TracedBench {
 protected:
  void SetUp() override {
    Start_Traced();
    ASSERT_EQ(app->state().Comm_Err, 0);
    Install_Settings(*app);
    boxes.shown.clear();
  }
  devsim::DeviceSettings& on_device() { return device->state().device_settings; }
};

TEST_F(Settings, LoadShowsTheDevicesValue) {
  struct Case {
    const char* what;
    int log, probe, dio;
    const char* log_entry;
    const char* probe_entry;
    int dio_index;
  } cases[] = {
      {"middle", 1, 2, 10, "Device Function", "PROBE 2", 9},
      {"ends", 0, 0, 255, "NONE", "H/W", 254},
      // No entry stands for a filter of 0: no selection.
      {"filter off", 2, 1, 0, "Device Function & Function", "PROBE 1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    on_device() = {c.log, c.probe, c.dio, 0};
    frmLogSetting& log = app->forms().Get<frmLogSetting>();
    frmProbeSelect& probe = app->forms().Get<frmProbeSelect>();
    frmDIOFilter& dio = app->forms().Get<frmDIOFilter>();
    log.Load();
    probe.Load();
    dio.Load();
    EXPECT_EQ(log.cmbLog.Text(), c.log_entry);
    EXPECT_EQ(probe.cmbProbeSelect.Text(), c.probe_entry);
    EXPECT_EQ(dio.cmbDIO.ListIndex(), c.dio_index);
    EXPECT_EQ(dio.cmbDIO.ListCount(), 255);
    EXPECT_EQ(dio.cmbDIO.List(0), "1");
    // Each read sent the device its own value back.
    EXPECT_EQ(on_device().log_function, c.log);
    EXPECT_EQ(on_device().probe, c.probe);
    EXPECT_EQ(on_device().dio_filter, c.dio);
    EXPECT_EQ(on_device().writes, 3);
    EXPECT_EQ(state().Exec_Code, 0);
    log.Unload();
    probe.Unload();
    dio.Unload();
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(device->protocol_errors().empty());
}

// Any byte is its own echo: "%" (37) and "<" (60) are values, not refusals;
// so are CR, LF, ESC and "@".
TEST_F(Settings, FilterWritesEveryValue) {
  frmDIOFilter& dio = app->forms().Get<frmDIOFilter>();
  for (int ms : {37, 60, 10, 13, 27, 64, 255, 1}) {
    SCOPED_TRACE(ms);
    dio.Load();
    dio.cmbDIO.SetListIndex(ms - 1);
    dio.cmdOK_Click();
    EXPECT_FALSE(dio.IsLoaded());
    EXPECT_EQ(on_device().dio_filter, ms);
    EXPECT_TRUE(boxes.shown.empty()) << Boxes()[0];
    dio.Load();
    EXPECT_EQ(dio.cmbDIO.ListIndex(), ms - 1);
    dio.Unload();
  }
  EXPECT_TRUE(device->protocol_errors().empty());
}

TEST_F(Settings, OkWritesTheSelectedEntry) {
  frmLogSetting& log = app->forms().Get<frmLogSetting>();
  log.Load();
  trace_text.str("");
  log.cmbLog.SetListIndex(0);
  log.cmdOK_Click();
  EXPECT_EQ(on_device().log_function, 0);
  // The command word alone, then the value byte and CR "U" CR.
  EXPECT_NE(Sent().find("UCA0\\x00\\rU\\r"), std::string::npos) << Sent();

  frmProbeSelect& probe = app->forms().Get<frmProbeSelect>();
  probe.Load();
  probe.cmbProbeSelect.SetListIndex(1);
  probe.cmdOK_Click();
  EXPECT_EQ(on_device().probe, 1);
  EXPECT_FALSE(probe.IsLoaded());
}

// Values outside a member's range are refused before anything is sent.
TEST_F(Settings, RangeIsCheckedBeforeTraffic) {
  struct Case {
    const char* what;
    int member;  // 0 log, 1 probe, 2 filter
    long value;
    bool ok;
    const char* box;
  } cases[] = {
      {"log 3", 0, 3, false, "Set Log Function: 128:Log Function Set Error"},
      {"probe 3", 1, 3, false, "Probe Select: 130:Probe Select Error"},
      {"log -1", 0, -1, false, "Set Log Function: 128:Log Function Set Error"},
      {"filter 256", 2, 256, false, "DIO Filter: 132:DIO Filter Setting Error"},
      {"filter 0", 2, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    Sent();
    trace_text.str("");
    long v = c.value;
    bool ok = false;
    state().Exec_Code = -1;
    switch (c.member) {
      case 0:
        app->forms().Get<frmLogSetting>().FCA0_Exec(1, v, ok);
        break;
      case 1:
        app->forms().Get<frmProbeSelect>().FCD0_Exec(1, v, ok);
        break;
      default:
        app->forms().Get<frmDIOFilter>().FCD1_Exec(1, v, ok);
    }
    state().Exec_Code = 0;
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(Boxes(), *c.box ? Lines{c.box} : Lines{});
    if (!c.ok) {
      EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
      EXPECT_EQ(Sent(), "") << Sent();
    }
  }
}

// A client's write shows no box: a device that never sends its value
// leaves the time-out text for the client.
TEST_F(Settings, ClientWriteReportsToTheClient) {
  frmLogSetting& log = app->forms().Get<frmLogSetting>();
  state().Exec_Code = 3232;
  log.Load();
  EXPECT_EQ(log.cmbLog.ListCount(), 0);  // the client fills it
  device->Inject(devsim::ReplyFault{"UCA0", 0, devsim::ReplyFault::Action::kStop});
  long v = 2;
  bool ok = true;
  log.FCA0_Exec(1, v, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(state().Com_Err_Msg, "111:Movra Time Out 01");
  EXPECT_TRUE(boxes.shown.empty());
  state().Com_Err_Msg.clear();
  v = 2;
  log.FCA0_Exec(1, v, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(state().Com_Err_Msg, "");
  EXPECT_EQ(on_device().log_function, 2);
  EXPECT_EQ(state().Exec_Code, 3232);
}

// A click while a client's operation runs sends nothing and leaves its code.
TEST_F(Settings, ClickDuringAClientsOperationKeepsItsClaim) {
  frmDIOFilter& dio = app->forms().Get<frmDIOFilter>();
  frmProbeSelect& probe = app->forms().Get<frmProbeSelect>();
  While_Client_Holds(3280, [&] {
    // The filter reads even then: refused, the dialog closes when shown.
    dio.Show();
    EXPECT_FALSE(dio.IsLoaded());
    probe.Load();
    probe.List.AddItem("H/W");
    probe.List.SetListIndex(0);
    probe.cmdOK_Click();
  });
  EXPECT_TRUE(probe.IsLoaded());
  EXPECT_TRUE(probe.cmdOK.Enabled());
  EXPECT_EQ(Sent(), "");
  probe.Unload();
}

// Shown by the operator: read at load, written on OK, and the code given
// back at each step.
TEST_F(Settings, ShownDialogReadsAndWrites) {
  on_device().probe = 1;
  std::vector<std::int16_t> codes;
  WhenActive when(app->forms(), *loop, [&] {
    frmProbeSelect& probe = app->forms().Get<frmProbeSelect>();
    codes.push_back(state().Exec_Code);
    EXPECT_EQ(probe.cmbProbeSelect.Text(), "PROBE 1");
    probe.cmbProbeSelect.SetListIndex(2);
    probe.cmdOK.UserClick();
  });
  Show_frmProbeSelect(*app);
  codes.push_back(state().Exec_Code);
  EXPECT_EQ(codes, (std::vector<std::int16_t>{0, 0}));
  EXPECT_EQ(on_device().probe, 2);
  EXPECT_FALSE(app->forms().Get<frmProbeSelect>().IsLoaded());
}

}  // namespace
}  // namespace scripts
