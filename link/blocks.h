// A file's bytes written straight to the TCP connection in blocks of 1024,
// as the device takes them after a header record: before each block a look
// at what the device said meanwhile (a "%" stops the transfer within one
// block), then the block, waiting for its send-complete event under the
// minute time-out before the next is read. The host-file dialog's progress
// bar follows the bytes sent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "link/link.h"
#include "platform/loop.h"

namespace devlink {

enum class BlocksEnd {
  kSent,       // every block went out
  kReadError,  // the file gave fewer bytes than size
  kRefused,    // a "%" came first: it is in reply, and was acknowledged where due
  kNotSent,    // a block did not go out (Err_Msg holds the time-out when it was queued)
};

// Sends size bytes of file; what the device sends meanwhile is added to
// reply.
BlocksEnd Send_Blocks(Link& link, platform::EventLoop& loop, std::FILE* file, std::uint64_t size,
                      std::string& reply);

}  // namespace devlink
