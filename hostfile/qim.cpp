// Stand-ins until the QIM folder and log-file exchanges are built: each
// reports that the function is not there, never a success.
#include "hostfile/qim.h"

#include "hostfile/file.h"
#include "hostfile/movra_file.h"

namespace hostfile {

namespace {

constexpr const char* kNotSupported = "900:This function is not support.";

void Not_There(MovraFile& form) {
  form.app().state().Err_Msg = kNotSupported;
  form.Report(kNotSupported, platform::kMbCritical, "Movra ERROR");
}

}  // namespace

std::int16_t QIM_Folder_Load(File& form) {
  common::ProgramState& s = form.app().state();
  s.Err_Msg = kNotSupported;
  if (s.Exec_Code > 0)
    s.Com_Err_Msg = kNotSupported;
  else
    form.app().boxes().Show(kNotSupported, platform::kMbCritical, "Movra ERROR");
  return 0;
}

void QIM_Save_Setup(MovraFile& form) {
  form.SetCaption("Save QIM Folder");
  form.Close_On_Activate = true;
  Not_There(form);
}

void QIM_Save_OK(MovraFile& form) {
  Not_There(form);
  form.Unload();
}

std::string QIM_Save_Check(MovraFile&, const std::string&, const std::string&) {
  return kNotSupported;
}

std::string QIM_Folder_Receive(MovraFile&, const std::string&, const std::string&) {
  return kNotSupported;
}

void FCA3_Exec(MovraFile& form, std::vector<std::string>& log_list, bool& ok) {
  log_list.assign(2048, std::string());
  ok = false;
  Not_There(form);
}

bool Save_AllLogFiles(MovraFile& form, bool& result) {
  result = false;
  Not_There(form);
  return false;
}

void Log_Exist_Check(MovraFile&, const std::string&, bool& found) { found = false; }

}  // namespace hostfile
