// Asynchronous completion of Ethernet operations: the data-arrival event
// collects the answer and dispatches the completion of the waiting
// operation by its id; the minute timer dispatches its time-out instead.
#include <utility>

#include "common/messages.h"
#include "link/link.h"

namespace devlink {

void Link::Register_Async(int id, std::function<void()> completion, std::function<void()> timeout) {
  async_table_[id] = AsyncEntry{std::move(completion), std::move(timeout), nullptr};
}

void Link::Register_Send3_Async(int id, std::function<void()> end_procedure) {
  async_table_[id] = AsyncEntry{nullptr, nullptr, std::move(end_procedure)};
}

void Link::Unregister_Async(int id) { async_table_.erase(id); }

void Link::Dispatch_Completion(int id) {
  auto it = async_table_.find(id);
  if (it == async_table_.end()) return;
  AsyncEntry entry = it->second;  // the procedure may change the table
  services_.Async_End([&] {
    if (entry.send3_end) {
      Command_Send3_End();
      entry.send3_end();
    } else if (entry.completion) {
      entry.completion();
    }
  });
}

void Link::Dispatch_Timeout(int id) {
  auto it = async_table_.find(id);
  if (it == async_table_.end()) return;
  AsyncEntry entry = it->second;
  services_.Async_End([&] {
    if (entry.send3_end) {
      Command_Send3_Timeout();
    } else if (entry.timeout) {
      entry.timeout();
    }
  });
}

void Link::Async_Arm(int minutes, bool take_echo_rest) {
  Timer1_Arm(minutes);
  async_due_.SetEnabled(false);
  async_due_.SetInterval(static_cast<platform::Millis>(minutes < 1 ? 1 : minutes) * 60000);
  async_due_.SetEnabled(true);
  state_.Async_Buf.clear();
  if (take_echo_rest) state_.Async_Buf = std::exchange(ls_.Echo_Rest, std::string());
  state_.Async_Wait = true;
  async_answer_.emplace(state_.Async_Buf, std::initializer_list<std::string_view>{"%", "]"});
  armed_connection_ = connection_serial_;
  const std::uint64_t generation = ++arm_generation_;
  // The whole answer may have come with the echo: no data arrival will
  // follow, so the end mark is looked at once the starter has returned.
  if (async_answer_->Ended()) {
    loop_.Post([this, alive = std::weak_ptr<char>(alive_), generation] {
      if (alive.expired() || generation != arm_generation_ || !state_.Async_Wait) return;
      Async_Collect();
    });
  }
}

void Link::Async_Due() {
  async_due_.SetEnabled(false);
  // Only a collection still armed has a time-out to run: once its
  // completion took the answer (or an earlier end timed it out) the
  // operation is over, whatever nested wait runs on.
  if (!state_.Async_Wait) return;
  state_.Op_TimeUp = true;
  state_.Async_Wait = false;
  Post_Timeout(state_.Async_Id);
}

int Link::Async_Cut() {
  // Its time-out came already: the procedure it posted is the cut run's end,
  // which the break runs after itself, never inside its own waits.
  if (timeout_due_) {
    state_.Op_TimeUp = true;
    return *std::exchange(timeout_due_, std::nullopt);
  }
  if (!state_.Async_Wait) return 0;
  state_.Async_Wait = false;
  async_due_.SetEnabled(false);
  Timer1.SetEnabled(false);
  state_.Op_TimeUp = true;
  ++arm_generation_;
  return state_.Async_Id;
}

void Link::Async_Cut_End(int id) {
  state_.Op_TimeUp = true;
  Dispatch_Timeout(id);
}

void Link::Async_Collect() {
  if (!async_answer_ || !async_answer_->Ended()) return;
  // Marked done before the completion runs: a nested wait inside it that
  // lets the minute timer run out must not start the time-out as well.
  state_.Async_Wait = false;
  async_due_.SetEnabled(false);
  Timer1.SetEnabled(false);
  Dispatch_Completion(state_.Async_Id);
}

void Link::Winsock1_DataArrival() {
  // What a renewed connection brings belongs to whoever opened it, never to
  // the operation armed on the connection that dropped.
  if (!state_.Async_Wait || armed_connection_ != connection_serial_) return;
  if (Async_Take()) Async_Collect();
}

bool Link::Async_Take() {
  std::string data;
  if (winsock1_) winsock1_->GetData(data);
  if (!async_answer_ || async_answer_->Add(data)) return true;
  // Past the bound: the operation ends as its time-out, as if the minute
  // timer had run out.
  state_.Async_Wait = false;
  async_due_.SetEnabled(false);
  Answer_Overflow();
  Post_Timeout(state_.Async_Id);
  return false;
}

void Link::Async_Dropped() {
  if (!state_.Async_Wait || armed_connection_ != connection_serial_) return;
  // The data that came before the close is announced first, but a handler
  // still running may hold it back: take it here.
  if (!Async_Take()) return;
  if (async_answer_ && async_answer_->Ended()) {
    Async_Collect();
    return;
  }
  // No end mark can come any more: the minute countdown would only delay
  // the same time-out by up to the operation's whole time-out.
  state_.Async_Wait = false;
  async_due_.SetEnabled(false);
  Timer1.SetEnabled(false);
  ++arm_generation_;
  Post_Timeout(state_.Async_Id);
}

bool Link::Command_Send3_start(std::string_view line) {
  state_.Async_Reply.clear();
  if (std::string refusal; !Door(refusal)) {
    if (refusal != common::msg::kTimeOut01 && !state_.Ending) {
      Report(refusal, platform::kMbOk | platform::kMbCritical, "Movra ERROR");
      state_.Async_Reply = refusal + "%";
    }
    state_.Err_Msg = refusal;
    return false;
  }
  Comm_Clear(state_.Comm_Type);
  if (Command_Send2(line) != 0) return false;
  Async_Arm(state_.Func_TimeOut, true);
  return true;
}

void Link::Command_Send3_End() {
  std::string answer = std::exchange(state_.Async_Buf, std::string());
  // The end the device sent with a "[D]" may still be on its way.
  Collect_Under_Way(answer);
  Take_Marks(answer, Ack::kAtMode, true);
  if (answer.find('%') != std::string::npos) {
    Report(Before_Percent(answer), platform::kMbOk | platform::kMbCritical, "Movra ERROR");
    Reset_ESC();
  }
  state_.Async_Buf.clear();
  state_.Async_Reply = answer;
}

void Link::Command_Send3_Timeout() {
  Timer1.SetEnabled(false);
  state_.Err_Msg = common::msg::kTimeOut01;
  state_.Async_Buf.clear();
  state_.Async_Reply.clear();
  auto it = async_table_.find(state_.Async_Id);
  if (it == async_table_.end() || !it->second.send3_end) return;
  auto end_procedure = it->second.send3_end;
  end_procedure();
}

void Link::Winsock1_Connect() {
  ++connection_serial_;
  loop_.Pause(500);
  services_.Winsock2_Close();
}

}  // namespace devlink
