/*
 * Send_Blocks reads the file in blocks of at most kSendBlock bytes. Before each block it adds what
 * the device sent to reply and stops with kRefused at a "%". Each block is queued with
 * Link::Write, and the loop waits under a MinuteWait until Snd_Done or the time-out.
 */
#include "link/blocks.h"

#include <algorithm>
#include <string_view>

#include "common/messages.h"
#include "common/text.h"

namespace devlink {

namespace {

constexpr std::size_t kSendBlock = 1024;

}  // namespace

BlocksEnd Send_Blocks(Link& link, platform::EventLoop& loop, std::FILE* file, std::uint64_t size,
                      std::string& reply) {
  common::ProgramState& state = link.state();
  const int type = state.Comm_Type;
  const double total = static_cast<double>(size);
  std::uint64_t remaining = size;
  double sent = 0, last_shown = 0;
  char block[kSendBlock];
  while (remaining > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kSendBlock, remaining));
    // The header promised the length: a file cut short meanwhile is a
    // failure, not a block of whatever the buffer held.
    if (std::fread(block, 1, n, file) != n) return BlocksEnd::kReadError;
    sent += static_cast<double>(n);
    remaining -= n;
    std::string arrived;
    link.Comm_Receive(type, 0, arrived);
    reply += arrived;
    if (common::Has(reply, "%")) {
      if (type == kEthernet && state.At_Mode) link.Comm_Send(type, "@");
      return BlocksEnd::kRefused;
    }
    MinuteWait wait(link, state.Func_TimeOut);
    const bool queued = link.Write(kEthernet, std::string_view(block, n));
    while (queued && !wait.Over() && !state.Snd_Done) loop.WaitEvents();
    link.Timer1.SetEnabled(false);
    // An unqueued block leaves Err_Msg as Write set it; a queued block that timed out gets the
    // time-out text.
    if (!queued || state.Op_TimeUp) {
      if (queued) state.Err_Msg = common::msg::kTimeOut01;
      return BlocksEnd::kNotSent;
    }
    // For size 2500, blocks of 1024, 1024 and 452 show 40, 81 and 100.
    if (sent > last_shown + 1) {
      link.services().ProgressBar1(static_cast<int>(sent / total * 100));
      last_shown = sent;
    }
  }
  return BlocksEnd::kSent;
}

}  // namespace devlink
