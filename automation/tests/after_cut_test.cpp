// After another connection's break cut a run short, the next call of the
// same client does its own work: it reaches the device under its own
// operation code, or it answers False with a text. A dialog the cut run
// opened never turns a later run into nothing. On the virtual clock against
// the simulated programmer, whose trace shows what reached it and under which
// code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "automation/tests/send_codes.h"
#include "automation/tests/wired_bench.h"
#include "common/messages.h"
#include "devfunc/dev_func.h"
#include "devsim/trace.h"
#include "platform/loop.h"
#include "tests/support/echo_net.h"

namespace {

using automation::Value;
using automation::testing::L;
using automation::testing::S;
using automation::testing::SendCodes;

struct Work {
  const char* method;
  std::vector<Value> args;
  // What the device takes of the work, as the trace escapes it ("": any
  // burst under the method's code).
  const char* command = "";
};

// How a run is cut: the run, whether the client shows windows, and when
// another connection's break comes.
struct CutRun {
  const char* name;
  Work run;
  bool shown = false;
  platform::Millis at = 20;
};

class AfterCut : public automation::testing::WiredBench {
 public:
  AfterCut() {
    dir_ = std::filesystem::path(::testing::TempDir()) / ("after_cut_" + std::to_string(getpid()));
    automation::testing::Method_Host_Files(dir_);
  }
  ~AfterCut() override {
    if (device) device->SetTrace(nullptr);
    Drop();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Client a on a device of this kind, client b to break its runs.
  void Begin_On(devsim::Config config, bool shown) {
    if (device) device->SetTrace(nullptr);
    a = Connected(std::move(config));
    b = objects->Create("remote_class11", ":1.11");
    // The program's own break: its ping answered at once by an in-process
    // network, then its pause on the virtual clock.
    net_ = std::make_unique<testsupport::EchoNet>(*loop);
    app->Use_Icmp_Opener(net_->Opener());
    if (shown) {
      ASSERT_TRUE(Call(a, "display_type", {S("ON")}));
    }
  }
  void Link_Up() {
    if (st().Comm_Err == 0) return;
    ASSERT_TRUE(Call(a, "com_check", {S("E"), L(server->port()), S("127.0.0.1")})) << Status(a);
  }

  // The run, with b's break `at` ms into it: the run is under way when the
  // break comes, answers False with the time-out, and the link stays up.
  void Cut(const CutRun& c) {
    ASSERT_NO_FATAL_FAILURE(Link_Up());
    if (std::string(c.run.method) == "file_select") st().Read_State = 1;
    bool running = false;
    platform::Timer cut(*loop);
    cut.SetInterval(c.at);
    cut.OnTick = [&] {
      cut.SetEnabled(false);
      running = st().Exec_Code != 0;
      EXPECT_TRUE(Call(b, "comm_break", {S("127.0.0.1")}));
    };
    cut.SetEnabled(true);
    std::vector<Value> args = c.run.args;
    EXPECT_FALSE(Call(a, c.run.method, args)) << "a cut run answered True";
    EXPECT_EQ(Status(a), common::msg::kTimeOut01);
    EXPECT_TRUE(running) << "the break came after the run";
    EXPECT_EQ(st().Comm_Err, 0) << "the break was taken for a link failure";
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
  }

  // The call reaches the device under its own code and says nothing failed,
  // or answers False with a text; either way the link stays up. A started
  // run is followed to its end.
  void Reaches_Or_Fails(const Work& w) {
    SendCodes sink(st().Exec_Code);
    std::ostream out(&sink);
    devsim::Trace trace(*loop, out);
    device->SetTrace(&trace);
    const bool select = std::string(w.method) == "file_select";
    // The lists are due for a refresh: the selection talks to the device.
    if (select) st().Read_State = 1;
    std::vector<Value> args = w.args;
    const bool result = Call(a, w.method, args);
    const std::string text = Status(a);
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
    device->SetTrace(nullptr);
    const std::int16_t code =
        select ? common::op::file_select : automation::Find_Method(w.method)->code;
    const bool reached = std::find(sink.seen.begin(), sink.seen.end(), code) != sink.seen.end() &&
                         sink.sent[code].find(w.command) != std::string::npos;
    if (result) {
      EXPECT_TRUE(reached) << "True, and its work never reached the device under " << code << ": "
                           << sink.sent[code];
      EXPECT_EQ(text, "") << "True with a failure text";
    } else {
      EXPECT_NE(text, "") << "False without a text";
      // No break came during this call, and the device answers in time.
      EXPECT_NE(text, common::msg::kTimeOut01) << "the earlier break ended this call too";
    }
    EXPECT_EQ(st().Comm_Err, 0) << "the link was taken for failed";
    // A started run's end is collected, so the next run starts afresh.
    std::vector<Value> end = {S("")};
    Call(a, "END_status", end);
  }

  void Each_After_Each(const std::vector<CutRun>& cuts, const devsim::Config& config,
                       const std::vector<Work>& works) {
    for (const CutRun& c : cuts) {
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(Begin_On(config, c.shown));
      for (const Work& w : works) {
        SCOPED_TRACE(w.method);
        ASSERT_NO_FATAL_FAILURE(Cut(c));
        ASSERT_NO_FATAL_FAILURE(Reaches_Or_Fails(w));
      }
    }
  }

  std::uint64_t a = 0;
  std::uint64_t b = 0;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<testsupport::EchoNet> net_;
};

// A folder-tree device with the firmware that keeps logs and QIM folders.
devsim::Config Folder_Device() {
  devsim::Config c = appbench::DeviceOf('C', 2);
  c.firmware_ver = "1300";
  return c;
}

// A module device whose control module purges all its files at once.
devsim::Config Module_Device() {
  devsim::Config c = appbench::DeviceOf('D', 1);
  c.firmware_ver = "1300";
  c.module_ver = "0200";
  c.control_files.push_back("RUN.QMN");
  return c;
}

// table_file: the host parameter file a download names.
std::vector<CutRun> Cut_Runs(const std::string& table_file) {
  return {
      {"a blank cut 20 ms in", {"blank", {}}},
      // The download tests the connection before anything else.
      {"a parameter download cut in its connection test", {"parameter_download", {S(table_file)}}},
      {"a list refresh of file_select cut in its tree listing",
       {"file_select", {S("*")}},
       false,
       150},
      {"a read in its shown dialog cut 20 ms in", {"read", {L(0)}}, true},
      {"a buffer sum in its shown dialog cut 20 ms in", {"request_sum", {L(0)}}, true},
  };
}

const std::vector<Work> kDeviceFunctions = {
    {"device_erase", {}, "VC\\r"}, {"START_device_erase", {}, "VC\\r"},
    {"program", {L(0)}, "VD\\r"},  {"START_program", {}, "VD\\r"},
    {"read", {L(0)}, "VE\\r"},     {"START_read", {}, "VE\\r"},
    {"epr", {L(0)}, "VF\\r"},      {"START_epr", {}, "VF\\r"},
    {"copy", {}, "V8\\r"},         {"START_copy", {}, "V8\\r"},
    {"blank", {}, "V9\\r"},        {"START_blank", {}, "V9\\r"},
};

TEST_F(AfterCut, EachDeviceFunctionReachesTheDeviceOrFails) {
  Each_After_Each(Cut_Runs(Path("T.PRM")), Folder_Device(), kDeviceFunctions);
}

TEST_F(AfterCut, EachMethodWithADialogReachesTheDeviceOrFailsOnAFolderDevice) {
  const std::vector<Work> works = {
      {"file_select", {S("*")}},
      {"request_sum", {L(0)}},
      {"block_store", {L(0), L(15), L(0xAA)}},
      {"buffer_clear", {}},
      {"START_buffer_clear", {}},
      {"file_download", {S(Path("DATA.HEX"))}},
      {"START_file_download", {S(Path("DATA.HEX"))}},
      {"file_upload", {S(Path("back/UP.HEX"))}},
      {"parameter_upload", {S(Path("T.PRM"))}},
      {"parameter_download", {S(Path("T.PRM"))}},
      {"file_fullpath_download", {S(Path("A.BIN")), S(":\\QIM\\GROUP1\\MVR_SAMPLE\\A.BIN")}},
      {"file_fullpath_upload", {S(Path("back/A.BIN")), S(":\\QIM\\GROUP1\\MVR_SAMPLE\\A.BIN")}},
      {"file_fullpath_purge", {S(":\\QIM\\GROUP1\\MVR_SAMPLE\\A.BIN")}},
      {"QIM_folder_load", {S(Path("RT.QIM"))}},
      {"QIM_folder_save", {S("RT.QIM"), S(Path("out"))}},
      {"set_programmer_time", {S("2512311530")}},
      {"set_log_parameter", {L(1)}},
      {"set_probe_select", {L(1)}},
      {"logfile_upload", {S(Path("back/LOG0001.TXT"))}},
      {"logfile_allupload", {S(Path("back"))}},
      {"logfile_purge", {S("LOG0001.TXT")}},
      {"logfile_allpurge", {}},
  };
  Each_After_Each(Cut_Runs(Path("T.PRM")), Folder_Device(), works);
}

TEST_F(AfterCut, EachMethodWithADialogReachesTheDeviceOrFailsOnAModuleDevice) {
  const std::vector<Work> works = {
      {"file_select", {S("*")}},
      {"file_load", {S("DATA0001.HEX")}},
      {"file_purge", {S("DATA0002.MOT")}},
      {"START_file_purge", {S("DATA0001.HEX")}},
      {"dosfile_download", {S(Path("A.BIN"))}},
      {"START_dosfile_download", {S(Path("A.BIN"))}},
      {"dosfile_upload", {S(Path("back/A.BIN"))}},
      {"qmn_set", {S("RUN.QMN")}},
      {"qmn_exec", {}},
      {"select_module", {S("MVR_SPARE")}},
      {"START_select_module", {S("MVR_SAMPLE")}},
      {"create_module", {S("NEWMOD")}},
      {"copy_module", {S("COPYMOD")}},
      {"delete_module", {S("NEWMOD")}},
      {"ctrl_dosfile_download", {S(Path("A.BIN"))}},
      {"START_ctrl_dosfile_download", {S(Path("A.BIN"))}},
      {"ctrl_dosfile_upload", {S(Path("back/A.BIN"))}},
      {"ctrl_file_purge", {S("A.BIN")}},
      {"ctrl_file_all_purge", {}},
  };
  Each_After_Each(Cut_Runs(Path("T.PRM")), Module_Device(), works);
}

// The view fails once as a run ends (its beep): the run stops where it
// stood, its dialog still loaded.
class FailingBeep : public platform::FormObserver {
 public:
  void FormChanged(platform::Form&, platform::FormChange what) override {
    if (what != platform::FormChange::kBeep || failed_) return;
    failed_ = true;
    throw std::runtime_error("the view failed");
  }

 private:
  bool failed_ = false;
};

// Whatever an earlier run left of the device-function dialog, hidden or on
// the screen, the next run, a client's or the operator's, runs its function.
TEST_F(AfterCut, ADeviceFunctionDialogAnEarlierRunLeftRunsTheNextFunction) {
  struct Road {
    const char* name;
    bool shown;
    bool window;
  } roads[] = {
      {"a client's run without windows", false, false},
      {"a client's run in its window", true, false},
      {"the operator's button", false, true},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    ASSERT_NO_FATAL_FAILURE(Begin_On(Folder_Device(), r.shown));
    devfunc::DEV_FUNC& dlg = app->forms().Get<devfunc::DEV_FUNC>();
    {
      FailingBeep failing;
      app->forms().AddObserver(failing);
      EXPECT_THROW(Call(a, "blank", {}), std::runtime_error);
      app->forms().RemoveObserver(failing);
    }
    ASSERT_TRUE(dlg.IsLoaded());
    EXPECT_EQ(st().Exec_Code, 0);

    SendCodes sink(st().Exec_Code);
    std::ostream out(&sink);
    devsim::Trace trace(*loop, out);
    device->SetTrace(&trace);
    std::int16_t code = common::op::read;
    if (r.window) {
      code = common::op::Window;
      // A dialog that runs nothing would wait for the operator for ever.
      platform::Timer watchdog(*loop);
      watchdog.SetInterval(600000);
      watchdog.OnTick = [&] {
        watchdog.SetEnabled(false);
        dlg.Unload();
      };
      watchdog.SetEnabled(true);
      app->remote().read_Click();
      ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
      EXPECT_FALSE(dlg.IsLoaded());
    } else {
      EXPECT_TRUE(Call(a, "read", {L(0)})) << Status(a);
    }
    device->SetTrace(nullptr);
    EXPECT_NE(sink.sent[code].find("VE\\r"), std::string::npos)
        << "READ never reached the device: " << sink.sent[code];
  }
}

}  // namespace
