// The end marks of a device-file save, whichever reads bring them: "[D]"
// with its "[C]" in one read ends the command, "[D]" alone is waited for by
// the next save, "[C]" alone ends it; each mark has its own "@" in "@" mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "devsim/trace.h"
#include "hostfile/tests/save_bench.h"
#include "tests/support/end_shapes.h"
#include "tests/support/trace_bytes.h"

namespace {

using dialogbench::ReadAll;

// Records every byte the host sends to the device, so the saves' acknowledgements can be counted.
class SaveEndMarks : public savebench::SaveBench {
 protected:
  // trace is destroyed with this class while the device may live on in the base, so the device is
  // told to stop writing into it first.
  ~SaveEndMarks() override {
    if (device) device->SetTrace(nullptr);
  }
  // The host-to-device bytes seen so far, with escapes undone so each "@" counts once.
  std::string HostBytes() const {
    return testsupport::HostToDevice(trace_text.str(), testsupport::Escapes::kUndone);
  }

  std::ostringstream trace_text;
  // Declared after trace_text, which therefore already exists when the trace is built on it.
  devsim::Trace trace{*loop, trace_text};
};

TEST_F(SaveEndMarks, TheNextSaveRunsAtOnceAndEachMarkHasItsAcknowledgement) {
  enum class Road { kTcpBinary, kTcpText, kSerialText };
  const struct {
    const char* name;
    Road road;
  } roads[] = {
      {"tcp binary", Road::kTcpBinary},
      {"tcp text", Road::kTcpText},
      {"serial text", Road::kSerialText},
  };
  using testsupport::EndShape;
  for (const auto& r : roads) {
    for (const testsupport::EndCase& shape : testsupport::kEndCases) {
      SCOPED_TRACE(std::string(r.name) + ", " + shape.name);
      devsim::Config c =
          testsupport::WithShape(Flat(r.road == Road::kTcpBinary ? "0100" : "0099"), shape.shape);
      // Every shape except the mark alone first leaves the end pending after the first save.
      c.sends.pending_end = shape.shape != EndShape::kAlone;
      c.sends.pending_ms = 2000;
      if (r.road == Road::kSerialText)
        BeginSerial(c);
      else
        Begin(c);
      device->SetTrace(&trace);
      // Bytes sent before the saves are skipped, so the count below covers only the two saves.
      const std::size_t mark = HostBytes().size();
      Put("A.BIN", "first");
      Put("B.BIN", "second");
      EXPECT_TRUE(SaveAsClient("dosfile_upload", (folder / "A.BIN").string()))
          << app->state().Com_Err_Msg;
      // Only the "[D]" arriving in a later read leaves a pending end for the next save to wait
      // for.
      EXPECT_EQ(app->state().D_Pending, shape.shape == EndShape::kLater);

      // The second save gets its end at once, so it must finish well inside a minute of loop time
      // instead of waiting out the pending delay.
      device->config().sends.pending_end = false;
      const platform::Millis t0 = loop->Now();
      EXPECT_TRUE(SaveAsClient("dosfile_upload", (folder / "B.BIN").string()))
          << app->state().Com_Err_Msg;
      EXPECT_LT(loop->Now() - t0, 60'000);
      EXPECT_FALSE(app->state().D_Pending);
      EXPECT_EQ(ReadAll(folder / "A.BIN"), "first");
      EXPECT_EQ(ReadAll(folder / "B.BIN"), "second");
      // A predicate that is never true just lets the loop run 10 ms, so bytes still in flight
      // reach the trace.
      loop->WaitUntil([] { return false; }, 10);
      const std::string sent = HostBytes().substr(mark);
      // The serial text road sends no "@"; the other roads send one per end mark plus one more.
      EXPECT_EQ(std::count(sent.begin(), sent.end(), '@'),
                r.road == Road::kSerialText ? 0 : shape.marks + 1);
      EXPECT_TRUE(device->protocol_errors().empty())
          << ::testing::PrintToString(device->protocol_errors());
    }
  }
}

}  // namespace
