// The two ways an operation is stopped from outside, as a writer's or a
// wait's test leaves them: the program's end, or a break's cut (the claim
// stays with the operation).
#pragma once

#include "common/state.h"

namespace testsupport {

enum class Halt { kEnding, kCut };

inline const char* Name(Halt h) { return h == Halt::kEnding ? "program ending" : "operation cut"; }

inline void Halt_Now(common::ProgramState& s, Halt how) {
  if (how == Halt::kEnding)
    s.Ending = true;
  else
    s.Op_Cut = true;
}

}  // namespace testsupport
