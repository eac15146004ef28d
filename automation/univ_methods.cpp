// Universal commands for a client: a command file on the programmer run to
// its end or started (with or without two arguments), and the command files
// kept on this computer.
#include <string>

#include "automation/methods.h"
#include "common/messages.h"
#include "link/link.h"
#include "platform/userdir.h"
#include "scripts/univ_cmd.h"

namespace automation {

namespace {

// Arguments univ_cmd_exec would refuse, refused before its refusal resets
// the link; the text is the one it reports, less the closing "%".
bool Univ_Args_Refused(common::ProgramState& st, const std::string& cmd, const std::string& res,
                       const std::string& opt1 = {}, const std::string& opt2 = {}) {
  const char* why = scripts::Univ_Refusal(cmd, res, opt1, opt2);
  if (why) st.Com_Err_Msg = std::string(why) + " ";
  return why != nullptr;
}

}  // namespace

bool Methods::univ_cmd(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::univ_cmd);
  if (Link_Gate()) {
    if (!univ_) {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else if (!Univ_Args_Refused(st_, args[0].s, args[1].s)) {
      std::string cmd = args[0].s, res = args[1].s, opt1, opt2;
      std::int16_t mode = 0;
      // The code 255 makes the run wait for its end, over TCP too.
      univ_->univ_cmd_exec(cmd, res, opt1, opt2, mode, scripts::kUnivAsyncId);
      if (!st_.D_Pending) app_.link().Comm_Clear(devlink::kEthernet);
    }
  }
  return Finish();
}

bool Methods::START_univ_cmd(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::START_univ_cmd);
  // Set here, not over whatever done marker nobody collected: the run's
  // answer must reach its own completion.
  st_.Async_Id = scripts::kUnivAsyncId;
  if (st_.Comm_Type == devlink::kRs232c) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
  } else if (Link_Gate()) {
    if (!univ_) {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else if (!Univ_Args_Refused(st_, args[0].s, args[1].s)) {
      std::string cmd = args[0].s, res = args[1].s, opt1, opt2;
      std::int16_t mode = 0;
      univ_->univ_cmd_exec(cmd, res, opt1, opt2, mode, scripts::kUnivAsyncId);
    }
  }
  if (st_.Com_Err_Msg.empty()) return true;
  st_.Exec_Code = 0;
  st_.Async_Id = kDoneOther;
  return false;
}

bool Methods::univ_cmd2(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  st_.Async_Id = scripts::kUniv2AsyncId;
  Claim(common::op::univ_cmd2);
  // Whatever refuses this run, its end carries no earlier run's results.
  if (univ_) {
    univ_->Univ_Arg1.clear();
    univ_->Univ_Arg2.clear();
  }
  if (st_.Comm_Type == devlink::kRs232c) {
    st_.Com_Err_Msg = common::msg::kNotSupport;
  } else if (Link_Gate()) {
    if (!univ_) {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else if (!Univ_Args_Refused(st_, args[0].s, args[1].s, args[2].s, args[3].s)) {
      // The results come back through univ_cmd2_status, never through the
      // client's own arguments.
      std::string cmd = args[0].s, res = args[1].s, opt1 = args[2].s, opt2 = args[3].s;
      std::int16_t mode = 1;
      univ_->univ_cmd_exec(cmd, res, opt1, opt2, mode, scripts::kUniv2AsyncId);
      if (st_.Com_Err_Msg.empty() && st_.Exec_Code == 0) {
        // Waited for on a link that does not hand off: its results are here.
        univ_->Univ_Arg1 = opt1;
        univ_->Univ_Arg2 = opt2;
      }
    }
  }
  if (st_.Com_Err_Msg.empty()) return true;
  st_.Exec_Code = 0;
  st_.Async_Id = scripts::kUniv2DoneId;
  return false;
}

bool Methods::univ_cmd2_status(std::vector<Value>& args) {
  args[0].s.clear();
  args[1].s.clear();
  args[2].s.clear();
  const RunEnd end = Take_End(true);
  if (end.done == 0) return false;
  args[0].s = end.text;
  args[1].s = end.arg1;
  args[2].s = end.arg2;
  return true;
}

bool Methods::new_univ_cmd(std::vector<Value>& args) {
  if (!Busy_Gate()) return false;
  Claim(common::op::new_univ_cmd);
  if (Link_Gate()) {
    // Host files not to be read or written: the texts of the files not found
    // or not written, less the closing "%".
    const char* why = Host_Path_Refusal(args[0].s, common::msg::kCommandFileNotFound);
    if (!why) why = Host_Path_Refusal(args[1].s, common::msg::kLogFileError);
    if (!why && platform::HostTargetError(args[1].s)) why = common::msg::kLogFileError;
    if (!univ_) {
      st_.Com_Err_Msg = common::msg::kNotSupport;
    } else if (why) {
      st_.Com_Err_Msg = std::string(why) + " ";
      st_.Async_Id = kDoneOther;
    } else {
      std::string cmd = args[0].s, res = args[1].s;
      univ_->new_univ_cmd_exec(cmd, res);
      if (!st_.D_Pending) app_.link().Comm_Clear(devlink::kEthernet);
    }
  }
  return Finish();
}

}  // namespace automation
