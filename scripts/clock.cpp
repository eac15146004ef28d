/*
 * Reads the programmer's clock from the module information, shows it in five drop-down lists, and
 * sends the chosen date and time back over the link. Sys_Time_Get parses the ten-digit clock
 * field, and Writer_Time_Get shifts that result by the offset field. Both, like Time_Fields_Ok,
 * end in the same range check that matches what the lists can show. frmTime's load checks the
 * connection under a Window claim, picks the parser by Sys_Time_Mode, and fills the lists through
 * Time_Disp. OK pads the texts to two digits, and Set_Time checks and sends them under a second
 * claim. Show_frmTime must set Sys_Time_Mode before the modal show, since loading reads it.
 */
#include "scripts/clock.h"

#include <exception>
#include <memory>

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/link.h"
#include "mainwin/application.h"
#include "params/fields.h"

namespace scripts {

namespace {

// These are the years the year list offers; Valid rejects any time outside them, so a parsed or
// shifted clock that passes Valid always has a list entry.
constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2099;

// Divisibility by 4 alone is enough inside 2000..2099, since 2000 is a leap year under the
// Gregorian 400 rule.
bool Leap(int year) { return year % 4 == 0; }

int Month_Days(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Expects month 1..12; Valid tests the month before the day, and && stops it before this call on
  // a bad month. Example: (2024, 2) gives 29 and (2023, 2) gives 28.
  return month == 2 && Leap(year) ? 29 : kDays[month - 1];
}

// n decimal digits from position at; false when one is no digit.
bool Number(const std::string& text, std::size_t at, std::size_t n, int& out) {
  // Text that is too short fails before any character is read; on a non-digit, out is left partly
  // written, so callers parse into a scratch value.
  if (text.size() < at + n) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// The ranges are those of the five lists, with the day bounded by its actual month: 2023-02-29
// fails while 2024-02-29 passes.
bool Valid(const ClockTime& t) {
  return t.year >= kFirstYear && t.year <= kLastYear && t.month >= 1 && t.month <= 12 &&
         t.day >= 1 && t.day <= Month_Days(t.year, t.month) && t.hour >= 0 && t.hour < 24 &&
         t.minute >= 0 && t.minute < 60;
}

// Pads a one-character list text to two: month "5" becomes "05", while a four-digit year passes
// unchanged.
std::string Two(const std::string& text) { return text.size() == 1 ? "0" + text : text; }

}  // namespace

// Fields are read at fixed positions YY MM DD hh mm from 0 to 9, and anything after position 9 is
// ignored. Example: "2403151230" gives 2024-03-15 12:30. t is written only on success.
bool Sys_Time_Get(const std::string& clock, ClockTime& t) {
  int yy = 0;
  ClockTime r;
  if (!Number(clock, 0, 2, yy) || !Number(clock, 2, 2, r.month) || !Number(clock, 4, 2, r.day) ||
      !Number(clock, 6, 2, r.hour) || !Number(clock, 8, 2, r.minute))
    return false;
  // Two digits give 2000..2099, exactly the years Valid accepts.
  r.year = kFirstYear + yy;
  if (!Valid(r)) return false;
  t = r;
  return true;
}

// Example of the add path: clock "2412312330" with offset "800045" gives minute 75, so 15 with a
// carry. The hour becomes 23+1 = 24, so 0 with day 32, which passes December's 31 and rolls over
// to 2025-01-01 00:15.
bool Writer_Time_Get(const std::string& clock, const std::string& offset, ClockTime& t) {
  ClockTime w;
  if (!Sys_Time_Get(clock, w)) return false;
  // The first two characters choose add ("80") or subtract ("00"); any other pair fails, as does a
  // missing or non-digit hhmm.
  const std::string sign = common::Left(offset, 2);
  int hours = 0, minutes = 0;
  if ((sign != "80" && sign != "00") || !Number(offset, 2, 2, hours) ||
      !Number(offset, 4, 2, minutes))
    return false;
  // Each carry and borrow once: offsets are within 23:59.
  if (sign == "80") {
    w.minute += minutes;
    int carry = 0;
    if (w.minute >= 60) {
      w.minute -= 60;
      carry = 1;
    }
    w.hour += carry + hours;
    if (w.hour >= 24) {
      w.hour -= 24;
      ++w.day;
    }
    // Month_Days is taken before the month moves, so the overflow is measured against the month
    // the day ran past.
    if (w.day > Month_Days(w.year, w.month)) {
      w.day -= Month_Days(w.year, w.month);
      if (++w.month > 12) {
        w.month = 1;
        ++w.year;
      }
    }
  } else {
    // Example: clock "2403010010" with offset "000030". The minute, -20, becomes 40 with a borrow.
    // The hour, -1, becomes 23 with day 0, so the month falls back to February of leap year 2024
    // and the day becomes 29.
    w.minute -= minutes;
    int borrow = 0;
    if (w.minute < 0) {
      w.minute += 60;
      borrow = 1;
    }
    w.hour -= borrow + hours;
    if (w.hour < 0) {
      w.hour += 24;
      --w.day;
    }
    if (w.day == 0) {
      if (--w.month == 0) {
        w.month = 12;
        --w.year;
      }
      // The day is set only after month and year have moved back, so it is the last day of the
      // earlier month.
      w.day = Month_Days(w.year, w.month);
    }
  }
  // A time the lists cannot show is no time the dialog can offer.
  if (!Valid(w)) return false;
  t = w;
  return true;
}

bool Time_Fields_Ok(const std::string& year, const std::string& month, const std::string& day,
                    const std::string& hour, const std::string& minute) {
  ClockTime t;
  // The lengths are checked first because Number reads only the digits asked for and would
  // otherwise accept a longer text such as "123" for a month.
  if (year.size() != 4 || month.size() != 2 || day.size() != 2 || hour.size() != 2 ||
      minute.size() != 2)
    return false;
  if (!Number(year, 0, 4, t.year) || !Number(month, 0, 2, t.month) || !Number(day, 0, 2, t.day) ||
      !Number(hour, 0, 2, t.hour) || !Number(minute, 0, 2, t.minute))
    return false;
  return Valid(t);
}

frmTime::frmTime(platform::FormRegistry& forms, mainwin::Application& app)
    : Form(forms, "frmTime"), app_(app) {
  SetCaption("Time Setting");
  Move(0, 0, 5670, 3330);
  frmDate.SetCaption("Date");
  frmDate.Move(240, 480, 5055, 855);
  frmTimeFrame.SetCaption("Time");
  frmTimeFrame.Move(240, 1440, 5055, 855);
  // Each row places a caption and its list in one frame at the same left edge, with the list 630
  // units right of the label.
  struct Item {
    platform::Label& label;
    const char* caption;
    platform::ComboBox& list;
    platform::Frame& frame;
    int left;
  } items[] = {
      {lblYear, "Year", cmbYear, frmDate, 120},
      {lblMonth, "Month", cmbMonth, frmDate, 1800},
      {lblDay, "Day", cmbDay, frmDate, 3360},
      {lblHour, "Hour", cmbHour, frmTimeFrame, 120},
      {lblMinute, "Minute", cmbMinute, frmTimeFrame, 1800},
  };
  for (Item& i : items) {
    i.label.SetCaption(i.caption);
    i.label.SetContainer(i.frame);
    i.label.Move(i.left, 300, 615, 255);
    i.list.SetStyle(platform::ComboStyle::kDropDownList);
    i.list.SetContainer(i.frame);
    i.list.Move(i.left + 630, 255, 900, 330);
  }
  lblCaution.SetCaption("Caution! System Time is changed.");
  lblCaution.Move(240, 120, 5055, 255);
  // Form_Load makes this visible only in system clock mode.
  lblCaution.SetVisible(false);
  cmdOK.SetCaption("OK");
  cmdOK.Move(960, 2460, 1215, 390);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.Move(3360, 2460, 1215, 390);
  cmdOK.OnClick = [this] { cmdOK_Click(); };
  cmdCancel.OnClick = [this] { cmdCancel_Click(); };
}

void frmTime::Form_Load() {
  common::ProgramState& st = app_.state();
  mainwin::Remote& remote = app_.remote();
  // Reset at each load so that a failure from an earlier showing cannot close this one.
  Load_Failed = false;
  // A client drives Set_Time itself; nothing is read for it.
  if (st.Exec_Code >= 1) return;
  SetMousePointer(platform::kPointerHourglass);
  lblCaution.SetVisible(Sys_Time_Mode);
  int status = 0;
  {
    // The check is one operation: it holds Exec_Code, and Quiet_Check is
    // cleared again whatever happens in it.
    common::OpClaim claim(st, {common::op::Window});
    common::Claim<bool> quiet(st.Quiet_Check, true);
    status = remote.COMM_TEST_GO();
  }
  // Any status other than 1 marks the load failed, and Form_Activate then unloads the dialog.
  if (status != 1) {
    Load_Failed = true;
    SetMousePointer(platform::kPointerDefault);
    return;
  }
  const params::ParamImages& images = app_.images();
  // The writer clock is derived from this same system clock field, so both modes start from it.
  const std::string clock = images.Mod_Info.Get(params::info::Sys_Clock);
  ClockTime t;
  // Writer mode sets SSTab1 to tab 0, and an unreadable clock or offset ends the load as failed.
  // System mode instead reports the error and shows 2000-01-01 00:00, the ClockTime defaults, so a
  // time can still be chosen.
  if (!Sys_Time_Mode) {
    remote.SSTab1.SetTab(0);
    if (!Writer_Time_Get(clock, images.Mod_Info.Get(params::info::Writer_Offset), t)) {
      SetMousePointer(platform::kPointerDefault);
      app_.boxes().Show("Writer Time Error!", platform::kMbCritical, "Writer Time");
      Load_Failed = true;
      return;
    }
  } else if (!Sys_Time_Get(clock, t)) {
    app_.boxes().Show("System Time Error!", platform::kMbCritical, "System Time");
    t = ClockTime{};
  }
  Time_Disp(t);
  SetMousePointer(platform::kPointerDefault);
}

void frmTime::Form_Activate() {
  if (Load_Failed) Unload();
}

// Each list is refilled from first to last, so an entry's index is its value minus first: year
// 2024 is index 24 and month 3 is index 2. The day list always offers 31 entries; Time_Fields_Ok
// catches an impossible day on OK.
void frmTime::Time_Disp(const ClockTime& t) {
  struct List {
    platform::ComboBox& box;
    int first, last, value;
  } lists[] = {
      {cmbYear, kFirstYear, kLastYear, t.year},
      {cmbMonth, 1, 12, t.month},
      {cmbDay, 1, 31, t.day},
      {cmbHour, 0, 23, t.hour},
      {cmbMinute, 0, 59, t.minute},
  };
  for (List& l : lists) {
    l.box.Clear();
    for (int v = l.first; v <= l.last; ++v) l.box.AddItem(std::to_string(v));
    l.box.SetListIndex(l.value - l.first);
  }
}

void frmTime::Obj_OnOff(bool on) {
  frmDate.SetEnabled(on);
  frmTimeFrame.SetEnabled(on);
  cmdOK.SetEnabled(on);
  cmdCancel.SetEnabled(on);
}

void frmTime::cmdOK_Click() {
  common::ProgramState& st = app_.state();
  SetMousePointer(platform::kPointerHourglass);
  // Disabling the frames and both buttons keeps a second click from arriving while the link works.
  Obj_OnOff(false);
  bool ok = false;
  if (!app_.remote().Busy_Refused({common::op::Window})) {
    common::OpClaim claim(st, {common::op::Window});
    Set_Time(cmbYear.Text(), Two(cmbMonth.Text()), Two(cmbDay.Text()), Two(cmbHour.Text()),
             Two(cmbMinute.Text()), ok);
  }
  // Only an accepted time closes the dialog; a refusal by Busy_Refused or any failure leaves it
  // open with the same choices.
  if (ok) {
    Unload();
    return;
  }
  Obj_OnOff(true);
  SetMousePointer(platform::kPointerDefault);
}

void frmTime::cmdCancel_Click() { Unload(); }

void frmTime::Report(const std::string& text, const char* title) {
  common::ProgramState& st = app_.state();
  st.Err_Msg = text;
  common::Report_Error(st, app_.boxes(), title, platform::kMbCritical);
}

void frmTime::Set_Time(const std::string& year, const std::string& month, const std::string& day,
                       const std::string& hour, const std::string& minute, bool& ok) {
  common::ProgramState& st = app_.state();
  devlink::Link& link = app_.link();
  ok = false;
  try {
    // Nothing the device would take for another date goes out.
    if (!Time_Fields_Ok(year, month, day, hour, minute)) {
      Report(common::msg::kTimeParameterError, "Set Time");
      return;
    }
    // Only a return of 1 continues; otherwise the message already in Err_Msg is reported.
    if (link.Reset_ESC() != 1) {
      Report(st.Err_Msg, "Set Time");
      return;
    }
    // Selects the clock: UCA1 for the system clock, UCA2 for the writer clock. Only a return of 0
    // continues.
    if (link.Command_Send2A(Sys_Time_Mode ? "UCA1\rU\r" : "UCA2\rU\r") != 0) {
      Report(st.Err_Msg, "Set Time");
      return;
    }
    // Seconds are fixed at 00, e.g. "2024/03/15 12:30:00".
    const std::string reply =
        link.Command_Send4(year + "/" + month + "/" + day + " " + hour + ":" + minute + ":00");
    // An empty reply counts as failure, and the message left in Err_Msg is reported.
    if (reply.empty()) {
      Report(st.Err_Msg, "Set Time");
      return;
    }
    // A refusal was reported by the sender.
    if (common::Has(reply, "%")) return;
    // The confirmation box appears only while Exec_Code is negative, but every path reaching here
    // sets ok.
    if (st.Exec_Code < 0) app_.boxes().Show("Writer Time was set.", platform::kMbOk, " Set Time");
    ok = true;
  } catch (const std::exception&) {
    // Any std::exception from the link ends as the time-set error, with ok still false.
    Report(common::msg::kTimeSetError, " Set Time");
  }
}

void Show_frmTime(mainwin::Application& app, bool system_time) {
  frmTime& dlg = app.forms().Get<frmTime>();
  // The mode is stored before ShowModal because Form_Load reads it, and it stays set for later
  // showings.
  dlg.Sys_Time_Mode = system_time;
  try {
    dlg.ShowModal();
  } catch (const platform::ControlError&) {
    // Already open: this request is not served.
  }
}

void Install_frmTime(mainwin::Application& app) {
  // The factory captures app by reference and passes the registry and app to each dialog it makes.
  app.forms().SetFactory<frmTime>([&app] { return std::make_unique<frmTime>(app.forms(), app); });
}

}  // namespace scripts
