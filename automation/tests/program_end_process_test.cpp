// The program ended in the middle of a client's call, end to end: "remote
// --automation" started by a private session bus, movra-sim on loopback TCP,
// ended by another client's release or by SIGTERM. What a save made in the
// per-user folder goes with it, the host file stays as it was, and a call in
// flight gets an answer before the program leaves the bus.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/tests/bus_bench.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sim_process.h"

namespace {

namespace fs = std::filesystem;
using automation::testing::Child;
using automation::testing::kPython;
using automation::testing::kWaitMs;
using automation::testing::PidOf;
using automation::testing::WaitGone;

const std::string kEndClient = std::string(AUTOMATION_TESTS_DIR) + "/program_end_client.py";

using testsupport::Listing;

// The receive files and the files beside their targets in a folder.
std::vector<std::string> Temporaries(const fs::path& where) {
  std::vector<std::string> out;
  for (const std::string& name : Listing(where))
    if (name.starts_with(".") || (name.starts_with("remote") && name.ends_with(".tmp")))
      out.push_back(name);
  return out;
}

using ProgramEndProcess = automation::testing::BusBench;

TEST_F(ProgramEndProcess, ASaveCutByTheProgramsEndLeavesNothingBehind) {
  const fs::path user = dir.path() / "user";
  const fs::path host = dir.path() / "host";
  fs::create_directories(host);
  const fs::path stored = dir.path() / "stored.bin";
  std::ofstream(stored, std::ios::binary) << std::string(3000, 'x');
  const fs::path target = host / "BIG.BIN";

  for (const std::string how : {"release", "signal"}) {
    SCOPED_TRACE(how);
    testsupport::WriteAll(target, "the user's file");
    const std::vector<std::string> before = Temporaries(user);
    // The device pauses inside the file, long enough for the end to come.
    testsupport::SimProcess sim(MOVRA_SIM_PATH,
                                {"--tcp", "0", "--kind", "D", "--gen", "1", "--module-file",
                                 "BIG.BIN=" + stored.string(), "--split", "U4A:1500:4000"});
    ASSERT_GT(sim.Port(), 0);
    Child client({kPython, kEndClient, "save", std::to_string(sim.Port()), target.string(),
                  user.string(), how});
    const std::string created = client.Line();
    const pid_t server = PidOf(created);
    ASSERT_GT(server, 0) << created;
    ASSERT_EQ(client.Line(), "[\"receiving\"]");
    if (how == "signal") {
      ASSERT_EQ(kill(server, SIGTERM), 0);
    }
    ASSERT_TRUE(WaitGone(server, kWaitMs));
    EXPECT_EQ(Temporaries(user), before);
    EXPECT_EQ(Listing(host), std::vector<std::string>{"BIG.BIN"});
    EXPECT_EQ(testsupport::ReadAll(target), "the user's file");
  }
}

// The release ends the program while the erase waits on the device, and that
// wait never gets back to answer: the program's leaving answers for it, as a
// released object answers, not the bus's "no reply".
TEST_F(ProgramEndProcess, ACallInFlightWhenAnotherClientEndsTheProgramIsAnsweredAsReleased) {
  const fs::path trace = dir.path() / "erase.trace";
  testsupport::SimProcess sim(MOVRA_SIM_PATH,
                              {"--tcp", "0", "--trace", trace.string(), "--func-time", "20000"});
  ASSERT_GT(sim.Port(), 0);
  Child client({kPython, kEndClient, "erase", std::to_string(sim.Port()), trace.string()});
  const std::string created = client.Line();
  const pid_t server = PidOf(created);
  ASSERT_GT(server, 0) << created;
  EXPECT_EQ(client.Line(), "[\"released\"]");
  EXPECT_EQ(client.Line(),
            "[\"device_erase\", \"org.freedesktop.DBus.Error.UnknownObject\", \"The program is "
            "ending\"]");
  EXPECT_TRUE(WaitGone(server, kWaitMs));
  EXPECT_EQ(client.Wait(), 0);
}

}  // namespace
