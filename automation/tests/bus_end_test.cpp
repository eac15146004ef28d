// The program's end as clients on the bus see it, in this process: the
// automation server on a private session bus, on the application's loop
// (virtual clock), the program wired as "remote" wires it and connected to
// the simulated programmer, and a client connection of the test's own served
// from the same loop. A version-11 release ends the program as it does in
// "remote".
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <string>

#include "automation/bus.h"
#include "automation/tests/loop_bus_bench.h"
#include "tests/support/echo_net.h"

namespace {

constexpr const char* kClass = "remote_class11";
constexpr const char* kEnding = "The program is ending";

// One call's answer as the client got it.
struct Reply {
  bool done = false;
  std::string error, message, object;
};

int Take_Reply(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* r = static_cast<Reply*>(userdata);
  r->done = true;
  if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
    r->error = e->name ? e->name : "";
    r->message = e->message ? e->message : "";
  } else if (sd_bus_message_has_signature(m, "o")) {
    const char* path = nullptr;
    if (sd_bus_message_read(m, "o", &path) >= 0 && path) r->object = path;
  }
  return 0;
}

// A client's own bus connection; its answers are taken as the loop turns.
class BusClient : public automation::testing::LoopBusClient {
 public:
  using LoopBusClient::LoopBusClient;

  void Create(Reply& r) {
    Sent(sd_bus_call_method_async(bus_, nullptr, automation::kBusName, automation::kFactoryPath,
                                  automation::kFactoryInterface, "Create", Take_Reply, &r, "s",
                                  kClass));
  }
  void Release(const std::string& object, Reply& r) {
    Sent(sd_bus_call_method_async(bus_, nullptr, automation::kBusName, object.c_str(),
                                  automation::kObjectInterface, "Release", Take_Reply, &r, ""));
  }
  void Led(const std::string& object, Reply& r) {
    const std::string iface = std::string("org.vantor.") + kClass;
    Sent(sd_bus_call_method_async(bus_, nullptr, automation::kBusName, object.c_str(),
                                  iface.c_str(), "led_disp1", Take_Reply, &r, "s", "LATE"));
  }
  // A method without arguments, or comm_break with its address.
  void Method(const std::string& object, const char* method, Reply& r) {
    const std::string iface = std::string("org.vantor.") + kClass;
    if (std::string(method) == "comm_break")
      Sent(sd_bus_call_method_async(bus_, nullptr, automation::kBusName, object.c_str(),
                                    iface.c_str(), method, Take_Reply, &r, "s", "127.0.0.1"));
    else
      Sent(sd_bus_call_method_async(bus_, nullptr, automation::kBusName, object.c_str(),
                                    iface.c_str(), method, Take_Reply, &r, ""));
  }
  // What a client library asks first of an object it has not seen.
  void Introspect(const std::string& object, Reply& r) {
    Sent(sd_bus_call_method_async(bus_, nullptr, automation::kBusName, object.c_str(),
                                  "org.freedesktop.DBus.Introspectable", "Introspect", Take_Reply,
                                  &r, ""));
  }
  void Ping(const std::string& object, Reply& r) {
    Sent(sd_bus_call_method_async(bus_, nullptr, automation::kBusName, object.c_str(),
                                  "org.freedesktop.DBus.Peer", "Ping", Take_Reply, &r, ""));
  }
  // A call by the name that starts no program when nobody owns it.
  void Led_Unstarted(const std::string& object, Reply& r) {
    const std::string iface = std::string("org.vantor.") + kClass;
    sd_bus_message* m = nullptr;
    int e = sd_bus_message_new_method_call(bus_, &m, automation::kBusName, object.c_str(),
                                           iface.c_str(), "led_disp1");
    if (e >= 0) e = sd_bus_message_append(m, "s", "AFTER");
    if (e >= 0) e = sd_bus_message_set_auto_start(m, 0);
    if (e >= 0) e = sd_bus_call_async(bus_, nullptr, m, Take_Reply, &r, 0);
    sd_bus_message_unref(m);
    Sent(e);
  }
  // Once the bus has answered this, it has handed on every call sent before.
  void Round_Trip() {
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    EXPECT_GE(sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetId", &error, &reply, ""),
              0);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
  }
};

class BusEnd : public automation::testing::LoopBusBench<BusClient> {
 protected:
  void SetUp() override {
    LoopBusBench::SetUp();
    if (HasFatalFailure()) return;
    Fresh();
  }

  // A program of its own, connected over TCP to a device whose functions
  // run long, served on the bus, with a client of its own.
  void Fresh() {
    devsim::Config config = appbench::DeviceOf('C', 2);
    config.functions.run_ms = 20'000;
    Served_On_Bus(std::move(config));
  }

  bool Answered(const Reply& r) { return Until(r.done); }
  std::string Object() {
    Reply r;
    client->Create(r);
    EXPECT_TRUE(Answered(r));
    EXPECT_EQ(r.error, "") << r.message;
    return r.object;
  }
};

// A call the bus delivers while a release ends the program, after the loop
// took its last calls, is answered as a call in flight is, never left to the
// bus's "no reply" when the program is gone.
TEST_F(BusEnd, ACallThatArrivesWhileAReleaseEndsTheProgramIsAnswered) {
  const std::string a = Object();
  const std::string c = Object();
  Reply late;
  bool gone = false;
  // Where "remote" leaves the bus and ends the process: the loop turns no
  // more for the server.
  app->remote().hooks().End_Process = [&] {
    client->Led(c, late);
    client->Round_Trip();
    bus_server->Leave();
    bus_server.reset();
    gone = true;
  };
  Reply released;
  client->Release(a, released);
  ASSERT_TRUE(Answered(released));
  EXPECT_EQ(released.error, "") << released.message;
  ASSERT_TRUE(Until(gone));
  EXPECT_TRUE(st().Ending);
  ASSERT_TRUE(Answered(late));
  EXPECT_EQ(late.error, "org.freedesktop.DBus.Error.UnknownObject");
  EXPECT_EQ(late.message, kEnding);
}

// Two clients release their objects together: the bus delivers both
// before the first release ends the program. The second is served while the
// program ends and ends nothing more: it gets the ending's answer, and the
// program ends once.
TEST_F(BusEnd, AReleaseServedWhileTheProgramEndsEndsNothingMore) {
  const std::string a = Object();
  const std::string c = Object();
  int ends = 0;
  app->remote().hooks().End_Process = [&] {
    if (++ends == 1) bus_server->Leave();
  };
  Reply first, second;
  client->Release(a, first);
  client->Release(c, second);
  client->Round_Trip();
  ASSERT_TRUE(Answered(first));
  ASSERT_TRUE(Answered(second));
  EXPECT_EQ(first.error, "") << first.message;
  EXPECT_EQ(second.error, "org.freedesktop.DBus.Error.UnknownObject") << second.message;
  EXPECT_EQ(second.message, kEnding);
  EXPECT_EQ(ends, 1);
}

// What a client sends while the program ends, from the call a client
// library makes first to the calls of the program's own interfaces.
struct EndingCall {
  const char* what;
  void (*send)(BusClient& client, const std::string& object, Reply& r);
};
const EndingCall kEndingCalls[] = {
    {"a method", [](BusClient& c, const std::string& o, Reply& r) { c.Led(o, r); }},
    {"introspection", [](BusClient& c, const std::string& o, Reply& r) { c.Introspect(o, r); }},
    {"a new object", [](BusClient& c, const std::string&, Reply& r) { c.Create(r); }},
    {"a release", [](BusClient& c, const std::string& o, Reply& r) { c.Release(o, r); }},
    {"a ping", [](BusClient& c, const std::string& o, Reply& r) { c.Ping(o, r); }},
};

// The release comes while client b's call is in flight; 100 ms later, in the
// program's pause on its way out, another call comes. The release gets its
// answer, the call in flight and the late call get the ending's, and once
// the program has left, the bus itself says that nobody owns the name.
class BusEndInFlight : public BusEnd {
 protected:
  struct Outcome {
    Reply released, in_flight, late, after;
    bool gone = false;
  };

  // in_flight: the method b calls. The release comes release_after ms
  // later, or with 0 from the test's own Release_Now() while it runs.
  void Run(const char* in_flight, const EndingCall& late_call, platform::Millis release_after,
           Outcome& out) {
    a = Object();
    b = Object();
    c = Object();
    late_timer = std::make_unique<platform::Timer>(*loop);
    late_timer->OnTick = [this, &late_call, &out] {
      late_timer->SetEnabled(false);
      EXPECT_TRUE(st().Ending) << "the late call comes as the program ends";
      late_call.send(*client, c, out.late);
      client->Round_Trip();
    };
    released = &out.released;
    // Where "remote" leaves the bus and ends the process.
    app->remote().hooks().End_Process = [this, &out] {
      bus_server->Leave();
      out.gone = true;
    };
    client->Method(b, in_flight, out.in_flight);
    client->Round_Trip();
    platform::Timer release_timer(*loop);
    release_timer.OnTick = [&] {
      release_timer.SetEnabled(false);
      Release_Now();
    };
    if (release_after > 0) {
      release_timer.SetInterval(release_after);
      release_timer.SetEnabled(true);
    }
    ASSERT_TRUE(Until(out.gone));
    EXPECT_TRUE(st().Ending);
    ASSERT_TRUE(Answered(out.released));
    ASSERT_TRUE(Answered(out.in_flight));
    ASSERT_TRUE(Answered(out.late));
    client->Led_Unstarted(c, out.after);
    ASSERT_TRUE(Answered(out.after));
  }
  // Sends the release; the late call follows 100 ms later.
  void Release_Now() {
    client->Release(a, *released);
    client->Round_Trip();
    late_timer->SetInterval(100);
    late_timer->SetEnabled(true);
  }
  static void Expect_Ending(const Reply& r, const char* what) {
    EXPECT_EQ(r.error, "org.freedesktop.DBus.Error.UnknownObject") << what << ": " << r.message;
    EXPECT_EQ(r.message, kEnding) << what;
  }
  static void Expect_Ended(const Outcome& out, const char* in_flight) {
    EXPECT_EQ(out.released.error, "") << out.released.message;
    Expect_Ending(out.in_flight, in_flight);
    Expect_Ending(out.late, "the late call");
    EXPECT_EQ(out.after.error, "org.freedesktop.DBus.Error.NameHasNoOwner") << out.after.message;
  }

  std::string a, b, c;
  Reply* released = nullptr;
  std::unique_ptr<platform::Timer> late_timer;
};

// The release is served inside the device function's wait for its answer.
TEST_F(BusEndInFlight, ACallThatArrivesWhileADeviceCallsWaitRunsAtTheReleaseIsAnswered) {
  for (const char* in_flight : {"device_erase", "blank"}) {
    for (const EndingCall& late : kEndingCalls) {
      SCOPED_TRACE(std::string(in_flight) + ", then " + late.what);
      Fresh();
      Outcome out;
      Run(in_flight, late, 1000, out);
      Expect_Ended(out, in_flight);
    }
  }
}

// The release comes while the program's own break waits for its echo.
TEST_F(BusEndInFlight, ACallThatArrivesWhileABreakIsInFlightAtTheReleaseIsAnswered) {
  for (const EndingCall& late : kEndingCalls) {
    SCOPED_TRACE(std::string("comm_break, then ") + late.what);
    Fresh();
    testsupport::EchoNet net(*loop, testsupport::EchoNet::Answer::kReply,
                             [this] { Release_Now(); });
    app->Use_Icmp_Opener(net.Opener());
    Outcome out;
    Run("comm_break", late, 0, out);
    EXPECT_EQ(net.requests.size(), 1u);
    Expect_Ended(out, "comm_break");
  }
}

}  // namespace
