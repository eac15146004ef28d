// The automation objects served on the user's D-Bus session bus: the bus
// name org.vantor.Remote, the factory object that creates an object of any
// class on a path of its own, each object's interface of its version, its
// Release, and the release of every object of a client that left the bus.
//
// The bus connection is one more descriptor and timer on the program's event
// loop. A call is taken from the bus and run from the loop, so an operation
// keeps its call pending while the loop serves other calls, the windows and
// the device link; its reply goes out when the operation ends.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "automation/objects.h"
#include "platform/loop.h"

namespace automation {

inline constexpr const char* kBusName = "org.vantor.Remote";
inline constexpr const char* kFactoryPath = "/org/vantor/Remote";
inline constexpr const char* kFactoryInterface = "org.vantor.Remote";
inline constexpr const char* kObjectInterface = "org.vantor.Remote.Object";
inline constexpr const char* kErrorUnknownClass = "org.vantor.Remote.Error.UnknownClass";
inline constexpr const char* kErrorFailed = "org.vantor.Remote.Error.Failed";

// org.vantor.remote_class, org.vantor.remote_class2, ...
std::string Interface_Name(int version);
// The introspection document of an object of the version (0: the factory).
std::string Introspection(int version, const std::vector<std::string>& children = {});

class BusServer {
 public:
  BusServer(platform::EventLoop& loop, Objects& objects);
  ~BusServer();
  BusServer(const BusServer&) = delete;
  BusServer& operator=(const BusServer&) = delete;

  // Connects to the session bus and takes the bus name; false with the
  // reason otherwise.
  bool Start(std::string& error);
  // The program leaves the bus: it gives up the bus name, so a call by the
  // name is the bus's to answer from then on; every call taken and not yet
  // answered, and every call the bus delivered before, gets the answer a
  // released object gets, and it goes out now; the connection closes with
  // the server (or the process). A reply its operation still gives later is
  // not sent.
  void Leave();
  // The bus connection broke; the server serves nothing more.
  std::function<void()> on_bus_lost;

 private:
  static int On_Message(sd_bus_message* m, void* userdata, sd_bus_error* ret_error);
  static int On_Any_Message(sd_bus_message* m, void* userdata, sd_bus_error* ret_error);
  static int On_Name_Owner_Changed(sd_bus_message* m, void* userdata, sd_bus_error* ret_error);
  int Message(sd_bus_message* m);
  void Serve_Call(sd_bus_message* m, std::uint64_t id, const MethodEntry* method);
  void Serve_Release(sd_bus_message* m, std::uint64_t id);
  void Process();
  void Refresh();
  void Lost();
  void Close();
  // From the program's first step out: no call is served any more.
  bool Ending() { return leaving_ || objects_.methods().Ending(); }
  // True the first time for a call taken from the bus: only then may it be
  // answered.
  bool Answer_Due(sd_bus_message* m) { return pending_.erase(m) > 0; }

  platform::EventLoop& loop_;
  Objects& objects_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* object_slot_ = nullptr;
  sd_bus_slot* match_slot_ = nullptr;
  sd_bus_slot* filter_slot_ = nullptr;
  std::unique_ptr<platform::FdWatch> watch_;
  std::unique_ptr<platform::Timer> timer_;
  // The calls taken and not yet answered; whoever serves one holds its
  // reference.
  std::set<sd_bus_message*> pending_;
  // Leave() has begun.
  bool leaving_ = false;
  // Posted calls check it, so none runs on a destroyed server.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace automation
