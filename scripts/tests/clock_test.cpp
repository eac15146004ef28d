// The clock dialog: the clock arithmetic and the field checks as tables,
// then the dialog against the simulated programmer: the clocks shown at
// load, the exchange on OK, a client's call, and the claim.
#include "scripts/clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devsim/layout.h"
#include "mainwin/tests/app_bench.h"
#include "scripts/tests/traced_bench.h"

namespace scripts {
namespace {

using Lines = std::vector<std::string>;

TEST(ClockMath, SystemClock) {
  struct Case {
    const char* clock;
    bool ok;
    ClockTime t;
  } cases[] = {
      {"240229235959", true, {2024, 2, 29, 23, 59}},
      {"000101000000", true, {2000, 1, 1, 0, 0}},
      {"991231235900", true, {2099, 12, 31, 23, 59}},
      {"230229120000", false, {}},  // 2023 is not divisible by 4
      {"240431120000", false, {}},  // April has 30 days
      {"241301120000", false, {}},
      {"240100120000", false, {}},
      {"240101240000", false, {}},
      {"240101126000", false, {}},
      {"2401011200", true, {2024, 1, 1, 12, 0}},  // the seconds are not read
      {"24010112", false, {}},
      {"24O101120000", false, {}},
  };
  // Each successful parse must overwrite the preset 1999-09-09 09:09. A failing parse leaves the
  // output unchecked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    ClockTime t{1999, 9, 9, 9, 9};
    EXPECT_EQ(Sys_Time_Get(c.clock, t), c.ok);
    if (c.ok) {
      EXPECT_EQ(t, c.t);
    }
  }
}

// The first pair of the offset is the sign: 80 adds the hours and minutes, 00 subtracts them. For
// example, 2023-12-31 23:00 plus 01:30 gives 2024-01-01 00:30, and 2024-03-01 01:00 minus 01:30
// gives 2024-02-29 23:30.
TEST(ClockMath, WriterClockCarriesAndBorrows) {
  struct Case {
    const char* clock;
    const char* offset;
    bool ok;
    ClockTime t;
  } cases[] = {
      {"231231230000", "800130", true, {2024, 1, 1, 0, 30}},
      {"240301010000", "000130", true, {2024, 2, 29, 23, 30}},
      {"230301010000", "000130", true, {2023, 2, 28, 23, 30}},
      {"240101001000", "000020", true, {2023, 12, 31, 23, 50}},
      {"240228230000", "800200", true, {2024, 2, 29, 1, 0}},
      {"230228230000", "800200", true, {2023, 3, 1, 1, 0}},
      {"240430233000", "800100", true, {2024, 5, 1, 0, 30}},
      {"240131235900", "800001", true, {2024, 2, 1, 0, 0}},
      {"240501000000", "000001", true, {2024, 4, 30, 23, 59}},
      {"240801000000", "000001", true, {2024, 7, 31, 23, 59}},
      {"240507120000", "000000", true, {2024, 5, 7, 12, 0}},
      {"240507120000", "802359", true, {2024, 5, 8, 11, 59}},
      // The sign pair is 80 or 00 only.
      {"240507120000", "810100", false, {}},
      {"240507120000", "00A100", false, {}},
      {"230229120000", "000100", false, {}},
      // Past the last year the lists offer.
      {"991231230000", "800100", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clock) + " " + c.offset);
    ClockTime t;
    EXPECT_EQ(Writer_Time_Get(c.clock, c.offset, t), c.ok);
    if (c.ok) {
      EXPECT_EQ(t, c.t);
    }
  }
}

// Years must be four digits from 2000 to 2099, the other fields exactly two digits, and the day
// must exist in its month, so 2024-02-29 passes and 2023-02-29 fails.
TEST(ClockMath, FieldsAreCheckedBeforeSending) {
  struct Case {
    const char *year, *month, *day, *hour, *minute;
    bool ok;
  } cases[] = {
      {"2024", "05", "07", "09", "03", true},  {"2024", "02", "29", "23", "59", true},
      {"2000", "01", "01", "00", "00", true},  {"2099", "12", "31", "23", "59", true},
      {"2023", "02", "29", "12", "00", false}, {"2024", "04", "31", "12", "00", false},
      {"1999", "12", "31", "12", "00", false}, {"2100", "01", "01", "00", "00", false},
      {"2024", "5", "07", "09", "03", false},  {"24", "05", "07", "09", "03", false},
      {"2024", "13", "07", "09", "03", false}, {"2024", "00", "07", "09", "03", false},
      {"2024", "05", "00", "09", "03", false}, {"2024", "05", "07", "24", "03", false},
      {"2024", "05", "07", "09", "60", false}, {"2024", "05", "07", "09", "0\r", false},
      {"20a4", "05", "07", "09", "03", false}, {"", "", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.year) + "/" + c.month + "/" + c.day + " " + c.hour + ":" + c.minute);
    EXPECT_EQ(Time_Fields_Ok(c.year, c.month, c.day, c.hour, c.minute), c.ok);
  }
}

class ClockDialog : public TracedBench {
 protected:
  // By default the system clock is 2024-05-07 12:00 and the offset "000900", so the writer clock
  // reads 03:00.
  void SetUp() override { Begin("240507120000", "000900"); }
  // A device whose system clock and writer offset are these digits.
  void Begin(const std::string& clock, const std::string& offset) {
    devsim::Config c;
    c.table = devsim::DefaultTable(c);
    Put(c.table->info.data() + devsim::layout::info::Sys_Clock.offset, clock);
    Put(c.table->info.data() + devsim::layout::info::Writer_Offset.offset, offset);
    Start_Traced(c);
    ASSERT_EQ(app->state().Comm_Err, 0);
    Install_frmTime(*app);
    boxes.shown.clear();
  }
  // Packs each pair of digits into one byte, the first digit in the high nibble: "24" becomes
  // 0x24. An odd last digit is ignored.
  static void Put(std::uint8_t* at, const std::string& digits) {
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
      *at++ = static_cast<std::uint8_t>((digits[i] - '0') << 4 | (digits[i + 1] - '0'));
  }
  std::string Device_Digits(const devsim::layout::Field& f) {
    std::string out;
    const std::uint8_t* p = device->state().table.info.data() + f.offset;
    for (std::size_t i = 0; i < f.width; ++i) out += appbench::Hex(p + i, 1);
    return out;
  }
  frmTime& dlg() { return app->forms().Get<frmTime>(); }
  Lines Shown() {
    return {dlg().cmbYear.Text(), dlg().cmbMonth.Text(), dlg().cmbDay.Text(), dlg().cmbHour.Text(),
            dlg().cmbMinute.Text()};
  }
};

TEST_F(ClockDialog, LoadShowsTheClockOfItsMode) {
  struct Case {
    const char* what;
    const char* clock;
    const char* offset;
    bool system;
    Lines shown;  // empty: the dialog closes when shown
    Lines boxes;
  } cases[] = {
      {"system", "240229235900", "000900", true, {"2024", "2", "29", "23", "59"}, {}},
      {"writer", "231231230000", "800130", false, {"2024", "1", "1", "0", "30"}, {}},
      {"unreadable system clock",
       "230229120000",
       "000900",
       true,
       {"2000", "1", "1", "0", "0"},
       {"System Time: System Time Error!"}},
      {"unreadable offset",
       "240507120000",
       "810100",
       false,
       {},
       {"Writer Time: Writer Time Error!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(c.clock, c.offset);
    state().Quiet_Check = false;
    bool shown_loaded = false;
    Lines seen;
    // A one-tick timer fires inside the modal loop, records what the fields show, and cancels.
    // When the dialog never appears, seen stays empty.
    platform::Timer look(*loop, 1);
    look.OnTick = [&] {
      look.SetEnabled(false);
      shown_loaded = dlg().IsShown();
      if (shown_loaded) {
        seen = Shown();
        EXPECT_EQ(dlg().lblCaution.Visible(), c.system);
        dlg().cmdCancel.UserClick();
      }
    };
    dlg().Sys_Time_Mode = c.system;
    dlg().Load();
    look.SetEnabled(true);
    // Only a dialog that survived Load is shown; a failed load has already unloaded it.
    if (dlg().IsLoaded()) Show_frmTime(*app, c.system);
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_FALSE(dlg().IsLoaded());
    // The check at load ran quietly and left the flag as it found it.
    EXPECT_FALSE(state().Quiet_Check);
    EXPECT_EQ(state().Exec_Code, 0);
  }
}

TEST_F(ClockDialog, OkSendsTheChosenTime) {
  struct Case {
    bool system;
    const char* word;
    const char* sys_after;
    const char* offset_after;
  } cases[] = {
      // 09:03 is 2:57 before the device's 12:00.
      {false, "UCA2", "240507120000", "000257"},
      {true, "UCA1", "240507090300", "000900"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Begin("240507120000", "000900");
    dlg().Sys_Time_Mode = c.system;
    dlg().Load();
    // Hour entry 9 and minute entry 3 choose 09:03, since the hour list starts at 0.
    dlg().cmbHour.SetListIndex(9);
    dlg().cmbMinute.SetListIndex(3);
    // Draining what was sent and clearing the trace leaves only OK's exchange to inspect
    // afterwards.
    Sent();
    trace_text.str("");
    dlg().cmdOK_Click();
    EXPECT_FALSE(dlg().IsLoaded());
    const std::string sent = Sent();
    // The trace writes CR as "\r", so the line searched for is the command word, "\rU\r", and then
    // the chosen date and time.
    EXPECT_NE(sent.find(std::string(c.word) + "\\rU\\r2024/05/07 09:03:00"), std::string::npos)
        << sent;
    EXPECT_EQ(Boxes(), (Lines{" Set Time: Writer Time was set."}));
    EXPECT_EQ(boxes.shown[0].style, platform::kMbOk);
    // In writer mode the system clock stays at 12:00 and the offset becomes the difference,
    // "000257". In system mode the clock becomes 09:03 and the offset stays as it was.
    EXPECT_EQ(Device_Digits(devsim::layout::info::Sys_Clock), c.sys_after);
    EXPECT_EQ(Device_Digits(devsim::layout::info::Writer_Offset), c.offset_after);
    EXPECT_EQ(state().Exec_Code, 0);
    EXPECT_TRUE(device->protocol_errors().empty());
  }
}

TEST_F(ClockDialog, RefusedTimeKeepsTheDialogOpen) {
  // A writer time more than a day from the system clock.
  dlg().Load();
  // The day entry moves the date about two weeks past the system clock, so the writer time falls
  // outside the allowed range.
  dlg().cmbDay.SetListIndex(20);
  dlg().cmdOK_Click();
  EXPECT_TRUE(dlg().IsLoaded());
  EXPECT_TRUE(dlg().cmdOK.Enabled());
  EXPECT_TRUE(dlg().frmDate.Enabled());
  EXPECT_EQ(Boxes(), (Lines{"Movra ERROR: 341:Time Range Error"}));
  // The refused write leaves the device's offset untouched.
  EXPECT_EQ(Device_Digits(devsim::layout::info::Writer_Offset), "000900");
}

TEST_F(ClockDialog, ClientCallsReportToTheClient) {
  struct Case {
    const char* what;
    Lines fields;
    bool ok;
    const char* result;
    bool sent;
  } cases[] = {
      {"good", {"2024", "05", "07", "11", "30"}, true, "", true},
      {"day past its month",
       {"2024", "02", "30", "11", "30"},
       false,
       "131:Time Parameter Error",
       false},
      {"one digit", {"2024", "5", "07", "11", "30"}, false, "131:Time Parameter Error", false},
      {"control character",
       {"2024", "05", "07", "11", "3\r"},
       false,
       "131:Time Parameter Error",
       false},
  };
  state().Exec_Code = 3234;
  dlg().Load();
  // With a client's code set, Load reads nothing and fills no list.
  EXPECT_EQ(dlg().cmbYear.ListCount(), 0);  // nothing read for a client
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state().Com_Err_Msg.clear();
    Sent();
    trace_text.str("");
    // ok starts opposite to the expected result, so the assertion only passes if Set_Time writes
    // it.
    bool ok = !c.ok;
    dlg().Set_Time(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4], ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(state().Com_Err_Msg, c.result);
    EXPECT_EQ(Sent().find("UCA2") != std::string::npos, c.sent) << Sent();
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(state().Exec_Code, 3234);
  // Only the good call reached the device: 11:30 is 30 minutes before the system clock's 12:00,
  // giving "000030".
  EXPECT_EQ(Device_Digits(devsim::layout::info::Writer_Offset), "000030");
}

// OK pressed while a client's operation runs sends nothing and leaves the
// client's code.
TEST_F(ClockDialog, OkDuringAClientsOperationKeepsItsClaim) {
  dlg().Load();
  // The dialog stays open and no UCA command leaves while a client holds code 3234.
  While_Client_Holds(3234, [&] { dlg().cmdOK_Click(); });
  EXPECT_TRUE(dlg().IsLoaded());
  EXPECT_EQ(Sent().find("UCA"), std::string::npos);
}

}  // namespace
}  // namespace scripts
