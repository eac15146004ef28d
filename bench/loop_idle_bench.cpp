// Measures what an idle wait costs: CPU used while waiting 5 s for data that
// never comes, and the delay from data arriving to the wait returning.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/loop.h"

namespace {

// Process CPU time, user plus system, from getrusage; the difference of two calls is what the code
// between them used.
double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  auto loop = platform::EventLoop::CreateReal();
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
  bool arrived = false;
  std::chrono::steady_clock::time_point seen;
  platform::FdWatch watch(*loop, sv[0]);
  watch.OnReady = [&](short) {
    char c;
    if (read(sv[0], &c, 1) == 1) {
      seen = std::chrono::steady_clock::now();
      arrived = true;
    }
  };

  auto wall0 = std::chrono::steady_clock::now();
  double cpu0 = CpuSeconds();
  // Nothing is written to the pair yet, so this wait runs to its timeout, which is the 5 s idle
  // stretch being measured.
  loop->WaitUntil([&] { return arrived; }, 5000);
  double cpu = CpuSeconds() - cpu0;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  // For example, 0.010 s CPU over 5.000 s wall prints 0.200% of a core.
  std::printf("idle wait: %.3f s wall, %.4f s CPU = %.3f%% of a core (goal < 1%%)\n", wall, cpu,
              100.0 * cpu / wall);

  std::vector<double> lat;
  for (int i = 0; i < 50; ++i) {
    arrived = false;
    std::chrono::steady_clock::time_point sent;
    std::thread writer([&] {
      // The pause lets the loop enter its wait before the byte is sent; sent is stamped just
      // before the write.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sent = std::chrono::steady_clock::now();
      if (write(sv[1], "x", 1) != 1) std::perror("write");
    });
    loop->WaitUntil([&] { return arrived; }, 2000);
    // Joined before sent is read, so the writer's stamp is visible here.
    writer.join();
    lat.push_back(std::chrono::duration<double, std::micro>(seen - sent).count());
  }
  std::sort(lat.begin(), lat.end());
  // With 50 sorted samples, index 25 is the upper of the two middle values.
  std::printf("data-to-wakeup latency: median %.1f us, worst %.1f us (goal < 1000 us)\n",
              lat[lat.size() / 2], lat.back());
  close(sv[0]);
  close(sv[1]);
  return 0;
}
