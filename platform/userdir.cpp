#include "platform/userdir.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

}  // namespace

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

bool WriteFileAtomic(const fs::path& target, std::string_view content, std::error_code& ec,
                     const AtomicWriteOptions& options) {
  ec.clear();
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path tmp;
  int fd = CreateUniqueFile(dir, "." + target.filename().string() + ".", &tmp, ec);
  if (fd < 0) return false;

  auto fail = [&](std::error_code why) {
    if (fd >= 0) close(fd);
    unlink(tmp.c_str());
    ec = why;
    return false;
  };

  struct stat st {};
  if (options.replace && stat(target.c_str(), &st) == 0 && fchmod(fd, st.st_mode & 07777) != 0)
    return fail(LastError());
  if (!WriteAll(fd, content) || fsync(fd) != 0) return fail(LastError());
  int rc = close(fd);
  fd = -1;
  if (rc != 0) return fail(LastError());
  if (options.before_commit && !options.before_commit(tmp))
    return fail(std::make_error_code(std::errc::operation_canceled));
  if (options.replace) {
    if (rename(tmp.c_str(), target.c_str()) != 0) return fail(LastError());
  } else {
    std::error_code why;
    if (!MoveNoReplace(tmp, target, why)) return fail(why);
  }
  SyncDir(dir);
  return true;
}

bool ReadFileBytes(const fs::path& path, std::string* out, std::error_code& ec) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ec = LastError();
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
