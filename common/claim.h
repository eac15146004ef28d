// One claim per operation: a busy flag is taken only when it is free, and
// what was found is given back on every way out of the operation, an
// exception included. No path writes "free" over another operation's claim.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "common/state.h"

namespace common {

// A busy flag (a bool or a code whose free value is 0).
template <class T>
class Claim {
 public:
  Claim(T& flag, T value) : flag_(flag), found_(flag) {
    if (flag_ == T{}) {
      flag_ = value;
      held_ = true;
    }
  }
  ~Claim() { Release(); }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  // False when the flag was already taken by someone else.
  bool held() const { return held_; }
  explicit operator bool() const { return held_; }

  // Gives the flag back now.
  void Release() {
    if (held_) flag_ = found_;
    held_ = false;
  }
  // Leaves the flag taken past this scope: an operation that hands off to an
  // asynchronous completion, which gives the flag back itself.
  void Keep() { held_ = false; }

 private:
  T& flag_;
  T found_;
  bool held_ = false;
};

// A variable set for a scope and given back as found on every way out, an
// exception included: a nested setter restores its outer one's value.
template <class T>
class Restore {
 public:
  Restore(T& var, T value) : var_(var), found_(std::exchange(var, std::move(value))) {}
  ~Restore() { var_ = std::move(found_); }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& var_;
  T found_;
};

// The one claim of an operation. The first guard of an operation holds the
// claim (Op_Held) for as long as it lives, so that what is served inside the
// operation's waits finds the program busy even after the operation's own
// steps gave Exec_Code back; a guard nested in that operation only takes the
// code where it is free. A break marks the held claim cut and never frees
// it: the owner's unwinding ends it, and the reset after the cut runs before
// the claim is given back.
class OpClaim {
 public:
  // The code for a window operation under the busy rule of May_Start: ok()
  // when the operation may run; Exec_Code becomes code only when it was idle
  // (an admitted automation code that drives the handler keeps its own), and
  // only what this guard took is given back.
  explicit OpClaim(ProgramState& state, std::initializer_list<std::int16_t> admitted = {})
      : OpClaim(state, op::Window, admitted) {}
  OpClaim(ProgramState& state, std::int16_t code, std::initializer_list<std::int16_t> admitted = {})
      : state_(state), ok_(May_Start(state, admitted)) {
    if (!ok_) return;
    Hold();
    if (state_.Exec_Code == op::Idle) {
      state_.Exec_Code = code;
      took_code_ = true;
    }
    // In an automation start a window operation reports to the clients.
    if (holds_ && took_code_ && code == op::Window && !state_.Auto_Start) {
      state_.Op_Window = true;
      state_.Op_Client_Text = state_.Com_Err_Msg;
    }
  }
  // Holds the claim for an operation that sets its code itself, when no
  // operation holds it yet.
  struct HoldOnly {};
  OpClaim(ProgramState& state, HoldOnly) : state_(state), ok_(!Busy(state)) {
    if (ok_) Hold();
  }
  // Holds the claim of a handed-off run for its end (its completion or its
  // time-out procedure) when no owner of it is on the stack: the run keeps
  // its code and a cut a break left on it, and this guard gives both back.
  struct Adopt {};
  OpClaim(ProgramState& state, Adopt) : state_(state), ok_(!state.Op_Held) {
    if (!ok_) return;
    const bool cut = state_.Op_Cut;
    Hold();
    state_.Op_Cut = cut;
    took_code_ = state_.Exec_Code != op::Idle;
  }
  ~OpClaim() {
    try {
      Release();
    } catch (...) {
      // The claim is back; a failed reset leaves the device to the next
      // road's reset.
    }
  }
  OpClaim(const OpClaim&) = delete;
  OpClaim& operator=(const OpClaim&) = delete;

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // This guard holds the operation's claim (it is the operation's first).
  bool holds() const { return holds_; }
  // This guard took the code.
  bool took() const { return took_code_; }

  // The owner's end, the one home of a cut's end: a cut operation resets
  // the device while it still holds the claim, then the code and the claim
  // are given back, whatever the reset throws.
  void Release() {
    struct GiveBack {
      OpClaim& c;
      ~GiveBack() {
        // A swap, not a copy: it cannot throw here, and the clients get
        // their text back whole.
        if (c.holds_ && c.state_.Op_Window) c.state_.Com_Err_Msg.swap(c.state_.Op_Client_Text);
        if (c.took_code_) c.state_.Exec_Code = op::Idle;
        c.took_code_ = false;
        c.Unhold();
      }
    } back{*this};
    if (holds_ && state_.Op_Cut && state_.Unwind_Cut) state_.Unwind_Cut();
  }
  // The code outlives this guard (a hand-off): its completion gives it back.
  void Keep() {
    took_code_ = false;
    Unhold();
  }

 private:
  void Hold() {
    if (state_.Op_Held) return;
    state_.Op_Held = true;
    state_.Op_Depth = state_.Loop_Depth ? state_.Loop_Depth() : 0;
    state_.Op_Cut = false;
    state_.Op_Window = false;
    holds_ = true;
  }
  void Unhold() {
    if (!holds_) return;
    holds_ = false;
    state_.Op_Held = false;
    state_.Op_Cut = false;
    state_.Op_Window = false;
  }

  ProgramState& state_;
  bool ok_;
  bool took_code_ = false;
  bool holds_ = false;
};

}  // namespace common
