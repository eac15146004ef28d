// Device files by name for a client: load one, purge one or every name a
// pattern selects (to its end or handed off), select by pattern, and purge
// the whole current area.
#include <string>
#include <string_view>

#include "automation/methods.h"
#include "common/claim.h"
#include "common/messages.h"
#include "common/name_pattern.h"
#include "common/text.h"
#include "devfiledlg/d_file.h"
#include "link/link.h"

namespace automation {

namespace {

constexpr double kAllPurgeModuleVersion = 0x200;

// The client's pattern knows only "*" and "?"; "[" and "#" stand for
// themselves.
constexpr common::PatternRules kClientPattern{.fold_case = true};

void Append(std::vector<std::string>& list, const std::string& name) {
  list.back() = name;
  list.emplace_back();
}

}  // namespace

bool File_Pattern_Match(std::string_view pattern, std::string_view name) {
  return common::NamePattern(pattern, kClientPattern).Matches(common::Trim(name));
}

void Methods::Link_Failure_State() {
  mainwin::Remote& r = app_.remote();
  st_.Comm_Err = 1;
  r.hooks().Ope_Lock();
  for (int i = 1; i < mainwin::kTabCount; ++i) r.SSTab1.SetTabEnabled(i, false);
  r.SSTab1.SetTab(mainwin::kTabHost);
}

bool Methods::Refresh_Due() const { return st_.Read_State == 1 || st_.Read_State == 3; }

bool Methods::Select_Files(const std::string& pattern, bool refresh) {
  com_file_list_ = {""};
  if (refresh && Refresh_Due()) {
    // The refresh talks to the device like any operation: a purge that
    // selects holds its own code, file_select takes one for it.
    const common::OpClaim claim(st_, common::op::file_select);
    // Its own refresh starts with no text, as every claim does: what an
    // earlier call left must not read as this refresh's outcome.
    if (claim.took()) st_.Com_Err_Msg.clear();
    const std::int16_t stale = st_.Read_State;
    st_.Full_Refresh = true;
    const int check = app_.remote().COMM_TEST_GO();
    if (common::Cut(st_)) {
      // A break ended the refresh: nothing was read whole and nothing says
      // the link failed. What the program knew stands, and the lists stay
      // due for the next selection.
      st_.Full_Refresh = false;
      st_.Read_State = stale;
      if (st_.Com_Err_Msg.empty() || st_.Com_Err_Msg == common::msg::kNotConnected00)
        st_.Com_Err_Msg = common::msg::kTimeOut01;
      return false;
    }
    if (check == mainwin::kCheckFailed) {
      Link_Failure_State();
      st_.Full_Refresh = false;
      return false;
    }
    if (check == mainwin::kCheckPendingFailed) return false;
    st_.Full_Refresh = false;
  }
  const common::NamePattern p(pattern, kClientPattern);
  const platform::ListBox& list = app_.remote().PC_file;
  for (int i = 0; i < list.ListCount(); ++i) {
    const std::string name = common::Upper(common::Trim(list.List(i)));
    if (p.Matches(name)) Append(com_file_list_, name);
  }
  return true;
}

bool Methods::file_select(std::vector<Value>& args) {
  if (const char* why = Pattern_Refusal(args[0].s)) {
    Note(why);
    return false;
  }
  // While another operation holds the link, the list as last read serves;
  // a refresh due then waits for the link like any operation.
  if (Refresh_Due() && !Busy_Gate()) return false;
  if (!Select_Files(args[0].s, st_.Exec_Code == 0)) return false;
  // The list could be examined: no earlier call's text reads as a failure
  // of this selection.
  Note("");
  return true;
}

bool Methods::file_load(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::file_load);
  st_.Com_Path = common::Upper(args[0].s);
  if (Link_Gate() && Module_Gate()) {
    if (const char* why = Name_Refusal(st_.Com_Path, common::msg::kFileNotFound)) {
      st_.Com_Err_Msg = why;
    } else {
      devfiledlg::D_File& dlg = app_.forms().Get<devfiledlg::D_File>();
      if (st_.Disp_Mode)
        dlg.Show();
      else
        dlg.Load();
      dlg.F_Label.SetCaption(st_.Com_Path);
      dlg.D_Load_Click();
      if (st_.Disp_Mode) dlg.Unload();
    }
  }
  return Finish();
}

bool Methods::Purge_Files(std::int16_t code, const std::string& data) {
  const bool handed_off = code == common::op::START_file_purge;
  if (!Busy_Gate()) return false;
  Claim(code);
  // The dialog marks its hand-off; a mark left from before must not count.
  if (handed_off) st_.Async_Id = 0;
  bool gates = true;
  if (handed_off && st_.Comm_Type == devlink::kRs232c) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
    gates = false;
  }
  if (gates && !Module_Gate()) gates = false;
  // A pattern names only what the device listed; a plain name goes as given.
  if (gates &&
      (data.empty() || (common::Has(data, "*") ? Pattern_Refusal(data)
                                               : Name_Refusal(data, common::msg::kFileNotFound)))) {
    st_.Com_Err_Msg = common::msg::kFileNotFound;
    gates = false;
  }
  if (gates) {
    com_file_list_ = {""};
    if (common::Has(data, "*")) {
      if (!Select_Files(data, true)) {
        st_.Exec_Code = 0;
        if (handed_off) st_.Async_Id = kDoneOther;
        return false;
      }
      st_.Exec_Code = code;
    } else {
      Append(com_file_list_, common::Upper(data));
    }
    const std::vector<std::string> names = com_file_list_;
    const std::size_t count = names.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
      st_.Com_Path = names[i];
      if (st_.Comm_Err != 0) {
        st_.Com_Err_Msg = common::msg::kNotConnected01;
        continue;
      }
      // Only one purge can be handed off: the names before the last, and
      // the last after a failure, are purged to their end here.
      const bool last = i + 1 == count;
      const bool hand_off = handed_off && last && st_.Com_Err_Msg.empty();
      st_.Exec_Code = handed_off && !hand_off ? common::op::file_purge : code;
      devfiledlg::D_File& dlg = app_.forms().Get<devfiledlg::D_File>();
      if (st_.Disp_Mode)
        dlg.Show();
      else
        dlg.Load();
      dlg.F_Label.SetCaption(st_.Com_Path);
      dlg.D_Purge_Click();
      if (st_.Exec_Code != 0) st_.Exec_Code = code;
      if (st_.Disp_Mode && !hand_off) dlg.Unload();
    }
  }
  st_.Read_State = 3;
  if (!handed_off) return Finish();
  if (st_.Com_Err_Msg.empty()) {
    // Nothing was handed off (no name matched): the run is over.
    if (st_.Async_Id != 51) {
      st_.Exec_Code = 0;
      st_.Async_Id = kDoneOther;
    }
    return true;
  }
  st_.Exec_Code = 0;
  st_.Async_Id = kDoneOther;
  return false;
}

bool Methods::file_purge(std::vector<Value>& args) {
  return Purge_Files(common::op::file_purge, args[0].s);
}

bool Methods::START_file_purge(std::vector<Value>& args) {
  return Purge_Files(common::op::START_file_purge, args[0].s);
}

bool Methods::file_all_purge(std::vector<Value>&) {
  if (!Busy_Gate()) return false;
  bool ok = false;
  const params::ParamImages& im = app_.images();
  if (Link_Gate() && Module_Gate()) {
    if (im.Dev_Gen == 2 || Module_Version_At_Least(kAllPurgeModuleVersion)) {
      Claim(common::op::file_all_purge);
      if (Link_Gate()) app_.remote().All_Delete_Click();
      ok = Finish();
    } else {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    }
  }
  st_.Read_State = 3;
  return ok;
}

}  // namespace automation
