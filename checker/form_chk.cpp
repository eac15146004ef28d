#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "checker/quenby_s2.h"
#include "checker/record_chk.h"

namespace quenby_s2 {
namespace {

// The longest record the count fields allow, with its line end, is shorter
// than this; a record starting with this much unparsed lies wholly in the
// buffer, so it never straddles a refill.
constexpr std::uint32_t kKeep = 1024;
// Large reads: the checker should cost little more than reading the file.
constexpr std::uint32_t kPiece = 64 * 1024;
constexpr unsigned char kCtrlZ = 0x1A;

bool EndsWithIgnoringCase(const char* s, std::size_t n, const char* suffix) {
  const std::size_t m = std::strlen(suffix);
  if (n < m) return false;
  for (std::size_t i = 0; i < m; ++i) {
    char c = s[n - m + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

void Ext_Chk(ChkState& st, const char* path) {
  const std::size_t n = std::strlen(path);
  if (EndsWithIgnoringCase(path, n, ".hex")) {
    st.format = Format::kIntelHex;
    st.format_known = true;
  } else if (EndsWithIgnoringCase(path, n, ".s")) {
    st.format = Format::kMotorola;
    st.format_known = true;
  }
}

bool IsNoFile(const char* path) { return std::strcmp(path, QUENBY_S2_NO_FILE) == 0; }

int Create(const char* path) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Closes fd if open; false when the close reports an error.
bool CloseChecked(int& fd) {
  if (fd < 0) return true;
  const int r = close(fd);
  fd = -1;
  return r == 0 || errno == EINTR;  // after EINTR the descriptor is gone all the same
}

class FileLoop {
 public:
  explicit FileLoop(std::int32_t* aux) { st_.aux = aux; }
  FileLoop(const FileLoop&) = delete;
  FileLoop& operator=(const FileLoop&) = delete;
  ~FileLoop() {
    CloseChecked(in_);
    CloseChecked(out1_);
    CloseChecked(out2_);
  }

  std::int32_t Run(const char* in_path, const char* out1_path, const char* out2_path,
                   std::int32_t& line, std::int32_t& pos);

 private:
  // Writes the checked records not yet in the first output.
  bool Flush_Out1() {
    const bool ok = out1_ < 0 || WriteAll(out1_, buf_ + copied_, parse_ - copied_);
    copied_ = parse_;
    return ok;
  }

  void Buf_Shift() {
    std::memmove(buf_, buf_ + parse_, st_.unparsed);
    parse_ = 0;
    copied_ = 0;
  }

  // Appends up to kPiece bytes behind the unparsed ones; false on a read error.
  bool Read() {
    unsigned char* to = buf_ + parse_ + st_.unparsed;
    std::uint32_t got = 0;
    while (got < kPiece) {
      const ssize_t r = read(in_, to + got, kPiece - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return false;
      if (r == 0) {
        end_of_input_ = true;
        break;
      }
      got += static_cast<std::uint32_t>(r);
    }
    st_.unparsed += got;
    return true;
  }

  ChkState st_;
  int in_ = -1;
  int out1_ = -1;
  int out2_ = -1;
  bool end_of_input_ = false;
  std::uint32_t parse_ = 0;
  std::uint32_t copied_ = 0;  // records before this index are in the first output
  unsigned char buf_[kKeep + kPiece];
};

std::int32_t FileLoop::Run(const char* in_path, const char* out1_path, const char* out2_path,
                           std::int32_t& line, std::int32_t& pos) {
  // Paths are used as given: the system refuses one that is too long, which
  // ends as the open failure of that path.
  Ext_Chk(st_, in_path);
  do {
    in_ = open(in_path, O_RDONLY | O_CLOEXEC);
  } while (in_ < 0 && errno == EINTR);
  if (in_ < 0) return QUENBY_S2_IN_OPEN_FAILED;
  if (!IsNoFile(out1_path) && (out1_ = Create(out1_path)) < 0) return QUENBY_S2_OUT1_CREATE_FAILED;
  if (!IsNoFile(out2_path) && (out2_ = Create(out2_path)) < 0) return QUENBY_S2_OUT2_CREATE_FAILED;

  enum { kRecords, kAfterEnd, kTail } tail = kRecords;
  if (!Read()) return QUENBY_S2_IN_READ_FAILED;
  for (;;) {
    if (end_of_input_ && st_.unparsed == 0) {
      if (!Flush_Out1()) return QUENBY_S2_OUT1_WRITE_FAILED;
      if (!CloseChecked(in_)) return QUENBY_S2_IN_CLOSE_FAILED;
      if (!CloseChecked(out1_)) return QUENBY_S2_OUT1_CLOSE_FAILED;
      if (!CloseChecked(out2_)) return QUENBY_S2_OUT2_CLOSE_FAILED;
      line = 0;
      return QUENBY_S2_OK;
    }
    if (st_.unparsed < kKeep && !end_of_input_) {
      if (!Flush_Out1()) return QUENBY_S2_OUT1_WRITE_FAILED;
      Buf_Shift();
      if (!Read()) return QUENBY_S2_IN_READ_FAILED;
      continue;
    }
    if (tail == kRecords) {
      ++line;
      std::int32_t length_or_pos;
      const std::int32_t r = Record_Chk(st_, buf_ + parse_, length_or_pos);
      if (r != 0) {
        Flush_Out1();  // what was checked stays in the output; the fault is the result
        pos = length_or_pos;
        return r;
      }
      parse_ += static_cast<std::uint32_t>(length_or_pos);
      st_.unparsed -= static_cast<std::uint32_t>(length_or_pos);
      // The byte behind the end record is looked at on the next pass, after
      // the end-of-input check: an end record may be the file's last bytes.
      if (st_.end_seen) tail = kAfterEnd;
      continue;
    }
    if (tail == kAfterEnd) {
      ++line;
      if (buf_[parse_] != kCtrlZ) {
        Flush_Out1();
        pos = 1;
        return QUENBY_S2_NO_CTRL_Z;
      }
      if (!Flush_Out1()) return QUENBY_S2_OUT1_WRITE_FAILED;
      tail = kTail;
    }
    if (out2_ >= 0 && !WriteAll(out2_, buf_ + parse_, st_.unparsed))
      return QUENBY_S2_OUT2_WRITE_FAILED;
    parse_ += st_.unparsed;
    copied_ = parse_;
    st_.unparsed = 0;
  }
}

std::int32_t Form_Chk_Main(const char* in_path, const char* out1_path, const char* out2_path,
                           std::int32_t* line, std::int32_t* pos, std::int32_t* aux) {
  std::int32_t lines = 0;
  std::int32_t fault_pos = 0;
  const std::int32_t result = FileLoop(aux).Run(in_path, out1_path, out2_path, lines, fault_pos);
  *line = lines;
  *pos = fault_pos;
  return result;
}

}  // namespace
}  // namespace quenby_s2

extern "C" __attribute__((visibility("default"))) int32_t quenby_s2_form_chk(
    const char* in_path, const char* out1_path, const char* out2_path, int32_t* line, int32_t* pos,
    int32_t* aux) {
  return quenby_s2::Form_Chk_Main(in_path, out1_path, out2_path, line, pos, aux);
}
