// QMN files against the simulated programmer in this process, on the
// virtual clock, over TCP and a pty: the list the script button offers, the
// operator's Execute with its sum and the link check after it, the two
// steps an automation method drives, and how each run ends.
#include "scripts/qmn.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "devsim/devfunc_cmd.h"
#include "devsim/layout.h"
#include "devsim/qmn_cmd.h"
#include "devsim/univ_cmd.h"
#include "mainwin/tests/app_bench.h"

namespace scripts {
namespace {

enum class Road { kEthernet, kSerial };
const char* RoadName(Road r) { return r == Road::kEthernet ? "TCP" : "serial"; }

class QmnTest : public appbench::AppBench {
 public:
  // The programmer (by default of kind "D", whose QMN files are control
  // files and whose script button runs them) with these files (name,
  // text) in its list, its
  // function area 0x000-0x1FF, its buffer unlike its flash.
  mainwin::Application& Ready(Road road, std::vector<std::pair<std::string, std::string>> files,
                              devsim::Config config = appbench::DeviceOf('D', 1)) {
    app.reset();
    pty.reset();
    server.reset();
    if (road == Road::kEthernet)
      Serve(std::move(config));
    else
      ServeSerial(std::move(config));
    for (const auto& [name, text] : files) {
      if (device->config().kind == 'D') {
        device->config().control_files.push_back(name);
        device->state().area.control[name] =
            devsim::StoredFile{std::vector<std::uint8_t>(text.begin(), text.end()), ""};
      } else {
        devsim::PutModuleFile(*device, name, text);
      }
    }
    appbench::SetUpRunWithMismatch(*device);
    mainwin::Application& a = Start();
    Install_SI_exec(a);
    a.remote().Show();
    EXPECT_EQ(a.state().Comm_Err, 0) << RoadName(road);
    boxes.shown.clear();
    return a;
  }

  SI_exec& Dialog() { return app->forms().Get<SI_exec>(); }
  void While_Open(std::function<void(SI_exec&)> act) {
    loop->Post([this, act] {
      ASSERT_TRUE(Dialog().IsModal());
      act(Dialog());
    });
  }
  // qmn_set then qmn_exec as the automation methods drive them.
  bool Client_Run(const std::string& name) {
    common::ProgramState& st = app->state();
    st.Exec_Code = common::op::qmn_set;
    st.Com_Err_Msg.clear();
    st.Com_Path = common::Upper(name);
    Dialog().Load();
    Dialog().OK_Click();
    st.Exec_Code = 0;
    if (!st.Com_Err_Msg.empty()) return false;
    st.Exec_Code = common::op::qmn_exec;
    Dialog().Load();
    Dialog().qmn_exec();
    st.Exec_Code = 0;
    return st.Com_Err_Msg.empty();
  }
  std::int32_t Sum16() const {
    return static_cast<std::int16_t>(devsim::SumOfFunctionArea(*device).sum);
  }
  std::vector<std::string> Listed(SI_exec& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.List1.ListCount(); ++i) out.push_back(d.List1.List(i));
    return out;
  }
  void Expect_Device_Clean() {
    for (const std::string& e : device->protocol_errors()) ADD_FAILURE() << e;
  }
};

class QmnRoads : public QmnTest, public ::testing::WithParamInterface<Road> {};

// The operator picks a QMN file and runs it: the device programs and sums
// its area, the run beeps, the link check after it speaks, and the
// program is free again.
TEST_P(QmnRoads, ExecuteRunsThePickedFile) {
  mainwin::Application& a = Ready(
      GetParam(), {{"RUN.QMN", "ERASE\nPROGRAM\nVERIFY\nSUM\n"}, {"other.qmn", "FAIL 1:never\n"}});
  const int beeps = a.forms().BeepCount();
  While_Open([&](SI_exec& d) {
    EXPECT_EQ(d.Caption(), "File Name");
    EXPECT_EQ(d.OK.Caption(), "Execute");
    EXPECT_EQ(Listed(d), (std::vector<std::string>{"RUN.QMN", "other.qmn"}));
    EXPECT_EQ(a.state().Exec_Code, -1);
    d.List1.UserSelect(0);
    EXPECT_EQ(d.List1.ToolTipText(), "RUN.QMN");
    d.OK.UserClick();
  });
  a.remote().exec_si(1).UserClick();
  EXPECT_EQ(devsim::QmnSelected(*device), "RUN.QMN");
  const auto& m = device->state().memory;
  EXPECT_EQ(m.flash(0x1FF), m.buffer(0x1FF));
  EXPECT_EQ(a.state().Dev_Sum, Sum16());
  EXPECT_EQ(a.forms().BeepCount(), beeps + 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Connected to Movra.");
  EXPECT_FALSE(Dialog().IsLoaded());
  EXPECT_EQ(a.state().Exec_Code, 0);
  EXPECT_FALSE(a.state().Quiet_Check);
  Expect_Device_Clean();
}

INSTANTIATE_TEST_SUITE_P(Roads, QmnRoads, ::testing::Values(Road::kEthernet, Road::kSerial),
                         [](const auto& info) { return std::string(RoadName(info.param)); });

// The button lists the QMN entries of the control files on kind "D", of
// the file list elsewhere; with none it says so; unsent edits and a
// running client's operation keep it shut.
TEST_F(QmnTest, ScriptButtonOffersTheQmnFiles) {
  const struct {
    char kind;
    int generation;
    std::vector<std::string> offered;
  } kinds[] = {{'P', 0, {"P.QMN", "x.qMn"}}, {'D', 1, {"R.QMN"}}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    mainwin::Application& a = Ready(Road::kSerial, {}, appbench::DeviceOf(k.kind, k.generation));
    mainwin::Remote& r = a.remote();
    r.R_list.Clear();
    r.PC_file.Clear();
    for (const char* n : {"R.QMN", "R.HEX"}) r.R_list.AddItem(n);
    for (const char* n : {"P.QMN", "P.hex", "x.qMn", "QMN.TXT"}) r.PC_file.AddItem(n);
    std::vector<std::string> offered;
    While_Open([&](SI_exec& d) {
      offered = Listed(d);
      d.CANCEL.UserClick();
    });
    r.exec_si_Click();
    EXPECT_EQ(offered, k.offered);
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_TRUE(boxes.shown.empty());
  }

  mainwin::Application& a = Ready(Road::kSerial, {{"B.HEX", ""}});
  a.remote().exec_si_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "No Item");
  EXPECT_EQ(boxes.shown[0].style, platform::kMbExclamation);
  EXPECT_EQ(boxes.shown[0].title, "No Item");
  EXPECT_FALSE(Dialog().IsLoaded());

  boxes.shown.clear();
  a.state().Para_Edit = 1;
  a.remote().exec_si_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Parameter set");
  a.state().Para_Edit = 0;

  // A client's operation runs: the click neither opens the dialog nor
  // touches its code.
  a.state().Exec_Code = common::op::qmn_exec;
  a.remote().exec_si_Click();
  EXPECT_EQ(a.state().Exec_Code, common::op::qmn_exec);
  EXPECT_FALSE(Dialog().IsLoaded());
}

TEST_F(QmnTest, NothingPickedKeepsTheDialogUsable) {
  mainwin::Application& a = Ready(Road::kEthernet, {{"RUN.QMN", "PASS\n"}});
  While_Open([&](SI_exec& d) {
    d.OK.UserClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "File Name ?");
    EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
    EXPECT_EQ(boxes.shown[0].title, "No Select");
    EXPECT_TRUE(d.IsShown());
    EXPECT_TRUE(d.OK.Enabled());
    EXPECT_TRUE(d.CANCEL.Enabled());
    EXPECT_EQ(d.MousePointer(), platform::kPointerDefault);
    d.CANCEL.UserClick();
  });
  a.remote().exec_si(1).UserClick();
  EXPECT_EQ(devsim::QmnSelected(*device), "");
  EXPECT_EQ(a.state().Exec_Code, 0);
}

// How a client's run ends: the sum it leaves, the text it reads.
TEST_F(QmnTest, ClientRunEndings) {
  const struct {
    const char* what;
    std::string file;
    Road road;
    bool ok;
    std::string text;
    std::function<std::int32_t(QmnTest&)> sum;
  } cases[] = {
      {"a sum of FFFF reads as -1", "SUM\n", Road::kEthernet, true, "",
       [](QmnTest&) { return -1; }},
      {"the sum line first, the end later", "ERASE\nPROGRAM\nSUM\nWAIT 3000\nPASS\n", Road::kSerial,
       true, "", [](QmnTest& t) { return t.Sum16(); }},
      {"the wide sum wins", "SUM\nWSUM\n", Road::kEthernet, true, "",
       [](QmnTest& t) {
         return static_cast<std::int32_t>(devsim::SumOfFunctionArea(*t.device).wsum);
       }},
      {"an error after a pass line", "PASS\nFAIL 133:Program Error\n", Road::kEthernet, false,
       "133:Program Error", [](QmnTest&) { return 0; }},
      {"an error after a sum line", "SUM\nFAIL 133:Program Error\n", Road::kSerial, false,
       "133:Program Error", [](QmnTest&) { return -1; }},
      {"an error after a wide sum line", "WSUM\nBLANK\n", Road::kEthernet, false,
       "131:Blank Check Error",
       [](QmnTest& t) {
         return static_cast<std::int32_t>(devsim::SumOfFunctionArea(*t.device).wsum);
       }},
      {"a verify stop offering to go on", "VERIFY\n", Road::kEthernet, false,
       "300:QMN Execute error.", [](QmnTest&) { return 0; }},
      {"no end within the device time-out", "WAIT 1200000\n", Road::kSerial, false,
       "111:Movra Time Out 01", [](QmnTest&) { return 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mainwin::Application& a = Ready(c.road, {{"RUN.QMN", c.file}});
    // Flash reading 0 but for 257 bytes of FF: the 16-bit sum is FFFF.
    auto& flash = device->state().memory.flash_image();
    std::fill(flash.begin(), flash.end(), 0);
    std::fill(flash.begin(), flash.begin() + 257, 0xFF);
    a.state().Err_Msg = "999:an earlier error";
    EXPECT_EQ(Client_Run("run.qmn"), c.ok);
    EXPECT_EQ(a.state().Com_Err_Msg, c.text);
    EXPECT_EQ(a.state().Dev_Sum, c.sum(*this));
    EXPECT_TRUE(boxes.shown.empty());
    // The programmer is usable again: the next selection answers. (A run
    // that timed out leaves it running until the next operation's RESET.)
    if (c.text == "111:Movra Time Out 01") continue;
    a.state().Exec_Code = common::op::qmn_set;
    a.state().Com_Err_Msg.clear();
    Dialog().Load();
    Dialog().OK_Click();
    a.state().Exec_Code = 0;
    EXPECT_EQ(a.state().Com_Err_Msg, "");
    Expect_Device_Clean();
  }
}

// qmn_set alone selects without running; a name the programmer lacks or
// none at all fails.
TEST_F(QmnTest, SelectionForAClient) {
  mainwin::Application& a = Ready(Road::kEthernet, {{"RUN.QMN", "ERASE\n"}});
  common::ProgramState& st = a.state();
  const auto& flash = device->state().memory.flash_image();
  const std::uint8_t before = flash[0x10];
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"RUN.QMN", ""}, {"NONE.QMN", "301:QMN File Not Found"}, {"", "100:File not found."}};
  for (const auto& c : cases) {
    st.Exec_Code = common::op::qmn_set;
    st.Com_Err_Msg.clear();
    st.Com_Path = c.name;
    Dialog().Load();
    Dialog().OK_Click();
    st.Exec_Code = 0;
    EXPECT_EQ(st.Com_Err_Msg, c.text) << c.name;
  }
  EXPECT_EQ(devsim::QmnSelected(*device), "RUN.QMN");
  EXPECT_EQ(flash[0x10], before);
  EXPECT_TRUE(boxes.shown.empty());
}

// The operator's failed run: a box titled "Movra ERR" after a second beep;
// a verify stop ends the run the same way and is abandoned on the device.
TEST_F(QmnTest, OperatorSeesHowTheRunFailed) {
  const struct {
    const char* file;
    std::string text;
  } cases[] = {
      {"PASS\nFAIL 133:Program Error\n", "133:Program Error"},
      {"VERIFY\n", "[000000 01FF]\r\n132:Verify Error CONT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    mainwin::Application& a = Ready(Road::kEthernet, {{"RUN.QMN", c.file}});
    const int beeps = a.forms().BeepCount();
    While_Open([&](SI_exec& d) {
      d.List1.UserSelect(0);
      d.OK.UserClick();
    });
    a.remote().exec_si(1).UserClick();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].style, platform::kMbCritical);
    EXPECT_EQ(boxes.shown[0].title, "Movra ERR");
    EXPECT_EQ(boxes.shown[1].text, "Connected to Movra.");
    EXPECT_EQ(a.forms().BeepCount(), beeps + 2);
    EXPECT_EQ(a.state().Exec_Code, 0);
    EXPECT_FALSE(Dialog().IsLoaded());
    Expect_Device_Clean();
  }
}

}  // namespace
}  // namespace scripts
