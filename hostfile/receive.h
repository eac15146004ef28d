// The device's binary answer to a file read, framed by its content: the
// echo of the command line (up to its second LF), one header record in hex
// text of the length its first two digits state, exactly the announced
// number of raw bytes, and a three-character end mark. How the answer is
// cut into reads makes no difference.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/loop.h"

namespace mainwin {
class Application;
}

namespace hostfile {

// A header record "LL TT DATA CK" as hex text: the name is the data before
// the first blank, the size the characters after the third blank (bytes
// above 20 hex only), the check byte (sum of TT and DATA) XOR FF.
struct FileHeader {
  bool hex_ok = false;  // every pair read is hex
  bool sum_ok = false;
  std::string name;
  std::string size_digits;
};
FileHeader Parse_File_Header(std::string_view text);

// How long a reception that counts bytes waits for more once its length is
// known: a device that stopped short of it has refused or died, and the
// minute time-out would hold the operator or every client for minutes.
inline constexpr platform::Millis kDataStallMs = 5000;

// The silence of a counted stream: Due() once nothing came for kDataStallMs
// since the stream was last watched.
class DataStall {
 public:
  explicit DataStall(platform::EventLoop& loop) : timer_(loop, kDataStallMs) {
    timer_.OnTick = [this] { due_ = true; };
  }
  // Counts anew from now (on) or stops counting; either way not due.
  void Watch(bool on) {
    due_ = false;
    timer_.SetInterval(kDataStallMs);
    timer_.SetEnabled(on);
  }
  bool Due() const { return due_; }

 private:
  platform::Timer timer_;
  bool due_ = false;
};

// The device sends a file's bytes in blocks of 1024 and, when it cannot go
// on, its numbered refusal ("330:text%") after the last block it sent. This
// keeps what came after the last whole block of a counted stream, where
// such a refusal would stand.
class BlockTail {
 public:
  static constexpr std::size_t kBlock = 1024;

  void Add(std::string_view bytes);
  void Clear() { *this = BlockTail(); }
  // The device's text (before its "%") when all that came after the last
  // whole block is a refusal: digits, ":", text, "%" as the last byte.
  std::optional<std::string> Refusal() const;
  // Whether the last byte that came is a "%", which the device would wait
  // to have acknowledged whatever it ended.
  bool Ends_In_Percent() const { return !tail_.empty() && tail_.back() == '%'; }

 private:
  std::uint64_t count_ = 0;
  std::string tail_;
};

class BinaryReply {
 public:
  enum class Step {
    kMore,         // not complete yet
    kRefused,      // "%" in place of the header: refusal() holds the device's text
    kFormatError,  // header check byte, a size that is no number, or surplus bytes
    kBadName,      // kBareName: the header's name is not a bare file name
    kWriteError,   // the receive file could not be written
    kComplete,     // data and end mark are in the receive file
  };

  // What the header's name must be. kBareName where it becomes the host
  // file's name; kAnyName where the caller names the host file (the device
  // may name the file by its full path there).
  enum class Names { kBareName, kAnyName };

  // Writes the data and the end mark to out (owned by the caller).
  BinaryReply(std::FILE* out, Names names) : out_(out), names_(names) {}

  Step Feed(std::string_view bytes);
  // No data came for kDataStallMs before the stated length: kRefused when
  // what came after the last whole block is the device's refusal (refusal()
  // holds its text), else kMore, and Stalled() is true from then on.
  Step Stall();
  bool Stalled() const { return stalled_; }
  // A stall left a "%" of the device's unacknowledged.
  bool Stalled_On_Percent() const { return stalled_ && tail_.Ends_In_Percent(); }

  const std::string& refusal() const { return refusal_; }
  const FileHeader& header() const { return header_; }
  std::uint64_t size() const { return size_; }
  // The end mark as the reader takes it, with what followed a "[D]" in its
  // read.
  std::string end_marks() const { return std::string{'[', mark_[1], ']'} + after_mark_; }
  bool header_seen() const { return phase_ == Phase::kData; }

 private:
  enum class Phase { kEcho, kHeader, kData, kDone };
  Step Header_Done();

  std::FILE* out_;
  Names names_;
  Phase phase_ = Phase::kEcho;
  int lfs_ = 0;
  std::string pending_;
  std::string refusal_;
  FileHeader header_;
  std::uint64_t size_ = 0;
  std::uint64_t received_ = 0;  // data and end-mark bytes
  char mark_[3] = {0, 0, 0};
  std::string after_mark_;
  BlockTail tail_;  // of the data and end mark
  bool stalled_ = false;
  Step last_ = Step::kMore;
};

// Waits on the link's TCP connection, feeding every read to reply, until it
// ends, the minute timer (re-armed after every read, Func_TimeOut) runs out
// or, once the header has come, the data stalls (see BinaryReply::Stall):
// kMore is then the answer. A stall whose last byte is a "%" the device's
// text could not be told from has that "%" acknowledged here; a refusal
// found is left to the caller, as any kRefused.
BinaryReply::Step Receive_Binary(mainwin::Application& app, BinaryReply& reply);

}  // namespace hostfile
