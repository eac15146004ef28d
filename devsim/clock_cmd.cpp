/*
 * Registers the two clock-setting commands and acts on the date typed after them. Each handler
 * refuses arguments, then captures the host's characters one at a time, echoing and collecting
 * them until the fixed 19-character date is complete. Parse checks the layout and the ranges. Set
 * then either writes the date as BCD bytes into the system clock field of the table's info bytes,
 * or stores the writer clock as a signed minute offset from the stored system clock. The answer is
 * CR LF, then completion or the refusal text, and the command ends either way.
 */
#include "devsim/clock_cmd.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "devsim/device.h"
#include "devsim/layout.h"

namespace devsim {
namespace {

const char kFormatError[] = "340:Time Format Error";
const char kRangeError[] = "341:Time Range Error";
constexpr std::size_t kDateChars = 19;  // YYYY/MM/DD hh:mm:ss
// 23 hours 59 minutes, which is 1439 minutes; the writer clock may be this far off the system
// clock either way, but no further.
constexpr long kMaxOffset = 23 * 60 + 59;

struct Moment {
  int year, month, day, hour, minute;
};

// Decodes one packed BCD byte, so 0x45 gives 4*10+5 = 45.
int Bcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 15); }
// Callers pass 0..99; 59 gives 5<<4 | 9 = 0x59.
std::uint8_t ToBcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// Gregorian rule: 2000 is leap because it divides by 400, 2004 is leap, and 2100 would not be.
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12 because it indexes the table at m-1; Parse checks the month before calling this.
int MonthDays(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

// Minutes since 2000-01-01 00:00.
long Minutes(const Moment& t) {
  // Counts whole years from 2000, then whole months of the target year, then days. For example,
  // 2001/03/02 10:05 gives 366+31+28+1 = 426 days and (426*24+10)*60+5 = 614045 minutes.
  long days = 0;
  for (int y = 2000; y < t.year; ++y) days += Leap(y) ? 366 : 365;
  for (int m = 1; m < t.month; ++m) days += MonthDays(t.year, m);
  days += t.day - 1;
  return (days * 24 + t.hour) * 60 + t.minute;
}

// Reads n decimal digits from position at into out and returns false at the first non-digit; Parse
// checks the length first, so every index read is inside s.
bool Digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool Parse(const std::string& s, Moment& t) {
  int second = 0;
  // Separators and length are checked first, so the digit reads that follow never run past the 19
  // characters.
  if (s.size() != kDateChars || s[4] != '/' || s[7] != '/' || s[10] != ' ' || s[13] != ':' ||
      s[16] != ':')
    return false;
  if (!Digits(s, 0, 4, t.year) || !Digits(s, 5, 2, t.month) || !Digits(s, 8, 2, t.day) ||
      !Digits(s, 11, 2, t.hour) || !Digits(s, 14, 2, t.minute) || !Digits(s, 17, 2, second))
    return false;
  // The day is checked against the month's length, so 2000/02/29 passes and 2001/02/29 fails.
  // Seconds are range-checked but not kept.
  return t.year >= 2000 && t.year <= 2099 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= MonthDays(t.year, t.month) && t.hour < 24 && t.minute < 60 && second < 60;
}

std::uint8_t* Info(Device& d, const layout::Field& f) {
  return d.state().table.info.data() + f.offset;
}

// The year byte holds years since 2000, so a stored 0x24 reads back as 2024.
Moment SystemClock(Device& d) {
  const std::uint8_t* c = Info(d, layout::info::Sys_Clock);
  return {2000 + Bcd(c[0]), Bcd(c[1]), Bcd(c[2]), Bcd(c[3]), Bcd(c[4])};
}

// Returns an empty string on success, otherwise the refusal text to send.
std::string Set(Device& d, bool system, const std::string& text) {
  Moment t{};
  if (!Parse(text, t)) return kFormatError;
  if (system) {
    std::uint8_t* c = Info(d, layout::info::Sys_Clock);
    // The year is stored as years since 2000, and the seconds byte is always written as 00
    // whatever seconds were typed.
    const int values[] = {t.year - 2000, t.month, t.day, t.hour, t.minute, 0};
    for (int i = 0; i < 6; ++i) c[i] = ToBcd(values[i]);
    return "";
  }
  // Example: system clock 10:00 and writer time 12:30 on the same day give +150 minutes, stored as
  // 80 02 30.
  const long offset = Minutes(t) - Minutes(SystemClock(d));
  if (std::labs(offset) > kMaxOffset) return kRangeError;
  std::uint8_t* o = Info(d, layout::info::Writer_Offset);
  // A zero offset also gets the 0x80 sign byte.
  o[0] = offset >= 0 ? 0x80 : 0x00;
  o[1] = ToBcd(static_cast<int>(std::labs(offset) / 60));
  o[2] = ToBcd(static_cast<int>(std::labs(offset) % 60));
  return "";
}

void RegisterClock(Device& device, const char* word, bool system) {
  device.Register('U', word, [system](Device& d, const Command& cmd) {
    if (!cmd.args.empty()) {
      d.Reject();
      return;
    }
    // Held by shared_ptr so the collected text outlives this handler call and stays shared by
    // every copy of the capture lambda.
    auto text = std::make_shared<std::string>();
    d.Capture([&d, system, text](char c) {
      d.Echo(c);
      *text += c;
      // The characters are not checked as they arrive; a bad one only shows up when all 19 are in
      // and Parse runs.
      if (text->size() < kDateChars) return;
      const std::string error = Set(d, system, *text);
      d.Answer("\r\n");
      if (error.empty())
        d.Complete();
      else
        d.Fail(error);
    });
  });
}

}  // namespace

void RegisterClockCommands(Device& device) {
  RegisterClock(device, "CA1", true);
  RegisterClock(device, "CA2", false);
}

}  // namespace devsim
