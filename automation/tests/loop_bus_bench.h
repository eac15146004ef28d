// The automation server on a private session bus, served from the program's
// own loop (virtual clock), the program wired as "remote" wires it, and a
// client connection of the test's own served from the same loop.
#pragma once

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <memory>
#include <string>
#include <utility>

#include "automation/bus.h"
#include "automation/tests/bus_bench.h"
#include "automation/tests/wired_bench.h"
#include "platform/loop.h"

namespace automation::testing {

// A client's own bus connection; its answers are taken as the loop turns.
class LoopBusClient {
 public:
  explicit LoopBusClient(platform::EventLoop& loop) {
    if (sd_bus_open_user(&bus_) < 0) return;
    watch_ = std::make_unique<platform::FdWatch>(loop, sd_bus_get_fd(bus_), true, false);
    watch_->OnReady = [this](short) {
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
    };
  }
  ~LoopBusClient() {
    watch_.reset();
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  LoopBusClient(const LoopBusClient&) = delete;
  LoopBusClient& operator=(const LoopBusClient&) = delete;

  bool Open() const { return bus_ != nullptr; }

 protected:
  // A call went out (r its sending's result): on its way at once.
  void Sent(int r) {
    EXPECT_GE(r, 0);
    sd_bus_flush(bus_);
  }

  sd_bus* bus_ = nullptr;

 private:
  std::unique_ptr<platform::FdWatch> watch_;
};

// The bench, its client a LoopBusClient of the test's.
template <class Client>
class LoopBusBench : public WiredBench {
 public:
  void SetUp() override {
    daemon = Private_Bus(bus_dir.path());
    ASSERT_FALSE(daemon->first_line.empty()) << "no private bus";
  }
  void TearDown() override {
    client.reset();
    bus_server.reset();
  }

  // A program of its own, connected over TCP to a device of config, served
  // on the bus, with a client of its own.
  void Served_On_Bus(devsim::Config config) {
    client.reset();
    bus_server.reset();
    Connected(std::move(config));
    bus_server = std::make_unique<automation::BusServer>(*loop, *objects);
    std::string error;
    ASSERT_TRUE(bus_server->Start(error)) << error;
    client = std::make_unique<Client>(*loop);
    ASSERT_TRUE(client->Open());
  }

  // The bus answers in real time: the virtual loop waits for it a grace at a
  // time, never jumping past it.
  bool Until(const bool& flag) {
    for (int i = 0; i < 2000 && !flag; ++i) loop->WaitUntil([&] { return flag; }, 1);
    return flag;
  }

  testsupport::LinkTempDir bus_dir;
  std::unique_ptr<testsupport::SimProcess> daemon;
  std::unique_ptr<automation::BusServer> bus_server;
  std::unique_ptr<Client> client;
};

}  // namespace automation::testing
