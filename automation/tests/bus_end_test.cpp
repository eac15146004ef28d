// The program's end as clients on the bus see it, in this process: the
// automation server on a private session bus, on the application's loop
// (virtual clock), and a client connection of the test's own served from the
// same loop. A version-11 release ends the program as it does in "remote".
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <string>

#include "automation/bus.h"
#include "automation/tests/bus_bench.h"
#include "automation/tests/object_bench.h"

namespace {

constexpr const char* kClass = "remote_class11";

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
class BusClient {
 public:
  explicit BusClient(platform::EventLoop& loop) {
    if (sd_bus_open_user(&bus_) < 0) return;
    watch_ = std::make_unique<platform::FdWatch>(loop, sd_bus_get_fd(bus_), true, false);
    watch_->OnReady = [this](short) {
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
    };
  }
  ~BusClient() {
    watch_.reset();
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  bool Open() const { return bus_ != nullptr; }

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

 private:
  void Sent(int r) {
    EXPECT_GE(r, 0);
    sd_bus_flush(bus_);
  }

  sd_bus* bus_ = nullptr;
  std::unique_ptr<platform::FdWatch> watch_;
};

class BusEnd : public automation::testing::Automation {
 protected:
  void SetUp() override {
    daemon = automation::testing::Private_Bus(bus_dir.path());
    ASSERT_FALSE(daemon->first_line.empty()) << "no private bus";
    Begin();
    server = std::make_unique<automation::BusServer>(*loop, *objects);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    client = std::make_unique<BusClient>(*loop);
    ASSERT_TRUE(client->Open());
  }
  void TearDown() override {
    client.reset();
    server.reset();
  }

  // The bus answers in real time: the virtual loop waits for it a grace at a
  // time, never jumping past it.
  bool Until(const bool& flag) {
    for (int i = 0; i < 2000 && !flag; ++i) loop->WaitUntil([&] { return flag; }, 1);
    return flag;
  }
  bool Answered(const Reply& r) { return Until(r.done); }
  std::string Object() {
    Reply r;
    client->Create(r);
    EXPECT_TRUE(Answered(r));
    EXPECT_EQ(r.error, "") << r.message;
    return r.object;
  }

  testsupport::LinkTempDir bus_dir;
  std::unique_ptr<testsupport::SimProcess> daemon;
  std::unique_ptr<automation::BusServer> server;
  std::unique_ptr<BusClient> client;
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
    server->Leave();
    server.reset();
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
  EXPECT_EQ(late.message, "The program is ending");
}

}  // namespace
