// The application with its buffer dialogs against the simulated programmer
// in this process, on the virtual clock, and a script of what the operator
// does once a dialog stands.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "automation/tests/object_bench.h"
#include "devfunc/buffer_dialogs.h"
#include "devfunc/key_pad.h"
#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/trace_bytes.h"

namespace bufferbench {

// Steps run in order, each posted to the loop once its condition holds;
// conditions are looked at whenever a window or control changes.
class OperatorScript : public platform::FormObserver {
 public:
  explicit OperatorScript(platform::EventLoop& loop) : loop_(loop) {}
  void When(std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back({std::move(ready), std::move(act)});
  }
  bool Modal(const std::string& form) const { return modal_.count(form) != 0; }
  bool Done() const { return steps_.empty() && !posted_; }

  void FormChanged(platform::Form& form, platform::FormChange what) override {
    if (what == platform::FormChange::kModalBegin) modal_.insert(form.Name());
    if (what == platform::FormChange::kModalEnd || what == platform::FormChange::kUnloaded)
      modal_.erase(form.Name());
    Check();
  }
  void ControlChanged(platform::Control&, platform::Prop) override { Check(); }

 private:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void Check() {
    if (posted_ || steps_.empty() || !steps_.front().ready()) return;
    std::function<void()> act = std::move(steps_.front().act);
    steps_.pop_front();
    posted_ = true;
    loop_.Post([this, act] {
      posted_ = false;
      act();
      Check();
    });
  }
  platform::EventLoop& loop_;
  std::deque<Step> steps_;
  std::set<std::string> modal_;
  bool posted_ = false;
};

class BufferBench : public appbench::AppBench {
 protected:
  ~BufferBench() override {
    if (app) app->forms().RemoveObserver(script);
    if (device) device->SetTrace(nullptr);
  }
  // The started window against the device, its dialogs wired as in remote.
  mainwin::Application& Started() {
    mainwin::Application& a = Start();
    EXPECT_EQ(a.state().Comm_Err, 0) << a.state().Err_Suffix;
    devfunc::Wire_Buffer_Dialogs(a);
    a.forms().AddObserver(script);
    device->SetTrace(&trace);
    boxes.shown.clear();
    client = std::make_unique<automation::testing::Client>(a);
    return a;
  }
  // Every byte the programmer received since the start.
  std::string Traced() const {
    return testsupport::HostToDevice(text.str(), testsupport::Escapes::kUndone);
  }
  bool Sent(const std::string& what) const { return Traced().find(what) != std::string::npos; }
  // A client's call of the method on its own version-11 object.
  bool Method(const std::string& name, std::vector<automation::Value> args = {}) {
    return client->Call(name, args);
  }
  template <class F>
  F& Dialog() {
    return app->forms().Get<F>();
  }
  devsim::Memory& Memory() { return device->state().memory; }

  std::ostringstream text;
  devsim::Trace trace{*loop, text};
  OperatorScript script{*loop};
  std::unique_ptr<automation::testing::Client> client;
};

}  // namespace bufferbench
