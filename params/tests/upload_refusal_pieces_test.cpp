// A device that refuses the table upload, its text reaching the host in
// pieces as a serial line or a busy socket hands it over, and starting at
// moments around the end of the pause the upload keeps behind the command's
// echo over RS-232C: the refusal is shown whole, and no table line goes out
// once it has begun.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "params/tests/tab_form.h"
#include "tests/support/link_bench.h"
#include "tests/support/trace_bytes.h"

namespace params {
namespace upload_refusal_pieces {
namespace {

using testsupport::LinkBench;

constexpr char kRefusal[] = "77:PEER REFUSES TABLE";

// The serial link to a simulated programmer, after its table was read, and
// the upload on it; from then on the device answers in pieces.
struct RefusingPeer {
  explicit RefusingPeer(std::uint32_t seed) {
    devsim::Config c;
    c.kind = 'C';
    c.generation = 2;
    b = std::make_unique<LinkBench>(c);
    b->OpenSerial();
    up = std::make_unique<paramtest::UploadWiring>(*b->loop, b->link, b->state, b->boxes);
    ready = b->link.Reset_ESC() == 1 && up->receiver->Para_Rcv();
    SendBuf_Make(up->images);
    b->device.config().pieces = seed;
  }

  // The table lines the device received after its refusal began to go out.
  int Lines_After_Refusal() const {
    std::istringstream trace(b->trace_text.str());
    bool refusing = false;
    int lines = 0;
    for (std::string line; std::getline(trace, line);) {
      if (line.find(" D>H ") != std::string::npos && line.find(kRefusal) != std::string::npos)
        refusing = true;
      if (!refusing || line.find(" H>D ") == std::string::npos) continue;
      const std::string bytes = testsupport::Unescape(line);
      for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
           at = bytes.find("\r\n", at + 1))
        ++lines;
    }
    return lines;
  }

  std::unique_ptr<LinkBench> b;
  std::unique_ptr<paramtest::UploadWiring> up;
  bool ready = false;
};

// Over RS-232C (over TCP the lines go out at once, before any answer can
// come).
TEST(UploadRefusalInPieces, RefusalAroundTheEchoPauseIsShownWholeAndStopsTheLines) {
  // When the refusal starts, after the command's echo.
  const platform::Millis kStarts[] = {0, 40, 70, 74, 75, 76, 80, 120};
  for (const platform::Millis start : kStarts) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE("refusal " + std::to_string(start) + " ms after the echo, pieces of seed " +
                   std::to_string(seed));
      RefusingPeer peer(seed);
      ASSERT_TRUE(peer.ready) << peer.b->state.Err_Msg;
      peer.b->device.Inject(devsim::Refusal{"U61", kRefusal, -1, 1});
      if (start > 0)
        peer.b->device.Inject(
            devsim::ReplyFault{"U61", 0, devsim::ReplyFault::Action::kSplit, start});
      peer.b->boxes.shown.clear();
      EXPECT_FALSE(peer.up->upload->Para_Send());
      ASSERT_EQ(peer.b->boxes.shown.size(), 1u);
      EXPECT_EQ(peer.b->boxes.shown[0].text, kRefusal);
      EXPECT_EQ(peer.b->boxes.shown[0].title, "Movra ERROR");
      peer.b->RunFor(10);
      EXPECT_EQ(peer.Lines_After_Refusal(), 0) << peer.b->trace_text.str();
      // The refusal was taken whole: the handshake after it is clean.
      EXPECT_EQ(peer.b->link.Reset_ESC(), 1);
      EXPECT_TRUE(peer.b->device.protocol_errors().empty())
          << ::testing::PrintToString(peer.b->device.protocol_errors());
    }
  }
}

}  // namespace
}  // namespace upload_refusal_pieces
}  // namespace params
