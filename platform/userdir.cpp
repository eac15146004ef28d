#include "platform/userdir.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

std::optional<std::string> NonEmpty(const EnvLookup& env, const char* name) {
  auto v = env(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::string AccountHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir)
    return {};
  return pw.pw_dir;
}

// Makes a finished rename survive a crash; failure here loses nothing.
void SyncDir(const fs::path& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Moves tmp to target only when target does not exist.
bool MoveNoReplace(const fs::path& tmp, const fs::path& target, std::error_code& ec) {
  if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) {
    ec = LastError();
    return false;
  }
  // File systems without the flag: a hard link refuses an existing target too.
  if (link(tmp.c_str(), target.c_str()) != 0) {
    ec = LastError();
    return false;
  }
  unlink(tmp.c_str());
  return true;
}

// A symlink chain longer than this is taken for a loop, as the kernel does.
constexpr int kMaxLinks = 40;

// Why a node of this type cannot take a written file's place.
std::error_code NodeError(mode_t mode) {
  if (S_ISDIR(mode)) return make_error_code(HostTargetErrc::kFolder);
  if (S_ISFIFO(mode)) return make_error_code(HostTargetErrc::kFifo);
  if (S_ISSOCK(mode)) return make_error_code(HostTargetErrc::kSocket);
  if (S_ISLNK(mode)) return make_error_code(HostTargetErrc::kChanged);
  return make_error_code(HostTargetErrc::kDevice);
}

// Whether what fd was opened on is a plain file; ec says why not.
bool PlainFile(int fd, std::error_code& ec) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    ec = LastError();
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  ec = NodeError(st.st_mode);
  return false;
}

bool ReadLink(const fs::path& link, std::size_t size_hint, fs::path* to, std::error_code& ec) {
  std::vector<char> buf(size_hint + 2);
  for (;;) {
    const ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) {
      ec = LastError();
      return false;
    }
    if (static_cast<std::size_t>(n) < buf.size()) {
      *to = fs::path(std::string(buf.data(), static_cast<std::size_t>(n)));
      return true;
    }
    buf.resize(buf.size() * 2);  // the link changed meanwhile
  }
}

class HostTargetCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "host target"; }
  std::string message(int e) const override {
    switch (static_cast<HostTargetErrc>(e)) {
      case HostTargetErrc::kFolder:
        return "names a folder, not a file";
      case HostTargetErrc::kFifo:
        return "names a FIFO, not a file";
      case HostTargetErrc::kSocket:
        return "names a socket, not a file";
      case HostTargetErrc::kDevice:
        return "names a device, not a file";
      case HostTargetErrc::kChanged:
        return "another file took the place meanwhile";
    }
    return "names no plain file";
  }
  std::error_condition default_error_condition(int e) const noexcept override {
    if (static_cast<HostTargetErrc>(e) == HostTargetErrc::kFolder) return std::errc::is_a_directory;
    return {e, *this};
  }
};

// A held file is known by its name and its inode, so the end never removes
// a file someone else has made under a name this process used before.
struct Held {
  std::string path;
  dev_t dev;
  ino_t ino;
};

// Room for the files held at once; a QIM folder's files are all held until
// the last has come.
constexpr std::size_t kHeldRoom = 4096;
// Whoever takes an entry out of its slot owns it alone, so a signal's
// handler can take them all with no lock. Only the loop's thread adds,
// lets go and deletes.
std::atomic<Held*> held_files[kHeldRoom];

bool StillThere(const Held& h) {
  struct stat st {};
  return lstat(h.path.c_str(), &st) == 0 && st.st_dev == h.dev && st.st_ino == h.ino;
}

// Takes the slot's entry out when it is still e; false when another took it.
bool TakeOut(std::atomic<Held*>& slot, Held* e) {
  if (!slot.compare_exchange_strong(e, nullptr)) return false;
  delete e;
  return true;
}

// Without free_entries only async-signal-safe calls, for a signal's
// handler: what it takes out is never freed, as the process is ending.
void RemoveAllHeld(bool free_entries) {
  for (std::atomic<Held*>& slot : held_files) {
    Held* h = slot.exchange(nullptr);
    if (!h) continue;
    if (StillThere(*h)) unlink(h->path.c_str());
    if (free_entries) delete h;
  }
}

extern "C" void EndBySignal(int sig) {
  const int saved = errno;
  RemoveAllHeld(false);
  // The signal's own end, as if it had never been caught: it is blocked
  // here, so it ends the process as the handler returns.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

// A plain return from main or exit() ends the process too.
struct EndOfProcess {
  ~EndOfProcess() { RemoveAllHeld(true); }
};

}  // namespace

void HoldFile(int fd, const fs::path& path) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  static EndOfProcess at_exit;
  auto* held = new Held{path.string(), st.st_dev, st.st_ino};
  std::atomic<Held*>* free_slot = nullptr;
  for (std::atomic<Held*>& slot : held_files) {
    Held* e = slot.load();
    // Files the holders removed or renamed themselves need no end.
    if (e && (e->path == held->path || !StillThere(*e)) && TakeOut(slot, e)) e = nullptr;
    if (!e && !free_slot) free_slot = &slot;
  }
  Held* none = nullptr;
  if (!free_slot || !free_slot->compare_exchange_strong(none, held)) delete held;
}

void LetGoFile(const fs::path& path) {
  for (std::atomic<Held*>& slot : held_files) {
    Held* e = slot.load();
    if (e && e->path == path.string()) TakeOut(slot, e);
  }
}

void RemoveHeldFiles() { RemoveAllHeld(true); }

void RemoveHeldFilesOnEndSignals() {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction now {};
    // One ignored from the start (nohup) stays ignored.
    if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction end {};
    end.sa_handler = EndBySignal;
    sigemptyset(&end.sa_mask);
    sigaction(sig, &end, nullptr);
  }
}

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

fs::path UserDirPath(const EnvLookup& env) {
  if (auto home = NonEmpty(env, "MOVRA_REMOTE_HOME")) return fs::path(*home);
  if (auto xdg = NonEmpty(env, "XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute())
    return fs::path(*xdg) / "movra-remote";
  std::string home;
  if (auto h = NonEmpty(env, "HOME")) home = *h;
  if (home.empty()) home = AccountHome();
  if (home.empty()) return {};
  return fs::path(home) / ".config" / "movra-remote";
}

bool PrepareUserDir(const fs::path& dir, const fs::path& program_dir, std::error_code& ec) {
  ec.clear();
  if (dir.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  if (!fs::is_directory(dir, ec)) {
    if (dir.has_parent_path()) {
      fs::create_directories(dir.parent_path(), ec);
      if (ec) return false;
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      ec = LastError();
      return false;
    }
    ec.clear();
  }
  for (const char* name : kShippedIniFiles) {
    fs::path src = program_dir / name;
    fs::path dst = dir / name;
    std::error_code probe;
    if (fs::exists(fs::symlink_status(dst, probe))) continue;
    std::string bytes;
    if (!ReadFileBytes(src, &bytes, probe)) {
      if (probe == std::errc::no_such_file_or_directory) continue;
      ec = probe;
      return false;
    }
    AtomicWriteOptions once;
    once.replace = false;
    if (!WriteFileAtomic(dst, bytes, probe, once) && probe != std::errc::file_exists) {
      ec = probe;
      return false;
    }
  }
  return true;
}

int OpenExclusive(const fs::path& path, std::error_code& ec, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    ec = LastError();
    return -1;
  }
  ec.clear();
  return fd;
}

int CreateUniqueFile(const fs::path& dir, const std::string& prefix, fs::path* created,
                     std::error_code& ec) {
  std::string pattern = (dir / (prefix + "XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkostemp(buf.data(), O_CLOEXEC);  // O_EXCL by contract
  if (fd < 0) {
    ec = LastError();
    return -1;
  }
  ec.clear();
  *created = fs::path(buf.data());
  return fd;
}

mode_t NewFileMode() {
  // Read where the kernel shows it, so the process-wide mask never changes
  // under anyone; the set-and-restore is for kernels that do not show it.
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return 0666 & ~static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::optional<mode_t> ModeAt(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // A replacement carries new content, often under a new owner: a set-id
  // bit kept would hand that content the old file's powers.
  return st.st_mode & 0777;
}

mode_t ModeFor(const fs::path& target, mode_t new_mode) {
  return ModeAt(target).value_or(new_mode);
}

const std::error_category& HostTargetCategory() {
  static const HostTargetCategoryImpl category;
  return category;
}

std::error_code make_error_code(HostTargetErrc e) {
  return {static_cast<int>(e), HostTargetCategory()};
}

bool ResolveHostTarget(const fs::path& target, HostTarget* out, std::error_code& ec) {
  ec.clear();
  fs::path p = target;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        ec = LastError();
        return false;
      }
      // Nothing there yet: a new file, where its folder exists.
      const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
      struct stat folder {};
      if (stat(dir.c_str(), &folder) != 0) {
        ec = LastError();
        return false;
      }
      if (!S_ISDIR(folder.st_mode)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return false;
      }
      *out = HostTarget{p, false};
      return true;
    }
    if (S_ISREG(st.st_mode)) {
      *out = HostTarget{p, true};
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      ec = NodeError(st.st_mode);
      return false;
    }
    if (links == kMaxLinks) {
      ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return false;
    }
    fs::path to;
    if (!ReadLink(p, static_cast<std::size_t>(st.st_size), &to, ec)) return false;
    // A relative link is read from its own folder. Nothing is folded
    // lexically: ".." after a linked folder is that folder's parent, as the
    // kernel reads it.
    if (to.is_relative() && p.has_parent_path()) to = p.parent_path() / to;
    p = std::move(to);
  }
}

std::error_code HostTargetError(const fs::path& target) {
  HostTarget t;
  std::error_code ec;
  ResolveHostTarget(target, &t, ec);
  return ec;
}

int OpenAppend(const fs::path& target, std::error_code& ec) {
  HostTarget t;
  if (!ResolveHostTarget(target, &t, ec)) return -1;
  // No link followed and no waiting for a reader: a node put at the end
  // meanwhile is found by its type below, not written.
  const int fd =
      open(t.path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    ec = errno == ELOOP ? make_error_code(HostTargetErrc::kChanged) : LastError();
    return -1;
  }
  if (!PlainFile(fd, ec)) {
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  ec.clear();
  return fd;
}

FileBeside::FileBeside(FileBeside&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)) {
  other.path_.clear();
}

FileBeside& FileBeside::operator=(FileBeside&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    path_ = std::move(other.path_);
    other.path_.clear();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool FileBeside::Open(const fs::path& target, std::error_code& ec) {
  Discard();
  // Beside the link's end, so the rename replaces the file and not the link.
  HostTarget end;
  if (!ResolveHostTarget(target, &end, ec)) return false;
  const fs::path dir = end.path.has_parent_path() ? end.path.parent_path() : fs::path(".");
  fs::path made;
  const int fd = CreateUniqueFile(dir, "." + end.path.filename().string() + ".", &made, ec);
  if (fd < 0) return false;
  HoldFile(fd, made);
  target_ = std::move(end.path);
  path_ = made;
  fd_ = fd;
  return true;
}

bool FileBeside::Write(std::string_view bytes, std::error_code& ec) {
  if (fd_ < 0 || !WriteAll(fd_, bytes)) {
    ec = fd_ < 0 ? std::make_error_code(std::errc::bad_file_descriptor) : LastError();
    return false;
  }
  return true;
}

bool FileBeside::Finish(mode_t new_mode, bool sync, std::error_code& ec) {
  if (fd_ < 0) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  // The exclusive create made the file private.
  bool ok = fchmod(fd_, ModeFor(target_, new_mode)) == 0 && (!sync || fsync(fd_) == 0);
  if (!ok) ec = LastError();
  if (close(fd_) != 0 && ok) {
    ok = false;
    ec = LastError();
  }
  fd_ = -1;
  return ok;
}

bool FileBeside::Place(bool replace, std::error_code& ec) {
  if (path_.empty() || fd_ >= 0) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  // A node put in the file's place while it was written stays.
  struct stat st {};
  if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    ec = NodeError(st.st_mode);
    return false;
  }
  if (replace) {
    if (rename(path_.c_str(), target_.c_str()) != 0) {
      ec = LastError();
      return false;
    }
  } else if (!MoveNoReplace(path_, target_, ec)) {
    return false;
  }
  LetGoFile(path_);
  path_.clear();
  return true;
}

void FileBeside::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!path_.empty()) {
    unlink(path_.c_str());
    LetGoFile(path_);
  }
  path_.clear();
}

bool WriteFileAtomic(const fs::path& target, std::string_view content, std::error_code& ec,
                     const AtomicWriteOptions& options) {
  ec.clear();
  FileBeside file;
  if (!file.Open(target, ec) || !file.Write(content, ec) ||
      !file.Finish(options.new_mode, true, ec))
    return false;
  if (options.before_commit && !options.before_commit(file.path())) {
    ec = std::make_error_code(std::errc::operation_canceled);
    return false;
  }
  if (!file.Place(options.replace, ec)) return false;
  const fs::path& placed = file.target();
  SyncDir(placed.has_parent_path() ? placed.parent_path() : fs::path("."));
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReadFileBytes(const fs::path& path, std::string* out, std::error_code& ec) {
  out->clear();
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    ec = NodeError(st.st_mode);
    return false;
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    ec = LastError();
    return false;
  }
  if (!PlainFile(fd, ec)) {
    close(fd);
    return false;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = LastError();
      close(fd);
      out->clear();
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  ec.clear();
  return true;
}

}  // namespace platform
