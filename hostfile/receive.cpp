#include "hostfile/receive.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "common/hexname.h"
#include "hostfile/receive_files.h"
#include "link/link.h"
#include "mainwin/application.h"

namespace hostfile {

namespace {

int Pair(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) return -1;
  const int hi = common::HexDigitValue(text[at]);
  const int lo = common::HexDigitValue(text[at + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

FileHeader Parse_File_Header(std::string_view text) {
  FileHeader h;
  const int ll = Pair(text, 0);
  if (ll < 0) return h;
  unsigned sum = 0;
  int spaces = 0;
  for (int i = 1; i <= ll - 1; ++i) {
    const int b = Pair(text, static_cast<std::size_t>(2 * i));
    if (b < 0) return h;
    sum += static_cast<unsigned>(b);
    if (b == 0x20) ++spaces;
    if (b <= 0x20) continue;
    if (spaces == 0) h.name += static_cast<char>(b);
    if (spaces == 3) h.size_digits += static_cast<char>(b);
  }
  const int ck = Pair(text, static_cast<std::size_t>(2 * ll));
  if (ck < 0) return h;
  h.hex_ok = true;
  h.sum_ok = static_cast<unsigned>(ck) == ((sum & 0xFFu) ^ 0xFFu);
  return h;
}

namespace {

// Enough for the longest text and the record line it may have cut.
constexpr std::size_t kKeptTail = 2048;
constexpr std::size_t kMaxNumber = 4;

bool Digit(char c) { return c >= '0' && c <= '9'; }

bool Text_Byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u != 0x7F && c != '%';
}

}  // namespace

std::optional<std::string> Refusal_At_End(std::string_view arrived, CutShort cut) {
  if (arrived.empty() || arrived.back() != '%') return std::nullopt;
  const std::string_view body = arrived.substr(0, arrived.size() - 1);
  std::size_t from = body.size();
  while (from > 0 && Text_Byte(body[from - 1])) --from;
  // The number ends at the last ":" that follows a digit; the text may hold
  // other colons.
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = body.size(); i > from + 1; --i) {
    if (body[i - 1] == ':' && Digit(body[i - 2])) {
      colon = i - 1;
      break;
    }
  }
  if (colon == std::string_view::npos) return std::nullopt;
  std::size_t digits = 0;
  while (colon - digits > from && Digit(body[colon - digits - 1])) ++digits;
  digits = std::min(digits, kMaxNumber);
  // Digits the data ended in may run into the number: a number does not
  // start with 0, and a cut record is whole hex pairs from its line's start.
  auto fits = [&](std::size_t n) {
    if (n > 1 && body[colon - n] == '0') return false;
    if (cut != CutShort::kRecordPairs) return true;
    const std::size_t lf = body.rfind('\n', colon);
    const std::size_t line = lf == std::string_view::npos ? 0 : lf + 1;
    return (colon - n - line) % 2 == 0;
  };
  std::size_t n = digits;
  while (n > 1 && !fits(n)) --n;
  if (!fits(n)) {
    n = digits;
    while (n > 1 && body[colon - n] == '0') --n;
  }
  return std::string(body.substr(colon - n));
}

void ReceivedTail::Add(std::string_view bytes) {
  if (bytes.size() >= kKeptTail) {
    tail_.assign(bytes.substr(bytes.size() - kKeptTail));
    return;
  }
  tail_.append(bytes);
  if (tail_.size() > 2 * kKeptTail) tail_.erase(0, tail_.size() - kKeptTail);
}

BinaryReply::Step BinaryReply::Header_Done() {
  header_ = Parse_File_Header(pending_);
  if (!header_.hex_ok || !header_.sum_ok) return Step::kFormatError;
  if (names_ == Names::kBareName && !Bare_Name_Ok(header_.name)) return Step::kBadName;
  size_ = 0;
  for (char c : header_.size_digits) {
    if (c < '0' || c > '9' || size_ > (UINT64_MAX - 3) / 10 - 9) return Step::kFormatError;
    size_ = size_ * 10 + static_cast<std::uint64_t>(c - '0');
  }
  phase_ = Phase::kData;
  return Step::kMore;
}

BinaryReply::Step BinaryReply::Feed(std::string_view bytes) {
  if (last_ != Step::kMore) return last_;
  while (!bytes.empty()) {
    if (phase_ == Phase::kEcho) {
      const std::size_t lf = bytes.find('\n');
      if (lf == std::string_view::npos) return Step::kMore;
      bytes.remove_prefix(lf + 1);
      if (++lfs_ == 2) phase_ = Phase::kHeader;
      continue;
    }
    if (phase_ == Phase::kHeader) {
      // The header is taken a character at a time: its length is known
      // only once its first two digits are there.
      pending_ += bytes.front();
      bytes.remove_prefix(1);
      if (pending_.back() == '%') {
        refusal_ = pending_.substr(0, pending_.size() - 1);
        return last_ = Step::kRefused;
      }
      if (pending_.size() < 2) continue;
      const int ll = Pair(pending_, 0);
      if (ll < 0) return last_ = Step::kFormatError;
      if (pending_.size() < static_cast<std::size_t>(2 * ll + 4)) continue;
      const Step s = Header_Done();
      if (s != Step::kMore) return last_ = s;
      continue;
    }
    if (phase_ == Phase::kData) {
      const std::uint64_t expected = size_ + 3;
      const std::uint64_t take = std::min<std::uint64_t>(bytes.size(), expected - received_);
      if (out_ && std::fwrite(bytes.data(), 1, static_cast<std::size_t>(take), out_) != take)
        return last_ = Step::kWriteError;
      for (std::uint64_t i = 0; i < take; ++i) {
        const std::uint64_t at = received_ + i;
        if (at >= size_) mark_[at - size_] = bytes[static_cast<std::size_t>(i)];
      }
      tail_.Add(bytes.substr(0, static_cast<std::size_t>(take)));
      received_ += take;
      bytes.remove_prefix(static_cast<std::size_t>(take));
      // An accepted command's end may share the read of its "[D]".
      if (received_ == expected && mark_[0] == '[' && mark_[1] == 'D' && mark_[2] == ']') {
        after_mark_.assign(bytes);
        bytes = {};
      }
      if (!bytes.empty()) return last_ = Step::kFormatError;
      if (received_ == expected) {
        phase_ = Phase::kDone;
        return last_ = Step::kComplete;
      }
      return Step::kMore;
    }
    return last_ = Step::kFormatError;
  }
  return Step::kMore;
}

bool BinaryReply::Ends_As_Refusal() const {
  return last_ == Step::kMore && phase_ == Phase::kData && tail_.Refusal().has_value();
}

BinaryReply::Step BinaryReply::Settled() {
  if (!Ends_As_Refusal()) return last_;
  refusal_ = *tail_.Refusal();
  return last_ = Step::kRefused;
}

namespace {

// The answer to a file read as the link counts it for the reset after a
// cut: the echo, the header and the data are the file's; the end mark after
// them, or a refusal in place of the header, is the answer's own.
class FileAhead final : public devlink::DataAhead {
 public:
  std::size_t Pass(std::string_view piece) override {
    std::size_t file = 0;
    while (!piece.empty() && step_ == BinaryReply::Step::kMore) {
      if (count_.header_seen()) {
        file += static_cast<std::size_t>(std::min<std::uint64_t>(count_.data_left(), piece.size()));
        step_ = count_.Feed(piece);
        break;
      }
      // Up to the header's end a character at a time: a "%" there is the
      // device's refusal, and what is not a header is no file.
      step_ = count_.Feed(piece.substr(0, 1));
      if (step_ != BinaryReply::Step::kMore) break;
      ++file;
      piece.remove_prefix(1);
    }
    return file;
  }
  bool Due() const override { return step_ == BinaryReply::Step::kMore; }
  std::string Settled() override {
    if (!Due() || count_.Settled() != BinaryReply::Step::kRefused) return {};
    step_ = BinaryReply::Step::kRefused;
    return count_.refusal() + "%";
  }

 private:
  // Counts, writes nothing; any name the header gives is the file's.
  BinaryReply count_{nullptr, BinaryReply::Names::kAnyName};
  BinaryReply::Step step_ = BinaryReply::Step::kMore;
};

}  // namespace

FileAsked::FileAsked(devlink::Link& link) : link_(link), count_(std::make_shared<FileAhead>()) {
  link_.Data_Ahead(count_);
}

FileAsked::~FileAsked() {
  if (!link_.Cut()) link_.Data_Ahead(nullptr);
}

BinaryReply::Step Receive_Binary(mainwin::Application& app, BinaryReply& reply) {
  common::ProgramState& state = app.state();
  devlink::Link& link = app.link();
  // Nothing of the answer was read before: the count starts with it.
  FileAsked asked(link);
  RefusalSettle settle(app.loop());
  devlink::MinuteWait wait(link, state.Func_TimeOut);
  for (;;) {
    platform::TcpConnection* ws = link.Winsock1();
    // A cut ends the wait at its next look, whatever came meanwhile.
    if (!link.Cut() && ws && ws->BytesReceived() > 0) {
      link.Timer1.SetEnabled(false);
      std::string chunk;
      ws->GetData(chunk);
      asked.count().Pass(chunk);
      const BinaryReply::Step step = reply.Feed(chunk);
      if (step != BinaryReply::Step::kMore) return step;
      wait.Rearm();
      settle.Watch(reply.Ends_As_Refusal());
      continue;
    }
    if (wait.Over()) {
      link.Timer1.SetEnabled(false);
      if (reply.Ends_In_Percent() && state.At_Mode) link.Comm_Send(state.Comm_Type, "@");
      return BinaryReply::Step::kMore;
    }
    if (settle.Due()) {
      link.Timer1.SetEnabled(false);
      return reply.Settled();
    }
    app.loop().WaitEvents();
  }
}

}  // namespace hostfile
