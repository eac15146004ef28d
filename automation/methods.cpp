#include "automation/methods.h"

#include <exception>
#include <optional>
#include <utility>

#include "common/claim.h"
#include "common/hexname.h"
#include "common/messages.h"
#include "devfunc/dev_func.h"
#include "link/link.h"
#include "params/fields.h"
#include "scripts/univ_cmd.h"

namespace automation {

namespace {

// The end of a started run, left for its client to collect.
bool Done_Marker(std::int16_t id) {
  return id == devfunc::kDevFuncDoneId || id == kDoneOther || id == scripts::kUniv2DoneId;
}

// A run is handed off and its reply still awaited.
bool In_Flight(std::int16_t id) { return id != 0 && !Done_Marker(id); }

// An operation holds the code or the claim, or a handed-off run is awaited:
// a call from another client is served beside it.
bool Running(const common::ProgramState& st) {
  return st.Exec_Code != 0 || st.Op_Held || In_Flight(st.Async_Id);
}

}  // namespace

Methods::Methods(mainwin::Application& app) : app_(app), st_(app.state()) {
  // The application may outlive these methods, or a bench may replace it
  // first: the wrapper checks that the methods are still there.
  app_.link().services().Async_End =
      [this, alive = std::weak_ptr<char>(alive_)](const std::function<void()>& end) {
        if (alive.expired()) {
          end();
          return;
        }
        // Whatever marker the procedure leaves is this run's end, not one kept
        // before.
        if (!Done_Marker(st_.Async_Id)) marker_kept_ = false;
        if (!op_text_) {
          End_Run(end);
          return;
        }
        // Another client's call is in progress: the run ends on its own text.
        const std::string caller_text = std::exchange(st_.Com_Err_Msg, *op_text_);
        End_Run(end);
        *op_text_ = std::exchange(st_.Com_Err_Msg, caller_text);
      };
}

void Methods::End_Run(const std::function<void()>& end) {
  // The run's end runs under its claim: a break in one of its waits cuts it
  // as any operation, and the reset after a cut goes out at the release.
  common::OpClaim claim(st_, common::OpClaim::Adopt{});
  const bool own = claim.holds();
  const bool client = st_.Exec_Code >= 1;
  end();
  const bool cut = own && common::Cut(st_);
  // Handed off once more: its next completion ends it.
  if (st_.Async_Wait && !cut)
    claim.Keep();
  else
    claim.Release();
  if (cut && client) st_.Com_Err_Msg = cut_text_;
  // Its end is collected only once the claim is back; an owner on the stack
  // keeps it after its own release.
  if (own) Keep_End();
}

bool Methods::Run(const MethodEntry& method, std::vector<Value>& args) {
  return Run(method, args, held_ ? holder_ : std::string());
}

bool Methods::Run_Call(const MethodEntry& method, std::vector<Value>& args) {
  // Every call but a break holds the operation's claim while it runs, when
  // nothing else does: whatever it drives, until it has unwound, a call
  // served inside one of its waits finds the program busy.
  std::optional<common::OpClaim> hold;
  if (method.run != &Methods::comm_break) hold.emplace(st_, common::OpClaim::HoldOnly{});
  const common::Restore<bool> holds(call_holds_, hold && hold->holds());
  const std::uint64_t before = claim_serial_;
  const std::int16_t async_before = st_.Async_Id;
  bool result = false;
  try {
    result = (this->*method.run)(args);
  } catch (...) {
    // Nothing else would give the code back: every later call would be Busy.
    if (claim_serial_ != before && st_.Exec_Code > 0) st_.Exec_Code = 0;
    st_.Com_Err_Msg = std::string(common::msg::kUnexpected) + method.name + ".";
    throw;
  }
  // The owner's release: a cut operation ends there, once.
  const bool cut = call_holds_ && common::Cut(st_);
  if (hold) {
    // A run handed off keeps its code for its completion.
    if (st_.Exec_Code != 0 && !cut)
      hold->Keep();
    else
      hold->Release();
  }
  if (cut) {
    // Whatever its steps made of the cut, a cut operation did not do its
    // work: it ends with the text it had when the break came.
    st_.Com_Err_Msg = cut_text_;
    result = false;
  }
  if (claim_serial_ != before) {
    // A run refused before its hand-off left its marker in this call, to be
    // collected once the claim is back; a run handed off in it replaces the
    // client's uncollected end of its kind.
    Keep_End();
    if (In_Flight(st_.Async_Id) && !In_Flight(async_before))
      Take_End(st_.Async_Id == scripts::kUniv2AsyncId);
  }
  return result;
}

bool Methods::Run(const MethodEntry& method, std::vector<Value>& args, std::string client) {
  // Nothing a client asks may start once the program is ending.
  if (Ending()) return false;
  const common::Restore<std::string> caller(caller_, client);
  if (!held_) {
    holder_ = client;
    held_ = true;
  }
  // While the operator's window operation runs, the holding client is served
  // beside it like any other: that operation's text is not the client's.
  if (client == holder_ && !st_.Op_Window) {
    holder_left_ = false;
    // What it was told while a window operation ran is its own text.
    if (const auto it = results_.find(client); it != results_.end()) {
      Load_Result(it->second);
      results_.erase(it);
    }
    return Run_Call(method, args);
  }
  if (Running(st_)) {
    if (client == holder_ && !results_.contains(client))
      results_[client] = Result{st_.Op_Client_Text};
    return Run_Beside(method, args, client);
  }
  // Nothing runs: the client's own results take the program-wide state, and
  // the last holder's wait until it calls again.
  Result mine;
  if (const auto it = results_.find(client); it != results_.end()) {
    mine = std::move(it->second);
    results_.erase(it);
  }
  if (!holder_left_ && !results_.contains(holder_)) results_[holder_] = Save_Result();
  Load_Result(mine);
  holder_ = client;
  holder_left_ = false;
  return Run_Call(method, args);
}

bool Methods::Run_Beside(const MethodEntry& method, std::vector<Value>& args,
                         const std::string& client) {
  if (method.run == &Methods::comm_break) {
    // A break ends the running operation on that operation's own state; its
    // own outcome is this client's text. The operation's client keeps the
    // text its operation ended with, never the break's refusal.
    const bool running = Running(st_);
    std::string text = st_.Com_Err_Msg;
    bool result = false;
    {
      // A break nested in another call's wait hands that call its text back.
      const common::Restore<std::string*> op_text(op_text_, &text);
      result = Run_Call(method, args);
    }
    results_[client].text = Status_Text();
    // A window operation's text is not a client's result: its failure exit
    // reports the cut itself, and a step that finds a text already there
    // takes it for a report made.
    const bool window = st_.Exec_Code <= 0 && !call_holds_ && !In_Flight(st_.Async_Id);
    if (running && text.empty() && !window) text = common::msg::kTimeOut01;
    st_.Com_Err_Msg = text;
    noted_ = false;
    return result;
  }
  Result mine;
  if (const auto it = results_.find(client); it != results_.end()) mine = it->second;
  // The running operation's state, as its client left it.
  const Result theirs = Save_Result();
  std::string text = st_.Com_Err_Msg;
  const bool noted = noted_;
  const std::string note = note_;
  const std::uint64_t note_serial = note_serial_;
  const std::uint64_t serial = claim_serial_;
  Load_Result(mine);
  const common::Restore<bool> beside(beside_, true);
  const common::Restore<std::string*> op_text(op_text_, &text);
  auto after = [&] {
    if (claim_serial_ != serial) {
      // The client started an operation: the state is its own now.
      results_.erase(client);
      if (!holder_left_) {
        results_[holder_] = theirs;
        results_[holder_].text = text;
      }
      holder_ = client;
      holder_left_ = false;
      return;
    }
    results_[client] = Save_Result();
    st_.Com_Err_Msg = text;
    noted_ = noted;
    note_ = note;
    note_serial_ = note_serial;
  };
  try {
    const bool result = Run_Call(method, args);
    after();
    return result;
  } catch (...) {
    after();
    throw;
  }
}

Methods::Result Methods::Save_Result() const { return Result{Status_Text()}; }

void Methods::Load_Result(const Result& r) {
  st_.Com_Err_Msg = r.text;
  noted_ = false;
}

void Methods::Keep_End() {
  if (marker_kept_ || !Done_Marker(st_.Async_Id)) return;
  marker_kept_ = true;
  if (held_ && holder_left_) return;
  RunEnd e;
  e.done = st_.Async_Id;
  e.text = st_.Com_Err_Msg;
  e.sum = st_.Dev_Sum;
  e.run = st_.Dev_Func_Run;
  if (univ_) {
    e.arg1 = univ_->Univ_Arg1;
    e.arg2 = univ_->Univ_Arg2;
  }
  Ends& ends = ends_[held_ ? holder_ : std::string()];
  (e.done == scripts::kUniv2DoneId ? ends.univ2 : ends.run) = std::move(e);
}

Methods::RunEnd Methods::Take_End(bool univ2) {
  const auto it = ends_.find(caller_);
  if (it == ends_.end()) return {};
  RunEnd e = std::exchange(univ2 ? it->second.univ2 : it->second.run, RunEnd{});
  // Collected: the marker left in Async_Id for it is gone too.
  if (e.done != 0 && marker_kept_ && st_.Async_Id == e.done && caller_ == holder_) {
    st_.Async_Id = 0;
    marker_kept_ = false;
  }
  return e;
}

void Methods::Forget_Client(const std::string& client) {
  results_.erase(client);
  ends_.erase(client);
  // Its text may stay in the program-wide state, and its running operation
  // may still end: neither is kept for it.
  if (held_ && holder_ == client) holder_left_ = true;
}

std::string Methods::Status_Text(const std::string& client) const {
  if (!held_) return Status_Text();
  if (const auto it = results_.find(client); it != results_.end()) return it->second.text;
  if (client != holder_) return std::string();
  return st_.Op_Window ? st_.Op_Client_Text : Status_Text();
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
  // A client's call is never a step of the operation that holds the claim,
  // even one served inside a modal form of it.
  if (!common::Busy(st_) && (!st_.Op_Held || call_holds_)) return true;
  Note(kBusy);
  return false;
}

void Methods::Claim(std::int16_t code) {
  ++claim_serial_;
  noted_ = false;
  // A marker already kept for its client: whatever marker this operation
  // leaves is its own.
  if (marker_kept_ && Done_Marker(st_.Async_Id)) st_.Async_Id = 0;
  marker_kept_ = false;
  st_.Exec_Code = code;
  st_.Com_Err_Msg.clear();
}

bool Methods::Finish() {
  // A cut operation ends in its call's release of its claim.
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
      // A check a break cut read nothing: the lists stay due.
      if (!common::Cut(st_)) st_.Read_State = 2;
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
