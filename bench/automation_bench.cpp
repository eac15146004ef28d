// The automation server's costs, against "remote --automation" started by
// activation on a private session bus and movra-sim on loopback TCP:
// - the first call's reply time, the program's start included;
// - 2000 status calls next to 2000 Peer.Ping calls to the same process;
// - the program's resident memory after the first and the last of 200
//   START_ device-function runs collected with END_status (when served).
#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The environment handed to each child, so the bus daemon started below sees the MOVRA_REMOTE_HOME
// that main sets before spawning it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Turns a steady_clock duration into fractional milliseconds; for example, 1500 microseconds gives
// 1.5.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Starts a process and returns its pid and the first line it printed.
pid_t Spawn(std::vector<std::string> argv, std::string* first_line) {
  // argv is taken by value so that data() yields writable char pointers, which stay alive until
  // posix_spawn has copied them.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end, so whatever it prints first arrives on
  // out[0].
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] must be a path. On failure pid becomes -1, but the
  // pipe is still read and closed below.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copy of the write end. If the child exits without printing a newline,
  // read then sees end of file instead of blocking.
  close(out[1]);
  std::string got;
  // Reads one byte at a time and stops at the first newline or at end of file, so nothing past the
  // first line is taken from the pipe.
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') got += c;
  close(out[0]);
  if (first_line) *first_line = got;
  return pid;
}

// Returns the VmRSS figure in kB, or -1 when the status file has no such line. atol skips the
// spaces and stops at " kB", so "VmRSS:   5120 kB" gives 5120.
long RssKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Calls member on the org.vantor.Remote object at path and reads a leading boolean reply. When
// text is given, it also reads a string that follows the boolean.
bool Bool_Call(sd_bus* bus, const std::string& path, const char* iface, const char* member,
               const char* types, const char* arg, std::string* text = nullptr) {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* r = nullptr;
  // Two forms are needed because of the varargs: with an empty types string, no argument may
  // follow it.
  int rc = types[0] ? sd_bus_call_method(bus, "org.vantor.Remote", path.c_str(), iface, member, &e,
                                         &r, types, arg)
                    : sd_bus_call_method(bus, "org.vantor.Remote", path.c_str(), iface, member, &e,
                                         &r, "");
  int ok = 0;
  if (rc >= 0) {
    // ok stays 0 if the reply holds no boolean, so the call then counts as false.
    sd_bus_message_read_basic(r, 'b', &ok);
    const char* s = nullptr;
    if (text && sd_bus_message_read_basic(r, 's', &s) > 0) *text = s;
  } else {
    // A failed call is reported on stderr and returns false, the same as a false reply.
    std::fprintf(stderr, "%s: %s\n", member, e.message ? e.message : "failed");
  }
  sd_bus_error_free(&e);
  sd_bus_message_unref(r);
  return ok != 0;
}

}  // namespace

// The arguments are the service directory used for bus activation, the movra-sim executable and a
// work directory for the bus socket, its config and the program's home.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: automation_bench SERVICES_DIR MOVRA_SIM WORK_DIR\n");
    return 2;
  }
  const fs::path work = argv[3];
  fs::create_directories(work / "home");
  // This is set before the daemon is spawned so that the daemon inherits it.
  setenv("MOVRA_REMOTE_HOME", (work / "home").c_str(), 1);
  // The config describes a private session bus listening in the work directory, with activation
  // from argv[1] and a policy that allows every send, eavesdrop and name ownership.
  std::ofstream(work / "bus.conf")
      << "<busconfig><type>session</type><listen>unix:dir=" << work.string()
      << "</listen><servicedir>" << fs::absolute(argv[1]).string()
      << "</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  std::string address, sim_line;
  // --print-address=1 writes the bus address to stdout, which is the pipe, so the first line read
  // is the address.
  const pid_t daemon =
      Spawn({"/usr/bin/dbus-daemon", "--config-file=" + (work / "bus.conf").string(), "--nofork",
             "--print-address=1"},
            &address);
  const pid_t sim = Spawn({argv[2], "--tcp", "0"}, &sim_line);
  int port = 0;
  std::sscanf(sim_line.c_str(), "tcp 127.0.0.1 %d", &port);
  // This is set after both spawns, so sd_bus_open_user below connects to the private bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  // Its destructor terminates and waits for both children on each return from main after this
  // point: the simulator first, then the daemon.
  struct Reap {
    pid_t a, b;
    ~Reap() {
      kill(a, SIGTERM);
      kill(b, SIGTERM);
      waitpid(a, nullptr, 0);
      waitpid(b, nullptr, 0);
    }
  } reap{sim, daemon};

  sd_bus* bus = nullptr;
  sd_bus_open_user(&bus);
  // The timeout is in microseconds: 120,000,000 is 120 s. It covers the activation in the first
  // call, and sd_bus_call with timeout 0 below uses it too.
  sd_bus_set_method_call_timeout(bus, 120'000'000);

  // The clock starts before Create, so the time includes the daemon activating and starting the
  // program.
  const auto t0 = Clock::now();
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* r = nullptr;
  if (sd_bus_call_method(bus, "org.vantor.Remote", "/org/vantor/Remote", "org.vantor.Remote",
                         "Create", &e, &r, "s", "remote_class11") < 0) {
    std::fprintf(stderr, "Create: %s\n", e.message);
    return 1;
  }
  const double first_ms = Ms(Clock::now() - t0);
  const char* p = nullptr;
  // Create's reply is the object path of the new object, which every later call targets.
  sd_bus_message_read(r, "o", &p);
  const std::string path = p;
  sd_bus_message_unref(r);
  sd_bus_message* pr = nullptr;
  std::uint32_t server = 0;
  // The bus daemon reports the pid of the name's owner; RssKb later reads that process.
  sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", &e, &pr, "s", "org.vantor.Remote");
  sd_bus_message_read(pr, "u", &server);
  sd_bus_message_unref(pr);
  std::printf("first call to its reply, start included: %.1f ms (goal 500 ms)\n", first_ms);

  const char* iface = "org.vantor.remote_class11";
  {
    sd_bus_message* m = nullptr;
    // The message is built by hand because com_check takes three arguments (s, i, s): "E", the
    // simulator's port and the loopback address.
    sd_bus_message_new_method_call(bus, &m, "org.vantor.Remote", path.c_str(), iface, "com_check");
    sd_bus_message_append(m, "sis", "E", port, "127.0.0.1");
    sd_bus_message* cr = nullptr;
    int ok = 0;
    if (sd_bus_call(bus, m, 0, &e, &cr) >= 0) sd_bus_message_read_basic(cr, 'b', &ok);
    std::printf("com_check against movra-sim: %s\n", ok ? "True" : "False");
    sd_bus_message_unref(cr);
    sd_bus_message_unref(m);
  }

  // Alternating batches, so that both see the same load of the machine.
  constexpr int kCalls = 2000;
  // kCalls / kBatch = 20 rounds, each with 100 status calls followed by 100 pings.
  constexpr int kBatch = 100;
  Clock::duration status_time{}, ping_time{};
  for (int done = 0; done < kCalls; done += kBatch) {
    auto t = Clock::now();
    for (int i = 0; i < kBatch; ++i) Bool_Call(bus, path, iface, "status", "s", "");
    status_time += Clock::now() - t;
    t = Clock::now();
    // Peer.Ping is answered for the same destination and path. It gives the plain bus round trip
    // that status is compared with.
    for (int i = 0; i < kBatch; ++i)
      sd_bus_call_method(bus, "org.vantor.Remote", path.c_str(), "org.freedesktop.DBus.Peer",
                         "Ping", &e, nullptr, "");
    ping_time += Clock::now() - t;
  }
  // Converts the total to microseconds per call; for example, 400 ms over 2000 calls is 200 us.
  const double status_us = Ms(status_time) * 1000 / kCalls;
  const double ping_us = Ms(ping_time) * 1000 / kCalls;
  std::printf("status round trip: %.1f us; Peer.Ping: %.1f us; ratio %.2f (goal 2)\n", status_us,
              ping_us, status_us / ping_us);

  constexpr int kRuns = 200;
  long rss_first = -1, rss_last = -1;
  int finished = 0;
  for (int run = 0; run < kRuns; ++run) {
    // A first false reply ends the loop. finished then stays below kRuns, so the memory line is
    // never printed.
    if (!Bool_Call(bus, path, iface, "START_program", "", nullptr)) {
      std::string text;
      Bool_Call(bus, path, iface, "status", "s", "", &text);
      std::printf("START_program refused or not served (%s); memory runs skipped\n", text.c_str());
      break;
    }
    std::string data;
    // A client polls END_status; the pause keeps this poll from spinning.
    while (!Bool_Call(bus, path, iface, "END_status", "s", "", &data))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++finished;
    // Resident memory is sampled after the first run and after the last run have finished.
    if (run == 0) rss_first = RssKb(static_cast<pid_t>(server));
    if (run == kRuns - 1) rss_last = RssKb(static_cast<pid_t>(server));
  }
  if (finished == kRuns)
    std::printf("resident memory after run 1: %ld kB, after run %d: %ld kB (goal: no growth)\n",
                rss_first, kRuns, rss_last);

  // Releases the object that Create made, through its Object interface.
  sd_bus_call_method(bus, "org.vantor.Remote", path.c_str(), "org.vantor.Remote.Object", "Release",
                     &e, nullptr, "");
  sd_bus_error_free(&e);
  sd_bus_flush_close_unref(bus);
  return 0;
}
