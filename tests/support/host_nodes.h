// What a host path may name instead of a plain file, made by tests inside
// their own temporary folders: a link to a file, a dangling link, a FIFO, a
// character device, a unix socket and a folder. Each is told apart again
// afterwards (never opened), so a test sees it was left as it was.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/file_bytes.h"

namespace testsupport {

enum class HostNode { kLinkToFile, kDanglingLink, kFifo, kDevice, kSocket, kFolder };

inline constexpr HostNode kHostNodes[] = {HostNode::kLinkToFile, HostNode::kDanglingLink,
                                          HostNode::kFifo,       HostNode::kDevice,
                                          HostNode::kSocket,     HostNode::kFolder};

inline const char* HostNodeName(HostNode n) {
  switch (n) {
    case HostNode::kLinkToFile:
      return "LinkToFile";
    case HostNode::kDanglingLink:
      return "DanglingLink";
    case HostNode::kFifo:
      return "Fifo";
    case HostNode::kDevice:
      return "Device";
    case HostNode::kSocket:
      return "Socket";
    case HostNode::kFolder:
      return "Folder";
  }
  return "?";
}

// A link is written through; every other node is refused.
inline bool IsLink(HostNode n) {
  return n == HostNode::kLinkToFile || n == HostNode::kDanglingLink;
}

// What is at p, a link not followed: "file", "folder", "fifo", "socket",
// "char device", "block device", "link to <its text>" or "nothing".
inline std::string NodeKind(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "nothing";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISCHR(st.st_mode)) return "char device";
  if (S_ISBLK(st.st_mode)) return "block device";
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    return "link to " + std::filesystem::read_symlink(p, ec).string();
  }
  return "other";
}

// A unix socket at p. Its name is bound in a short folder of its own (a
// socket's path is short) and moved into place; false where it cannot be.
inline bool MakeSocket(const std::filesystem::path& p) {
  char folder[] = "/tmp/hsockXXXXXX";
  if (!::mkdtemp(folder)) return false;
  const std::string bound = std::string(folder) + "/s";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, bound.c_str(), sizeof addr.sun_path - 1);
  const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::rename(bound.c_str(), p.c_str()) == 0;
  if (fd >= 0) ::close(fd);
  ::unlink(bound.c_str());
  ::rmdir(folder);
  return made;
}

// Makes node n at p. A link points at end by a path relative to p's folder
// (for kLinkToFile end must exist already); a folder holds a file. False
// where this process may not make the node: a device needs the privilege.
inline bool MakeHostNode(HostNode n, const std::filesystem::path& p,
                         const std::filesystem::path& end = {}) {
  std::error_code ec;
  switch (n) {
    case HostNode::kLinkToFile:
    case HostNode::kDanglingLink:
      std::filesystem::create_symlink(end.lexically_relative(p.parent_path()), p, ec);
      return !ec;
    case HostNode::kFifo:
      return ::mkfifo(p.c_str(), 0644) == 0;
    case HostNode::kDevice:
      // The null device's numbers: nothing written to it lands anywhere.
      return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case HostNode::kSocket:
      return MakeSocket(p);
    case HostNode::kFolder:
      std::filesystem::create_directory(p, ec);
      std::ofstream(p / "kept", std::ios::binary) << "kept";
      return !ec;
  }
  return false;
}

// A node a writer meets at p, a link ending at end, and what must hold of it
// after the write: the node stays what it was and nothing is left beside it;
// anything but a link is refused, a folder keeping what it held; through a
// link the file at its end is written, alone in its folder, and a file
// replaced there keeps its mode.
struct NodeInTheWay {
  NodeInTheWay(HostNode n, std::filesystem::path at, std::filesystem::path link_end)
      : node(n), p(std::move(at)), end(std::move(link_end)) {}

  HostNode node;
  std::filesystem::path p, end;
  std::string kind;                 // what was at p before the write
  std::vector<std::string> beside;  // p's folder before the write

  // Makes the node; for kLinkToFile the link ends at the user's older file
  // `before`, mode 0640. False where this process may not make the node.
  bool Make(const std::string& before) {
    if (node == HostNode::kLinkToFile) {
      WriteAll(end, before);
      EXPECT_EQ(::chmod(end.c_str(), 0640), 0);
    }
    if (!MakeHostNode(node, p, end)) return false;
    kind = NodeKind(p);
    beside = Listing(p.parent_path());
    return true;
  }
  // After a writer's try that answered `written`; true where it went
  // through the link and what landed at end is the caller's to check.
  bool Check(bool written) const {
    EXPECT_EQ(NodeKind(p), kind) << "the node at the path stays what it was";
    EXPECT_EQ(Listing(p.parent_path()), beside) << "nothing was left beside it";
    if (!IsLink(node)) {
      EXPECT_FALSE(written);
      if (node == HostNode::kFolder) {
        EXPECT_EQ(Listing(p), std::vector<std::string>{"kept"});
      }
      return false;
    }
    EXPECT_TRUE(written);
    if (!written) return false;
    EXPECT_EQ(NodeKind(end), "file");
    EXPECT_EQ(Listing(end.parent_path()), std::vector<std::string>{end.filename().string()});
    if (node == HostNode::kLinkToFile) {
      EXPECT_EQ(ModeOf(end), 0640);
    }
    return true;
  }
};

}  // namespace testsupport
