// How the simulated programmer ends a command, for the tests of the host's
// readers of end marks: "[D]" with its "[C]" in one read, "[D]" with the
// "[C]" in a later read, or "[C]" alone.
#pragma once

#include <string>

#include "devsim/device.h"

namespace testsupport {

enum class EndShape { kTogether, kLater, kAlone };

struct EndCase {
  const char* name;
  EndShape shape;
  int marks;  // end marks the host takes for the command
};

inline constexpr EndCase kEndCases[] = {
    {"[D][C] in one read", EndShape::kTogether, 2},
    {"[D], [C] later", EndShape::kLater, 2},
    {"[C] alone", EndShape::kAlone, 1},
};

// The device settings the shape needs: marks in one write for kTogether.
inline devsim::Config WithShape(devsim::Config c, EndShape shape) {
  c.marks_together = shape == EndShape::kTogether;
  return c;
}

// A command handler that answers in the shape; kLater's "[C]" comes
// later_ms after the "[D]".
inline devsim::Device::Handler AnswerIn(EndShape shape, platform::Millis later_ms = 2000) {
  return [shape, later_ms](devsim::Device& d, const devsim::Command&) {
    if (shape == EndShape::kAlone) return d.Complete();
    d.Accept();
    if (shape == EndShape::kTogether) return d.Complete();
    d.After(later_ms, [&d] { d.Complete(); });
  };
}

}  // namespace testsupport
