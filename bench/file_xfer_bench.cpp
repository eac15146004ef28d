// Device files over loopback TCP to movra-sim, on the real clock: a 16 MiB
// host file stored under a full device path ("UC20", header and 1024-byte
// blocks) and read back ("UC21"), each run paired with a plain socket copy
// of the same bytes in the same pieces, the two alternating. Prints files
// per second, MB/s, the median of the paired ratios (goal: at least 0.25)
// and the CPU seconds per MiB of the program's side; and the fixed cost of a
// transfer (the attention handshake pauses 100 ms before every command),
// with the ratios of what is left when it is taken away.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/sim_program.h"
#include "common/state.h"
#include "devfs/folders.h"
#include "mainwin/application.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kSize = 16 * kMiB;
constexpr std::size_t kBlock = 1024;
// The device writes its answer as one stream; the plain copy of a read
// goes in the pieces the loopback socket takes at a time.
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr int kRounds = 7;
constexpr double kGoal = 0.25;

// The program's folder layer, timed.
class Program {
 public:
  explicit Program(mainwin::Application& app)
      : app_(app), folders_(std::make_unique<devfs::Folders>(app)) {}

  benchpair::Sample Run(std::int16_t code, const std::function<bool(devfs::Folders&)>& fn,
                        std::string& error) {
    common::ProgramState& s = app_.state();
    s.Exec_Code = code;
    s.Com_Err_Msg.clear();
    const double cpu = benchpair::CpuSeconds();
    const double began = benchpair::Now();
    const bool ok = fn(*folders_);
    benchpair::Sample r{benchpair::Now() - began, benchpair::CpuSeconds() - cpu};
    if (!ok || !s.Com_Err_Msg.empty()) {
      error = s.Com_Err_Msg.empty() ? "failed" : s.Com_Err_Msg;
      r.seconds = -1;
    }
    s.Exec_Code = 0;
    return r;
  }

 private:
  mainwin::Application& app_;
  std::unique_ptr<devfs::Folders> folders_;
};

void Print(const char* what, const benchpair::Paired& p) {
  const double mib = static_cast<double>(kSize) / static_cast<double>(kMiB);
  std::printf("  %-28s %6.2f files/s %8.1f MB/s  plain %8.1f MB/s  ratio %.2f %s  CPU %.4f s/MiB\n",
              what, 1 / p.program_seconds, static_cast<double>(kSize) / 1e6 / p.program_seconds,
              static_cast<double>(kSize) / 1e6 / p.plain_seconds, p.ratio,
              p.ratio >= kGoal ? "(goal met)" : "(below the goal)", p.cpu / mib);
}

}  // namespace

int main() {
  const std::filesystem::path dir = benchpair::Scratch("file-xfer-bench");
  if (dir.empty()) return 1;

  const std::vector<char> data = benchpair::RandomBytes(kSize);
  const std::string host = (dir / "big.bin").string();
  std::ofstream(host, std::ios::binary).write(data.data(), static_cast<std::streamsize>(kSize));
  const std::string back = (dir / "back.bin").string();

  benchpair::SimProgram sim(dir, {"--kind", "C", "--gen", "2"});
  if (!sim.Ready()) return 1;
  Program program(sim.app());

  std::string error;
  auto store = [&] {
    return program.Run(
        common::op::file_fullpath_download,
        [&](devfs::Folders& f) { return f.UC20_Exec(host, ":\\USER\\BIG.BIN"); }, error);
  };
  // The device holds the file before the reads are timed.
  if (store().seconds <= 0) {
    std::fprintf(stderr, "store failed: %s\n", error.c_str());
    return 1;
  }
  const benchpair::Paired stored =
      benchpair::Pair_Runs(kRounds, store, [&] { return benchpair::PlainCopy(data, kBlock); });
  const benchpair::Paired read = benchpair::Pair_Runs(
      kRounds,
      [&] {
        return program.Run(
            common::op::file_fullpath_upload,
            [&](devfs::Folders& f) { return f.UC21_Exec(back, ":\\USER\\BIG.BIN"); }, error);
      },
      [&] { return benchpair::PlainCopy(data, kReadPiece); });
  if (!stored.ok || !read.ok) {
    std::fprintf(stderr, "failed: %s\n", error.c_str());
    return 1;
  }
  std::ifstream in(back, std::ios::binary);
  const std::vector<char> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (got != data) {
    std::fprintf(stderr, "the file read back differs\n");
    return 1;
  }
  std::printf(
      "16 MiB device file over loopback TCP (median of %d runs, each paired with a plain "
      "copy of the same bytes)\n",
      kRounds);
  Print("store (UC20, 1024-byte blocks)", stored);
  Print("read (UC21)", read);

  // What a transfer costs whatever its size: the attention handshake (with
  // its fixed 100 ms pause) and the command's exchange, on an empty file.
  const std::string empty = (dir / "empty.bin").string();
  std::ofstream(empty, std::ios::binary).flush();
  std::vector<double> fixed_store, fixed_read;
  for (int round = 0; round < kRounds; ++round) {
    fixed_store.push_back(
        program
            .Run(
                common::op::file_fullpath_download,
                [&](devfs::Folders& f) { return f.UC20_Exec(empty, ":\\USER\\EMPTY.BIN"); }, error)
            .seconds);
    fixed_read.push_back(
        program
            .Run(
                common::op::file_fullpath_upload,
                [&](devfs::Folders& f) { return f.UC21_Exec(back, ":\\USER\\EMPTY.BIN"); }, error)
            .seconds);
  }
  const double store_fixed = benchpair::Median(fixed_store);
  const double read_fixed = benchpair::Median(fixed_read);
  std::printf("  fixed cost of one transfer (empty file): store %.0f ms, read %.0f ms\n",
              store_fixed * 1000, read_fixed * 1000);
  std::printf("  without it: store ratio %.2f, read ratio %.2f\n",
              stored.plain_seconds / (stored.program_seconds - store_fixed),
              read.plain_seconds / (read.program_seconds - read_fixed));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return stored.ratio >= kGoal && read.ratio >= kGoal ? 0 : 2;
}
