// Downloads over loopback TCP to movra-sim, on the real clock: a 16 MiB
// binary download next to a plain socket copy of the same bytes in the same
// 1024-byte pieces, and the hex-text engines. Each program run is paired
// with a plain copy, the two alternating; prints the median of the paired
// ratios, throughputs and the CPU seconds per MiB of the program's side.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired.h"
#include "bench/sim_program.h"
#include "common/state.h"
#include "devfunc/dump.h"
#include "devfunc/transfers.h"
#include "devsim/device.h"
#include "devsim/tables.h"
#include "link/link.h"
#include "mainwin/application.h"

namespace {

using benchpair::CpuSeconds;
using benchpair::Now;
using benchpair::RandomBytes;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBinarySize = 16 * kMiB;
constexpr std::size_t kPiece = 1024;
// Each figure is the median over these 7 paired rounds.
constexpr int kRounds = 7;

void WriteFile(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A run's wall time, CPU time, engine pauses during the run, and the error text, which is empty on
// success.
struct Run {
  double seconds = 0;
  double cpu = 0;
  std::int64_t paused_ms = 0;
  std::string error;
};

// The program's object-data engines, timed.
class Program {
 public:
  // Owns the Transfers engines, built on the application the simulator serves.
  explicit Program(mainwin::Application& app)
      : app_(app), engines_(std::make_unique<devfunc::Transfers>(app)) {}
  mainwin::Application& app() { return app_; }

  // The attention handshake the callers of the object-data engines run.
  bool Handshake() { return app_.link().Reset_ESC() == 1; }

  // Sets Exec_Code to code while fn runs and clears Com_Err_Msg first, so the error read
  // afterwards belongs to this run only. Paused_Ms is differenced for the same reason, and
  // Exec_Code returns to 0.
  template <typename Fn>
  Run Measure(std::int16_t code, Fn fn) {
    common::ProgramState& s = app_.state();
    s.Exec_Code = code;
    s.Com_Err_Msg.clear();
    Run r;
    const std::int64_t paused = engines_->Paused_Ms();
    const double cpu = CpuSeconds();
    const double began = Now();
    fn(*engines_);
    r.seconds = Now() - began;
    r.cpu = CpuSeconds() - cpu;
    r.paused_ms = engines_->Paused_Ms() - paused;
    r.error = s.Com_Err_Msg;
    s.Exec_Code = 0;
    return r;
  }

 private:
  mainwin::Application& app_;
  std::unique_ptr<devfunc::Transfers> engines_;
};

// For example, 16 MiB in 0.5 s gives 32.
double MiBps(std::size_t bytes, double seconds) {
  return static_cast<double>(bytes) / static_cast<double>(kMiB) / seconds;
}

}  // namespace

int main() {
  // An empty path means the scratch folder could not be made.
  const std::filesystem::path dir = benchpair::Scratch("download-bench");
  if (dir.empty()) return 1;

  const std::vector<char> data = RandomBytes(kBinarySize);
  const std::string bin = (dir / "image.bin").string();
  WriteFile(bin, data);

  // A programmer whose flash area, and so its buffer RAM, holds 16 MiB.
  devsim::Config config;
  config.kind = 'D';
  config.generation = 1;
  // The last flash address is 16 MiB - 1, so the whole image fits, and the buffer RAM is given the
  // same range.
  config.flash_last = static_cast<std::uint32_t>(kBinarySize - 1);
  config.buffer_last = config.flash_last;
  const std::string table = (dir / "table.txt").string();
  // The simulator loads this table through --table.
  std::ofstream(table) << devsim::TableText(devsim::DefaultTable(config));
  benchpair::SimProgram sim(dir, {"--gen", "1", "--table", table});
  if (!sim.Ready()) return 1;
  Program program(sim.app());

  // The machine is shared: each run paired with a plain copy.
  std::string failure;
  // Keeps the last error message and turns a failed run into seconds of -1, so the pairing can see
  // the failure.
  auto sample = [&](const Run& r) {
    if (!r.error.empty()) failure = r.error;
    return benchpair::Sample{r.error.empty() ? r.seconds : -1, r.cpu};
  };
  const benchpair::Paired binary = benchpair::Pair_Runs(
      kRounds,
      [&] {
        // A failed handshake yields a default Sample instead of a timed run.
        if (!program.Handshake()) return benchpair::Sample{};
        return sample(program.Measure(common::op::file_download,
                                      [&](devfunc::Transfers& t) { t.Pro_bin_Send(bin, 0); }));
      },
      [&] { return benchpair::PlainCopy(data, kPiece); });
  if (!binary.ok) {
    std::fprintf(stderr, "failed: %s\n", failure.c_str());
    return 1;
  }
  // mib is 16; dividing total CPU seconds by it gives seconds per MiB.
  const double mib = static_cast<double>(kBinarySize) / static_cast<double>(kMiB);
  std::printf(
      "16 MiB in 1024-byte pieces over loopback TCP (median of %d runs, each paired with a "
      "plain copy)\n",
      kRounds);
  std::printf("  plain socket copy            %8.1f MiB/s\n",
              MiBps(kBinarySize, binary.plain_seconds));
  std::printf("  binary download (U47)        %8.1f MiB/s  ratio %.2f  CPU %.4f s/MiB\n",
              MiBps(kBinarySize, binary.program_seconds), binary.ratio, binary.cpu / mib);

  // The dump of the same 16 MiB of buffer RAM as records, next to a plain
  // copy of the same stream of records.
  const std::string dumped = (dir / "dump.hex").string();
  // Each dump is preceded by its own handshake. A handshake failure records Err_Msg and yields a
  // default Sample.
  auto dump_once = [&] {
    if (!program.Handshake()) {
      failure = "handshake: " + program.app().state().Err_Msg;
      return benchpair::Sample{};
    }
    return sample(program.Measure(common::op::file_upload, [&](devfunc::Transfers&) {
      // Func_Name is set only for the command and cleared afterwards.
      program.app().state().Func_Name = "FUNC 42";
      devfunc::Command_Send5(program.app(), "U42\rU\r", dumped);
      program.app().state().Func_Name.clear();
    }));
  };
  // The stream of records the plain copies send is the first dump's.
  if (dump_once().seconds <= 0) {
    std::fprintf(stderr, "dump failed: %s\n", failure.c_str());
    return 1;
  }
  std::vector<char> stream;
  {
    std::ifstream in(dumped, std::ios::binary);
    stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const benchpair::Paired dump = benchpair::Pair_Runs(
      kRounds, dump_once, [&] { return benchpair::PlainCopy(stream, kPiece); });
  // An empty dump file would leave nothing to compare, so it counts as a failure too.
  if (!dump.ok || stream.empty()) {
    std::fprintf(stderr, "dump failed: %s\n", failure.c_str());
    return 1;
  }
  std::printf("16 MiB of buffer RAM dumped (U42): %.1f MiB of records\n",
              static_cast<double>(stream.size()) / static_cast<double>(kMiB));
  std::printf("  plain socket copy            %8.1f MiB/s of records\n",
              MiBps(stream.size(), dump.plain_seconds));
  std::printf(
      "  dump to a host file          %8.1f MiB/s of records  ratio %.2f  CPU %.4f s/MiB"
      " of buffer\n",
      MiBps(stream.size(), dump.program_seconds), dump.ratio, dump.cpu / mib);

  // The file copy last: the attention handshake right after it does not
  // come back on this simulator.
  const Run file = program.Measure(common::op::dosfile_download,
                                   [&](devfunc::Transfers& t) { t.File_bin_Send(bin); });
  // The file copy runs once. Its ratio below is the median plain copy time over this run's time.
  if (!file.error.empty()) {
    std::fprintf(stderr, "file copy failed: %s\n", file.error.c_str());
    return 1;
  }
  std::printf(
      "  file copy (U49, handshake)   %8.1f MiB/s  ratio %.2f  CPU %.4f s/MiB"
      "  (its handshake pauses 100 ms; one run, against the median plain copy)\n",
      MiBps(kBinarySize, file.seconds), binary.plain_seconds / file.seconds, file.cpu / mib);

  // The hex-text engines: 2 MiB of a file as records, and a HEX file's text.
  const std::size_t text_size = 2 * kMiB;
  const std::string small = (dir / "records.dat").string();
  // The first 2 MiB of the same random data.
  WriteFile(small, std::vector<char>(data.begin(), data.begin() + text_size));
  const Run records = program.Measure(common::op::dosfile_download,
                                      [&](devfunc::Transfers& t) { t.File_Send(small); });
  const std::size_t object_size = 448 * 1024;
  const std::string object_bin = (dir / "object.bin").string();
  const std::string object_hex = (dir / "object.hex").string();
  WriteFile(object_bin, std::vector<char>(data.begin(), data.begin() + object_size));
  // objcopy turns the raw binary into an Intel HEX file. The paths are single-quoted for the
  // shell.
  const std::string cmd = "objcopy -I binary -O ihex '" + object_bin + "' '" + object_hex + "'";
  if (std::system(cmd.c_str()) != 0) return 1;
  // Text throughput is measured against the HEX file's size, not the binary's.
  const std::size_t hex_size = std::filesystem::file_size(object_hex);
  const Run text = program.Measure(common::op::file_download,
                                   [&](devfunc::Transfers& t) { t.Pro_Send(object_hex); });
  const std::string module = (dir / "target.cm").string();
  WriteFile(module, std::vector<char>(data.begin(), data.begin() + 256 * 1024));
  const Run cm = program.Measure(common::op::control_module_download,
                                 [&](devfunc::Transfers& t) { t.Cm_Send(module); });
  // These three single runs are all checked before anything about them is printed.
  if (!records.error.empty() || !text.error.empty() || !cm.error.empty()) {
    std::fprintf(stderr, "failed: %s %s %s\n", records.error.c_str(), text.error.c_str(),
                 cm.error.c_str());
    return 1;
  }
  std::printf("hex-text engines over loopback TCP\n");
  std::printf(
      "  records (U43), 2 MiB file      %8.2f MiB/s of file  (%.2f MiB/s on the wire)"
      "  engine pauses %lld ms + handshake pause 100 ms of %.0f ms  CPU %.0f ms\n",
      MiBps(text_size, records.seconds), MiBps(text_size, records.seconds) * 2 * 514 / 506,
      static_cast<long long>(records.paused_ms), records.seconds * 1000, records.cpu * 1000);
  std::printf(
      "  object text (U41), %zu KiB HEX %8.2f MiB/s of text  engine pauses %lld ms of %.0f ms"
      "  CPU %.0f ms\n",
      hex_size / 1024, MiBps(hex_size, text.seconds), static_cast<long long>(text.paused_ms),
      text.seconds * 1000, text.cpu * 1000);
  std::printf(
      "  control module (U45), 256 KiB  %8.2f MiB/s of file  engine pauses %lld ms"
      " + handshake pause 100 ms of %.0f ms (its connection check included)\n",
      MiBps(256 * 1024, cm.seconds), static_cast<long long>(cm.paused_ms), cm.seconds * 1000);

  // The error_code overload keeps a failed removal from throwing at exit.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
