#include "automation/methods.h"

#include <exception>

#include "common/hexname.h"
#include "common/messages.h"
#include "devfunc/dev_func.h"
#include "params/fields.h"
#include "scripts/univ_cmd.h"

namespace automation {

namespace {

constexpr std::int16_t kDoneOther = 255;

// The end of a started run, left for its client to collect.
bool Done_Marker(std::int16_t id) {
  return id == devfunc::kDevFuncDoneId || id == kDoneOther || id == scripts::kUniv2DoneId;
}

// A run is handed off and its reply still awaited.
bool In_Flight(std::int16_t id) { return id != 0 && !Done_Marker(id); }

}  // namespace

Methods::Methods(mainwin::Application& app) : app_(app), st_(app.state()) {}

bool Methods::Run(const MethodEntry& method, std::vector<Value>& args) {
  const std::uint64_t before = claim_serial_;
  bool result = false;
  try {
    result = (this->*method.run)(args);
  } catch (...) {
    // Nothing else would give the code back: every later call would be Busy.
    if (claim_serial_ != before && st_.Exec_Code > 0) st_.Exec_Code = 0;
    st_.Com_Err_Msg = std::string(common::msg::kUnexpected) + method.name + ".";
    throw;
  }
  if (!result && claim_serial_ != before && st_.Com_Err_Msg.empty())
    st_.Com_Err_Msg = !st_.Err_Msg.empty()
                          ? st_.Err_Msg
                          : std::string(common::msg::kUnexpected) + method.name + ".";
  return result;
}

bool Methods::Run(const MethodEntry& method, std::vector<Value>& args, std::string client) {
  if (!held_) {
    holder_ = client;
    held_ = true;
  }
  if (client == holder_) return Run(method, args);
  if (st_.Exec_Code != 0 || In_Flight(st_.Async_Id)) return Run_Beside(method, args, client);
  // Nothing runs: the client's own results take the program-wide state, and
  // the last holder's wait until it calls again.
  Result mine;
  if (const auto it = results_.find(client); it != results_.end()) {
    mine = std::move(it->second);
    results_.erase(it);
  }
  results_[holder_] = Save_Result();
  Load_Result(mine, true);
  holder_ = client;
  return Run(method, args);
}

bool Methods::Run_Beside(const MethodEntry& method, std::vector<Value>& args,
                         const std::string& client) {
  if (method.run == &Methods::comm_break) {
    // A break ends the running operation on that operation's own state; the
    // text it leaves is that operation's end, and this client's text too.
    const bool result = Run(method, args);
    results_[client].text = Status_Text();
    return result;
  }
  Result mine;
  if (const auto it = results_.find(client); it != results_.end()) mine = it->second;
  // The running operation's state, as its client left it.
  const Result theirs = Save_Result();
  const std::string text = st_.Com_Err_Msg;
  const bool noted = noted_;
  const std::string note = note_;
  const std::uint64_t note_serial = note_serial_;
  const std::int16_t async = st_.Async_Id;
  const std::int32_t sum = st_.Dev_Sum;
  const std::int16_t run = st_.Dev_Func_Run;
  const std::int16_t exec = st_.Exec_Code;
  const std::uint64_t serial = claim_serial_;
  const bool was_beside = beside_;
  // A collector reads and clears only its own marker, even beside another
  // client's awaited run; any other call leaves an awaited run's id alone.
  const bool marker = method.run == &Methods::END_status ||
                      method.run == &Methods::univ_cmd2_status || !In_Flight(async);
  std::string arg1, arg2;
  if (univ_) {
    arg1 = univ_->Univ_Arg1;
    arg2 = univ_->Univ_Arg2;
  }
  Load_Result(mine, marker);
  beside_ = true;
  auto after = [&] {
    beside_ = was_beside;
    if (claim_serial_ != serial) {
      // The client started an operation: the state is its own now.
      results_.erase(client);
      results_[holder_] = theirs;
      holder_ = client;
      return;
    }
    Result now = Save_Result();
    if (!marker) {
      now.done = mine.done;
      now.sum = mine.sum;
      now.run = mine.run;
      now.arg1 = mine.arg1;
      now.arg2 = mine.arg2;
    }
    results_[client] = now;
    if (marker) {
      st_.Async_Id = async;
      st_.Dev_Sum = sum;
      st_.Dev_Func_Run = run;
      if (univ_) {
        univ_->Univ_Arg1 = arg1;
        univ_->Univ_Arg2 = arg2;
      }
    }
    // An operation that ended during the call keeps the text it ended with.
    if (exec != 0 && st_.Exec_Code == 0) return;
    st_.Com_Err_Msg = text;
    noted_ = noted;
    note_ = note;
    note_serial_ = note_serial;
  };
  try {
    const bool result = Run(method, args);
    after();
    return result;
  } catch (...) {
    after();
    throw;
  }
}

Methods::Result Methods::Save_Result() const {
  Result r;
  r.text = Status_Text();
  if (Done_Marker(st_.Async_Id)) {
    r.done = st_.Async_Id;
    r.sum = st_.Dev_Sum;
    r.run = st_.Dev_Func_Run;
    if (univ_) {
      r.arg1 = univ_->Univ_Arg1;
      r.arg2 = univ_->Univ_Arg2;
    }
  }
  return r;
}

void Methods::Load_Result(const Result& r, bool marker) {
  st_.Com_Err_Msg = r.text;
  noted_ = false;
  if (!marker) return;
  st_.Async_Id = r.done;
  if (r.done == 0) return;
  st_.Dev_Sum = r.sum;
  st_.Dev_Func_Run = r.run;
  if (univ_) {
    univ_->Univ_Arg1 = r.arg1;
    univ_->Univ_Arg2 = r.arg2;
  }
}

std::string Methods::Status_Text(const std::string& client) const {
  if (!held_ || client == holder_) return Status_Text();
  const auto it = results_.find(client);
  return it == results_.end() ? std::string() : it->second.text;
}

std::string Methods::Status_Text() const {
  if (noted_ && note_serial_ == claim_serial_ && st_.Exec_Code > 0) return note_;
  return st_.Com_Err_Msg;
}

void Methods::Note(const std::string& text) {
  if (st_.Exec_Code > 0) {
    // A client's operation runs: its own text stays for its result.
    note_ = text;
    noted_ = true;
    note_serial_ = claim_serial_;
  } else {
    st_.Com_Err_Msg = text;
  }
}

bool Methods::Busy_Gate() {
  if (st_.Exec_Code == 0) return true;
  Note(kBusy);
  return false;
}

void Methods::Claim(std::int16_t code) {
  ++claim_serial_;
  noted_ = false;
  st_.Exec_Code = code;
  st_.Com_Err_Msg.clear();
}

bool Methods::Finish() {
  const bool ok = st_.Com_Err_Msg.empty();
  st_.Exec_Code = 0;
  return ok;
}

bool Methods::Link_Gate() {
  if (st_.Comm_Err == 0) return true;
  st_.Com_Err_Msg = common::msg::kNotConnected01;
  return false;
}

bool Methods::Module_Gate() {
  const params::ParamImages& im = app_.images();
  if (im.Dev_Gen == 1 && common::HexToDbl(im.Mod_Info.Get(params::info::Module_Ver)) == 0) {
    st_.Com_Err_Msg = common::msg::kModuleUndefined;
    return false;
  }
  return true;
}

bool Methods::status(std::vector<Value>& args) {
  args[0].s = Status_Text();
  return true;
}

bool Methods::display_type(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  mainwin::Remote& r = app_.remote();
  mainwin::RemoteHooks& h = r.hooks();
  if (args[0].s == "ON") {
    st_.Disp_Mode = true;
    h.TreeWindow_Show();
    r.Show();
    if (st_.Read_State != 2) {
      st_.Full_Refresh = true;
      r.Comm_Test_Click();
      st_.Read_State = 2;
    }
    st_.Com_Display = true;
    st_.Full_Refresh = true;
  } else {
    st_.Disp_Mode = false;
    h.TreeWindow_Hide();
    r.Hide();
    st_.Com_Display = false;
    st_.Full_Refresh = false;
  }
  return true;
}

bool Methods::univ_cmd2_v8(std::vector<Value>&) {
  Note(common::msg::kNotSupport);
  return false;
}

}  // namespace automation
