// The log function, probe selection and digital-input filter dialogs. The
// three share one design and one exchange: the command word names the
// setting, the programmer answers its value as one raw byte, and the PC
// sends one byte back (the same value to read, a new one to write), then
// CR "U" CR. Each dialog reads at its load and writes on OK.
#pragma once

#include <string>

#include "platform/forms.h"

namespace mainwin {
class Application;
}

namespace scripts {

// What differs between the three members.
struct SettingMember {
  const char* form;
  const char* caption;
  const char* label;
  const char* list;
  const char* word;
  long max;          // values accepted for writing: 0 to max
  long first_value;  // the value of list entry 0
  int entries;
  const char* const* names;  // the entries' texts; nullptr: their values
  const char* range_message;
  const char* title;
  const char* runtime_title;
  bool reads_for_clients;  // the load reads even while a client's operation runs
};

extern const SettingMember kLogMember;
extern const SettingMember kProbeMember;
extern const SettingMember kDioMember;

class SettingDialog : public platform::Form {
 protected:
  const SettingMember& member_;

 public:
  SettingDialog(platform::FormRegistry& forms, mainwin::Application& app,
                const SettingMember& member);

  void Form_Load() override;
  void Form_Activate() override;
  void cmdOK_Click();
  void cmdCancel_Click();

  // The exchange: mode 0 reads the value, mode 1 writes it. True when the
  // programmer's final reply held no refusal. Claims nothing: the caller
  // owns Exec_Code.
  bool Value_Exec(int mode, long& value);

  platform::Label Label1{*this, "Label1"};
  // cmbLog, cmbProbeSelect or cmbDIO.
  platform::ComboBox List{*this, member_.list};
  platform::CommandButton cmdOK{*this, "cmdOK"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};

 private:
  void Report(const std::string& text, const char* title);
  void Fill();
  // The value of the selected entry.
  long Selected_Value() const;

  mainwin::Application& app_;
  bool Load_Failed = false;
};

class frmLogSetting : public SettingDialog {
 public:
  frmLogSetting(platform::FormRegistry& forms, mainwin::Application& app)
      : SettingDialog(forms, app, kLogMember) {}
  void FCA0_Exec(int mode, long& value, bool& ok) { ok = Value_Exec(mode, value); }
  platform::ComboBox& cmbLog = List;
};

class frmProbeSelect : public SettingDialog {
 public:
  frmProbeSelect(platform::FormRegistry& forms, mainwin::Application& app)
      : SettingDialog(forms, app, kProbeMember) {}
  void FCD0_Exec(int mode, long& value, bool& ok) { ok = Value_Exec(mode, value); }
  platform::ComboBox& cmbProbeSelect = List;
};

class frmDIOFilter : public SettingDialog {
 public:
  frmDIOFilter(platform::FormRegistry& forms, mainwin::Application& app)
      : SettingDialog(forms, app, kDioMember) {}
  void FCD1_Exec(int mode, long& value, bool& ok) { ok = Value_Exec(mode, value); }
  platform::ComboBox& cmbDIO = List;
};

// Each dialog shown modally.
void Show_frmLogSetting(mainwin::Application& app);
void Show_frmProbeSelect(mainwin::Application& app);
void Show_frmDIOFilter(mainwin::Application& app);

void Install_Settings(mainwin::Application& app);

}  // namespace scripts
