// What the transfer benchmarks share: a plain socket copy of the same bytes
// in the same pieces, and paired runs. On a shared machine the load moves
// both sides of a pair alike, so each program run is timed next to a plain
// copy, the two run alternately (the order swapping every round), and the
// figure is the median of the per-pair ratios rather than the best of each
// side taken apart.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace benchpair {

inline double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline std::vector<char> RandomBytes(std::size_t n, std::uint64_t seed = 20240102) {
  std::mt19937_64 gen(seed);
  std::vector<char> out(n);
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t v = gen();
    for (std::size_t k = 0; k < 8 && i + k < n; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
  }
  return out;
}

// The same bytes in pieces of `piece` to a reader that only counts them:
// seconds from the first write to the reader's last byte, -1 on failure.
inline double PlainCopy(const std::vector<char>& bytes, std::size_t piece) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, 1) != 0) {
    close(listener);
    return -1;
  }
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::size_t received = 0;
  std::thread reader([&] {
    int fd = accept(listener, nullptr, nullptr);
    std::vector<char> buf(64 * 1024);
    for (;;) {
      ssize_t n = read(fd, buf.data(), buf.size());
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  double took = -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const double began = Now();
    bool ok = true;
    for (std::size_t at = 0; ok && at < bytes.size(); at += piece) {
      const std::size_t n = std::min(piece, bytes.size() - at);
      for (std::size_t done = 0; ok && done < n;) {
        const ssize_t w = write(fd, bytes.data() + at + done, n - done);
        ok = w > 0;
        if (ok) done += static_cast<std::size_t>(w);
      }
    }
    shutdown(fd, SHUT_WR);
    reader.join();
    took = ok && received == bytes.size() ? Now() - began : -1;
  } else {
    shutdown(listener, SHUT_RDWR);
    reader.join();
  }
  close(fd);
  close(listener);
  return took;
}

struct Sample {
  double seconds = -1;  // below 0: the run failed
  double cpu = 0;       // the program's CPU seconds
};

struct Paired {
  double ratio = 0;            // median of plain seconds / program seconds
  double program_seconds = 0;  // median of the program's runs
  double plain_seconds = 0;    // median of the plain copies
  double cpu = 0;              // median of the program's CPU seconds
  bool ok = false;
};

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// rounds pairs of one program run and one plain copy, alternating which
// goes first.
inline Paired Pair_Runs(int rounds, const std::function<Sample()>& program,
                        const std::function<double()>& plain) {
  std::vector<double> ratios, progs, plains, cpus;
  for (int round = 0; round < rounds; ++round) {
    Sample p;
    double q = -1;
    if (round % 2 == 0) {
      p = program();
      q = plain();
    } else {
      q = plain();
      p = program();
    }
    if (p.seconds <= 0 || q <= 0) return {};
    ratios.push_back(q / p.seconds);
    progs.push_back(p.seconds);
    plains.push_back(q);
    cpus.push_back(p.cpu);
  }
  return {Median(ratios), Median(progs), Median(plains), Median(cpus), true};
}

}  // namespace benchpair
