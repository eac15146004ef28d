// QIM folders over loopback TCP to movra-sim, on the real clock: a folder of
// 1000 small files and one of 4 files of 4 MiB, each loaded ("UB7") and
// saved back ("UB8"), every run paired with a plain socket copy of the same
// bytes in the same pieces and with the same turn-around (one short answer
// per entry, as the device gives). The pairs run alternately; the figure is
// the median of the paired ratios, so a machine that slows down for a while
// slows both sides of a pair. Prints files per second, MB/s, the ratio to
// the plain copy and the program's own CPU seconds per MiB.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired.h"
#include "bench/sim_program.h"
#include "common/state.h"
#include "devfs/folders.h"
#include "hostfile/host_file.h"
#include "hostfile/qim.h"
#include "mainwin/application.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kPiece = 1024;
constexpr int kRounds = 5;

using benchpair::CpuSeconds;
using benchpair::Median;
using benchpair::Now;

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(gen());
  return out;
}

struct Folder {
  fs::path path;
  std::vector<std::string> entries;  // each entry's line and bytes, as they go
  std::size_t files = 0;
  std::size_t bytes = 0;
};

// A host QIM folder with these root files and small SYSTEM files.
Folder MakeFolder(const fs::path& at, const std::vector<std::size_t>& sizes) {
  Folder f;
  f.path = at;
  fs::create_directories(at / "SYSTEM");
  auto put = [&f](const fs::path& p, int kind, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
    f.entries.push_back(hostfile::QIM_Header_Make(p.string(), kind) + bytes);
    ++f.files;
    f.bytes += bytes.size();
  };
  for (std::size_t i = 0; i < sizes.size(); ++i)
    put(at / ("F" + std::to_string(i) + ".BIN"), hostfile::kQimRootFile,
        RandomBytes(sizes[i], static_cast<unsigned>(i + 1)));
  f.entries.push_back(hostfile::QIM_Header_Make("", hostfile::kQimSystemFolder));
  for (const char* name : {"BUF.SYS", "CM.SYS", "MOD.SYS"})
    put(at / "SYSTEM" / name, hostfile::kQimSystemFile, RandomBytes(512, 7));
  return f;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// One side sends every entry in 1024-byte pieces and waits for a short
// answer after each; the other reads the entry and answers. to_host: the
// listening side sends (a save), else the connecting side does (a load).
// Seconds from the first byte to the last answer.
double PlainCopy(const Folder& f, bool to_host) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, 1) != 0)
    return -1;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  auto sender = [&f](int fd) {
    for (const std::string& e : f.entries) {
      for (std::size_t at = 0; at < e.size(); at += kPiece)
        if (!WriteAll(fd, e.data() + at, std::min(kPiece, e.size() - at))) return false;
      char ack[2];
      for (std::size_t got = 0; got < 1;) {
        const ssize_t n = read(fd, ack, 1);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
      }
    }
    return true;
  };
  auto receiver = [&f](int fd) {
    std::vector<char> buf(64 * 1024);
    for (const std::string& e : f.entries) {
      for (std::size_t got = 0; got < e.size();) {
        const ssize_t n = read(fd, buf.data(), std::min(buf.size(), e.size() - got));
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
      }
      if (!WriteAll(fd, "\r", 1)) return false;
    }
    return true;
  };
  bool other_ok = false;
  std::thread other([&] {
    int fd = accept(listener, nullptr, nullptr);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    other_ok = to_host ? sender(fd) : receiver(fd);
    close(fd);
  });
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  const double began = Now();
  const bool ok = to_host ? receiver(fd) : sender(fd);
  other.join();
  const double took = Now() - began;
  close(fd);
  close(listener);
  return ok && other_ok ? took : -1;
}

struct Run {
  double seconds = 0;
  double cpu = 0;
  std::string error;
};

// The program's QIM dialogs, timed.
class Program {
 public:
  explicit Program(mainwin::Application& app) : app_(app) {
    host_ = std::make_unique<hostfile::HostFile>(app_);
    folders_ = std::make_unique<devfs::Folders>(app_);
    host_->movra_services().Folder_File_Find =
        [this](const std::string& place, const std::string& pattern, std::string& f_list) {
          folders_->Folder_File_Find(place, pattern, f_list);
        };
  }
  ~Program() { host_.reset(); }

  // As the client's requests enter the two dialogs.
  Run Load(const fs::path& folder) {
    return Measure(common::op::QIM_folder_load, folder.string(), "", [this] {
      app_.state().Func_Name = "FUNC B7";
      host_->file().File_RW_Click();
    });
  }
  Run Save(const std::string& name, const fs::path& parent) {
    return Measure(common::op::QIM_folder_save, name, parent.string(), [this] {
      app_.state().Func_Name = "FUNC B8";
      host_->movra_file().File_RW_Click();
    });
  }

 private:
  template <typename Fn>
  Run Measure(std::int16_t code, const std::string& path, const std::string& path2, Fn fn) {
    common::ProgramState& s = app_.state();
    s.Exec_Code = code;
    s.Com_Err_Msg.clear();
    s.Com_Path = path;
    s.Com_Path2 = path2;
    Run r;
    const double cpu = CpuSeconds();
    const double began = Now();
    fn();
    r.seconds = Now() - began;
    r.cpu = CpuSeconds() - cpu;
    r.error = s.Com_Err_Msg;
    s.Exec_Code = 0;
    return r;
  }

  mainwin::Application& app_;
  std::unique_ptr<hostfile::HostFile> host_;
  std::unique_ptr<devfs::Folders> folders_;
};

// Runs the pairs and prints two lines; false on a failure. fixed: the
// program's run of a folder holding only its SYSTEM files, which times what
// every run does besides the entries (the handshakes with their pauses, the
// device state read again after a load); the second line leaves it out.
bool Report(const char* what, const Folder& f, bool to_host, const std::function<Run()>& program,
            const std::function<Run()>& fixed) {
  std::vector<double> ratios, transfer_ratios, seconds, cpus, fixeds;
  for (int round = 0; round < kRounds; ++round) {
    // Alternate which side of the pair goes first.
    double plain = 0;
    if (round % 2 == 0) plain = PlainCopy(f, to_host);
    const Run r = program();
    const Run base = fixed();
    if (round % 2 == 1) plain = PlainCopy(f, to_host);
    if (!r.error.empty() || !base.error.empty() || plain <= 0) {
      std::fprintf(stderr, "%s failed: %s %s\n", what, r.error.c_str(), base.error.c_str());
      return false;
    }
    ratios.push_back(plain / r.seconds);
    transfer_ratios.push_back(plain / std::max(r.seconds - base.seconds, 1e-6));
    seconds.push_back(r.seconds);
    fixeds.push_back(base.seconds);
    cpus.push_back(r.cpu);
  }
  const double t = Median(seconds);
  const double mib = static_cast<double>(f.bytes) / static_cast<double>(kMiB);
  std::printf("  %-12s whole run  %8.0f files/s %7.1f MB/s  ratio %.2f  CPU %.4f s/MiB\n", what,
              static_cast<double>(f.files) / t, static_cast<double>(f.bytes) / 1e6 / t,
              Median(ratios), Median(cpus) / mib);
  const double tt = std::max(t - Median(fixeds), 1e-6);
  std::printf("  %-12s entries    %8.0f files/s %7.1f MB/s  ratio %.2f  (fixed part %.0f ms)\n", "",
              static_cast<double>(f.files) / tt, static_cast<double>(f.bytes) / 1e6 / tt,
              Median(transfer_ratios), Median(fixeds) * 1000);
  return true;
}

}  // namespace

int main() {
  const fs::path dir = benchpair::Scratch("qim-bench");
  if (dir.empty()) return 1;

  std::mt19937 gen(42);
  std::vector<std::size_t> small(1000);
  for (std::size_t& n : small) n = 256 + gen() % 3840;
  const Folder many = MakeFolder(dir / "src" / "MANY.QIM", small);
  const Folder big = MakeFolder(dir / "src" / "BIG.QIM", std::vector<std::size_t>(4, 4 * kMiB));

  benchpair::SimProgram sim(dir, {"--kind", "D", "--gen", "1", "--firmware", "1300"});
  if (!sim.Ready()) return 1;
  Program program(sim.app());
  const fs::path out = dir / "out";
  fs::create_directories(out);
  std::printf("QIM folders over loopback TCP to movra-sim (each run paired with a plain copy)\n");
  bool ok = true;
  const Folder least = MakeFolder(dir / "src" / "LEAST.QIM", {});
  auto save = [&](const std::string& name) {
    std::error_code ec;
    fs::remove_all(out / name, ec);
    return program.Save(name, out);
  };
  if (!program.Load(least.path).error.empty()) return 1;
  std::printf("(ratios: medians of %d pairs)\n", kRounds);
  for (const Folder* f : {&many, &big}) {
    const std::string name = f->path.filename().string();
    std::printf("%s: %zu files, %.1f MiB\n", name.c_str(), f->files,
                static_cast<double>(f->bytes) / static_cast<double>(kMiB));
    ok = ok && Report(
                   "load (UB7)", *f, false, [&] { return program.Load(f->path); },
                   [&] { return program.Load(least.path); });
    // The device holds the folder now: the saves measure the program only.
    ok = ok &&
         Report(
             "save (UB8)", *f, true, [&] { return save(name); }, [&] { return save("LEAST.QIM"); });
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
