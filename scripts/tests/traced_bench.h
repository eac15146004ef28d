// The program against the simulated programmer over TCP with every byte the
// host sends traced: what the device-setting dialogs' tests share, the
// check of a click during a client's operation included.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/trace_bytes.h"

namespace scripts {

class TracedBench : public appbench::AppBench {
 protected:
  using Lines = std::vector<std::string>;

  ~TracedBench() override {
    if (device) device->SetTrace(nullptr);
  }
  // Serves config with the trace on and starts the program.
  void Start_Traced(devsim::Config config = {}) {
    Serve(std::move(config));
    device->SetTrace(&trace);
    Start();
  }
  common::ProgramState& state() { return app->state(); }
  Lines Boxes() const {
    Lines out;
    for (const auto& b : boxes.shown) out.push_back(b.title + ": " + b.text);
    return out;
  }
  // Every byte the host sent since the trace was last cleared, escaped.
  std::string Sent() {
    loop->WaitUntil([] { return false; }, 10);
    return testsupport::HostToDevice(trace_text.str());
  }
  // Runs act while a client's operation holds code, the trace cleared just
  // before: the dialog must leave the client's code as it was.
  void While_Client_Holds(std::int16_t code, const std::function<void()>& act) {
    state().Exec_Code = code;
    Sent();
    trace_text.str("");
    act();
    EXPECT_EQ(state().Exec_Code, code);
  }

  std::ostringstream trace_text;
  devsim::Trace trace{*loop, trace_text};
};

}  // namespace scripts
