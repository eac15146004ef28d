// The automation objects on an application started against the simulated
// programmer in this process, on the virtual clock; calls go through each
// object's own interface as a client's do.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "automation/methods.h"
#include "automation/objects.h"
#include "automation/table.h"
#include "devsim/trace.h"
#include "mainwin/tests/app_bench.h"
#include "tests/support/trace_bytes.h"

namespace automation::testing {

inline Value S(std::string s) { return Value{ArgType::kString, std::move(s), 0}; }
inline Value L(std::int32_t i) { return Value{ArgType::kLong, {}, i}; }

// One client's object of one class on an application a test has started
// itself; calls go through the object's interface as in Automation below.
class Client {
 public:
  explicit Client(mainwin::Application& app, int version = 11) : methods_(app), objects_(methods_) {
    id_ = objects_.Create(automation::Version_Info(version).class_name, "client");
  }

  bool Call(const std::string& name, std::vector<Value>& args) {
    automation::RemoteObject* o = objects_.Find(id_);
    for (const automation::Member& m : automation::Interface(o->version()))
      if (name == m.method->name) return o->Invoke(*m.method, args);
    ADD_FAILURE() << name << " is not on version " << o->version();
    return false;
  }
  bool Call(const std::string& name, std::vector<Value>&& args = {}) { return Call(name, args); }
  automation::Methods& methods() { return methods_; }
  std::string Status() {
    std::vector<Value> a = {Value{ArgType::kString, "unchanged", 0}};
    EXPECT_TRUE(Call("status", a));
    return a[0].s;
  }
  // END_status: whether a finished START_ run was there, and its text.
  std::pair<bool, std::string> End() {
    std::vector<Value> a = {Value{ArgType::kString, "left by the client", 0}};
    const bool done = Call("END_status", a);
    return {done, a[0].s};
  }

 private:
  automation::Methods methods_;
  automation::Objects objects_;
  std::uint64_t id_ = 0;
};

class Automation : public appbench::AppBench {
 public:
  // An automation start against the simulated programmer (not connected),
  // served over TCP or, with serial set, on a pty.
  void Begin(bool automation_start = true, devsim::Config config = {}) {
    if (serial)
      ServeSerial(std::move(config));
    else
      Serve(std::move(config));
    Start(automation_start);
    if (wire) wire(*app);
    app->remote().hooks().End_Process = [this] { ++ended; };
    methods = std::make_unique<automation::Methods>(*app);
    objects = std::make_unique<automation::Objects>(*methods);
    objects->on_terminate = [this] {
      app->state().No_Exit_Confirm = true;
      app->remote().Menu_Go_Click();
    };
  }

  std::uint64_t Make(int version) {
    return objects->Create(automation::Version_Info(version).class_name, "client");
  }

  // A call through the object's own interface, as a client makes it.
  bool Call(std::uint64_t id, const std::string& name, std::vector<Value>& args) {
    automation::RemoteObject* o = objects->Find(id);
    for (const automation::Member& m : automation::Interface(o->version()))
      if (name == m.method->name) return o->Invoke(*m.method, args);
    ADD_FAILURE() << name << " is not on version " << o->version();
    return false;
  }
  bool Call(std::uint64_t id, const std::string& name, std::vector<Value>&& args) {
    return Call(id, name, args);
  }
  std::string Status(std::uint64_t id) {
    std::vector<Value> a = {S("unchanged")};
    EXPECT_TRUE(Call(id, "status", a));
    return a[0].s;
  }

  common::ProgramState& st() { return app->state(); }

  // What the host sent the device while work ran, as the trace escapes it.
  std::string Sent_During(const std::function<void()>& work) {
    std::ostringstream text;
    devsim::Trace trace(*loop, text);
    device->SetTrace(&trace);
    work();
    // Whatever work left on its way out reaches the device too.
    loop->WaitUntil([] { return false; }, 10);
    device->SetTrace(nullptr);
    return testsupport::HostToDevice(text.str());
  }

  // Wires the dialogs the methods drive, as the program does.
  std::function<void(mainwin::Application&)> wire;
  bool serial = false;
  std::unique_ptr<automation::Methods> methods;
  std::unique_ptr<automation::Objects> objects;
  int ended = 0;
};

}  // namespace automation::testing
