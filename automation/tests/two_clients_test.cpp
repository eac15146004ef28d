// Two clients of one program: the end and the text of an operation belong to
// the client whose object started it. In this process on the virtual clock
// against the simulated programmer, and end to end with two bus connections
// of one python3-dbus client against movra-sim.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "automation/tests/bus_bench.h"
#include "automation/tests/object_bench.h"
#include "devfunc/buffer_dialogs.h"
#include "devfunc/dev_func.h"
#include "devsim/devfunc_cmd.h"

namespace {

using automation::Value;
using automation::testing::Child;
using automation::testing::kPython;
using automation::testing::L;
using automation::testing::S;

// What a step expects of a text: kSum the started run's sum text, kAnyError
// any non-empty text, else the text itself.
constexpr const char* kSum = "<sum>";
constexpr const char* kAnyError = "<error>";

struct Step {
  char who;          // 'a' or 'b'; '-' lets the running operation end
  const char* call;  // a method, or "status" / "END_status" read with their text
  bool result;
  const char* text = "";
};

struct Interleaving {
  const char* name;
  // Programs the device first, so a blank check fails.
  bool programmed;
  // Over RS-232C every START_ is refused before its hand-off.
  bool serial;
  std::vector<Step> steps;
};

class TwoClients : public automation::testing::Automation {
 public:
  void Connect() {
    wire = [](mainwin::Application& a) {
      devfunc::Wire_Dev_Func(a);
      devfunc::Wire_Buffer_Dialogs(a);
    };
    Begin();
    // A buffer that differs from the erased flash everywhere.
    auto& buffer = device->state().memory.buffer_image();
    for (std::size_t i = 0; i < buffer.size(); ++i)
      buffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
    a = objects->Create("remote_class11", ":1.10");
    b = objects->Create("remote_class9", ":1.11");
    ASSERT_TRUE(Call(a, "com_check", {S("E"), L(server->port()), S("127.0.0.1")}));
  }
  std::string Sum() {
    char text[32];
    std::snprintf(text, sizeof text, "SUM = %08X", devsim::SumOfFunctionArea(*device).sum);
    return text;
  }
  void Run(const Step& s) {
    SCOPED_TRACE(std::string(1, s.who) + " " + s.call);
    if (s.who == '-') {
      ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
      return;
    }
    const std::uint64_t id = s.who == 'a' ? a : b;
    const std::string call = s.call;
    std::vector<Value> args;
    if (call == "status" || call == "END_status")
      args = {S("left by the client")};
    else if (call == "program" || call == "read")
      args = {L(7)};
    else if (call == "block_store")
      args = {L(0x2000), L(0x1000), L(0)};
    EXPECT_EQ(Call(id, call, args), s.result);
    if (call != "status" && call != "END_status") return;
    const std::string text = s.text;
    if (text == kSum)
      EXPECT_EQ(args[0].s, Sum());
    else if (text == kAnyError)
      EXPECT_FALSE(args[0].s.empty());
    else
      EXPECT_EQ(args[0].s, text);
  }

  std::uint64_t a = 0;
  std::uint64_t b = 0;
};

TEST_F(TwoClients, AnOperationsEndAndTextStayWithTheClientThatStartedIt) {
  const std::vector<Interleaving> cases = {
      {"another client's END_status neither reads nor takes a finished run",
       false,
       false,
       {{'a', "START_program", true},
        {'b', "END_status", false},
        {'-', "", true},
        {'b', "END_status", false},
        {'b', "status", true},
        {'a', "END_status", true, kSum},
        {'a', "END_status", false},
        {'b', "END_status", false}}},
      {"a refusal during the run is the refused client's text only",
       false,
       false,
       {{'a', "START_epr", true},
        {'b', "program", false},
        {'b', "status", true, "Busy"},
        {'a', "status", true},
        {'-', "", true},
        {'a', "END_status", true, kSum},
        {'a', "status", true},
        {'b', "status", true, "Busy"}}},
      {"a failed run's text is read by its own client only",
       true,
       false,
       {{'a', "START_blank", true},
        {'-', "", true},
        {'b', "status", true},
        {'b', "END_status", false},
        {'a', "status", true, kAnyError},
        {'a', "END_status", true, kAnyError},
        {'a', "END_status", false}}},
      {"a start refused before its hand-off is collected by its client",
       false,
       true,
       {{'a', "START_read", false},
        {'b', "status", true},
        {'b', "END_status", false},
        {'a', "status", true, "900:This function is not support."},
        {'a', "END_status", true, "900:This function is not support."},
        {'b', "END_status", false}}},
      {"an uncollected end is collected during another client's run",
       false,
       false,
       {{'a', "START_program", true},
        {'-', "", true},
        {'b', "START_copy", true},
        {'a', "END_status", true, kSum},
        {'a', "END_status", false},
        {'b', "END_status", false},
        {'-', "", true},
        {'b', "END_status", true},
        {'a', "status", true},
        {'b', "END_status", false},
        {'a', "END_status", false}}},
      {"another client's failure leaves the collected client's text",
       false,
       false,
       {{'a', "START_program", true},
        {'-', "", true},
        {'b', "START_read", true},
        {'-', "", true},
        {'a', "END_status", true, kSum},
        {'a', "block_store", false},
        {'b', "status", true},
        {'b', "END_status", true, kSum},
        {'a', "status", true, "112:Invalid data."}}},
  };
  for (const Interleaving& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    if (c.programmed) {
      ASSERT_TRUE(Call(a, "program", {L(0)}));
    }
    if (c.serial) st().Comm_Type = 2;
    for (const Step& s : c.steps) Run(s);
  }
}

class TwoConnections : public automation::testing::BusBench {};

// The client's lines, each step's connection and result as JSON.
TEST_F(TwoConnections, TwoConnectionsEachCollectOnlyTheirOwnRun) {
  testsupport::SimProcess sim(MOVRA_SIM_PATH, {"--tcp", "0"});
  ASSERT_GT(sim.Port(), 0);
  Child client(
      {kPython, std::string(AUTOMATION_TESTS_DIR) + "/two_clients.py", std::to_string(sim.Port())});
  const std::vector<std::string> lines = client.Lines();
  EXPECT_EQ(client.Wait(), 0);
  auto prefix = [](const std::string& line, const std::string& head) {
    return line.rfind(head, 0) == 0;
  };
  const std::vector<std::string> expected = {
      "[\"a\", \"com_check\", true]",
      "[\"b\", \"status\", true, \"\"]",
      "[\"a\", \"block_store\", true]",
      "[\"a\", \"START_program\", true]",
      "[\"a\", \"idle\"]",
      "[\"b\", \"END_status\", false, \"\"]",
      "[\"b\", \"status\", true, \"\"]",
      "[\"a\", \"END_status\", true, \"SUM = ",
      "[\"a\", \"END_status\", false, \"\"]",
      "[\"a\", \"START_blank\", true]",
      "[\"a\", \"idle\"]",
      "[\"b\", \"status\", true, \"\"]",
      "[\"b\", \"END_status\", false, \"\"]",
      "[\"b\", \"START_copy\", true]",
      "[\"b\", \"idle\"]",
      "[\"b\", \"END_status\", true, \"\"]",
      "[\"a\", \"END_status\", true, \"",
      "[\"a\", \"released\"]",
  };
  ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(prefix(lines[i], expected[i])) << lines[i] << " for " << expected[i];
  // The failed blank check's text, not an empty success.
  EXPECT_NE(lines[16], "[\"a\", \"END_status\", true, \"\"]");
}

}  // namespace
