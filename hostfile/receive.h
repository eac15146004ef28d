// The device's binary answer to a file read, framed by its content: the
// echo of the command line (up to its second LF), one header record in hex
// text of the length its first two digits state, exactly the announced
// number of raw bytes, and a three-character end mark. How the answer is
// cut into reads makes no difference.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/loop.h"

namespace devlink {
class DataAhead;
class Link;
}  // namespace devlink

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

// How long a reception waits once what arrived ends as the device's refusal
// would: more bytes then are the file's, silence the refusal. Any other
// silence is waited out up to the operator's time-out.
inline constexpr platform::Millis kRefusalSettleMs = 5000;

// Due() once nothing came for kRefusalSettleMs since Watch(true).
class RefusalSettle {
 public:
  explicit RefusalSettle(platform::EventLoop& loop) : timer_(loop, kRefusalSettleMs) {
    timer_.OnTick = [this] { due_ = true; };
  }
  // Counts anew from now (on) or stops counting; either way not due.
  void Watch(bool on) {
    due_ = false;
    timer_.SetInterval(kRefusalSettleMs);
    timer_.SetEnabled(on);
  }
  bool Due() const { return due_; }

 private:
  platform::Timer timer_;
  bool due_ = false;
};

// What stood before a refusal on its line: any bytes, or a record of hex
// pairs the refusal cut short (which tells its number's first digit).
enum class CutShort { kBytes, kRecordPairs };

// The device's refusal when what arrived ends as one: its number (up to four
// digits), ":", text with no control character, and "%" as the last byte.
// The text alone, before its "%"; what came before it is left out.
std::optional<std::string> Refusal_At_End(std::string_view arrived,
                                          CutShort cut = CutShort::kBytes);

// The last bytes of a reception, where a refusal would stand.
class ReceivedTail {
 public:
  void Add(std::string_view bytes);
  void Clear() { tail_.clear(); }
  std::optional<std::string> Refusal(CutShort cut = CutShort::kBytes) const {
    return Refusal_At_End(tail_, cut);
  }
  // Whether the last byte that came is a "%", which the device would wait
  // to have acknowledged whatever it ended.
  bool Ends_In_Percent() const { return !tail_.empty() && tail_.back() == '%'; }
  std::string_view view() const { return tail_; }

 private:
  std::string tail_;
};

class BinaryReply {
 public:
  enum class Step {
    kMore,         // not complete yet
    kRefused,      // "%" in place of the header, or a settled refusal after it:
                   // refusal() holds the device's text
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
  // Whether the data so far ends as the device's refusal (Refusal_At_End).
  bool Ends_As_Refusal() const;
  // Nothing followed it: kRefused with its text in refusal(); without one,
  // the step as it was.
  Step Settled();
  // The data so far ends in a "%" of the device's.
  bool Ends_In_Percent() const { return phase_ == Phase::kData && tail_.Ends_In_Percent(); }

  const std::string& refusal() const { return refusal_; }
  const FileHeader& header() const { return header_; }
  std::uint64_t size() const { return size_; }
  // The end mark as the reader takes it, with what followed a "[D]" in its
  // read.
  std::string end_marks() const { return std::string{'[', mark_[1], ']'} + after_mark_; }
  bool header_seen() const { return phase_ == Phase::kData; }
  // The file's bytes still to come before its end mark.
  std::uint64_t data_left() const {
    return phase_ == Phase::kData && received_ < size_ ? size_ - received_ : 0;
  }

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
  ReceivedTail tail_;  // of the data and end mark
  Step last_ = Step::kMore;
};

// Waits on the link's TCP connection, feeding every read to reply, until it
// ends, the data ends as the device's refusal and stays so for
// kRefusalSettleMs (kRefused), or the minute timer (re-armed after every
// read, Func_TimeOut) runs out: kMore is then the answer, and a "%" the data
// ended in is acknowledged here. A refusal is left to the caller. Cut by a
// break, it ends at its next look and leaves the link its count of the
// answer (FileAsked), which the reset after the cut reads on with.
BinaryReply::Step Receive_Binary(mainwin::Application& app, BinaryReply& reply);

// The command that asked for a file went out: while this lives, what the
// device sends is the file's as its framing tells, and the link counts it
// (count() takes what the reader takes), so that a break that cuts the read
// leaves the reset after the cut to pass over the rest of the file. Any end
// but a cut took the answer or gave the read up: the count goes with it.
class FileAsked {
 public:
  explicit FileAsked(devlink::Link& link);
  ~FileAsked();
  FileAsked(const FileAsked&) = delete;
  FileAsked& operator=(const FileAsked&) = delete;
  devlink::DataAhead& count() { return *count_; }

 private:
  devlink::Link& link_;
  std::shared_ptr<devlink::DataAhead> count_;
};

}  // namespace hostfile
