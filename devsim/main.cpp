// movra-sim: a simulated programmer on loopback TCP or a pseudo-terminal,
// running until SIGTERM or SIGINT.
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devsim/announce.h"
#include "devsim/device.h"
#include "devsim/options.h"
#include "devsim/trace.h"
#include "devsim/transport.h"
#include "devsim/univ_cmd.h"
#include "platform/loop.h"

// Parses the options, builds the device with its faults and module files, serves it over TCP or a
// pseudo-terminal and runs the loop until a stop signal. It returns 2 for a bad command line or
// module file, 1 for a signalfd failure or an exception, and 0 after a normal stop.
int main(int argc, char** argv) {
  devsim::Options options;
  std::string error =
      devsim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!error.empty()) {
    std::fprintf(stderr, "movra-sim: %s\n%s", error.c_str(), devsim::Usage().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(devsim::Usage().c_str(), stdout);
    return 0;
  }

  // The signals arrive as readable data on the loop, so the loop only ever
  // blocks in poll.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // The two signals must be blocked before signalfd is made; otherwise their default action would
  // end the process instead of making the descriptor readable.
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd < 0) {
    std::perror("movra-sim: signalfd");
    return 1;
  }

  try {
    auto loop = platform::EventLoop::CreateReal();
    std::unique_ptr<devsim::Trace> trace;
    if (!options.trace_path.empty()) trace = devsim::Trace::OpenFile(*loop, options.trace_path);
    devsim::Device device(*loop, options.config);
    device.SetTrace(trace.get());
    // Echo faults, reply faults and refusals are all handed to the device before any transport
    // exists, so they hold from the first byte.
    for (const auto& f : options.echo_faults) device.Inject(f);
    for (const auto& f : options.reply_faults) device.Inject(f);
    for (const auto& f : options.refusals) device.Inject(f);
    for (const auto& [name, path] : options.module_files) {
      // Each file is read whole in binary. Stopping at the end sets eof but not a failure, so only
      // a real read error gives status 2, as does a file the current module has no room for.
      std::ifstream in(path, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "movra-sim: cannot read %s\n", path.c_str());
        return 2;
      }
      if (!devsim::PutModuleFile(device, name, text)) {
        std::fprintf(stderr, "movra-sim: no room for %s in the current module\n", name.c_str());
        return 2;
      }
    }

    platform::FdWatch signals(*loop, signal_fd);
    signals.OnReady = [&](short) {
      signalfd_siginfo info;
      // The descriptor is nonblocking, so the loop drains every queued signal record and stops
      // once read has nothing left. Any of the two signals quits the loop.
      while (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      loop->Quit();
    };

    std::unique_ptr<devsim::TcpServer> server;
    std::unique_ptr<devsim::PtyTransport> pty;
    std::unique_ptr<devsim::Announcer> announcer;
    if (options.mode == devsim::Options::Mode::kTcp) {
      // The transports live in these pointers until Run returns; only the one of the chosen mode
      // is made.
      server = std::make_unique<devsim::TcpServer>(*loop, device, options.port);
      // The bound port is printed because port 0 lets the server pick one. A failed announcement
      // only warns and the device still serves.
      std::printf("tcp 127.0.0.1 %u\n", static_cast<unsigned>(server->port()));
      if (!options.announce_host.empty()) {
        announcer = std::make_unique<devsim::Announcer>(*loop, options.config, server->port());
        if (!announcer->Announce(options.announce_host, options.announce_port))
          std::fprintf(stderr, "movra-sim: the announcement could not be started\n");
      }
    } else {
      pty = std::make_unique<devsim::PtyTransport>(*loop, device);
      std::printf("pty %s\n", pty->slave_path().c_str());
    }
    // Flushing makes the address line reach a process reading stdout before the loop starts
    // blocking.
    std::fflush(stdout);
    loop->Run();
    if (trace) trace->Note("stopped");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "movra-sim: %s\n", e.what());
    return 1;
  }
  close(signal_fd);
  return 0;
}
