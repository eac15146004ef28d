// The per-user folder that holds every file the program writes, and the file
// helpers that keep those writes safe: new files are only ever created
// exclusively, and a file that is replaced is replaced whole or not at all.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Looks up one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The lookup of this process's own environment.
EnvLookup ProcessEnvironment();

// $MOVRA_REMOTE_HOME, else $XDG_CONFIG_HOME/movra-remote, else
// ~/.config/movra-remote. An empty variable counts as unset, and so does a
// relative XDG_CONFIG_HOME. Without HOME the account's home folder is used.
// Empty when no home folder can be found at all.
std::filesystem::path UserDirPath(const EnvLookup& env);

// The ini files shipped beside the program and copied to the per-user folder.
inline constexpr const char* kShippedIniFiles[] = {"Remote.ini", "remote2.ini"};

// Creates dir (mode 0700) when it is missing and copies every shipped ini
// file that dir lacks from program_dir. A file already in dir is never
// touched; a shipped file missing from program_dir is skipped.
bool PrepareUserDir(const std::filesystem::path& dir, const std::filesystem::path& program_dir,
                    std::error_code& ec);

// Creates path for writing, failing (EEXIST) when anything exists there,
// a dangling link included. Returns the descriptor, or -1 with ec set.
int OpenExclusive(const std::filesystem::path& path, std::error_code& ec, mode_t mode = 0600);

// Creates a new file "<prefix>XXXXXX" with a unique name in dir. Returns the
// descriptor and its path in *created, or -1 with ec set.
int CreateUniqueFile(const std::filesystem::path& dir, const std::string& prefix,
                     std::filesystem::path* created, std::error_code& ec);

// The temporary files this process holds, removed at its end. A file is
// held from its creation (fd open on it) until it takes its place or goes;
// one that went, or whose name another file has taken since, is left alone.
void HoldFile(int fd, const std::filesystem::path& path);
void LetGoFile(const std::filesystem::path& path);
// The program's end: removes every file still held.
void RemoveHeldFiles();
// The signals that end a process (SIGTERM, SIGINT, SIGHUP) remove the held
// files first, then end it as they would have; one ignored stays ignored.
void RemoveHeldFilesOnEndSignals();

// What a plain create gives a new file: 0666 less the process's umask.
mode_t NewFileMode();

// The permission bits (0777) of the file at path (a link followed), never
// its set-id or sticky bits; nullopt when nothing is there.
std::optional<mode_t> ModeAt(const std::filesystem::path& path);

// The mode of a file written to take target's place: target's permission
// bits when it exists, else new_mode.
mode_t ModeFor(const std::filesystem::path& target, mode_t new_mode);

// Why a host path cannot take a file written there, beyond what the system
// itself says (ENOENT for a missing folder, ELOOP for links that loop).
enum class HostTargetErrc {
  kFolder = 1,
  kFifo,
  kSocket,
  kDevice,
  // A link put in the place of a file under way.
  kChanged,
};
const std::error_category& HostTargetCategory();
std::error_code make_error_code(HostTargetErrc e);

// Where a file written at a host path goes: the path its links end at.
struct HostTarget {
  std::filesystem::path path;
  bool exists = false;  // a plain file is there
};

// Follows target's symlinks to the path they end at and says what is there:
// a plain file, or nothing in an existing folder (a dangling link included:
// the file is made where it points). Fails with ec where that names a
// folder, FIFO, socket or device, its folder is missing, or the links loop;
// nothing is opened on the way.
bool ResolveHostTarget(const std::filesystem::path& target, HostTarget* out, std::error_code& ec);

// The same as a check before any work: why no file can be written at
// target, or no error.
std::error_code HostTargetError(const std::filesystem::path& target);

// Opens target to append to it, its links followed: a plain file, or a new
// one (0666 less the umask) made where they end; never a FIFO, socket,
// device or folder, even one put there after the check. Returns the
// descriptor, or -1 with ec set.
int OpenAppend(const std::filesystem::path& target, std::error_code& ec);

// A new file made exclusively beside target, which takes target's place in
// one rename once it is whole: target holds its old content or the new,
// never a part. Until it is placed it is removed on every way out, the
// program's end included. A target that is a symlink is written through:
// the file is made beside the link's end and takes that place, so the link
// stays. A target that names no plain file is refused (HostTargetError).
class FileBeside {
 public:
  FileBeside() = default;
  ~FileBeside() { Discard(); }
  FileBeside(FileBeside&& other) noexcept;
  FileBeside& operator=(FileBeside&& other) noexcept;
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  // Creates the file beside target's end; false with ec set when it cannot
  // or target names no plain file.
  bool Open(const std::filesystem::path& target, std::error_code& ec);
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // The place the file takes: target with its links followed.
  const std::filesystem::path& target() const { return target_; }
  bool Write(std::string_view bytes, std::error_code& ec);
  // Gives the file the mode target should have (a replaced target keeps its
  // own, a new one gets new_mode), syncs it when asked and closes it.
  bool Finish(mode_t new_mode, bool sync, std::error_code& ec);
  // Moves the finished file over target; with replace false it fails with
  // EEXIST where target exists.
  bool Place(bool replace, std::error_code& ec);
  // Finish and Place in one.
  bool Commit(mode_t new_mode, std::error_code& ec) {
    return Finish(new_mode, false, ec) && Place(true, ec);
  }
  // Closes and removes the file unless it has been placed.
  void Discard();

 private:
  std::filesystem::path target_, path_;
  int fd_ = -1;
};

struct AtomicWriteOptions {
  // false: fail with EEXIST instead of replacing an existing target.
  bool replace = true;
  // The mode of a new target: settings stay private; a file made for the
  // user passes NewFileMode(). A replaced target keeps its own mode.
  mode_t new_mode = 0600;
  // Runs once the temporary file is complete and synced, just before it
  // takes the target's place; false abandons the write.
  std::function<bool(const std::filesystem::path& tmp)> before_commit;
};

// Writes content to a file beside target, syncs it and moves it into place,
// so target holds either its old or its new content. An existing target's
// permissions are kept; a new one gets options.new_mode.
bool WriteFileAtomic(const std::filesystem::path& target, std::string_view content,
                     std::error_code& ec, const AtomicWriteOptions& options = {});

// Writes all of data to fd, across short writes and signals.
bool WriteAll(int fd, std::string_view data);

// Reads a whole file as bytes; a path that names no plain file (a FIFO
// would block, a device never end) is refused without being opened.
bool ReadFileBytes(const std::filesystem::path& path, std::string* out, std::error_code& ec);

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::HostTargetErrc> : std::true_type {};
