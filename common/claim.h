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

// Exec_Code for a window operation under the busy rule of May_Start: ok()
// when the operation may run; Exec_Code becomes -1 only when it was idle (an
// admitted automation code that drives the handler keeps its own claim), and
// only what this guard took is given back.
class ExecClaim {
 public:
  explicit ExecClaim(ProgramState& state, std::initializer_list<std::int16_t> admitted = {})
      : state_(state),
        ok_(May_Start(state, admitted)),
        claim_(state.Exec_Code, ok_ ? op::Window : state.Exec_Code) {
    if (claim_.held()) {
      state_.Op_Cut = false;
      ++state_.Window_Ops;
      counted_ = true;
    }
  }
  ~ExecClaim() { Uncount(); }
  ExecClaim(const ExecClaim&) = delete;
  ExecClaim& operator=(const ExecClaim&) = delete;

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  void Release() {
    claim_.Release();
    Uncount();
  }
  // The claim outlives this operation on the stack (a hand-off).
  void Keep() {
    claim_.Keep();
    Uncount();
  }

 private:
  void Uncount() {
    if (counted_) --state_.Window_Ops;
    counted_ = false;
  }

  ProgramState& state_;
  bool ok_;
  Claim<std::int16_t> claim_;
  bool counted_ = false;
};

}  // namespace common
