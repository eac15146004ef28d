#include "hostfile/receive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/hexname.h"
#include "platform/userdir.h"

namespace hostfile {

namespace {

namespace fs = std::filesystem;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Nothing but a plain file took the place since it was looked at.
bool Still_Plain_Or_Absent(const fs::path& place) {
  struct stat st {};
  return ::lstat(place.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

// A host file is the user's: a new one gets what a plain create gives.
bool Place(platform::FileBeside& out) {
  std::error_code ec;
  return out.Commit(platform::NewFileMode(), ec);
}

}  // namespace

std::string Tmp_File_Create(const fs::path& folder, std::int32_t base) {
  for (int i = 0; i <= 128; ++i) {
    const std::string path =
        (folder / ("remote" + std::to_string(static_cast<std::int64_t>(base) + i) + ".tmp"))
            .string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      platform::HoldFile(fd, path);
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

bool Take_Receive_File(const std::string& source, std::uint64_t length, const std::string& target) {
  // The place is where target's links end; a path that names no plain file
  // is not taken.
  platform::HostTarget end;
  std::error_code ec;
  if (!platform::ResolveHostTarget(target, &end, ec)) return false;
  // On the same file system the receive file itself, cut to the file's
  // length, takes the host file's name.
  struct stat st {};
  if (::stat(source.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= length &&
      ::truncate(source.c_str(), static_cast<off_t>(length)) == 0 &&
      ::chmod(source.c_str(), platform::ModeFor(end.path, platform::NewFileMode())) == 0 &&
      Still_Plain_Or_Absent(end.path) && ::rename(source.c_str(), end.path.c_str()) == 0)
    return true;
  return Install_Host_File(source, length, target);
}

std::FILE* Receive_File_Open(const std::string& path) {
  // Made exclusively a moment ago: a link put at its name meanwhile is not
  // followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}

bool Host_Target_Ok(const std::string& path) { return !platform::HostTargetError(path); }

bool Install_Host_File(const std::string& source, std::uint64_t length, const std::string& target) {
  Fd in;
  in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return false;
  platform::FileBeside out;
  std::error_code ec;
  if (!out.Open(target, ec)) return false;
  char buf[1 << 16];
  std::uint64_t left = length;
  while (left > 0) {
    const ssize_t r =
        ::read(in.fd, buf, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buf)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !out.Write(std::string_view(buf, static_cast<std::size_t>(r)), ec)) return false;
    left -= static_cast<std::uint64_t>(r);
  }
  return Place(out);
}

bool Install_Host_Bytes(std::string_view bytes, const std::string& target) {
  platform::FileBeside out;
  std::error_code ec;
  return out.Open(target, ec) && out.Write(bytes, ec) && Place(out);
}

bool Bare_Name_Ok(std::string_view name) {
  return !name.empty() && common::FileName_Check(name) && common::Ascii_Check(name);
}

bool Entry_Name_Split(std::string_view name, std::vector<std::string>& parts) {
  parts.clear();
  if (name.empty() || name.front() != '\\') return false;
  name.remove_prefix(1);
  for (;;) {
    const std::size_t sep = name.find('\\');
    parts.emplace_back(name.substr(0, sep));
    if (!Bare_Name_Ok(parts.back()) || parts.size() > 2) {
      parts.clear();
      return false;
    }
    if (sep == std::string_view::npos) return true;
    name.remove_prefix(sep + 1);
  }
}

}  // namespace hostfile
