#include "platform/serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 4096;
// Bounds one read pass so a flood cannot hold the loop.
constexpr std::size_t kReadPerPass = 64 * 1024;
constexpr Millis kMaxDrainCheck = 100;

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// A plain decimal number (digits only); nullopt for anything else.
std::optional<int> ParseNumber(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  int value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

struct BaudEntry {
  int rate;
  speed_t code;
};

constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> BaudCode(int rate) {
  for (const BaudEntry& e : kBauds)
    if (e.rate == rate) return e.code;
  return std::nullopt;
}

constexpr tcflag_t kLineFlags = CSIZE | PARENB | PARODD | CSTOPB | CMSPAR;

tcflag_t LineFlags(const SerialSettings& s) {
  tcflag_t f = 0;
  switch (s.data_bits) {
    case 5:
      f |= CS5;
      break;
    case 6:
      f |= CS6;
      break;
    case 7:
      f |= CS7;
      break;
    default:
      f |= CS8;
      break;
  }
  switch (s.parity) {
    case 'E':
      f |= PARENB;
      break;
    case 'O':
      f |= PARENB | PARODD;
      break;
    case 'M':
      f |= PARENB | CMSPAR | PARODD;
      break;
    case 'S':
      f |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  if (s.stop_bits != StopBits::kOne) f |= CSTOPB;
  return f;
}

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::optional<SerialSettings> ParseSerialSettings(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t comma = text.find(',', start);
    parts.push_back(Trim(text.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 4) return std::nullopt;

  SerialSettings s;
  std::optional<int> baud = ParseNumber(parts[0]);
  if (!baud || !BaudCode(*baud)) return std::nullopt;
  s.baud = *baud;

  if (parts[1].size() != 1) return std::nullopt;
  char p = parts[1][0];
  if (p >= 'a' && p <= 'z') p = static_cast<char>(p - 'a' + 'A');
  if (std::string_view("NEOMS").find(p) == std::string_view::npos) return std::nullopt;
  s.parity = p;

  std::optional<int> bits = ParseNumber(parts[2]);
  if (!bits || *bits < 5 || *bits > 8) return std::nullopt;
  s.data_bits = *bits;

  if (parts[3] == "1") {
    s.stop_bits = StopBits::kOne;
  } else if (parts[3] == "2") {
    s.stop_bits = StopBits::kTwo;
  } else if (parts[3] == "1.5" && s.data_bits == 5) {
    s.stop_bits = StopBits::kOneAndHalf;
  } else {
    return std::nullopt;
  }
  return s;
}

void MakeRawLine(termios& tio, const SerialSettings& settings) {
  cfmakeraw(&tio);
  // Parity and framing errors are counted by the driver, not marked in the
  // data; a break arrives as a NUL, so it wakes the reader.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | IGNBRK | BRKINT | ISTRIP |
                   INLCR | IGNCR | ICRNL);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~(kLineFlags | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | LineFlags(settings);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  speed_t speed = BaudCode(settings.baud).value_or(B9600);
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
}

std::optional<std::string> SerialDevicePath(std::string_view port, const PortLookup& lookup) {
  port = Trim(port);
  if (!port.empty() && port.front() == '/') return std::string(port);
  std::optional<int> n = ParseNumber(port);
  if (!n || *n < 1 || *n > 32767) return std::nullopt;
  if (lookup) {
    std::optional<std::string> mapped = lookup(*n);
    if (mapped && !Trim(*mapped).empty()) return std::string(Trim(*mapped));
  }
  return "/dev/ttyS" + std::to_string(*n - 1);
}

std::vector<int> CommEventsFor(const LineErrorCounts& before, const LineErrorCounts& after) {
  // Counters only grow; comparing for inequality stays right when one wraps.
  std::vector<int> events;
  if (after.brk != before.brk) events.push_back(kCommEventBreak);
  if (after.frame != before.frame) events.push_back(kCommEventFrame);
  if (after.overrun != before.overrun) events.push_back(kCommEventOverrun);
  if (after.buf_overrun != before.buf_overrun) events.push_back(kCommEventRxOver);
  if (after.parity != before.parity) events.push_back(kCommEventParity);
  return events;
}

SerialPort::SerialPort(EventLoop& loop, PortLookup lookup, SerialBufferSizes sizes)
    : loop_(loop), lookup_(std::move(lookup)), sizes_(sizes) {}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open() {
  if (IsOpen()) {
    error_ = "port already open";
    return false;
  }
  std::optional<SerialSettings> settings = ParseSerialSettings(settings_);
  if (!settings) {
    error_ = "invalid settings \"" + settings_ + "\"";
    return false;
  }
  std::optional<std::string> path = SerialDevicePath(port_, lookup_);
  if (!path) {
    error_ = "invalid port name \"" + port_ + "\"";
    return false;
  }

  int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error_ = ErrnoText(*path);
    return false;
  }
  auto fail = [&](std::string why) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    error_ = std::move(why);
    return false;
  };
  // A port serves one owner at a time; the lock keeps a second instance of the
  // program off, TIOCEXCL other programs.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return fail(errno == EWOULDBLOCK ? *path + ": port in use" : ErrnoText(*path));
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return fail(*path + ": not a serial port");
  ::ioctl(fd, TIOCEXCL);

  MakeRawLine(tio, *settings);
  speed_t speed = cfgetospeed(&tio);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail(ErrnoText(*path));
  // tcsetattr succeeds when any part applied; a rate the device can't run must
  // fail. Frame bits aren't checked: a pty runs every frame as 8N.
  termios got{};
  if (::tcgetattr(fd, &got) != 0 || cfgetospeed(&got) != speed)
    return fail(*path + ": " + std::to_string(settings->baud) + " baud not supported");
  ::tcflush(fd, TCIOFLUSH);

  fd_ = fd;
  ++generation_;
  error_.clear();
  line_lost_ = false;
  in_.clear();
  out_.clear();
  baud_ = settings->baud;
  bits_per_char_ = 1 + settings->data_bits + (settings->parity == 'N' ? 0 : 1) +
                   (settings->stop_bits == StopBits::kOne ? 1 : 2);
  counts_ok_ = ReadCounts(counts_);
  watch_ = std::make_unique<FdWatch>(loop_, fd_, true, false);
  watch_->OnReady = [this](short revents) { OnReady(revents); };
  drain_ = std::make_unique<Timer>(loop_);
  drain_->OnTick = [this] { CheckDrain(); };
  return true;
}

void SerialPort::Close() {
  if (!IsOpen()) return;
  watch_.reset();
  drain_.reset();
  // Unsent output is dropped rather than left to stall the close.
  if (OutBufferCount() > 0) ::tcflush(fd_, TCOFLUSH);
  ::ioctl(fd_, TIOCNXCL);  // a pty keeps the flag across closes
  ::close(fd_);
  fd_ = -1;
  ++generation_;
  in_.clear();
  out_.clear();
  line_lost_ = false;
}

void SerialPort::ClearInput() {
  in_.clear();
  if (IsOpen()) ::tcflush(fd_, TCIFLUSH);
}

std::string SerialPort::Input() {
  std::string data;
  data.swap(in_);
  return data;
}

bool SerialPort::Output(std::string_view data) {
  if (!IsOpen() || line_lost_) return false;
  if (data.size() > sizes_.output - std::min(out_.size(), sizes_.output)) {
    std::weak_ptr<char> alive = alive_;
    unsigned gen = generation_;
    loop_.Post([this, alive, gen] {
      if (alive.expired() || gen != generation_) return;
      Announce({kCommEventTxFull});
    });
    return false;
  }
  out_.append(data);
  UpdateInterest();
  return true;
}

int SerialPort::OutBufferCount() const {
  if (!IsOpen()) return 0;
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  return static_cast<int>(out_.size()) + queued;
}

void SerialPort::ClearOutput() {
  out_.clear();
  if (!IsOpen()) return;
  ::tcflush(fd_, TCOFLUSH);
  drain_->SetEnabled(false);
  UpdateInterest();
}

void SerialPort::UpdateInterest() {
  if (watch_) watch_->SetInterest(!line_lost_, !line_lost_ && !out_.empty());
}

void SerialPort::OnReady(short revents) {
  unsigned gen = generation_;
  const bool failing = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  // Output queued before this turn was decided without the input that came
  // since: it leaves before that input is handed on, so an answer read now
  // stops only what is sent after it. A failing line is read first, for
  // what came before its end.
  if ((revents & POLLOUT) && !failing && !line_lost_) WriteOutput();
  if (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
    std::weak_ptr<char> alive = alive_;
    ReadInput(revents);
    if (alive.expired() || gen != generation_) return;
  }
  if ((revents & POLLOUT) && failing && !line_lost_) WriteOutput();
}

void SerialPort::ReadInput(short revents) {
  bool got = false;
  bool overflow = false;
  std::string lost;
  char buf[kReadChunk];
  for (std::size_t total = 0; total < kReadPerPass;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      std::size_t room = sizes_.input - std::min(in_.size(), sizes_.input);
      std::size_t take = std::min(room, static_cast<std::size_t>(n));
      in_.append(buf, take);
      got |= take > 0;
      overflow |= take < static_cast<std::size_t>(n);
      total += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Hang-up with nothing left to read: the watch would fire forever.
      if (revents & (POLLHUP | POLLERR | POLLNVAL)) lost = "hang-up";
      break;
    }
    lost = n == 0 ? "end of file" : std::strerror(errno);
    break;
  }

  std::vector<int> events;
  LineErrorCounts now;
  if (counts_ok_ && ReadCounts(now)) {
    events = CommEventsFor(counts_, now);
    counts_ = now;
  }
  if (overflow && std::find(events.begin(), events.end(), kCommEventRxOver) == events.end())
    events.push_back(kCommEventRxOver);
  if (!lost.empty()) LineLost(lost);
  if (!Announce(events)) return;
  if (got && OnReceive) {
    std::function<void()> handler = OnReceive;
    handler();
  }
}

void SerialPort::WriteOutput() {
  while (!out_.empty()) {
    ssize_t n = ::write(fd_, out_.data(), out_.size());
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    LineLost(n == 0 ? "write refused" : std::strerror(errno));
    return;
  }
  UpdateInterest();
  if (out_.empty()) CheckDrain();
}

void SerialPort::CheckDrain() {
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) {
    drain_->SetEnabled(false);
    return;
  }
  // Look again about when the kernel should have sent what it holds.
  Millis ms = (static_cast<Millis>(queued) * bits_per_char_ * 1000 + baud_ - 1) / baud_;
  drain_->SetInterval(std::clamp<Millis>(ms, 1, kMaxDrainCheck));
  drain_->SetEnabled(true);
}

void SerialPort::LineLost(const std::string& why) {
  // Announced once, with the first reason: a failed write may be followed by
  // a failed read in the same turn.
  if (line_lost_) return;
  // Unsent output stays counted, so a send wait ends by its time-out, not as sent.
  line_lost_ = true;
  error_ = "line lost: " + why;
  UpdateInterest();
  if (drain_) drain_->SetEnabled(false);
  // Announced from the loop, outside the read or write that found it, so
  // that a wait on this line ends now rather than at its time-out.
  std::weak_ptr<char> alive = alive_;
  unsigned gen = generation_;
  loop_.Post([this, alive, gen] {
    if (alive.expired() || gen != generation_) return;
    Announce({kCommEventLineLost});
  });
}

bool SerialPort::ReadCounts(LineErrorCounts& counts) const {
  serial_icounter_struct ic{};
  if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0) return false;
  counts.brk = ic.brk;
  counts.frame = ic.frame;
  counts.overrun = ic.overrun;
  counts.buf_overrun = ic.buf_overrun;
  counts.parity = ic.parity;
  return true;
}

bool SerialPort::Announce(const std::vector<int>& events) {
  std::weak_ptr<char> alive = alive_;
  unsigned gen = generation_;
  for (int event : events) {
    comm_event_ = event;
    if (!OnComm) continue;
    std::function<void(int)> handler = OnComm;
    handler(event);
    if (alive.expired() || gen != generation_) return false;
  }
  return true;
}

}  // namespace platform
