// Two clients of one program: the end and the text of an operation belong to
// the client whose object started it. In this process on the virtual clock
// against the simulated programmer, and end to end with two bus connections
// of one python3-dbus client against movra-sim.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/tests/bus_bench.h"
#include "automation/tests/object_bench.h"
#include "devfunc/buffer_dialogs.h"
#include "devfunc/dev_func.h"
#include "devsim/devfunc_cmd.h"
#include "devsim/univ_cmd.h"
#include "link/link.h"
#include "scripts/qmn.h"
#include "scripts/univ_cmd.h"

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
  const char* call;  // the text of status, END_status and select_status is checked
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
  ~TwoClients() override {
    methods.reset();
    univ.reset();
  }
  void Connect(bool with_univ = false) {
    wire = [this, with_univ](mainwin::Application& app) {
      devfunc::Wire_Dev_Func(app);
      devfunc::Wire_Buffer_Dialogs(app);
      if (!with_univ) return;
      univ = std::make_unique<scripts::UnivCmd>(app);
      scripts::Install_SI_exec(app);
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
    const bool reads = call == "status" || call == "END_status" || call == "select_status" ||
                       call == "univ_cmd2_status";
    if (call == "univ_cmd2_status")
      args = {S("left by the client"), S(""), S("")};
    else if (reads)
      args = {S("left by the client")};
    else if (call == "get_ver")
      args = {L(0), L(0), L(0)};
    else if (call == "comm_break")
      args = {S("")};
    else if (call == "univ_cmd2")
      args = {S("JOB.UCM"), S("R.TXT"), S(""), S("")};
    else if (call == "select_module2")
      args = {S("")};
    else if (call == "program" || call == "read")
      args = {L(7)};
    else if (call == "block_store")
      args = {L(0x2000), L(0x1000), L(0)};
    EXPECT_EQ(Call(id, call, args), s.result);
    if (!reads) return;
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
  std::unique_ptr<scripts::UnivCmd> univ;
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
      {"another client's select_status leaves a first phase to its client",
       false,
       false,
       {{'a', "select_module2", true},
        {'b', "select_status", false, "Not Execute"},
        {'b', "status", true, "Not Execute"},
        {'a', "status", true},
        {'a', "select_status", false, "900:This function is not support."},
        {'b', "select_status", false, "Not Execute"}}},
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

// Whatever calls come between, on this connection or another, a started
// run's end is collected once with its own result and its own text.
TEST_F(TwoClients, ARunsEndKeepsItsOwnTextWhateverCallsComeBetween) {
  const char* kNotSupport = "900:This function is not support.";
  const std::vector<Interleaving> cases = {
      {"a later failing call of the same client",
       false,
       false,
       {{'a', "START_device_erase", true},
        {'-', "", true},
        {'a', "get_ver", false},
        {'a', "status", true, kNotSupport},
        {'a', "END_status", true, ""},
        {'a', "END_status", false},
        {'a', "status", true, kNotSupport}}},
      {"a failing univ_cmd2 after the run ended",
       false,
       false,
       {{'a', "START_device_erase", true},
        {'-', "", true},
        {'a', "univ_cmd2", false},
        {'a', "END_status", true, ""},
        {'a', "univ_cmd2_status", true, kNotSupport},
        {'a', "END_status", false},
        {'a', "univ_cmd2_status", false, ""}}},
      {"a failed univ_cmd2's end outlives a later run",
       false,
       false,
       {{'a', "univ_cmd2", false},
        {'a', "START_program", true},
        {'-', "", true},
        {'a', "univ_cmd2_status", true, kNotSupport},
        {'a', "END_status", true, kSum}}},
      {"a refusal of the same client during the run",
       false,
       false,
       {{'a', "START_read", true},
        {'a', "get_ver", false},
        {'a', "status", true, "Busy"},
        {'-', "", true},
        {'a', "END_status", true, kSum}}},
      {"another client's failing call after the run ended",
       false,
       false,
       {{'a', "START_device_erase", true},
        {'-', "", true},
        {'b', "get_ver", false},
        {'b', "status", true, kNotSupport},
        {'a', "END_status", true, ""},
        {'a', "status", true, ""}}},
      {"another client's break ends the run",
       false,
       false,
       {{'a', "START_device_erase", true},
        {'b', "comm_break", false},
        {'-', "", true},
        {'b', "status", true, "114:Not IP Address."},
        {'a', "status", true, "111:Movra Time Out 01"},
        {'b', "END_status", false},
        {'a', "END_status", true, "111:Movra Time Out 01"},
        {'a', "END_status", false}}},
      {"a new start replaces an end nobody collected",
       false,
       false,
       {{'a', "START_program", true},
        {'-', "", true},
        {'a', "START_blank", true},
        {'a', "END_status", false},
        {'-', "", true},
        {'a', "END_status", true, kAnyError},
        {'a', "END_status", false}}},
  };
  for (const Interleaving& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    if (c.programmed) {
      ASSERT_TRUE(Call(a, "program", {L(0)}));
    }
    for (const Step& s : c.steps) Run(s);
  }
}

// A two-argument universal command's results, and a break of the running
// operation by the other client.
TEST_F(TwoClients, UniversalCommandResultsAndABreak) {
  Connect(true);
  methods->Use_Univ_Cmd(*univ);
  devsim::PutModuleFile(*device, "JOB.UCM", "OUT job $1\r\nRET R-$1 R-$2\r\n");
  devsim::PutModuleFile(*device, "SLOW.UCM", "WAIT 1200000\r\nOUT late\r\n");
  auto collect = [&](std::uint64_t id) {
    std::vector<Value> r = {S("d"), S("1"), S("2")};
    const bool done = Call(id, "univ_cmd2_status", r);
    return std::make_pair(done, std::vector<std::string>{r[0].s, r[1].s, r[2].s});
  };
  using Texts = std::vector<std::string>;

  ASSERT_TRUE(Call(a, "univ_cmd2", {S("JOB.UCM"), S("R.TXT"), S("p"), S("q")}));
  EXPECT_EQ(collect(b), std::make_pair(false, Texts{"", "", ""}));
  ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
  EXPECT_EQ(collect(b), std::make_pair(false, Texts{"", "", ""}));
  EXPECT_EQ(Status(b), "");
  EXPECT_EQ(collect(a), std::make_pair(true, Texts{"", "R-P", "R-Q"}));
  EXPECT_EQ(collect(a), std::make_pair(false, Texts{"", "", ""}));

  // The other client's break ends the run as its own client's break would:
  // the run's end carries its own time-out, the break's refusal is the
  // breaking client's text only.
  ASSERT_TRUE(Call(a, "START_univ_cmd", {S("SLOW.UCM"), S("S.TXT")}));
  EXPECT_FALSE(Call(b, "comm_break", {S("")}));
  // The run ends once the break has answered.
  ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 1000));
  EXPECT_EQ(Status(b), "114:Not IP Address.");
  EXPECT_EQ(Status(a), "111:Movra Time Out 01");
  std::vector<Value> end = {S("left")};
  EXPECT_TRUE(Call(a, "END_status", end));
  EXPECT_EQ(end[0].s, "111:Movra Time Out 01");
  EXPECT_FALSE(Call(b, "END_status", end));
  EXPECT_TRUE(Call(b, "univ_cmd", {S("JOB.UCM"), S("N.TXT")}));
  EXPECT_EQ(devsim::ModuleFileText(*device, "N.TXT"), "job \r\n");
}

// A break by another client ends the running operation through its
// time-out procedure, once the break has answered; when that procedure lets a
// third client's break in, or fails, the breaking state and the run's text go
// back to what they were: the run cut short reads as its time-out, a later
// run's end is its own.
TEST_F(TwoClients, ABreakNestedInAnotherOrFailingLeavesLaterEndsTheirOwn) {
  Connect(true);
  methods->Use_Univ_Cmd(*univ);
  devsim::PutModuleFile(*device, "JOB.UCM", "OUT job\r\n");
  const std::uint64_t c = objects->Create("remote_class11", ":1.12");
  // A handed-off run of a's whose time-out procedure the test writes.
  constexpr int kRun = 200;
  std::function<void()> timeout;
  app->link().Register_Async(
      kRun, [] {}, [&] { timeout(); });
  auto start = [&] {
    EXPECT_EQ(Status(a), "");
    st().Exec_Code = common::op::START_read;
    st().Async_Id = kRun;
    st().Async_Wait = true;
  };
  auto later_run = [&] {
    ASSERT_TRUE(Call(a, "START_univ_cmd", {S("JOB.UCM"), S("L.TXT")})) << Status(a);
    ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 60 * 60 * 1000));
    std::vector<Value> end = {S("left")};
    EXPECT_TRUE(Call(a, "END_status", end));
    EXPECT_EQ(end[0].s, "");
  };

  // c's break comes while the procedure runs; the procedure then ends the
  // run leaving no text of its own.
  start();
  timeout = [&] {
    EXPECT_FALSE(Call(c, "comm_break", {S("")}));
    st().Com_Err_Msg.clear();
    st().Async_Id = automation::kDoneOther;
  };
  EXPECT_FALSE(Call(b, "comm_break", {S("")}));
  EXPECT_EQ(Status(b), "114:Not IP Address.");
  ASSERT_TRUE(loop->WaitUntil([&] { return st().Exec_Code == 0; }, 1000));
  EXPECT_EQ(Status(c), "114:Not IP Address.");
  std::vector<Value> end = {S("left")};
  EXPECT_TRUE(Call(a, "END_status", end));
  EXPECT_EQ(end[0].s, "111:Movra Time Out 01");
  ASSERT_NO_FATAL_FAILURE(later_run());

  // The procedure fails: the loop reports the failure, and the run is over.
  start();
  timeout = [&] {
    st().Exec_Code = 0;
    throw std::runtime_error("time-out procedure failed");
  };
  std::string reported;
  loop->OnHandlerError = [&](const std::string& what) { reported = what; };
  EXPECT_FALSE(Call(b, "comm_break", {S("")}));
  ASSERT_TRUE(loop->WaitUntil([&] { return !reported.empty(); }, 1000));
  EXPECT_EQ(reported, "time-out procedure failed");
  EXPECT_EQ(st().Exec_Code, 0);
  EXPECT_FALSE(st().Op_Held);
  loop->OnHandlerError = nullptr;
  st().Async_Id = 0;
  ASSERT_NO_FATAL_FAILURE(later_run());
  app->link().Unregister_Async(kRun);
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
      "[\"a\", \"END_status\", true, \"131:Blank Check Error\"]",
      "[\"a\", \"released\"]",
  };
  ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(prefix(lines[i], expected[i])) << lines[i] << " for " << expected[i];
}

}  // namespace
