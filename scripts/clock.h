// The clock dialog "Time Setting": sets the programmer's system clock
// ("UCA1") or its writer clock ("UCA2"). It shows the clock's time, read
// from the module information (the writer clock as the system clock moved
// by its offset), in five lists and sends the chosen date and time on OK.
#pragma once

#include <string>

#include "platform/forms.h"

namespace mainwin {
class Application;
}

namespace scripts {

struct ClockTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  bool operator==(const ClockTime&) const = default;
};

// The system clock field of the module information (YYMMDDhhmmss, the
// seconds unused); false when it holds no valid date and time.
bool Sys_Time_Get(const std::string& clock, ClockTime& t);
// The writer clock: the system clock moved by the offset field (sign pair
// "80" add or "00" subtract, then hhmm). False when either field is
// unreadable or the result lies outside what the lists can show.
bool Writer_Time_Get(const std::string& clock, const std::string& offset, ClockTime& t);
// The five texts Set_Time sends: a four-digit year the lists offer, and
// two-digit month, day, hour and minute within their ranges, the day within
// its month.
bool Time_Fields_Ok(const std::string& year, const std::string& month, const std::string& day,
                    const std::string& hour, const std::string& minute);

class frmTime : public platform::Form {
 public:
  frmTime(platform::FormRegistry& forms, mainwin::Application& app);

  void Form_Load() override;
  void Form_Activate() override;
  void cmdOK_Click();
  void cmdCancel_Click();

  // Sends the date and time to the clock Sys_Time_Mode names. Claims
  // nothing: the caller owns Exec_Code.
  void Set_Time(const std::string& year, const std::string& month, const std::string& day,
                const std::string& hour, const std::string& minute, bool& ok);
  void Obj_OnOff(bool on);

  // True for the system clock, False for the writer clock; kept from one
  // showing to the next.
  bool Sys_Time_Mode = false;

  platform::Frame frmDate{*this, "frmDate"};
  platform::Frame frmTimeFrame{*this, "frmTime"};
  platform::Label lblYear{*this, "lblYear"};
  platform::Label lblMonth{*this, "lblMonth"};
  platform::Label lblDay{*this, "lblDay"};
  platform::Label lblHour{*this, "lblHour"};
  platform::Label lblMinute{*this, "lblMinute"};
  platform::ComboBox cmbYear{*this, "cmbYear"};
  platform::ComboBox cmbMonth{*this, "cmbMonth"};
  platform::ComboBox cmbDay{*this, "cmbDay"};
  platform::ComboBox cmbHour{*this, "cmbHour"};
  platform::ComboBox cmbMinute{*this, "cmbMinute"};
  platform::Label lblCaution{*this, "lblCaution"};
  platform::CommandButton cmdOK{*this, "cmdOK"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};

 private:
  void Time_Disp(const ClockTime& t);
  void Report(const std::string& text, const char* title);

  mainwin::Application& app_;
  bool Load_Failed = false;
};

// Shows the dialog modally for the system clock or the writer clock.
void Show_frmTime(mainwin::Application& app, bool system_time);

void Install_frmTime(mainwin::Application& app);

}  // namespace scripts
