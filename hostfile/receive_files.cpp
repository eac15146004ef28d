#include "hostfile/receive_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/hexname.h"

namespace hostfile {

namespace {

namespace fs = std::filesystem;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The mode the host file gets: an existing one's, or what the user's umask
// gives a new file.
mode_t Host_Mode(const std::string& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) return old.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A new, exclusively created file beside target; "" when none.
std::string Sibling_Temp(const std::string& target, Fd& out) {
  const fs::path t(target);
  std::string pattern = (t.parent_path() / ("." + t.filename().string() + ".XXXXXX")).string();
  out.fd = ::mkstemp(pattern.data());
  if (out.fd < 0) return std::string();
  // mkstemp makes the file private.
  ::fchmod(out.fd, Host_Mode(target));
  return pattern;
}

bool Finish(Fd& out, const std::string& temp, const std::string& target) {
  bool ok = ::close(out.fd) == 0;
  out.fd = -1;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool Write_All(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::string Tmp_File_Create(const fs::path& folder, std::int32_t base) {
  for (int i = 0; i <= 128; ++i) {
    const std::string path =
        (folder / ("remote" + std::to_string(static_cast<std::int64_t>(base) + i) + ".tmp"))
            .string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

bool Take_Receive_File(const std::string& source, std::uint64_t length, const std::string& target) {
  // On the same file system the receive file itself, cut to the file's
  // length, takes the host file's name.
  struct stat st {};
  if (::stat(source.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= length &&
      ::truncate(source.c_str(), static_cast<off_t>(length)) == 0 &&
      ::chmod(source.c_str(), Host_Mode(target)) == 0 &&
      ::rename(source.c_str(), target.c_str()) == 0)
    return true;
  return Install_Host_File(source, length, target);
}

bool Install_Host_File(const std::string& source, std::uint64_t length, const std::string& target) {
  Fd in;
  in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return false;
  Fd out;
  const std::string temp = Sibling_Temp(target, out);
  if (temp.empty()) return false;
  char buf[1 << 16];
  std::uint64_t left = length;
  while (left > 0) {
    const ssize_t r =
        ::read(in.fd, buf, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buf)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !Write_All(out.fd, buf, static_cast<std::size_t>(r))) {
      ::close(out.fd);
      out.fd = -1;
      ::unlink(temp.c_str());
      return false;
    }
    left -= static_cast<std::uint64_t>(r);
  }
  return Finish(out, temp, target);
}

bool Install_Host_Bytes(std::string_view bytes, const std::string& target) {
  Fd out;
  const std::string temp = Sibling_Temp(target, out);
  if (temp.empty()) return false;
  if (!Write_All(out.fd, bytes.data(), bytes.size())) {
    ::close(out.fd);
    out.fd = -1;
    ::unlink(temp.c_str());
    return false;
  }
  return Finish(out, temp, target);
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
