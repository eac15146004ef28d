// The status poll after a command the device only accepted: "U98" answers
// "[D]" CR LF at once and "[C]" CR LF 0.3 s later, and its "[D]" reaches the
// host cut at each place of "[D]" CR LF, the rest a moment or long after, on
// both links. The poll takes "[C]" whole, so a client polling for it sees
// it, whatever of the line ending came behind the "[D]" or with the "[C]".
#include <gtest/gtest.h>

#include <string>

#include "devfs/tests/folder_bench.h"

namespace devfs {
namespace qsv_after_accept {
namespace {

class QsvAfterAccept : public foldertest::QsvBench {
 protected:
  // One check_qsm and the client's polls after it; its "[D]" cut at `at`
  // (0 whole), the rest `gap` ms later.
  void Check_Then_Poll(std::size_t at, platform::Millis gap, bool serial) {
    const std::size_t mark = Mark();
    const std::size_t errors = device->protocol_errors().size();
    if (at > 0)
      device->Inject(devsim::ReplyFault{"U98", at, devsim::ReplyFault::Action::kSplit, gap});
    Check_Qsm();
    EXPECT_TRUE(state().D_Pending);
    RunFor(600);
    EXPECT_EQ(Qsv_Status(), "[C]");
    EXPECT_FALSE(state().D_Pending);
    // Nothing of the answer is left over: a second poll finds nothing.
    RunFor(100);
    EXPECT_EQ(Qsv_Status(), "");
    // The next command goes at once, its answer read whole.
    Next_Command_Within(1000);
    Expect_Clean_Since(mark, errors, serial);
  }
};

TEST_F(QsvAfterAccept, StatusAfterTheDoneMarkIsTheEndMarkWhereverItsLineEndingWasCut) {
  // The answer's bytes: "[D]" CR LF; 0 no cut.
  const std::size_t kCuts[] = {0, 1, 2, 3, 4};
  // The rest a moment later, as a serial line or a busy socket hands it
  // over, or long after, near the "[C]".
  const platform::Millis kGaps[] = {3, 200};
  for (const bool serial : {false, true}) {
    for (const std::size_t at : kCuts) {
      for (const platform::Millis gap : kGaps) {
        if (at == 0 && gap != kGaps[0]) continue;
        SCOPED_TRACE(std::string(serial ? "RS-232C" : "Ethernet") + ", cut at " +
                     std::to_string(at) + ", rest after " + std::to_string(gap) + " ms");
        StartTree(foldertest::kTree, {}, serial);
        ASSERT_EQ(state().Comm_Err, 0) << state().Err_Suffix;
        Check_Then_Poll(at, gap, serial);
        // The same client again, whole this time: the first answer left
        // nothing for it.
        Check_Then_Poll(0, 0, serial);
      }
    }
  }
}

}  // namespace
}  // namespace qsv_after_accept
}  // namespace devfs
