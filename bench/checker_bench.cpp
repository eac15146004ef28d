// Throughput of the data-file checker on a 100 MB S-record file and a 30 MB
// Intel HEX file, next to srec_cat reading the same file and `wc -l` as the
// floor. Usage: checker_bench [folder for the temporary files]
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "checker/quenby_s2.h"

// The environment passed to posix_spawnp, so the timed tools inherit this process's PATH.
extern char** environ;

namespace {

// Uppercase hex digits, indexed by nibble.
constexpr char kDigits[] = "0123456789ABCDEF";

// Writes text records to a file and counts the bytes it has written. The generators stop once that
// count reaches their target. One line buffer is reused for every record.
class RecordWriter {
 public:
  // fopen can fail; callers check ok() before calling Put.
  explicit RecordWriter(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
  ~RecordWriter() {
    if (f_ != nullptr) std::fclose(f_);
  }
  bool ok() const { return f_ != nullptr; }
  std::uint64_t size() const { return size_; }

  // One record: lead ("S3" or ":"), its bytes as hex, the checksum, CR LF.
  void Put(const char* lead, const std::uint8_t* bytes, std::size_t n, std::uint8_t checksum) {
    line_ = lead;
    for (std::size_t i = 0; i < n; ++i) Hex(bytes[i]);
    Hex(checksum);
    line_ += "\r\n";
    // Each record goes out in one fwrite, and size_ grows by the line length, including CR LF.
    std::fwrite(line_.data(), 1, line_.size(), f_);
    size_ += line_.size();
  }

 private:
  // High nibble first; 0x3C becomes "3C".
  void Hex(std::uint8_t b) {
    line_ += kDigits[b >> 4];
    line_ += kDigits[b & 0xF];
  }
  std::FILE* f_;
  std::string line_;
  std::uint64_t size_ = 0;
};

// The byte sum modulo 256; for example, 200 + 100 = 300 gives 44.
std::uint8_t Sum(const std::uint8_t* b, std::size_t n) {
  unsigned s = 0;
  for (std::size_t i = 0; i < n; ++i) s += b[i];
  return static_cast<std::uint8_t>(s);
}

// S3 data records of 32 bytes, then S7.
bool MakeSRecordFile(const std::string& path, std::uint64_t target) {
  RecordWriter w(path);
  if (!w.ok()) return false;
  // Count byte, four address bytes, 32 data bytes.
  std::uint8_t rec[1 + 4 + 32];
  std::uint32_t x = 12345;
  // The file ends up at or just over target. Each S3 line is 2 + 37*2 + 2 + 2 = 80 bytes, so 100
  // MB takes 1.25 million records.
  for (std::uint32_t address = 0; w.size() < target; address += 32) {
    // The count covers 4 address bytes, 32 data bytes and the checksum byte: 37.
    rec[0] = 4 + 32 + 1;
    // The address is stored big-endian, most significant byte first.
    for (int i = 0; i < 4; ++i) rec[1 + i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
    for (int i = 0; i < 32; ++i) {
      // Steps a fixed-seed generator and keeps its top byte, so every run writes the same data.
      x = x * 1664525u + 1013904223u;
      rec[5 + i] = static_cast<std::uint8_t>(x >> 24);
    }
    // The S-record checksum is 0xFF minus the low byte of the sum of count, address and data,
    // which is that byte's ones' complement.
    w.Put("S3", rec, sizeof rec, static_cast<std::uint8_t>(0xFF - Sum(rec, sizeof rec)));
  }
  // The S7 end record has count 5 and a four-byte start address of zero.
  const std::uint8_t end[] = {5, 0, 0, 0, 0};
  w.Put("S7", end, sizeof end, static_cast<std::uint8_t>(0xFF - Sum(end, sizeof end)));
  return true;
}

// Data records of 32 bytes under extended segment addresses (type 02), the
// only way past 64 KiB among the types the checker takes; past 1 MiB the
// addresses repeat with the same data.
bool MakeIntelFile(const std::string& path, std::uint64_t target) {
  RecordWriter w(path);
  if (!w.ok()) return false;
  // Count, a two-byte address, record type 0 and 32 data bytes.
  std::uint8_t rec[4 + 32];
  for (std::uint32_t n = 0; w.size() < target; ++n) {
    // Record n starts at n*32, wrapped at 1 MiB; record 32768 is back at 0.
    const std::uint32_t linear = (n * 32u) % 0x100000u;
    // At each 64 KiB boundary, a type 02 record sets the segment to linear >> 4, written
    // big-endian. For example, linear 0x30000 gives segment 0x3000, bytes 30 00.
    if (linear % 0x10000u == 0) {
      const std::uint8_t seg[] = {2, 0, 0, 2, static_cast<std::uint8_t>(linear >> 12), 0};
      // The Intel HEX checksum is the two's complement of the byte sum; a sum of 0x34 gives 0xCC.
      w.Put(":", seg, sizeof seg, static_cast<std::uint8_t>(-Sum(seg, sizeof seg)));
    }
    rec[0] = 32;
    // The low 16 bits of the linear address go into the record, big-endian.
    rec[1] = static_cast<std::uint8_t>(linear >> 8);
    rec[2] = static_cast<std::uint8_t>(linear);
    rec[3] = 0;
    for (int i = 0; i < 32; ++i)
      rec[4 + i] = static_cast<std::uint8_t>((linear + i) * 2654435761u >> 24);
    w.Put(":", rec, sizeof rec, static_cast<std::uint8_t>(-Sum(rec, sizeof rec)));
  }
  // The end-of-file record: count 0, address 0, type 01.
  const std::uint8_t end[] = {0, 0, 0, 1};
  w.Put(":", end, sizeof end, static_cast<std::uint8_t>(-Sum(end, sizeof end)));
  return true;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Runs argv with stdout and stderr on /dev/null; the elapsed seconds, or -1.
double TimeCommand(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The exec interface takes char*, and argv outlives the spawn.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// Keeps the smallest of the results. Because a failed run returns -1, any failure makes the result
// -1, which Report prints as failed.
double Best(int runs, auto&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

// Prints a time, its throughput in MB/s and its multiple of the checker's no-output time.
void Report(const char* what, double bytes, double s, double checker_s) {
  if (s < 0) {
    std::printf("  %-34s failed\n", what);
    return;
  }
  std::printf("  %-34s %8.3f s %9.1f MB/s  (%.2fx the checker's time)\n", what, s, bytes / s / 1e6,
              s / checker_s);
}

// Returns 1, without timing the other tools, when the checker rejects the file.
int Bench(quenby_s2_form_chk_fn form_chk, const std::string& dir, const char* label,
          const std::string& file, const char* format) {
  const double bytes = static_cast<double>(std::filesystem::file_size(file));
  const std::string copy = dir + "/copy_0.tmp";
  std::int32_t line = 0, pos = 0, aux = 0, result = 0;
  auto run = [&](const char* out1) {
    const auto t0 = std::chrono::steady_clock::now();
    // The first output is either a path or QUENBY_S2_NO_FILE; the second output is never written.
    result = form_chk(file.c_str(), out1, QUENBY_S2_NO_FILE, &line, &pos, &aux);
    return Seconds(std::chrono::steady_clock::now() - t0);
  };
  const double null_s = Best(3, [&] { return run(QUENBY_S2_NO_FILE); });
  // result comes from the last of the three runs.
  if (result != 0) {
    std::printf("%s: checker result %d at line %d, position %d\n", label, result, line, pos);
    return 1;
  }
  // Times the checker writing a copy into the scratch folder; the copy is deleted afterwards.
  const double copy_s = Best(3, [&] { return run(copy.c_str()); });
  std::filesystem::remove(copy);
  // srec_cat reads the file in the given format and writes the same format to /dev/null.
  std::vector<std::string> srec_cat = {"srec_cat", file, format, "-o", "/dev/null", format};
  // The Intel file's addresses repeat (see MakeIntelFile).
  if (std::string(format) == "-intel")
    srec_cat.insert(srec_cat.begin() + 1,
                    {"-redundant-bytes=ignore", "-contradictory-bytes=ignore"});
  // srec_cat gets one run, where the others take the best of three.
  const double srec_s = TimeCommand(srec_cat);
  const double wc_s = Best(3, [&] { return TimeCommand({"wc", "-l", file}); });

  std::printf("%s: %.1f MB\n", label, bytes / 1e6);
  Report("checker, no outputs", bytes, null_s, null_s);
  Report("checker, copy written", bytes, copy_s, null_s);
  Report((std::string("srec_cat ") + format).c_str(), bytes, srec_s, null_s);
  Report("wc -l", bytes, wc_s, null_s);
  // The two ratios are printed only when both external tools succeeded.
  if (srec_s > 0 && wc_s > 0) {
    std::printf("  srec_cat / checker: %.1f (goal >= 10); checker / wc -l: %.1f (goal <= 10)\n",
                srec_s / null_s, null_s / wc_s);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // RTLD_NOW resolves every symbol of the library at load, so a missing one shows up here.
  void* lib = dlopen(CHECKER_LIB, RTLD_NOW);
  if (lib == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto form_chk = reinterpret_cast<quenby_s2_form_chk_fn>(dlsym(lib, QUENBY_S2_FORM_CHK_NAME));
  if (form_chk == nullptr) return 1;

  // mkdtemp replaces the XXXXXX in place, which is why it gets tmpl.data().
  std::string tmpl =
      (argc > 1 ? std::string(argv[1]) : std::filesystem::temp_directory_path().string()) +
      "/checker_bench.XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  const std::string s_file = dir + "/bench.s";
  const std::string hex_file = dir + "/bench.hex";
  int rc = 0;
  // && short-circuits, so the Intel file is not written if the S-record file failed.
  if (MakeSRecordFile(s_file, 100'000'000) && MakeIntelFile(hex_file, 30'000'000)) {
    // |= makes the exit code 1 when either bench fails.
    rc |= Bench(form_chk, dir, "S-record (S3)", s_file, "-motorola");
    rc |= Bench(form_chk, dir, "Intel HEX", hex_file, "-intel");
  } else {
    std::perror("writing the files");
    rc = 1;
  }
  std::filesystem::remove_all(dir);
  dlclose(lib);
  return rc;
}
