// The buttons that act on the programmer's buffer RAM, key pad and beeper.
#include <string>
#include <string_view>

#include "common/claim.h"
#include "common/messages.h"
#include "common/text.h"
#include "mainwin/remote.h"
#include "params/fields.h"

namespace mainwin {

using common::Has;
using common::Mid;
using common::Right;
using common::Trim;

namespace {

constexpr int kClearId = 41;
constexpr std::int16_t kAsyncDone = 255;

}  // namespace

void Remote::Wire_Buffer_Buttons() {
  FUNC_1.OnClick = [this] { FUNC_1_Click(); };
  FUNC_2.OnClick = [this] { FUNC_2_Click(); };
  FUNC_3.OnClick = [this] { FUNC_3_Click(); };
  FUNC_93.OnClick = [this] { FUNC_93_Click(); };
  FUNC95.OnClick = [this] { FUNC95_Click(); };
  FUNC91.OnClick = [this] { FUNC91_Click(); };
  Command1.OnClick = [this] { Command1_Click(); };
  Command2.OnClick = [this] { Command2_Click(); };
  Command3.OnClick = [this] { Command3_Click(); };
  link_.Register_Send3_Async(kClearId, [this] { FUNC_2_ClickEnd(); });
}

void Remote::Failure_Box() {
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  boxes_.Show(state_.Err_Msg, platform::kMbExclamation, "Movra ERROR");
}

// Refused while another operation runs or while Para_Refused holds. Otherwise the claim lives only
// in the inner block around the block display and the editor close, so it is given back before the
// pointer is restored.
void Remote::FUNC_1_Click() {
  if (Busy_Refused() || Para_Refused()) return;
  SetMousePointer(platform::kPointerHourglass);
  {
    common::OpClaim busy(state_);
    hooks_.Block_Show(images_.Addr_Min, images_.Addr_Max);
    hooks_.PC_Card(0);
  }
  SetMousePointer(platform::kPointerDefault);
}

// Both the refusal check and the claim are given the clear's own operation codes, buffer_clear and
// START_buffer_clear, so a client that runs the clear is not turned away by its own operation.
// Each path ends in FUNC_2_Tail, either directly or through FUNC_2_Failure or FUNC_2_ClickEnd.
void Remote::FUNC_2_Click() {
  if (Busy_Refused({common::op::buffer_clear, common::op::START_buffer_clear})) return;
  if (Para_Refused()) {
    // A client must learn that nothing was cleared, and its START_ run
    // must not stay busy waiting for a completion that never comes.
    if (state_.Exec_Code >= 1) {
      state_.Com_Err_Msg = common::msg::kParaAutomation;
      state_.Exec_Code = common::op::Idle;
    }
    return;
  }
  // Only an operator's clear, with Exec_Code Idle, asks for confirmation. A client-run clear goes
  // ahead without the box.
  if (state_.Exec_Code == common::op::Idle &&
      boxes_.Show("Clear Buffer ?", platform::kMbQuestion | platform::kMbOkCancel, "Function") !=
          platform::kIdOk)
    return;
  SetMousePointer(platform::kPointerHourglass);
  common::OpClaim busy(state_, {common::op::buffer_clear, common::op::START_buffer_clear});
  if (!busy) return;
  // The key pad and this button stay off until FUNC_2_Tail turns them back on. Err_Msg is emptied
  // so a failure reports only this run's reason.
  Key_onoff(0);
  FUNC_2.SetEnabled(false);
  state_.Err_Msg.clear();

  if (link_.Reset_ESC() == 0) {
    FUNC_2_Failure();
    return;
  }
  // The asynchronous path is taken only on an Ethernet link when Exec_Code is not buffer_clear,
  // for example an operator run at Idle or a START_buffer_clear run. Every other case waits for
  // the reply here.
  const bool synchronous =
      state_.Comm_Type != devlink::kEthernet || state_.Exec_Code == common::op::buffer_clear;
  if (!synchronous) {
    // Async_Id is set before the send starts, so the completion and FUNC_2_Tail can both recognise
    // this clear.
    state_.Async_Id = kClearId;
    if (link_.Command_Send3_start("U2\rU\r")) {
      busy.Keep();  // the completion gives it back
      return;
    }
    FUNC_2_Failure();
    return;
  }
  const std::string reply = link_.Command_Send3("U2\rU\r");
  if (reply.empty()) {
    FUNC_2_Failure();
    return;
  }
  // A reply containing "%" skips the clearing step, but the tail still runs.
  if (!Has(reply, "%")) FUNC_2_Clearing();
  FUNC_2_Tail();
}

// Completion of the asynchronous clear, registered in Wire_Buffer_Buttons. It takes the reply from
// Async_Reply and ends exactly as the synchronous path of FUNC_2_Click does.
void Remote::FUNC_2_ClickEnd() {
  const std::string reply = state_.Async_Reply;
  if (reply.empty()) {
    FUNC_2_Failure();
    return;
  }
  if (!Has(reply, "%")) FUNC_2_Clearing();
  FUNC_2_Tail();
}

// Blanks the current-file caption and tooltip. It then fills Cur_File and Cur_Path with '0' over
// their full width; a field of 8 chars becomes "00000000".
void Remote::FUNC_2_Clearing() {
  C_file.SetCaption("");
  C_file.SetToolTipText("");
  images_.Prm_Blk1.Set(params::blk1::Cur_File, std::string(params::blk1::Cur_File.chars(), '0'));
  images_.Prm_Blk2.Set(params::blk2::Cur_Path, std::string(params::blk2::Cur_Path.chars(), '0'));
  // The dump is refreshed only when the edit list has lines. It sends the F5 range, pauses, then
  // sends the saved range.
  if (EDIT_List.ListCount() == 0) return;
  hooks_.FUNC_F5_SEND(F5_First, F5_Last);
  hooks_.EDIT_DISP_ONLY();
  loop().Pause(1000);
  hooks_.FUNC_F5_SEND(F5_First_Sv, F5_Last_Sv);
}

// Reports the failure, then sends Reset_ESC again unless the message contains "Movra Time Out",
// and finishes through the common tail.
void Remote::FUNC_2_Failure() {
  Report_Failure();
  if (!Has(state_.Err_Msg, "Movra Time Out")) link_.Reset_ESC();
  FUNC_2_Tail();
}

// Undoes what FUNC_2_Click turned off and closes the buffer editor. An operator run, with
// Exec_Code below 1, sets Async_Id to 0. A client run that used kClearId sets it to kAsyncDone.
// Exec_Code always returns to Idle.
void Remote::FUNC_2_Tail() {
  hooks_.PC_Card(0);
  Key_onoff(1);
  FUNC_2.SetEnabled(true);
  if (state_.Exec_Code < 1)
    state_.Async_Id = 0;
  else if (state_.Async_Id == kClearId)
    state_.Async_Id = kAsyncDone;
  state_.Exec_Code = common::op::Idle;
  SetMousePointer(platform::kPointerDefault);
}

void Remote::FUNC_3_Click() {
  if (Busy_Refused()) return;
  SetMousePointer(platform::kPointerHourglass);
  common::OpClaim busy(state_);
  Key_onoff(0);
  FUNC_3.SetEnabled(false);
  state_.Err_Msg.clear();

  std::string reply;
  // If the reset fails, reply stays empty and the failure box is shown.
  if (link_.Reset_ESC() != 0) reply = link_.Command_Send3("U3\rU\r");
  if (reply.empty()) {
    Failure_Box();
  } else if (!Has(reply, "%")) {
    if (Has(reply, "[C]") || Has(reply, "[D]")) {
      boxes_.Show("Non DATA", platform::kMbOk, "Modified Bit Search");
    } else {
      // The address field is trimmed and left-padded with zeros to 8 chars, so "1A2B" becomes
      // "00001A2B". It is passed with the two 2-char fields that follow it.
      hooks_.Mod_Bit_Show(Right("00000000" + Trim(Mid(reply, 2, 6)), 8), Mid(reply, 9, 2),
                          Mid(reply, 11, 2));
    }
  }
  hooks_.PC_Card(0);
  Key_onoff(1);
  FUNC_3.SetEnabled(true);
  busy.Release();
  SetMousePointer(platform::kPointerDefault);
}

void Remote::FUNC_93_Click() {
  if (Busy_Refused()) return;
  SetMousePointer(platform::kPointerHourglass);
  {
    common::OpClaim busy(state_);
    hooks_.Check_Sum_Show();
    hooks_.PC_Card(0);
  }
  SetMousePointer(platform::kPointerDefault);
}

// Shared body of FUNC95 and FUNC91. It claims, resets, then sends line; a non-empty reply counts
// as success. On any failure the box is shown, and the button comes back only when
// enable_on_failure is set.
void Remote::Tone_Or_Beep(platform::CommandButton& button, const char* line,
                          bool enable_on_failure) {
  if (Busy_Refused()) return;
  common::OpClaim busy(state_);
  state_.Err_Msg.clear();
  if (link_.Reset_ESC() != 0) {
    SetMousePointer(platform::kPointerHourglass);
    Key_onoff(0);
    button.SetEnabled(false);
    if (!link_.Command_Send(line).empty()) {
      Key_onoff(1);
      button.SetEnabled(true);
      busy.Release();
      SetMousePointer(platform::kPointerDefault);
      return;
    }
  }
  Failure_Box();
  Key_onoff(1);
  if (enable_on_failure) button.SetEnabled(true);
  busy.Release();
  SetMousePointer(platform::kPointerDefault);
}

// A failed tone stays off until the device's display enables it again.
void Remote::FUNC95_Click() { Tone_Or_Beep(FUNC95, "U95\rU\r", false); }

void Remote::FUNC91_Click() { Tone_Or_Beep(FUNC91, "U91\rU\r", true); }

// Opens the key pad session. First the Door handshake, which gives its refusal reason in refusal.
// Then the key pad is shown, Conn_Start is set and a reset is sent. Finally the parameters are
// received with Para_Rcv.
void Remote::Command1_Click() {
  if (Busy_Refused()) return;
  Command1.SetEnabled(false);
  hooks_.PC_Card(0);
  SetMousePointer(platform::kPointerHourglass);
  common::OpClaim busy(state_);
  state_.Err_Msg.clear();

  std::string refusal;
  bool handshake_failed = !link_.Door(refusal);
  if (handshake_failed) {
    state_.Err_Msg = refusal;
  } else {
    hooks_.KEY10_Show();
    link_.link_state().Conn_Start = true;
    handshake_failed = link_.Reset_ESC() == 0;
  }
  if (handshake_failed) {
    boxes_.Show(state_.Err_Msg, platform::kMbCritical, "Movra ERR");
    busy.Release();
    Key_onoff(1);
    Command1.SetEnabled(true);
    SetMousePointer(platform::kPointerDefault);
    return;
  }
  if (hooks_.Para_Rcv()) {
    hooks_.Para_Set();
    hooks_.CRT_Set();
    state_.Para_Edit = 0;
    Command1.SetEnabled(true);
    Command1.SetFocus();
    busy.Release();
    SetMousePointer(platform::kPointerDefault);
    return;
  }
  state_.Para_Edit = 0;
  Command1.SetEnabled(true);
  SetMousePointer(platform::kPointerDefault);
  // An empty reason becomes the timeout message. A pending list-full message takes precedence over
  // it.
  if (state_.Err_Msg.empty()) state_.Err_Msg = common::msg::kTimeOut01;
  const std::string list_full = hooks_.Take_List_Full_Msg();
  // Told while the claim is held: nothing gets in before the operator has
  // seen why the pad's end failed.
  boxes_.Show(list_full.empty() ? state_.Err_Msg : list_full, platform::kMbExclamation,
              "Movra ERROR");
}

// Command2 and Command3 run exactly the Store Block and Clear Buffer handlers.
void Remote::Command2_Click() { FUNC_1_Click(); }

void Remote::Command3_Click() { FUNC_2_Click(); }

}  // namespace mainwin
