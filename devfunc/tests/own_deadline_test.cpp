// The operations' waits keep deadlines of their own, against the simulated
// programmer on the virtual clock: an exchange served inside a wait that
// re-arms, stops or runs out the link's shared timers neither moves nor
// removes the wait's end, and a wait of an operation a break cut ends at its
// next look with the time-out text.
#include "tests/support/own_deadline.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/messages.h"
#include "devfiledlg/tests/dlg_bench.h"
#include "devfunc/dev_func.h"
#include "devfunc/dump.h"
#include "scripts/qsv_frm.h"

namespace {

using testsupport::InsideTheWait;
using testsupport::LastResort;
using testsupport::Nested;
using Millis = platform::Millis;

constexpr Millis kMinute = 60'000;
constexpr int kDevMinutes = 15;
constexpr int kFuncMinutes = 5;

void Silent(devsim::Device&, const devsim::Command&) {}

class AppWaits;

struct Row {
  const char* id;
  const char* wait;
  bool serial;
  std::function<void(devsim::Config&)> config;
  std::function<void(AppWaits&)> setup;
  // The wait under test is under way.
  std::function<bool(AppWaits&)> began;
  // Runs the operation; the text it ended with.
  std::function<std::string(AppWaits&)> run;
  Millis bound;  // the wait's own time, counted from the operation's start
  Millis slack;  // the steps around the wait
};

class AppWaits : public dlgtest::DlgBench {
 public:
  void Ready(const Row& row) {
    devsim::Config c;
    if (row.config) row.config(c);
    StartDlg(std::move(c), row.serial);
    ASSERT_EQ(state().Comm_Err, 0) << row.wait << state().Err_Suffix;
    devfunc::Wire_Dev_Func(*app);
    scripts::Install_QSV_frm(*app, *service);
    state().Dev_TimeOut = kDevMinutes;
    state().Func_TimeOut = kFuncMinutes;
    // A window operation holds the claim unless the row's operation has its own.
    state().Exec_Code = common::op::Window;
    state().Com_Err_Msg.clear();
    boxes.shown.clear();
    row.setup(*this);
  }

  bool Minutes_Armed() { return app->link().Timer1.Enabled(); }
  // What the operator saw last, or what a client finds.
  std::string Told() {
    if (state().Exec_Code >= 1 || !state().Com_Err_Msg.empty()) return state().Com_Err_Msg;
    return boxes.shown.empty() ? std::string("nothing told") : boxes.shown.back().text;
  }
  std::string Device_Function() {
    devfunc::Device_Function_Method(*app, 3);  // ERASE, "VC"
    return Told();
  }

  bool stepped = false;
};

void Erase_Silent(AppWaits& x) { x.device->Register('V', "C", Silent); }

// The waits on the minute timer.
std::vector<Row> Minute_Rows() {
  return {
      {"PolledOverRs232c",
       "a device function polled over RS-232C",
       true,
       {},
       Erase_Silent,
       [](AppWaits& x) { return x.Minutes_Armed(); },
       [](AppWaits& x) { return x.Device_Function(); },
       kDevMinutes * kMinute,
       2000},
      {"SynchronousCode",
       "a device function of a synchronous code",
       false,
       {},
       [](AppWaits& x) {
         Erase_Silent(x);
         x.state().Exec_Code = common::op::device_erase;
       },
       [](AppWaits& x) { return x.Minutes_Armed(); },
       [](AppWaits& x) { return x.Device_Function(); },
       kDevMinutes * kMinute,
       2000},
      // The run goes on after a partial answer that ends on "]": its end is
      // awaited by the completion itself.
      {"HandedOff",
       "a handed-off device function after a partial answer",
       false,
       {},
       [](AppWaits& x) {
         x.device->Register(
             'V', "C", [](devsim::Device& d, const devsim::Command&) { d.Marked("[000100]"); });
         x.state().Exec_Code = common::op::START_device_erase;
       },
       [](AppWaits& x) { return !x.state().Async_Wait && x.Minutes_Armed(); },
       [](AppWaits& x) {
         devfunc::Device_Function_Method(*x.app, 3);
         x.loop->WaitUntil([&x] { return x.state().Exec_Code == 0; }, 60 * kMinute);
         return x.state().Com_Err_Msg;
       },
       kDevMinutes * kMinute,
       2000},
      {"BufferDump",
       "the buffer dump",
       false,
       {},
       [](AppWaits& x) { x.device->Register('U', "42", Silent); },
       [](AppWaits& x) { return x.Minutes_Armed(); },
       [](AppWaits& x) {
         const std::string tail =
             devfunc::Command_Send5(*x.app, "U42\rU\r", x.dir.path() / "D.HEX");
         return tail.empty() ? x.state().Err_Msg : tail;
       },
       kFuncMinutes * kMinute,
       2000},
      // The listing shows its first name and then no other.
      {"FileListing",
       "the file dialog's listing",
       false,
       {},
       [](AppWaits& x) {
         x.stepped = false;
         devsim::Device::Listing listing;
         listing.open = [](devsim::Device& d) { d.Show("[A.HEX]"); };
         listing.step = [&x](devsim::Device&, char) { x.stepped = true; };
         x.device->RegisterListing('U', "F1", listing, Silent);
       },
       [](AppWaits& x) { return x.stepped; },
       [](AppWaits& x) {
         std::string mode = "Load";
         x.dfile().D_Func_Find(mode, "B.HEX");
         return x.Told();
       },
       // A look every receive interval.
       kFuncMinutes * kMinute,
       5000 + 1000},
      {"QsvPowerCheck", "the QSV dialog's power check", false,
       [](devsim::Config& c) { c.qsv.power_ms = 24 * 60 * kMinute; }, [](AppWaits&) {},
       [](AppWaits& x) { return x.Minutes_Armed(); },
       [](AppWaits& x) {
         scripts::QSV_frm& d = x.app->forms().Get<scripts::QSV_frm>();
         d.Check1.SetValue(1);
         d.Exec_btn_Click();
         return x.Told();
       },
       kFuncMinutes * kMinute, 5000 + 1000},
  };
}

// Those and the QSV run, timed on the dialog's own timer.
std::vector<Row> Cut_Rows() {
  std::vector<Row> rows = Minute_Rows();
  rows.push_back(
      {"QsvRun", "the QSV dialog's run", false,
       [](devsim::Config& c) {
         c.module_path = "Q\\G\\M";
         c.file_system = "Q\\G\\M\\F1.HEX\nQ\\RUN.QSV\n";
         c.qsv.run_ms = 24 * 60 * kMinute;
       },
       [](AppWaits& x) { x.app->forms().Get<scripts::QSV_frm>().QSV_path = ":\\Q\\RUN.QSV"; },
       [](AppWaits& x) { return x.device->state().qsv.starts > 0; },
       [](AppWaits& x) {
         x.app->forms().Get<scripts::QSV_frm>().Exec_btn_Click();
         return x.Told();
       },
       0, 0});
  return rows;
}

std::string Row_Name(const std::vector<Row>& rows, std::size_t i) { return rows[i].id; }

class MinuteWaitRow : public AppWaits, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(MinuteWaitRow, ANestedExchangeNeitherMovesNorRemovesItsEnd) {
  const Row row = Minute_Rows()[GetParam()];
  for (Nested kind : testsupport::kNestedExchanges) {
    SCOPED_TRACE(std::string(row.wait) + ", " + testsupport::NestedName(kind));
    Ready(row);
    if (HasFatalFailure()) return;
    LastResort last(*loop, state(), 2 * row.bound + 10 * kMinute);
    InsideTheWait inside(
        *loop, [&] { return row.began(*this); },
        [&] { testsupport::Serve_Nested(app->link(), state(), kind); });
    const Millis t0 = loop->Now();
    const std::string text = row.run(*this);
    const Millis took = loop->Now() - t0;
    EXPECT_TRUE(inside.done());
    EXPECT_GE(took, row.bound);
    EXPECT_LE(took, row.bound + row.slack);
    EXPECT_EQ(text, common::msg::kTimeOut01);
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, MinuteWaitRow,
                         ::testing::Range<std::size_t>(0, Minute_Rows().size()),
                         [](const auto& info) { return Row_Name(Minute_Rows(), info.param); });

class CutWaitRow : public AppWaits, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CutWaitRow, ACutOperationsWaitEndsAtItsNextLook) {
  const Row row = Cut_Rows()[GetParam()];
  SCOPED_TRACE(row.wait);
  Ready(row);
  if (HasFatalFailure()) return;
  LastResort last(*loop, state(), 2 * row.bound + 10 * kMinute);
  // A break from another client marks the operation holding the claim cut.
  InsideTheWait inside(
      *loop, [&] { return row.began(*this); }, [&] { state().Op_Cut = true; });
  const std::string text = row.run(*this);
  ASSERT_TRUE(inside.done());
  EXPECT_LE(loop->Now() - inside.at(), 1000);
  EXPECT_EQ(text, common::msg::kTimeOut01);
}

INSTANTIATE_TEST_SUITE_P(Waits, CutWaitRow, ::testing::Range<std::size_t>(0, Cut_Rows().size()),
                         [](const auto& info) { return Row_Name(Cut_Rows(), info.param); });

}  // namespace
