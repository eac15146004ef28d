// The serial port control of the link: a termios port in raw 8-bit mode with
// no flow control, served by the event loop.
//
// Every count a wait loop looks at changes only inside an event: input is read
// into the port's own buffer by a descriptor watch, output is written by a
// writable-descriptor watch, and while the kernel still holds output a short
// timer re-checks its queue until it is empty. Where one turn finds both,
// what was queued goes out before what arrived is handed on.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/loop.h"

struct termios;

namespace platform {

// Numbers of the error event (OnComm / CommEvent).
inline constexpr int kCommEventBreak = 1001;
inline constexpr int kCommEventFrame = 1004;
// Receive time-out: never raised; without flow control no line times out.
inline constexpr int kCommEventTimeout = 1005;
inline constexpr int kCommEventOverrun = 1006;
// Input lost: the kernel's or the port's own input buffer overflowed.
inline constexpr int kCommEventRxOver = 1008;
inline constexpr int kCommEventParity = 1009;
// Output refused because the port's output buffer is full.
inline constexpr int kCommEventTxFull = 1010;
// The line hung up (the far end of a pty closed, an adapter was pulled):
// nothing more will come or go until the port is opened again. The port's
// own number, outside the range of the line errors above.
inline constexpr int kCommEventLineLost = 1100;

enum class StopBits { kOne, kOneAndHalf, kTwo };

struct SerialSettings {
  int baud = 9600;
  char parity = 'N';  // N, E, O, M or S
  int data_bits = 8;  // 5 to 8
  StopBits stop_bits = StopBits::kOne;
};

// Parses "baud,parity,data bits,stop bits" ("9600,N,8,1"). Empty, unknown or
// missing parts give nullopt. The parity letter may be lower case; 1.5 stop
// bits exist only with 5 data bits, as on the hardware.
std::optional<SerialSettings> ParseSerialSettings(std::string_view text);

// Turns tio into a raw line (no flow control, echo or line processing, bytes
// passed unchanged) running settings as ParseSerialSettings gives them.
void MakeRawLine(termios& tio, const SerialSettings& settings);

// Maps a port name to a device: a number N names the device the lookup gives
// for N, else /dev/ttyS<N-1>; an absolute path names itself. nullopt for any
// other name (empty, 0, negative, "COM3").
using PortLookup = std::function<std::optional<std::string>(int)>;
std::optional<std::string> SerialDevicePath(std::string_view port, const PortLookup& lookup);

// The kernel's line-error counters of a port.
struct LineErrorCounts {
  int brk = 0;
  int frame = 0;
  int overrun = 0;      // the UART lost characters
  int buf_overrun = 0;  // the kernel's input buffer lost characters
  int parity = 0;
};

// The error events announced by a change of the counters, one per kind that
// changed, in a fixed order (break, framing, overrun, overflow, parity).
std::vector<int> CommEventsFor(const LineErrorCounts& before, const LineErrorCounts& after);

struct SerialBufferSizes {
  std::size_t input = 1 << 20;   // waiting input beyond this is dropped (1008)
  std::size_t output = 1 << 20;  // Output refused beyond this (1010)
};

class SerialPort {
 public:
  explicit SerialPort(EventLoop& loop, PortLookup lookup = {}, SerialBufferSizes sizes = {});
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Line settings and port name; both take effect at the next Open().
  void SetSettings(std::string settings) { settings_ = std::move(settings); }
  const std::string& Settings() const { return settings_; }
  // A number ("3") or a device path ("/dev/ttyUSB0").
  void SetCommPort(std::string port) { port_ = std::move(port); }
  void SetCommPort(int number) { port_ = std::to_string(number); }
  const std::string& CommPort() const { return port_; }

  // Opens the port with the current name and settings. False, with
  // ErrorText() saying why, when the name or settings are invalid, the device
  // is missing, is no terminal, is in use, or the port is already open.
  bool Open();
  // Closes the port; output not yet sent and waiting input are discarded.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Why the last Open() failed, or why an open line stopped working.
  const std::string& ErrorText() const { return error_; }
  // The open line stopped working (kCommEventLineLost was raised).
  bool IsLineLost() const { return IsOpen() && line_lost_; }

  // Characters received and not yet read (0 when closed).
  int InBufferCount() const { return static_cast<int>(in_.size()); }
  // Discards waiting input, including what the kernel holds.
  void ClearInput();
  // Takes all waiting input.
  std::string Input();

  // Queues data for sending. False when the port is closed or its output
  // buffer would overflow (then nothing is queued and 1010 follows).
  bool Output(std::string_view data);
  // Characters not yet sent: the port's queue plus what the kernel holds.
  int OutBufferCount() const;
  // Discards unsent output, including what the kernel holds.
  void ClearOutput();

  // The number of the last error event, 0 before any.
  int CommEvent() const { return comm_event_; }

  // Error event, called with the event number.
  std::function<void(int event)> OnComm;
  // Called after received characters were added to the input buffer.
  std::function<void()> OnReceive;

 private:
  void OnReady(short revents);
  void ReadInput(short revents);
  void WriteOutput();
  void CheckDrain();
  void LineLost(const std::string& why);
  bool ReadCounts(LineErrorCounts& counts) const;
  // Delivers events; false when a handler closed or destroyed the port.
  bool Announce(const std::vector<int>& events);
  void UpdateInterest();

  EventLoop& loop_;
  PortLookup lookup_;
  SerialBufferSizes sizes_;
  std::string settings_;
  std::string port_;
  std::string error_;

  int fd_ = -1;
  unsigned generation_ = 0;  // counts openings, so handlers notice a close
  int bits_per_char_ = 10;
  int baud_ = 9600;
  bool counts_ok_ = false;
  bool line_lost_ = false;
  LineErrorCounts counts_;
  std::string in_;
  std::string out_;
  std::unique_ptr<FdWatch> watch_;
  std::unique_ptr<Timer> drain_;
  int comm_event_ = 0;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace platform
